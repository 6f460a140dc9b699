// trlctl store init [--partition monthly] | push [--folder DIR] | pull [--folder DIR] | status
// (each with --store CONNINFO, or the environment variable TRL_STORE)
//
// The PostgreSQL readings store as a whole: its schema, a file database copied into it, the store copied
// back into a program folder as a file database, and what it holds.

#include "clidatabase.h"
#include "command.h"
#include "folderlock.h"
#include "pgconnection.h"
#include "pgschema.h"
#include "pgtransfer.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <unistd.h>

namespace {

// Moves readings between a program folder's file database and a PostgreSQL store, and sets up or
// describes that store. runStore checks the action and options, finds the connection text and
// passes both to one function per action. Each of these opens its own connection through
// connectStore, which also prints the reason when it fails, so callers only return the exit code.
// The actions that write to the store call refuseReadOnly before they change anything; pull takes
// the folder lock before it replaces the file.
const char* const kStoreVariable = "TRL_STORE";

// --store, else TRL_STORE; empty (with the usage error printed) when neither names one.
QString storeConninfo(const QCommandLineParser& parser, const QString& command) {
    QString info = storeOption(parser);
    // A text of blanks counts as missing. It is returned as it is, so the caller has to make the
    // same trimmed test to see that the error was already printed.
    if (info.trimmed().isEmpty())
        printErr(Cli::tr("%1: give the store with --store CONNINFO or the environment variable %2\n")
                     .arg(command, QLatin1String(kStoreVariable)));
    return info;
}

// Returns the exit code so that a caller can report and leave in one statement; connectStore
// ignores it and returns a null pointer instead.
int failed(const QString& command, const PgError& error) {
    printErr(QStringLiteral("%1: %2\n").arg(command, error.message));
    return Exit::Failure;
}

// Connects and checks the schema (unless `schemaNeeded` is false).
std::unique_ptr<PgConnection> connectStore(const QString& conninfo, const QString& command,
                                           bool schemaNeeded) {
    PgError error;
    auto conn = PgConnection::open(conninfo, error);
    if (!conn) {
        failed(command, error);
        return nullptr;
    }
    // init passes false because the schema may not exist yet or may need an upgrade, and status
    // passes false so that it can describe such a store too. push and pull need the schema in
    // place.
    if (schemaNeeded && !CheckSchema(*conn, error)) {
        failed(command, error);
        return nullptr;
    }
    return conn;
}

// True means that the refusal has been printed and the caller must stop.
bool refuseReadOnly(PgConnection& conn, const QString& command) {
    if (!conn.isReadOnly()) return false;
    printErr(Cli::tr("%1: the store is read-only: nothing was written\n").arg(command));
    return true;
}

int runInit(const QCommandLineParser& parser, const QString& conninfo, const QString& command) {
    Partitioning partitioning = Partitioning::None;
    const QString partition = parser.value(QStringLiteral("partition"));
    // Without the option the value is empty and partitioning stays None. Given with anything but
    // monthly, even an empty text, it is a usage error and no connection is made.
    if (partition == QLatin1String("monthly")) {
        partitioning = Partitioning::Monthly;
    } else if (parser.isSet(QStringLiteral("partition"))) {
        printErr(Cli::tr("%1: --partition takes monthly\n").arg(command));
        return Exit::Usage;
    }
    auto conn = connectStore(conninfo, command, false);
    if (!conn) return Exit::Failure;
    if (refuseReadOnly(*conn, command)) return Exit::Failure;
    PgError error;
    if (!InitSchema(*conn, partitioning, error)) return failed(command, error);
    printOut(Cli::tr("The store %1 has the readings schema version %2.\n")
                 .arg(conn->name())
                 .arg(PgSchema::kVersion));
    return Exit::Ok;
}

int runPush(const QCommandLineParser& parser, const QString& conninfo, const QString& command) {
    CliDatabase cli(programFolderOption(parser));
    // The file is looked for before the store is contacted, so a wrong folder is reported without
    // needing a server.
    if (!QFileInfo(cli.paths.databasePath).isFile()) {
        printErr(Cli::tr("%1: there is no database %2: nothing was pushed\n")
                     .arg(command, QDir::toNativeSeparators(cli.paths.databasePath)));
        return Exit::Failure;
    }
    // The connection first: a store that cannot take the readings is told before a long load.
    auto conn = connectStore(conninfo, command, true);
    if (!conn) return Exit::Failure;
    if (refuseReadOnly(*conn, command)) return Exit::Failure;
    if (!cli.load()) return Exit::Failure;
    // Progress only where someone watches it: a scheduled push keeps its log clean.
    const bool terminal = isatty(STDERR_FILENO);
    // The carriage return puts each count over the one before it, so the progress stays on a
    // single line of the terminal.
    auto progress = [&](qint64 done, qint64 total) {
        if (terminal) printErr(QStringLiteral("\r") + Cli::tr("sent %1 of %2 readings").arg(done).arg(total));
    };
    qint64 added = 0;
    PgError error;
    const bool ok = PushDatabase(*conn, cli.store.db, progress, added, error);
    // Ends the progress line first; otherwise an error message or the closing summary would
    // continue on the same line.
    if (terminal && cli.store.db.Count() > 0) printErr(QStringLiteral("\n"));
    if (!ok) return failed(command, error);
    // Readings the store already has are not counted as added: pushing 1000 readings of which 990
    // are there prints 10 of 1000.
    printOut(Cli::tr("%1 of %2 readings added to the store.\n").arg(added).arg(cli.store.db.Count()));
    return Exit::Ok;
}

int runPull(const QCommandLineParser& parser, const QString& conninfo, const QString& command) {
    auto conn = connectStore(conninfo, command, true);
    if (!conn) return Exit::Failure;
    CliDatabase cli(programFolderOption(parser));
    // The lock is taken before the store is read and is held by this local object until the
    // function returns, so it covers both the transfer and the save. A folder locked by someone
    // else is reported before any readings are fetched.
    FolderLock lock(cli.paths.databasePath);
    if (!lock.lock(0)) {
        printErr(Cli::tr("%1: the database %2 is locked (%3); nothing was written\n")
                     .arg(command, QDir::toNativeSeparators(cli.paths.databasePath), lock.errorText()));
        return Exit::Failure;
    }
    PgError error;
    // The folder's own database is not loaded first: the result is the store's content, not a
    // merge. A failed transfer returns here, before the save, and leaves the existing file as it
    // was.
    if (!PullDatabase(*conn, cli.store.db, error)) return failed(command, error);
    // Written as a save writes it: a backup of the file it replaces, then the new file in one step.
    cli.store.DatabaseChanged = true;
    if (!cli.store.SaveWithBackup()) {
        printErr(Cli::tr("%1: the database %2 could not be written\n")
                     .arg(command, QDir::toNativeSeparators(cli.paths.databasePath)));
        return Exit::Failure;
    }
    printOut(Cli::tr("%1 readings written to %2.\n")
                 .arg(cli.store.db.Count())
                 .arg(QDir::toNativeSeparators(cli.paths.databasePath)));
    return Exit::Ok;
}

int runStatus(const QString& conninfo, const QString& command) {
    auto conn = connectStore(conninfo, command, false);
    if (!conn) return Exit::Failure;
    StoreStatus s;
    PgError error;
    // A store without readings has no first or last time; both are then printed as "-", so the
    // output keeps its six lines.
    if (!ReadStatus(*conn, s, error)) return failed(command, error);
    const QString none = QStringLiteral("-");
    printOut(Cli::tr("server: %1\nschema version: %2\nreadings: %3\nmeters: %4\nfirst: %5\nlast: %6\n")
                 .arg(s.server)
                 .arg(s.schemaVersion)
                 .arg(s.readings)
                 .arg(s.meters)
                 .arg(s.first.isEmpty() ? none : s.first, s.last.isEmpty() ? none : s.last));
    return Exit::Ok;
}

int runStore(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(Cli::tr(
        "The PostgreSQL readings store. init: create or upgrade its schema (--partition monthly: the "
        "readings "
        "table partitioned by month, for very large services). push: copy the program folder's database "
        "into the store (readings already there are left out). pull: write the store as the program "
        "folder's database (the file it replaces is backed up). status: the server, schema version, "
        "readings, meters, first and last time. Exit codes: 0 done, 1 a reported failure, 2 a usage error."));
    addFolderOption(parser); // with --store
    parser.addOption(
        {QStringLiteral("partition"), Cli::tr("init: monthly partitions."), QStringLiteral("monthly")});
    parser.addPositionalArgument(QStringLiteral("ACTION"), QStringLiteral("init|push|pull|status"));
    if (!parseOptions(parser, arguments))
        return parser.isSet(QStringLiteral("help")) ? Exit::Ok : Exit::Usage;
    const QStringList words = parser.positionalArguments();
    const QString action = words.value(0);
    const QStringList actions = {"init", "push", "pull", "status"};
    // The one place where the action is checked. Everything after it relies on the word being one
    // of the four, which is why the last return can stand for status without a test.
    if (words.size() != 1 || !actions.contains(action)) {
        printErr(Cli::tr("trlctl store: give one of init, push, pull, status\n") + parser.helpText());
        return Exit::Usage;
    }
    const QString command = QStringLiteral("trlctl store ") + action;
    // Refused rather than ignored, so that nobody believes a push or pull has partitioned the
    // table.
    if (parser.isSet(QStringLiteral("partition")) && action != QLatin1String("init")) {
        printErr(Cli::tr("%1: --partition is for init\n").arg(command));
        return Exit::Usage;
    }
    const QString conninfo = storeConninfo(parser, command);
    // storeConninfo has already printed the message, so only the exit code is left to give.
    if (conninfo.trimmed().isEmpty()) return Exit::Usage;
    if (action == QLatin1String("init")) return runInit(parser, conninfo, command);
    if (action == QLatin1String("push")) return runPush(parser, conninfo, command);
    if (action == QLatin1String("pull")) return runPull(parser, conninfo, command);
    return runStatus(conninfo, command);
}

CommandRegistrar reg("store",
                     QT_TRANSLATE_NOOP("Cli", "the PostgreSQL readings store: init, push, pull, status"),
                     runStore);

} // namespace
