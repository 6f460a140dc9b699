#pragma once

#include "clock.h"
#include "command.h"
#include "consoledialogs.h"
#include "databasefile.h"
#include "pgreads.h"
#include "programpaths.h"
#include "readingselection.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <optional>

// What a command reads. The file store always reads its whole file; a PostgreSQL store reads just this.
struct LoadScope {
    bool meterList = true; // the meter list, by DatabaseStore::filter
    bool readings = true;  // the readings of `scope` with the bases of their increments
    ReadingScope scope;    // all series without a period: every reading
    bool newest = false;   // the newest reading of the whole store (see expectedUntil)
    // A store reads instead of the readings what gaps count of `scope` (CliDatabase::gapMoments), by dates
    // with gapsByDay.
    bool gapMoments = false;
    bool gapsByDay = false;

    static LoadScope meterListAlone() {
        LoadScope s;
        s.readings = false;
        return s;
    }
    static LoadScope readingsOf(const ReadingScope& scope, bool meterList = true, bool newest = false) {
        LoadScope s;
        s.meterList = meterList;
        s.scope = scope;
        s.newest = newest;
        return s;
    }
    static LoadScope gapsOf(const ReadingScope& scope, bool byDay) {
        LoadScope s = readingsOf(scope, true, true);
        s.gapMoments = true;
        s.gapsByDay = byDay;
        return s;
    }
};

// The database of a program folder, loaded as the desktop program's start-up loads it, or the part of a
// readings store (--store, TRL_STORE) that a command needs.
struct CliDatabase {
    explicit CliDatabase(const QString& folder, const QString& storeConninfo = {})
        : paths(ProgramPaths::forFolder(folder)),
          store(paths.databasePath, paths.backupFolder, dialogs, clock), conninfo(storeConninfo) {}
    // The program folder and the store a command's options choose.
    explicit CliDatabase(const QCommandLineParser& parser)
        : CliDatabase(programFolderOption(parser), storeOption(parser)) {}
    ProgramPaths paths;
    ConsoleDialogs dialogs;
    SystemClock clock;
    DatabaseStore store;
    QString conninfo;           // empty: the folder's database file
    MomentsBySeries gapMoments; // on a store, what LoadScope::gapMoments asked for
    bool onStore() const { return !conninfo.isEmpty(); }
    // False (the reason printed) when the readings could not be read: the file's path when it could not be
    // read whole, the store's message when it could not be reached or read. A folder without a database yet
    // (nothing imported so far) holds no readings: its tables are empty. A folder that is not there at all
    // is more likely a mistyped --folder, and is reported. Readings of a store that could not be placed in
    // time are named on standard error and left out.
    bool load(const LoadScope& what = {});
    // Where the expected moments of gaps and charts end: ExpectedUntil of the whole readings.
    qint64 expectedUntil(qint64 now) const;

private:
    bool loadStore(const LoadScope& what);
    std::optional<qint64> m_storeNewest;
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
// some of their meters ("Н.Д." as the client in the client-and-meter table): which file to fill and how.
// Empty when every meter has its client.
QString missingClientsHint(const QString& command, const QString& clientsPath,
                           const TableSource& clientMeters);

// The tsv form of a table for pipelines: the column names, then one line per row, TAB between fields, LF
// line ends; no title line and no mark column (an untitled column 0). TABs and line ends in a cell become
// blanks. Written in pieces; false when `out` refused one.
class ByteSink;
bool WriteTsv(const TableSource& table, ByteSink& out);

// Whether an --out value means standard output.
inline bool isStandardOutput(const QString& out) {
    return out.isEmpty() || out == QLatin1String("-");
}
