#include "database.h"

#include "parallel.h"
#include "readingtime.h"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <unordered_map>

namespace {

struct SeriesKey {
    std::string_view client;
    std::string_view meter;
    bool operator==(const SeriesKey&) const = default;
};

struct SeriesKeyHash {
    size_t operator()(const SeriesKey& k) const noexcept {
        const size_t a = std::hash<std::string_view>()(k.client);
        const size_t b = std::hash<std::string_view>()(k.meter);
        return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
    }
};

std::string_view sv(const QByteArray& b) {
    return std::string_view(b.constData(), size_t(b.size()));
}
template <int N> std::string_view sv(const FixedText<N>& t) {
    return std::string_view(t.bytes, t.length);
}

// The series of the records [begin, end), numbered from 0 in the order of their first records there.
struct LocalSeries {
    std::vector<SeriesKey> keys; // per local series
    std::vector<qint32> first;   // per local series: its first record
};

LocalSeries numberSeries(const TDataBD& db, size_t begin, size_t end, qint32* seriesOf) {
    LocalSeries out;
    std::unordered_map<SeriesKey, qint32, SeriesKeyHash> ids;
    // The series each meter number had last, with the storage of its client, in a small table of its own:
    // the records of one client usually share that storage, so the texts are hashed only when it differs.
    struct Last {
        ShortTextKey meter;
        const char* client = nullptr;
        qsizetype clientSize = -1;
        qint32 id = -1;
    };
    constexpr size_t kSlots = 4096;
    std::vector<Last> last(kSlots);
    for (size_t i = begin; i < end; ++i) {
        const TDataRecord& r = db.Records[i];
        const ShortTextKey meter(r.MeterNumber.view());
        Last& slot = last[ShortTextKey::Hash()(meter) % kSlots];
        if (slot.id >= 0 && slot.meter == meter && slot.client == r.Client.constData() &&
            slot.clientSize == r.Client.size()) {
            seriesOf[i] = slot.id;
            continue;
        }
        const SeriesKey key{sv(r.Client), sv(r.MeterNumber)};
        auto [it, added] = ids.try_emplace(key, qint32(out.keys.size()));
        if (added) {
            out.keys.push_back(key);
            out.first.push_back(qint32(i));
        }
        seriesOf[i] = it->second;
        slot = Last{meter, r.Client.constData(), r.Client.size(), it->second};
    }
    return out;
}

std::shared_ptr<SeriesIndex> buildSeries(const TDataBD& db) {
    auto idx = std::make_shared<SeriesIndex>();
    const int n = db.Count();
    idx->seriesOf.resize(size_t(n));
    // Each part numbers the series of its own run of records; the runs are then joined in record order,
    // so a series keeps the number of its first record in the whole database.
    const int parts = n >= int(Parallel::grain(size_t(1) << 17)) ? Parallel::threads() : 1;
    std::vector<LocalSeries> local(static_cast<size_t>(parts));
    const auto range = [&](int part) {
        return std::pair(size_t(n) * size_t(part) / size_t(parts),
                         size_t(n) * size_t(part + 1) / size_t(parts));
    };
    Parallel::run(parts, [&](int part) {
        const auto [begin, end] = range(part);
        local[size_t(part)] = numberSeries(db, begin, end, idx->seriesOf.data());
    });
    std::unordered_map<SeriesKey, qint32, SeriesKeyHash> ids;
    std::vector<std::vector<qint32>> global(static_cast<size_t>(parts));
    for (int part = 0; part < parts; ++part) {
        const LocalSeries& l = local[size_t(part)];
        for (size_t k = 0; k < l.keys.size(); ++k) {
            auto [it, added] = ids.try_emplace(l.keys[k], qint32(idx->firstOf.size()));
            if (added) idx->firstOf.push_back(l.first[k]);
            global[size_t(part)].push_back(it->second);
        }
    }
    if (parts > 1)
        Parallel::run(parts, [&](int part) {
            const auto [begin, end] = range(part);
            const std::vector<qint32>& to = global[size_t(part)];
            for (size_t i = begin; i < end; ++i)
                idx->seriesOf[i] = to[size_t(idx->seriesOf[i])];
        });
    const int s = idx->count();
    idx->start.assign(size_t(s) + 1, 0);
    for (qint32 id : idx->seriesOf)
        ++idx->start[size_t(id) + 1];
    for (int k = 0; k < s; ++k)
        idx->start[size_t(k) + 1] += idx->start[size_t(k)];
    idx->members.resize(size_t(n));
    std::vector<qint32> fill(idx->start.begin(), idx->start.end() - 1);
    for (int i = 0; i < n; ++i)
        idx->members[size_t(fill[size_t(idx->seriesOf[size_t(i)])]++)] = i;
    return idx;
}

// Renumbers the series of `idx` so that those named in `order` come first, in its order.
void applySeriesOrder(const TDataBD& db, const TDataBD::SeriesOrder& order, SeriesIndex& idx) {
    const int s = idx.count();
    std::unordered_map<SeriesKey, qint32, SeriesKeyHash> rankOf;
    rankOf.reserve(order.size());
    for (size_t k = 0; k < order.size(); ++k)
        rankOf.try_emplace(SeriesKey{sv(order[k].first), sv(order[k].second)}, qint32(k));
    std::vector<qint32> byRank(static_cast<size_t>(s));
    std::iota(byRank.begin(), byRank.end(), 0);
    std::vector<qint64> rank(static_cast<size_t>(s));
    for (int id = 0; id < s; ++id) {
        const TDataRecord& r = db.Records[size_t(idx.firstOf[size_t(id)])];
        const auto it = rankOf.find(SeriesKey{sv(r.Client), sv(r.MeterNumber)});
        rank[size_t(id)] = it != rankOf.end() ? it->second : qint64(order.size()) + id;
    }
    std::sort(byRank.begin(), byRank.end(),
              [&](qint32 a, qint32 b) { return rank[size_t(a)] < rank[size_t(b)]; });
    std::vector<qint32> newId(static_cast<size_t>(s));
    for (int k = 0; k < s; ++k)
        newId[size_t(byRank[size_t(k)])] = qint32(k);
    for (qint32& id : idx.seriesOf)
        id = newId[size_t(id)];
    std::vector<qint32> firstOf(static_cast<size_t>(s)), start(static_cast<size_t>(s) + 1, 0), members;
    members.reserve(idx.members.size());
    for (int k = 0; k < s; ++k) {
        const qint32 old = byRank[size_t(k)];
        firstOf[size_t(k)] = idx.firstOf[size_t(old)];
        members.insert(members.end(), idx.members.begin() + idx.start[size_t(old)],
                       idx.members.begin() + idx.start[size_t(old) + 1]);
        start[size_t(k) + 1] = qint32(members.size());
    }
    idx.firstOf = std::move(firstOf);
    idx.start = std::move(start);
    idx.members = std::move(members);
}

} // namespace

