// trlctl poll: reads meters over their links, as the import window does.

#include "clock.h"
#include "command.h"
#include "consoledialogs.h"
#include "importtables.h"
#include "linkwaits.h"
#include "meterqueries.h"
#include "meterrun.h"
#include "pollsession.h"
#include "programpaths.h"
#include "readingtime.h"
#include "savefile.h"
#include "settings.h"
#include "tableexport.h"

#include <QCommandLineParser>
#include <QFile>
#include <csignal>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

const char* kUsage = "Usage: trlctl poll archive|current|identity --conn TEXT [options]\n";

// The result tables of the import window, with the protocol going to a file or standard error as it comes
// and the archive moment shown on a terminal. Called on the engine's thread only.
class PollSink : public ImportTables {
public:
    using ImportTables::ImportTables;
    QFile* logFile = nullptr;
    bool showProgress = false;

    void protocolLine(const QString& line) override {
        if (logFile) {
            logFile->write(line.toUtf8() + "\r\n");
            logFile->flush();
        } else {
            printErr(line + u'\n');
        }
    }
    void progress(const RunProgress& p) override {
        if (showProgress && p.state == RunProgress::Running)
            printErr(
                QStringLiteral("\r%1 %2/%3 ").arg(p.linksDone + 1).arg(p.momentsDone).arg(p.momentsPerLink));
    }
};

// A connection text as the connection list would complete it (device and reverse columns empty).
std::optional<TPriborConnection> parseConnectionOption(const QString& text, QString* error) {
    return ParseConnection((text.contains(u';') ? text : text + u';') + QStringLiteral(";;"), error);
}

// Runs `command` on an engine thread of its own; Ctrl-C stops it as the Stop button does.
void runEngine(const Clock& clock, PollSink& sink, const MeterRun::Setup& setup, MeterRun::Command command) {
    MeterRun run(clock);
    run.start(sink, setup, std::move(command));
    while (!run.wait(50))
        if (g_interrupted) run.requestStop();
}

bool writeOut(const QString& path, const QByteArray& bytes) {
    if (path.isEmpty()) {
        printOutBytes(bytes);
        return true;
    }
    SafeWriter w(path);
    if (!w.open()) {
        printErr(QStringLiteral("trlctl poll: cannot write %1: %2\n").arg(path, w.errorString()));
        return false;
    }
    w.write(bytes);
    if (!w.commit()) {
        printErr(QStringLiteral("trlctl poll: cannot write %1: %2\n").arg(path, w.errorString()));
        return false;
    }
    return true;
}

