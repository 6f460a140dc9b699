#include "pgreads.h"

#include "readingtime.h"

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

QByteArray literal(PgConnection& conn, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    char* escaped = PQescapeLiteral(conn.raw(), utf8.constData(), size_t(utf8.size()));
    if (!escaped) return "NULL"; // only when out of memory; matches nothing
    QByteArray out(escaped);
    PQfreemem(escaped);
    return out;
}

bool failed(PgError& error, const char* what) {
    error.message = QString::fromUtf8(what) + QStringLiteral(": ") + error.message;
    return false;
}

// The fields of one COPY text row, split at its TABs (a TAB inside a field comes escaped).
void splitRow(QByteArrayView row, std::vector<QByteArrayView>& fields) {
    fields.clear();
    qsizetype from = 0;
    for (;;) {
        const qsizetype tab = row.indexOf('\t', from);
        if (tab < 0) {
            fields.push_back(row.sliced(from));
            return;
        }
        fields.push_back(row.sliced(from, tab - from));
        from = tab + 1;
    }
}

// The columns every read takes, in the order RowReader expects them.
const char* const kColumns =
    "r.client, r.address, r.meter, r.diameter, r.run_hours, r.reading_time, r.v, r.vrev, "
    "r.note, r.time IS NOT NULL, r.seq";
constexpr int kColumnCount = 11;
constexpr Field kStored[] = {Field::Client,   Field::Address,       Field::MeterNumber,
                             Field::Diameter, Field::RunHours,      Field::ReadingTime,
                             Field::Volume,   Field::ReverseVolume, Field::Note};

// Turns COPY rows into records with their time values and their place in the store. Equal long texts share
// their storage, as a file's do.
class RowReader {
public:
    explicit RowReader(QStringList& warnings) : m_warnings(warnings) {}

    std::vector<TDataRecord> records;
    std::vector<qint64> seqs;

    void read(QByteArrayView row) {
        splitRow(row, m_fields);
        if (int(m_fields.size()) != kColumnCount) return;
        TDataRecord r;
        for (int f = 0; f < 9; ++f) {
            const QByteArray text = unescapeCopyField(m_fields[size_t(f)]);
            if (f == 0)
                r.Client = shared(m_client, text);
            else if (f == 1)
                r.Address = shared(m_address, text);
            else
                r.setText(kStored[f], text);
        }
        ComputeTimeValue(r);
        // The program writes the time column from the time text; a text that no longer parses beside a
        // time was changed by hand, and the reading has no place the file store would give it.
        if (!r.hasTime() && m_fields[9] == "t") {
            m_warnings << QStringLiteral(
                              "the store's reading of meter %1 of the client %2 has the time \"%3\", "
                              "which is not a time: it is left out")
                              .arg(r.MeterNumber.toString(), QString::fromUtf8(r.Client),
                                   r.ReadingTime.toString());
            return;
        }
        records.push_back(std::move(r));
        seqs.push_back(m_fields[10].toLongLong());
    }

private:
    static QByteArray shared(QByteArray& last, const QByteArray& text) {
        if (last != text) last = text;
        return last;
    }
    QStringList& m_warnings;
    std::vector<QByteArrayView> m_fields;
    QByteArray m_client, m_address;
};

using SeriesKey = std::pair<QByteArray, QByteArray>; // client, meter
struct SeriesKeyHash {
    size_t operator()(const SeriesKey& k) const noexcept { return qHash(k.first) ^ (qHash(k.second) * 31); }
};

bool copyRows(PgConnection& conn, const QByteArray& select, RowReader& reader, PgError& error) {
    const QByteArray sql = "COPY (" + select + ") TO STDOUT";
    return conn.copyOut(
        sql.constData(), [&](QByteArrayView row) { reader.read(row); }, error);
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
    const bool one = !scope.client.isEmpty() && !scope.meter.isEmpty();
    const ReadingPeriod& period = scope.period;
    // Every read of one load sees the same readings, whatever is imported meanwhile.
    const bool ownTransaction = PQtransactionStatus(conn.raw()) == PQTRANS_IDLE;
    if (ownTransaction && !conn.exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", error))
        return failed(error, what);
    struct Ending {
        PgConnection& conn;
        bool open;
        ~Ending() {
            if (open) conn.rollback();
        }
    } ending{conn, ownTransaction};

    const ReadingTime::ReferenceYearScope year;
    RowReader rows(warnings);
    const QByteArray series =
        one ? "r.client = " + literal(conn, scope.client) + " AND r.meter = " + literal(conn, scope.meter)
            : "true";
    if (!period.active()) {
        if (!copyRows(conn, "SELECT " + QByteArray(kColumns) + " FROM trl_readings r WHERE " + series, rows,
                      error))
            return failed(error, what);
    } else {
        const qint64 windowStart = period.start - 2 * 1440;
        const QByteArray from = timestampSql(windowStart), end = timestampSql(period.end);
        const QByteArray cols = kColumns;
        // Readings without a real time count as time 0: a period that reaches back that far takes them.
        const QByteArray untimed = period.start <= 0 ? " OR r.time IS NULL" : "";
        const QByteArray seriesList = one ? "(SELECT " + literal(conn, scope.client) + " AS client, " +
                                                literal(conn, scope.meter) + " AS meter)"
                                          : "(SELECT DISTINCT client, meter FROM trl_meters)";
        const QByteArray select =
            "SELECT " + cols + " FROM trl_readings r WHERE " + series + " AND (r.time BETWEEN " + from +
            " AND " + end + untimed + ") UNION ALL SELECT b.* FROM " + seriesList + " s, LATERAL (SELECT " +
            cols + " FROM trl_readings r WHERE r.meter = s.meter AND r.client = s.client AND r.time < " +
            from + " ORDER BY r.time DESC, r.seq DESC LIMIT 1) b UNION ALL SELECT a.* FROM " + seriesList +
            " s, LATERAL (SELECT " + cols +
            " FROM trl_readings r WHERE r.meter = s.meter AND r.client = s.client " + "AND r.time > " + end +
            " ORDER BY r.time, r.seq LIMIT 1) a";
        if (!copyRows(conn, select, rows, error)) return failed(error, what);
    }
    TDataBD::SeriesOrder order;
    if (!one && period.active() && !loadSeriesOrder(conn, order, error)) return failed(error, what);
    if (ownTransaction) {
        ending.open = false;
        if (!conn.commit(error)) return failed(error, what);
    }

    ClearDatabase(db);
    db.Records = std::move(rows.records);
    db.setSeriesOrder(std::move(order));
    // The store's order: time, then the order of arrival.
    SortByComputedTime(db, &rows.seqs);
    ComputeIncrements(db);
    return true;
}

bool NewestReadingMinutes(PgConnection& conn, std::optional<qint64>& minutes, PgError& error) {
    minutes.reset();
    PgResultPtr r = conn.query("SELECT (EXTRACT(EPOCH FROM max(time) - timestamp '1899-12-30') / 60)::bigint "
                               "FROM trl_readings",
                               {}, error);
    if (!r) return failed(error, "cannot read the store's newest reading");
    if (PQntuples(r.get()) == 1 && !PQgetisnull(r.get(), 0, 0))
        minutes = QByteArray(PQgetvalue(r.get(), 0, 0)).toLongLong();
    return true;
}
