/*
 * Runs one trlctl command per process. Static registrar objects fill three tables before main()
 * starts, and main() looks its first argument up in them: for signal handling, then for the kind
 * of application object, and last for the command itself. The command prints through the helpers
 * here, which record a failed write in g_out or g_err. main() reads both after the command returns
 * and may change the exit code, so a write that bypasses the helpers is not counted.
 */
#include "command.h"

#include "commandline.h"
#include "consoledialogs.h"
#include "programpaths.h"
#include "shippedfolder.h"
#include "stopsignals.h"
#include "trlbuildinfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {
struct Entry {
    QString summary;
    CommandFn fn;
};
// Created on the first call, so a registrar can add its command whatever order the files' static
// objects are initialised in; a plain global might not exist yet.
std::map<QString, Entry>& registry() {
    static std::map<QString, Entry> r;
    return r;
}

// The macro only marks the text for translation; usage() translates it at run time, when the
// translation is installed.
const char* const kExitCodes = QT_TRANSLATE_NOOP(
    "Cli",
    "\nExit codes: 0 done; 1 a reported failure (files, database, a write that failed); 2 a usage error;\n"
    "3 poll archive: a link could not be connected, identified or read to the end, or a meter's readings\n"
    "could not be tied to a client (the others' readings are still written and imported); 130/143 stopped\n"
    "by SIGINT/SIGTERM after writing what was read.\n");

QString usage() {
    QString text = Cli::tr("Usage: trlctl COMMAND [options]\n       trlctl --version [--folder DIR]\n\n"
                           "Commands:\n");
    // The map lists commands sorted by name. Names are padded to ten characters, and a longer one
    // is not cut but shifts its summary. Summaries were registered before any translation was
    // installed, hence tr() here.
    for (const auto& [name, e] : registry())
        text += QStringLiteral("  %1  %2\n").arg(name, -10).arg(Cli::tr(e.summary.toUtf8().constData()));
    text += Cli::tr("\n'trlctl COMMAND --help' describes a command's options.\n");
    text += Cli::tr(kExitCodes);
    return text;
}

int version(const QStringList& arguments) {
    QCommandLineParser parser;
    addFolderOption(parser);
    // Declared only so that the parser accepts the option that led here.
    parser.addOption({{QStringLiteral("v"), QStringLiteral("version")}, QString()});
    if (!parser.parse(arguments)) {
        printErr(QStringLiteral("trlctl: %1\n").arg(parser.errorText()));
        return Exit::Usage;
    }
    const FolderChoice folder = chooseProgramFolder(parser.value(QStringLiteral("folder")));
    printOut(versionText(QStringLiteral("trlctl"), TRL_VERSION, TRL_BUILD, &folder));
    return Exit::Ok;
}
} // namespace

CommandRegistrar::CommandRegistrar(const char* name, const char* summary, CommandFn fn) {
    // A name registered twice keeps the later entry, without a message.
    registry()[QString::fromUtf8(name)] = Entry{QString::fromUtf8(summary), fn};
}

namespace {
struct StreamState {
    bool failed = false;
    int error = 0;
};
StreamState g_out, g_err;

bool writeChecked(std::FILE* f, const QByteArray& bytes, StreamState& state) {
    // Cleared so that an old error is not taken for this write's. The flush is part of the check
    // because buffered bytes may fail only there.
    errno = 0;
    const bool written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), f) == size_t(bytes.size());
    const bool flushed = std::fflush(f) == 0;
    if (written && flushed) return true;
    // The first failure's error is kept, and a later successful write does not clear the state.
    if (!state.failed) state.error = errno;
    state.failed = true;
    return false;
}

// A standard stream that was closed when trlctl started would hand its number to the next file opened
// (the log, say), and the table would land in it. A descriptor open read-only keeps the number taken
// and makes every write to it fail, which the checked writes then report.
void guardStandardStreams() {
#ifdef Q_OS_UNIX
    // open() takes the lowest free number, so going upwards each closed descriptor gets its own
    // number back: with 0 and 2 closed, the first open() returns 0 and the second 2.
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) ::open("/dev/null", O_RDONLY);
#endif
}
} // namespace

