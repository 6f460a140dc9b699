#pragma once

#include "clock.h"
#include "consoledialogs.h"
#include "databasefile.h"
#include "programpaths.h"

#include <QCommandLineParser>
#include <optional>

// The database of a program folder, loaded as the desktop program's start-up loads it.
struct CliDatabase {
    explicit CliDatabase(const QString& folder)
        : paths(ProgramPaths::forFolder(folder)),
          store(paths.databasePath, paths.backupFolder, dialogs, clock) {}
    ProgramPaths paths;
    ConsoleDialogs dialogs;
    SystemClock clock;
    DatabaseStore store;
    // False (the reason printed) when the file could not be read whole.
    bool load() {
        const int before = dialogs.shownCount;
        return store.LoadDatabase() && dialogs.shownCount == before;
    }
};

// A time option in minutes ("dd.mm.yy hh:mm" or a relative time, see relativetime.h); prints a usage message
// and gives nothing when it is not one.
std::optional<qint64> timeOption(const QCommandLineParser& parser, const QString& name, bool& ok);
// Writes a table: to `out` in the form its extension names, or as text on standard output.
// Returns the exit code.
class TableSource;
int writeTableOutput(const TableSource& table, const QString& title, const QString& out, Dialogs& dialogs);
