#include "pgwrites.h"

#include "pgschema.h"
#include "readingtime.h"

#include <libpq-fe.h>

#include <optional>
#include <string>
#include <unordered_map>

const char* const kStoreReadOnlyMessage = "the store is read-only: nothing was written";

namespace {

// A merge meets another writer's readings or locks at most this many times before it gives up.
constexpr int kMostAttempts = 50;

// SQLSTATEs of a server that takes no writes: a read-only transaction (a hot standby, or
// default_transaction_read_only) and a role without the privilege.
bool refusedAsReadOnly(const PgError& e) {
    return e.readOnly || e.sqlState == QLatin1String("25006") || e.sqlState == QLatin1String("42501");
}

// Another writer came in the way: a deadlock the server broke by failing this statement.
bool lostToAnotherWriter(const PgError& e) {
    return e.sqlState == QLatin1String("40P01") || e.sqlState == QLatin1String("40001");
}

// The failure of a write as the operator reads it; the transaction is rolled back (or was, with the
// connection).
bool writeFailed(PgError& error, const QString& what) {
    if (refusedAsReadOnly(error)) {
        error.readOnly = true;
        error.message =
            QString::fromLatin1(kStoreReadOnlyMessage) + QStringLiteral(" (") + error.message + u')';
    } else {
        error.message = what + QStringLiteral(": ") + error.message;
    }
    return false;
}

// A connection lost on the commit leaves it unknown whether the server committed: all or nothing, but
// which cannot be said.
bool commit(PgTransaction& t, PgError& error, const QString& what) {
    if (t.commit(error)) return true;
    if (!error.connectionLost) return writeFailed(error, what);
    error.message = QStringLiteral("the connection to the store was lost on the commit: the change is "
                                   "either all written or not at all (%1)")
                        .arg(error.message);
    return false;
}

// Fails at once, before anything is asked or sent, where the server or the role takes no writes: an
// empty write of each kind to each table is checked for the privilege and for a read-only transaction.
bool probeWrites(PgConnection& c, PgError& e) {
    static const char* const probes[] = {
        "INSERT INTO trl_readings (seq) SELECT 0 WHERE false",
        "UPDATE trl_readings SET note = note WHERE false",
        "DELETE FROM trl_readings WHERE false",
        "INSERT INTO trl_meters (first_seq) SELECT 0 WHERE false",
        "UPDATE trl_meters SET diameter = diameter WHERE false",
        "DELETE FROM trl_meters WHERE false",
    };
    for (const char* sql : probes)
        if (!c.exec(sql, e)) return false;
    return true;
}

qint64 countOf(const PgResultPtr& r) {
    return QByteArray(PQcmdTuples(r.get())).toLongLong();
}

qint64 firstValue(const PgResultPtr& r) {
    return PQntuples(r.get()) > 0 ? QByteArray(PQgetvalue(r.get(), 0, 0)).toLongLong() : 0;
}

// The meter list's rows (trl_meters) of the groups in trl_touched, made right again after readings of
// them were added, changed or deleted: each group's first reading in store order, or no row when none
// is left. The groups' rows are locked first, in one order for every writer, so that a writer adding
// to a group meanwhile finds its first reading only after this one has committed.
bool refreshMeterGroups(PgConnection& c, PgError& e) {
    return c.exec("INSERT INTO trl_meters (client, meter, address, diameter, first_seq) "
                  "SELECT DISTINCT client, meter, address, '', 0 FROM trl_touched "
                  "ORDER BY client, meter, address "
                  "ON CONFLICT (client, meter, address) DO UPDATE SET diameter = trl_meters.diameter",
                  e) &&
           c.exec("WITH f AS ("
                  " SELECT g.client, g.meter, g.address, x.diameter, x.time, x.seq"
                  " FROM (SELECT DISTINCT client, meter, address FROM trl_touched) g"
                  " LEFT JOIN LATERAL ("
                  "  SELECT u.diameter, u.time, u.seq FROM ("
                  "   (SELECT r.diameter, r.time, r.seq FROM trl_readings r WHERE r.meter = g.meter"
                  "    AND r.client = g.client AND r.address = g.address AND r.time IS NULL"
                  "    ORDER BY r.seq LIMIT 1)"
                  "   UNION ALL"
                  "   (SELECT r.diameter, r.time, r.seq FROM trl_readings r WHERE r.meter = g.meter"
                  "    AND r.client = g.client AND r.address = g.address AND r.time IS NOT NULL"
                  "    ORDER BY r.time, r.seq LIMIT 1)"
                  "  ) u ORDER BY u.time NULLS FIRST, u.seq LIMIT 1"
                  " ) x ON true),"
                  " kept AS (UPDATE trl_meters m SET diameter = f.diameter, first_time = f.time,"
                  "  first_seq = f.seq FROM f WHERE f.seq IS NOT NULL AND m.client = f.client"
                  "  AND m.meter = f.meter AND m.address = f.address)"
                  " DELETE FROM trl_meters m USING f WHERE f.seq IS NULL AND m.client = f.client"
                  " AND m.meter = f.meter AND m.address = f.address",
                  e);
}

bool makeTouchedTable(PgConnection& c, PgError& e) {
    return c.exec("CREATE TEMP TABLE trl_touched (client text, meter text, address text) ON COMMIT DROP", e);
}

// The minutes of each imported reading whose time text is a time.
std::vector<std::optional<qint64>> importedTimes(const TDataBD& imported, std::vector<qint64>& minutes) {
    const ReadingTime::ReferenceYearScope year;
    std::vector<std::optional<qint64>> times;
    times.reserve(imported.Records.size());
    for (const TDataRecord& r : imported.Records) {
        times.push_back(ReadingTime::parseMinutes(r.ReadingTime.view()));
        if (times.back()) minutes.push_back(*times.back());
    }
    return times;
}

// The imported readings as rows of trl_import: their place in the import, the nine texts, the
// repeat (the n-th imported reading with the same meter and time text) and the time when the text is
// one.
bool sendImported(PgConnection& c, const TDataBD& imported, const std::vector<std::optional<qint64>>& times,
                  PgError& e) {
    if (!c.exec("CREATE TEMP TABLE trl_import (ord integer, client text, address text, meter text,"
                " diameter text, run_hours text, reading_time text, v text, vrev text, note text,"
                " repeat integer, time timestamp, seq bigint, matched boolean NOT NULL DEFAULT false)"
                " ON COMMIT DROP",
                e))
        return false;
    std::unordered_map<std::string, int> repeats;
    repeats.reserve(imported.Records.size());
    static constexpr Field kTexts[] = {Field::Client,   Field::Address,       Field::MeterNumber,
                                       Field::Diameter, Field::RunHours,      Field::ReadingTime,
                                       Field::Volume,   Field::ReverseVolume, Field::Note};
    size_t next = 0;
    const auto produce = [&](QByteArray& out) {
        if (next == imported.Records.size()) return false;
        for (const size_t end = std::min(imported.Records.size(), next + 1000); next < end; ++next) {
            const TDataRecord& r = imported.Records[next];
            std::string key(1, char(r.MeterNumber.length));
            key.append(r.MeterNumber.bytes, r.MeterNumber.length)
                .append(r.ReadingTime.bytes, r.ReadingTime.length);
            const int repeat = repeats[key]++;
            out += QByteArray::number(qulonglong(next));
            for (Field f : kTexts) {
                out += '\t';
                appendCopyField(out, r.utf8View(f));
            }
            out += '\t' + QByteArray::number(repeat) + '\t';
            out += times[next] ? TimestampText(*times[next]) : QByteArray("\\N");
            out += '\n';
        }
        return true;
    };
    return c.copyIn("COPY trl_import (ord, client, address, meter, diameter, run_hours, reading_time, v,"
                    " vrev, note, repeat, time) FROM STDIN",
                    produce, e) &&
           c.exec("ANALYZE trl_import", e);
}

// The imported readings that match a stored one (marked), and how many.
bool markMatches(PgConnection& c, int& matches, PgError& e) {
    const PgResultPtr r =
        c.query("UPDATE trl_import i SET matched = true FROM trl_readings r"
                " WHERE r.meter = i.meter AND r.reading_time = i.reading_time AND r.repeat = 0",
                {}, e);
    if (!r) return false;
    matches = int(countOf(r));
    return true;
}

// Each matched stored reading takes the texts of the last imported reading that matches it, in place
// (its seq, and so its place in store order, stays). The rows are locked in one order for every
// writer first; the groups they leave and join are noted for the meter list.
bool replaceMatched(PgConnection& c, PgError& e) {
    return c.exec(
               "INSERT INTO trl_touched SELECT r.client, r.meter, r.address FROM trl_readings r"
               " JOIN trl_import i ON r.meter = i.meter AND r.reading_time = i.reading_time AND r.repeat = 0"
               " WHERE i.matched ORDER BY r.meter, r.reading_time FOR UPDATE OF r",
               e) &&
           c.exec("WITH changed AS (UPDATE trl_readings r SET client = s.client, address = s.address,"
                  "  diameter = s.diameter, run_hours = s.run_hours, v = s.v, vrev = s.vrev, note = s.note"
                  "  FROM (SELECT DISTINCT ON (meter, reading_time) * FROM trl_import WHERE matched"
                  "   ORDER BY meter, reading_time, ord DESC) s"
                  "  WHERE r.meter = s.meter AND r.reading_time = s.reading_time AND r.repeat = 0"
                  "  RETURNING r.client, r.meter, r.address)"
                  " INSERT INTO trl_touched SELECT * FROM changed",
                  e);
}

// Appends the readings that matched nothing, numbered in import order after every stored one. They
// are inserted in key order, the same for every writer, so that two writers storing the same new
// readings wait for one another instead of locking each other out. A reading another writer has stored
// since the matches were found is not inserted: `inserted` then falls short.
bool appendUnmatched(PgConnection& c, qint64& inserted, PgError& e) {
    if (!c.exec("UPDATE trl_import i SET seq = n.seq FROM (SELECT ord, nextval('trl_reading_seq') AS seq"
                " FROM (SELECT ord FROM trl_import WHERE NOT matched ORDER BY ord OFFSET 0) o) n"
                " WHERE i.ord = n.ord",
                e))
        return false;
    const PgResultPtr r = c.query(
        "WITH added AS (INSERT INTO trl_readings (seq, client, address, meter, diameter, run_hours,"
        "  reading_time, v, vrev, note, repeat, time)"
        "  SELECT seq, client, address, meter, diameter, run_hours, reading_time, v, vrev, note, repeat,"
        "  time FROM trl_import WHERE NOT matched ORDER BY meter, reading_time, repeat"
        "  ON CONFLICT DO NOTHING RETURNING client, meter, address),"
        " groups AS (INSERT INTO trl_touched SELECT DISTINCT client, meter, address FROM added)"
        " SELECT count(*) FROM added",
        {}, e);
    if (!r) return false;
    inserted = firstValue(r);
    return true;
}

enum class Attempt { Done, Again, Failed };

// One try of the merge's writes, inside the savepoint: Again when another writer came in the way.
Attempt writeMerge(PgConnection& c, const MergeOutcome& outcome, qint64& inserted, PgError& e) {
    const auto failed = [&e] { return lostToAnotherWriter(e) ? Attempt::Again : Attempt::Failed; };
    if (outcome.answer == MergeAnswer::Replace && outcome.matches > 0 && !replaceMatched(c, e))
        return failed();
    if (!appendUnmatched(c, inserted, e)) return failed();
    if (inserted < outcome.imported - outcome.matches) return Attempt::Again;
    if (!refreshMeterGroups(c, e)) return failed();
    return Attempt::Done;
}

} // namespace

