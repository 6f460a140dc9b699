// The import window driven as an operator drives it, against trlsim over loopback TCP and pseudo-terminals.

#include "../meter/simprocess.h"
#include "clientsfile.h"
#include "clientswindow.h"
#include "clock.h"
#include "importwindow.h"
#include "mainwindow.h"
#include "readingtime.h"
#include "scripteddialogs.h"
#include "shell.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// The simulator's meter 1 (serial 00012345, diameter 50): archive volume 100 + index * 1.25 at hour index
// (month-1)*744 + (day-1)*24 + hour.
QString volumeAt(int month, int day, int hour) {
    const int index = (month - 1) * 744 + (day - 1) * 24 + hour;
    return QString::number(100 + index * 1.25, 'f', 2);
}

QStringList column(const TextTable& t, int col) {
    QStringList out;
    for (int r = 1; r < t.rows(); ++r)
        out << t.cell(col, r);
    return out;
}

// Counts the paints of a widget while a command runs.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

} // namespace

class TestImportWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void openingLaysOutAndClosingAsks();
    void archiveRun_data();
    void archiveRun();
    void stopMidwayOverTwoLinks();
    void progressShowsWhatWasRead();
    void windowPaintsWhileWaiting();
    void commandDuringCommand_data();
    void commandDuringCommand();
    void menusAndDialogsDuringRun();
    void stopDuringSilentDial();
    void currentValuesOnceAndOnTimer();
    void deviceParametersAndConversionErrors();
    void clientsFromDirectoryAndClientsWindow();
    void archiveTableCommands();
    void connectionListPage();
    void editNoteAndSaveToDatabase();
    void mainWindowImportsAndMerges();

private:
    template <class T> T* child(const char* name) {
        T* w = m_window->findChild<T*>(QString::fromLatin1(name));
        if (!w) qFatal("no control %s", name);
        return w;
    }
    void click(const char* button) { QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton); }
    void trigger(const char* action) { child<QAction>(action)->trigger(); }
    void selectCell(const char* grid, int gridRow, int col);
    void useTcp(const SimProcess& sim, bool reverse = true);
    bool typeIntoCell(QTableView* grid, const QString& text);
    void setPeriod(const QString& from, const QString& to, bool hourly);
    void answer(std::initializer_list<Dialogs::Button> buttons) {
        for (Dialogs::Button b : buttons)
            m_dialogs.answers.enqueue(b);
    }
    void fileAnswer(std::initializer_list<ScriptedDialogs::FileAnswer> files) {
        for (const auto& f : files)
            m_dialogs.fileAnswers.enqueue(f);
    }
    QStringList messages() { return m_window->protocol().messages(); }
    // The meter command started last has ended (its results are in the tables).
    bool commandEnds(int ms = 30000) {
        QElapsedTimer t;
        t.start();
        while (m_window->commandRunning() && t.elapsed() < ms)
            QTest::qWait(10);
        return !m_window->commandRunning();
    }
    TextTable& archive() { return m_window->tables().archive; }
    TextTable& clientRows() { return m_window->tables().clients; }

    FixedClock m_clock{QDateTime(QDate(2024, 3, 10), QTime(12, 30))};
    ScriptedDialogs m_dialogs;
    std::unique_ptr<QTemporaryDir> m_folder;
    TextTable m_directory;
    std::unique_ptr<ClientsWindow> m_clientsWindow;
    std::unique_ptr<ImportWindow> m_window;
};

void TestImportWindow::initTestCase() {
    ReadingTime::setReferenceYear(2024);
    QLocale::setDefault(QLocale::c());
}

