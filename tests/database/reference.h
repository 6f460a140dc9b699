/*
 * Sorts readings by time, derives their hourly and daily increments and selects the readings to
 * show. Sorting comes first: it fills in Minutes, and the increments take the record order for
 * time order. Selection returns positions in Records, not copies, so they hold only while that
 * array stays unchanged. It takes its list of series from BuildMeterList, so that function is
 * shared with the program and not checked here.
 */
#pragma once

// Straightforward versions of the database algorithms, written step by step as the operator's manual
// describes them (repeated passes, scans inside scans). The fast versions must give the same results.

#include "database.h"
#include "meterlist.h"
#include "readingselection.h"
#include "textutil.h"

namespace reference {

inline void sortByTime(TDataBD& db) {
    for (TDataRecord& r : db.Records)
        ComputeTimeValue(r);
    bool swapped = true;
    while (swapped) {
        swapped = false;
        // Only a strictly earlier reading moves forward, so equal times keep their order: 20, 10a,
        // 10b becomes 10a, 10b, 20.
        for (size_t j = 0; j + 1 < db.Records.size(); ++j)
            if (db.Records[j + 1].Minutes < db.Records[j].Minutes) {
                std::swap(db.Records[j], db.Records[j + 1]);
                swapped = true;
            }
    }
    db.changed();
    if (!db.Records.empty()) db.Sorted = true;
}

inline double diff(const FixedText<8>& a, const FixedText<8>& b) {
    const auto x = TextToNumber(a.view()), y = TextToNumber(b.view());
    if (!x || !y) return TDataRecord::kNoBase;
    return roundHalfEven((*x - *y) / 0.1) * 0.1;
}

inline void computeIncrements(TDataBD& db) {
    const int n = db.Count();
    // Readings skipped below, or left without a base, keep this value instead of an earlier
    // result.
    for (auto& r : db.Records)
        r.setAllIncrements(TDataRecord::kNoBase);
    for (int k = 0; k < n; ++k) {
        TDataRecord& rk = db.Records[size_t(k)];
        if (!rk.hasTime()) continue;
        int hourly = -1, daily = -1, earliest = -1;
        // Later matches overwrite hourly and daily, so each ends at the latest reading that
        // qualifies, while earliest stays at the first.
        for (int j = 0; j < k; ++j) {
            const TDataRecord& rj = db.Records[size_t(j)];
            if (!rj.hasTime() || !rj.sameSeries(rk)) continue;
            if (earliest < 0) earliest = j;
            const qint64 h = qint64(roundHalfEven(double(rk.Minutes - rj.Minutes) / 60.0));
            if (h >= 1) hourly = j;
            // Day numbers alone would take 05.01 and 05.02 for the same day; the hour count (744)
            // tells them apart.
            if (rj.DayOfMonth != rk.DayOfMonth || h >= 24) daily = j;
        }
        if (daily < 0) daily = earliest;
        if (hourly >= 0) {
            const TDataRecord& b = db.Records[size_t(hourly)];
            rk.Increments[0] = diff(rk.Volume, b.Volume);
            rk.Increments[1] = diff(rk.ReverseVolume, b.ReverseVolume);
            rk.Increments[4] = diff(rk.RunHours, b.RunHours);
        }
        if (daily >= 0) {
            const TDataRecord& b = db.Records[size_t(daily)];
            rk.Increments[2] = diff(rk.Volume, b.Volume);
            rk.Increments[3] = diff(rk.ReverseVolume, b.ReverseVolume);
            rk.Increments[5] = diff(rk.RunHours, b.RunHours);
        }
    }
}

// The selection: series by series, from the last record back, then a stable sort by time.
inline std::vector<qint32> selectReadings(const TDataBD& db, const QString& client, const QString& meter,
                                          bool byDay, const ReadingPeriod& p) {
    std::vector<qint32> out;
    const bool all = client.isEmpty() || meter.isEmpty();
    if (all && !p.active() && !byDay) {
        for (int i = 0; i < db.Count(); ++i)
            out.push_back(i);
        return out;
    }
    std::vector<std::pair<QByteArray, QByteArray>> series;
    if (all) {
        TClientList list;
        BuildMeterList(db, list);
        for (const TClient& c : list.Items)
            series.emplace_back(c.Client.toUtf8(), c.MeterNumber.toUtf8());
    } else {
        series.emplace_back(client.toUtf8(), meter.toUtf8());
    }
    for (const auto& [c, m] : series) {
        qint64 lastDate = -2;
        bool first = true;
        for (int i = db.Count() - 1; i >= 0; --i) {
            const TDataRecord& r = db.Records[size_t(i)];
            if (r.Client != c || !r.MeterNumber.equals(m)) continue;
            if (p.active() && !(p.start <= r.Minutes && r.Minutes <= p.end)) continue;
            const qint64 d = r.hasTime() ? r.Minutes / 1440 : -1;
            // Going backwards, the first reading met of a day is its latest, and the others of
            // that day are dropped. Readings without a time share day -1, so one of them stays.
            if (byDay && !first && d == lastDate) continue;
            first = false;
            lastDate = d;
            out.push_back(i);
        }
    }
    // At equal times the series order stays, and within one series the later position comes first:
    // 6 before 4.
    std::stable_sort(out.begin(), out.end(), [&](qint32 a, qint32 b) {
        return db.Records[size_t(a)].Minutes < db.Records[size_t(b)].Minutes;
    });
    return out;
}

} // namespace reference
