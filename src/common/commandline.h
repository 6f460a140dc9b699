#pragma once

#include <QString>

class QCommandLineParser;
struct FolderChoice;

// What the three programs share on their command lines.

// -h/--help alone: Qt's own addHelpOption() also lists --help-all, which shows Qt's internal options
// that mean nothing to an operator.
void addHelpOption(QCommandLineParser& parser);
// The parser's help with `command` in its usage line ("Usage: trlctl readings [options]") instead of the
// path the program was started by.
QString helpText(const QCommandLineParser& parser, const QString& command);
// The --version text: "trlctl 0.2 (build 1a2b3c4)", the licence, then the program folder in use and why,
// when there is one.
QString versionText(const QString& program, const char* version, const char* build,
                    const FolderChoice* folder = nullptr);
