// The archive runs of the import window against trlsim over loopback TCP and pseudo-terminals: what they
// read, what the window allows while they run, Stop, and the progress they show.

#include "tst_importwindow.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTimer>
#include <QToolButton>

namespace {

// Counts the paints of a widget while a command runs.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// The meter commands of the window: how the operator starts each, by its control.
enum class MeterCommand { Current, DeviceParams, Archive, Reread };

} // namespace

class TestImportWindowArchive : public ImportWindowTest {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { setUpOnce(); }
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void archiveRun_data();
    void archiveRun();
    void repeatedRunSkipsWhatWasRead_data() { archiveRun_data(); }
    void repeatedRunSkipsWhatWasRead();
    void stopMidwayOverTwoLinks();
    void wholeRunOverTwoLinksFillsTheBar();
    void reopeningClearsTheProgress();
    void progressCountsMissedMoments();
    void longestProgressTextFits();
    void windowPaintsWhileWaiting();
    void commandDuringCommand_data();
    void commandDuringCommand();
    void popupMenuDuringRun();
    void saveDuringRun();
    void stopDuringSilentDial();

private:
    // The simulator and the period of a row of archiveRun_data(): a pseudo-terminal as COM1 or a TCP server,
    // with reverse. `connection` is the connection text the rows of the run carry.
    void prepareRunOfRow(SimProcess& sim, QString& connection);
    void useTwoTcpLinks(quint16 firstPort, quint16 secondPort);
    // The bar shows `read` of `planned` moments and the label `text`.
    void compareProgress(int planned, int read, const QString& text);
};

void TestImportWindowArchive::prepareRunOfRow(SimProcess& sim, QString& connection) {
    QFETCH(bool, serial);
    QFETCH(bool, hourly);
    QFETCH(QString, from);
    QFETCH(QString, to);
    const QStringList missing{"--missing", "22,23"};
    QVERIFY(serial ? sim.startPty(m_folder->path(), missing) : sim.startTcp(missing));
    if (serial) {
        // The port list is read when the window opens; the new line is there after a refresh.
        QTest::mouseClick(child<QToolButton>("refreshPortsButton"), Qt::LeftButton);
        QCOMPARE(child<QComboBox>("comPortBox")->currentText(), QStringLiteral("COM1"));
        child<QCheckBox>("comReverseCheck")->setChecked(true);
        connection = "COM1;;1;1";
    } else {
        useTcp(sim);
        connection = sim.tcpText();
    }
    setPeriod(from, to, hourly);
}

void TestImportWindowArchive::useTwoTcpLinks(quint16 firstPort, quint16 secondPort) {
    // Two links on the "Список" page: every row is polled, marked or not.
    child<QTabWidget>("sourceTabs")->setCurrentIndex(2);
    TextTable& list = m_window->connectList();
    list.setRowCount(3);
    list.setRowTexts(1, {"->", "1", QString("TCP/IP; 127.0.0.1:%1").arg(firstPort), "1", "Да"});
    list.setRowTexts(2, {"", "2", QString("TCP/IP; 127.0.0.1:%1").arg(secondPort), "1", "Нет"});
}

void TestImportWindowArchive::compareProgress(int planned, int read, const QString& text) {
    auto* bar = child<QProgressBar>("archiveProgressBar");
    QCOMPARE(bar->maximum(), planned);
    QCOMPARE(bar->value(), read);
    QCOMPARE(child<QLabel>("archiveProgressLabel")->text(), text);
}

