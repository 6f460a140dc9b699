#pragma once

#include "commandline.h"

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

// trlctl is a set of commands, each in a file cmd_<name>.cpp that registers itself:
//
//   static CommandRegistrar reg("readings", "print the readings table", runReadings);
//
// A command returns the exit code: 0 success, 1 a reported failure (files, database, a write that
// failed), 2 a usage error, 3 at least one meter link could not be connected, identified or read to the
// end (what the others gave is still written). A run stopped by a signal ends with 128 + its number.
namespace Exit {
constexpr int Ok = 0, Failure = 1, Usage = 2, LinksFailed = 3;
constexpr int Interrupted = 130, Terminated = 143; // SIGINT, SIGTERM
} // namespace Exit

using CommandFn = int (*)(const QStringList& arguments);

struct CommandRegistrar {
    CommandRegistrar(const char* name, const char* summary, CommandFn fn);
};

// A command that stops on SIGINT and SIGTERM as the Stop button does (stopsignals.h) registers so; main()
// installs that handling before it does anything else, so that a signal that comes while trlctl is still
// starting finds it in place rather than the default handling, which would end the process outright.
struct StopSignalsRegistrar {
    explicit StopSignalsRegistrar(const char* name);
};

// A command that draws needs a GUI application object instead of the plain one; it registers how to
// make it, and main() makes that one when the command is run.
class QCoreApplication;
using ApplicationMaker = QCoreApplication* (*)(int& argc, char** argv);
struct ApplicationRegistrar {
    ApplicationRegistrar(const char* name, ApplicationMaker maker);
};

// Output helpers: UTF-8 on standard output and standard error. Every write is checked: a failed one
// returns false, and trlctl then ends with exit code 1 whatever the command returned, so a table lost
// on a full disk or a closed output never passes as done.
bool printOut(const QString& text);
bool printOutBytes(const QByteArray& bytes);
bool printErr(const QString& text);
// Whether a write to standard output has failed so far (a command may stop early).
bool standardOutputFailed();

// Parses a command's options; on error prints the message and the help and returns false.
bool parseOptions(QCommandLineParser& parser, const QStringList& arguments);
// The program folder: --folder DIR, else the folder of the executable.
QString programFolderOption(const QCommandLineParser& parser);
// --folder DIR, and --store CONNINFO with it: every command takes both (storeOption() reads the latter).
void addFolderOption(QCommandLineParser& parser);
