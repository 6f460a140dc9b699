/*
 * Converts the archive table into records, completes them from the client-and-meter table and
 * passes them to the merge. The client rows are first indexed by meter number, so each archive row
 * needs one lookup instead of a scan.
 */
#include "importmerge.h"

#include "importcolumns.h"
#include "tablesource.h"

#include <QHash>

void ReadImportTables(const TableSource& archive, const TableSource& clientMeters, TDataBD& target) {
    // The first client-and-meter row of every meter number.
    // Walked from the bottom, so that the upper row of a meter listed twice is the one kept.
    QHash<QByteArray, int> clientRow;
    // Inserting an existing key replaces its value: for a meter in rows 2 and 5, row 5 is stored
    // first and then replaced by 2.
    for (int r = clientMeters.rows() - 1; r >= 1; --r)
        clientRow.insert(cellAt(clientMeters, ClientMeterColumn::Meter, r).toUtf8(), r);

    const int rows = archive.rows();
    // Without qMax a table with no rows would give -1, which as size_t is a huge number.
    target.Records.reserve(target.Records.size() + size_t(qMax(0, rows - 1)));
    for (int r = 1; r < rows; ++r) {
        TDataRecord rec;
        rec.setText(Field::MeterNumber, cellAt(archive, ArchiveColumn::Meter, r));
        const auto it = clientRow.constFind(rec.MeterNumber.toUtf8());
        // A meter without a client row is still added, with these three fields left unfilled.
        if (it != clientRow.constEnd()) {
            rec.setText(Field::Client, cellAt(clientMeters, ClientMeterColumn::Client, *it));
            rec.setText(Field::Address, cellAt(clientMeters, ClientMeterColumn::Address, *it));
            rec.setText(Field::Diameter,
                        cellAt(clientMeters, ClientMeterColumn::Diameter, *it).remove(QLatin1Char(' ')));
        }
        rec.setText(Field::RunHours, cellAt(archive, ArchiveColumn::RunHours, r));
        rec.setText(Field::ReadingTime, cellAt(archive, ArchiveColumn::Time, r));
        rec.setText(Field::Volume, cellAt(archive, ArchiveColumn::Volume, r));
        rec.setText(Field::ReverseVolume, cellAt(archive, ArchiveColumn::ReverseVolume, r));
        rec.setText(Field::Note, cellAt(archive, ArchiveColumn::Note, r));
        target.Records.push_back(std::move(rec));
    }
    // The records were appended in table order, so any earlier sorting no longer holds.
    target.Sorted = false;
    target.changed();
}

MergeOutcome MergeImportTables(DatabaseStore& store, const TableSource& archive,
                               const TableSource& clientMeters, MergePolicy policy, Dialogs& dialogs,
                               const std::function<void()>& refresh, AfterMerge after) {
    // Collected in a local set first, so the store is handed over only once the tables are read.
    TDataBD imported;
    ReadImportTables(archive, clientMeters, imported);
    return MergeReadings(store, imported, policy, dialogs, refresh, after);
}
