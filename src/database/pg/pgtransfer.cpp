#include "pgtransfer.h"

#include "pgschema.h"
#include "readingtime.h"

#include <QHash>
#include <algorithm>
#include <optional>
#include <vector>

namespace {

bool fail(PgError& error, const QString& what) {
    error.message = what + QStringLiteral(": ") + error.message;
    return false;
}

// The nine stored texts in the file's order, as the store's columns.
const char* const kTextColumns = "client, address, meter, diameter, run_hours, reading_time, v, vrev, note";

constexpr Field kStoredFields[] = {Field::Client,   Field::Address,       Field::MeterNumber,
                                   Field::Diameter, Field::RunHours,      Field::ReadingTime,
                                   Field::Volume,   Field::ReverseVolume, Field::Note};

} // namespace

namespace {

// What a push sends: per reading its time and its repeat (the n-th reading of its meter at its reading
// time text, counted in the database's order), and per series and address the reading that comes first
// in store order.
struct PushPlan {
    std::vector<qint64> minutes; // -1: no real time
    std::vector<qint32> repeats;
    std::vector<qint64> firsts;
};

PushPlan planPush(const TDataBD& db) {
    PushPlan plan;
    const size_t n = db.Records.size();
    plan.minutes.assign(n, -1);
    plan.repeats.resize(n);
    const ReadingTime::ReferenceYearScope year;
    QHash<QByteArray, qint32> seen;
    QHash<QByteArray, qint64> first;
    for (size_t i = 0; i < n; ++i) {
        const TDataRecord& r = db.Records[i];
        // A sorted database has its times computed already, and the readings of one reading time text
        // (of one time) lie together: the count of repeats starts afresh at each time, so that it never
        // holds more than one time's readings.
        if (db.Sorted) {
            if (r.hasTime()) plan.minutes[i] = r.Minutes;
            if (i > 0 && plan.minutes[i] != plan.minutes[i - 1]) seen.clear();
        } else if (const auto m = ReadingTime::parseMinutes(r.ReadingTime.view())) {
            plan.minutes[i] = *m;
        }
        QByteArray key = r.MeterNumber.toUtf8();
        key += '\0';
        key += r.ReadingTime.view();
        plan.repeats[i] = seen[key]++;
        QByteArray series = r.Client + '\0' + r.MeterNumber.toUtf8() + '\0' + r.Address;
        auto it = first.find(series);
        if (it == first.end())
            first.insert(series, qint64(i));
        else if (plan.minutes[i] < plan.minutes[size_t(*it)])
            *it = qint64(i);
    }
    plan.firsts.reserve(size_t(first.size()));
    for (qint64 i : std::as_const(first))
        plan.firsts.push_back(i);
    return plan;
}

// One row of the COPY: the texts, repeat, time, and the seq when one is given (else the server's).
void appendReadingRow(QByteArray& out, const TDataRecord& r, qint32 repeat, qint64 minutes,
                      std::optional<qint64> seq) {
    for (Field f : kStoredFields) {
        appendCopyField(out, r.utf8View(f));
        out += '\t';
    }
    out += QByteArray::number(repeat);
    out += '\t';
    if (minutes >= 0)
        out += TimestampText(minutes);
    else
        out += "\\N";
    if (seq) out += '\t' + QByteArray::number(*seq);
    out += '\n';
}

// The readings in the order of the meter index (meter, client, time), so that a meter's history lies
// together on the server's disk and a year of it is read from a few pages rather than one page a reading.
std::vector<qint32> seriesOrder(const TDataBD& db, const PushPlan& plan) {
    std::vector<qint32> order(db.Records.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = qint32(i);
    std::stable_sort(order.begin(), order.end(), [&](qint32 a, qint32 b) {
        const TDataRecord& x = db.Records[size_t(a)];
        const TDataRecord& y = db.Records[size_t(b)];
        if (const int c = x.MeterNumber.view().compare(y.MeterNumber.view())) return c < 0;
        if (const int c = QByteArrayView(x.Client).compare(QByteArrayView(y.Client))) return c < 0;
        return plan.minutes[size_t(a)] < plan.minutes[size_t(b)];
    });
    return order;
}

// COPY of the readings into `table` (the text columns, repeat, time), in the database's order, or in
// `order` with the seq `firstSeq` + the reading's place in the database.
bool copyReadings(PgConnection& conn, const QByteArray& table, const TDataBD& db, const PushPlan& plan,
                  const std::function<void(qint64, qint64)>& progress, PgError& error,
                  const std::vector<qint32>* order = nullptr, qint64 firstSeq = 0) {
    const qint64 total = db.Count();
    const qint64 step = qMax<qint64>(1, total / 100);
    qint64 next = 0;
    const QByteArray sql =
        "COPY " + table + " (" + kTextColumns + ", repeat, time" + (order ? ", seq" : "") + ") FROM STDIN";
    return conn.copyIn(
        sql.constData(),
        [&](QByteArray& out) {
            for (const qint64 end = qMin(total, next + 4096); next < end; ++next) {
                const size_t i = order ? size_t((*order)[size_t(next)]) : size_t(next);
                appendReadingRow(out, db.Records[i], plan.repeats[i], plan.minutes[i],
                                 order ? std::optional<qint64>(firstSeq + qint64(i)) : std::nullopt);
                if (progress && (next + 1) % step == 0) progress(next + 1, total);
            }
            return next < total;
        },
        error);
}

// Takes `count` consecutive seq numbers for readings written in an order of their own. Writers take theirs
// one by one while they hold the readings table; the table is taken for the moment it takes to skip the
// sequence past the block, so that none of them can be inside it.
bool reserveSeqs(PgConnection& conn, qint64 count, qint64& first, PgError& error) {
    PgTransaction tx(conn);
    if (!tx.begin(error) || !conn.exec("LOCK TABLE trl_readings IN SHARE ROW EXCLUSIVE MODE", error))
        return false;
    PgResultPtr r =
        conn.query("SELECT setval('trl_reading_seq', nextval('trl_reading_seq') + $1 - 1) - $1 + 1",
                   {QByteArray::number(count)}, error);
    if (!r) return false;
    first = QByteArray(PQgetvalue(r.get(), 0, 0)).toLongLong();
    return tx.commit(error);
}

} // namespace

bool PushDatabase(PgConnection& conn, const TDataBD& db, const std::function<void(qint64, qint64)>& progress,
                  qint64& added, PgError& error) {
    const QString what = QStringLiteral("cannot push the readings to the store");
    added = 0;
    const PushPlan plan = planPush(db);
    const std::vector<qint32> order = seriesOrder(db, plan);
    qint64 firstSeq = 0;
    if (db.Count() > 0 && !reserveSeqs(conn, db.Count(), firstSeq, error)) return fail(error, what);
    PgTransaction tx(conn);
    if (!tx.begin(error)) return fail(error, what);
    {
        std::vector<qint64> timed;
        for (qint64 m : plan.minutes)
            if (m >= 0) timed.push_back(m);
        if (!EnsurePartitions(conn, timed, error)) return false;
    }
    // The first reading of each series and address that this push sends, to find in the store afterwards.
    if (!conn.exec(
            "CREATE TEMP TABLE trl_push_firsts (meter text COLLATE \"C\", reading_time text COLLATE \"C\", "
            "repeat integer) ON COMMIT DROP",
            error))
        return fail(error, what);
    size_t nextFirst = 0;
    if (!conn.copyIn(
            "COPY trl_push_firsts FROM STDIN",
            [&](QByteArray& out) {
                for (; nextFirst < plan.firsts.size() && out.size() < (1 << 20); ++nextFirst) {
                    const size_t i = size_t(plan.firsts[nextFirst]);
                    const TDataRecord& r = db.Records[i];
                    appendCopyField(out, r.MeterNumber.view());
                    out += '\t';
                    appendCopyField(out, r.ReadingTime.view());
                    out += '\t' + QByteArray::number(plan.repeats[i]) + '\n';
                }
                return nextFirst < plan.firsts.size();
            },
            error))
        return fail(error, what);

    // Most pushes go to a store that holds none of their readings: they are copied straight in, meter by
    // meter, each taking the seq of its place in the database (store order follows the file's). When some are
    // there already (the same meter, reading time and repeat), the copy stops at the first of them and the
    // readings go through a table of their own, from which only the new ones are taken, still in that order.
    qint64 count = 0;
    if (!conn.exec("SAVEPOINT trl_push_direct", error)) return fail(error, what);
    if (copyReadings(conn, "trl_readings", db, plan, progress, error, &order, firstSeq)) {
        if (!conn.exec("RELEASE SAVEPOINT trl_push_direct", error)) return fail(error, what);
        count = db.Count();
        const QByteArray sql =
            "WITH ins AS (SELECT r.client, r.meter, r.address, r.diameter, r.time, r.seq "
            "FROM trl_push_firsts f JOIN trl_readings r USING (meter, reading_time, repeat))\n" +
            MeterUpsertSql("ins");
        if (!conn.exec(sql.constData(), error)) return fail(error, what);
    } else {
        if (error.sqlState != QLatin1String("23505")) return fail(error, what);
        if (!conn.exec("ROLLBACK TO SAVEPOINT trl_push_direct", error) ||
            !conn.exec("CREATE TEMP TABLE trl_push (ord bigserial, client text, address text, meter text, "
                       "diameter text, run_hours text, reading_time text, v text, vrev text, note text, "
                       "repeat integer, time timestamp) ON COMMIT DROP",
                       error) ||
            !copyReadings(conn, "trl_push", db, plan, progress, error))
            return fail(error, what);
        const QByteArray sql =
            QByteArray("WITH ins AS (\n  INSERT INTO trl_readings (seq, ") + kTextColumns +
            ", repeat, time)\n  SELECT nextval('trl_reading_seq'), " + kTextColumns +
            ", repeat, time FROM trl_push ORDER BY ord\n"
            "  ON CONFLICT DO NOTHING\n  RETURNING client, meter, address, diameter, time, seq),\n"
            "m AS (" +
            MeterUpsertSql("ins") + ")\nSELECT count(*) FROM ins";
        PgResultPtr r = conn.query(sql.constData(), {}, error);
        if (!r) return fail(error, what);
        count = QByteArray(PQgetvalue(r.get(), 0, 0)).toLongLong();
    }
    if (!tx.commit(error)) return fail(error, what);
    added = count;
    return true;
}

bool PullDatabase(PgConnection& conn, TDataBD& db, PgError& error) {
    ClearDatabase(db);
    QByteArray field;
    const QByteArray sql = QByteArray("COPY (SELECT ") + kTextColumns +
                           " FROM trl_readings ORDER BY time NULLS FIRST, seq) TO STDOUT";
    bool wellFormed = true;
    const bool ok = conn.copyOut(
        sql.constData(),
        [&](QByteArrayView row) {
            TDataRecord r;
            qsizetype from = 0;
            int n = 0;
            for (Field f : kStoredFields) {
                const qsizetype tab = row.indexOf('\t', from);
                const qsizetype end = tab < 0 ? row.size() : tab;
                r.setText(f, unescapeCopyField(row.sliced(from, end - from)));
                ++n;
                if (tab < 0) break;
                from = tab + 1;
            }
            if (n != int(std::size(kStoredFields))) wellFormed = false;
            db.Records.push_back(std::move(r));
        },
        error);
    if (!ok) {
        ClearDatabase(db);
        return fail(error, QStringLiteral("cannot read the readings from the store"));
    }
    if (!wellFormed) {
        ClearDatabase(db);
        error = {};
        error.message =
            QStringLiteral("cannot read the readings from the store: a row came with too few fields");
        return false;
    }
    db.changed();
    // The store's order is already the program's: the stable sort keeps it.
    SortByTime(db);
    return true;
}

bool ReadStatus(PgConnection& conn, StoreStatus& status, PgError& error) {
    const QString what = QStringLiteral("cannot read the store's status");
    status = {};
    PGconn* raw = conn.raw();
    const int v = PQserverVersion(raw);
    status.server = QStringLiteral("%1, database %2 (PostgreSQL %3.%4)")
                        .arg(QString::fromUtf8(PQhost(raw)), QString::fromUtf8(PQdb(raw)))
                        .arg(v / 10000)
                        .arg(v % 10000);
    if (!ReadSchemaVersion(conn, status.schemaVersion, error)) return fail(error, what);
    if (!CheckSchema(conn, error)) return false;
    PgResultPtr r = conn.query("SELECT (SELECT count(*) FROM trl_readings), "
                               "(SELECT count(*) FROM (SELECT DISTINCT client, meter FROM trl_meters) s), "
                               "(SELECT to_char(min(time), 'DD.MM.YY HH24:MI') FROM trl_readings), "
                               "(SELECT to_char(max(time), 'DD.MM.YY HH24:MI') FROM trl_readings)",
                               {}, error);
    if (!r) return fail(error, what);
    status.readings = QByteArray(PQgetvalue(r.get(), 0, 0)).toLongLong();
    status.meters = QByteArray(PQgetvalue(r.get(), 0, 1)).toLongLong();
    status.first = QString::fromUtf8(PQgetvalue(r.get(), 0, 2));
    status.last = QString::fromUtf8(PQgetvalue(r.get(), 0, 3));
    return true;
}
