/*
 * Runs trlctl store with init, push, pull and status against PostgreSQL test databases and checks
 * exit code, output and the files left behind. The round trip pushes one program folder, pulls
 * into another and compares the result byte for byte with what DatabaseStore and WriteDatabaseFile
 * make of the same source, so the file store is the yardstick for the server store. The failure
 * test crosses the four actions with six kinds of bad store and checks that neither the folder nor
 * the store has changed. Both build their folders under one temporary directory, and each data row
 * gets a PgTestDatabase of its own.
 */
#include "clock.h"
#include "databasefile.h"
#include "pgtestdb.h"
#include "programpaths.h"
#include "scripteddialogs.h"
#include "testdb.h"
#include "trlctlrun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// trlctl store on the test server: the way round from a program folder to the store and back, and what
// each kind of bad store gets.
class TestStoreCommand : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    // Raised before use, so folders are f1, f2 and so on. The temporary directory is shared by all
    // tests of the object, and a test may need a source and a target at once.
    int folders = 0;

    // A file that cannot be opened gives the same empty array as an empty file.
    static QByteArray readFile(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A program folder whose data.dat holds the readings, written as the program writes a database.
    QString folderWith(const QStringList& readings) {
        const QString folder = tmp.filePath(QStringLiteral("f%1").arg(++folders));
        QDir().mkpath(folder + QStringLiteral("/data"));
        ScriptedDialogs dialogs;
        // With no readings the folder gets its data directory but no database file, which
        // aFolderWithoutADatabaseIsNotPushed relies on.
        if (!readings.isEmpty())
            WriteDatabaseFile(ProgramPaths::forFolder(folder).databasePath, makeDatabase(readings), dialogs);
        return folder;
    }
    // What the file store writes for a folder's database: loaded as the program loads it, saved again.
    static QByteArray loadedAndSaved(const QString& folder, const QString& to) {
        // The result goes to a separate path, so the folder's own database is not overwritten. A
        // failed load gives an empty array, which then differs from any database the pull wrote.
        ScriptedDialogs dialogs;
        SystemClock clock;
        const ProgramPaths paths = ProgramPaths::forFolder(folder);
        DatabaseStore store(paths.databasePath, paths.backupFolder, dialogs, clock);
        if (!store.LoadDatabase()) return {};
        WriteDatabaseFile(to, store.db, dialogs);
        return readFile(to);
    }
    // Returns -1 when the connection or the query fails, so a failure cannot pass for a table with
    // 0 rows.
    static int count(const PgTestDatabase& db, const char* sql) {
        PgError error;
        auto c = db.connect();
        PgResultPtr r = c ? c->query(sql, {}, error) : nullptr;
        return r ? QByteArray(PQgetvalue(r.get(), 0, 0)).toInt() : -1;
    }

    // Readings in an order a load changes; a reading without a real time, one twice, a backslash, Cyrillic.
    const QStringList readings = {
        "Ромашка|100001|02.03.24 10:00|12,5|0|100|ул. Ленина, 1|15|",
        "Ромашка|100001|not a time|1|0|1|ул. Ленина, 1|15|",
        "Ромашка|100001|28.02.24 23:00|11|0|99|ул. Ленина, 1|15|a\\b",
        "Лютик|200002|01.03.24 00:00|5|0|7|пр. Мира, 2|20|",
        "Ромашка|100001|02.03.24 10:00|12,5|0|100|ул. Ленина, 1|15|again",
    };

private Q_SLOTS:
    // When this fails QTest runs none of the test functions, which all need the directory.
    void initTestCase() { QVERIFY(tmp.isValid()); }

    // Both rows share the same expectations: partitioning must not show in the counts, the pulled
    // file or the status.
    void pushThenPullGivesTheFileTheFileStoreWrites_data() {
        QTest::addColumn<QStringList>("initArgs");
        QTest::newRow("plain") << QStringList{};
        QTest::newRow("monthly partitions") << QStringList{"--partition", "monthly"};
    }
    void pushThenPullGivesTheFileTheFileStoreWrites() {
        QFETCH(QStringList, initArgs);
        PgTestDatabase store;
        const QStringList s = {"--store", store.conninfo()};
        TrlctlRun r = trlctl(QStringList{"store", "init"} + initArgs + s);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QString source = folderWith(readings);
        r = trlctl(QStringList{"store", "push", "--folder", source} + s);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // All five count, although the first and the last reading share meter and time: they
        // differ in the last field, and that is enough to keep both.
        QCOMPARE(r.out, QStringLiteral("5 of 5 readings added to the store.\n"));
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err)); // no progress when standard error is no terminal
        // Pushing the same folder again must add nothing, so a repeated push leaves no duplicates.
        r = trlctl(QStringList{"store", "push", "--folder", source} + s);
        QCOMPARE(r.out, QStringLiteral("0 of 5 readings added to the store.\n"));

        // The copy replaces a database already in the folder, which is backed up as a save backs it up.
        const QString target = folderWith({"Old|1|01.01.20 00:00|1|0|0|||"});
        // Read before the pull replaces the file; the backup is compared with these bytes further
        // down.
        const QByteArray old = readFile(ProgramPaths::forFolder(target).databasePath);
        r = trlctl(QStringList{"store", "pull", "--folder", target} + s);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // The reference is the source after a load and a save, not the source file itself, because
        // loading changes the order of these readings.
        QCOMPARE(readFile(ProgramPaths::forFolder(target).databasePath),
                 loadedAndSaved(source, tmp.filePath(QStringLiteral("reference.dat"))));
        const QStringList backups = QDir(ProgramPaths::forFolder(target).backupFolder).entryList(QDir::Files);
        QCOMPARE(backups.size(), 1);
        QCOMPARE(readFile(ProgramPaths::forFolder(target).backupFolder + u'/' + backups.first()), old);

        r = trlctl(QStringList{"store", "status"} + s);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // The reading without a real time counts among the 5 but sets neither first nor last. The
        // two meters are 100001 and 200002.
        QVERIFY2(r.out.contains(
                     QStringLiteral("\nschema version: 2\nreadings: 5\nmeters: 2\nfirst: 28.02.24 23:00\n"
                                    "last: 02.03.24 10:00\n")),
                 qPrintable(r.out));
    }

    void aBadStoreIsNamedAndNothingIsWritten_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("store");
        QTest::addColumn<QString>("message");
        const QString server = qEnvironmentVariable("TRL_TEST_STORE");
        // A store text with an equals sign is a connection text and is used as it stands. The
        // single words noschema, newer and readonly are marks that the test replaces with a
        // database prepared to match.
        const struct {
            const char* name;
            QString store;
            const char* message;
        } kinds[] = {
            {"server down", "host=/tmp/trl-no-server-here dbname=trl", "cannot connect to the store"},
            {"wrong password", server + " user=trl_pw password=n0t_the_pw", "password authentication failed"},
            {"unknown database", server + " dbname=trl_no_such_db",
             "database \"trl_no_such_db\" does not exist"},
            {"no schema", "noschema", "the store has no readings schema: run trlctl store init"},
            {"newer schema", "newer", "the store's schema version 3 is newer than this program knows (2)"},
            {"read-only", "readonly", "the store is read-only: nothing was written"},
        };
        // Four actions by six kinds make 24 pairs; the two skips below take out three, which
        // leaves 21 rows.
        for (const char* action : {"push", "pull", "status", "init"})
            for (const auto& k : kinds) {
                const QString a = QString::fromLatin1(action);
                // A read-only store can be read; a store without a schema is what init is for.
                if (k.store == QLatin1String("readonly") && (a == "pull" || a == "status")) continue;
                if (k.store == QLatin1String("noschema") && a == "init") continue;
                QTest::addRow("%s, %s", action, k.name) << a << k.store << QString::fromUtf8(k.message);
            }
    }
    void aBadStoreIsNamedAndNothingIsWritten() {
        QFETCH(QString, action);
        QFETCH(QString, store);
        QFETCH(QString, message);
        PgTestDatabase db;
        if (store == QLatin1String("newer") || store == QLatin1String("readonly")) {
            QVERIFY(db.initSchema());
            PgError error;
            // The read-only default applies to sessions opened after the ALTER DATABASE, so it
            // holds for the connection trlctl makes later. The schema has to be set up before it.
            const QByteArray sql =
                store == QLatin1String("newer")
                    ? QByteArray("UPDATE trl_schema SET version = 3")
                    : "ALTER DATABASE " + db.name().toLatin1() + " SET default_transaction_read_only = on";
            QVERIFY(db.connect()->exec(sql.constData(), error));
        }
        // The marks become the connection text of this row's own database, noschema with no schema
        // set up. The comparison with db.conninfo() at the end tells these rows from the others.
        if (!store.contains(u'=')) store = db.conninfo();
        const QString folder = folderWith(readings);
        const QString databasePath = ProgramPaths::forFolder(folder).databasePath;
        // Taken before the command runs, so that a pull that fails halfway would show as a
        // difference.
        const QByteArray before = readFile(databasePath);

        const TrlctlRun r = trlctl({"store", action, "--folder", folder, "--store", store});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.startsWith(QStringLiteral("trlctl store %1: ").arg(action)), qPrintable(r.err));
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // Checked for each kind of store: the error may quote the server's message but not the
        // password from the connection text.
        QVERIFY2(!r.err.contains(QLatin1String("n0t_the_pw")), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
        QCOMPARE(readFile(databasePath), before);
        // A pull has to fail before it backs up the old database, not just before it replaces it.
        QVERIFY(!QDir(ProgramPaths::forFolder(folder).backupFolder).exists());
        // Only the newer and read-only rows have a trl_readings table to count. Without a schema
        // the query would fail and give -1, and the other stores do not point at this database.
        if (store == db.conninfo() && !message.contains(QLatin1String("no readings schema")))
            QCOMPARE(count(db, "SELECT count(*) FROM trl_readings"), 0);
    }

    void aFolderWithoutADatabaseIsNotPushed() {
        PgTestDatabase db;
        // The store is ready for use, so the missing database file is the one reason left for the
        // push to fail.
        QVERIFY(db.initSchema());
        const TrlctlRun r = trlctl({"store", "push", "--folder", folderWith({}), "--store", db.conninfo()});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QLatin1String("there is no database")), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(TestStoreCommand)
#include "tst_storecommand.moc"
