#pragma once

#include "merge.h"

#include <QCommandLineParser>
#include <QString>

struct ProgramPaths;
class TableSource;

// What trlctl import and trlctl poll --import do with the readings: the hand-over of "Сохранить в БД"
// (archive check, clients and addresses from clients.ini by meter number, the merge), then the backup
// and the database file, all under the folder lock of the program folder. On a readings store
// (--store or TRL_STORE) the merge is one transaction on the store instead: no lock, no file.
struct DatabaseImportOptions {
    MergePolicy onMatch = MergePolicy::Keep;
    int waitLockSeconds = 120;
    QString store; // the store's conninfo; empty: the folder's database file
};

// --on-match and --wait-lock (--store comes with --folder).
void addDatabaseImportOptions(QCommandLineParser& parser);
// The options as given; false (the reason printed) when one is not valid.
bool databaseImportOptions(const QCommandLineParser& parser, const QString& command,
                           DatabaseImportOptions& options);

enum class SummaryTo { StandardOutput, StandardError };

// Hands the archive table over to the database of the program folder, or to the store. Prints what was done
// on standard output (or, when that carries a table, on standard error) and every message on standard error,
// each line starting with `command`. Returns the exit code: 0 when done (also when nothing needed writing or
// the merge was cancelled), 1 when the table was refused, the lock not taken in time, or the database, its
// backup or its file failed, or the store could not be written (the message says why; nothing was written).
int importIntoDatabase(const TableSource& archive, const ProgramPaths& paths,
                       const DatabaseImportOptions& options, const QString& command,
                       SummaryTo summaryTo = SummaryTo::StandardOutput);
