// Imports and deletions on the readings store give what they give on the database file: the same
// readings in the same order, the same summary, and a meter list that follows every change.

#include "database.h"
#include "databasefile.h"
#include "pgtestdb.h"
#include "pgtransfer.h"
#include "pgwrites.h"
#include "scripteddialogs.h"
#include "storewrites.h"
#include "testfiles.h"
#include "trlctlrun.h"

#include <QTemporaryDir>

namespace {

const QByteArray kClients = "Перечень клиентов\r\nООО Ромашка\tул. Мира, 1\t1001;1002;1003\r\n";
// The second import's clients: meter 1001 has moved, so that a replaced reading changes its series.
const QByteArray kClientsMoved = "Перечень клиентов\r\nООО Ромашка\tул. Мира, 1\t1002;1003\r\n"
                                 "ИП Лютик\tпр. Ленина, 7\t1001\r\n";

// The first import: two meters, one reading given twice (another connection text).
QByteArray firstArchive() {
    QList<QByteArray> rows;
    for (int h = 10; h < 14; ++h) {
        rows << archiveRow(1001, hourText(h), QByteArray::number(h) + ",5");
        rows << archiveRow(1002, hourText(h), QByteArray::number(h * 2));
    }
    rows << archiveRow(1001, hourText(11), "99", "COM2;;1;0");
    return archiveFile(rows);
}

// The second: some readings already there (with other values), some new, one of them twice, and
// readings earlier than any stored.
QByteArray secondArchive() {
    QList<QByteArray> rows;
    for (int h = 12; h < 16; ++h)
        rows << archiveRow(1001, hourText(h), QByteArray::number(h) + ",7");
    rows << archiveRow(1003, hourText(2), "5") << archiveRow(1003, hourText(2), "6", "COM2;;1;0");
    rows << archiveRow(1002, hourText(3), "1") << archiveRow(1002, hourText(13), "777");
    return archiveFile(rows);
}

QStringList recordTexts(const TDataBD& db) {
    QStringList out;
    for (const TDataRecord& r : db.Records) {
        QStringList fields;
        for (Field f : {Field::Client, Field::Address, Field::MeterNumber, Field::Diameter, Field::RunHours,
                        Field::ReadingTime, Field::Volume, Field::ReverseVolume, Field::Note})
            fields << r.text(f);
        out << fields.join(u'|');
    }
    return out;
}

// The readings of a folder's database file.
QStringList databaseTexts(const QString& folder) {
    ScriptedDialogs dialogs;
    TDataBD db;
    if (ReadDatabaseFile(folder + "/data/data.dat", db, dialogs) != FileResult::Ok) return {"unreadable"};
    return recordTexts(db);
}

// Texts in upper case, as the store and a database read from its file hold them.
TDataRecord reading(const char* client, const char* meter, const char* time, const char* volume) {
    TDataRecord r;
    r.setText(Field::Client, client);
    r.setText(Field::Address, QByteArray(client) + " ADDR");
    r.setText(Field::MeterNumber, meter);
    r.setText(Field::Diameter, "15");
    r.setText(Field::ReadingTime, time);
    r.setText(Field::Volume, volume);
    return r;
}

} // namespace

class TestStoreWrites : public QObject {
    Q_OBJECT

