#pragma once

#include "database.h"

#include <QString>
#include <functional>
#include <vector>

class DatabaseStore;
class Dialogs;
class TableSource;

// Merging the readings of the import window into the database.
//
// The archive table's columns: 1 meter number, 3 reading time, 4 volume, 5 reverse volume, 6 operating
// time, 7 note. The client-and-meter table's columns: 0 client, 1 address, 2 meter number, 3 diameter.

// One record per data row of the archive table, in row order; client, address and diameter from the
// first client-and-meter row with the record's meter number (empty without one). Texts are cut to the
// field limits and keep their letter case.
void ReadImportTables(const TableSource& archive, const TableSource& clientAndPribor, TDataBD& target);

// For every imported reading, the index of the first reading of `db` with the same meter number and
// reading time (byte for byte), or -1. One hash index over `db`, not a scan per reading.
std::vector<int> FindMatches(const TDataBD& db, const TDataBD& imported);

// The question asked when some imported readings are already in the database.
QString MergeQuestionText(int importedCount, int existingCount, int matchCount);

enum class MergeAnswer { Replace, Keep, Cancel };

struct MergeOutcome {
    int imported = 0; // readings taken from the archive table
    int matches = 0;  // of them already in the database
    int appended = 0;
    int replaced = 0;
    bool asked = false;
    MergeAnswer answer = MergeAnswer::Keep;
};

// Appends the new readings and, by the answer, replaces or drops the matching ones (Cancel changes
// nothing). Does not sort or recompute.
void ApplyMerge(TDataBD& db, const TDataBD& imported, const std::vector<int>& matches, MergeAnswer answer,
                MergeOutcome& outcome);

// The whole merge after the import window closed with OK: reads the tables, asks about readings already
// present (Yes replace, No keep the existing ones, Cancel or no answer: nothing), merges, re-sorts,
// recomputes increments and the meter list, calls `refresh` (the windows' tables) and sets
// DatabaseChanged. The file is not written.
// With AfterMerge::SaveOnly the records are only written to the file afterwards (the command line's
// import): increments and the meter list, which the file does not hold, are left uncomputed.
enum class AfterMerge { Rebuild, SaveOnly };
MergeOutcome MergeImportedReadings(DatabaseStore& store, const TableSource& archive,
                                   const TableSource& clientAndPribor, Dialogs& dialogs,
                                   const std::function<void()>& refresh = {},
                                   AfterMerge after = AfterMerge::Rebuild);