void TestImportWindowArchive::archiveRun_data() {
    QTest::addColumn<bool>("serial");
    QTest::addColumn<bool>("hourly");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("moments");
    // Daily: the latest hour with a record on each day, newest first; 22 and 23 o'clock are missing.
    const QStringList daily{"09.03.24 21:00", "08.03.24 21:00"};
    // Hourly, cut back to the current hour 12:00 of 10 March.
    const QStringList hourly{"10.03.24 12:00", "10.03.24 11:00", "10.03.24 10:00"};
    QTest::newRow("tcp daily") << false << false << "08.03.24 05:00"
                               << "09.03.24 23:00" << daily;
    QTest::newRow("tcp hourly") << false << true << "10.03.24 10:00"
                                << "11.03.24 05:00" << hourly;
    QTest::newRow("pty daily") << true << false << "08.03.24 05:00"
                               << "09.03.24 23:00" << daily;
    QTest::newRow("pty hourly") << true << true << "10.03.24 10:00"
                                << "11.03.24 05:00" << hourly;
}

void TestImportWindowArchive::archiveRun() {
    QFETCH(bool, hourly);
    QFETCH(QStringList, moments);
    SimProcess sim;
    QString connection;
    prepareRunOfRow(sim, connection);
    if (QTest::currentTestFailed()) return;

    // While the run goes on, only its Stop can be used.
    bool checkedDuringRun = false;
    connect(&m_window->protocol(), &ProtocolLog::lineAdded, this, [&](const QString& line) {
        if (checkedDuringRun || !line.contains("Запрос показаний на момент")) return;
        checkedDuringRun = true;
        QVERIFY(m_window->commandRunning());
        QVERIFY(child<QPushButton>("stopArchiveButton")->isEnabled());
        QVERIFY(!child<QPushButton>("startArchiveButton")->isEnabled());
        QVERIFY(!child<QWidget>("periodControls")->isEnabled());
        QVERIFY(!child<QWidget>("saveAndCloseButtons")->isEnabled());
        QVERIFY(!child<QWidget>("currentValuesPage")->isEnabled());
        QVERIFY(!child<QGroupBox>("sourcePanel")->isEnabled());
        // A list loaded now would replace the one shown while the old one is read.
        QVERIFY(!child<QAction>("loadConnectionListAction")->isEnabled());
    });
    click("startArchiveButton");
    QVERIFY(commandEnds());
    QVERIFY(checkedDuringRun);
    QVERIFY(child<QAction>("loadConnectionListAction")->isEnabled());

    QCOMPARE(column(archive(), 3), moments);
    const QDateTime first = ReadingTime::dateTimeOf(*ReadingTime::parseMinutes(moments.first()));
    QCOMPARE(archive().rowTexts(1),
             (QStringList{"1", "00012345", "50", moments.first(),
                          volumeAt(first.date().month(), first.date().day(), first.time().hour()),
                          archive().cell(5, 1), archive().cell(6, 1), "", connection}));
    QCOMPARE(clientRows().rowTexts(1), (QStringList{"Н.Д.", "Н.Д.", "00012345", "50"}));
    QVERIFY(messages().contains(hourly ? "Запрос часового архива" : "Запрос суточного архива"));
    QCOMPARE(messages().last(), QStringLiteral("Бездействие"));
    // The protocol view shows what the log holds.
    QCOMPARE(child<QPlainTextEdit>("protocolView")->toPlainText().split('\n'), m_window->protocol().lines());

    // Everything is usable again and the progress bar is full.
    QVERIFY(!child<QPushButton>("stopArchiveButton")->isEnabled());
    QVERIFY(child<QPushButton>("startArchiveButton")->isEnabled());
    for (const char* w : {"periodControls", "saveAndCloseButtons", "currentValuesPage", "sourcePanel"})
        QVERIFY2(child<QWidget>(w)->isEnabled(), w);
    auto* bar = child<QProgressBar>("archiveProgressBar");
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(bar->maximum(), hourly ? 3 : 2);
}

