#pragma once

#include <QCoreApplication>
#include <QString>

class QCommandLineParser;
struct FolderChoice;

// What the three programs share on their command lines.

// The command line's own texts (help, usage, messages) are English in the source; Cli::tr gives them in
// the language of the locale. The Russian messages the desktop program shows stay as they are.
struct Cli {
    Q_DECLARE_TR_FUNCTIONS(Cli)
};
// Installs the translation of the locale's language (LC_ALL, LC_MESSAGES, LANG), embedded in the
// program, and Qt's own for its parser messages when the system has it. English needs none.
void installCommandLineTranslation(QCoreApplication& app);

// -h/--help alone: Qt's own addHelpOption() also lists --help-all, which shows Qt's internal options
// that mean nothing to an operator.
void addHelpOption(QCommandLineParser& parser);
// The parser's help with `command` in its usage line ("Usage: trlctl readings [options]") instead of the
// path the program was started by.
QString helpText(const QCommandLineParser& parser, const QString& command);
// --store CONNINFO: where the readings are, when not in the program folder's database file.
void addStoreOption(QCommandLineParser& parser);
// The readings store chosen: --store, else the environment variable TRL_STORE, else empty (the
// folder's database file).
QString storeOption(const QCommandLineParser& parser);
// The --version text: "trlctl 0.2 (build 1a2b3c4)", the licence, then the program folder in use and why,
// when there is one.
QString versionText(const QString& program, const char* version, const char* build,
                    const FolderChoice* folder = nullptr);
