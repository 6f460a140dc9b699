/*
 * Runs the store's connection, schema, partition and copy functions against a real PostgreSQL
 * server, whose connection string comes from the environment variable TRL_TEST_STORE. Tests that
 * need tables make their own PgTestDatabase, connect to it, create the schema with InitSchema or
 * initSchema, and then look at the outcome through plain SQL rather than through the functions
 * under test. Failures come back as a false or null result plus a filled PgError, so the checks
 * pass its message along as the text of a failed assertion. The two connection tests go straight
 * to PgConnection::open and need no database of their own.
 */
#include "pgconnection.h"
#include "pgschema.h"
#include "pgtestdb.h"
#include "readingtime.h"

#include <QTest>
#include <thread>

// The store's connection, its schema and what the schema gives other tools, on the test server.
class TestPgSchema : public QObject {
    Q_OBJECT

    static QByteArray value(PgConnection& c, const char* sql, const QList<QByteArray>& params = {}) {
        // Gives the first column of the first row as text, so that a one-value query fits in a
        // QCOMPARE. A failed query and an empty result both give "<no row>", and SQL NULL gives
        // "NULL", so neither can pass for an empty string.
        PgError error;
        PgResultPtr r = c.query(sql, params, error);
        if (!r) qWarning("%s", qPrintable(error.message));
        if (!r || PQntuples(r.get()) == 0) return "<no row>";
        return PQgetisnull(r.get(), 0, 0) ? QByteArray("NULL") : QByteArray(PQgetvalue(r.get(), 0, 0));
    }

private Q_SLOTS:
    void connectionFailuresSayWhatAndHideThePassword_data() {
        QTest::addColumn<QString>("conninfo");
        QTest::addColumn<QString>("reason");
        // The rows below append their own settings to this string, each with a leading space as
        // separator. libpq lets a later keyword override an earlier one, so an appended user or
        // dbname wins over the server's own.
        const QString server = qEnvironmentVariable("TRL_TEST_STORE");
        // A host that begins with a slash is the directory of a Unix socket; as it does not exist,
        // the connection fails with the system's "No such file" without any network.
        QTest::newRow("server down") << QStringLiteral(
                                            "host=/tmp/trl-no-server-here dbname=trl password=s3cr3t_pw")
                                     << QStringLiteral("No such file");
        QTest::newRow("wrong password") << server + QStringLiteral(" user=trl_pw password=s3cr3t_pw")
                                        << QStringLiteral("password authentication failed");
        // The password plays no part in this failure; it is given so that there is something to
        // hide in the message.
        QTest::newRow("unknown database")
            << server + QStringLiteral(" dbname=trl_no_such_db password=s3cr3t_pw")
            << QStringLiteral("does not exist");
        // The URI form carries the secret twice, as the user's password and as the sslpassword
        // parameter, and both have to disappear from the message and the display name.
        QTest::newRow("uri")
            << QStringLiteral(
                   "postgresql://u:s3cr3t_pw@/trl?host=/tmp/trl-no-server-here&sslpassword=s3cr3t_pw")
            << QStringLiteral("No such file");
    }
    void connectionFailuresSayWhatAndHideThePassword() {
        QFETCH(QString, conninfo);
        QFETCH(QString, reason);
        PgError error;
        QVERIFY(!PgConnection::open(conninfo, error));
        QVERIFY2(error.message.startsWith(QLatin1String("cannot connect to the store ")),
                 qPrintable(error.message));
        QVERIFY2(error.message.contains(reason), qPrintable(error.message));
        QVERIFY2(!error.message.contains(QLatin1String("s3cr3t_pw")), qPrintable(error.message));
        QVERIFY(!PgConnection::displayName(conninfo).contains(QLatin1String("s3cr3t_pw")));
    }

    // The counterpart of the "wrong password" row: the same role gets in with its right password,
    // so that row fails because of the password and not because the role is missing.
    void theRightPasswordConnects() {
        PgError error;
        const QString info =
            qEnvironmentVariable("TRL_TEST_STORE") + QStringLiteral(" user=trl_pw password=trl_pw_secret");
        auto c = PgConnection::open(info, error);
        QVERIFY2(c, qPrintable(error.message));
        // Hiding the password must not cost the rest: the user still shows in the name.
        QCOMPARE(PgConnection::displayName(info).contains(QLatin1String("user=trl_pw")), true);
    }

