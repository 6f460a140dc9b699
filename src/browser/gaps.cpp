/*
 * Works out at which expected hours or days a meter has no reading, and lays the result out as a
 * text table. Times in minutes are divided into numbered moments; the readings of a series become
 * an ascending list of moments, and GapsFromMoments walks that list against the expected range and
 * collects the holes as runs. GapsTable matches a list of meters to their series by key, either in
 * the database or in moments gathered beforehand, and keeps the gaps as rows. Cell texts are made
 * from those rows on request.
 */
#include "gaps.h"

#include "readingtime.h"

#include <QHash>
#include <algorithm>
#include <limits>

namespace {

// Earliest real reading time of a series, or nothing when none of its readings has one.
std::optional<qint64> firstReadingTime(const TDataBD& db, const SeriesIndex& series, qint32 s) {
    std::optional<qint64> first;
    // The members of series s lie between start[s] and start[s + 1], so `start` holds one entry
    // more than there are series.
    for (qint32 k = series.start[size_t(s)]; k < series.start[size_t(s) + 1]; ++k) {
        const TDataRecord& r = db.Records[size_t(series.members[size_t(k)])];
        if (!r.hasTime()) continue;
        if (!first || r.Minutes < *first) first = r.Minutes;
        // Members stand in record order, so in a time-ordered database the first real time is the earliest.
        if (db.Sorted) break;
    }
    return first;
}

// The moments of a series that have a reading the table would show, ascending, each once.
std::vector<qint64> seriesMoments(const TDataBD& db, const SeriesIndex& series, qint32 s, bool byDay,
                                  const ReadingPeriod& period) {
    const qint64 len = momentLength(byDay);
    const qint32* begin = series.members.data() + series.start[size_t(s)];
    const qint32* end = series.members.data() + series.start[size_t(s) + 1];
    if (db.Sorted && period.active()) {
        // A time-ordered series: only the readings of the period are looked at.
        begin = std::lower_bound(begin, end, period.start,
                                 [&](qint32 i, qint64 t) { return db.Records[size_t(i)].Minutes < t; });
        end = std::upper_bound(begin, end, period.end,
                               [&](qint64 t, qint32 i) { return t < db.Records[size_t(i)].Minutes; });
    }
    std::vector<qint64> moments;
    for (const qint32* p = begin; p != end; ++p) {
        const TDataRecord& r = db.Records[size_t(*p)];
        if (!r.hasTime()) continue;
        // This does the filtering when the database is not in time order and the range above was
        // left whole.
        if (period.active() && (r.Minutes < period.start || r.Minutes > period.end)) continue;
        // Whole division puts all readings of one moment on the same number: with a length of 60,
        // minutes 125 and 170 both give moment 2.
        const qint64 m = r.Minutes / len;
        // Looking at the last moment alone removes all repeats only when the times ascend; the
        // sort below makes up for it otherwise.
        if (moments.empty() || moments.back() != m) moments.push_back(m);
    }
    if (!db.Sorted) {
        std::sort(moments.begin(), moments.end());
        moments.erase(std::unique(moments.begin(), moments.end()), moments.end());
    }
    return moments;
}

} // namespace

// `moments` must ascend, since both the binary search and the walk rely on it. With expected
// moments 10 to 15 and readings at 11, 12 and 14, the runs are 10-10, 13-13 and 15-15, and
// `missing` is 3.
MeterGaps GapsFromMoments(std::optional<qint64> first, const std::vector<qint64>& moments, bool byDay,
                          const ReadingPeriod& period, qint64 until) {
    MeterGaps g;
    const qint64 len = momentLength(byDay);
    if (!first) return g;
    g.first = *first / len;
    g.last = until / len;
    if (period.active()) {
        // The period can only narrow the range: one that starts before the first reading adds no
        // expected moments there.
        g.first = std::max(g.first, period.start / len);
        g.last = std::min(g.last, period.end / len);
    }
    // The bounds are left crossed, which makes expected() return 0; `missing` and `runs` stay
    // empty.
    if (g.last < g.first) return g;

    qint64 next = g.first; // first moment not yet accounted for
    // Closes the hole between `next` and the moment m, if there is one; adjacent moments leave m
    // equal to `next` and add nothing.
    auto gapUpTo = [&](qint64 m) {
        if (m > next) {
            g.runs.push_back({next, m - 1});
            g.missing += m - next;
        }
    };
    for (auto m = std::lower_bound(moments.begin(), moments.end(), g.first);
         m != moments.end() && *m <= g.last; ++m) {
        gapUpTo(*m);
        next = *m + 1;
    }
    // One past the end acts as a closing moment, so a hole at the tail is recorded too. Without a
    // single reading in the range, the whole range becomes one run.
    gapUpTo(g.last + 1);
    return g;
}

std::vector<MeterGaps> FindGaps(const TDataBD& db, const std::vector<qint32>& seriesIds, bool byDay,
                                const ReadingPeriod& period, qint64 until) {
    const SeriesIndex& series = db.series();
    std::vector<MeterGaps> out;
    out.reserve(seriesIds.size());
    for (qint32 s : seriesIds) {
        if (s < 0 || s >= series.count()) {
            // An unknown series, such as -1, still gets an empty entry, so that out[i] keeps
            // belonging to seriesIds[i].
            out.emplace_back();
            continue;
        }
        // The first reading is looked for in the whole series, not just in the period: a meter
        // read earlier but not once within the period is then reported as missing all of it.
        const std::optional<qint64> first = firstReadingTime(db, series, s);
        out.push_back(
            first ? GapsFromMoments(first, seriesMoments(db, series, s, byDay, period), byDay, period, until)
                  : MeterGaps{});
    }
    return out;
}

