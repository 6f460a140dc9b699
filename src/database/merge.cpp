#include "merge.h"

#include "databasefile.h"
#include "dialogs.h"
#include "readingtime.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace {

template <int N> std::string_view sv(const FixedText<N>& t) {
    return std::string_view(t.bytes, t.length);
}

struct ReadingKey {
    std::string_view meter;
    std::string_view time;
    bool operator==(const ReadingKey&) const = default;
};

struct ReadingKeyHash {
    size_t operator()(const ReadingKey& k) const noexcept {
        const size_t a = std::hash<std::string_view>()(k.meter);
        const size_t b = std::hash<std::string_view>()(k.time);
        return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
    }
};

} // namespace

std::vector<int> FindMatches(const TDataBD& db, const TDataBD& imported) {
    const int n = imported.Count();
    std::vector<int> match(size_t(n), -1);
    if (n == 0 || db.Count() == 0) return match;
    // The index holds the few imported readings by meter number and time text; imported readings with
    // the same key are chained so that all of them get the match.
    std::unordered_map<ReadingKey, int, ReadingKeyHash> first;
    first.reserve(size_t(n) * 2);
    std::vector<int> next(size_t(n), -1);
    for (int k = n - 1; k >= 0; --k) {
        const TDataRecord& r = imported.Records[size_t(k)];
        auto [it, added] = first.try_emplace(ReadingKey{sv(r.MeterNumber), sv(r.ReadingTime)}, k);
        if (!added) {
            next[size_t(k)] = it->second;
            it->second = k;
        }
    }
    // Records are visited in index order, so the first record that matches a key is the one FindReading
    // would give.
    auto visit = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            const TDataRecord& r = db.Records[size_t(i)];
            const auto it = first.find(ReadingKey{sv(r.MeterNumber), sv(r.ReadingTime)});
            if (it == first.end() || match[size_t(it->second)] >= 0) continue;
            for (int k = it->second; k >= 0; k = next[size_t(k)])
                match[size_t(k)] = i;
        }
    };
    if (!db.Sorted) {
        visit(0, db.Count());
        return match;
    }
    // In a sorted database equal time texts have equal time values (a text that is no time has 0), so
    // only the runs of records at the imported readings' times need a look.
    std::vector<qint32> times;
    times.reserve(size_t(n));
    const ReadingTime::ReferenceYearScope year;
    for (const TDataRecord& r : imported.Records) {
        TDataRecord probe;
        probe.ReadingTime = r.ReadingTime;
        ComputeTimeValue(probe);
        times.push_back(probe.Minutes);
    }
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    auto byTime = [](const TDataRecord& r, qint32 t) { return r.Minutes < t; };
    auto timeBefore = [](qint32 t, const TDataRecord& r) { return t < r.Minutes; };
    const auto begin = db.Records.begin();
    for (qint32 t : times) {
        const auto lo = std::lower_bound(begin, db.Records.end(), t, byTime);
        const auto hi = std::upper_bound(lo, db.Records.end(), t, timeBefore);
        visit(int(lo - begin), int(hi - begin));
    }
    return match;
}

QString MergeQuestionText(int importedCount, int existingCount, int matchCount) {
    return QStringLiteral(
               "Определено, что вновь добавляемые показания\nуже имеются в существующей базе данных.\n"
               "Сведения:\nВновь добавляемые записи: ") +
           QString::number(importedCount) + QStringLiteral(";\nСуществующие записи: ") +
           QString::number(existingCount) + QStringLiteral(";\nЧисло совпадений: ") +
           QString::number(matchCount) +
           QStringLiteral(".\n\nТребуется добавить новые показания и заменить совпадающие ?\n"
                          "(<Yes>-заменить, <No>-не заменять, <Cancel>-отмена всего)");
}

void ApplyMerge(TDataBD& db, const TDataBD& imported, const std::vector<int>& matches, MergeAnswer answer,
                MergeOutcome& outcome) {
    outcome.answer = answer;
    if (answer == MergeAnswer::Cancel) return;
    db.Records.reserve(db.Records.size() + imported.Records.size());
    for (int k = 0; k < imported.Count(); ++k) {
        const int m = matches[size_t(k)];
        if (m < 0) {
            db.Records.push_back(imported.Records[size_t(k)]);
            ++outcome.appended;
        } else if (answer == MergeAnswer::Replace) {
            db.Records[size_t(m)] = imported.Records[size_t(k)];
            ++outcome.replaced;
        }
    }
    db.changed();
}