    void schemaIsCheckedCreatedOnceAndNewerRefused() {
        PgTestDatabase db;
        auto c = db.connect();
        QVERIFY(c);
        PgError error;
        QVERIFY(!CheckSchema(*c, error));
        QCOMPARE(error.message, QStringLiteral("the store has no readings schema: run trlctl store init"));
        QVERIFY2(InitSchema(*c, Partitioning::None, error), qPrintable(error.message));
        QVERIFY2(CheckSchema(*c, error), qPrintable(error.message));
        // A second init finds it done and changes nothing.
        QVERIFY2(InitSchema(*c, Partitioning::None, error), qPrintable(error.message));
        QCOMPARE(value(*c, "SELECT count(*) FROM trl_schema"), QByteArray("1"));
        // Asking for partitions on a store made without them is refused rather than ignored.
        QVERIFY(!InitSchema(*c, Partitioning::Monthly, error));
        QVERIFY(error.message.contains(QLatin1String("not partitioned")));

        // Any version above the program's 2 would do. Both the check and init must refuse it with
        // the same message, and init must leave the 7 in place instead of writing its own version
        // over it.
        QVERIFY(c->exec("UPDATE trl_schema SET version = 7", error));
        const QString newer =
            QStringLiteral("the store's schema version 7 is newer than this program knows (2)");
        QVERIFY(!CheckSchema(*c, error));
        QCOMPARE(error.message, newer);
        QVERIFY(!InitSchema(*c, Partitioning::None, error));
        QCOMPARE(error.message, newer);
        QCOMPARE(value(*c, "SELECT version FROM trl_schema"), QByteArray("7"));
    }

    // A store of the first version (as a program of that version made it) is refused until init upgrades
    // it, in place: its readings stay, and those whose time text was changed by hand are found at once.
    void anOlderStoreIsUpgradedByInit() {
        // The upgrade has to work on both table layouts, so the whole course runs once for each.
        for (const Partitioning partitioning : {Partitioning::None, Partitioning::Monthly}) {
            PgTestDatabase db;
            auto c = db.connect();
            PgError error;
            QVERIFY2(InitSchema(*c, partitioning, error), qPrintable(error.message));
            // Turns a fresh store back into one of version 1. The index goes first because DROP
            // FUNCTION without CASCADE refuses while something still depends on the function.
            QVERIFY(c->exec("DROP INDEX trl_readings_odd_time; DROP FUNCTION trl_time_text(timestamp); "
                            "UPDATE trl_schema SET version = 1",
                            error));
            // Makes the partition for March 2026 before the rows go in; on the plain layout there
            // is nothing to make and the call still succeeds.
            QVERIFY(EnsurePartitions(*c, {ReadingTime::minutesOf(QDate(2026, 3, 1), 10)}, error));
            QVERIFY2(
                c->exec("INSERT INTO trl_readings (client, address, meter, diameter, run_hours, "
                        "reading_time, v, vrev, note, time) VALUES "
                        "('A', 'X', '1', '15', '0', '01.03.26 10:00', '1', '0', '', '2026-03-01 10:00'), "
                        "('A', 'X', '1', '15', '0', '01.13.26 11:00', '2', '0', '', '2026-03-01 11:00')",
                        error),
                qPrintable(error.message));
            QVERIFY(!CheckSchema(*c, error));
            QCOMPARE(
                error.message,
                QStringLiteral("the store's schema version 1 is older than this program's (2): run trlctl "
                               "store init"));
            QVERIFY2(InitSchema(*c, partitioning, error), qPrintable(error.message));
            QVERIFY2(CheckSchema(*c, error), qPrintable(error.message));
            QCOMPARE(value(*c, "SELECT version FROM trl_schema"), QByteArray("2"));
            QCOMPARE(value(*c, "SELECT count(*) FROM trl_readings"), QByteArray("2"));
            // In the first row text and time agree on 1 March 2026, 10:00. The second row's text
            // names month 13 while its time says March, so it alone must come out. Had the upgrade
            // not brought the function back, the query would fail and give "<no row>".
            QCOMPARE(value(*c, "SELECT string_agg(reading_time, ',') FROM trl_readings "
                               "WHERE reading_time <> trl_time_text(time)"),
                     QByteArray("01.13.26 11:00"));
        }
    }

