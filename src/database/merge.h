#pragma once

#include "database.h"

#include <QString>
#include <functional>
#include <vector>

class DatabaseStore;
class Dialogs;

// Merging imported readings (the import window's, trlctl's) into the database.

// For every imported reading, the index of the first reading of `db` with the same meter number and
// reading time (byte for byte), or -1. One hash index over `db`, not a scan per reading.
std::vector<int> FindMatches(const TDataBD& db, const TDataBD& imported);

// The question asked when some imported readings are already in the database.
QString MergeQuestionText(int importedCount, int existingCount, int matchCount);

// What is done about imported readings that are already in the database.
enum class MergeAnswer { Replace, Keep, Cancel };

// How the merge comes to its answer: given beforehand, or asked (MergeQuestionText, Yes replace, No keep,
// Cancel or no answer: cancel) only when some readings are already there.
enum class MergePolicy { Ask, Replace, Keep, Cancel };

struct MergeOutcome {
    int imported = 0; // readings taken from the archive table
    int matches = 0;  // of them already in the database
    int appended = 0;
    int replaced = 0;
    bool asked = false;                     // the question was shown
    MergeAnswer answer = MergeAnswer::Keep; // Keep when nothing matched
    qint64 existing = 0;                    // readings in the database before the merge
};

// The answer about the readings already there: by `policy`, or with MergePolicy::Ask the question
// (MergeQuestionText with these counts; Yes replace, No keep, Cancel or no answer: cancel). Sets
// outcome.asked.
MergeAnswer SettleMatches(MergePolicy policy, MergeOutcome& outcome, Dialogs& dialogs);

// Appends the new readings and, by the answer, replaces or drops the matching ones (Cancel changes
// nothing). Does not sort or recompute.
void ApplyMerge(TDataBD& db, const TDataBD& imported, const std::vector<int>& matches, MergeAnswer answer,
                MergeOutcome& outcome);

// The whole merge of `imported` (emptied on the way): finds the readings already present and settles
// them by `policy` (asking through `dialogs` only with MergePolicy::Ask and only when there are some),
// merges, re-sorts, recomputes increments and the meter list, calls `refresh` (the windows' tables) and
// sets DatabaseChanged, even when cancelled. The file is not written.
// With AfterMerge::SaveOnly the records are only written to the file afterwards (the command line's
// import): increments and the meter list, which the file does not hold, are left uncomputed.
enum class AfterMerge { Rebuild, SaveOnly };
MergeOutcome MergeReadings(DatabaseStore& store, TDataBD& imported, MergePolicy policy, Dialogs& dialogs,
                           const std::function<void()>& refresh = {}, AfterMerge after = AfterMerge::Rebuild);
