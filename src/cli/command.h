#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

// trlctl is a set of commands, each in a file cmd_<name>.cpp that registers itself:
//
//   static CommandRegistrar reg("readings", "print the readings table", runReadings);
//
// A command returns the exit code: 0 success, 1 a reported failure, 2 a usage error.
namespace Exit {
constexpr int Ok = 0, Failure = 1, Usage = 2;
}

using CommandFn = int (*)(const QStringList& arguments);

struct CommandRegistrar {
    CommandRegistrar(const char* name, const char* summary, CommandFn fn);
};

// A command that draws needs a GUI application object instead of the plain one; it registers how to
// make it, and main() makes that one when the command is run.
class QCoreApplication;
using ApplicationMaker = QCoreApplication* (*)(int& argc, char** argv);
struct ApplicationRegistrar {
    ApplicationRegistrar(const char* name, ApplicationMaker maker);
};

// Output helpers: UTF-8 on standard output and standard error.
void printOut(const QString& text);
void printOutBytes(const QByteArray& bytes);
void printErr(const QString& text);

// Parses a command's options; on error prints the message and the help and returns false.
bool parseOptions(QCommandLineParser& parser, const QStringList& arguments);
// The program folder: --folder DIR, else the folder of the executable.
QString programFolderOption(const QCommandLineParser& parser);
void addFolderOption(QCommandLineParser& parser);
