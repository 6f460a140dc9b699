// trlctl poll against trlsim: the archive rows the simulator's values predict, and the protocol.

#include "simprocess.h"
#include "trlctlrun.h"

#include <QTemporaryDir>
#include <QTest>

// Judges trlctl poll by its exit code, the table it saves and the protocol it logs: 0 for a poll
// carried through although two hours are missing, 3 when the link is lost, 2 for a connection text
// it cannot parse. The two polling tests each start a simulator and a temporary folder of their
// own, so no state passes between tests and their order does not matter.
class TestTrlctlPoll : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void archive_data();
    void archive();
    void meterFallingSilentFailsTheLink();
    void badConnectionText();
};

void TestTrlctlPoll::archive_data() {
    QTest::addColumn<bool>("hourly");
    // %1 in a row is the simulator's address, known only once it runs; archive() fills it in. For
    // 02.03 23:00 the index is 1488 + 24 + 23 = 1535, which gives 2018.75, 76.75 and 2535.
    QTest::addColumn<QStringList>("rows");
    // Device 1, March: index 2 * 744 + 24 (day - 1) + hour; V = 100 + 1.25 index, Vrev = 0.05 index, T = 1000
    // + index.
    QTest::newRow("daily")
        << false
        << QStringList{"1\t00012345\t50\t02.03.23 23:00\t2018.75\t76.75\t2535.00\t\tTCP/IP;%1;1;1",
                       "2\t00012345\t50\t01.03.23 21:00\t1986.25\t75.45\t2509.00\t\tTCP/IP;%1;1;1"};
    // With 22:00 and 23:00 missing, only 21:00 is left of the range. The daily case reaches the
    // same row as the latest hour of 01.03 that has data.
    QTest::newRow("hourly")
        << true << QStringList{"1\t00012345\t50\t01.03.23 21:00\t1986.25\t75.45\t2509.00\t\tTCP/IP;%1;1;1"};
}

void TestTrlctlPoll::archive() {
    QFETCH(bool, hourly);
    QFETCH(QStringList, rows);
    SimProcess sim;
    // These are the last two hours of 1 March, so both cases have to get past a gap.
    QVERIFY(sim.startTcp({"--missing", "03-01-22,03-01-23"}));
    QTemporaryDir dir;
    const QString out = dir.filePath("archive.txt"), log = dir.filePath("protocol.txt");
    QStringList args{"poll",     "archive",
                     "--conn",   sim.tcpText(),
                     "--from",   "01.03.23 21:00",
                     "--to",     hourly ? "01.03.23 23:00" : "02.03.23 23:00",
                     "--folder", dir.path(),
                     "--out",    out,
                     "--log",    log};
    if (hourly) args << "--hourly";
    const TrlctlRun r = trlctl(args);
    QCOMPARE(r.code, 0);
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    QVERIFY(text.contains("Архивные показания приборов учета"));
    const QString addr = QStringLiteral("127.0.0.1:%1").arg(sim.port);
    for (const QString& row : rows)
        QVERIFY2(text.contains(row.arg(addr)), qPrintable(text));
    QFile l(log);
    QVERIFY(l.open(QIODevice::ReadOnly));
    const QString protocol = QString::fromUtf8(l.readAll());
    QVERIFY(protocol.contains(hourly ? "Запрос часового архива" : "Запрос суточного архива"));
    QVERIFY(protocol.contains("Ответ не получен"));
    // The file is read without text conversion, so this also pins the CRLF line ends and the idle
    // state as the last entry.
    QVERIFY(protocol.endsWith(": Бездействие\r\n"));
}

void TestTrlctlPoll::meterFallingSilentFailsTheLink() {
    // Identity and two hours (select, T, Q), then nothing: three silent hours end the link.
    SimProcess sim;
    // Two hours of three requests take six of the eight replies; the identity takes the other two.
    QVERIFY(sim.startTcp({"--silent-after", "8"}));
    QTemporaryDir dir;
    const QString out = dir.filePath("archive.txt"), log = dir.filePath("protocol.txt");
    const QString conn = sim.tcpText(1, false);
    const TrlctlRun r =
        trlctl({"poll", "archive", "--conn", conn, "--hourly", "--from", "01.03.23 12:00", "--to",
                "01.03.23 23:00", "--folder", dir.path(), "--out", out, "--log", log});
    QCOMPARE(r.code, 3);
    QFile l(log);
    QVERIFY(l.open(QIODevice::ReadOnly));
    const QString protocol = QString::fromUtf8(l.readAll());
    QCOMPARE(protocol.count("Ответ не получен"), 3);
    QVERIFY(protocol.contains("Отсутствует связь с прибором учета"));
    QVERIFY2(protocol.contains("Прибор не прочитан до конца: " + conn), qPrintable(protocol));
    // Hours are asked newest first: 23:00 and 22:00 answer, 21:00, 20:00 and 19:00 stay silent,
    // and 18:00 must not be tried.
    QVERIFY(!protocol.contains("Запрос показаний на момент 01.03.23 18:00"));
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString table = QString::fromUtf8(f.readAll());
    // The table is saved even though the poll failed, with the hours read before the silence.
    QVERIFY(table.contains("01.03.23 22:00") && table.contains("01.03.23 23:00"));
}

void TestTrlctlPoll::badConnectionText() {
    const TrlctlRun r = trlctl({"poll", "archive", "--conn", "TCP/IP;127.0.0.1:55x5;1", "--from",
                                "01.03.23 21:00", "--to", "01.03.23 23:00"});
    // No simulator is needed: the port is refused while the arguments are parsed. The message must
    // quote the faulty part, and standard output stays empty for scripts that read it.
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.contains("\"55x5\""), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
}

QTEST_GUILESS_MAIN(TestTrlctlPoll)
#include "tst_trlctlpoll.moc"
