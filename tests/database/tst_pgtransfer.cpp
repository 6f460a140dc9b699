/*
 * Pushes databases into a PostgreSQL store and pulls them back, checking that texts and order
 * survive and that a repeated push adds nothing. Each test makes its own PgTestDatabase and
 * initialises the schema before it connects, so its counts start from zero. All but the
 * lost-connection test push the same sorted fixture. Results are looked at from two sides: rows()
 * shows by SQL what the tables hold, while PullDatabase with texts() shows what the program gets
 * back.
 */
#include "pgconnection.h"
#include "pgschema.h"
#include "pgtestdb.h"
#include "pgtransfer.h"
#include "testdb.h"

#include <QTest>
#include <thread>

// Whole databases into the store and back, on the test server.
class TestPgTransfer : public QObject {
    Q_OBJECT

    static QStringList rows(PgConnection& c, const char* sql) {
        PgError error;
        PgResultPtr r = c.query(sql, {}, error);
        if (!r) qWarning("%s", qPrintable(error.message));
        QStringList out;
        // A failed query skips the loop and gives an empty list, which then fails the caller's
        // comparison, since the expected lists here hold at least one row.
        for (int i = 0; r && i < PQntuples(r.get()); ++i) {
            QStringList f;
            // PQgetvalue returns an empty string for NULL too, so NULL is written out as a word to
            // tell a missing first_time from an empty text.
            for (int j = 0; j < PQnfields(r.get()); ++j)
                f << (PQgetisnull(r.get(), i, j) ? QStringLiteral("NULL")
                                                 : QString::fromUtf8(PQgetvalue(r.get(), i, j)));
            out << f.join(QLatin1Char('|'));
        }
        return out;
    }
    // Flattens the first nine fields of each record in record order, so comparing two such lists
    // checks the order of the readings as well as their texts.
    static QStringList texts(const TDataBD& db) {
        QStringList out;
        for (const TDataRecord& r : db.Records) {
            QStringList f;
            for (int i = 0; i < 9; ++i)
                f << r.text(Field(i));
            out << f.join(QLatin1Char('|'));
        }
        return out;
    }
    // Hands the outcome back for the caller to QVERIFY: a failing QVERIFY in a helper would return
    // from the helper only, and the test would run on.
    static bool push(PgConnection& c, const TDataBD& db, qint64& added) {
        PgError error;
        const bool ok = PushDatabase(c, db, {}, added, error);
        if (!ok) qWarning("%s", qPrintable(error.message));
        return ok;
    }

    // client|meter|time|volume|reverse|runhours|address|diameter|note, in file order, then sorted as a load
    // sorts them: readings
    // without a real time, one reading twice, equal times in two series, texts with COPY's special bytes.
    static TDataBD fixture() {
        TDataBD db = makeDatabase({
            "A|1|02.01.24 10:00|10|0|5|Addr X|15|",
            "B|1|01.01.24 10:00|7|0|5|Addr Z|20|second client, same meter",
            "A|1|not a time|1|0|5|Addr Y|25|",
            "A|1|01.01.24 10:00|9|0|5|Addr X|15|back\\slash \\N",
            "A|2|01.01.24 10:00|3,5|0|5|Addr Y|32|",
            "A|1|02.01.24 10:00|10|0|5|Addr X|15|the same reading again",
            "ООО Ромашка|3|31.12.23 23:00|1.5|0|1|г. Екатеринбург|50|Примечание",
            "A|1||||||||",
        });
        // PullDatabase gives the readings in sorted order, so the fixture must be sorted too
        // before its texts can be compared with them.
        SortByTime(db);
        return db;
    }

private Q_SLOTS:
    void pushKeepsEveryTextAndTheProgramsOrder() {
        PgTestDatabase store;
        QVERIFY(store.initSchema());
        auto c = store.connect();
        const TDataBD db = fixture();
        // Starts at -1, a count no push can give, so a push that leaves it unset cannot pass for
        // one that added nothing.
        qint64 added = -1;
        QVERIFY(push(*c, db, added));
        QCOMPARE(added, qint64(db.Count()));

        TDataBD back;
        PgError error;
        QVERIFY2(PullDatabase(*c, back, error), qPrintable(error.message));
        QCOMPARE(texts(back), texts(db));
        QVERIFY(back.Sorted);
        // The reading sent twice is one reading twice over: repeat 0 and 1, the first the one a match finds.
        QCOMPARE(rows(*c, "SELECT note, repeat, time FROM trl_readings WHERE meter = '1' AND reading_time = "
                          "'02.01.24 10:00' ORDER BY seq"),
                 QStringList({"|0|2024-01-02 10:00:00", "the same reading again|1|2024-01-02 10:00:00"}));
        // Per series and address the first reading in store order (no time first) and its diameter.
        QCOMPARE(rows(*c, "SELECT client, meter, address, diameter, first_time FROM trl_meters "
                          "ORDER BY client, meter, address"),
                 QStringList({"A|1|||NULL", "A|1|Addr X|15|2024-01-01 10:00:00", "A|1|Addr Y|25|NULL",
                              "A|2|Addr Y|32|2024-01-01 10:00:00", "B|1|Addr Z|20|2024-01-01 10:00:00",
                              "ООО Ромашка|3|г. Екатеринбург|50|2023-12-31 23:00:00"}));
        // The volume sent as 3,5 is stored as the number 3.5 in v_num, while the comparison of
        // texts above shows that its comma survives as text.
        QCOMPARE(rows(*c, "SELECT v_num FROM trl_readings WHERE meter = '2'"), QStringList({"3.5"}));
    }

