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

class TrlctlTest : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;

private Q_SLOTS:
    void initTestCase() { writeFile(tmp.filePath("data/data.dat"), kDatabase); }

    void readingsOfOneMeter() {
        const TrlctlRun r =
            trlctl({"readings", "--folder", tmp.path(), "--client", "ИВАНОВ", "--meter", "1002"});
        QCOMPARE(r.code, 0);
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

    void readingsAllDailyInPeriodToFile() {
        const QString out = tmp.filePath("r.csv");
        const TrlctlRun r = trlctl({"readings", "--folder", tmp.path(), "--daily", "--from", "01.03.26 00:00",
                                    "--to", "01.03.26 23:00", "--out", out});
        QCOMPARE(r.code, 0);
        const QList<QByteArray> lines = readFile(out).split('\n');
        QCOMPARE(lines.size(), 4); // caption row, two readings, end
        // A blank: quoted; the mark "->" starts like a formula and gets its apostrophe.
        QVERIFY(lines[1].startsWith("'->\t1\t\"01.03.26 10:00\"\t12,5\t"));
        QVERIFY(lines[1].contains("\t\"ООО РОМАШКА\"\t\"ПР. ПОБЕДЫ\"\t"));
        QVERIFY(lines[2].startsWith("\t2\t\"01.03.26 23:00\"\t5\t"));
    }

    void meters() {
        const TrlctlRun r = trlctl({"meters", "--folder", tmp.path(), "--sort", "2", "--desc"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("Приборы учета абонентов\r\n"
                                       "\tN\tКлиент\tАдрес\t№ прибора\td,мм\r\n"
                                       "->\t1\t*\t*\t*\t*\r\n"
                                       "\t2\tИВАНОВ\tУЛ. МИРА\t1002\t15\r\n"
                                       "\t3\tООО РОМАШКА\tПР. ПОБЕДЫ\t1001\t20\r\n"));
        const TrlctlRun filtered = trlctl({"meters", "--folder", tmp.path(), "--filter", "ромаш"});
        QCOMPARE(filtered.out.count("\r\n"), 4);
        QVERIFY(filtered.out.contains("ООО РОМАШКА"));
    }

    void errors_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("bad time") << QStringList{"readings", "--from", "1.3.26"} << 2 << "dd.mm.yy hh:mm";
        QTest::newRow("bad extension") << QStringList{"readings", "--out", "x.pdf"} << 2 << ".txt";
        QTest::newRow("bad mode") << QStringList{"meters", "--mode", "5"} << 2 << "--mode";
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2 << "unknown command";
        QTest::newRow("missing database") << QStringList{"readings", "--folder", "/nonexistent"} << 1
                                          << "Ошибка доступа к файлу  базы данных !";
    }
    void errors() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        const TrlctlRun r = trlctl(args);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
    }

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
        QCOMPARE(meters.out.count("\r\n"), 1 + 1 + 1 + 7);
        const TrlctlRun all = trlctl({"readings", "--folder", other.path()});
        QCOMPARE(all.out.count("\r\n"), 2 + 1000);
        // Hourly readings: after the first hour every reading has an hourly increment.
        const QStringList last = all.out.split(u'\n').at(1000).split(u'\t');
        QVERIFY(last.at(4) != QStringLiteral("-"));
    }
};

QTEST_GUILESS_MAIN(TrlctlTest)
#include "tst_trlctl.moc"
