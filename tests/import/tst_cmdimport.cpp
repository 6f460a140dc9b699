// trlctl import on real program folders: the whole road from an archive table file to the database file.
#include "testfiles.h"
#include "trlctlrun.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QByteArray kTitles =
    "N\t№ прибора\td, мм\tДата показаний\tV, м3\tVрев, м3\tt наработки, ч:мин\tПримечание\t"
    "Параметры соединения\r\n";
// Each row gets its line end here, so the result does not count as a file cut short. An empty list
// gives a table with titles and no data.
QByteArray archiveFile(const QList<QByteArray>& rows) {
    QByteArray out = "Архивные показания приборов учета\r\n" + kTitles;
    for (const QByteArray& r : rows)
        out += r + "\r\n";
    return out;
}
// This row and the next are the same meter one hour apart, with volumes 12,5 and 13,7. The
// readings test relies on that difference of 1.2.
const QByteArray kRow1 = "1\t1001\t15\t01.02.24 10:00\t12,5\t0\t1234:05\t\tCOM1;;1;0";
const QByteArray kRow2 = "2\t1001\t15\t01.02.24 11:00\t13,7\t0\t1235:05\tзаметка\tCOM1;;1;0";

} // namespace

// The test functions share one program folder and run in the order they are declared. The first
// import creates the database that refusedInputChangesNothing later compares byte for byte, so
// moving or removing that import changes what the later test proves.
class TestCmdImport : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString folder() const { return dir.path(); }
    QString db() const { return dir.filePath("data/data.dat"); }

