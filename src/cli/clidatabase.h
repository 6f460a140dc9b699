#pragma once

#include "clock.h"
#include "command.h"
#include "consoledialogs.h"
#include "databasefile.h"
#include "programpaths.h"
#include "readingselection.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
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
    // False (the reason printed, with the file's path) when the file could not be read whole. A folder
    // without a database yet (nothing imported so far) holds no readings: its tables are empty. A folder
    // that is not there at all is more likely a mistyped --folder, and is reported.
    bool load() {
        const QFileInfo file(paths.databasePath);
        if (QFileInfo(paths.programFolder).isDir() && !file.exists() && !file.isSymLink()) return true;
        // A file read with a warning (a last line cut short, left out) still counts as read.
        if (store.LoadDatabase() && store.LoadResult == FileResult::Ok) return true;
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
// What to set up when readings cannot be handed over because the clients directory names no client for
// some of their meters ("Н.Д." in the client-and-meter table: 0 client, 2 meter number): which file to
// fill and how. Empty when every meter has its client.
QString missingClientsHint(const QString& command, const QString& clientsPath,
                           const TableSource& clientsAndMeters);

// The tsv form of a table for pipelines: the column names, then one line per row, TAB between fields, LF
// line ends; no title line and no mark column (an untitled column 0). TABs and line ends in a cell become
// blanks. Written in pieces; false when `out` refused one.
class ByteSink;
bool WriteTsv(const TableSource& table, ByteSink& out);

// Whether an --out value means standard output.
inline bool isStandardOutput(const QString& out) {
    return out.isEmpty() || out == QLatin1String("-");
}