    // Runs the two imports into a program folder of its own: on its database file, or on the store.
    struct Imports {
        TrlctlRun first, second;
    };
    Imports importBoth(const QString& folder, const QString& onMatch, const QStringList& storeArgs) {
        writeFile(folder + "/clients.ini", kClients);
        writeFile(folder + "/first.txt", firstArchive());
        writeFile(folder + "/second.txt", secondArchive());
        Imports r;
        r.first = trlctl(QStringList{"import", folder + "/first.txt", "--folder", folder} + storeArgs);
        writeFile(folder + "/clients.ini", kClientsMoved);
        r.second =
            trlctl(QStringList{"import", folder + "/second.txt", "--folder", folder, "--on-match", onMatch} +
                   storeArgs);
        return r;
    }

private Q_SLOTS:
    // The database file the store pulls after the imports is the one the file store wrote, byte for
    // byte: readings, order, replaced texts. The summaries and the question say the same.
    void importsGiveTheFileStoresDatabase_data() {
        QTest::addColumn<QString>("onMatch");
        QTest::newRow("keep") << "keep";
        QTest::newRow("replace") << "replace";
        QTest::newRow("cancel") << "cancel";
    }
    void importsGiveTheFileStoresDatabase() {
        QFETCH(QString, onMatch);
        PgTestDatabase store;
        QVERIFY(store.initSchema());
        QTemporaryDir dir;
        const QString fileFolder = dir.filePath("file"), storeFolder = dir.filePath("store"),
                      pulled = dir.filePath("pulled");

        const Imports onFile = importBoth(fileFolder, onMatch, {});
        const Imports onStore = importBoth(storeFolder, onMatch, {"--store", store.conninfo()});
        for (const TrlctlRun* r : {&onFile.first, &onFile.second, &onStore.first, &onStore.second})
            QVERIFY2(r->code == 0, qPrintable(r->err));
        QCOMPARE(onStore.first.out, onFile.first.out);
        QCOMPARE(onStore.second.out, onFile.second.out);
        const QString question = onFile.second.err.mid(onFile.second.err.indexOf("Определено"));
        QVERIFY(question.contains("Существующие записи: 9;\nЧисло совпадений: 3."));
        QCOMPARE(onStore.second.err, question);
        QVERIFY(!QFileInfo::exists(storeFolder + "/data/data.dat"));

        const TrlctlRun pull = trlctl({"store", "pull", "--folder", pulled, "--store", store.conninfo()});
        QVERIFY2(pull.code == 0, qPrintable(pull.err));
        QCOMPARE(databaseTexts(pulled), databaseTexts(fileFolder));
        // The clients file names them in mixed case; both stores list them as the file store reads them.
        const TrlctlRun metersOnFile = trlctl({"meters", "--folder", fileFolder});
        const TrlctlRun metersOnStore =
            trlctl({"meters", "--folder", storeFolder, "--store", store.conninfo()});
        QVERIFY(metersOnFile.out.contains("ООО РОМАШКА"));
        QCOMPARE(metersOnStore.out, metersOnFile.out);
        checkStoreRules(*store.connect());
    }

    // Deletions take the reading the file store's deletion takes (the first in store order of the
    // client, meter and time), and a merge afterwards matches the reading that is left of a repeated
    // one. Every step leaves the store holding what the file database holds.
    void deletionsFollowTheFileStore() {
        PgTestDatabase store;
        QVERIFY(store.initSchema());
        const auto c = store.connect();
        QVERIFY(c);
        TDataBD file;
        for (const TDataRecord& r :
             {reading("A", "1", "01.03.24 10:00", "1"), reading("B", "1", "01.03.24 10:00", "2"),
              reading("A", "1", "01.03.24 10:00", "3"), reading("A", "1", "01.03.24 11:00", "4"),
              reading("A", "2", "01.03.24 09:00", "5"), reading("B", "2", "bad time", "6"),
              reading("A", "3", "01.03.24 08:00", "7")})
            file.Records.push_back(r);
        SortByTime(file);
        PgError error;
        qint64 added = 0;
        QVERIFY2(PushDatabase(*c, file, {}, added, error), qPrintable(error.message));

        const auto compare = [&] {
            TDataBD pulled;
            QVERIFY2(PullDatabase(*c, pulled, error), qPrintable(error.message));
            QCOMPARE(recordTexts(pulled), recordTexts(file));
            checkStoreRules(*c);
        };
        // The first reading of meter 1 at 10:00 goes; the second of that key (client B) is now the match.
        DeleteReading(file, "01.03.24 10:00", "A", "1");
        QVERIFY2(DeleteStoredReading(*c, "01.03.24 10:00", "A", "1", error), qPrintable(error.message));
        compare();
        if (QTest::currentTestFailed()) return;
        // Nothing of that client and time: nothing is deleted.
        QVERIFY(DeleteStoredReading(*c, "01.03.24 10:00", "C", "1", error));
        DeleteMeter(file, "2");
        QVERIFY2(DeleteStoredMeter(*c, "2", error), qPrintable(error.message));
        compare();
        if (QTest::currentTestFailed()) return;

        TDataBD imported;
        // Texts with what COPY escapes go in and come back byte for byte.
        imported.Records.push_back(reading("C\\N\t\"Q\"\r\n", "1", "01.03.24 10:00", "8"));
        imported.Records.push_back(reading("C", "2", "01.03.24 09:00", "9"));
        const std::vector<int> matches = FindMatches(file, imported);
        MergeOutcome expected;
        ApplyMerge(file, imported, matches, MergeAnswer::Replace, expected);
        file.Sorted = false;
        SortByTime(file);
        ScriptedDialogs dialogs;
        MergeOutcome outcome;
        QVERIFY2(MergeIntoStore(*c, imported, MergePolicy::Replace, dialogs, outcome, error),
                 qPrintable(error.message));
        QCOMPARE(outcome.matches, 1);
        QCOMPARE(outcome.replaced, expected.replaced);
        QCOMPARE(outcome.appended, expected.appended);
        compare();
    }

