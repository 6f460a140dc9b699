#include "databaseimport.h"

#include "archivecheck.h"
#include "clidatabase.h"
#include "clientfill.h"
#include "clientsfile.h"
#include "clock.h"
#include "command.h"
#include "consoledialogs.h"
#include "databasefile.h"
#include "folderlock.h"
#include "importmerge.h"
#include "parallel.h"
#include "pgwrites.h"
#include "programpaths.h"
#include "texttable.h"

#include <QDir>
#include <QFileInfo>

void addDatabaseImportOptions(QCommandLineParser& parser) {
    parser.addOption({QStringLiteral("on-match"),
                      Cli::tr("Readings already in the database: keep them (default), replace them, or "
                              "cancel (import nothing at all when any is there)."),
                      QStringLiteral("ANSWER"), QStringLiteral("keep")});
    parser.addOption({QStringLiteral("wait-lock"),
                      Cli::tr("Wait at most SECONDS for another writer of the database (default 120)."),
                      QStringLiteral("SECONDS"), QStringLiteral("120")});
}

bool databaseImportOptions(const QCommandLineParser& parser, const QString& command,
                           DatabaseImportOptions& options) {
    const QString onMatch = parser.value(QStringLiteral("on-match"));
    if (onMatch == QLatin1String("replace"))
        options.onMatch = MergePolicy::Replace;
    else if (onMatch == QLatin1String("keep"))
        options.onMatch = MergePolicy::Keep;
    else if (onMatch == QLatin1String("cancel"))
        options.onMatch = MergePolicy::Cancel;
    else {
        printErr(command + Cli::tr(": --on-match takes replace, keep or cancel\n"));
        return false;
    }
    bool ok = false;
    const int seconds = parser.value(QStringLiteral("wait-lock")).toInt(&ok);
    constexpr int kLongestWaitSeconds = 24 * 3600;
    if (!ok || seconds < 0 || seconds > kLongestWaitSeconds) {
        printErr(command + Cli::tr(": --wait-lock takes a number of seconds (0 to 86400)\n"));
        return false;
    }
    options.waitLockSeconds = seconds;
    options.store = storeOption(parser);
    return true;
}

namespace {

using Say = std::function<bool(const QString&)>;

// The line of a merge that wrote nothing (cancelled, or every reading already there and kept); false
// when something is to be written.
bool saidNothingWritten(const MergeOutcome& m, const Say& say) {
    if (m.answer == MergeAnswer::Cancel) {
        say(Cli::tr("Import cancelled: %1 of %2 readings are already in the database; nothing was "
                    "written\n")
                .arg(m.matches)
                .arg(m.imported));
        return true;
    }
    if (m.appended == 0 && m.replaced == 0) {
        say(Cli::tr("%1 readings: all already in the database and kept; nothing was written\n")
                .arg(m.imported));
        return true;
    }
    return false;
}

void sayWritten(const MergeOutcome& m, qint64 total, const Say& say) {
    say(Cli::tr("%1 readings: %2 added, %3 replaced, %4 already in the database kept as they were; "
                "the database holds %5 readings\n")
            .arg(m.imported)
            .arg(m.appended)
            .arg(m.replaced)
            .arg(m.matches - m.replaced)
            .arg(total));
}

// The question the window would ask, printed with the messages when some readings are already there.
void printQuestion(const MergeOutcome& m) {
    if (m.matches > 0)
        printErr(MergeQuestionText(m.imported, int(m.existing), m.matches) + QLatin1Char('\n'));
}

// The merge as one transaction on the store: the store's own rules keep two writers apart.
int importIntoStore(const TableSource& archive, const TableSource& clientMeters,
                    const DatabaseImportOptions& options, const QString& command, const Say& say) {
    ConsoleDialogs dialogs;
    PgError error;
    const auto connection = PgConnection::open(options.store, error);
    MergeOutcome m;
    TDataBD imported;
    ReadImportTables(archive, clientMeters, imported);
    if (!connection || !MergeIntoStore(*connection, imported, options.onMatch, dialogs, m, error)) {
        printErr(QStringLiteral("%1: %2\n").arg(command, error.message));
        return Exit::Failure;
    }
    printQuestion(m);
    if (!saidNothingWritten(m, say)) sayWritten(m, m.existing + m.appended, say);
    return Exit::Ok;
}

} // namespace

