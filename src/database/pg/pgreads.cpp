#include "pgreads.h"

#include "parallel.h"
#include "readingtime.h"

#include <algorithm>
#include <unordered_set>

// What a selection needs of the store, and why it is enough.
//
// One series without a period, and all series without one, are read whole. A period [start, end] needs its
// own readings and, per series, the bases of their increments (ComputeIncrements), which lie only before
// them. Each series brings its readings from w = start - 2 days to the end, and its last reading before w
// (none when it has none: its whole history is then there). On that tail of the series, every reading i of
// the period gets the bases it gets on the whole series:
//   - hourly, the latest earlier reading at least an hour (rounded) before i: the reading before w is two
//     days before i, so that base is it or a later one, all of them loaded;
//   - daily, found within the run of readings with the same day of the month that holds i: when that run
//     begins before the first loaded reading j, every reading of it up to j is over 24 hours before i, so
//     the walk through the run stops after j as it does on the whole series, and takes the same base; when
//     the run begins after j, the run and the reading before it are loaded; it cannot begin at j itself
//     with no reading of it a day before i, as j is two days before.
// Readings without a real time take no part in increments and lie outside every period. The first reading
// after the period comes too, so that a meter's first reading ever (where its gaps begin) is known to lie
// before the period or within reach.

namespace {

// Minutes since 30.12.1899 as a timestamp, exactly (no time zone comes into it).
QByteArray timestampSql(qint64 minutes) {
    return "(timestamp '1899-12-30' + interval '1 minute' * " + QByteArray::number(minutes) + ")";
}

// A timestamp expression as minutes since 30.12.1899, exactly (the store's times are whole minutes).
QByteArray minutesSql(const QByteArray& timestamp) {
    return "(date_part('epoch', " + timestamp + " - timestamp '1899-12-30')::bigint / 60)";
}

QByteArray literal(PgConnection& conn, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    char* escaped = PQescapeLiteral(conn.raw(), utf8.constData(), size_t(utf8.size()));
    if (!escaped) return "NULL"; // only when out of memory; matches nothing
    QByteArray out(escaped);
    PQfreemem(escaped);
    return out;
}

// The series a scope reads, as conditions on a reading `r` and as a list of (client, meter) rows.
struct ScopeSql {
    ScopeSql(PgConnection& conn, const ReadingScope& scope)
        : one(!scope.client.isEmpty() && !scope.meter.isEmpty()),
          series(one ? "r.client = " + literal(conn, scope.client) +
                           " AND r.meter = " + literal(conn, scope.meter)
                     : QByteArray("true")),
          seriesList(one ? "(SELECT " + literal(conn, scope.client) + " AS client, " +
                               literal(conn, scope.meter) + " AS meter)"
                         : QByteArray("(SELECT DISTINCT client, meter FROM trl_meters)")) {}
    bool one;
    QByteArray series, seriesList;
};

bool failed(PgError& error, const char* what) {
    error.message = QString::fromUtf8(what) + QStringLiteral(": ") + error.message;
    return false;
}

// The fields of one COPY text row, split at its TABs (a TAB inside a field comes escaped), or of a list
// the server joined with another separator.
void splitRow(QByteArrayView row, std::vector<QByteArrayView>& fields, char separator = '\t') {
    fields.clear();
    qsizetype from = 0;
    for (;;) {
        const qsizetype tab = row.indexOf(separator, from);
        if (tab < 0) {
            fields.push_back(row.sliced(from));
            return;
        }
        fields.push_back(row.sliced(from, tab - from));
        from = tab + 1;
    }
}

// The texts a read takes: all that a reading stores. Each row ends with whether the row has a time and its
// place in the store.
struct Columns {
    const char* sql;
    std::vector<Field> texts;
};
const Columns kWhole{
    "r.client, r.address, r.meter, r.diameter, r.run_hours, r.reading_time, r.v, r.vrev, r.note, "
    "r.time IS NOT NULL, r.seq",
    {Field::Client, Field::Address, Field::MeterNumber, Field::Diameter, Field::RunHours, Field::ReadingTime,
     Field::Volume, Field::ReverseVolume, Field::Note}};
QString spoiltWarning(const QByteArray& client, const QByteArray& meter, const QByteArray& time) {
    return QStringLiteral(
               "the store's reading of meter %1 of the client %2 has the time \"%3\", which is not a "
               "time: it is left out")
        .arg(QString::fromUtf8(meter), QString::fromUtf8(client), QString::fromUtf8(time));
}

// Turns one COPY row into a record with its time value and its place in the store. Equal long texts of
// consecutive rows share their storage, as a file's do.
class RowParser {
public:
    explicit RowParser(const Columns& columns) : m_columns(columns) {}
    enum Result { Kept, Spoilt, Malformed };