void TestImportWindowArchive::repeatedRunSkipsWhatWasRead() {
    QFETCH(QStringList, moments);
    SimProcess sim;
    QString connection;
    prepareRunOfRow(sim, connection);
    if (QTest::currentTestFailed()) return;
    click("startArchiveButton");
    QVERIFY(commandEnds());

    // The same period again skips every moment already read; "Новый запрос" reads them anew.
    click("startArchiveButton");
    QVERIFY(commandEnds());
    QCOMPARE(archive().rows(), moments.size() + 1);
    QCOMPARE(messages().count("Дублирующий запрос пропущен"), moments.size());
    child<QCheckBox>("newRequestCheck")->setChecked(true);
    archive().setCell(7, 1, "old");
    click("startArchiveButton");
    QVERIFY(commandEnds());
    QCOMPARE(column(archive(), 3), moments);
    QCOMPARE(archive().cell(7, 1), QString());
}

void TestImportWindowArchive::stopMidwayOverTwoLinks() {
    SimProcess sim1, sim2;
    // Replies come late enough that Stop finds the run waiting for one.
    QVERIFY(sim1.startTcp({"--delay", "300"}));
    QVERIFY(sim2.startTcp());
    useTwoTcpLinks(sim1.port, sim2.port);
    setPeriod("01.03.24 00:00", "09.03.24 23:00", false);

    // The operator presses Stop while the third day is read, and tries to close the window meanwhile.
    int moments = 0;
    connect(&m_window->protocol(), &ProtocolLog::lineAdded, this, [&](const QString& line) {
        if (!line.contains("Запрос показаний на момент") || ++moments != 3) return;
        m_dialogs.clear();
        m_window->close();
        QVERIFY(m_window->isVisible());
        QCOMPARE(m_dialogs.texts(), QStringList{"Имеются активные подключения !\nПеред выходом требуется "
                                                "отключить все подключения."});
        click("stopArchiveButton");
        QVERIFY(!child<QPushButton>("stopArchiveButton")->isEnabled());
    });
    click("startArchiveButton");
    QVERIFY(commandEnds());
    // The third day was being read when Stop came: it may or may not have been answered.
    const QStringList read = column(archive(), 3);
    QVERIFY2(read.size() == 2 || read.size() == 3, qPrintable(read.join(", ")));
    QCOMPARE(read, QStringList({"09.03.24 23:00", "08.03.24 23:00", "07.03.24 23:00"}).mid(0, read.size()));
    QVERIFY(messages().contains("Остановка процесса"));
    // A wait that Stop cut short is no meter that failed to answer.
    QVERIFY(!messages().contains("Ответ не получен"));
    QCOMPARE(messages().count("Установка соединения"), 1); // the second link is not opened
    QCOMPARE(messages().last(), QStringLiteral("Бездействие"));
    QVERIFY(child<QPushButton>("startArchiveButton")->isEnabled());
    QVERIFY(child<QGroupBox>("sourcePanel")->isEnabled());

    // Nine days on each of two links were planned; the run ended at the third day of the first, and the
    // bar shows the days read.
    compareProgress(
        18, int(read.size()),
        QStringLiteral("Прибор 1 из 2: опрошено 3 из 9. Прочитано %1, не получено 0 (остановлено)")
            .arg(read.size()));
}

void TestImportWindowArchive::wholeRunOverTwoLinksFillsTheBar() {
    SimProcess sim1, sim2;
    QVERIFY(sim1.startTcp());
    QVERIFY(sim2.startTcp());
    useTwoTcpLinks(sim1.port, sim2.port);
    setPeriod("08.03.24 00:00", "09.03.24 23:00", false);
    click("startArchiveButton");
    QVERIFY(commandEnds());
    QCOMPARE(archive().rows(), 5);
    compareProgress(4, 4,
                    QStringLiteral("Прибор 2 из 2: опрошено 2 из 2. Прочитано 4, не получено 0 (завершено)"));
}

void TestImportWindowArchive::reopeningClearsTheProgress() {
    SimProcess sim;
    QVERIFY(sim.startTcp());
    useTcp(sim);
    setPeriod("09.03.24 00:00", "09.03.24 23:00", false);
    click("startArchiveButton");
    QVERIFY(commandEnds());
    auto* bar = child<QProgressBar>("archiveProgressBar");
    QCOMPARE(bar->value(), 1);
    m_window->close();
    m_window->show();
    QCOMPARE(child<QLabel>("archiveProgressLabel")->text(), QString());
    QCOMPARE(bar->value(), 0);
    m_window->close();
    QVERIFY(!m_window->isVisible());
}