void TestImportWindow::init() {
    m_folder = std::make_unique<QTemporaryDir>();
    m_dialogs = ScriptedDialogs();
    InitClientsTable(m_directory);
    m_directory.setRowCount(3);
    m_directory.setRowTexts(1, {"1", "Иванов", "пр. Мира 5", "9;00012345;7"});
    m_directory.setRowTexts(2, {"2", "Петров", "ул. Садовая 3", "11"});
    m_clientsWindow =
        std::make_unique<ClientsWindow>(m_directory, m_folder->path() + "/clients.ini", m_dialogs);
    m_window = std::make_unique<ImportWindow>(m_clock, m_dialogs, m_directory, m_clientsWindow.get());
    m_window->setProgramFolder(m_folder->path());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestImportWindow::cleanup() {
    m_window.reset();
    m_clientsWindow.reset();
}

void TestImportWindow::selectCell(const char* grid, int gridRow, int col) {
    auto* view = child<QTableView>(grid);
    const QModelIndex index = view->model()->index(gridRow - 1, col);
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}

bool TestImportWindow::typeIntoCell(QTableView* grid, const QString& text) {
    // F2 opens the editor of the current cell where the table allows it; the text replaces the cell's.
    QTest::keyClick(grid, Qt::Key_F2);
    QLineEdit* editor = nullptr;
    for (QLineEdit* e : grid->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible()) editor = e; // closed editors linger until they are deleted
    if (!editor) return false;
    editor->selectAll();
    editor->insert(text);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the delegate commits the edit in a queued call
    return true;
}

void TestImportWindow::useTcp(const SimProcess& sim, bool reverse) {
    child<QTabWidget>("sourceTabs")->setCurrentIndex(1);
    child<QLineEdit>("serverIpEdit")->setText("127.0.0.1");
    child<QLineEdit>("serverPortEdit")->setText(QString::number(sim.port));
    child<QCheckBox>("tcpReverseCheck")->setChecked(reverse);
}

void TestImportWindow::setPeriod(const QString& from, const QString& to, bool hourly) {
    const QDateTime f = ReadingTime::dateTimeOf(*ReadingTime::parseMinutes(from));
    const QDateTime t = ReadingTime::dateTimeOf(*ReadingTime::parseMinutes(to));
    child<QTabWidget>("readingsTabs")->setCurrentIndex(1);
    child<QDateEdit>("periodStartDate")->setDate(f.date());
    child<QSpinBox>("periodStartHour")->setValue(f.time().hour());
    child<QDateEdit>("periodStopDate")->setDate(t.date());
    child<QSpinBox>("periodStopHour")->setValue(t.time().hour());
    child<QRadioButton>(hourly ? "hourlyArchiveButton" : "dailyArchiveButton")->setChecked(true);
}

void TestImportWindow::openingLaysOutAndClosingAsks() {
    // Design defaults.
    QCOMPARE(child<QDateEdit>("periodStartDate")->date(), QDate(2024, 3, 10));
    QCOMPARE(child<QSpinBox>("periodStopHour")->value(), 23);
    QVERIFY(child<QRadioButton>("dailyArchiveButton")->isChecked());
    QVERIFY(child<QCheckBox>("excludeRepeatsCheck")->isChecked());
    QVERIFY(child<QCheckBox>("clearBeforeRunCheck")->isChecked());
    QCOMPARE(child<QLineEdit>("phoneEdit")->text(), QStringLiteral("+7-922-555-0147"));
    QCOMPARE(child<QTabWidget>("readingsTabs")->currentIndex(), 0);
    QCOMPARE(child<QTabWidget>("sourceTabs")->currentIndex(), 0);
    QVERIFY(!child<QPushButton>("stopArchiveButton")->isEnabled());
    QVERIFY(!child<QPushButton>("stopCurrentButton")->isEnabled());

    // The tables as laid out on opening; titles are at least as wide as their text.
    QCOMPARE(archive().rows(), 1);
    QCOMPARE(archive().cell(7, 0), QStringLiteral("Примечание"));
    QCOMPARE(archive().colWidth(7), 200);
    QVERIFY(archive().colWidth(6) >=
            QFontMetrics(child<QTableView>("archiveTable")->font()).horizontalAdvance("t наработки, ч:мин"));
    QCOMPARE(m_window->tables().current.rows(), 6);
    QCOMPARE(m_window->tables().device.cell(0, 3), QStringLiteral("Адрес в сети RS485"));
    QCOMPARE(m_window->connectList().rowTexts(1), (QStringList{"->", "1", "COM1", "1", "Нет"}));
    QCOMPARE(child<QTableView>("archiveTable")->columnWidth(7), 200);

    // The readings area works only with a link page.
    auto* pages = child<QTabWidget>("sourceTabs");
    pages->setCurrentIndex(3);
    QVERIFY(!child<QGroupBox>("readingsGroup")->isEnabled());
    pages->setCurrentIndex(2);
    QVERIFY(child<QGroupBox>("readingsGroup")->isEnabled());

    // The window fits a 1366x768 screen (title bar and task bar take some 70 pixels) on every page.
    for (int page = 0; page < 2; ++page) {
        child<QTabWidget>("readingsTabs")->setCurrentIndex(page);
        const QSize least = m_window->minimumSizeHint().expandedTo(m_window->minimumSize());
        QVERIFY2(least.width() <= 1366 && least.height() <= 698,
                 qPrintable(QStringLiteral("%1x%2").arg(least.width()).arg(least.height())));
        QVERIFY(m_window->width() <= 1366 && m_window->height() <= 698);
    }
    child<QTabWidget>("readingsTabs")->setCurrentIndex(0);
    // A long progress text does not widen it.
    const int width = m_window->minimumSizeHint().width();
    child<QLabel>("archiveProgressLabel")->setText(QString(400, u'x'));
    QCOMPARE(m_window->minimumSizeHint().width(), width);

    // Esc does not close the window (twice: the first may close a cell editor).
    QTest::keyClick(child<QTableView>("archiveTable"), Qt::Key_Escape);
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QVERIFY(m_window->isVisible());

    // Reopening keeps the result tables and the list below row 1.
    archive().setRowCount(3);
    m_window->connectList().setRowCount(3);
    m_window->connectList().setRowTexts(2, {"", "2", "COM5", "3", "Да"});
    m_window->connectList().setCell(2, 1, "COM9");
    m_window->hide();
    m_window->show();
    QCOMPARE(archive().rows(), 3);
    QCOMPARE(m_window->connectList().cell(2, 1), QStringLiteral("COM1"));
    QCOMPARE(m_window->connectList().cell(2, 2), QStringLiteral("COM5"));
    QCOMPARE(pages->currentIndex(), 0);

    // "Закрыть" answered No keeps the window; Yes ends it with Cancel.
    archive().setRowCount(2);
    answer({Dialogs::No, Dialogs::Yes});
    click("closeButton");
    QVERIFY(m_window->isVisible());
    QCOMPARE(archive().rows(), 2);
    click("closeButton");
    QVERIFY(!m_window->isVisible());
    QCOMPARE(m_window->result(), ImportResult::Cancel);
    QCOMPARE(
        m_dialogs.texts(),
        QStringList(2, QStringLiteral("Действительно требуется закрыть окно без сохранения показаний ?")));

    // "Выход" ends it without a question; an empty archive table makes "Сохранить в БД" end it with No.
    m_window->show();
    m_dialogs.clear();
    trigger("exitAction");
    QVERIFY(!m_window->isVisible());
    QVERIFY(m_dialogs.shown.isEmpty());
    m_window->show();
    archive().setRowCount(1);
    click("saveToDatabaseButton");
    QVERIFY(!m_window->isVisible());
    QCOMPARE(m_window->result(), ImportResult::No);
}

void TestImportWindow::archiveRun_data() {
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

void TestImportWindow::archiveRun() {
    QFETCH(bool, serial);
    QFETCH(bool, hourly);
    SimProcess sim;
    const QStringList missing{"--missing", "22,23"};
    QVERIFY(serial ? sim.startPty(m_folder->path(), missing) : sim.startTcp(missing));
    QString connection;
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
    QFETCH(QString, from);
    QFETCH(QString, to);
    setPeriod(from, to, hourly);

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

    QFETCH(QStringList, moments);
    QCOMPARE(column(archive(), 3), moments);
    const QDateTime first = ReadingTime::dateTimeOf(*ReadingTime::parseMinutes(moments.first()));
    QCOMPARE(archive().rowTexts(1),
             (QStringList{"1", "00012345", "50", moments.first(),
                          volumeAt(first.date().month(), first.date().day(), first.time().hour()),
                          archive().cell(5, 1), archive().cell(6, 1), "", connection}));
    QCOMPARE(clientRows().rowTexts(1), (QStringList{"Н.Д.", "Н.Д.", "00012345", "50"}));
    QVERIFY(messages().contains(hourly ? "Запрос часового архива" : "Запрос суточного архива"));
    QCOMPARE(messages().last(), QStringLiteral("Бездействие"));
    // The protocol memo shows what the log holds.
    QCOMPARE(child<QPlainTextEdit>("protocolView")->toPlainText().split('\n'), m_window->protocol().lines());

    // Everything is usable again and the progress bar is full.
    QVERIFY(!child<QPushButton>("stopArchiveButton")->isEnabled());
    QVERIFY(child<QPushButton>("startArchiveButton")->isEnabled());
    for (const char* w : {"periodControls", "saveAndCloseButtons", "currentValuesPage", "sourcePanel"})
        QVERIFY2(child<QWidget>(w)->isEnabled(), w);
    auto* bar = child<QProgressBar>("archiveProgressBar");
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(bar->maximum(), hourly ? 3 : 2);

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

void TestImportWindow::stopMidwayOverTwoLinks() {
    SimProcess sim1, sim2;
    // Replies come late enough that Stop finds the run waiting for one.
    QVERIFY(sim1.startTcp({"--delay", "300"}));
    QVERIFY(sim2.startTcp());
    // Two links on the "Список" page: every row is polled, marked or not.
    child<QTabWidget>("sourceTabs")->setCurrentIndex(2);
    TextTable& list = m_window->connectList();
    list.setRowCount(3);
    list.setRowTexts(1, {"->", "1", QString("TCP/IP; 127.0.0.1:%1").arg(sim1.port), "1", "Да"});
    list.setRowTexts(2, {"", "2", QString("TCP/IP; 127.0.0.1:%1").arg(sim2.port), "1", "Нет"});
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
    auto* bar = child<QProgressBar>("archiveProgressBar");
    QCOMPARE(bar->maximum(), 18);
    QCOMPARE(bar->value(), read.size());
    QCOMPARE(child<QLabel>("archiveProgressLabel")->text(),
             QStringLiteral("Прибор 1 из 2: опрошено 3 из 9. Прочитано %1, не получено 0 (остановлено)")
                 .arg(read.size()));

    // A whole run over both links fills the bar.
    child<QCheckBox>("newRequestCheck")->setChecked(true);
    setPeriod("08.03.24 00:00", "09.03.24 23:00", false);
    click("startArchiveButton");
    QVERIFY(commandEnds());
    QCOMPARE(archive().rows(), 5);
    QCOMPARE(bar->maximum(), 4);
    QCOMPARE(bar->value(), 4);
    QCOMPARE(child<QLabel>("archiveProgressLabel")->text(),
             QStringLiteral("Прибор 2 из 2: опрошено 2 из 2. Прочитано 4, не получено 0 (завершено)"));

    // Reopened, the window shows no progress of an earlier run.
    m_window->close();
    m_window->show();
    QCOMPARE(child<QLabel>("archiveProgressLabel")->text(), QString());
    QCOMPARE(bar->value(), 0);
    m_window->close();
    QVERIFY(!m_window->isVisible());
}

void TestImportWindow::progressShowsWhatWasRead() {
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
    auto* bar = child<QProgressBar>("archiveProgressBar");
    QCOMPARE(bar->maximum(), 8);
    QCOMPARE(bar->value(), 3);
    auto* label = child<QLabel>("archiveProgressLabel");
    QCOMPARE(label->text(),
             QStringLiteral("Прибор 2 из 2: опрошено 4 из 4. Прочитано 3, не получено 5 (завершено)"));

    // The longest text a large run gives stands whole on one line in the window as it opens.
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
    QCOMPARE(label->text(),
             QStringLiteral("Прибор 13 из 20: опрошено 8784 из 8784. Прочитано 100000, не получено 75680 "
                            "(остановлено)"));
    QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width(),
             qPrintable(QString::number(label->contentsRect().width())));
}

void TestImportWindow::windowPaintsWhileWaiting() {
    // Each reply comes 300 ms late: the window repaints and handles its events while the run waits.
    SimProcess sim;
    QVERIFY(sim.startTcp({"--delay", "300"}));
    useTcp(sim);
    m_window->setWaits(LinkWaits{50, 10, 500, 100, 100, 50});
    setPeriod("10.03.24 11:00", "10.03.24 12:00", true);
    PaintCounter counter;
    child<QPlainTextEdit>("protocolView")->viewport()->installEventFilter(&counter);
    // A timer that comes due while the meter's identity is asked runs at once, while the meter is asked.
    bool posted = false;
    QString lastLineWhenRun;
    connect(&m_window->protocol(), &ProtocolLog::lineAdded, this, [&](const QString& line) {
        if (posted || !line.contains("установлена")) return;
        posted = true;
        QTimer::singleShot(0, this, [&] { lastLineWhenRun = messages().last(); });
    });
    click("startArchiveButton");
    QVERIFY(commandEnds());
    QVERIFY(posted);
    QVERIFY2(counter.paints > 3, qPrintable(QString::number(counter.paints)));
    QCOMPARE(archive().rows(), 3);
    QCOMPARE(lastLineWhenRun, QStringLiteral("Связь с сервером 127.0.0.1 установлена"));
}

// The meter commands of the window: how the operator starts each, by its control.
enum class MeterCommand { Current, DeviceParams, Archive, Reread };

void TestImportWindow::commandDuringCommand_data() {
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

void TestImportWindow::commandDuringCommand() {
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

void TestImportWindow::menusAndDialogsDuringRun() {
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

void TestImportWindow::stopDuringSilentDial() {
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

void TestImportWindow::currentValuesOnceAndOnTimer() {
    SimProcess sim;
    QVERIFY(sim.startTcp());
    useTcp(sim, false);
    click("startCurrentButton");
    QVERIFY(commandEnds());
    const TextTable& current = m_window->tables().current;
    const TextTable& device = m_window->tables().device;
    QCOMPARE(column(current, 1), (QStringList{"3.125", "100.50", "0", "1234:45", "12:30:00"}));
    QCOMPARE(column(device, 1), (QStringList{"00012345", "50", "1", "12:30:00"}));
    QVERIFY(messages().contains("Показания получены (V=100.50;Vрев=0;T=1234:45;Q=3.125)"));
    QCOMPARE(messages().last(), QStringLiteral("Бездействие"));
    QVERIFY(child<QPushButton>("startCurrentButton")->isEnabled());
    QVERIFY(!child<QPushButton>("stopCurrentButton")->isEnabled());

    // "Очистить значения" empties both value columns.
    trigger("clearCurrentValuesAction");
    QCOMPARE(column(current, 1), QStringList(5, QString()));
    QCOMPARE(column(device, 1), QStringList(4, QString()));

    // Every 10 s: the first request comes one interval after Start, with the device information.
    child<QCheckBox>("repeatCheck")->setChecked(true);
    child<QSpinBox>("repeatSeconds")->setValue(10);
    child<QCheckBox>("clearBeforeRunCheck")->setChecked(false);
    m_window->protocol().clear();
    click("startCurrentButton");
    QVERIFY(child<QPushButton>("stopCurrentButton")->isEnabled());
    QVERIFY(!child<QPushButton>("startCurrentButton")->isEnabled());
    QVERIFY(!child<QWidget>("repeatControls")->isEnabled());
    QVERIFY(!child<QWidget>("archivePage")->isEnabled());
    QVERIFY(!child<QGroupBox>("sourcePanel")->isEnabled());
    QCOMPARE(current.cell(1, 2), QString());
    QTRY_COMPARE_WITH_TIMEOUT(current.cell(1, 2), QStringLiteral("100.50"), 15000);
    QCOMPARE(messages().count("Запрос параметров прибора №1"), 1);

    // The window cannot close while the run goes on.
    m_dialogs.clear();
    m_window->close();
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_dialogs.shown.size(), 1);

    // Later ticks ask the values only; Stop ends the run within the pause, with the link hung up.
    QTRY_COMPARE_WITH_TIMEOUT(messages().count("Запрос текущих показаний"), 2, 15000);
    QCOMPARE(messages().count("Запрос параметров прибора №1"), 1);
    click("stopCurrentButton");
    QVERIFY(!child<QPushButton>("stopCurrentButton")->isEnabled());
    QVERIFY(!child<QPushButton>("startCurrentButton")->isEnabled()); // until the run has ended
    QVERIFY(commandEnds(2000));
    QCOMPARE(messages().mid(messages().size() - 3),
             (QStringList{"Разрыв связи", "Связь с сервером разорвана", "Бездействие"}));
    for (const char* w : {"startCurrentButton", "repeatControls", "archivePage", "sourcePanel"})
        QVERIFY2(child<QWidget>(w)->isEnabled(), w);

    // Stop pressed and the window closed at once: refused until the run has ended, then it closes.
    click("startCurrentButton");
    click("stopCurrentButton");
    m_window->close();
    QVERIFY(m_window->isVisible());
    QVERIFY(commandEnds(2000));
    m_window->close();
    QVERIFY(!m_window->isVisible());
    QVERIFY(child<QPushButton>("startCurrentButton")->isEnabled());
}

void TestImportWindow::deviceParametersAndConversionErrors() {
    SimProcess sim;
    QVERIFY(sim.startTcp());
    useTcp(sim);
    child<QTabWidget>("readingsTabs")->setCurrentIndex(1);

    // With an empty client table the command adds the row it writes into.
    trigger("askMeterParametersAction");
    QVERIFY(commandEnds());
    QCOMPARE(clientRows().rowTexts(1).mid(2), (QStringList{"00012345", "50"}));
    QVERIFY(messages().contains("Параметры прибора получены"));

    // A port that is not a whole number: the standard error box, nothing logged, nothing left disabled.
    child<QLineEdit>("serverPortEdit")->setText("55x5");
    for (const char* start : {"startCurrentButton", "startArchiveButton"}) {
        m_window->protocol().clear();
        m_dialogs.clear();
        click(start);
        QVERIFY(!m_window->commandRunning());
        QCOMPARE(m_dialogs.shown.size(), 1);
        QCOMPARE(m_dialogs.shown[0].kind, Dialogs::Kind::Error);
        QVERIFY2(m_dialogs.shown[0].text.contains("55x5"), qPrintable(m_dialogs.shown[0].text));
        QVERIFY(messages().isEmpty());
        QVERIFY2(child<QPushButton>(start)->isEnabled(), start);
        QVERIFY(child<QGroupBox>("sourcePanel")->isEnabled());
        QVERIFY(child<QWidget>("currentValuesPage")->isEnabled() &&
                child<QWidget>("archivePage")->isEnabled());
    }
    // A device number typed into the list that is not a number ends the device query the same way.
    child<QTabWidget>("sourceTabs")->setCurrentIndex(2);
    m_window->connectList().setRowTexts(
        1, {"->", "1", QString("TCP/IP; 127.0.0.1:%1").arg(sim.port), "x1", "Нет"});
    m_dialogs.clear();
    trigger("askMeterParametersAction");
    QCOMPARE(m_dialogs.shown.size(), 1);
    QVERIFY(m_dialogs.shown[0].text.contains("x1"));

    // No usable link at all.
    child<QTabWidget>("sourceTabs")->setCurrentIndex(1);
    child<QLineEdit>("serverIpEdit")->setText("0.0.0.0");
    child<QLineEdit>("serverPortEdit")->setText("5555");
    m_dialogs.clear();
    click("startArchiveButton");
    QVERIFY(commandEnds());
    QVERIFY(m_dialogs.shown.isEmpty());
    QCOMPARE(messages(),
             (QStringList{"Не определены параметры соединения, либо они ошибочны", "Бездействие"}));
    QVERIFY(child<QPushButton>("startArchiveButton")->isEnabled());
}

void TestImportWindow::clientsFromDirectoryAndClientsWindow() {
    archive().setRowCount(4);
    archive().setRowTexts(1, {"1", "00012345", "50", "09.03.24 21:00", "1", "0", "1", "", "x"});
    archive().setRowTexts(2, {"2", "34", "32", "09.03.24 21:00", "1", "0", "1", "", "y"});
    archive().setRowTexts(3, {"3", "00012345", "50", "08.03.24 21:00", "1", "0", "1", "", "x"});

    // Menu states follow the tables.
    auto* make = child<QAction>("rebuildClientsAction");
    m_window->prepareClientsMenu();
    QVERIFY(make->isEnabled());
    QVERIFY(!child<QAction>("chooseClientAction")->isEnabled());
    QVERIFY(!child<QAction>("clearClientsAction")->isEnabled());

    // "Сформировать таблицу заново": each meter once, clients filled by meter number from the directory.
    make->trigger();
    QCOMPARE(clientRows().rows(), 3);
    QCOMPARE(clientRows().rowTexts(1), (QStringList{"Иванов", "пр. Мира 5", "00012345", "50"}));
    QCOMPARE(clientRows().rowTexts(2), (QStringList{"Н.Д.", "Н.Д.", "34", "32"}));
    m_window->prepareClientsMenu();
    QVERIFY(child<QAction>("chooseClientAction")->isEnabled());

    // Asked again once the table has rows; No keeps it.
    clientRows().setCell(0, 1, "kept");
    answer({Dialogs::No});
    make->trigger();
    QCOMPARE(clientRows().cell(0, 1), QStringLiteral("kept"));
    QCOMPARE(m_dialogs.texts().last(),
             QStringLiteral("Действительно требуется сформировать таблицу со списком клиентов и параметров "
                            "приборов заново ?"));
    // "Определить клиента автоматически" after the directory learnt meter 34.
    m_directory.setCell(3, 2, "11;34");
    trigger("fillClientsAction");
    QCOMPARE(clientRows().rowTexts(2).mid(0, 2), (QStringList{"Петров", "ул. Садовая 3"}));
    QCOMPARE(clientRows().cell(0, 1), QStringLiteral("Иванов"));

    // "Выбрать клиента из списка": the operator picks a row in the clients window and presses "Ок".
    selectCell("clientsAndMetersTable", 2, 2);
    QTimer::singleShot(0, this, [&] {
        auto* grid = m_clientsWindow->findChild<QTableView*>("clientsTable");
        const QModelIndex index = grid->model()->index(0, 1);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
        QTest::mouseClick(m_clientsWindow->findChild<QPushButton*>("okButton"), Qt::LeftButton);
    });
    trigger("chooseClientAction");
    QCOMPARE(clientRows().rowTexts(2).mid(0, 2), (QStringList{"Иванов", "пр. Мира 5"}));
    // "Отмена" changes nothing.
    QTimer::singleShot(0, this, [&] {
        QTest::mouseClick(m_clientsWindow->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
    });
    selectCell("clientsAndMetersTable", 1, 0);
    clientRows().setCell(0, 1, "Сидоров");
    trigger("chooseClientAction");
    QCOMPARE(clientRows().cell(0, 1), QStringLiteral("Сидоров"));

    // "Список клиентов" just shows the directory.
    QTimer::singleShot(0, this, [&] { m_clientsWindow->reject(); });
    trigger("showClientsAction");
    QCOMPARE(clientRows().cell(0, 1), QStringLiteral("Сидоров"));

    // "Очистить таблицу" after its question.
    m_dialogs.clear();
    answer({Dialogs::Yes});
    trigger("clearClientsAction");
    QCOMPARE(clientRows().rows(), 1);
    QCOMPARE(m_dialogs.texts(), QStringList{"Действительно требуется очистить таблицу со списком клиентов и "
                                            "параметров приборов ?"});
}

void TestImportWindow::archiveTableCommands() {
    m_window->prepareArchiveMenu();
    QVERIFY(!child<QAction>("deleteArchiveRowAction")->isEnabled());
    QVERIFY(!child<QAction>("clearArchiveAction")->isEnabled());

    // "Запросить показания" on an empty table finds no moment.
    trigger("rereadRowAction");
    QVERIFY(commandEnds());
    QCOMPARE(messages(), (QStringList{"Запрос показаний текущего прибора для текущей даты",
                                      "Запрос показаний не возможен", "Бездействие"}));

    archive().setRowCount(4);
    for (int r = 1; r < 4; ++r)
        archive().setRowTexts(r, {QString::number(r), "12", "50", QString("0%1.03.24 10:00").arg(r), "1.5",
                                  "0", "10", "", "com1;;1;0"});
    clientRows().setRowCount(2);
    clientRows().setRowTexts(1, {"Н.Д.", "Н.Д.", "12", "50"});
    m_window->prepareArchiveMenu();
    QVERIFY(child<QAction>("deleteArchiveRowAction")->isEnabled());

    // "Удалить строку": No keeps the row, Yes deletes the row at the top of the selection.
    selectCell("archiveTable", 2, 3);
    answer({Dialogs::No, Dialogs::Yes});
    trigger("deleteArchiveRowAction");
    QCOMPARE(archive().rows(), 4);
    trigger("deleteArchiveRowAction");
    QCOMPARE(column(archive(), 0), (QStringList{"1", "3"}));
    QCOMPARE(m_dialogs.texts().last(), QStringLiteral("Действительно требуется удалить выбранную строку ?"));

    // Columns: hide the current one, show all again.
    selectCell("archiveTable", 1, 3);
    trigger("hideColumnAction");
    QCOMPARE(archive().colWidth(3), 0);
    QVERIFY(child<QTableView>("archiveTable")->isColumnHidden(3));
    trigger("showAllColumnsAction");
    QCOMPARE(archive().colWidth(3), 30);
    QVERIFY(!child<QTableView>("archiveTable")->isColumnHidden(3));

    // Clipboard and files.
    trigger("copyArchiveAction");
    QVERIFY(QGuiApplication::clipboard()->text().startsWith("N\t№ прибора\t"));
    const QString base = m_folder->path() + "/arch";
    fileAnswer({{base + ".HTM", 2}, {base, 5}});
    trigger("saveArchiveTableAction");
    QVERIFY(QFile::exists(base + ".HTM"));
    trigger("saveArchiveAction");
    QVERIFY(QFile::exists(base + ".csv"));
    // The dialog keeps the name chosen last.
    QCOMPARE(m_dialogs.fileRequests.at(0).fileName, QStringLiteral("Показания_приборов_учета"));
    QCOMPARE(m_dialogs.fileRequests.at(1).fileName, base + ".HTM");

    // The protocol to a text file, CR LF line ends.
    fileAnswer({{m_folder->path() + "/p.txt", 1}});
    trigger("saveProtocolToFileAction");
    QFile p(m_folder->path() + "/p.txt");
    QVERIFY(p.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = p.readAll().split('\n');
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines[1].endsWith("Запрос показаний не возможен\r"));
    QCOMPARE(m_dialogs.fileRequests.last().fileName, QStringLiteral("Протокол.txt"));
    trigger("clearProtocolAction");
    QVERIFY(child<QPlainTextEdit>("protocolView")->toPlainText().isEmpty());

    // "Очистить всю таблицу" empties both tables after Yes.
    answer({Dialogs::Yes});
    trigger("clearArchiveAction");
    QCOMPARE(archive().rows(), 1);
    QCOMPARE(clientRows().rows(), 1);
}

void TestImportWindow::connectionListPage() {
    child<QTabWidget>("sourceTabs")->setCurrentIndex(2);
    auto* grid = child<QTableView>("connectionListTable");
    TextTable& list = m_window->connectList();
    trigger("addConnectionRowAction");
    trigger("addConnectionRowAction");
    QCOMPARE(column(list, 1), (QStringList{"1", "2", "3"}));

    // A click marks its row; the templates go in only from column 2.
    selectCell("connectionListTable", 2, 2);
    QCOMPARE(column(list, 0), (QStringList{"", "->", ""}));
    m_window->prepareConnectionListMenu();
    QVERIFY(child<QMenu>("connectionValueMenu")->menuAction()->isVisible());
    trigger("tcpAction");
    QCOMPARE(list.cell(2, 2), QStringLiteral("TCP/IP; <IP_адрес>:<порт>"));
    selectCell("connectionListTable", 2, 3);
    m_window->prepareConnectionListMenu();
    QVERIFY(!child<QMenu>("connectionValueMenu")->menuAction()->isVisible());

    // What the operator types is normalised when the edit ends.
    selectCell("connectionListTable", 3, 2);
    QVERIFY(typeIntoCell(grid, "com05"));
    QCOMPARE(list.cell(2, 3), QStringLiteral("COM5"));
    selectCell("connectionListTable", 3, 3);
    QVERIFY(typeIntoCell(grid, "40"));
    QCOMPARE(list.cell(3, 3), QStringLiteral("31"));
    selectCell("connectionListTable", 3, 4);
    QVERIFY(typeIntoCell(grid, "yes"));
    QCOMPARE(list.cell(4, 3), QStringLiteral("Да"));

    // The list file round trip, and "Удалить все строки" keeping row 1.
    const QString path = m_folder->path() + "/links.lst";
    fileAnswer({{path, 1}, {path, 1}});
    trigger("saveConnectionListAction");
    answer({Dialogs::Yes});
    trigger("deleteAllConnectionRowsAction");
    QCOMPARE(list.rows(), 2);
    trigger("loadListAction");
    QCOMPARE(list.rows(), 4);
    QCOMPARE(list.rowTexts(3).mid(1), (QStringList{"3", "COM5", "31", "Да"}));
}

void TestImportWindow::editNoteAndSaveToDatabase() {
    SimProcess sim;
    QVERIFY(sim.startTcp());
    useTcp(sim);
    setPeriod("09.03.24 00:00", "09.03.24 23:00", false);
    click("startArchiveButton");
    QVERIFY(commandEnds());
    QCOMPARE(archive().rows(), 2);

    // The note column can be edited once the selection stands in it; other columns cannot.
    auto* grid = child<QTableView>("archiveTable");
    selectCell("archiveTable", 1, 4);
    QVERIFY(!typeIntoCell(grid, "9"));
    QCOMPARE(archive().cell(4, 1), volumeAt(3, 9, 23));
    selectCell("archiveTable", 1, 7);
    QVERIFY(typeIntoCell(grid, "счетчик заменен"));
    QCOMPARE(archive().cell(7, 1), QStringLiteral("счетчик заменен"));

    // The check's messages, in their order; the window stays open with its tables.
    m_dialogs.clear();
    click("saveToDatabaseButton");
    QCOMPARE(m_dialogs.texts(),
             QStringList{"Ошибка в указании клиента, его адреса,\nлибо в параметрах прибора учета !"});
    QVERIFY(m_window->isVisible());

    // The client's name and address typed into the client table.
    auto* clients = child<QTableView>("clientsAndMetersTable");
    selectCell("clientsAndMetersTable", 1, 0);
    QVERIFY(typeIntoCell(clients, "Иванов"));
    selectCell("clientsAndMetersTable", 1, 2);
    QVERIFY(!typeIntoCell(clients, "1")); // the meter number is not the operator's to change
    QCOMPARE(clientRows().rowTexts(1), (QStringList{"Иванов", "Н.Д.", "00012345", "50"}));

    archive().setCell(6, 1, "0:00");
    m_dialogs.clear();
    click("saveToDatabaseButton");
    QCOMPARE(
        m_dialogs.texts(),
        QStringList{"Обнаружена ошибка в таблице показаний.\nВозможно, что какие-либо параметры указаны\nне "
                    "корректно, либо отсутствуют (см. строку 1)\n\nСообщение об ошибке: Время наработки "
                    "прибора указано не корректно"});
    archive().setCell(6, 1, "3040.00");
    m_dialogs.clear();
    click("saveToDatabaseButton");
    QVERIFY(m_dialogs.shown.isEmpty());
    QVERIFY(!m_window->isVisible());
    QCOMPARE(m_window->result(), ImportResult::Ok);
    // The tables keep what was checked for the merge.
    QCOMPARE(archive().cell(7, 1), QStringLiteral("счетчик заменен"));
}

void TestImportWindow::mainWindowImportsAndMerges() {
    SimProcess sim;
    QVERIFY(sim.startTcp());
    QFile clients(m_folder->path() + "/clients.ini");
    QVERIFY(clients.open(QIODevice::WriteOnly));
    clients.write("Перечень клиентов\r\nИванов\tпр. Мира 5\t7;00012345\r\n");
    clients.close();
    RecordingShell shell;
    TForm1 main(m_folder->path(), m_dialogs, shell, m_clock);
    main.terminateRequest = [] {};
    main.show();
    main.FormActivate();
    ClientsWindow clientsWindow(main.clientsTable(), main.paths().clientsPath, m_dialogs, &main);
    main.setClientsWindow(&clientsWindow);

    // The operator polls 8 and 9 March, lets the clients be found by meter number and saves.
    auto importOnce = [&](bool save) {
        QTimer::singleShot(0, this, [&, save] {
            auto* form = main.findChild<ImportWindow*>();
            QVERIFY(form && form->isVisible());
            form->findChild<QTabWidget*>("sourceTabs")->setCurrentIndex(1);
            form->findChild<QLineEdit*>("serverPortEdit")->setText(QString::number(sim.port));
            form->findChild<QTabWidget*>("readingsTabs")->setCurrentIndex(1);
            form->findChild<QDateEdit*>("periodStartDate")->setDate(QDate(2024, 3, 8));
            form->findChild<QDateEdit*>("periodStopDate")->setDate(QDate(2024, 3, 9));
            QTest::mouseClick(form->findChild<QPushButton*>("startArchiveButton"), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!form->commandRunning(), 30000);
            form->findChild<QAction*>("fillClientsAction")->trigger();
            QTest::mouseClick(form->findChild<QPushButton*>(save ? "saveToDatabaseButton" : "closeButton"),
                              Qt::LeftButton);
        });
        main.findChild<QAction*>("ImportDataMenuItem")->trigger();
    };
    importOnce(true);
    QCOMPARE(main.store().db.Count(), 2);
    QVERIFY(main.store().DatabaseChanged);
    QVERIFY(m_dialogs.texts().filter("Определено").isEmpty()); // all new: no question
    QStringList meterRows;
    for (int r = 1; r < main.meterTable().rows(); ++r)
        meterRows << main.meterTable().rowTexts(r).join('|');
    QVERIFY2(meterRows.join('\n').contains("Иванов"), qPrintable(meterRows.join('\n')));
    QVERIFY(meterRows.join('\n').contains("00012345"));

    // The same readings again: the question, answered No, keeps the database as it was.
    m_dialogs.clear();
    answer({Dialogs::No});
    importOnce(true);
    const QStringList asked = m_dialogs.texts().filter("Определено");
    QCOMPARE(asked.size(), 1);
    QVERIFY(asked[0].contains("Вновь добавляемые записи: 2;\nСуществующие записи: 2;\nЧисло совпадений: 2."));
    QCOMPARE(main.store().db.Count(), 2);

    // Closed without saving: nothing merged, the changed flag as it was.
    main.store().DatabaseChanged = false;
    m_dialogs.clear();
    answer({Dialogs::Yes});
    importOnce(false);
    QVERIFY(!main.store().DatabaseChanged);
    QCOMPARE(main.store().db.Count(), 2);
}

QTEST_MAIN(TestImportWindow)
#include "tst_importwindow.moc"