    Result read(QByteArrayView row, TDataRecord& r, qint64& seq) {
        splitRow(row, m_fields);
        const size_t texts = m_columns.texts.size();
        if (m_fields.size() != texts + 2) return Malformed;
        for (size_t f = 0; f < texts; ++f) {
            // Most texts hold nothing to unescape: they are taken as they stand.
            const QByteArrayView raw = m_fields[f];
            const QByteArray unescaped = raw.contains('\\') ? unescapeCopyField(raw) : QByteArray();
            const QByteArrayView text = unescaped.isNull() ? raw : QByteArrayView(unescaped);
            switch (const Field field = m_columns.texts[f]) {
            case Field::Client:
                r.Client = shared(m_client, text);
                break;
            case Field::Address:
                r.Address = shared(m_address, text);
                break;
            default:
                r.setText(field, text);
            }
        }
        ComputeTimeValue(r);
        seq = m_fields[texts + 1].toLongLong();
        // The program writes the time column from the time text; a text that no longer parses beside a
        // time was changed by hand, and the reading has no place the file store would give it.
        return !r.hasTime() && m_fields[texts] == "t" ? Spoilt : Kept;
    }

private:
    static const QByteArray& shared(QByteArray& last, QByteArrayView text) {
        if (QByteArrayView(last) != text || last.isNull()) last = text.toByteArray();
        return last;
    }
    const Columns& m_columns;
    std::vector<QByteArrayView> m_fields;
    QByteArray m_client, m_address;
};

// Gathers the COPY rows of a load as they come, then makes the records. The rows wait in one buffer, a
// fraction of the records' size, so that the records are made once, in an array of the right size, by
// every core at once.
class RowReader {
public:
    explicit RowReader(const Columns& columns) : m_columns(columns) {}
    QByteArray columnsSql() const { return m_columns.sql; }

    void add(QByteArrayView row) {
        m_rows.append(row.data(), row.size());
        m_ends.push_back(m_rows.size());
    }

    // Spoilt readings are named on `warnings` in the order they came, and left out.
    void makeRecords(std::vector<TDataRecord>& records, std::vector<qint64>& seqs, QStringList& warnings) {
        const size_t n = m_ends.size();
        records.resize(n);
        seqs.resize(n);
        std::vector<quint8> results(n);
        const int year = ReadingTime::referenceYear();
        Parallel::forRange(n, Parallel::grain(1 << 14), [&](size_t begin, size_t end) {
            const ReadingTime::ReferenceYearScope pinned(year);
            RowParser parser(m_columns);
            for (size_t i = begin; i < end; ++i) {
                const qsizetype from = i == 0 ? 0 : m_ends[i - 1];
                results[i] =
                    parser.read(QByteArrayView(m_rows).sliced(from, m_ends[i] - from), records[i], seqs[i]);
            }
        });
        size_t kept = 0;
        for (size_t i = 0; i < n; ++i) {
            const TDataRecord& r = records[i];
            if (results[i] == RowParser::Spoilt)
                warnings << spoiltWarning(r.Client, r.MeterNumber.toUtf8(), r.ReadingTime.toUtf8());
            if (results[i] != RowParser::Kept) continue;
            if (kept != i) {
                records[kept] = std::move(records[i]);
                seqs[kept] = seqs[i];
            }
            ++kept;
        }
        records.resize(kept);
        seqs.resize(kept);
        m_rows.clear();
        m_ends.clear();
    }

private:
    const Columns& m_columns;
    QByteArray m_rows;
    std::vector<qsizetype> m_ends;
};

using SeriesKey = std::pair<QByteArray, QByteArray>; // client, meter
struct SeriesKeyHash {
    size_t operator()(const SeriesKey& k) const noexcept { return qHash(k.first) ^ (qHash(k.second) * 31); }
};

bool copyRows(PgConnection& conn, const QByteArray& select, RowReader& reader, PgError& error) {
    const QByteArray sql = "COPY (" + select + ") TO STDOUT";
    return conn.copyOut(
        sql.constData(), [&](QByteArrayView row) { reader.add(row); }, error);
}

// The series in the order of their first readings in the store.
bool loadSeriesOrder(PgConnection& conn, TDataBD::SeriesOrder& order, PgError& error) {
    std::vector<QByteArrayView> fields;
    return conn.copyOut(
        "COPY (SELECT client, meter FROM (SELECT DISTINCT ON (client, meter) client, meter, "
        "first_time, first_seq FROM trl_meters ORDER BY client, meter, first_time NULLS FIRST, "
        "first_seq) s ORDER BY first_time NULLS FIRST, first_seq) TO STDOUT",
        [&](QByteArrayView row) {
            splitRow(row, fields);
            if (fields.size() == 2)
                order.emplace_back(unescapeCopyField(fields[0]), unescapeCopyField(fields[1]));
        },
        error);
}

} // namespace

