// trlctl poll archive as a nightly job runs it: a connection list with dead, silent and good links on
// trlsim over TCP and a pseudo-terminal, the import into the database, --missing-only, --jobs, signals.

#include "databasefile.h"
#include "pollfixture.h"
#include "scripteddialogs.h"
#include "simprocess.h"
#include "testfiles.h"
#include "trlctlrun.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>
#include <sys/stat.h>

namespace {

// meter number -> reading times in the database file.
QMap<QString, QStringList> readingsOf(const QString& folder) {
    ScriptedDialogs quiet;
    TDataBD db;
    ReadDatabaseFile(folder + "/data/data.dat", db, quiet);
    QMap<QString, QStringList> out;
    // Times are appended in record order, so comparing with this map checks the order of the
    // records as well as their content.
    for (const TDataRecord& r : db.Records)
        out[r.text(Field::MeterNumber)] << r.text(Field::ReadingTime);
    return out;
}

// The simulated meter with device number n answers as 00012344 + n, so these three are devices 1
// to 3; device 1 is also what trlsim plays without a --meter option.
const char* const kClients = "Перечень клиентов\r\nООО Ромашка\tул. Мира, 1\t00012345;00012346;00012347\r\n";
// 01.03.23 20:00 to 23:00: archive indexes 1508 to 1511 (2 * 744 + hour).
const QStringList kPeriod{"--hourly", "--from", "01.03.23 20:00", "--to", "01.03.23 23:00"};

// The four moments of kPeriod in the ascending order the database keeps them. The poll itself asks
// for the latest first, so tables and requests run the other way.
const QStringList kHours{"01.03.23 20:00", "01.03.23 21:00", "01.03.23 22:00", "01.03.23 23:00"};

// The nightly job over the list meters.lst of `folder`, into its database, with the log poll.log and the
// table table.txt.
TrlctlRun importList(const QString& folder) {
    return trlctl(QStringList{"poll", "archive", "--list", folder + "/meters.lst", "--import", "--folder",
                              folder, "--log", folder + "/poll.log", "--out", folder + "/table.txt"} +
                  kPeriod);
}

} // namespace

// Each test makes its own temporary folder and its own simulators, so the tests share no state and
// can run alone or in another order.
class TestNightlyPoll : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void failedLinksAreNamedAndTheRestImported();
    void unknownMeterLeftOutOfTheImport();
    void missingOnlyAsksOnlyMissingMoments();
    void jobsDoNotChangeTheResult();
    void relativeTimes();
    void failedWrites_data();
    void failedWrites();
    void signalStopsAndKeepsWhatWasRead_data();
    void signalStopsAndKeepsWhatWasRead();
    void earlySignalsStop();
    void signalWhileTheLogWaitsForItsReader();
};