bool printOutBytes(const QByteArray& bytes) {
    return writeChecked(stdout, bytes, g_out);
}
bool printOut(const QString& text) {
    return printOutBytes(text.toUtf8());
}
bool printErr(const QString& text) {
    return writeChecked(stderr, text.toUtf8(), g_err);
}
bool standardOutputFailed() {
    return g_out.failed;
}

// False also stands for --help, which is no error and prints on standard output, so the result
// alone does not tell a caller which exit code fits.
bool parseOptions(QCommandLineParser& parser, const QStringList& arguments) {
    addHelpOption(parser);
    // arguments[0] is "trlctl COMMAND", the program name the help shows.
    if (!parser.parse(arguments)) {
        printErr(QStringLiteral("%1: %2\n\n").arg(arguments.first(), parser.errorText()) +
                 helpText(parser, arguments.first()));
        return false;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        printOut(helpText(parser, arguments.first()));
        return false;
    }
    return true;
}

void addFolderOption(QCommandLineParser& parser) {
    parser.addOption({QStringLiteral("folder"),
                      Cli::tr("Program folder (default: the folder of trlctl when it may write "
                              "there, else $XDG_DATA_HOME/trl)."),
                      QStringLiteral("DIR")});
    addStoreOption(parser);
}

QString programFolderOption(const QCommandLineParser& parser) {
    const FolderChoice choice = chooseProgramFolder(parser.value(QStringLiteral("folder")));
    // The command goes on: its own file errors then name the files it could not reach.
    if (ConsoleDialogs dialogs; !prepareFolderForUse(choice, dialogs))
        printErr(Cli::tr("trlctl: cannot create the program folder %1\n")
                     .arg(QDir::toNativeSeparators(choice.folder)));
    return choice.folder;
}

static std::map<QByteArray, ApplicationMaker>& applicationMakers() {
    static std::map<QByteArray, ApplicationMaker> m;
    return m;
}

ApplicationRegistrar::ApplicationRegistrar(const char* name, ApplicationMaker maker) {
    applicationMakers()[QByteArray(name)] = maker;
}

static std::set<std::string>& stopSignalCommands() {
    static std::set<std::string> s;
    return s;
}

StopSignalsRegistrar::StopSignalsRegistrar(const char* name) {
    stopSignalCommands().insert(name);
}

int main(int argc, char** argv) {
    if (argc > 1 && stopSignalCommands().count(argv[1])) StopSignals::install();
    guardStandardStreams();
    // Chosen from the raw argv, since app.arguments() needs the object that is being chosen here.
    // A command without a maker gets the plain QCoreApplication.
    const auto maker = argc > 1 ? applicationMakers().find(QByteArray(argv[1])) : applicationMakers().end();
    const std::unique_ptr<QCoreApplication> application(
        maker != applicationMakers().end() ? maker->second(argc, argv) : new QCoreApplication(argc, argv));
    QCoreApplication& app = *application;
    QCoreApplication::setApplicationName(QStringLiteral("trlctl"));
    installCommandLineTranslation(app);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        printErr(usage());
        return Exit::Usage;
    }
    if (args[1] == QLatin1String("--help") || args[1] == QLatin1String("-h")) {
        printOut(usage());
        return Exit::Ok;
    }
    if (args[1] == QLatin1String("--version") || args[1] == QLatin1String("-v")) return version(args);
    const auto it = registry().find(args[1]);
    if (it == registry().end()) {
        printErr(Cli::tr("trlctl: unknown command '%1'\n").arg(args[1]) + usage());
        return Exit::Usage;
    }
    // The command sees its own name as the program name, as QCommandLineParser expects.
    QStringList rest = args.mid(1);
    // For "trlctl readings --folder X" the command receives "trlctl readings", "--folder", "X".
    rest[0] = QStringLiteral("trlctl ") + args[1];
    int rc = it->second.fn(rest);
    // Lost standard output overrides any code, even 3 or 130, while lost standard error below only
    // replaces 0, so a more telling code survives.
    if (g_out.failed) {
        printErr(Cli::tr("trlctl: standard output could not be written: %1\n")
                     .arg(QString::fromLocal8Bit(std::strerror(g_out.error))));
        rc = Exit::Failure;
    }
    // The protocol and the messages go to standard error; losing them is a failure as well, though
    // there is nowhere left to say so.
    if (g_err.failed && rc == Exit::Ok) rc = Exit::Failure;
    return rc;
}