void TestImportWindowArchive::progressCountsMissedMoments() {
    // A dead link (nothing listens on its port) and a meter whose 11 o'clock record is missing: of the eight
    // hours planned, three are read, and the bar must not look full.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 deadPort = closed.serverPort();
    closed.close();
    SimProcess sim;
    QVERIFY(sim.startTcp({"--missing", "11"}));
    child<QTabWidget>("sourceTabs")->setCurrentIndex(2);
    TextTable& list = m_window->connectList();
    list.setRowCount(3);
    list.setRowTexts(1, {"->", "1", QString("TCP/IP; 127.0.0.1:%1").arg(deadPort), "1", "Нет"});
    list.setRowTexts(2, {"", "2", QString("TCP/IP; 127.0.0.1:%1").arg(sim.port), "1", "Нет"});
    setPeriod("10.03.24 09:00", "10.03.24 12:00", true);
    click("startArchiveButton");
    QVERIFY(commandEnds());
    QCOMPARE(column(archive(), 3), (QStringList{"10.03.24 12:00", "10.03.24 10:00", "10.03.24 09:00"}));
    compareProgress(8, 3,
                    QStringLiteral("Прибор 2 из 2: опрошено 4 из 4. Прочитано 3, не получено 5 (завершено)"));
}

void TestImportWindowArchive::longestProgressTextFits() {
    // The longest text a large run gives stands whole on one line of the archive page in the window as it
    // opens.
    child<QTabWidget>("readingsTabs")->setCurrentIndex(1);
    RunProgress large;
    large.links = 20;
    large.linksDone = 12;
    large.momentsPerLink = 8784;
    large.momentsDone = 8784;
    large.momentsRead = 100000;
    large.momentsFailed = 75680;
    large.state = RunProgress::Stopped;
    m_window->tables().progress(large);
    QCoreApplication::processEvents(); // the layout follows the new text
    auto* label = child<QLabel>("archiveProgressLabel");
    QCOMPARE(label->text(),
             QStringLiteral("Прибор 13 из 20: опрошено 8784 из 8784. Прочитано 100000, не получено 75680 "
                            "(остановлено)"));
    QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width(),
             qPrintable(QString::number(label->contentsRect().width())));
}

void TestImportWindowArchive::windowPaintsWhileWaiting() {
    // Each reply comes 300 ms late: the window repaints and handles its events while the run waits.
    SimProcess sim;
    QVERIFY(sim.startTcp({"--delay", "300"}));
    useTcp(sim);
    m_window->setWaits(LinkWaits{50, 10, 500, 100, 100, 50});
    setPeriod("10.03.24 11:00", "10.03.24 12:00", true);
    PaintCounter counter;
    QWidget* view = child<QPlainTextEdit>("protocolView")->viewport();
    view->installEventFilter(&counter);
    // Something asks for a repaint every 20 ms, as a moving mouse or another window would.
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(20);
    connect(&ticker, &QTimer::timeout, this, [&] {
        ++ticks;
        view->update();
    });
    // A timer that comes due while the meter's identity is asked runs at once, while the meter is asked.
    bool posted = false;
    QString lastLineWhenRun;
    connect(&m_window->protocol(), &ProtocolLog::lineAdded, this, [&](const QString& line) {
        if (posted || !line.contains("установлена")) return;
        posted = true;
        QTimer::singleShot(0, this, [&] { lastLineWhenRun = messages().last(); });
    });
    QElapsedTimer run;
    run.start();
    ticker.start();
    click("startArchiveButton");
    QVERIFY(commandEnds());
    ticker.stop();
    QVERIFY(posted);
    // A window that waited for each reply would answer about once a reply (300 ms); one that answers
    // throughout gets a tick every 20 ms. Both bounds leave a loaded machine plenty of room.
    const qint64 ms = run.elapsed();
    QVERIFY2(ms >= 1200, qPrintable(QString::number(ms)));
    QVERIFY2(ticks >= ms / 100, qPrintable(QStringLiteral("%1 ticks in %2 ms").arg(ticks).arg(ms)));
    QVERIFY2(counter.paints >= ms / 200,
             qPrintable(QStringLiteral("%1 paints in %2 ms").arg(counter.paints).arg(ms)));
    QCOMPARE(archive().rows(), 3);
    QCOMPARE(lastLineWhenRun, QStringLiteral("Связь с сервером 127.0.0.1 установлена"));
}