// Five links, of which two are good, one leads to a port nobody listens on, one gets no answer and
// one breaks off. The failures must neither stop the run nor keep the readings of the others out
// of the database.
void TestNightlyPoll::failedLinksAreNamedAndTheRestImported() {
    QTemporaryDir dir;
    writeFile(dir.filePath("clients.ini"), kClients);
    SimProcess tcp, pty, silent, dropping;
    QVERIFY(tcp.startTcp());
    QVERIFY(pty.startPty(dir.path(), {"--meter", "dev=2"}));
    // The latest moment is asked first, so the one reading that gets through before the drop is
    // 23:00, which is kHours[3] below.
    QVERIFY(silent.startTcp());
    // Identity and the first moment, then the line is gone.
    QVERIFY(dropping.startTcp({"--meter", "dev=3", "--drop-after", "6"}));
    const int dead = unusedLoopbackPort();
    // The link to `silent` asks for device 5 while that simulator plays only its default meter, so
    // the connection opens but no reply comes.
    writeFile(dir.filePath("meters.lst"), listFile({tcpRow(tcp.port),
                                                    tcpRow(dead),
                                                    {"COM1", "2", "Да"},
                                                    tcpRow(silent.port, 5),
                                                    tcpRow(dropping.port, 3)}));
    const TrlctlRun r = importList(dir.path());
    // Exit code 3 stands for a run that did its work but had to leave some meter out; a failed
    // write gives 1 instead.
    QCOMPARE(r.code, 3);
    QCOMPARE(
        readingsOf(dir.path()),
        (QMap<QString, QStringList>{{"00012345", kHours}, {"00012346", kHours}, {"00012347", {kHours[3]}}}));
    const QString log = QString::fromUtf8(readFile(dir.filePath("poll.log")));
    QVERIFY2(log.contains(QStringLiteral("TCP/IP;127.0.0.1:%1;1;1").arg(dead)), qPrintable(log));
    QVERIFY(log.contains(QStringLiteral("Прибор не опрошен: TCP/IP;127.0.0.1:%1;5;1").arg(silent.port)));
    QVERIFY(log.contains(
        QStringLiteral("Прибор не прочитан до конца: TCP/IP;127.0.0.1:%1;3;1").arg(dropping.port)));
    // Without the multiline option ^ matches only at the very start, so this checks the time stamp
    // of the first log line alone.
    QVERIFY(QRegularExpression("^\\d\\d\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d[ :]").match(log).hasMatch());
    // Four readings each from devices 1 and 2 and one from the dropped link: 4 + 4 + 1 = 9.
    QVERIFY2(r.out.contains("9 added"), qPrintable(r.out));
}

void TestNightlyPoll::unknownMeterLeftOutOfTheImport() {
    QTemporaryDir dir;
    // Three meters behind one server; clients.ini knows the first and the last.
    writeFile(dir.filePath("clients.ini"),
              "Перечень клиентов\r\nООО Ромашка\tул. Мира, 1\t00012345;00012347\r\n");
    SimProcess sim;
    QVERIFY(sim.startTcp({"--meter", "dev=1", "--meter", "dev=2", "--meter", "dev=3"}));
    writeFile(dir.filePath("meters.lst"),
              listFile({tcpRow(sim.port, 1), tcpRow(sim.port, 2), tcpRow(sim.port, 3)}));
    const TrlctlRun r = importList(dir.path());
    // All three meters answer here, yet the code is 3: a meter left out of the import counts like
    // a failed link.
    QCOMPARE(r.code, 3);
    QCOMPARE(readingsOf(dir.path()),
             (QMap<QString, QStringList>{{"00012345", kHours}, {"00012347", kHours}}));
    const QString why = QStringLiteral("00012346 — прибора нет в перечне клиентов (clients.ini)");
    // The list is searched for a whole message, so the log text must match exactly, while the
    // error output below only has to contain its part.
    QVERIFY(logMessages(readFile(dir.filePath("poll.log")))
                .contains("Показания прибора не переданы в БД: " + why));
    QVERIFY2(r.err.contains("trlctl poll: 00012346: прибора нет в перечне клиентов"), qPrintable(r.err));
    // The table keeps every reading: nothing read is lost.
    QCOMPARE(QString::fromUtf8(readFile(dir.filePath("table.txt"))).count("\t00012346\t"), 4);
}

