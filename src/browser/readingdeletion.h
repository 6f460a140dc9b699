#pragma once

#include <QString>
#include <functional>

class DatabaseStore;
class Dialogs;

// The deletions of the main window without the window: each asks its question through `dialogs`, changes
// the database and says what the window must show anew.
struct DeletionResult {
    bool deleted = false;
    // The meter list must be built again: a meter went, or its last reading did.
    bool meterListChanged = false;
};

// `beforeChange` runs after a Yes, before the database changes (a view over the readings lets go of them).
using BeforeDeletion = std::function<void()>;

// The questions the deletions ask (the readings store asks them too).
QString DeleteMeterQuestion(const QString& meter);
QString DeleteReadingQuestion(const QString& client, const QString& meter, const QString& time);

// "Удалить прибор из БД": every reading of `meter`, after the question.
DeletionResult DeleteMeterAsked(DatabaseStore& store, const QString& meter, Dialogs& dialogs,
                                const BeforeDeletion& beforeChange);
// Deletes the reading of `client` and `meter` at `time` (the readings table's texts), after the question.
DeletionResult DeleteReadingAsked(DatabaseStore& store, const QString& client, const QString& meter,
                                  const QString& time, Dialogs& dialogs, const BeforeDeletion& beforeChange);