void TestImportWindowArchive::commandDuringCommand_data() {
    QTest::addColumn<int>("running");
    QTest::addColumn<int>("attempted");
    const QList<std::pair<MeterCommand, const char*>> commands{
        {MeterCommand::Current, "current values"},
        {MeterCommand::DeviceParams, "device parameters"},
        {MeterCommand::Archive, "archive"},
        {MeterCommand::Reread, "re-read row"}};
    for (const auto& [running, runningName] : commands)
        for (const auto& [attempted, attemptedName] : commands)
            QTest::newRow(qPrintable(QStringLiteral("%1 during %2").arg(attemptedName, runningName)))
                << int(attempted) << int(running);
}

void TestImportWindowArchive::commandDuringCommand() {
    QFETCH(int, running);
    QFETCH(int, attempted);
    // Each reply comes late, so a command is still on the line when the second is tried.
    SimProcess sim;
    QVERIFY(sim.startTcp({"--delay", "300"}));
    useTcp(sim);
    setPeriod("10.03.24 10:00", "10.03.24 11:00", true);
    archive().setRowCount(2);
    archive().setRowTexts(1, {"1", "00012345", "50", "10.03.24 09:00", "", "", "", "", sim.tcpText()});
    selectCell("archiveTable", 1, 3);
    const auto controlOf = [&](int command) -> QObject* {
        switch (MeterCommand(command)) {
        case MeterCommand::Current:
            return child<QPushButton>("startCurrentButton");
        case MeterCommand::DeviceParams:
            return child<QAction>("askMeterParametersAction");
        case MeterCommand::Archive:
            return child<QPushButton>("startArchiveButton");
        case MeterCommand::Reread:
            return child<QAction>("rereadRowAction");
        }
        return nullptr;
    };
    const auto start = [&](int command) {
        QObject* control = controlOf(command);
        if (auto* b = qobject_cast<QPushButton*>(control))
            b->click();
        else
            static_cast<QAction*>(control)->trigger();
    };
    start(running);
    QVERIFY(m_window->commandRunning());
    QTRY_VERIFY(messages().filter("установлена").size() == 1);
    QObject* second = controlOf(attempted);
    QVERIFY(!second->property("enabled").toBool());
    start(attempted);
    // The slot itself refuses too, whatever calls it.
    switch (MeterCommand(attempted)) {
    case MeterCommand::Current:
        m_window->startCurrentValues();
        break;
    case MeterCommand::DeviceParams:
        m_window->askMeterParameters();
        break;
    case MeterCommand::Archive:
        m_window->startArchiveRun();
        break;
    case MeterCommand::Reread:
        m_window->rereadSelectedRow();
        break;
    }
    QVERIFY(commandEnds());
    QCOMPARE(messages().count("Установка соединения"), 1);
    QCOMPARE(messages().count("Бездействие"), 1);
    // The simulator saw one connection, closed once by its own command's hang-up.
    const QStringList seen = sim.requestLines();
    QCOMPARE(seen.filter(QRegularExpression("^client \\d")).size(), 1);
    QTRY_COMPARE(sim.requestLines().count("client gone"), 1);
    QVERIFY(second->property("enabled").toBool() || MeterCommand(attempted) == MeterCommand::DeviceParams ||
            MeterCommand(attempted) == MeterCommand::Reread); // pop-up items are set when their menu opens
}