    void twoInitsAtOnceBothSucceed() {
        PgTestDatabase db;
        auto a = db.connect(), b = db.connect();
        QVERIFY(a && b);
        PgError ea, eb;
        bool okA = false, okB = false;
        // Each thread has its own connection and error, since a libpq connection must not be used
        // by two threads at once. The results are checked only after both joins: a failing QVERIFY
        // returns from the test, and destroying a thread that is still joinable ends the program.
        std::thread ta([&] { okA = InitSchema(*a, Partitioning::None, ea); });
        std::thread tb([&] { okB = InitSchema(*b, Partitioning::None, eb); });
        ta.join();
        tb.join();
        QVERIFY2(okA, qPrintable(ea.message));
        QVERIFY2(okB, qPrintable(eb.message));
        QCOMPARE(value(*a, "SELECT count(*) FROM trl_schema"), QByteArray("1"));
    }

    void numberColumnsTakePlainDecimalsOnly() {
        PgTestDatabase db;
        QVERIFY(db.initSchema());
        auto c = db.connect();
        // A comma counts as the decimal point, and a sign or a missing digit on one side of it is
        // accepted. Exponents, spaces, a second point or a lone sign give NULL rather than an
        // error. The cast to float8 settles the spelling, so "5." reads back as "5".
        const QList<QPair<QByteArray, QByteArray>> cases = {
            {"12.5", "12.5"}, {"12,5", "12.5"}, {"-3", "-3"},      {"+4", "4"},
            {"5.", "5"},      {",25", "0.25"},  {"", "NULL"},      {"abc", "NULL"},
            {"1e5", "NULL"},  {" 1", "NULL"},   {"1.2.3", "NULL"}, {"-", "NULL"},
        };
        for (const auto& [text, expected] : cases)
            QCOMPARE(value(*c, "SELECT trl_number($1)::float8::text", {text}), expected);
    }