std::optional<qint64> NewestReadingTime(const TDataBD& db) {
    std::optional<qint64> newest;
    // A time-ordered database ends with its newest reading; records without a real time sort first.
    if (db.Sorted) {
        if (!db.Records.empty() && db.Records.back().hasTime()) newest = db.Records.back().Minutes;
        return newest;
    }
    for (const TDataRecord& r : db.Records)
        if (r.hasTime() && (!newest || r.Minutes > *newest)) newest = r.Minutes;
    return newest;
}

qint64 ExpectedUntil(const TDataBD& db, qint64 now) {
    return ExpectedUntil(NewestReadingTime(db), now);
}

qint64 ExpectedUntil(std::optional<qint64> newest, qint64 now) {
    // A newest reading dated after `now` does not stretch the expected moments, and without any
    // reading `now` itself is the end.
    return newest ? std::min(*newest, now) : now;
}

qint32 FindSeries(const TDataBD& db, const QString& client, const QString& meter) {
    const SeriesIndex& series = db.series();
    const QByteArray c = client.toUtf8(), m = meter.toUtf8();
    for (int s = 0; s < series.count(); ++s) {
        // The first record stands for its whole series, so the search costs one comparison per
        // series, not per reading.
        const TDataRecord& r = db.Records[size_t(series.firstOf[size_t(s)])];
        if (r.Client == c && r.MeterNumber.equals(m)) return s;
    }
    return -1;
}

QString FormatMoment(qint64 moment, bool byDay) {
    const QString t = ReadingTime::format(moment * momentLength(byDay));
    // The first 8 characters of "dd.mm.yy hh:mm" are the date.
    return byDay ? t.left(8) : t;
}

QString FormatGapRuns(const std::vector<GapRun>& runs, bool byDay) {
    QString out;
    for (const GapRun& r : runs) {
        if (!out.isEmpty()) out += QStringLiteral("; ");
        out += FormatMoment(r.first, byDay);
        if (r.last != r.first) out += QLatin1Char('-') + FormatMoment(r.last, byDay);
    }
    return out;
}

const QStringList& GapsTable::titles() {
    // The order here must match the cases in cellText and the column count in columns().
    static const QStringList t{QStringLiteral("N"),         QStringLiteral("Клиент"),
                               QStringLiteral("Адрес"),     QStringLiteral("№ прибора"),
                               QStringLiteral("Пропущено"), QStringLiteral("Периоды")};
    return t;
}

void GapsTable::build(const TDataBD& db, const TClientList& meters, bool byDay, const ReadingPeriod& period,
                      qint64 now) {
    buildUntil(db, meters, byDay, period, ExpectedUntil(db, now));
}

void GapsTable::buildUntil(const TDataBD& db, const TClientList& meters, bool byDay,
                           const ReadingPeriod& period, qint64 until) {
    // Series by client and meter, so that a list of any order finds its series at once.
    const SeriesIndex& series = db.series();
    // The map saves a FindSeries scan for each meter of the list. Both sides build their keys with
    // SeriesMomentsKey from UTF-8 bytes, otherwise equal meters would not meet.
    QHash<QByteArray, qint32> byKey;
    byKey.reserve(series.count());
    for (int s = 0; s < series.count(); ++s) {
        const TDataRecord& r = db.Records[size_t(series.firstOf[size_t(s)])];
        byKey.insert(SeriesMomentsKey(r.Client, r.MeterNumber.toUtf8()), s);
    }
    std::vector<qint32> ids;
    ids.reserve(size_t(meters.Count()));
    // A meter without readings gets -1, which FindGaps answers with an empty entry; the ids
    // therefore stay in step with the list.
    for (const TClient& c : meters.Items)
        ids.push_back(byKey.value(SeriesMomentsKey(c.Client.toUtf8(), c.MeterNumber.toUtf8()), -1));
    setRows(meters, byDay, FindGaps(db, ids, byDay, period, until));
}

void GapsTable::buildFromMoments(const MomentsBySeries& bySeries, const TClientList& meters, bool byDay,
                                 const ReadingPeriod& period, qint64 until) {
    std::vector<MeterGaps> gaps;
    gaps.reserve(size_t(meters.Count()));
    for (const TClient& c : meters.Items) {
        const auto s = bySeries.constFind(SeriesMomentsKey(c.Client.toUtf8(), c.MeterNumber.toUtf8()));
        gaps.push_back(s == bySeries.cend() ? MeterGaps{}
                                            : GapsFromMoments(s->first, s->moments, byDay, period, until));
    }
    setRows(meters, byDay, std::move(gaps));
}

// gaps[i] must belong to meters.Items[i], and the list must be at least as long as `gaps`. The
// rows hold their own copies of the entries, so the list may change afterwards.
void GapsTable::setRows(const TClientList& meters, bool byDay, std::vector<MeterGaps> gaps) {
    m_byDay = byDay;
    m_rows.clear();
    m_rows.reserve(gaps.size());
    for (size_t i = 0; i < gaps.size(); ++i)
        m_rows.push_back({meters.Items[qsizetype(i)], std::move(gaps[i])});
}

QString GapsTable::cellText(int col, int row) const {
    if (row == 0) return col >= 0 && col < titles().size() ? titles()[col] : QString();
    if (row < 1 || row > int(m_rows.size())) return {};
    const Row& r = m_rows[size_t(row - 1)];
    switch (col) {
    case 0:
        return QString::number(row);
    case 1:
        return r.meter.Client;
    case 2:
        return r.meter.Address;
    case 3:
        return r.meter.MeterNumber;
    case 4:
        return QString::number(r.gaps.missing);
    case 5:
        return FormatGapRuns(r.gaps.runs, m_byDay);
    default:
        return {};
    }
}