int importIntoDatabase(const TableSource& archive, const ProgramPaths& paths,
                       const DatabaseImportOptions& options, const QString& command, SummaryTo summaryTo) {
    const Say say = [summaryTo](const QString& text) {
        return summaryTo == SummaryTo::StandardOutput ? printOut(text) : printErr(text);
    };
    ConsoleDialogs dialogs;

    // The client-and-meter table as the import window builds it, filled from the clients directory.
    TextTable clientMeters, clients;
    RebuildClientMeterTable(archive, clientMeters);
    InitClientsTable(clients);
    if (QFileInfo::exists(paths.clientsPath))
        LoadClientsFile(clients, paths.clientsPath, dialogs);
    else
        printErr(Cli::tr("%1: no clients directory %2\n")
                     .arg(command, QDir::toNativeSeparators(paths.clientsPath)));
    FillClientsFromDirectory(clientMeters, clients);

    const HandOverCheck check = CheckHandOver(archive, clientMeters);
    if (check.result == ImportResult::No) {
        say(Cli::tr("The archive table has no readings; the database is unchanged.\n"));
        return Exit::Ok;
    }
    if (check.result != ImportResult::Ok) {
        dialogs.error(check.error);
        printErr(missingClientsHint(command, paths.clientsPath, clientMeters));
        return Exit::Failure;
    }
    if (!options.store.isEmpty()) return importIntoStore(archive, clientMeters, options, command, say);

    // From reading the database to renaming the new file into place, no other writer may come between.
    FolderLock lock(paths.databasePath);
    if (!lock.lock(options.waitLockSeconds * 1000)) {
        printErr(Cli::tr("%1: the database %2 is locked (%3); nothing was imported\n")
                     .arg(command, QDir::toNativeSeparators(paths.databasePath), lock.errorText()));
        return Exit::Failure;
    }
    if (!lock.warning().isEmpty()) printErr(Cli::tr("%1: warning: %2\n").arg(command, lock.warning()));

    // The database as the program's start-up reads it. A file that exists but cannot be read whole is
    // never overwritten by the import.
    SystemClock clock;
    DatabaseStore store(paths.databasePath, paths.backupFolder, dialogs, clock);
    if (QFileInfo::exists(paths.databasePath)) {
        // Room for the archive's readings, so that the merge appends them without moving the database.
        // Increments and the meter list are left to the merge, which computes them afterwards anyway.
        if (ReadDatabaseFile(paths.databasePath, store.db, dialogs, {}, archive.rows()) != FileResult::Ok) {
            printErr(Cli::tr("%1: the database %2 was not read; nothing was imported\n")
                         .arg(command, QDir::toNativeSeparators(paths.databasePath)));
            return Exit::Failure;
        }
    } else {
        printErr(Cli::tr("%1: no database yet, %2 is started\n")
                     .arg(command, QDir::toNativeSeparators(paths.databasePath)));
    }

    // The backup the save below needs is copied while the readings are merged; it gets its name only when
    // the file is written, and is dropped otherwise.
    PreparedBackup copy;
    Parallel::Task backup([&store, &copy] { copy = store.PrepareBackup(); });
    // The tables passed the hand-over's check above and have not changed since: the merge follows, with
    // the answer --on-match gave. The question the window would ask is printed with the messages.
    const MergeOutcome m =
        MergeImportTables(store, archive, clientMeters, options.onMatch, dialogs, {}, AfterMerge::SaveOnly);
    printQuestion(m);
    if (saidNothingWritten(m, say)) return Exit::Ok;
    // "Сохранить изменения в файл БД": the backup is required; without it the file is not touched, so
    // that this save can always be undone. A file that is not written leaves no backup behind.
    backup.wait();
    if (!store.SaveDatabase(copy, true)) {
        if (copy.failed)
            printErr(Cli::tr("%1: the backup in %2 could not be written; the database file was left as it "
                             "was\n")
                         .arg(command, QDir::toNativeSeparators(paths.backupFolder)));
        else
            printErr(Cli::tr("%1: the database file %2 was not written\n")
                         .arg(command, QDir::toNativeSeparators(paths.databasePath)));
        return Exit::Failure;
    }
    sayWritten(m, store.db.Count(), say);
    return Exit::Ok;
}
