// trlctl import FILE [--folder DIR] [--on-match replace|keep|cancel]
//
// Hands an archive table saved as a text file over to the database, the way the import window's
// "Загрузить данные из файла" and "Сохранить в БД" followed by "Сохранить изменения в файл БД" do.

#include "archivefile.h"
#include "clientfill.h"
#include "clientsfile.h"
#include "clock.h"
#include "command.h"
#include "consoledialogs.h"
#include "databasefile.h"
#include "handover.h"
#include "programpaths.h"
#include "texttable.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

namespace {

int runImport(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Merge an archive table file into the readings database."));
    addFolderOption(parser);
    parser.addOption({QStringLiteral("on-match"),
                      QStringLiteral("Readings already in the database: replace, keep (default) or cancel."),
                      QStringLiteral("ANSWER"), QStringLiteral("keep")});
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("Archive table file (.txt or .csv)."));
    if (!parseOptions(parser, arguments))
        return parser.isSet(QStringLiteral("help")) ? Exit::Ok : Exit::Usage;
    if (parser.positionalArguments().size() != 1) {
        printErr(QStringLiteral("trlctl import: give one archive table file\n") + parser.helpText());
        return Exit::Usage;
    }
    const QString onMatch = parser.value(QStringLiteral("on-match"));
    ConsoleDialogs dialogs;
    if (onMatch == QLatin1String("replace"))
        dialogs.answer = Dialogs::Yes;
    else if (onMatch == QLatin1String("keep"))
        dialogs.answer = Dialogs::No;
    else if (onMatch == QLatin1String("cancel"))
        dialogs.answer = Dialogs::Cancel;
    else {
        printErr(QStringLiteral("trlctl import: --on-match takes replace, keep or cancel\n"));
        return Exit::Usage;
    }

    const ProgramPaths paths = ProgramPaths::forFolder(programFolderOption(parser));
    const QString file = parser.positionalArguments().first();

    // The tables of the import window, filled as "Загрузить данные из файла" fills them.
    TextTable archive, clientAndPribor, clients;
    if (!LoadArchiveFile(archive, file, dialogs)) {
        printErr(QStringLiteral("trlctl import: archive table %1\n").arg(QDir::toNativeSeparators(file)));
        return Exit::Failure;
    }
    RebuildClientAndPriborTable(archive, clientAndPribor);
    InitClientsTable(clients);
    if (QFileInfo::exists(paths.clientsPath))
        LoadClientsFile(clients, paths.clientsPath, dialogs);
    else
        printErr(QStringLiteral("trlctl import: no clients directory %1\n")
                     .arg(QDir::toNativeSeparators(paths.clientsPath)));
    FillClientsFromDirectory(clientAndPribor, clients);

    const HandOverCheck check = CheckHandOver(archive, clientAndPribor);
    if (check.result == ImportResult::No) {
        printOut(QStringLiteral("The archive table has no readings; the database is unchanged.\n"));
        return Exit::Ok;
    }
    if (check.result != ImportResult::Ok) {
        dialogs.error(check.error);
        return Exit::Failure;
    }

    // The database as the program's start-up reads it. A file that exists but cannot be read whole is
    // never overwritten by the import.
    SystemClock clock;
    DatabaseStore store(paths.databasePath, paths.backupFolder, dialogs, clock);
    if (QFileInfo::exists(paths.databasePath)) {
        if (ReadDatabaseFile(paths.databasePath, store.db, dialogs) != FileResult::Ok) {
            printErr(QStringLiteral("trlctl import: the database %1 was not read; nothing was imported\n")
                         .arg(QDir::toNativeSeparators(paths.databasePath)));
            return Exit::Failure;
        }
        store.Rebuild();
    } else {
        printErr(QStringLiteral("trlctl import: no database yet, %1 is started\n")
                     .arg(QDir::toNativeSeparators(paths.databasePath)));
        QDir().mkpath(QFileInfo(paths.databasePath).absolutePath());
    }
    QDir().mkpath(paths.backupFolder);

    const HandOverReport report = HandOverToDatabase(store, archive, clientAndPribor, dialogs);
    if (report.result != ImportResult::Ok) return Exit::Failure;
    const MergeOutcome& m = report.merge;
    // "Сохранить изменения в файл БД": a backup of the database as it now stands, then the file.
    store.BackupDatabase();
    if (!store.SaveDatabase()) {
        printErr(QStringLiteral("trlctl import: the database file %1 was not written\n")
                     .arg(QDir::toNativeSeparators(paths.databasePath)));
        return Exit::Failure;
    }
    const char* answer = m.answer == MergeAnswer::Replace ? "replace"
                         : m.answer == MergeAnswer::Keep  ? "keep"
                                                          : "cancel";
    printOut(
        QStringLiteral(
            "%1 readings imported: %2 matches (%3), %4 added, %5 replaced; the database holds %6 readings\n")
            .arg(m.imported)
            .arg(m.matches)
            .arg(QString::fromLatin1(answer))
            .arg(m.appended)
            .arg(m.replaced)
            .arg(store.db.Count()));
    return Exit::Ok;
}

CommandRegistrar reg("import", "merge an archive table file into the database", runImport);

} // namespace