bool LoadMeterList(PgConnection& conn, const MeterFilter& filter, TClientList& list, PgError& error) {
    ClearMeterList(list);
    MeterFilterTest test(filter);
    std::unordered_set<SeriesKey, SeriesKeyHash> listed;
    std::vector<QByteArrayView> fields;
    // A series' entries by address in the order of their first readings: its first one the filter passes is
    // the one BuildMeterList takes, at the place of that reading.
    const bool ok = conn.copyOut(
        "COPY (SELECT client, address, meter, diameter FROM trl_meters ORDER BY first_time NULLS FIRST, "
        "first_seq) "
        "TO STDOUT",
        [&](QByteArrayView row) {
            splitRow(row, fields);
            if (fields.size() != 4) return;
            const QByteArray client = unescapeCopyField(fields[0]), address = unescapeCopyField(fields[1]),
                             meter = unescapeCopyField(fields[2]);
            SeriesKey key{client, meter};
            if (listed.count(key) || !test.passes(client, address, meter)) return;
            listed.insert(std::move(key));
            list.Items.append(TClient{QString::fromUtf8(client), QString::fromUtf8(address),
                                      QString::fromUtf8(meter),
                                      QString::fromUtf8(unescapeCopyField(fields[3]))});
        },
        error);
    if (!ok) {
        ClearMeterList(list);
        return failed(error, "cannot read the store's meter list");
    }
    return true;
}

bool LoadReadings(PgConnection& conn, const ReadingScope& scope, TDataBD& db, QStringList& warnings,
                  PgError& error) {
    const char* const what = "cannot read the store's readings";
    const ScopeSql sql(conn, scope);
    const ReadingPeriod& period = scope.period;
    PgTransaction snapshot(conn);
    if (!snapshot.beginSnapshot(error)) return failed(error, what);

    const ReadingTime::ReferenceYearScope year;
    RowReader rows(kWhole);
    const QByteArray cols = rows.columnsSql();
    if (!period.active()) {
        if (!copyRows(conn, "SELECT " + cols + " FROM trl_readings r WHERE " + sql.series, rows, error))
            return failed(error, what);
    } else {
        const qint64 windowStart = period.start - 2 * 1440;
        const QByteArray from = timestampSql(windowStart), end = timestampSql(period.end);
        // Readings without a real time count as time 0: a period that reaches back that far takes them.
        const QByteArray untimed = period.start <= 0 ? " OR r.time IS NULL" : "";
        const QByteArray select =
            "SELECT " + cols + " FROM trl_readings r WHERE " + sql.series + " AND (r.time BETWEEN " + from +
            " AND " + end + untimed + ") UNION ALL SELECT b.* FROM " + sql.seriesList +
            " s, LATERAL (SELECT " + cols +
            " FROM trl_readings r WHERE r.meter = s.meter AND r.client = s.client AND r.time < " + from +
            " ORDER BY r.time DESC, r.seq DESC LIMIT 1) b UNION ALL SELECT a.* FROM " + sql.seriesList +
            " s, LATERAL (SELECT " + cols +
            " FROM trl_readings r WHERE r.meter = s.meter AND r.client = s.client " + "AND r.time > " + end +
            " ORDER BY r.time, r.seq LIMIT 1) a";
        if (!copyRows(conn, select, rows, error)) return failed(error, what);
    }
    TDataBD::SeriesOrder order;
    if (!sql.one && period.active() && !loadSeriesOrder(conn, order, error)) return failed(error, what);
    if (!snapshot.commit(error)) return failed(error, what);

    ClearDatabase(db);
    std::vector<qint64> seqs;
    rows.makeRecords(db.Records, seqs, warnings);
    db.setSeriesOrder(std::move(order));
    // The store's order: time, then the order of arrival.
    SortByComputedTime(db, &seqs);
    ComputeIncrements(db);
    return true;
}