const SeriesIndex& TDataBD::series() const {
    if (!m_series || m_series->seriesOf.size() != Records.size()) {
        m_series = buildSeries(*this);
        if (m_seriesOrder) applySeriesOrder(*this, *m_seriesOrder, *m_series);
    }
    return *m_series;
}

void TDataBD::setSeriesOrder(SeriesOrder order) {
    m_seriesOrder = order.empty() ? nullptr : std::make_shared<const SeriesOrder>(std::move(order));
    changed();
}

void ClearDatabase(TDataBD& db) {
    db.Sorted = false;
    db.Records.clear();
    db.Records.shrink_to_fit();
    db.setSeriesOrder({});
}

void ComputeTimeValue(TDataRecord& r) {
    if (const auto m = ReadingTime::parseMinutes(r.ReadingTime.view())) {
        r.Minutes = qint32(*m);
        // The text is a real date, so its first two digits are the day.
        r.DayOfMonth = quint8((r.ReadingTime.bytes[0] - '0') * 10 + (r.ReadingTime.bytes[1] - '0'));
    } else {
        r.Minutes = 0;
        r.DayOfMonth = 0;
    }
}

void SortByTime(TDataBD& db) {
    if (db.Sorted) return;
    {
        const ReadingTime::ReferenceYearScope year;
        for (TDataRecord& r : db.Records)
            ComputeTimeValue(r);
    }
    SortByComputedTime(db);
}