bool MergeIntoStore(PgConnection& c, const TDataBD& imported, MergePolicy policy, Dialogs& dialogs,
                    MergeOutcome& outcome, PgError& error) {
    outcome = MergeOutcome();
    outcome.imported = imported.Count();
    const QString what = QStringLiteral("the readings were not written to the store");
    if (!CheckSchema(c, error)) return false;
    std::vector<qint64> minutes;
    const std::vector<std::optional<qint64>> times = importedTimes(imported, minutes);
    // The months' partitions come first, in a transaction of their own: one made takes the readings table
    // to itself until its commit (and waits for the writers that hold it), which must neither wait on this
    // merge's locks nor last while the question waits for the operator. An empty partition left by a merge
    // that then fails does no harm.
    {
        PgTransaction partitions(c);
        if (!partitions.begin(error) || !EnsurePartitions(c, minutes, error) || !partitions.commit(error))
            return writeFailed(error, what);
    }
    PgTransaction t(c);
    if (!t.begin(error) || !probeWrites(c, error) || !sendImported(c, imported, times, error) ||
        !makeTouchedTable(c, error))
        return writeFailed(error, what);
    {
        const PgResultPtr r = c.query("SELECT count(*) FROM trl_readings", {}, error);
        if (!r) return writeFailed(error, what);
        outcome.existing = firstValue(r);
    }
    bool answered = false;
    if (!c.exec("SAVEPOINT trl_merge", error)) return writeFailed(error, what);
    for (int attempt = 1;; ++attempt) {
        if (!markMatches(c, outcome.matches, error)) return writeFailed(error, what);
        // Asked once: readings another writer stored meanwhile are settled by the answer already given.
        if (outcome.matches > 0 && !answered) {
            outcome.answer = SettleMatches(policy, outcome, dialogs);
            answered = true;
        }
        if (outcome.matches > 0 && outcome.answer == MergeAnswer::Cancel) return true;
        qint64 inserted = 0;
        const Attempt a = writeMerge(c, outcome, inserted, error);
        if (a == Attempt::Failed) return writeFailed(error, what);
        if (a == Attempt::Done) {
            outcome.appended = int(inserted);
            outcome.replaced = outcome.answer == MergeAnswer::Replace ? outcome.matches : 0;
            break;
        }
        if (attempt == kMostAttempts) {
            error = PgError{QStringLiteral("other writers kept storing the same readings"), {}, false, false};
            return writeFailed(error, what);
        }
        if (!c.exec("ROLLBACK TO SAVEPOINT trl_merge", error)) return writeFailed(error, what);
    }
    return commit(t, error, what);
}

