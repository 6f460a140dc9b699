// trlctl import FILE [--folder DIR] [--on-match replace|keep|cancel] [--wait-lock SECONDS]
//
// Hands an archive table saved as a text file over to the database, the way the import window's
// "Загрузить данные из файла" and "Сохранить в БД" followed by "Сохранить изменения в файл БД" do.

#include "archivefile.h"
#include "command.h"
#include "consoledialogs.h"
#include "databaseimport.h"
#include "programpaths.h"
#include "texttable.h"

#include <QCommandLineParser>
#include <QDir>

namespace {

int runImport(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(Cli::tr(
        "Merge an archive table file into the readings database. Exit codes: 0 done (also when nothing "
        "needed writing or the import was cancelled), 1 a reported failure (the table refused, the database "
        "locked past --wait-lock, a file that could not be read or written), 2 a usage error."));
    addFolderOption(parser);
    addDatabaseImportOptions(parser);
    parser.addPositionalArgument(QStringLiteral("FILE"), Cli::tr("Archive table file (.txt or .csv)."));
    if (!parseOptions(parser, arguments))
        return parser.isSet(QStringLiteral("help")) ? Exit::Ok : Exit::Usage;
    if (parser.positionalArguments().size() != 1) {
        printErr(Cli::tr("trlctl import: give one archive table file\n") + parser.helpText());
        return Exit::Usage;
    }
    const QString command = QStringLiteral("trlctl import");
    DatabaseImportOptions options;
    if (!databaseImportOptions(parser, command, options)) return Exit::Usage;

    // The archive table as "Загрузить данные из файла" fills it.
    TextTable archive;
    ConsoleDialogs dialogs;
    const QString file = parser.positionalArguments().first();
    if (!LoadArchiveFile(archive, file, dialogs)) {
        printErr(Cli::tr("trlctl import: archive table %1\n").arg(QDir::toNativeSeparators(file)));
        return Exit::Failure;
    }
    return importIntoDatabase(archive, ProgramPaths::forFolder(programFolderOption(parser)), options,
                              command);
}

CommandRegistrar reg("import", QT_TRANSLATE_NOOP("Cli", "merge an archive table file into the database"),
                     runImport);

} // namespace
