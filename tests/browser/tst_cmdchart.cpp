// trlctl chart and trlctl gaps on a hand-made database: outputs, messages and exit codes.
#include "databasefile.h"
#include "gapfixture.h"
#include "scripteddialogs.h"
#include "testfiles.h"
#include "trlctlrun.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

// Runs trlctl's gaps and chart commands against a database written once into a temporary folder,
// and checks exit codes, messages and the output they leave. initTestCase must come first, as Qt
// Test arranges, because the later tests read data/data.dat from m_dir. The table-driven tests
// take argument lists from their _data partners, and args() adds the folder before trlctl runs.
// All tests share m_dir, so chart() clears its earlier pictures itself.
class CmdChartTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        // A skip in initTestCase skips the whole class, so a build without the tool reports a skip
        // instead of a failure in every row.
        if (!QFile::exists(qEnvironmentVariable("TRL_BIN_DIR") + "/trlctl")) QSKIP("trlctl is not built");
        // Times carry two-digit years; a fixed reference year keeps their reading independent of
        // the date on which the test runs.
        ReadingTime::setReferenceYear(2026);
        ScriptedDialogs dialogs;
        QVERIFY(QDir(m_dir.path()).mkpath("data"));
        QCOMPARE(WriteDatabaseFile(m_dir.filePath("data/data.dat"), gapFixture(), dialogs), FileResult::Ok);
    }
    void gaps_data();
    void gaps();
    void gapsWithoutPeriodEndWithTheLastPoll();
    void chart_data();
    void chart();

private:
    QStringList args(const QStringList& more) const { return more + QStringList{"--folder", m_dir.path()}; }
    // Holds the database and the files the commands write; QTemporaryDir deletes it with the test
    // object.
    QTemporaryDir m_dir;
};

void CmdChartTest::gaps_data() {
    QTest::addColumn<QStringList>("arguments");
    // The rows expect 0 for success, 1 when valid arguments meet a failure such as an unknown
    // meter, and 2 for arguments that are wrong in themselves.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("out"); // standard output, or the start of standard error
    const QString head = "Пропуски показаний\r\nN\tКлиент\tАдрес\t№ прибора\tПропущено\tПериоды\r\n";
    // The counts are the sums of the runs, both ends included: 5 + 24 + 1 = 30 for meter 7001, and
    // 23 + 300 = 323 for 7002.
    QTest::newRow("hourly over the fortnight")
        << QStringList{"gaps", "--from", "01.03.26 00:00", "--to", "14.03.26 23:00"} << 0
        << head + "1\tРОМАШКА\tУЛ. МИРА, 1\t7001\t30\t03.03.26 05:00-03.03.26 09:00; "
                  "06.03.26 00:00-06.03.26 23:00; 10.03.26 12:00\r\n"
                  "2\tЛЮТИК\tПЕР. ТИХИЙ\t7002\t323\t01.03.26 11:00-02.03.26 09:00; "
                  "02.03.26 11:00-14.03.26 22:00\r\n";
    // By day, a date with at least one reading is covered, so the 323 missing hours of this meter
    // shrink to the 11 dates from 03.03 to 13.03.
    QTest::newRow("daily, one meter")
        << QStringList{"gaps", "--daily", "--client",       "ЛЮТИК", "--meter",
                       "7002", "--from",  "01.03.26 00:00", "--to",  "14.03.26 23:00"}
        << 0 << head + "1\tЛЮТИК\tПЕР. ТИХИЙ\t7002\t11\t03.03.26-13.03.26\r\n";
    QTest::newRow("unknown meter") << QStringList{"gaps", "--client", "ЛЮТИК", "--meter", "1"} << 1
                                   << "trlctl gaps: the database holds no meter 1";
    QTest::newRow("client without meter")
        << QStringList{"gaps", "--client", "ЛЮТИК"} << 2 << "trlctl gaps: --client and --meter go together";
    // The time has the right form but names a day February never has, so the calendar must be
    // checked too.
    QTest::newRow("bad time") << QStringList{"gaps", "--from", "31.02.26 00:00", "--to", "01.03.26 00:00"}
                              << 2 << "trlctl: --from \"31.02.26 00:00\" is not a time";
    QTest::newRow("unknown form") << QStringList{"gaps", "--out", "x.pdf"} << 2
                                  << "trlctl gaps: --out must end";
}

void CmdChartTest::gaps() {
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, out);
    const TrlctlRun r = trlctl(args(arguments));
    QCOMPARE(r.code, code);
    // A table must match to the last byte, while an error is compared only by its beginning, so
    // the rest of the message may change freely.
    if (code == 0)
        QCOMPARE(r.out, out);
    else
        QVERIFY2(r.err.startsWith(out), qPrintable(r.err));
}