void TestNightlyPoll::missingOnlyAsksOnlyMissingMoments() {
    QTemporaryDir dir;
    writeFile(dir.filePath("clients.ini"), kClients);
    // 21:00 and 23:00 are in the database already.
    writeFile(dir.filePath("data/data.dat"),
              "Файл данных БД 1\r\n"
              "1\tООО РОМАШКА\tУЛ. МИРА, 1\t00012345\t50\t2509.00\t01.03.23 21:00\t1986.25\t75.45\t\r\n"
              "2\tООО РОМАШКА\tУЛ. МИРА, 1\t00012345\t50\t2511.00\t01.03.23 23:00\t1988.75\t75.55\t\r\n");
    SimProcess sim;
    QVERIFY(sim.startTcp());
    writeFile(dir.filePath("meters.lst"), listFile({tcpRow(sim.port)}));
    const TrlctlRun r = trlctl(QStringList{"poll", "archive", "--list", dir.filePath("meters.lst"),
                                           "--missing-only", "--import", "--folder", dir.path()} +
                               kPeriod);
    QCOMPARE(r.code, 0);
    // The period covers indexes 1508 to 1511. 21:00 (1509) and 23:00 (1511) are present, which
    // leaves 1510 and 1508, latest first. Asking for a present moment as well would lengthen this
    // list.
    QCOMPARE(sim.selectedIndexes(), (QList<int>{1510, 1508}));
    // The new readings take their places between the old ones by time; they are not appended at
    // the end.
    QCOMPARE(readingsOf(dir.path()).value("00012345"),
             (QStringList{"01.03.23 20:00", "01.03.23 21:00", "01.03.23 22:00", "01.03.23 23:00"}));
}

// Runs the same list with one job and with eight and compares the results byte for byte, so that
// neither row order nor record numbers may depend on which line finishes first.
void TestNightlyPoll::jobsDoNotChangeTheResult() {
    // Five links on three lines: two meters behind one server, two on one serial port, one alone.
    QTemporaryDir dir;
    SimProcess shared, alone, pty;
    QVERIFY(shared.startTcp({"--meter", "dev=1", "--meter", "dev=3"}));
    // Device 2 has no archive entry for 21:00. Such a gap is no failure: the exit code below is
    // still 0.
    QVERIFY(alone.startTcp({"--meter", "dev=2", "--missing", "21"}));
    QVERIFY(pty.startPty(dir.path(), {"--meter", "dev=4", "--meter", "dev=5"}));
    // The last link repeats the one before it, spelled differently: one run is one list, and the repeated
    // moments are skipped on whichever thread reads them.
    const QByteArray list = listFile({{"COM1", "5", "Нет"},
                                      tcpRow(shared.port, 3),
                                      tcpRow(alone.port, 2),
                                      {"COM1", "4", "Да"},
                                      tcpRow(shared.port, 1),
                                      {QStringLiteral("tcp/ip;127.0.0.1:%1").arg(shared.port), "1", "1"}});
    QByteArray tables[2], databases[2];
    const QStringList jobs{"1", "8"};
    // Each job count gets a folder of its own. In a shared one the second run would find the
    // database already filled by the first and the comparison would prove nothing.
    for (int k = 0; k < 2; ++k) {
        const QString folder = dir.filePath("run" + jobs[k]);
        QDir().mkpath(folder + "/dev");
        // COM1 is reached through dev/com1 in the program folder. Resolving the link made by
        // startPty() lets both run folders point straight at the same pseudo-terminal.
        QFile::link(QFile::symLinkTarget(dir.filePath("dev/com1")), folder + "/dev/com1");
        writeFile(folder + "/clients.ini", "Перечень клиентов\r\nООО Ромашка\tул. Мира, "
                                           "1\t00012345;00012346;00012347;00012348;00012349\r\n");
        writeFile(folder + "/meters.lst", list);
        const TrlctlRun r = trlctl(QStringList{"poll", "archive", "--list", folder + "/meters.lst", "--jobs",
                                               jobs[k], "--import", "--folder", folder, "--out",
                                               folder + "/table.txt", "--log", folder + "/poll.log"} +
                                   kPeriod);
        QCOMPARE(r.code, 0);
        tables[k] = readFile(folder + "/table.txt");
        databases[k] = readFile(folder + "/data/data.dat");
        const QStringList log = logMessages(readFile(folder + "/poll.log"));
        // The list is announced once per run, not once per thread, and the first and last messages
        // keep their places however many threads write in between.
        QCOMPARE(log.filter("Получен список соединений").size(), 1);
        QCOMPARE(log.first(), QStringLiteral("Получен список соединений (всего 6):"));
        QCOMPARE(log.last(), QStringLiteral("Бездействие"));
        // The repeated link covers the same four hours as the one before it, so each of its four
        // moments is skipped.
        QCOMPARE(log.filter("Дублирующий запрос пропущен").size(), 4);
    }
    QCOMPARE(tables[1], tables[0]);
    QCOMPARE(databases[1], databases[0]);
    // List order, then the moments as the run reads them (the missing hour 21:00 of device 2 left out).
    const QStringList rows = QString::fromUtf8(tables[0]).split("\r\n", Qt::SkipEmptyParts).mid(2);
    // Five different meters with four hours each, less the missing hour of device 2: 5 * 4 - 1 =
    // 19. The repeated link adds no row.
    QCOMPARE(rows.size(), 19);
    // The rows follow the list, not the lines: device 5 takes rows 0 to 3, device 3 rows 4 to 7,
    // device 2 rows 8 to 10, device 4 rows 11 to 14 and device 1 rows 15 to 18.
    QVERIFY2(rows[0].startsWith("1\t00012349\t50\t01.03.23 23:00\t"), qPrintable(rows[0]));
    QVERIFY2(rows[4].startsWith("5\t00012347\t50\t01.03.23 23:00\t"), qPrintable(rows[4]));
    QVERIFY2(rows[18].startsWith("19\t00012345\t50\t01.03.23 20:00\t"), qPrintable(rows[18]));
}