    void viewGivesHourlyConsumptionPerSeries() {
        PgTestDatabase db;
        QVERIFY(db.initSchema());
        auto c = db.connect();
        PgError error;
        // Two series interleaved, one reading without a time, a value that is not a number.
        QVERIFY2(
            c->exec(
                R"(INSERT INTO trl_readings (client, address, meter, diameter, run_hours, reading_time, v, vrev,
                              note, time) VALUES
            ('A','adr','1','15','10','01.01.24 00:00','100','0','', '2024-01-01 00:00'),
            ('B','adr','2','15','10','01.01.24 00:00','7','0','', '2024-01-01 00:00'),
            ('A','adr','1','15','12','01.01.24 02:00','104,5','0','', '2024-01-01 02:00'),
            ('A','adr','1','15','12','bad time','999','0','', NULL),
            ('A','adr','1','15','13','01.01.24 03:00','x','0','', '2024-01-01 03:00'),
            ('B','adr','2','15','11','01.01.24 01:00','8','0','', '2024-01-01 01:00'))",
                error),
            qPrintable(error.message));
        // PQgetvalue returns an empty string for NULL, so coalesce marks missing values with a
        // dash. PostgreSQL sorts NULLs last by default; NULLS FIRST puts the reading without a
        // time at the head of its series.
        PgResultPtr r =
            c->query("SELECT client, coalesce(time::text, '-'), coalesce(v::text, '-'), "
                     "coalesce(run_hours::text, '-'), coalesce(hourly_consumption::float8::text, '-') "
                     "FROM trl_readings_view ORDER BY client, time NULLS FIRST",
                     {}, error);
        QVERIFY(r);
        QStringList rows;
        for (int i = 0; i < PQntuples(r.get()); ++i) {
            QStringList f;
            for (int j = 0; j < 5; ++j)
                f << QString::fromUtf8(PQgetvalue(r.get(), i, j));
            rows << f.join(QLatin1Char('|'));
        }
        // For A, 104.5 - 100 = 4.5 over 2 hours gives 2.25; for B, 8 - 7 = 1 over 1 hour gives 1.
        // The first reading of a series has nothing before it, and "x" is no number, so these show
        // a dash. The 999 without a time gets no consumption and does not disturb its neighbours'.
        QCOMPARE(rows, QStringList({
                           "A|-|999|12|-",
                           "A|2024-01-01 00:00:00|100|10|-",
                           "A|2024-01-01 02:00:00|104.5|12|2.25",
                           "A|2024-01-01 03:00:00|-|13|-",
                           "B|2024-01-01 00:00:00|7|10|-",
                           "B|2024-01-01 01:00:00|8|11|1",
                       }));
    }

    void monthlyPartitionsAreMadeOnDemand() {
        PgTestDatabase db;
        QVERIFY(db.initSchema(Partitioning::Monthly));
        auto c = db.connect();
        PgError error;
        // The last minute of January and the first of February, to catch a month border that is
        // off by one.
        const qint64 jan = ReadingTime::minutesOf(QDate(2024, 1, 31), 23, 59);
        const qint64 feb = ReadingTime::minutesOf(QDate(2024, 2, 1), 0);
        QVERIFY(c->begin(error));
        // January is asked for twice in one call, which must not end in an attempt to create the
        // same partition twice.
        QVERIFY2(EnsurePartitions(*c, {jan, feb, jan}, error), qPrintable(error.message));
        QVERIFY(c->commit(error));
        QVERIFY2(EnsurePartitions(*c, {feb}, error), qPrintable(error.message)); // there already
        const char* insert =
            "INSERT INTO trl_readings (client, address, meter, diameter, run_hours, reading_time, "
            "v, vrev, note, time) VALUES ('A','','1','','','t','1','','', $1)";
        QVERIFY(c->query(insert, {TimestampText(jan)}, error));
        QVERIFY(c->query(insert, {TimestampText(feb)}, error));
        // A null QByteArray is sent as SQL NULL, so this reading has no month and lands in the
        // default partition.
        QVERIFY(c->query(insert, {QByteArray()}, error));
        QCOMPARE(value(*c, "SELECT string_agg(tableoid::regclass::text || '=' || coalesce(time::text, ''), "
                           "',' ORDER BY time NULLS "
                           "FIRST) FROM trl_readings"),
                 QByteArray("trl_readings_default=,trl_readings_2024_01=2024-01-31 23:59:00,"
                            "trl_readings_2024_02=2024-02-01 00:00:00"));
        // One reading, one row, also for readings without a time in the default partition.
        QVERIFY(!c->query(insert, {QByteArray()}, error));
        // 23505 is PostgreSQL's unique violation. An ordinary unique index treats NULLs as
        // distinct and would let the second row in, so the schema has to count two missing times
        // as equal.
        QCOMPARE(error.sqlState, QStringLiteral("23505"));
        // Plain stores have nothing to make.
        PgTestDatabase plain;
        QVERIFY(plain.initSchema());
        QVERIFY2(EnsurePartitions(*plain.connect(), {jan}, error), qPrintable(error.message));
    }

    void copyCarriesEveryByteOfATextBothWays() {
        PgTestDatabase db;
        auto c = db.connect();
        PgError error;
        QVERIFY(c->exec("CREATE TABLE t (n int, s text)", error));
        // These are the characters with a meaning in COPY's text format: tab ends a field, newline
        // a row, backslash starts an escape, \N is NULL and a lone \. ends the data. The empty
        // string must stay apart from NULL, and the Cyrillic text checks multi-byte characters.
        const QList<QByteArray> texts = {"plain", "tab\there", "line\nend\r\n", "back\\slash\\N",
                                         "\\.",   "",          "Иванов П.С."};
        int n = 0;
        QVERIFY2(c->copyIn(
                     "COPY t (n, s) FROM STDIN",
                     [&](QByteArray& out) {
                         out += QByteArray::number(n) + '\t';
                         appendCopyField(out, texts[n]);
                         out += '\n';
                         // The result says whether more rows follow. The last call appends its row
                         // and returns false, and that row must still be sent.
                         return ++n < texts.size();
                     },
                     error),
                 qPrintable(error.message));
        // The parameter does not pass through the COPY escaping, so this shows that the server
        // holds the true text. The round trip alone would also succeed if escaping and unescaping
        // were wrong in matching ways.
        QCOMPARE(value(*c, "SELECT count(*) FROM t WHERE s = $1", {"back\\slash\\N"}), QByteArray("1"));
        QList<QByteArray> back;
        QVERIFY(c->copyOut(
            "COPY (SELECT s FROM t ORDER BY n) TO STDOUT",
            [&](QByteArrayView row) { back << unescapeCopyField(row); }, error));
        QCOMPARE(back, texts);
    }
};

QTEST_GUILESS_MAIN(TestPgSchema)
#include "tst_pgschema.moc"