namespace {

// Brings the database back into time order after a merge that appended readings from `oldCount` on.
// When it was in order before, the appended readings are sorted among themselves and merged in from the
// back, which moves only the records later than the earliest new one; the result is the stable sort by
// time that SortByTime gives.
void SortAfterMerge(TDataBD& db, int oldCount, bool wasSorted) {
    if (!wasSorted) {
        db.Sorted = false;
        SortByTime(db);
        return;
    }
    const auto oldEnd = db.Records.begin() + oldCount;
    const ReadingTime::ReferenceYearScope year;
    for (auto it = oldEnd; it != db.Records.end(); ++it)
        ComputeTimeValue(*it);
    const auto byTime = [](const TDataRecord& a, const TDataRecord& b) { return a.Minutes < b.Minutes; };
    std::stable_sort(oldEnd, db.Records.end(), byTime);
    if (oldEnd != db.Records.begin() && oldEnd != db.Records.end() && byTime(*oldEnd, *(oldEnd - 1))) {
        std::vector<TDataRecord> added(std::make_move_iterator(oldEnd),
                                       std::make_move_iterator(db.Records.end()));
        int i = oldCount - 1, j = int(added.size()) - 1, w = db.Count() - 1;
        while (j >= 0) {
            // On equal times the appended reading goes after the existing one.
            if (i >= 0 && db.Records[size_t(i)].Minutes > added[size_t(j)].Minutes)
                db.Records[size_t(w--)] = std::move(db.Records[size_t(i--)]);
            else
                db.Records[size_t(w--)] = std::move(added[size_t(j--)]);
        }
    }
    db.changed();
    if (db.Count() > 0) {
        db.FirstTime = db.Records.front().TimeValue();
        db.LastTime = db.Records.back().TimeValue();
        db.Sorted = true;
    } else {
        db.Sorted = false;
    }
}

} // namespace

MergeAnswer SettleMatches(MergePolicy policy, MergeOutcome& outcome, Dialogs& dialogs) {
    outcome.asked = policy == MergePolicy::Ask;
    if (outcome.asked) {
        const Dialogs::Button b =
            dialogs.confirm(MergeQuestionText(outcome.imported, int(outcome.existing), outcome.matches),
                            Dialogs::Buttons(Dialogs::Yes) | Dialogs::No | Dialogs::Cancel);
        return b == Dialogs::Yes  ? MergeAnswer::Replace
               : b == Dialogs::No ? MergeAnswer::Keep
                                  : MergeAnswer::Cancel;
    }
    switch (policy) {
    case MergePolicy::Replace:
        return MergeAnswer::Replace;
    case MergePolicy::Cancel:
        return MergeAnswer::Cancel;
    case MergePolicy::Keep:
    case MergePolicy::Ask:
        break;
    }
    return MergeAnswer::Keep;
}

MergeOutcome MergeReadings(DatabaseStore& store, TDataBD& imported, MergePolicy policy, Dialogs& dialogs,
                           const std::function<void()>& refresh, AfterMerge after) {
    MergeOutcome outcome;
    outcome.imported = imported.Count();
    outcome.existing = store.db.Count();
    const std::vector<int> matches = FindMatches(store.db, imported);
    for (int m : matches)
        if (m >= 0) ++outcome.matches;

    const MergeAnswer answer =
        outcome.matches > 0 ? SettleMatches(policy, outcome, dialogs) : MergeAnswer::Keep;
    const int oldCount = store.db.Count();
    const bool wasSorted = store.db.Sorted;
    ApplyMerge(store.db, imported, matches, answer, outcome);
    ClearDatabase(imported);

    // Even a cancelled merge brings everything up to date and marks the database changed, as the main
    // window has always done after the import window closed with OK. A replaced reading keeps its time
    // text, so only the appended ones can stand out of order.
    for (int m : matches)
        if (m >= 0 && answer == MergeAnswer::Replace) ComputeTimeValue(store.db.Records[size_t(m)]);
    SortAfterMerge(store.db, oldCount, wasSorted);
    if (after == AfterMerge::Rebuild) store.Rebuild();
    if (refresh) refresh();
    store.DatabaseChanged = true;
    return outcome;
}
