#include "pgschema.h"

#include "readingtime.h"

#include <QDate>
#include <cstdio>
#include <set>

namespace {

// Every init and every partition made takes this lock for the rest of its transaction, so that two at once
// wait for each other instead of failing on what the other made.
const char* const kLockSql = "SELECT pg_advisory_xact_lock(hashtext('trl readings schema'))";

// A plain decimal number with a point or a comma, else NULL. The program parses times itself; numbers
// are parsed here only for the generated columns other tools read. Not STRICT, so that the server
// inlines it into the generated columns instead of calling it three times a row. Every text column
// compares byte for byte (COLLATE "C"), as the program compares texts, whatever the database's locale.
const char* const kNumberFunction = R"SQL(
CREATE FUNCTION trl_number(t text) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  SELECT CASE WHEN t ~ '^[+-]?([0-9]+([.,][0-9]*)?|[.,][0-9]+)$' THEN replace(t, ',', '.')::numeric END
$$;
CREATE TABLE trl_schema (version integer NOT NULL);
CREATE SEQUENCE trl_reading_seq;
)SQL";

const char* const kReadingColumns = R"SQL(
  seq bigint NOT NULL DEFAULT nextval('trl_reading_seq'),
  client text COLLATE "C" NOT NULL, address text COLLATE "C" NOT NULL, meter text COLLATE "C" NOT NULL,
  diameter text COLLATE "C" NOT NULL, run_hours text COLLATE "C" NOT NULL, reading_time text COLLATE "C" NOT NULL,
  v text COLLATE "C" NOT NULL, vrev text COLLATE "C" NOT NULL, note text COLLATE "C" NOT NULL,
  repeat integer NOT NULL DEFAULT 0,
  time timestamp,
  v_num numeric GENERATED ALWAYS AS (trl_number(v)) STORED,
  vrev_num numeric GENERATED ALWAYS AS (trl_number(vrev)) STORED,
  run_hours_num numeric GENERATED ALWAYS AS (trl_number(run_hours)) STORED,
)SQL";

// Readings without a real time have a NULL time: in the partitioned form they live in the default
// partition, and NULLS NOT DISTINCT keeps them unique there too.
const char* const kPlainTail = "  UNIQUE (meter, reading_time, repeat)\n);\n";
const char* const kPartitionedTail =
    "  UNIQUE NULLS NOT DISTINCT (meter, reading_time, repeat, time)\n) PARTITION BY RANGE (time);\n"
    "CREATE TABLE trl_readings_default PARTITION OF trl_readings DEFAULT;\n";

const char* const kRest = R"SQL(
CREATE INDEX trl_readings_series ON trl_readings (meter, client, time, seq);
CREATE INDEX trl_readings_time ON trl_readings (time);
CREATE TABLE trl_meters (
  client text COLLATE "C", meter text COLLATE "C", address text COLLATE "C", diameter text COLLATE "C" NOT NULL,
  first_time timestamp, first_seq bigint NOT NULL,
  PRIMARY KEY (client, meter, address)
);
CREATE VIEW trl_readings_view AS
SELECT client, address, meter, time, v_num AS v, vrev_num AS vrev, run_hours_num AS run_hours,
       (v_num - lag(v_num) OVER w)
         / NULLIF(EXTRACT(EPOCH FROM time - lag(time) OVER w) / 3600, 0) AS hourly_consumption
FROM trl_readings
WINDOW w AS (PARTITION BY client, meter, time IS NULL ORDER BY time, seq);
)SQL";

// Version 2: the readings whose time text is not what the program writes for their time (changed by hand,
// see the README), found at once, so that gaps can be counted from the time index alone. to_char with
// these fields depends on nothing but its arguments, so the wrapper may say IMMUTABLE.
const char* const kVersion2 = R"SQL(
CREATE FUNCTION trl_time_text(t timestamp) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT to_char(t, 'DD.MM.YY HH24:MI') $$;
CREATE INDEX trl_readings_odd_time ON trl_readings (time) WHERE reading_time <> trl_time_text(time);
)SQL";

bool fail(PgError& error, const QString& what) {
    error.message = what + QStringLiteral(": ") + error.message;
    return false;
}

bool newerSchema(int version, PgError& error) {
    error = {};
    error.message = QStringLiteral("the store's schema version %1 is newer than this program knows (%2)")
                        .arg(version)
                        .arg(PgSchema::kVersion);
    return false;
}

bool isPartitioned(PgConnection& conn, bool& partitioned, PgError& error) {
    PgResultPtr r =
        conn.query("SELECT relkind FROM pg_class WHERE oid = to_regclass('trl_readings')", {}, error);
    if (!r) return false;
    partitioned = PQntuples(r.get()) == 1 && PQgetvalue(r.get(), 0, 0)[0] == 'p';
    return true;
}

QByteArray monthText(const QDate& d) {
    return QByteArray::number(d.year()) + '-' + QByteArray::number(d.month()).rightJustified(2, '0') + "-01";
}

} // namespace

QByteArray TimestampText(qint64 minutes) {
    const QDate d = ReadingTime::dateOf(minutes);
    const qint64 rest = minutes - ReadingTime::minutesOf(d, 0);
    char buf[32];
    const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:00", d.year(), d.month(), d.day(),
                                int(rest / 60), int(rest % 60));
    return QByteArray(buf, n);
}

