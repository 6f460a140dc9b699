/*
 * Sets the language of the command line's texts, declares the help and store options and builds
 * the help and version texts. The translators have to be installed first, since tr fixes a text in
 * the language in force when it is called. Options are added before parsing, and storeOption reads
 * the parser only after it.
 */
#include "commandline.h"

#include "programpaths.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

// Qt's parser texts that the help and the usage errors show, translated with ours, so that a system
// without Qt's own translations still answers in one language.
[[maybe_unused]] static const char* const kParserTexts[] = {
    QT_TRANSLATE_NOOP("QCommandLineParser", "Usage: %1"),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Options:"),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Arguments:"),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Unknown option '%1'."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Unknown options: %1."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Missing value after '%1'."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Unexpected value after '%1'."),
};

void installCommandLineTranslation(QCoreApplication& app) {
    const QLocale locale;
    // The application owns both translators, which must outlive this call to be of use.
    auto* own = new QTranslator(&app);
    if (own->load(locale, QStringLiteral("trlcli"), QStringLiteral("_"), QStringLiteral(":/i18n")))
        QCoreApplication::installTranslator(own);
    else
        return; // a language without a translation of ours stays English, Qt's messages as well
    // Qt asks the translator installed last first, so its own wording wins for the parser's texts
    // and ours answers where it has none.
    auto* qt = new QTranslator(&app);
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
}

void addHelpOption(QCommandLineParser& parser) {
    // An ordinary option to the parser, which does not act on it by itself: the caller tests for
    // help after parsing.
    parser.addOption({{QStringLiteral("h"), QStringLiteral("help")}, Cli::tr("Show this help.")});
}

void addStoreOption(QCommandLineParser& parser) {
    parser.addOption({QStringLiteral("store"),
                      Cli::tr("Readings store: a PostgreSQL connection string (libpq URI or key=value); "
                              "default: the folder's database file, or the environment variable TRL_STORE."),
                      QStringLiteral("CONNINFO")});
}

QString storeOption(const QCommandLineParser& parser) {
    // Presence decides, not content: "--store=" gives an empty string even when TRL_STORE is set.
    if (parser.isSet(QStringLiteral("store"))) return parser.value(QStringLiteral("store"));
    return qEnvironmentVariable("TRL_STORE");
}

QString helpText(const QCommandLineParser& parser, const QString& command) {
    QString text = parser.helpText();
    // Qt's own line, in Qt's language.
    const QString usage = QCommandLineParser::tr("Usage: %1").arg(QString());
    // Filled with nothing, the usage text is only the prefix, so its length is where the program's
    // path begins. In "Usage: /opt/trlctl [options]" that is position 7, and the 11 characters of
    // the path give way to the command.
    if (text.startsWith(usage)) {
        // Qt names the program by its first argument, as started: the path, not the command.
        const QStringList args = QCoreApplication::arguments();
        const QString started = args.isEmpty() ? QString() : args.first();
        if (!started.isEmpty() && text.mid(usage.size()).startsWith(started))
            text.replace(usage.size(), started.size(), command);
    }
    return text;
}

QString versionText(const QString& program, const char* version, const char* build,
                    const FolderChoice* folder) {
    // One call fills all three places in a single pass, so a "%2" inside a value is not replaced
    // in turn.
    QString text =
        Cli::tr("%1 %2 (build %3)\n").arg(program, QString::fromUtf8(version), QString::fromUtf8(build));
    text += Cli::tr("License GPL-3.0-or-later: GNU GPL version 3 or later "
                    "<https://www.gnu.org/licenses/gpl-3.0.html>.\n"
                    "This is free software: you are free to change and redistribute it.\n"
                    "There is NO WARRANTY, to the extent permitted by law.\n");
    if (folder) {
        const QString why = folder->kind == FolderChoice::Given      ? Cli::tr("given by --folder")
                            : folder->kind == FolderChoice::Portable ? Cli::tr("the program's own folder")
                                                                     : Cli::tr("the user's data folder");
        text += Cli::tr("Program folder: %1 (%2)\n").arg(QDir::toNativeSeparators(folder->folder), why);
    }
    return text;
}