private Q_SLOTS:
    // Qt Test calls this once before the other test functions, so the clients list and the archive
    // file are there for all of them.
    void initTestCase() {
        // The third field lists the client's meters, separated by semicolons. Without 1001 in it
        // the imports below would be refused.
        writeFile(dir.filePath("clients.ini"),
                  "Перечень клиентов\r\nООО Ромашка\tул. Мира, 1\t1001;1002\r\n");
        writeFile(dir.filePath("arch.txt"), archiveFile({kRow1, kRow2}));
    }

    void importThenReadingsThenMatches() {
        TrlctlRun r = trlctl({"import", dir.filePath("arch.txt"), "--folder", folder()});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains("2 added"), qPrintable(r.out));
        QVERIFY(QFile::exists(db()));

        r = trlctl({"readings", "--folder", folder()});
        QCOMPARE(r.code, 0);
        const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
        // Two lines come before the two readings, so the readings are lines[2] and lines[3].
        QCOMPARE(lines.size(), 4);
        // The first reading has nothing before it to be compared with, so both derived columns
        // show a dash.
        QVERIFY(lines[2].contains("01.02.24 10:00\t12,5\t-\t-"));
        // 13,7 less 12,5 gives 1.2 over one hour.
        QVERIFY2(lines[3].contains("01.02.24 11:00\t13,7\t1.2\t1.2"), qPrintable(lines[3]));
        // The client, the address and the note come out in upper case, although the input files
        // have them in mixed or lower case.
        QVERIFY(lines[3].contains("ООО РОМАШКА\tУЛ. МИРА, 1\t1001\t15\tЗАМЕТКА"));

        // The second import of the same file finds both readings; keeping them changes nothing.
        const QString shown = r.out;
        // Without --on-match the readings already stored are kept, and finding them is not an
        // error: the exit code stays 0.
        r = trlctl({"import", dir.filePath("arch.txt"), "--folder", folder()});
        QCOMPARE(r.code, 0);
        QVERIFY(
            r.err.contains("Вновь добавляемые записи: 2;\nСуществующие записи: 2;\nЧисло совпадений: 2."));
        QVERIFY(r.out.contains("2 readings: all already in the database and kept; nothing was written"));
        // Equal output before and after shows that the stored readings and the figures derived
        // from them did not move.
        QCOMPARE(trlctl({"readings", "--folder", folder()}).out, shown);

        r = trlctl({"import", dir.filePath("arch.txt"), "--folder", folder(), "--on-match", "replace"});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains("2 replaced"));
    }

    void refusedInputChangesNothing_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // The row is copied first because replace() changes the array it is called on, and the
        // shared constant must stay as it is for the other cases.
        QTest::newRow("bad volume") << archiveFile({kRow1, QByteArray(kRow2).replace("13,7", "0")}) << 1
                                    << "Сообщение об ошибке: Значение объема указано не корректно";
        QTest::newRow("time abc") << archiveFile({QByteArray(kRow1).replace("01.02.24 10:00", "abc")}) << 1
                                  << "Время показания указано не корректно";
        QTest::newRow("unknown meter")
            << archiveFile({QByteArray(kRow1).replace("1001", "5555")}) << 1
            << "Ошибка в указании клиента, его адреса,\nлибо в параметрах прибора учета !";
        // The same reading twice within one file is an error even with --on-match replace, which
        // concerns matches with the database. The message points to the earlier row.
        QTest::newRow("duplicate") << archiveFile({kRow1, kRow1}) << 1 << "См. строку [1]";
        // A table with no data rows succeeds with nothing to do. The empty message matches any
        // output, so this case rests on the exit code and the unchanged files.
        QTest::newRow("empty table") << archiveFile({}) << 0 << "";
        QTest::newRow("empty file") << QByteArray() << 1 << "";
    }

    void refusedInputChangesNothing() {
        QFETCH(QByteArray, file);
        QFETCH(int, code);
        QFETCH(QString, message);
        const QByteArray before = readFile(db());
        // The names of the backups are compared as well, since a refused import must stop before
        // it makes a new backup.
        const QStringList backups = QDir(dir.filePath("BackupBD")).entryList(QDir::Files);
        writeFile(dir.filePath("bad.txt"), file);
        const TrlctlRun r =
            trlctl({"import", dir.filePath("bad.txt"), "--folder", folder(), "--on-match", "replace"});
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QCOMPARE(readFile(db()), before);
        QCOMPARE(QDir(dir.filePath("BackupBD")).entryList(QDir::Files), backups);
    }

    // Readings whose meter no client lists are not imported; the message names the file to fill and how,
    // whether the clients list is missing or has no client yet (as in a new folder).
    void unknownClientSaysWhatToFill_data() {
        // An empty array means that clients.ini is not created, so the missing file and the file
        // without clients go through the same checks.
        QTest::addColumn<QByteArray>("clients"); // empty: no file
        QTest::newRow("no clients.ini") << QByteArray();
        QTest::newRow("header only") << QByteArray("Перечень клиентов\r\n");
        QTest::newRow("another meter") << QByteArray("Перечень клиентов\r\nИванов\tул. Мира\t1002\r\n");
    }
    void unknownClientSaysWhatToFill() {
        QFETCH(QByteArray, clients);
        // A new folder, because the shared one has a clients list that names meter 1001 and
        // already holds a database.
        QTemporaryDir other;
        if (!clients.isEmpty()) writeFile(other.filePath("clients.ini"), clients);
        const TrlctlRun r = trlctl({"import", dir.filePath("arch.txt"), "--folder", other.path()});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("the clients directory " + other.filePath("clients.ini") +
                                " names no client for meter 1001.\n"),
                 qPrintable(r.err));
        QVERIFY(r.err.contains("\"Перечень клиентов\", then one line per client: name, TAB, address"));
        // The refusal comes before any database is created, so the folder can be filled in and the
        // import repeated.
        QVERIFY(!QFileInfo::exists(other.filePath("data/data.dat")));
    }

    // Starts from a database file that cannot be read as one. The import has to stop with an error
    // and leave these bytes alone; treating the file as an empty database would wipe what is left
    // of it.
    void damagedDatabaseIsNotOverwritten() {
        QTemporaryDir other;
        writeFile(other.filePath("clients.ini"), readFile(dir.filePath("clients.ini")));
        writeFile(other.filePath("data/data.dat"), "Файл данных БД\r\nsomething\r\n");
        TrlctlRun r = trlctl({"import", dir.filePath("arch.txt"), "--folder", other.path()});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains("Обнаружено нарушение целостности базы данных ! Данные не загружены."));
        QCOMPARE(readFile(other.filePath("data/data.dat")), QByteArray("Файл данных БД\r\nsomething\r\n"));
    }

    // Exit code 2 marks a wrong command line, here a missing file name or an unknown --on-match
    // word. Refused data gives 1, so scripts can tell the two apart.
    void usage() {
        QCOMPARE(trlctl({"import", "--folder", folder()}).code, 2);
        QCOMPARE(
            trlctl({"import", dir.filePath("arch.txt"), "--on-match", "maybe", "--folder", folder()}).code,
            2);
    }
};

QTEST_GUILESS_MAIN(TestCmdImport)
#include "tst_cmdimport.moc"
