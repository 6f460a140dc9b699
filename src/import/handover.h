#pragma once

#include "archivecheck.h"
#include "merge.h"

#include <functional>

class DatabaseStore;
class Dialogs;
class TableSource;

struct HandOverReport {
    ImportResult result = ImportResult::Stay;
    QString error;      // the check's message when the result is Stay (it has been shown)
    MergeOutcome merge; // when the result is Ok
};

// "Сохранить в БД" and the merge that follows it: the tables are checked (an error is shown and nothing
// changes); when they pass, the archive rows are merged into the store's database, which is refreshed
// and marked changed. The file is not written.
HandOverReport HandOverToDatabase(DatabaseStore& store, const TableSource& archive,
                                  const TableSource& clientAndPribor, Dialogs& dialogs,
                                  const std::function<void()>& refresh = {});
