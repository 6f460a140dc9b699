#include "merge.h"

#include "databasefile.h"
#include "dialogs.h"
#include "tablesource.h"

#include <QHash>
#include <string_view>
#include <unordered_map>

namespace {

// Archive table columns.
constexpr int kArchMeter = 1, kArchTime = 3, kArchVolume = 4, kArchReverse = 5, kArchRunHours = 6,
              kArchNote = 7;
// Client-and-meter table columns.
constexpr int kCpClient = 0, kCpAddress = 1, kCpMeter = 2, kCpDiameter = 3;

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

void ReadImportTables(const TableSource& archive, const TableSource& clientAndPribor, TDataBD& target) {
    // The first client-and-meter row of every meter number.
    // Walked from the bottom, so that the upper row of a meter listed twice is the one kept.
    QHash<QByteArray, int> clientRow;
    for (int r = clientAndPribor.rows() - 1; r >= 1; --r)
        clientRow.insert(clientAndPribor.cellText(kCpMeter, r).toUtf8(), r);

    const int rows = archive.rows();
    target.Records.reserve(target.Records.size() + size_t(qMax(0, rows - 1)));
    for (int r = 1; r < rows; ++r) {
        TDataRecord rec;
        rec.setText(Field::MeterNumber, archive.cellText(kArchMeter, r));
        const auto it = clientRow.constFind(rec.MeterNumber.toUtf8());
        if (it != clientRow.constEnd()) {
            rec.setText(Field::Client, clientAndPribor.cellText(kCpClient, *it));
            rec.setText(Field::Address, clientAndPribor.cellText(kCpAddress, *it));
            rec.setText(Field::Diameter, clientAndPribor.cellText(kCpDiameter, *it).remove(QLatin1Char(' ')));
        }
        rec.setText(Field::RunHours, archive.cellText(kArchRunHours, r));
        rec.setText(Field::ReadingTime, archive.cellText(kArchTime, r));
        rec.setText(Field::Volume, archive.cellText(kArchVolume, r));
        rec.setText(Field::ReverseVolume, archive.cellText(kArchReverse, r));
        rec.setText(Field::Note, archive.cellText(kArchNote, r));
        target.Records.push_back(std::move(rec));
    }
    target.Sorted = false;
    target.changed();
}

std::vector<int> FindMatches(const TDataBD& db, const TDataBD& imported) {
    const int n = imported.Count();
    std::vector<int> match(size_t(n), -1);
    if (n == 0) return match;
    // The index holds the few imported readings; the database is walked once from its first record, so
    // the first record that matches a key is the one FindReading would give. Imported readings with the
    // same key are chained so that all of them get the match.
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
    int open = int(first.size());
    for (int i = 0; i < db.Count() && open > 0; ++i) {
        const TDataRecord& r = db.Records[size_t(i)];
        const auto it = first.find(ReadingKey{sv(r.MeterNumber), sv(r.ReadingTime)});
        if (it == first.end() || match[size_t(it->second)] >= 0) continue;
        for (int k = it->second; k >= 0; k = next[size_t(k)])
            match[size_t(k)] = i;
        --open;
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

MergeOutcome MergeImportedReadings(DatabaseStore& store, const TableSource& archive,
                                   const TableSource& clientAndPribor, Dialogs& dialogs,
                                   const std::function<void()>& refresh) {
    MergeOutcome outcome;
    TDataBD imported;
    ReadImportTables(archive, clientAndPribor, imported);
    outcome.imported = imported.Count();
    const std::vector<int> matches = FindMatches(store.db, imported);
    for (int m : matches)
        if (m >= 0) ++outcome.matches;

    MergeAnswer answer = MergeAnswer::Keep;
    if (outcome.matches > 0) {
        outcome.asked = true;
        const Dialogs::Button b =
            dialogs.confirm(MergeQuestionText(outcome.imported, store.db.Count(), outcome.matches),
                            Dialogs::Buttons(Dialogs::Yes) | Dialogs::No | Dialogs::Cancel);
        answer = b == Dialogs::Yes  ? MergeAnswer::Replace
                 : b == Dialogs::No ? MergeAnswer::Keep
                                    : MergeAnswer::Cancel;
    }
    ApplyMerge(store.db, imported, matches, answer, outcome);
    ClearDatabase(imported);

    // Even a cancelled merge brings everything up to date and marks the database changed, as the main
    // window has always done after the import window closed with OK.
    store.db.Sorted = false;
    SortByTime(store.db);
    store.Rebuild();
    if (refresh) refresh();
    store.DatabaseChanged = true;
    return outcome;
}