QByteArray MeterUpsertSql(const QByteArray& source) {
    // Store order is (time NULLS FIRST, seq): a row replaces the one kept when it comes earlier.
    return "INSERT INTO trl_meters AS t (client, meter, address, diameter, first_time, first_seq)\n"
           "SELECT DISTINCT ON (client, meter, address) client, meter, address, diameter, time, seq FROM " +
           source +
           "\nORDER BY client, meter, address, time NULLS FIRST, seq\n"
           "ON CONFLICT (client, meter, address) DO UPDATE SET diameter = EXCLUDED.diameter,\n"
           "  first_time = EXCLUDED.first_time, first_seq = EXCLUDED.first_seq\n"
           "WHERE CASE WHEN EXCLUDED.first_time IS NULL THEN t.first_time IS NOT NULL OR EXCLUDED.first_seq "
           "< t.first_seq\n"
           "           WHEN t.first_time IS NULL THEN false\n"
           "           ELSE (EXCLUDED.first_time, EXCLUDED.first_seq) < (t.first_time, t.first_seq) END";
}

bool ReadSchemaVersion(PgConnection& conn, int& version, PgError& error) {
    version = 0;
    PgResultPtr r = conn.query("SELECT to_regclass('trl_schema') IS NOT NULL", {}, error);
    if (!r) return false;
    if (PQgetvalue(r.get(), 0, 0)[0] != 't') return true;
    r = conn.query("SELECT max(version) FROM trl_schema", {}, error);
    if (!r) return false;
    if (!PQgetisnull(r.get(), 0, 0)) version = atoi(PQgetvalue(r.get(), 0, 0));
    return true;
}

bool CheckSchema(PgConnection& conn, PgError& error) {
    int version = 0;
    if (!ReadSchemaVersion(conn, version, error))
        return fail(error, QStringLiteral("cannot read the store's schema"));
    if (version == 0) {
        error = {};
        error.message = QStringLiteral("the store has no readings schema: run trlctl store init");
        return false;
    }
    if (version > PgSchema::kVersion) {
        return newerSchema(version, error);
    }
    if (version < PgSchema::kVersion) {
        error = {};
        error.message =
            QStringLiteral(
                "the store's schema version %1 is older than this program's (%2): run trlctl store init")
                .arg(version)
                .arg(PgSchema::kVersion);
        return false;
    }
    return true;
}

bool InitSchema(PgConnection& conn, Partitioning partitioning, PgError& error) {
    const QString what = QStringLiteral("cannot create the readings schema");
    PgTransaction tx(conn);
    if (!tx.begin(error) || !conn.exec(kLockSql, error)) return fail(error, what);
    int version = 0;
    if (!ReadSchemaVersion(conn, version, error)) return fail(error, what);
    if (version > PgSchema::kVersion) {
        return newerSchema(version, error);
    }
    if (version == PgSchema::kVersion) {
        bool partitioned = false;
        if (!isPartitioned(conn, partitioned, error)) return fail(error, what);
        if (partitioning == Partitioning::Monthly && !partitioned) {
            error = {};
            error.message =
                QStringLiteral("the store's readings table exists and is not partitioned by month; "
                               "a partitioned store needs a database of its own");
            return false;
        }
        return tx.commit(error) || fail(error, what);
    }
    // A new store is made as version 1 was, then upgraded as an old one is.
    QByteArray sql;
    if (version == 0) {
        sql = kNumberFunction;
        sql += "CREATE TABLE trl_readings (";
        sql += kReadingColumns;
        sql += partitioning == Partitioning::Monthly ? kPartitionedTail : kPlainTail;
        sql += kRest;
        sql += "INSERT INTO trl_schema (version) VALUES (1);\n";
    }
    sql += kVersion2;
    sql += "UPDATE trl_schema SET version = " + QByteArray::number(PgSchema::kVersion) + ";\n";
    if (!conn.exec(sql.constData(), error)) return fail(error, what);
    return tx.commit(error) || fail(error, what);
}

bool EnsurePartitions(PgConnection& conn, const std::vector<qint64>& minutes, PgError& error) {
    const QString what = QStringLiteral("cannot make the monthly partitions");
    bool partitioned = false;
    if (!isPartitioned(conn, partitioned, error)) return fail(error, what);
    if (!partitioned || minutes.empty()) return true;
    std::set<QByteArray> months;
    QDate last;
    for (qint64 m : minutes) {
        const QDate d = ReadingTime::dateOf(m);
        const QDate first(d.year(), d.month(), 1);
        if (first == last) continue;
        last = first;
        months.insert(monthText(first));
    }
    auto existing = [&](std::set<QByteArray>& missing) {
        missing.clear();
        PgResultPtr r =
            conn.query("SELECT c.relname FROM pg_inherits i JOIN pg_class c ON c.oid = i.inhrelid "
                       "WHERE i.inhparent = 'trl_readings'::regclass",
                       {}, error);
        if (!r) return false;
        std::set<QByteArray> have;
        for (int i = 0; i < PQntuples(r.get()); ++i)
            have.insert(QByteArray(PQgetvalue(r.get(), i, 0)));
        for (const QByteArray& m : months)
            if (!have.count("trl_readings_" + m.left(7).replace('-', '_'))) missing.insert(m);
        return true;
    };
    std::set<QByteArray> missing;
    if (!existing(missing)) return fail(error, what);
    if (missing.empty()) return true;
    // Another writer may be making the same months: wait for it, then look again.
    if (!conn.exec(kLockSql, error) || !existing(missing)) return fail(error, what);
    for (const QByteArray& m : missing) {
        const QDate first = QDate::fromString(QString::fromLatin1(m), QStringLiteral("yyyy-MM-dd"));
        const QByteArray sql = "CREATE TABLE trl_readings_" + m.left(7).replace('-', '_') +
                               " PARTITION OF trl_readings FOR VALUES FROM ('" + m + "') TO ('" +
                               monthText(first.addMonths(1)) + "')";
        if (!conn.exec(sql.constData(), error)) return fail(error, what);
    }
    return true;
}