// Checks -2h and now against the clock. At 14:37 the table must hold 14:00, 13:00 and 12:00, so
// the start is taken from the beginning of its hour; counting from 12:37 would lose the last row.
void TestNightlyPoll::relativeTimes() {
    QTemporaryDir dir;
    SimProcess sim;
    QVERIFY(sim.startTcp());
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QDateTime before = QDateTime::currentDateTime();
        const TrlctlRun r = trlctl({"poll", "archive", "--conn", sim.tcpText(), "--hourly", "--from", "-2h",
                                    "--to", "now", "--folder", dir.path()});
        // The expected hours come from the time before the run. If the hour changed meanwhile they
        // may be off by one, so the attempt is dropped before anything is compared.
        if (QDateTime::currentDateTime().time().hour() != before.time().hour()) continue; // the hour turned
        QCOMPARE(r.code, 0);
        const QDateTime hour(before.date(), QTime(before.time().hour(), 0));
        QStringList expected;
        for (int k = 0; k <= 2; ++k)
            expected << hour.addSecs(-3600 * k).toString("dd.MM.yy hh:mm");
        QStringList got;
        // Two heading lines come first; in each row after them the time is the fourth field,
        // behind row number, meter number and coefficient.
        for (const QString& line : r.out.split("\r\n", Qt::SkipEmptyParts).mid(2))
            got << line.section('\t', 3, 3);
        QCOMPARE(got, expected);
        return;
    }
    QFAIL("the hour turned twice");
}

void TestNightlyPoll::failedWrites_data() {
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("stdoutTo");
    // Without --out the table goes to standard output. The two log rows send it to /dev/null, so
    // there only the log can fail.
    QTest::newRow("table on a full standard output") << QStringList{} << "/dev/full";
    QTest::newRow("log on a full disk") << QStringList{"--log", "/dev/full"} << "/dev/null";
    QTest::newRow("log in a missing folder") << QStringList{"--log", "/nonexistent/poll.log"} << "/dev/null";
}

void TestNightlyPoll::failedWrites() {
    QFETCH(QStringList, extra);
    QFETCH(QString, stdoutTo);
    if (!QFile::exists("/dev/full")) QSKIP("no /dev/full here");
    QTemporaryDir dir;
    SimProcess sim;
    QVERIFY(sim.startTcp());
    QProcess p;
    // The redirection has to be set before start(), which opens the file for the child.
    p.setStandardOutputFile(stdoutTo);
    p.start(qEnvironmentVariable("TRL_BIN_DIR") + "/trlctl",
            QStringList{"poll", "archive", "--conn", sim.tcpText(), "--folder", dir.path()} + kPeriod +
                extra);
    QVERIFY(p.waitForFinished(60000));
    // A lost table or log gives 1 even though the meter was read without trouble.
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(!p.readAllStandardError().isEmpty());
}

