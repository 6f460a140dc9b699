// A read command on a store that cannot be read as it should: a clear message on standard error and exit
// status 1, or, for one reading whose time was spoilt by hand, that reading named and left out.
#include "pgtestdb.h"
#include "pgtransfer.h"
#include "testdb.h"
#include "trlctlrun.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

void exec(PgConnection& conn, const char* sql) {
    PgError error;
    if (!conn.exec(sql, error)) qFatal("%s: %s", sql, qPrintable(error.message));
}

// A store with two readings of one meter.
std::unique_ptr<PgTestDatabase> filledStore() {
    auto store = std::make_unique<PgTestDatabase>();
    if (!store->initSchema()) qFatal("no schema");
    TDataBD db = makeDatabase({"A|1|01.03.26 10:00|1|0|1|ADDR", "A|1|01.03.26 11:00|2|0|1|ADDR"});
    SortByTime(db);
    auto conn = store->connect();
    PgError error;
    qint64 added = 0;
    if (!PushDatabase(*conn, db, {}, added, error)) qFatal("%s", qPrintable(error.message));
    return store;
}

} // namespace

class StoreFailuresTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_folder;

private Q_SLOTS:
    void aReadingWhoseTimeWasSpoiltIsNamedAndLeftOut() {
        const auto store = filledStore();
        exec(*store->connect(),
             "UPDATE trl_readings SET reading_time = '01.13.26 11:00' WHERE reading_time = '01.03.26 11:00'");
        const TrlctlRun r = trlctl({"readings", "--form", "tsv", "--folder", m_folder.path(), "--store",
                                    store->conninfo(), "--client", "a", "--meter", "1"});
        QCOMPARE(r.code, 0);
        QVERIFY2(
            r.err.contains("meter 1 of the client A has the time \"01.13.26 11:00\", which is not a time"),
            qPrintable(r.err));
        QVERIFY(r.out.contains("01.03.26 10:00"));
        QVERIFY(!r.out.contains("01.13.26"));
        // Gaps, counted by the server, name it too and count its hour as missing.
        const TrlctlRun gaps =
            trlctl({"gaps", "--form", "tsv", "--folder", m_folder.path(), "--store", store->conninfo(),
                    "--from", "01.03.26 00:00", "--to", "01.03.26 23:00"});
        QCOMPARE(gaps.code, 0);
        QVERIFY2(gaps.err.contains("has the time \"01.13.26 11:00\", which is not a time"),
                 qPrintable(gaps.err));
        QVERIFY2(gaps.out.contains("\t1\t01.03.26 11:00\n"), qPrintable(gaps.out));
    }

    // The session that reads is ended by the server while it reads (the readings table is made to end its
    // reader's own session, which is what an administrator's pg_terminate_backend does).
    void theConnectionLostWhileReading() {
        const auto store = filledStore();
        exec(*store->connect(), "ALTER TABLE trl_readings RENAME TO trl_readings_kept; "
                                "CREATE VIEW trl_readings AS SELECT * FROM trl_readings_kept "
                                "WHERE pg_terminate_backend(pg_backend_pid())");
        for (const char* command : {"readings", "gaps"}) {
            const TrlctlRun r = trlctl({command, "--folder", m_folder.path(), "--store", store->conninfo()});
            QCOMPARE(r.code, 1);
            QVERIFY2(r.err.startsWith(
                         "trlctl: cannot read the store's readings: the connection to the store was lost"),
                     qPrintable(r.err));
            QVERIFY(r.out.isEmpty());
        }
    }

    void aStoreThatCannotBeRead_data() {
        QTest::addColumn<QString>("setup"); // SQL on the store first, or "none" for a database without schema
        QTest::addColumn<QString>("message");
        QTest::newRow("no schema") << "none"
                                   << "trlctl: the store has no readings schema: run trlctl store init";
        QTest::newRow("a newer schema")
            << "UPDATE trl_schema SET version = 99"
            << "trlctl: the store's schema version 99 is newer than this program knows (2)";
        QTest::newRow("no such database") << "drop"
                                          << "trlctl: cannot connect to the store";
    }
    void aStoreThatCannotBeRead() {
        QFETCH(QString, setup);
        QFETCH(QString, message);
        PgTestDatabase store;
        if (setup != "none" && setup != "drop") {
            QVERIFY(store.initSchema());
            exec(*store.connect(), setup.toUtf8().constData());
        }
        const QString conninfo = setup == "drop" ? store.conninfo() + "_gone" : store.conninfo();
        for (const QStringList& args :
             {QStringList{"meters"},
              QStringList{"readings", "--from", "01.03.26 00:00", "--to", "02.03.26 00:00"},
              QStringList{"report", "--template", "1", "--out", m_folder.filePath("r.htm"), "--client", "A",
                          "--meter", "1"}}) {
            const TrlctlRun r = trlctl(args + QStringList{"--folder", m_folder.path(), "--store", conninfo});
            QCOMPARE(r.code, 1);
            QVERIFY2(r.err.startsWith(message), qPrintable(r.err));
            QVERIFY(r.out.isEmpty());
        }
        QVERIFY(!QFileInfo::exists(m_folder.filePath("r.htm")));
    }

    // TRL_STORE chooses the store when --store is not given.
    void theStoreFromTheEnvironment() {
        const auto store = filledStore();
        qputenv("TRL_STORE", store->conninfo().toUtf8());
        const TrlctlRun r = trlctl({"meters", "--form", "tsv", "--folder", m_folder.path()});
        qunsetenv("TRL_STORE");
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out,
                 QStringLiteral("N\tКлиент\tАдрес\t№ прибора\td,мм\n1\t*\t*\t*\t*\n2\tA\tADDR\t1\t\n"));
    }
};

QTEST_GUILESS_MAIN(StoreFailuresTest)
#include "tst_storeoutputs_failures.moc"