void TestImportWindowArchive::popupMenuDuringRun() {
    SimProcess sim;
    QVERIFY(sim.startTcp({"--delay", "100"}));
    useTcp(sim);
    setPeriod("10.03.24 06:00", "10.03.24 12:00", true);
    click("startArchiveButton");
    QTRY_VERIFY(messages().filter("Запрос показаний на момент").size() == 1);

    // The archive table's pop-up menu, open for a while: the run goes on meanwhile, and the menu offers no
    // command that changes the table.
    auto* menu = child<QMenu>("archiveMenu");
    int linesWhileOpen = 0;
    QTimer::singleShot(0, this, [&] {
        const qsizetype before = messages().size();
        QTest::qWait(800);
        linesWhileOpen = int(messages().size() - before);
        QVERIFY(!child<QAction>("clearArchiveAction")->isEnabled());
        QVERIFY(!child<QAction>("deleteArchiveRowAction")->isEnabled());
        QVERIFY(child<QAction>("saveArchiveTableAction")->isEnabled());
        menu->close();
    });
    menu->exec(QPoint(10, 10));
    QVERIFY2(linesWhileOpen > 0, "the run stood still while the menu was open");
    QVERIFY(commandEnds());
}

void TestImportWindowArchive::saveDuringRun() {
    SimProcess sim;
    QVERIFY(sim.startTcp({"--delay", "100"}));
    useTcp(sim);
    setPeriod("10.03.24 06:00", "10.03.24 12:00", true);
    click("startArchiveButton");
    QTRY_VERIFY(messages().filter("Запрос показаний на момент").size() == 1);

    // A file dialog and a save of the table being filled: allowed, and the run goes on.
    const QString path = m_folder->path() + "/during.txt";
    fileAnswer({{path, 1}});
    trigger("saveArchiveAction");
    QVERIFY(QFile::exists(path));
    QVERIFY(m_window->commandRunning());
    QVERIFY(commandEnds());
    QCOMPARE(archive().rows(), 8);
    QCOMPARE(messages().last(), QStringLiteral("Бездействие"));
}

void TestImportWindowArchive::stopDuringSilentDial() {
    // A modem that never answers the dial, then a TCP link: Stop ends the run at once, and the TCP link is
    // never contacted.
    SimProcess modem, next;
    QVERIFY(modem.startPty(m_folder->path(), {"--modem", "--modem-silent"}));
    QVERIFY(next.startTcp());
    child<QTabWidget>("sourceTabs")->setCurrentIndex(2);
    TextTable& list = m_window->connectList();
    list.setRowCount(3);
    list.setRowTexts(1, {"->", "1", "COM1; +7-922-555-0147", "1", "Нет"});
    list.setRowTexts(2, {"", "2", QString("TCP/IP; 127.0.0.1:%1").arg(next.port), "1", "Нет"});
    setPeriod("10.03.24 10:00", "10.03.24 10:00", true);
    click("startArchiveButton");
    QTRY_VERIFY(messages().contains("Установка модемного соединения (тел.+7-922-555-0147)"));
    QTest::qWait(300);
    QElapsedTimer t;
    t.start();
    click("stopArchiveButton");
    QVERIFY(commandEnds(5000));
    qInfo("stop took %lld ms", qint64(t.elapsed()));
    QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed()))); // the dial alone takes 20 s
    QCOMPARE(messages().count("Установка соединения"), 1);
    QVERIFY(messages().contains("Модемное соединение не установлено"));
    QVERIFY(next.requestLines().filter("client").isEmpty());
    QVERIFY(child<QLabel>("archiveProgressLabel")->text().endsWith("(остановлено)"));
}

QTEST_MAIN(TestImportWindowArchive)
#include "tst_importwindowarchive.moc"
