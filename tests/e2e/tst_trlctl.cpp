// trlctl readings, meters and gen, run as a user runs them.
#include "testfiles.h"
#include "trlctlrun.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
// A hand-made plain database: lower-case texts come back in upper case.
const QByteArray kDatabase = "Файл данных БД, версия 1\r\n"
                             "1\tиванов\tул. Мира\t1002\t15\t10:30\t01.03.26 23:00\t5\t0\t\r\n"
                             "2\tООО Ромашка\tпр. Победы\t1001\t20\t3\t01.03.26 10:00\t12,5\t0.1\tзаметка\r\n"
                             "3\tиванов\tул. Мира\t1002\t15\t9:50\t01.03.26 22:00\t4.5\t0\t\r\n"
                             "4\tиванов\tул. Мира\t1002\t15\t11:30\t02.03.26 00:00\t6\t0\t\r\n";
} // namespace

// The cases share one folder, tmp, whose database initTestCase() writes once; the files they add
// to it have names of their own. A case that needs another database, or none, makes its own
// QTemporaryDir, so the four readings of two meters stay what every expected count here is based
// on.
class TrlctlTest : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;

private Q_SLOTS:
    // Qt Test calls this once, before the first case. trlctl gets the folder by --folder and reads
    // data/data.dat below it.
    void initTestCase() { writeFile(tmp.filePath("data/data.dat"), kDatabase); }

    // The three readings of meter 1002 stand in the database as 23:00, 22:00 and 00:00 of the next
    // day, and come out in order of time. A volume increment is taken against the row above: 5 -
    // 4.5 gives 0.5, 6 - 5 gives 1. The first row has nothing above it, hence its "-".
    void readingsOfOneMeter() {
        const TrlctlRun r =
            trlctl({"readings", "--folder", tmp.path(), "--client", "иВаНоВ", "--meter", "1002"}); // any case
        QCOMPARE(r.code, 0);
        // The whole output is compared, so the title line, the mark column before N, the "->" on
        // the first row and the CRLF line ends are fixed as well. An empty note still leaves its
        // TAB at the end of the row.
        QCOMPARE(
            r.out,
            QStringLiteral(
                "Архивные показания приборов учета\r\n"
                "\tN\tДата "
                "показаний\tV,м3\tdVчас,м3\tdVсутки,м3\tVрев,м3\tdVрчас,м3\tVрсутки,м3\tТн,ч\tdTчас,ч\t"
                "dTсутки,ч\tКлиент\tАдрес\t№ прибора\td,мм\tПримечание\r\n"
                "->\t1\t01.03.26 22:00\t4.5\t-\t-\t0\t-\t-\t9:50\t-\t-\tИВАНОВ\tУЛ. МИРА\t1002\t15\t\r\n"
                "\t2\t01.03.26 23:00\t5\t0.5\t0.5\t0\t0\t0\t10:30\t0.8\t0.8\tИВАНОВ\tУЛ. МИРА\t1002\t15\t\r\n"
                "\t3\t02.03.26 00:00\t6\t1\t1\t0\t0\t0\t11:30\t1\t1\tИВАНОВ\tУЛ. МИРА\t1002\t15\t\r\n"));
    }

    // Two of the four readings are left. The one of 02.03.26 00:00 lies after --to, and --daily
    // keeps the later of meter 1002's two on 01.03.26, so 23:00 and not 22:00. That reading falls
    // exactly on --to, so the end of the period belongs to it.
    void readingsAllDailyInPeriodToFile() {
        const QString out = tmp.filePath("r.csv");
        const TrlctlRun r = trlctl({"readings", "--folder", tmp.path(), "--daily", "--from", "01.03.26 00:00",
                                    "--to", "01.03.26 23:00", "--out", out});
        QCOMPARE(r.code, 0);
        // Splitting at LF leaves an empty item after the last line end, which is the fourth one
        // counted below.
        const QList<QByteArray> lines = readFile(out).split('\n');
        QCOMPARE(lines.size(), 4); // caption row, two readings, end
        // A blank: quoted; the row mark "->" stays as it is.
        QVERIFY(lines[1].startsWith("->\t1\t\"01.03.26 10:00\"\t12,5\t"));
        // Client and address hold a blank each, so both are quoted; 12,5 in the same row is not.
        QVERIFY(lines[1].contains("\t\"ООО РОМАШКА\"\t\"ПР. ПОБЕДЫ\"\t"));
        QVERIFY(lines[2].startsWith("\t2\t\"01.03.26 23:00\"\t5\t"));
    }

    void meters() {
        // Four readings make two meters. The "*" row stays on top although the order is
        // descending. Sort column 2 is not the client: by client, descending, ООО РОМАШКА would
        // come before ИВАНОВ.
        const TrlctlRun r = trlctl({"meters", "--folder", tmp.path(), "--sort", "2", "--desc"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("Приборы учета абонентов\r\n"
                                       "\tN\tКлиент\tАдрес\t№ прибора\td,мм\r\n"
                                       "->\t1\t*\t*\t*\t*\r\n"
                                       "\t2\tИВАНОВ\tУЛ. МИРА\t1002\t15\r\n"
                                       "\t3\tООО РОМАШКА\tПР. ПОБЕДЫ\t1001\t20\r\n"));
        // The filter is a lower-case part of a name that is shown in upper case, so it matches
        // inside a text and in any case.
        const TrlctlRun filtered = trlctl({"meters", "--folder", tmp.path(), "--filter", "ромаш"});
        // Title, captions, the "*" row and one meter: the "*" row is shown whatever the filter is.
        QCOMPARE(filtered.out.count("\r\n"), 4);
        QVERIFY(filtered.out.contains("ООО РОМАШКА"));
    }

    // Code 2 stands for a command line that is refused, code 1 for a run that fails on its files.
    // The message is a part of what must appear on standard error.
    void errors_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // A time needs two digits for day and month, and hours and minutes after the date; 1.3.26
        // has neither.
        QTest::newRow("bad time") << QStringList{"readings", "--from", "1.3.26"} << 2 << "dd.mm.yy hh:mm";
        QTest::newRow("bad extension") << QStringList{"readings", "--out", "x.pdf"} << 2 << ".txt";
        QTest::newRow("bad mode") << QStringList{"meters", "--mode", "5"} << 2 << "--mode";
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2 << "unknown command";
        // Here the folder itself is missing. A folder that exists but has no database is no error,
        // see folderWithoutDatabase(). The two blanks inside the message belong to its text and
        // must match.
        QTest::newRow("missing database") << QStringList{"readings", "--folder", "/nonexistent"} << 1
                                          << "Ошибка доступа к файлу  базы данных !";
        // The same run as in the row before: each row checks one piece of standard error, here the
        // path that was tried.
        QTest::newRow("database named")
            << QStringList{"readings", "--folder", "/nonexistent"} << 1 << "/nonexistent/data/data.dat";
        // The extension is a good one and even agrees with the form, so the refusal is about
        // giving --form beside a file at all.
        QTest::newRow("--form with a file") << QStringList{"readings", "--out", "x.csv", "--form", "csv"} << 2
                                            << "--form is for standard output";
        QTest::newRow("bad form") << QStringList{"meters", "--form", "pdf"} << 2 << "--form takes";
        // Two things are wrong here, the extension and --form beside a file. The extension must be
        // the one reported, which fixes the order of the checks.
        QTest::newRow("tsv to a file")
            << QStringList{"readings", "--out", "x.tsv", "--form", "tsv"} << 2 << "--out must end in";
        // Without a command the usage text is an error, on standard error with code 2; asked for
        // by --help it goes to standard output with code 0.
        QTest::newRow("no command") << QStringList{} << 2 << "Usage: trlctl COMMAND";
        // The row holds as long as TRL_STORE is not set for the run, since the variable would
        // supply the store.
        QTest::newRow("store without a store") << QStringList{"store", "status"} << 2
                                               << "--store CONNINFO or the environment variable TRL_STORE";
        // In this row and those below, --store x satisfies the check for a store, so that the
        // check under test is the one that fails. The x need not lead to a real store, as the
        // command line is refused first.
        QTest::newRow("store without an action")
            << QStringList{"store", "--store", "x"} << 2 << "give one of init, push, pull, status";
        QTest::newRow("store, unknown action")
            << QStringList{"store", "drop", "--store", "x"} << 2 << "give one of init";
        // push is a known action and monthly a known value; it is their combination that is
        // refused.
        QTest::newRow("store push --partition")
            << QStringList{"store", "push", "--partition", "monthly", "--store", "x"} << 2
            << "--partition is for init";
        QTest::newRow("store, unknown partitioning")
            << QStringList{"store", "init", "--partition", "yearly", "--store", "x"} << 2
            << "--partition takes monthly";
    }
    void errors() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        const TrlctlRun r = trlctl(args);
        QCOMPARE(r.code, code);
        // The message may stand anywhere in standard error; if it is not there, the failure shows
        // all that was written.
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
    }

    // In both runs the database, the client, the meter and the template exist, so that opening the
    // output in a missing folder is the step that fails.
    void unwritableOutputIsNamed() {
        const TrlctlRun r = trlctl({"readings", "--folder", tmp.path(), "--out", "/nonexistent/r.csv"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("cannot write /nonexistent/r.csv"), qPrintable(r.err));
        writeFile(tmp.filePath("named.htm"), "priborn\r\n");
        const TrlctlRun report =
            trlctl({"report", "--folder", tmp.path(), "--template", tmp.filePath("named.htm"), "--client",
                    "ИВАНОВ", "--meter", "1002", "--out", "/nonexistent/r.htm"});
        QCOMPARE(report.code, 1);
        QVERIFY2(report.err.contains("cannot write /nonexistent/r.htm"), qPrintable(report.err));
    }

    // Help and version on standard output, each command's usage line naming the command.
    void helpAndVersion_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("start");
        QTest::newRow("trlctl --help") << QStringList{"--help"} << "Usage: trlctl COMMAND [options]\n";
        QTest::newRow("readings --help")
            << QStringList{"readings", "--help"} << "Usage: trlctl readings [options]\n";
        QTest::newRow("poll -h") << QStringList{"poll", "-h"} << "Usage: trlctl poll [options] what\n";
        // --version has to stay the first argument, because helpAndVersion() knows this row by
        // args.first(). The folder /x need not exist: the run just names it.
        QTest::newRow("--version") << QStringList{"--version", "--folder", "/x"} << "trlctl 0.2 (build ";
    }
    void helpAndVersion() {
        QFETCH(QStringList, args);
        QFETCH(QString, start);
        const TrlctlRun r = trlctl(args);
        QCOMPARE(r.code, 0);
        QCOMPARE(r.err, QString());
        QVERIFY2(r.out.startsWith(start), qPrintable(r.out));
        // Qt's command line parser offers --help-all beside --help by itself; the help text must
        // not list it.
        QVERIFY(!r.out.contains("--help-all"));
        if (args.first() == "--version")
            QVERIFY(r.out.contains("\nProgram folder: /x (given by --folder)\n"));
    }

    // "--out -" is standard output in every form, and a report too.
    void outputToStandardOutput() {
        // The file is the reference for the run after it: standard output must carry the same
        // bytes as a .csv file does.
        const QString csv = tmp.filePath("all.csv");
        QCOMPARE(trlctl({"readings", "--folder", tmp.path(), "--out", csv}).code, 0);
        const TrlctlRun r = trlctl({"readings", "--folder", tmp.path(), "--out", "-", "--form", "csv"});
        QCOMPARE(r.code, 0);
        // The captured output is text, so it is turned back into UTF-8 before it is compared with
        // the bytes of the file.
        QCOMPARE(r.out.toUtf8(), readFile(csv));
        // Without --form, "-" gives the text form, exactly as if --out had been left out.
        QCOMPARE(trlctl({"readings", "--folder", tmp.path(), "--out", "-"}).out,
                 trlctl({"readings", "--folder", tmp.path()}).out);
        // The xls form is an HTML table, so its first character opens a tag.
        QVERIFY(
            trlctl({"meters", "--folder", tmp.path(), "--out", "-", "--form", "xls"}).out.startsWith("<"));

        writeFile(tmp.filePath("t.htm"), "<p>priborn</p>\r\n"); // the report is windows-1251: digits only
        const TrlctlRun report =
            trlctl({"report", "--folder", tmp.path(), "--template", tmp.filePath("t.htm"), "--client",
                    "иванов", "--meter", "1002", "--out", "-"});
        QCOMPARE(report.code, 0);
        // The word priborn gives way to the meter number; the rest of the template, CRLF included,
        // is copied as it is.
        QCOMPARE(report.out, QStringLiteral("<p>1002</p>\r\n"));
    }

    // A folder where nothing was imported yet has empty tables, not a database error.
    void folderWithoutDatabase_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("titles");
        QTest::newRow("readings") << "readings"
                                  << "N\tДата показаний\tV,м3\t";
        // The "*" row is there even without a single meter. That makes two lines for this command
        // where the others have their captions alone, as the count of LF in
        // folderWithoutDatabase() expects.
        QTest::newRow("meters") << "meters"
                                << "N\tКлиент\tАдрес\t№ прибора\td,мм\n1\t*\t*\t*\t*\n";
        QTest::newRow("gaps") << "gaps"
                              << "N\tКлиент\tАдрес\t№ прибора\tПропущено\tПериоды\n";
    }
    void folderWithoutDatabase() {
        QFETCH(QString, command);
        QFETCH(QString, titles);
        QTemporaryDir empty;
        const TrlctlRun r = trlctl({command, "--folder", empty.path(), "--form", "tsv"});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        QVERIFY2(r.out.startsWith(titles), qPrintable(r.out));
        QCOMPARE(r.out.count(u'\n'), command == "meters" ? 2 : 1);
        QVERIFY(!QFileInfo::exists(empty.filePath("data/data.dat"))); // reading makes no database
    }

    // --form tsv: the column names and one line per row, TAB-separated, LF; no title line, no mark column.
    void tsvForPipelines() {
        const TrlctlRun r = trlctl({"readings", "--folder", tmp.path(), "--form", "tsv"});
        QCOMPARE(r.code, 0);
        QVERIFY(!r.out.contains(u'\r'));
        QVERIFY(!r.out.contains("->"));
        const QStringList lines = r.out.split(u'\n');
        QCOMPARE(lines.size(), 6); // names, four readings, the empty rest after the last LF
        QVERIFY(lines.last().isEmpty());
        QVERIFY(lines[0].startsWith("N\tДата показаний\tV,м3\tdVчас,м3\t"));
        // Sixteen columns give 15 TABs in each line. An empty note at the end of a row keeps its
        // TAB, so the number of fields does not vary.
        for (const QString& line : lines.mid(0, 5))
            QCOMPARE(line.count(u'\t'), 15);
        // The same cells as the text form, without its title line and mark column.
        const QStringList text = trlctl({"readings", "--folder", tmp.path()}).out.split("\r\n");
        QCOMPARE(text[0], QStringLiteral("Архивные показания приборов учета"));
        // text[0] is the title line, so text[i] pairs with lines[i - 1]. section() from field 1 on
        // drops the mark, "->" or nothing, together with its TAB.
        for (int i = 1; i <= 5; ++i)
            QCOMPARE(lines[i - 1], text[i].section(u'\t', 1));
    }

    // A period that is not used is said so: the job gets every reading, not the period it asked for.
    void ignoredPeriodIsWarned_data() {
        QTest::addColumn<QStringList>("period");
        QTest::addColumn<QString>("why");
        QTest::newRow("from only") << QStringList{"--from", "01.03.26 00:00"} << "--from without --to";
        QTest::newRow("to only") << QStringList{"--to", "01.03.26 00:00"} << "--to without --from";
        QTest::newRow("from later") << QStringList{"--from", "02.03.26 00:00", "--to", "01.03.26 00:00"}
                                    << "--from 02.03.26 00:00 is not earlier than --to 01.03.26 00:00";
        // Equal ends are no period either: --from must be strictly earlier than --to.
        QTest::newRow("equal") << QStringList{"--from", "01.03.26 00:00", "--to", "01.03.26 00:00"}
                               << "--from 01.03.26 00:00 is not earlier than --to 01.03.26 00:00";
        // Up to 22:30 the period takes 10:00 of meter 1001 and 22:00 of meter 1002, two of the
        // four readings. The empty reason tells ignoredPeriodIsWarned() to expect no warning.
        QTest::newRow("a period") << QStringList{"--from", "01.03.26 00:00", "--to", "01.03.26 22:30"} << "";
    }
    void ignoredPeriodIsWarned() {
        QFETCH(QStringList, period);
        QFETCH(QString, why);
        for (const char* command : {"readings", "report"}) {
            QStringList args{command, "--folder", tmp.path()};
            // The template does not exist, so the report fails once the warning is out. This is
            // why the exit code is not checked in this case.
            if (QByteArray(command) == "report")
                args << "--template"
                     << "/nonexistent.htm"
                     << "--out" << tmp.filePath("rep.htm");
            const TrlctlRun r = trlctl(args + period);
            if (why.isEmpty()) {
                QVERIFY2(!r.err.contains("warning"), qPrintable(r.err));
                // Two lines for title and captions, then the two readings inside the period.
                if (QByteArray(command) == "readings") QCOMPARE(r.out.count("\r\n"), 2 + 2);
            } else {
                // startsWith() demands that the warning is the first thing on standard error,
                // before an error of the report.
                QVERIFY2(
                    r.err.startsWith(
                        QStringLiteral("trlctl %1: warning: %2: no period is used, all readings are taken\n")
                            .arg(command, why)),
                    qPrintable(r.err));
                if (QByteArray(command) == "readings") QCOMPARE(r.out.count("\r\n"), 2 + 4);
            }
        }
    }

    // A database that is there but lacks its header line fails with code 1, whereas a missing one
    // gives empty tables and code 0.
    void damagedDatabaseIsReported() {
        QTemporaryDir other;
        writeFile(other.filePath("data/data.dat"), "no header here\r\n");
        const TrlctlRun r = trlctl({"readings", "--folder", other.path()});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains("Обнаружено нарушение целостности базы данных ! Данные не загружены."));
    }

    void generatedDatabase() {
        QTemporaryDir other;
        QCOMPARE(trlctl({"gen", "--readings", "1000", "--meters", "7", "--folder", other.path()}).code, 0);
        const TrlctlRun meters = trlctl({"meters", "--folder", other.path()});
        // Title, captions, the "*" row and the seven meters asked for.
        QCOMPARE(meters.out.count("\r\n"), 1 + 1 + 1 + 7);
        const TrlctlRun all = trlctl({"readings", "--folder", other.path()});
        QCOMPARE(all.out.count("\r\n"), 2 + 1000);
        // Hourly readings: after the first hour every reading has an hourly increment.
        const QStringList last = all.out.split(u'\n').at(1000).split(u'\t');
        // Items 0 and 1 are title and captions, so item 1000 is reading 999, with about 142
        // readings for each of the seven meters before it. Field 4 is dVчас, after the mark, N,
        // the date and V.
        QVERIFY(last.at(4) != QStringLiteral("-"));
    }
};

// The cases run under a QCoreApplication, so no display is needed. The .moc include has to follow
// because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TrlctlTest)
#include "tst_trlctl.moc"