    void aSecondPushAddsNothingAndAnOverlappingOneOnlyTheNew() {
        PgTestDatabase store;
        QVERIFY(store.initSchema());
        auto c = store.connect();
        const TDataBD all = fixture();
        // First the later readings of series A/1 at Addr X only (with another diameter), then everything.
        TDataBD part = makeDatabase({"A|1|02.01.24 10:00|10|0|5|Addr X|99|"});
        SortByTime(part);
        qint64 added = -1;
        // Leaves one row in the store: the reading of 02.01.24 10:00 with diameter 99, where the
        // fixture has two readings of that time with diameter 15.
        QVERIFY(push(*c, part, added));
        QCOMPARE(added, qint64(1));
        QVERIFY(push(*c, all, added));
        // One of the fixture's two readings of 02.01.24 10:00 counts as the stored one although
        // its diameter differs, so 7 of the 8 are new. The other goes in as repeat 1, which is why
        // the diameters below read 99, then 15.
        QCOMPARE(added, qint64(all.Count() - 1));
        QVERIFY(push(*c, all, added));
        QCOMPARE(added, qint64(0));
        QCOMPARE(rows(*c, "SELECT count(*) FROM trl_readings"), QStringList({QString::number(all.Count())}));
        // The reading that was there first kept its texts; the earlier one pushed later became the series'
        // first, with its diameter.
        QCOMPARE(
            rows(*c,
                 "SELECT diameter FROM trl_readings WHERE meter = '1' AND reading_time = '02.01.24 10:00' "
                 "ORDER BY repeat"),
            QStringList({"99", "15"}));
        // After the first push this series began on 02.01 with diameter 99. The reading of 01.01
        // 10:00 came later but is earlier in time, so both the first time and the diameter must
        // have moved to it.
        QCOMPARE(
            rows(*c, "SELECT diameter, first_time FROM trl_meters WHERE client = 'A' AND address = 'Addr X'"),
            QStringList({"15|2024-01-01 10:00:00"}));
        // Store order: by time, and among equal times the reading that came first.
        QCOMPARE(rows(*c, "SELECT diameter FROM trl_readings WHERE time = '2024-01-02 10:00' ORDER BY seq"),
                 QStringList({"99", "15"}));
    }

    void twoPushesAtOnceStoreEachReadingOnce() {
        PgTestDatabase store;
        QVERIFY(store.initSchema());
        // A libpq connection must not be used by two threads at once, so each thread gets its own,
        // along with its own counter, flag and error. Only the const database is shared.
        auto a = store.connect(), b = store.connect();
        const TDataBD db = fixture();
        qint64 addedA = -1, addedB = -1;
        PgError ea, eb;
        bool okA = false, okB = false;
        std::thread ta([&] { okA = PushDatabase(*a, db, {}, addedA, ea); });
        std::thread tb([&] { okB = PushDatabase(*b, db, {}, addedB, eb); });
        // Both threads are joined before the first check, because a failing QVERIFY returns at
        // once and destroying a thread that is still joinable would end the process.
        ta.join();
        tb.join();
        QVERIFY2(okA, qPrintable(ea.message));
        QVERIFY2(okB, qPrintable(eb.message));
        // How the 8 readings are split between the two pushes depends on timing, so only the sum
        // is fixed. A reading stored by both would make it larger than 8.
        QCOMPARE(addedA + addedB, qint64(db.Count()));
        QCOMPARE(rows(*a, "SELECT count(*) FROM trl_readings"), QStringList({QString::number(db.Count())}));
        TDataBD back;
        QVERIFY2(PullDatabase(*a, back, ea), qPrintable(ea.message));
        QCOMPARE(texts(back), texts(db));
    }

