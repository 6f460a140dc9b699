#pragma once

#include "clock.h"
#include "command.h"
#include "consoledialogs.h"
#include "databasefile.h"
#include "programpaths.h"
#include "readingselection.h"

#include <QCommandLineParser>
#include <QDir>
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
    // False (the reason printed, with the file's path) when the file could not be read whole.
    bool load() {
        const int before = dialogs.shownCount;
        if (store.LoadDatabase() && dialogs.shownCount == before) return true;
        printErr(Cli::tr("trlctl: database %1\n").arg(QDir::toNativeSeparators(paths.databasePath)));
        return false;
    }
};

// A time option in minutes ("dd.mm.yy hh:mm" or a relative time, see relativetime.h); prints a usage message
// and gives nothing when it is not one.
std::optional<qint64> timeOption(const QCommandLineParser& parser, const QString& name, bool& ok);
// --client, --meter, --from, --to and --daily (with its help text), as the commands that show the
// readings of a period take them.
void addMeterPeriodOptions(QCommandLineParser& parser, const QString& dailyHelp);
// --from and --to: a period when both are given and --from is earlier, as the main window's period.
// Anything else shows all readings, and a warning on standard error says why the period was not used.
ReadingPeriod periodOptions(const QCommandLineParser& parser, const QString& command, bool& ok);
// A client or meter text as the database keeps it (upper case), so that it matches whatever case it
// was typed in, as the meter list filter does.
QString meterTextOption(const QCommandLineParser& parser, const QString& name);

// --out FILE (its form by its extension, or "-" for standard output) and --form for standard output.
void addTableOutputOptions(QCommandLineParser& parser);
// Checks the two; prints the usage error and returns false when they do not fit.
bool checkTableOutputOptions(const QCommandLineParser& parser, const QString& command);
// Writes a table where the options say: to the file, or on standard output (text unless --form).
// Returns the exit code.
class TableSource;
int writeTableOutput(const TableSource& table, const QString& title, const QCommandLineParser& parser,
                     Dialogs& dialogs);
// Whether an --out value means standard output.
inline bool isStandardOutput(const QString& out) {
    return out.isEmpty() || out == QLatin1String("-");
}
