// Every read command gives the same bytes on a readings store as on the file database it was filled from:
// one table of command lines, each run with --folder on the file and with --store on the store.
#include "databasefile.h"
#include "pgtestdb.h"
#include "pgtransfer.h"
#include "readingtime.h"
#include "scripteddialogs.h"
#include "testdb.h"
#include "testfiles.h"

#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A code of -1 means the program did not start or did not finish in time, and -2 that it crashed.
// Both lie outside the 0 to 1 that the test accepts, so two runs failing alike cannot pass as
// equal.
struct Run {
    int code = -1;
    QByteArray out, err;
};

// Runs trlctl to its end in `workDir`, so that a relative --out name such as "out.csv" lands there
// and two runs with the same arguments do not overwrite each other's file. After two minutes it
// gives up with empty output, and the QProcess destructor kills what is still running.
Run run(const QStringList& args, const QString& workDir) {
    QProcess p;
    p.setWorkingDirectory(workDir);
    p.start(qEnvironmentVariable("TRL_BIN_DIR") + QStringLiteral("/trlctl"), args);
    Run r;
    if (!p.waitForFinished(120000)) return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QString timeText(qint64 minutes) {
    return ReadingTime::format(minutes);
}

// Hourly readings of one meter from `first`, `count` of them, skipping the hours in `missing`.
QStringList hourly(const QString& client, const QString& meter, const QString& address, const QString& first,
                   int count, const QList<int>& missing = {}, double start = 100) {
    QStringList out;
    // `first` must be a valid time, as the result is dereferenced unchecked.
    const qint64 t0 = *ReadingTime::parseMinutes(first);
    double v = start;
    for (int k = 0; k < count; ++k) {
        // The counter advances before the hour is skipped, so a gap hides readings but not
        // consumption. From 100 with hours 5 to 7 missing, hour 4 reads 103,50 and hour 8 reads
        // 106,60, not 103,90.
        v += 0.4 + (k % 4) * 0.25;
        if (missing.contains(k)) continue;
        out << QStringLiteral("%1|%2|%3|%4|%5|%6|%7|25|")
                   .arg(client, meter, timeText(t0 + k * 60), QString::number(v, 'f', 2).replace(u'.', u','),
                        QString::number(k % 2 * 0.1, 'f', 1), QStringLiteral("%1:%2").arg(k / 60).arg(k % 60),
                        address);
    }
    return out;
}

// The readings: two clients with several meters, an address that changed, gaps, equal times across meters and
// within one, readings under an hour apart, a reading without a real time, notes that need quoting, and a
// meter read once a day for two months.
QStringList fixture() {
    // The list comes to 249 lines: 27, 39, 70 and 45 hourly ones, 5 written out by hand and 63
    // daily ones.
    QStringList specs;
    specs << hourly("ООО РОМАШКА", "1001", "ПР. ПОБЕДЫ 1", "01.03.26 00:00", 30, {5, 6, 7});
    // Meter 1001 goes on at its new address without a break: the first series ends on 02.03.26 at
    // 05:00 and this one starts at 06:00. Its missing hour 20 is 03.03.26 02:00.
    specs << hourly("ООО РОМАШКА", "1001", "ПР. ПОБЕДЫ 3", "02.03.26 06:00", 40, {20}, 130);
    specs << hourly("ООО РОМАШКА", "1002", "ПР. ПОБЕДЫ 1", "01.03.26 00:00", 70, {}, 5);
    specs << hourly("ИВАНОВ", "2001", "УЛ. МИРА, 7", "28.02.26 20:00", 50, {10, 11, 12, 13, 30}, 50);
    // The generated series of meter 2001 has readings at 10:00, 11:00 and 12:00 that day, so the
    // first two lines here fall inside an hour and the third repeats a stored time with another
    // volume.
    specs << "ИВАНОВ|2001|01.03.26 10:20|9,9|0|10:20|УЛ. МИРА, 7|25|вручную"
          << "ИВАНОВ|2001|01.03.26 10:40|10,1|0|10:40|УЛ. МИРА, 7|25|\"снято\"; повторно"
          << "ИВАНОВ|2001|01.03.26 12:00|11|0|12:00|УЛ. МИРА, 7|25|два раза"
          << "ИВАНОВ|2001|нет даты|0|0|0|УЛ. МИРА, 7|25|"
          << "ООО РОМАШКА|1002|??|1|0|0|ПР. ПОБЕДЫ 1|25|";
    const qint64 jan = *ReadingTime::parseMinutes(QStringLiteral("01.01.26 08:00"));
    // Days 30 to 36 are left out, which makes a gap of seven days from 31.01.26 to 06.02.26. The
    // last reading, day 69, is on 11.03.26.
    for (int day = 0; day < 70; ++day)
        if (day < 30 || day > 36)
            specs << QStringLiteral("ЛУГ|3001|%1|%2|0|%3|ПОЛЕВАЯ 2|50|")
                         .arg(timeText(jan + day * 1440))
                         .arg(day * 3.5)
                         .arg(day * 24);
    return specs;
}

} // namespace

class StoreOutputsTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_tmp;
    // Held by pointer so that the database is created in initTestCase and destroyed in
    // cleanupTestCase, not with the test object.
    std::unique_ptr<PgTestDatabase> m_store;
    QString m_fileFolder, m_storeFolder;

private Q_SLOTS:
    // Qt Test calls this once before the rows and runs none of them if a check here fails. Both
    // stores are filled only here, and the rows share them, so a command that changed a store
    // would affect the rows after it.
    void initTestCase() {
        QVERIFY(m_tmp.isValid());
        m_fileFolder = m_tmp.filePath("file");
        m_storeFolder = m_tmp.filePath("store");
        for (const QString& folder : {m_fileFolder, m_storeFolder})
            for (const char* name : {"report1.htm", "report2.htm"})
                writeFile(folder + "/template/" + name,
                          readFile(qEnvironmentVariable("TRL_SOURCE_DIR") + "/dist/template/" + name));
        TDataBD db = makeDatabase(fixture());
        ScriptedDialogs dialogs;
        QCOMPARE(WriteDatabaseFile(m_fileFolder + "/data/data.dat", db, dialogs), FileResult::Ok);
        // The store gets what the file store reads back: upper case, sorted.
        TDataBD read;
        QCOMPARE(ReadDatabaseFile(m_fileFolder + "/data/data.dat", read, dialogs), FileResult::Ok);
        m_store = std::make_unique<PgTestDatabase>();
        QVERIFY(m_store->initSchema());
        auto conn = m_store->connect();
        QVERIFY(conn);
        PgError error;
        qint64 added = 0;
        QVERIFY2(PushDatabase(*conn, read, {}, added, error), qPrintable(error.message));
        // Repeated times and readings without a real time must be stored too: dropping one would
        // make the count fall short.
        QCOMPARE(added, qint64(read.Count()));
    }
    void cleanupTestCase() { m_store.reset(); }

    void sameOutputsOnBothStores_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("outFile"); // written by the command, beside the outputs compared
        // The client is in lower case here and in upper case in the fixture, so these rows also
        // compare how each store matches case.
        const QStringList one{"--client", "ооо ромашка", "--meter", "1001"};
        // The period spans the address change of meter 1001 on 02.03.26 at 06:00, so a row for
        // that meter covers both of its series.
        const QStringList period{"--from", "01.03.26 12:00", "--to", "02.03.26 18:00"};
        const QStringList daily{"--daily"};
        // Without a third argument `outFile` stays empty, and the row compares only the exit code
        // and the two streams.
        auto row = [](const char* name, const QStringList& args, const QString& out = {}) {
            QTest::newRow(name) << args << out;
        };
        row("meters", {"meters"});
        row("meters, client filter", {"meters", "--filter", "ромаш"});
        row("meters, the later address", {"meters", "--filter", "победы 3", "--mode", "2"});
        row("meters, the three together", {"meters", "--filter", "капр. победы 3", "--mode", "4"});
        row("meters, by address descending", {"meters", "--sort", "1", "--desc"});
        row("meters, by diameter, csv", {"meters", "--sort", "3", "--form", "csv"});
        row("readings, all", {"readings"});
        row("readings, all, tsv", {"readings", "--form", "tsv"});
        row("readings, one meter", QStringList{"readings"} + one);
        row("readings, one meter, period", QStringList{"readings"} + one + period);
        row("readings, one meter, daily", QStringList{"readings"} + one + daily);
        row("readings, the daily meter, period, daily",
            {"readings", "--client", "луг", "--meter", "3001", "--from", "20.02.26 00:00", "--to",
             "05.03.26 00:00", "--daily"});
        row("readings, all, period", QStringList{"readings"} + period);
        row("readings, all, period, daily", QStringList{"readings"} + period + daily);
        row("readings, all, daily", QStringList{"readings", "--daily"});
        row("readings, a meter that is not there", {"readings", "--client", "нет", "--meter", "9"});
        for (const char* ext : {"txt", "csv", "htm", "xls", "xlsx"}) {
            const QString file = QStringLiteral("out.") + ext;
            QTest::addRow("readings to .%s", ext) << QStringList{"readings", "--out", file} + period << file;
        }
        row("readings of one meter to .xlsx", QStringList{"readings", "--out", "one.xlsx"} + one, "one.xlsx");
        row("meters to .htm", {"meters", "--out", "m.htm"}, "m.htm");
        row("gaps", {"gaps"});
        row("gaps, daily", {"gaps", "--daily"});
        row("gaps, period", QStringList{"gaps"} + period);
        row("gaps, one meter, period, daily", QStringList{"gaps"} + one + period + daily);
        row("gaps, a meter that is not there", {"gaps", "--client", "нет", "--meter", "9"});
        row("gaps to .xlsx", {"gaps", "--out", "g.xlsx"}, "g.xlsx");
        row("report 1", QStringList{"report", "--template", "1", "--out", "r1.htm"} + one + period, "r1.htm");
        row("report 2, daily", QStringList{"report", "--template", "2", "--out", "r2.htm"} + one + daily,
            "r2.htm");
        // An output file is named even for a meter that does not exist, so the test also checks
        // that a failing command leaves no content in it.
        row("report of a meter that is not there",
            {"report", "--template", "1", "--out", "r.htm", "--client", "нет", "--meter", "9"}, "r.htm");
        row("chart", QStringList{"chart", "--out", "c.png", "--size", "400x300"} + one + period, "c.png");
        row("chart, daily, dQ",
            {"chart", "--client", "ЛУГ", "--meter", "3001", "--daily", "--series", "dQ", "--out", "d.png",
             "--size", "400x300"},
            "d.png");
    }
    void sameOutputsOnBothStores() {
        QFETCH(QStringList, args);
        QFETCH(QString, outFile);
        QTemporaryDir fileRun, storeRun;
        const QDateTime before = QDateTime::currentDateTime();
        // The two runs differ only in working directory, folder and --store. The streams are
        // compared unedited, so a message that named a folder or the store would fail the row.
        const Run file = run(args + QStringList{"--folder", m_fileFolder}, fileRun.path());
        const Run store = run(args + QStringList{"--folder", m_storeFolder, "--store", m_store->conninfo()},
                              storeRun.path());
        const QDateTime after = QDateTime::currentDateTime();
        QVERIFY2(file.code >= 0 && file.code <= 1, file.err.constData());
        QCOMPARE(store.code, file.code);
        QCOMPARE(store.err, file.err);
        QCOMPARE(store.out, file.out);
        // The store's run had no database file to read: its folder holds the templates alone.
        QVERIFY(!QFileInfo::exists(m_storeFolder + "/data/data.dat"));
        if (outFile.isEmpty()) return;
        QByteArray a = readFile(fileRun.filePath(outFile)), b = readFile(storeRun.filePath(outFile));
        // The file must have content exactly when the command succeeded. Checking one side is
        // enough, since the last comparison requires the other to be equal.
        QCOMPARE(a.isEmpty(), file.code != 0);
        // A report prints the time it was made: the minutes the two runs took are pinned to one text.
        for (QDateTime t = before.addSecs(-60); t <= after.addSecs(60); t = t.addSecs(60)) {
            // The extra minute at each end matters because the steps keep the seconds of `before`.
            // For runs from 10:15:40 to 10:16:05 the loop covers 10:14, 10:15 and 10:16; stopping
            // at `after` itself would miss 10:16. A time inside compressed data is not reached by
            // this replacement.
            const QByteArray now = t.toString("dd.MM.yy hh:mm").toLatin1();
            a.replace(now, "NOW");
            b.replace(now, "NOW");
        }
        QVERIFY2(a == b, qPrintable(outFile));
    }
};

// The test needs no window system of its own: even the charts are drawn in the trlctl process.
QTEST_GUILESS_MAIN(StoreOutputsTest)
#include "tst_storeoutputs.moc"