    void aConnectionLostDuringAPushLeavesNothing() {
        PgTestDatabase store;
        QVERIFY(store.initSchema());
        auto c = store.connect();
        auto killer = store.connect();
        TDataBD db;
        // Makes 50 meters with 400 hourly readings each. For i = 123 the meter is 123 % 50 = 23,
        // the time is 123 / 50 = 2 hours after midnight, 01.01.24 02:00, and the volume is 123.
        for (int i = 0; i < 20000; ++i)
            db.Records.push_back(makeRecord(
                QStringLiteral("A|%1|%2|%3|0|1|Addr|15|")
                    .arg(i % 50)
                    .arg(ReadingTime::format(ReadingTime::minutesOf(QDate(2024, 1, 1), 0) + 60 * (i / 50)))
                    .arg(i)));
        db.changed();
        SortByTime(db);
        // The server process behind c, read while the connection is still up. The second
        // connection needs this number to end that session from outside.
        const QByteArray pid = QByteArray::number(PQbackendPID(c->raw()));
        bool killed = false;
        qint64 added = -1;
        PgError error;
        const bool ok = PushDatabase(
            *c, db,
            [&](qint64, qint64) {
                // The progress callback runs while the push is under way, so the cut falls in the
                // middle of it. If the terminating query fails, killed stays false and the next
                // progress call tries again.
                if (killed) return;
                PgError e;
                killed = bool(killer->query("SELECT pg_terminate_backend($1::int)", {pid}, e));
            },
            added, error);
        // Checked first, since without a cut connection the checks below would say nothing about a
        // lost one.
        QVERIFY(killed);
        QVERIFY(!ok);
        QVERIFY(error.connectionLost);
        QVERIFY2(
            error.message.startsWith(QLatin1String("cannot push the readings to the store: the connection to "
                                                   "the store was lost")),
            qPrintable(error.message));
        // A failed push must set the count to 0 rather than leave the -1 it was given.
        QCOMPARE(added, qint64(0));
        // Asked through killer because the session of c is gone. Both tables must be empty:
        // neither readings nor series rows may outlive the broken push.
        QCOMPARE(
            rows(*killer, "SELECT (SELECT count(*) FROM trl_readings), (SELECT count(*) FROM trl_meters)"),
            QStringList({"0|0"}));
    }

    void aPartitionedStoreTakesPushesAcrossMonths() {
        PgTestDatabase store;
        QVERIFY(store.initSchema(Partitioning::Monthly));
        auto c = store.connect();
        const TDataBD db = fixture();
        qint64 added = -1;
        QVERIFY(push(*c, db, added));
        QCOMPARE(added, qint64(db.Count()));
        // Repeats must be recognised in each partition, including the default one with the two
        // readings that have no real time.
        QVERIFY(push(*c, db, added));
        QCOMPARE(added, qint64(0));
        // tableoid names the partition a row lies in. One fixture reading is from December 2023,
        // five are from January 2024, and the two without a real time fall into the default
        // partition.
        QCOMPARE(rows(*c, "SELECT tableoid::regclass, count(*) FROM trl_readings GROUP BY 1 ORDER BY "
                          "tableoid::regclass::text"),
                 QStringList({"trl_readings_2023_12|1", "trl_readings_2024_01|5", "trl_readings_default|2"}));
        TDataBD back;
        PgError error;
        QVERIFY2(PullDatabase(*c, back, error), qPrintable(error.message));
        QCOMPARE(texts(back), texts(db));
    }

    void statusCountsReadingsSeriesAndTimes() {
        PgTestDatabase store;
        QVERIFY(store.initSchema());
        auto c = store.connect();
        StoreStatus s;
        PgError error;
        QVERIFY2(ReadStatus(*c, s, error), qPrintable(error.message));
        QCOMPARE(s.readings, qint64(0));
        // With no readings there is no first or last time, and the status gives empty texts for
        // them, not an error.
        QVERIFY(s.first.isEmpty() && s.last.isEmpty());
        const TDataBD db = fixture();
        qint64 added = 0;
        QVERIFY(push(*c, db, added));
        QVERIFY2(ReadStatus(*c, s, error), qPrintable(error.message));
        QCOMPARE(s.schemaVersion, PgSchema::kVersion);
        QCOMPARE(s.readings, qint64(8));
        // A series is a client and meter here, whatever its addresses: trl_meters holds six rows
        // for this fixture, three of them for A/1.
        QCOMPARE(s.meters, qint64(4)); // A/1, A/2, B/1 and the Cyrillic client's 3
        // The two readings without a real time are counted above but play no part in the first and
        // last times, which come in the program's own time format.
        QCOMPARE(s.first, QStringLiteral("31.12.23 23:00"));
        QCOMPARE(s.last, QStringLiteral("02.01.24 10:00"));
        QVERIFY(s.server.contains(store.name()));
    }
};

QTEST_GUILESS_MAIN(TestPgTransfer)
#include "tst_pgtransfer.moc"