void SortByComputedTime(TDataBD& db, const std::vector<qint64>* rank) {
    if (db.Sorted) return;
    const size_t n = db.Records.size();
    const auto before = [&](size_t a, size_t b) {
        const qint32 ma = db.Records[a].Minutes, mb = db.Records[b].Minutes;
        return ma != mb ? ma < mb : rank && (*rank)[a] < (*rank)[b];
    };
    if (n >= 2) {
        bool inOrder = true;
        for (size_t i = 1; i < n && inOrder; ++i)
            inOrder = !before(i, i - 1);
        if (!inOrder) {
            std::vector<qint32> order(n);
            std::iota(order.begin(), order.end(), 0);
            std::stable_sort(order.begin(), order.end(),
                             [&](qint32 a, qint32 b) { return before(size_t(a), size_t(b)); });
            // The records are moved into place along the cycles of the permutation, one record held
            // aside at a time: a second array of records would double the peak memory of a load.
            for (size_t start = 0; start < n; ++start) {
                if (order[start] < 0 || size_t(order[start]) == start) continue;
                TDataRecord held = std::move(db.Records[start]);
                size_t at = start;
                for (;;) {
                    const size_t from = size_t(order[at]);
                    order[at] = -1;
                    if (from == start) {
                        db.Records[at] = std::move(held);
                        break;
                    }
                    db.Records[at] = std::move(db.Records[from]);
                    at = from;
                }
            }
            db.changed();
        }
    }
    if (n >= 1) {
        db.FirstTime = db.Records.front().TimeValue();
        db.LastTime = db.Records.back().TimeValue();
        db.Sorted = true;
    }
}

qint64 roundedHours(qint64 dm) {
    const qint64 q = dm / 60, r = dm % 60;
    if (dm < 0) return -roundedHours(-dm);
    if (r > 30) return q + 1;
    if (r < 30) return q;
    return (q % 2 == 0) ? q : q + 1;
}

namespace {
inline double valueOf(const FixedText<8>& t) {
    const auto v = TextToNumber(t.view());
    return v ? *v : TDataRecord::kNoBase;
}
inline double roundedDiff(double a, double b) {
    const double d = roundHalfEven((a - b) / 0.1) * 0.1;
    return std::isfinite(d) ? d : TDataRecord::kNoBase; // NaN in, NaN out
}
} // namespace

