// trlctl poll archive --jobs 1 and the import window read the same connection list from trlsim: the
// meters get the same requests, the protocol says the same and the archive table holds the same rows.

#include "../meter/simprocess.h"
#include "clientsfile.h"
#include "clientswindow.h"
#include "clock.h"
#include "importwindow.h"
#include "pollfixture.h"
#include "scripteddialogs.h"
#include "testfiles.h"
#include "trlctlrun.h"

#include <QDateEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The time a link took is the one thing two runs may differ in.
QStringList withoutElapsedTimes(QStringList messages) {
    static const QRegularExpression elapsed(QStringLiteral("\\(t=[^)]*\\)$"));
    for (QString& m : messages)
        m.replace(elapsed, QStringLiteral("(t=)"));
    return messages;
}

// The requests a simulator got since the last call (a client's own port left out).
QStringList newRequests(SimProcess& sim) {
    static const QRegularExpression clientPort(QStringLiteral("^(client [0-9.]+):\\d+$"));
    const qsizetype before = sim.seen.size();
    sim.requestLines();
    QStringList lines = sim.seen.mid(before);
    for (QString& line : lines)
        line.replace(clientPort, QStringLiteral("\\1"));
    return lines;
}

} // namespace

class TestNightlyPollWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void sameListSameRun();
};

void TestNightlyPollWindow::sameListSameRun() {
    QTemporaryDir dir;
    SimProcess shared, other;
    QVERIFY(shared.startTcp({"--meter", "dev=1", "--meter", "dev=3", "--missing", "22,23"}));
    QVERIFY(other.startTcp({"--meter", "dev=2", "--missing", "23"}));
    const QString a = QStringLiteral("127.0.0.1:%1").arg(shared.port);
    // The first meter again, spelled differently; a link that does not connect; one the check refuses.
    const QList<QStringList> list{{"TCP/IP; " + a, "1", "Да"},
                                  tcpRow(other.port, 2),
                                  {"tcp/ip;" + a, "1", "1"},
                                  tcpRow(unusedLoopbackPort()),
                                  {QStringLiteral("TCP/IP; 0.0.0.0:%1").arg(shared.port), "1", "Нет"},
                                  {"TCP/IP; " + a, "3", "Нет"}};

    // The window, its "Старт" on the page "Список" with the daily archive of two days.
    FixedClock clock(QDateTime(QDate(2024, 3, 10), QTime(12, 30)));
    ScriptedDialogs dialogs;
    TextTable directory;
    InitClientsTable(directory);
    ClientsWindow clientsWindow(directory, dir.filePath("clients.ini"), dialogs);
    ImportWindow window(clock, dialogs, directory, &clientsWindow);
    window.setProgramFolder(dir.path());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.findChild<QTabWidget*>("sourceTabs")->setCurrentIndex(2);
    TextTable& rows = window.connectList();
    rows.setRowCount(int(list.size()) + 1);
    for (int r = 0; r < list.size(); ++r)
        rows.setRowTexts(r + 1, QStringList{r ? "" : "->", QString::number(r + 1)} + list[r]);
    window.findChild<QTabWidget*>("readingsTabs")->setCurrentIndex(1);
    window.findChild<QDateEdit*>("periodStartDate")->setDate(QDate(2024, 3, 8));
    window.findChild<QSpinBox*>("periodStartHour")->setValue(5);
    window.findChild<QDateEdit*>("periodStopDate")->setDate(QDate(2024, 3, 9));
    window.findChild<QSpinBox*>("periodStopHour")->setValue(23);
    window.findChild<QRadioButton*>("dailyArchiveButton")->setChecked(true);
    window.startArchiveRun();
    QTRY_VERIFY_WITH_TIMEOUT(!window.commandRunning(), 60000);
    const QStringList windowProtocol = withoutElapsedTimes(window.protocol().messages());
    const QStringList windowRequests[2] = {newRequests(shared), newRequests(other)};
    QList<QStringList> windowTable;
    for (int r = 1; r < window.tables().archive.rows(); ++r)
        windowTable << window.tables().archive.rowTexts(r);

    writeFile(dir.filePath("meters.lst"), listFile(list));
    const TrlctlRun r = trlctl({"poll", "archive", "--list", dir.filePath("meters.lst"), "--jobs", "1",
                                "--from", "08.03.24 05:00", "--to", "09.03.24 23:00", "--folder", dir.path(),
                                "--log", dir.filePath("poll.log"), "--out", dir.filePath("table.txt")});
    QCOMPARE(r.code, 3);
    QCOMPARE(newRequests(shared), windowRequests[0]);
    QCOMPARE(newRequests(other), windowRequests[1]);
    // The window's protocol, then trlctl's account of the links that failed.
    const QStringList protocol = withoutElapsedTimes(logMessages(readFile(dir.filePath("poll.log"))));
    QCOMPARE(protocol.mid(0, windowProtocol.size()), windowProtocol);
    QCOMPARE(protocol.mid(windowProtocol.size()),
             (QStringList{
                 "Прибор не опрошен: " + DescribeConnection(*ParseConnection(list[3].join(';'))) +
                     " — связь не установлена",
                 QStringLiteral("Прибор не опрошен: TCP/IP;0.0.0.0:%1;1;0 — ошибка в параметрах соединения")
                     .arg(shared.port)}));
    QList<QStringList> table;
    for (const QString& line : QString::fromUtf8(readFile(dir.filePath("table.txt"))).split("\r\n").mid(2))
        if (!line.isEmpty()) table << line.split('\t');
    QCOMPARE(table, windowTable);

    // What makes this list a list: one count of the usable links, the repeated link skipped moment by
    // moment, rows of the three meters.
    QCOMPARE(windowProtocol.filter("Получен список соединений").size(), 1);
    QVERIFY(windowProtocol.contains("Получен список соединений (всего 5):"));
    QCOMPARE(windowProtocol.count("Дублирующий запрос пропущен"), 2);
    QCOMPARE(windowTable.size(), 6);
}

QTEST_MAIN(TestNightlyPollWindow)
#include "tst_nightlypollwindow.moc"
