/*
 * Checks the import tables and merges them into the store only when the check gives Ok.
 */
#include "handover.h"

#include "databasefile.h"
#include "dialogs.h"

HandOverReport HandOverToDatabase(DatabaseStore& store, const TableSource& archive,
                                  const TableSource& clientAndPribor, Dialogs& dialogs,
                                  const std::function<void()>& refresh) {
    HandOverReport report;
    const HandOverCheck check = CheckHandOver(archive, clientAndPribor);
    report.result = check.result;
    report.error = check.error;
    if (check.result == ImportResult::Stay) dialogs.error(check.error);
    // Any other result returns before the store is used, leaving report.merge at its defaults;
    // only Stay shows a message.
    if (check.result != ImportResult::Ok) return report;
    report.merge = MergeImportedReadings(store, archive, clientAndPribor, dialogs, refresh);
    return report;
}