int runPoll(const QStringList& arguments) {
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Polls meters. 'archive' reads the daily (or --hourly) archive of every link over the period and "
        "writes the archive table as text; 'current' reads device information and current values of the "
        "first link; 'identity' reads its factory number and diameter. Connection texts are compact: "
        "\"COM3;;2;1\" (port, phone, device, reverse), \"TCP/IP;127.0.0.1:5555;1;0\". Wait times come from "
        "settings.ini of the program folder. The protocol goes to --log or standard error."));
    p.addPositionalArgument(QStringLiteral("what"), QStringLiteral("archive, current or identity"));
    p.addOption(
        {QStringLiteral("conn"), QStringLiteral("Connection text (repeatable)."), QStringLiteral("TEXT")});
    p.addOption({QStringLiteral("from"), QStringLiteral("Start of the period, \"dd.mm.yy hh:mm\"."),
                 QStringLiteral("TIME")});
    p.addOption({QStringLiteral("to"), QStringLiteral("End of the period, \"dd.mm.yy hh:mm\"."),
                 QStringLiteral("TIME")});
    p.addOption({QStringLiteral("hourly"), QStringLiteral("Read the hourly archive (default: daily).")});
    p.addOption({QStringLiteral("out"), QStringLiteral("Write the table here (default: standard output)."),
                 QStringLiteral("FILE")});
    p.addOption({QStringLiteral("log"), QStringLiteral("Write the protocol here (default: standard error)."),
                 QStringLiteral("FILE")});
    QCommandLineOption fixedWaits(QStringLiteral("fixed-waits"),
                                  QStringLiteral("Sleep out every first wait (for speed comparisons)."));
    fixedWaits.setFlags(QCommandLineOption::HiddenFromHelp);
    p.addOption(fixedWaits);
    addFolderOption(p);
    if (!parseOptions(p, arguments)) return p.isSet(QStringLiteral("help")) ? Exit::Ok : Exit::Usage;

    const QStringList pos = p.positionalArguments();
    const QString what = pos.value(0);
    const QStringList conns = p.values(QStringLiteral("conn"));
    if (pos.size() != 1 || !QStringList{"archive", "current", "identity"}.contains(what) || conns.isEmpty()) {
        printErr(QString::fromLatin1(kUsage));
        return Exit::Usage;
    }
    // A text that does not convert ends the command before any line is touched.
    QList<TPriborConnection> links;
    for (const QString& text : conns) {
        QString error;
        const auto c = parseConnectionOption(text, &error);
        if (!c) {
            printErr(QStringLiteral("trlctl poll: connection \"%1\": %2\n").arg(text, error));
            return Exit::Usage;
        }
        links.append(*c);
    }

    const QString folder = programFolderOption(p);
    const ProgramPaths paths = ProgramPaths::forFolder(folder);
    SystemClock clock;
    MeterRun::Setup setup;
    setup.programFolder = folder;
    // The waits of the desktop program's settings; without a settings file, the design values.
    AppSettings settings;
    if (QFile::exists(paths.settingsPath)) {
        ConsoleDialogs dialogs;
        ReadSettings(paths.settingsPath, settings, dialogs);
    }
    setup.waits = settings.Waits.linkWaits();
    setup.clocks.fixedWaits = p.isSet(fixedWaits);
    PollSink sink(clock);

    QFile logFile;
    const QString logPath = p.value(QStringLiteral("log"));
    if (!logPath.isEmpty()) {
        logFile.setFileName(logPath);
        if (!logFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            printErr(
                QStringLiteral("trlctl poll: cannot write %1: %2\n").arg(logPath, logFile.errorString()));
            return Exit::Failure;
        }
    }
    const bool progress = !logPath.isEmpty() && isatty(STDERR_FILENO);
    if (logFile.isOpen()) sink.logFile = &logFile;
    sink.showProgress = progress;

    if (what == u"archive") {
        const auto from = ReadingTime::parseMinutes(p.value(QStringLiteral("from")));
        const auto to = ReadingTime::parseMinutes(p.value(QStringLiteral("to")));
        if (!from || !to) {
            printErr(QStringLiteral("trlctl poll: --from and --to take \"dd.mm.yy hh:mm\"\n"));
            return Exit::Usage;
        }
        ArchivePeriod period;
        const QDateTime f = ReadingTime::dateTimeOf(*from), t = ReadingTime::dateTimeOf(*to);
        period.startDate = f.date();
        period.startHour = f.time().hour();
        period.stopDate = t.date();
        period.stopHour = t.time().hour();
        period.hourly = p.isSet(QStringLiteral("hourly"));
        period.newAsk = true;
        period.excludeRepeats = true;
        std::signal(SIGINT, [](int) { g_interrupted = 1; });
        bool ran = false;
        runEngine(clock, sink, setup, [&](MeterSession& s) { ran = s.ReadArchive(links, period); });
        std::signal(SIGINT, SIG_DFL);
        if (progress) printErr(QStringLiteral("\r\n"));
        if (!writeOut(p.value(QStringLiteral("out")),
                      TableToText(sink.archive, QStringLiteral("Архивные показания приборов учета"))))
            return Exit::Failure;
        if (!ran) return Exit::Failure;
        return g_interrupted ? 130 : Exit::Ok;
    }

    if (what == u"current") {
        // Only the marked rows of a list poll current values; every --conn is one.
        runEngine(clock, sink, setup, [&](MeterSession& s) { s.ReadCurrentValues(links); });
        const ImportTables& t = sink;
        const QByteArray out = TableToText(t.device, QStringLiteral("Параметры прибора")) +
                               TableToText(t.current, QStringLiteral("Текущие показания"));
        if (!writeOut(p.value(QStringLiteral("out")), out)) return Exit::Failure;
        return t.current.cell(1, 2).isEmpty() ? Exit::Failure : Exit::Ok;
    }

    // identity
    runEngine(clock, sink, setup, [&](MeterSession& s) { s.AskPriborParams(links, 1); });
    const TextTable& c = sink.clients;
    const QString number = c.cell(2, 1), diameter = c.cell(3, 1);
    if (number.isEmpty() || diameter.isEmpty()) return Exit::Failure;
    if (!writeOut(p.value(QStringLiteral("out")),
                  (QStringLiteral("Заводской номер: ") + number + QStringLiteral("\r\nДиаметр, мм: ") +
                   diameter + QStringLiteral("\r\n"))
                      .toUtf8()))
        return Exit::Failure;
    return Exit::Ok;
}

} // namespace

static CommandRegistrar reg("poll", "read meters: archive, current values, identity", runPoll);