bool DeleteStoredReading(PgConnection& c, QByteArrayView readingTime, QByteArrayView client,
                         QByteArrayView meter, PgError& error) {
    const QString what = QStringLiteral("the reading was not deleted from the store");
    if (!CheckSchema(c, error)) return false;
    PgTransaction t(c);
    if (!t.begin(error) || !probeWrites(c, error)) return writeFailed(error, what);
    const QList<QByteArray> key = {meter.toByteArray(), client.toByteArray(), readingTime.toByteArray()};
    // The first of them in store order, as the file store's DeleteReading finds it.
    const PgResultPtr r = c.query("DELETE FROM trl_readings WHERE seq = (SELECT seq FROM trl_readings"
                                  " WHERE meter = $1 AND client = $2 AND reading_time = $3"
                                  " ORDER BY time NULLS FIRST, seq LIMIT 1 FOR UPDATE)"
                                  " AND meter = $1 RETURNING repeat, address",
                                  key, error);
    if (!r) return writeFailed(error, what);
    if (PQntuples(r.get()) == 0) return commit(t, error, what);
    const QList<QByteArray> later = {meter.toByteArray(), readingTime.toByteArray(),
                                     QByteArray(PQgetvalue(r.get(), 0, 0))};
    const QList<QByteArray> group = {client.toByteArray(), meter.toByteArray(),
                                     QByteArray(PQgetvalue(r.get(), 0, 1))};
    // The readings with the same meter and time after it move up one repeat, so that the next of them
    // is the one a match finds. Through the negatives, as the key is checked row by row.
    const bool ok = c.query("UPDATE trl_readings SET repeat = -repeat WHERE meter = $1 AND reading_time = $2"
                            " AND repeat > $3::integer",
                            later, error) &&
                    c.query("UPDATE trl_readings SET repeat = -repeat - 1 WHERE meter = $1"
                            " AND reading_time = $2 AND repeat < 0",
                            later.mid(0, 2), error) &&
                    makeTouchedTable(c, error) &&
                    c.query("INSERT INTO trl_touched VALUES ($1, $2, $3)", group, error) &&
                    refreshMeterGroups(c, error);
    return ok ? commit(t, error, what) : writeFailed(error, what);
}

