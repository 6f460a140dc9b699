#pragma once

#include "merge.h"

class TableSource;

// The import window's tables as the readings the merge takes.

// One record per data row of the archive table, in row order; client, address and diameter from the
// first client-and-meter row with the record's meter number (empty without one). Texts are cut to the
// field limits and keep their letter case.
void ReadImportTables(const TableSource& archive, const TableSource& clientMeters, TDataBD& target);

// The readings of the tables merged into the store's database by `policy` (see MergeReadings).
MergeOutcome MergeImportTables(DatabaseStore& store, const TableSource& archive,
                               const TableSource& clientMeters, MergePolicy policy, Dialogs& dialogs,
                               const std::function<void()>& refresh = {},
                               AfterMerge after = AfterMerge::Rebuild);