void TestNightlyPoll::signalStopsAndKeepsWhatWasRead_data() {
    QTest::addColumn<int>("sig");
    QTest::addColumn<int>("code");
    // The codes follow the shell's rule of 128 plus the signal number: 128 + 15 = 143 and 128 + 2
    // = 130.
    QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
    QTest::newRow("SIGINT") << int(SIGINT) << 130;
}

// One signal ends the run in good order, with table and database written; a second one ends it at
// once. The two halves use separate runs and table files.
void TestNightlyPoll::signalStopsAndKeepsWhatWasRead() {
    QFETCH(int, sig);
    QFETCH(int, code);
    QTemporaryDir dir;
    writeFile(dir.filePath("clients.ini"), kClients);
    // A trickling meter: every reply takes 0.2 s, so a 3-day hourly run would take minutes.
    SimProcess sim;
    QVERIFY(sim.startTcp({"--delay", "200"}));
    QProcess p;
    p.start(qEnvironmentVariable("TRL_BIN_DIR") + "/trlctl",
            {"poll", "archive", "--conn", sim.tcpText(), "--hourly", "--from", "01.03.23 00:00", "--to",
             "03.03.23 23:00", "--import", "--folder", dir.path(), "--out", dir.filePath("table.txt")});
    QVERIFY(p.waitForStarted());
    // Moments are read one after another, so once the third has been selected two are complete.
    // That is what the check for at least two rows relies on.
    QTRY_VERIFY_WITH_TIMEOUT(sim.selectedIndexes().size() >= 3, 30000);
    QElapsedTimer stopping;
    stopping.start();
    ::kill(pid_t(p.processId()), sig);
    QVERIFY(p.waitForFinished(30000));
    QVERIFY2(stopping.elapsed() < 5000, qPrintable(QString::number(stopping.elapsed())));
    // A process killed by the signal itself would report CrashExit; NormalExit shows that trlctl
    // handled it and left by its own exit.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), code);
    // Every line ends with CR LF, so the count less the two heading lines is the number of
    // readings.
    const int rows = QString::fromUtf8(readFile(dir.filePath("table.txt"))).count("\r\n") - 2;
    QVERIFY(rows >= 2);
    // Table and database must agree: whatever was read before the stop is also imported.
    QCOMPARE(readingsOf(dir.path()).value("00012345").size(), rows);

    // A second signal does not wait for the exchange in progress.
    QProcess again;
    again.start(qEnvironmentVariable("TRL_BIN_DIR") + "/trlctl",
                {"poll", "archive", "--conn", sim.tcpText(), "--hourly", "--from", "01.03.23 00:00", "--to",
                 "03.03.23 23:00", "--folder", dir.path(), "--out", dir.filePath("table2.txt")});
    QVERIFY(again.waitForStarted());
    // Gives the run time to get past its start-up, so that the signals meet an exchange with the
    // meter.
    QTest::qWait(1000);
    ::kill(pid_t(again.processId()), sig);
    ::kill(pid_t(again.processId()), sig);
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer delivers a signal only when the thread next enters a call it watches.
    constexpr int kSecondSignalEndsWithinMs = 10000;
#else
    constexpr int kSecondSignalEndsWithinMs = 1000;
#endif
    QVERIFY(again.waitForFinished(kSecondSignalEndsWithinMs));
    // The hurried end reports the same code as the orderly one.
    QCOMPARE(again.exitCode(), code);
}

namespace {
// Whether the process catches both SIGINT and SIGTERM (its handlers are in place).
bool catchesStopSignals(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:")) {
            // SigCgt is a hexadecimal mask in which signal n has bit n - 1. SIGINT (2) gives 0x2
            // and SIGTERM (15) gives 0x4000, so both are caught when the mask contains 0x4002.
            const quint64 caught = line.mid(7).trimmed().toULongLong(nullptr, 16);
            const quint64 both = (quint64(1) << (SIGINT - 1)) | (quint64(1) << (SIGTERM - 1));
            return (caught & both) == both;
        }
    // A process that is gone or has no such line counts as not catching, so callers simply go on
    // polling until their own time limit.
    return false;
}
} // namespace