bool DeleteStoredMeter(PgConnection& c, QByteArrayView meter, PgError& error) {
    const QString what = QStringLiteral("the meter's readings were not deleted from the store");
    if (!CheckSchema(c, error)) return false;
    PgTransaction t(c);
    const QList<QByteArray> key = {meter.toByteArray()};
    const bool ok = t.begin(error) && probeWrites(c, error) &&
                    c.query("DELETE FROM trl_readings WHERE meter = $1", key, error) &&
                    c.query("DELETE FROM trl_meters WHERE meter = $1", key, error);
    return ok ? commit(t, error, what) : writeFailed(error, what);
}

bool StoredMoments(PgConnection& c, qint64 fromMinutes, qint64 toMinutes, QSet<QString>& held,
                   PgError& error) {
    if (!CheckSchema(c, error)) return false;
    const PgResultPtr r = c.query("SELECT meter, reading_time FROM trl_readings"
                                  " WHERE time >= $1::timestamp AND time <= $2::timestamp",
                                  {TimestampText(fromMinutes), TimestampText(toMinutes)}, error);
    if (!r) return false;
    const int rows = PQntuples(r.get());
    held.reserve(held.size() + rows);
    for (int k = 0; k < rows; ++k)
        held.insert(QString::fromUtf8(PQgetvalue(r.get(), k, 0)) + u'\t' +
                    QString::fromUtf8(PQgetvalue(r.get(), k, 1)));
    return true;
}