void ComputeIncrements(TDataBD& db) {
    const size_t n = db.Records.size();
    // Each value text is read once; NaN marks a text that is not a number. A time of -1 marks a reading
    // without a real time, which takes no part.
    std::vector<double> vol(n), rev(n), run(n);
    std::vector<qint32> minutes(n);
    Parallel::forRange(n, Parallel::grain(1 << 16), [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            TDataRecord& r = db.Records[i];
            r.setAllIncrements(TDataRecord::kNoBase);
            vol[i] = valueOf(r.Volume);
            rev[i] = valueOf(r.ReverseVolume);
            run[i] = valueOf(r.RunHours);
            minutes[i] = r.hasTime() ? r.Minutes : -1;
        }
    });
    const SeriesIndex& s = db.series();
    // The readings are walked in time order, each series keeping where it stands: the readings of one
    // series lie far apart in the array, but the bases of a reading are at most a day back, so the walk
    // stays within memory the processor has at hand. Each thread takes every series of its own residue.
    struct Walk {
        std::vector<qint32> list;  // the series' readings with a real time so far, in time order
        std::vector<qint32> times; // their times
        int h = -1, runStart = 0, q = 0, runDay = -1;
    };
    const int parts =
        qMax(1, n >= Parallel::grain(size_t(1) << 16) ? qMin(Parallel::threads(), s.count()) : 1);
    std::vector<quint8> partOf(size_t(s.count()));
    for (int sid = 0; sid < s.count(); ++sid)
        partOf[size_t(sid)] = quint8(sid % parts);
    Parallel::run(parts, [&](int part) {
        std::vector<Walk> walks(size_t(s.count()));
        for (size_t k = 0; k < n; ++k) {
            const qint32 sid = s.seriesOf[k];
            if (minutes[k] < 0 || partOf[size_t(sid)] != part) continue;
            Walk& w = walks[size_t(sid)];
            w.list.push_back(qint32(k));
            w.times.push_back(minutes[k]);
            TDataRecord& rk = db.Records[k];
            const int i = int(w.list.size()) - 1;
            const qint64 tk = minutes[k];
            auto hours = [&](int pos) { return roundedHours(tk - w.times[size_t(pos)]); };
            // The hourly base of reading i is the latest earlier reading at least an hour (rounded)
            // before; as times only grow, that set is a growing prefix of the list. The daily base is the
            // latest earlier reading of another day or 24 rounded hours before: within the run of readings
            // of the same day, those 24 hours before also form a growing prefix.
            while (w.h + 1 < i && hours(w.h + 1) >= 1)
                ++w.h;
            int daily = -1;
            if (i > 0 && rk.DayOfMonth == w.runDay) {
                while (w.q < i && hours(w.q) >= 24)
                    ++w.q;
                daily = w.q > w.runStart ? w.q - 1 : (w.runStart > 0 ? w.runStart - 1 : 0);
            } else if (i > 0) {
                daily = i - 1;
            }
            if (i == 0 || rk.DayOfMonth != w.runDay) {
                w.runStart = w.q = i;
                w.runDay = rk.DayOfMonth;
            }
            if (w.h >= 0) {
                const size_t b = size_t(w.list[size_t(w.h)]);
                rk.Increments[0] = roundedDiff(vol[k], vol[b]);
                rk.Increments[1] = roundedDiff(rev[k], rev[b]);
                rk.Increments[4] = roundedDiff(run[k], run[b]);
            }
            if (daily >= 0) {
                const size_t b = size_t(w.list[size_t(daily)]);
                rk.Increments[2] = roundedDiff(vol[k], vol[b]);
                rk.Increments[3] = roundedDiff(rev[k], rev[b]);
                rk.Increments[5] = roundedDiff(run[k], run[b]);
            }
        }
    });
}

void RemoveReadingAt(TDataBD& db, int index) {
    if (index < 0 || index >= db.Count()) return;
    db.Records.erase(db.Records.begin() + index);
    db.changed();
}

void DeleteReading(TDataBD& db, QByteArrayView readingTime, QByteArrayView client, QByteArrayView meter) {
    for (int i = 0; i < db.Count(); ++i) {
        const TDataRecord& r = db.Records[size_t(i)];
        if (r.Client == client && r.ReadingTime.equals(readingTime) && r.MeterNumber.equals(meter)) {
            RemoveReadingAt(db, i);
            return;
        }
    }
}

void DeleteMeter(TDataBD& db, QByteArrayView meter) {
    const auto end = std::remove_if(db.Records.begin(), db.Records.end(),
                                    [&](const TDataRecord& r) { return r.MeterNumber.equals(meter); });
    if (end == db.Records.end()) return;
    db.Records.erase(end, db.Records.end());
    db.changed();
}

int FindReading(const TDataBD& db, QByteArrayView meter, QByteArrayView readingTime) {
    for (int i = 0; i < db.Count(); ++i) {
        const TDataRecord& r = db.Records[size_t(i)];
        if (r.MeterNumber.equals(meter) && r.ReadingTime.equals(readingTime)) return i;
    }
    return -1;
}