void TestNightlyPoll::earlySignalsStop() {
    if (!QFile::exists("/proc/self/status")) QSKIP("no /proc here");
    // Signals from the first moments on, alternately SIGTERM and SIGINT, each a little later than the one
    // before: every run stops as the Stop button stops it, none is killed outright.
    QTemporaryDir dir;
    SimProcess sim;
    QVERIFY(sim.startTcp({"--delay", "50"}));
    for (int k = 0; k < 12; ++k) {
        const int sig = k % 2 ? SIGINT : SIGTERM;
        QProcess p;
        p.start(qEnvironmentVariable("TRL_BIN_DIR") + "/trlctl",
                QStringList{"poll", "archive", "--conn", sim.tcpText(), "--folder", dir.path(), "--out",
                            dir.filePath("table.txt")} +
                    kPeriod);
        QVERIFY(p.waitForStarted());
        QElapsedTimer t;
        t.start();
        // Until the handlers are in place a signal has its default effect and kills the process,
        // which would fail the NormalExit check. The wait is bounded, so a trlctl that never
        // installs them cannot hang the test.
        while (!catchesStopSignals(p.processId()) && t.elapsed() < 10000)
            QThread::usleep(200);
        // The delay grows from 0 to 165 ms over the twelve runs, which moves the signal from
        // start-up into the exchange.
        QThread::msleep(ulong(k * 15));
        ::kill(pid_t(p.processId()), sig);
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 128 + sig);
    }
}

void TestNightlyPoll::signalWhileTheLogWaitsForItsReader() {
    if (!QFile::exists("/proc/self/status")) QSKIP("no /proc here");
    // The protocol goes to a named pipe whose reader is not there yet: trlctl waits in its start-up. A
    // SIGTERM then is taken as a Stop; once the reader comes, no meter is asked and the run ends with 143.
    QTemporaryDir dir;
    const QByteArray fifo = dir.filePath("poll.log").toLocal8Bit();
    // Opening a named pipe for writing blocks until someone opens it for reading, which holds
    // trlctl at its log for as long as this test wants.
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    SimProcess sim;
    QVERIFY(sim.startTcp());
    QProcess p;
    p.start(qEnvironmentVariable("TRL_BIN_DIR") + "/trlctl",
            QStringList{"poll", "archive", "--conn", sim.tcpText(), "--folder", dir.path(), "--log",
                        QString::fromLocal8Bit(fifo), "--out", dir.filePath("table.txt")} +
                kPeriod);
    QVERIFY(p.waitForStarted());
    // The order matters: handlers first, then the signal, and the reader last. Opening the reader
    // earlier would let the poll begin before the stop arrives.
    QTRY_VERIFY_WITH_TIMEOUT(catchesStopSignals(p.processId()), 10000);
    ::kill(pid_t(p.processId()), SIGTERM);
    QFile reader(QString::fromLocal8Bit(fifo));
    QVERIFY(reader.open(QIODevice::ReadOnly));
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 143);
    // The log is read only after trlctl has ended. The open reader keeps the pipe's content alive,
    // but the whole log has to fit into the pipe's buffer or trlctl would block while writing.
    const QStringList log = logMessages(reader.readAll());
    QVERIFY2(log.contains("Остановка процесса"), qPrintable(log.join('\n')));
    // Not a single request reached the simulator, so the stop taken during start-up was still in
    // force when polling would have begun.
    QCOMPARE(sim.requestLines(), QStringList());
}

// Runs with a QCoreApplication only, so the tests need no display.
QTEST_GUILESS_MAIN(TestNightlyPoll)
#include "tst_nightlypoll.moc"