bool LoadGapMoments(PgConnection& conn, const ReadingScope& scope, bool byDay, MomentsBySeries& bySeries,
                    QStringList& warnings, PgError& error) {
    const char* const what = "cannot read the store's readings";
    bySeries.clear();
    PgTransaction snapshot(conn);
    if (!snapshot.beginSnapshot(error)) return failed(error, what);
    const ReadingTime::ReferenceYearScope year;
    const qint64 len = momentLength(byDay);
    const ReadingPeriod& period = scope.period;
    const ScopeSql sql(conn, scope);
    const QByteArray inPeriod =
        period.active() ? "r.time BETWEEN " + timestampSql(period.start) + " AND " + timestampSql(period.end)
                        : QByteArray("r.time IS NOT NULL");
    std::vector<QByteArrayView> fields, moments;
    auto copy = [&](const QByteArray& select, const auto& take) {
        return conn.copyOut(
            QByteArray("COPY (" + select + ") TO STDOUT").constData(),
            [&](QByteArrayView row) {
                splitRow(row, fields);
                if (fields.size() == 4)
                    take(SeriesMomentsKey(unescapeCopyField(fields[0]), unescapeCopyField(fields[1])));
            },
            error);
    };
    // The few readings whose time text is not their time's (found by an index of their own): the moment of
    // the text when it is a time, else named and left out. The server counts none of them.
    QByteArray odd;
    bool ok = copy("SELECT r.client, r.meter, r.reading_time, r.seq FROM trl_readings r WHERE " + sql.series +
                       " AND " + inPeriod + " AND r.reading_time <> trl_time_text(r.time)",
                   [&](const QByteArray& key) {
                       odd += (odd.isEmpty() ? "" : ",") + fields[3].toByteArray();
                       const QByteArray text = unescapeCopyField(fields[2]);
                       const std::optional<qint64> t = ReadingTime::parseMinutes(QByteArrayView(text));
                       if (!t)
                           warnings << spoiltWarning(unescapeCopyField(fields[0]),
                                                     unescapeCopyField(fields[1]), text);
                       else if (!period.active() || (*t >= period.start && *t <= period.end))
                           bySeries[key].moments.push_back(*t / len);
                   });
    // Per series, from the index of a meter's readings alone: its first real time and the times of the
    // period in order, as moments.
    ok = ok &&
         copy("SELECT s.client, s.meter, " + minutesSql("f.first") + ", x.moments FROM " + sql.seriesList +
                  " s, LATERAL (SELECT min(r.time) AS first FROM trl_readings r WHERE r.meter = s.meter "
                  "AND r.client = s.client) f, LATERAL (SELECT string_agg(m::text, ' ') AS moments FROM "
                  "(SELECT " +
                  minutesSql("r.time") + " / " + QByteArray::number(len) +
                  " AS m FROM trl_readings r WHERE r.meter = s.meter AND r.client = s.client AND " +
                  inPeriod + (odd.isEmpty() ? QByteArray() : " AND r.seq NOT IN (" + odd + ")") +
                  " ORDER BY r.time) q) x WHERE f.first IS NOT NULL",
              [&](const QByteArray& key) {
                  SeriesMoments& series = bySeries[key];
                  series.first = fields[2].toLongLong();
                  if (fields[3] == "\\N") return;
                  splitRow(fields[3], moments, ' ');
                  for (const QByteArrayView m : moments)
                      series.moments.push_back(m.toLongLong());
              });
    if (!ok || !snapshot.commit(error)) {
        bySeries.clear();
        return failed(error, what);
    }
    for (SeriesMoments& series : bySeries) {
        std::vector<qint64>& m = series.moments;
        if (!std::is_sorted(m.begin(), m.end())) std::sort(m.begin(), m.end());
        m.erase(std::unique(m.begin(), m.end()), m.end());
    }
    return true;
}

bool NewestReadingMinutes(PgConnection& conn, std::optional<qint64>& minutes, PgError& error) {
    minutes.reset();
    PgResultPtr r =
        conn.query(("SELECT " + minutesSql("max(time)") + " FROM trl_readings").constData(), {}, error);
    if (!r) return failed(error, "cannot read the store's newest reading");
    if (PQntuples(r.get()) == 1 && !PQgetisnull(r.get(), 0, 0))
        minutes = QByteArray(PQgetvalue(r.get(), 0, 0)).toLongLong();
    return true;
}