    // The question is asked through the dialogs with the file store's counts; its answer settles the
    // merge, and Cancel writes nothing.
    void askedMergeTakesTheAnswer_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("volume");
        QTest::addColumn<int>("readings");
        QTest::newRow("yes replaces") << int(Dialogs::Yes) << "9" << 3;
        QTest::newRow("no keeps") << int(Dialogs::No) << "1" << 3;
        QTest::newRow("cancel writes nothing") << int(Dialogs::Cancel) << "1" << 2;
    }
    void askedMergeTakesTheAnswer() {
        QFETCH(int, button);
        QFETCH(QString, volume);
        QFETCH(int, readings);
        PgTestDatabase store;
        QVERIFY(store.initSchema());
        const auto c = store.connect();
        TDataBD imported;
        imported.Records = {reading("A", "1", "01.03.24 10:00", "1"),
                            reading("A", "1", "01.03.24 11:00", "2")};
        ScriptedDialogs dialogs;
        MergeOutcome outcome;
        PgError error;
        QVERIFY(MergeIntoStore(*c, imported, MergePolicy::Ask, dialogs, outcome, error));
        QVERIFY(!outcome.asked);
        imported.Records = {reading("A", "1", "01.03.24 10:00", "9"),
                            reading("A", "1", "01.03.24 12:00", "3")};
        dialogs.answers << Dialogs::Button(button);
        QVERIFY(MergeIntoStore(*c, imported, MergePolicy::Ask, dialogs, outcome, error));
        QVERIFY(outcome.asked);
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.shown.first().text, MergeQuestionText(2, 2, 1));
        QCOMPARE(scalar(*c, "SELECT count(*) FROM trl_readings"), qint64(readings));
        QCOMPARE(
            QString::number(scalar(*c, "SELECT v FROM trl_readings WHERE reading_time = '01.03.24 10:00'")),
            volume);
        checkStoreRules(*c);
    }

    // Without a schema, and on a server that is not there, the import says why and writes nothing.
    void importOnAStoreThatCannotTakeIt() {
        PgTestDatabase store;
        QTemporaryDir dir;
        writeFile(dir.filePath("clients.ini"), kClients);
        writeFile(dir.filePath("a.txt"), archiveFile({archiveRow(1001, hourText(1), "1")}));
        TrlctlRun r =
            trlctl({"import", dir.filePath("a.txt"), "--folder", dir.path(), "--store", store.conninfo()});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("the store has no readings schema: run trlctl store init"),
                 qPrintable(r.err));
        qputenv("TRL_STORE", QByteArray("host=") + dir.path().toUtf8() + " dbname=nowhere");
        r = trlctl({"import", dir.filePath("a.txt"), "--folder", dir.path()});
        qunsetenv("TRL_STORE");
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("cannot connect to the store"), qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(dir.filePath("data/data.dat")));
    }
};

QTEST_GUILESS_MAIN(TestStoreWrites)
#include "tst_storewrites.moc"
