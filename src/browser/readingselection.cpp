#include "readingselection.h"

#include <algorithm>

namespace {
// Calendar date of a reading (days since 30.12.1899); readings without a real time share date 0.
inline qint64 dateNumber(const TDataRecord& r) {
    return r.hasTime() ? r.Minutes / 1440 : -1;
}
} // namespace

ReadingSelection SelectReadingIndexes(const TDataBD& db, const QString& client, const QString& meter,
                                      bool byDay, const ReadingPeriod& period) {
    ReadingSelection sel;
    const int n = db.Count();
    const bool all = client.isEmpty() || meter.isEmpty();
    if (all && !period.active() && !byDay && db.Sorted) {
        sel.rows.resize(size_t(n));
        for (int i = 0; i < n; ++i)
            sel.rows[size_t(i)] = i;
        return sel;
    }
    const SeriesIndex& series = db.series();

    // The series to show: all, or the one of this client and meter (none when it has no reading).
    qint32 only = -1;
    if (!all) {
        const QByteArray c = client.toUtf8(), m = meter.toUtf8();
        for (int s = 0; s < series.count() && only < 0; ++s) {
            const TDataRecord& r = db.Records[size_t(series.firstOf[size_t(s)])];
            if (r.Client == c && r.MeterNumber.equals(m)) only = s;
        }
        if (only < 0) return sel;
    }

    // The range of records to look at: in a sorted database the period is one contiguous run.
    int lo = 0, hi = n;
    if (period.active() && db.Sorted) {
        auto first = std::lower_bound(db.Records.begin(), db.Records.end(), period.start,
                                      [](const TDataRecord& r, qint64 t) { return r.Minutes < t; });
        auto last = std::upper_bound(db.Records.begin(), db.Records.end(), period.end,
                                     [](qint64 t, const TDataRecord& r) { return t < r.Minutes; });
        lo = int(first - db.Records.begin());
        hi = int(last - db.Records.begin());
    }
    auto wanted = [&](int i) {
        const TDataRecord& r = db.Records[size_t(i)];
        if (all ? false : series.seriesOf[size_t(i)] != only) return false;
        return !period.active() || (period.start <= r.Minutes && r.Minutes <= period.end);
    };

    // Each series is walked from its latest reading back; in daily mode a reading is taken when its date
    // differs from the one taken just before it in the same series. One backward pass serves all series.
    std::vector<qint32> picked;
    if (!all && !byDay) {
        for (int i = hi - 1; i >= lo; --i)
            if (wanted(i)) picked.push_back(i);
    } else {
        std::vector<qint64> lastDate(byDay ? size_t(series.count()) : 0, std::numeric_limits<qint64>::min());
        for (int i = hi - 1; i >= lo; --i) {
            if (!wanted(i)) continue;
            if (byDay) {
                qint64& last = lastDate[size_t(series.seriesOf[size_t(i)])];
                const qint64 d = dateNumber(db.Records[size_t(i)]);
                if (d == last) continue;
                last = d;
            }
            picked.push_back(i);
        }
    }

    // Table order: by time, readings of equal time by series, then latest in the database first.
    auto before = [&](qint32 a, qint32 b) {
        const TDataRecord &ra = db.Records[size_t(a)], &rb = db.Records[size_t(b)];
        if (ra.Minutes != rb.Minutes) return ra.Minutes < rb.Minutes;
        const qint32 sa = series.seriesOf[size_t(a)], sb = series.seriesOf[size_t(b)];
        if (sa != sb) return sa < sb;
        return a > b;
    };
    if (db.Sorted) {
        // `picked` runs backwards through a time-ordered database: reverse it, then put each group of
        // equal times in order (groups are small: at most one reading per series and time, as a rule).
        std::reverse(picked.begin(), picked.end());
        size_t g = 0;
        while (g < picked.size()) {
            size_t e = g + 1;
            const qint32 t = db.Records[size_t(picked[g])].Minutes;
            while (e < picked.size() && db.Records[size_t(picked[e])].Minutes == t)
                ++e;
            if (e - g > 1) std::sort(picked.begin() + qsizetype(g), picked.begin() + qsizetype(e), before);
            g = e;
        }
    } else {
        std::sort(picked.begin(), picked.end(), before);
    }
    sel.rows = std::move(picked);
    return sel;
}

TDataBD SelectReadings(const QString& client, const QString& meter, bool byDay, const TDataBD& db,
                       const ReadingPeriod& period) {
    const ReadingSelection sel = SelectReadingIndexes(db, client, meter, byDay, period);
    TDataBD out;
    out.Records.reserve(sel.rows.size());
    for (qint32 i : sel.rows)
        out.Records.push_back(db.Records[size_t(i)]);
    out.Sorted = false;
    return out;
}