void CmdChartTest::gapsWithoutPeriodEndWithTheLastPoll() {
    const TrlctlRun r = trlctl(args({"gaps", "--out", m_dir.filePath("gaps.csv")}));
    QCOMPARE(r.code, 0);
    // Unlike standard output, the saved table starts with the column headings, with no title line;
    // fields holding spaces are quoted. value() yields an empty string for a missing line, so a
    // short file fails the comparison instead of an index assertion.
    const QStringList lines = QString::fromUtf8(readFile(m_dir.filePath("gaps.csv"))).split("\r\n");
    QCOMPARE(lines.value(0), QString("N\tКлиент\tАдрес\t\"№ прибора\"\tПропущено\tПериоды"));
    // The newest reading of the database is 14.03.26 23:00: the hours since then are not gaps, however
    // late the clock.
    QCOMPARE(lines.value(1).section('\t', 4),
             QString("30\t\"03.03.26 05:00-03.03.26 09:00; 06.03.26 00:00-06.03.26 23:00; 10.03.26 12:00\""));
}

void CmdChartTest::chart_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("err");
    const QStringList meter{"chart", "--client", "РОМАШКА", "--meter", "7001"};
    QTest::newRow("png, hourly") << meter + QStringList{"--from",         "01.03.26 00:00", "--to",
                                                        "14.03.26 23:00", "--out",          "c.png",
                                                        "--size",         "640x320"}
                                 << 0 << "";
    QTest::newRow("svg, daily, dQ") << meter + QStringList{"--daily", "--series", "dQ", "--out", "c.svg"} << 0
                                    << "";
    QTest::newRow("no meter") << QStringList{"chart", "--out", "c.png"} << 2
                              << "trlctl chart: --client and --meter name the meter to draw";
    QTest::newRow("unknown meter") << QStringList{"chart", "--client", "X", "--meter", "1", "--out", "c.png"}
                                   << 1 << "trlctl chart: the database holds no meter 1";
    QTest::newRow("no file") << meter << 2 << "trlctl chart: --out must name a .png or .svg file";
    QTest::newRow("other form") << meter + QStringList{"--out", "c.jpg"} << 2
                                << "trlctl chart: --out must name a .png or .svg file";
    QTest::newRow("bad series") << meter + QStringList{"--out", "c.png", "--series", "V"} << 2
                                << "trlctl chart: --series takes dV, dVrev, dQ or dT";
    QTest::newRow("bad size") << meter + QStringList{"--out", "c.png", "--size", "20x10"} << 2
                              << "trlctl chart: --size takes WxH";
    QTest::newRow("folder in the way")
        << meter + QStringList{"--out", "taken.png"} << 1 << "trlctl chart: cannot write";
}

void CmdChartTest::chart() {
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, err);
    // A directory with the name of the output makes the write fail in the "folder in the way" row.
    // Creating it again for the other rows changes nothing.
    QDir(m_dir.path()).mkpath("taken.png");
    const int out = arguments.indexOf("--out");
    // Moves the output into the temporary folder; a relative name would depend on the working
    // directory. Rows without --out give index -1 and stay as they are.
    if (out >= 0) arguments[out + 1] = m_dir.filePath(arguments[out + 1]);
    // Rows share the folder, so a picture left by an earlier row would break the check below that
    // a failed run writes none.
    QFile::remove(m_dir.filePath("c.png"));
    QFile::remove(m_dir.filePath("c.svg"));
    const TrlctlRun r = trlctl(args(arguments));
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(err), qPrintable(r.err));
    if (code != 0) {
        QVERIFY(!QFile::exists(m_dir.filePath("c.png")) && !QFile::exists(m_dir.filePath("c.svg")));
        return;
    }
    const QString file = arguments[out + 1];
    if (file.endsWith(".png")) {
        // An unreadable or missing picture loads as a null QImage of size 0x0, so this also proves
        // that the PNG is valid.
        QCOMPARE(QImage(file).size(), QSize(640, 320));
    } else {
        const QByteArray svg = readFile(file);
        QVERIFY(svg.contains("viewBox=\"0 0 1600 900\"")); // the default size
        QVERIFY(svg.contains("<title>РОМАШКА, УЛ. МИРА, 1, № прибора 7001 (по суткам)</title>"));
    }
}

QTEST_GUILESS_MAIN(CmdChartTest)
#include "tst_cmdchart.moc"
