// trlctl poll: reads meters over their links, as the import window does.

#include "clock.h"
#include "command.h"
#include "consoledialogs.h"
#include "linkwaits.h"
#include "meterqueries.h"
#include "pollsession.h"
#include "programpaths.h"
#include "pump.h"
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

// Ctrl-C is the Stop button: noticed at the fixed points of the run, which then ends as Stop ends it.
class StopOnInterrupt : public Pump {
public:
    MeterSession* session = nullptr;
    bool stopped = false;
    void pump() override {
        if (g_interrupted && !stopped && session) {
            stopped = true;
            session->StopGetArch();
        }
    }
};

const char* kUsage = "Usage: trlctl poll archive|current|identity --conn TEXT [options]\n";

// The connection texts as rows of a connection list, every row in use.
void listFromTexts(TextTable& t, const QStringList& texts) {
    t.setTitles({QString(), QString(), QString(), QString(), QString()});
    for (const QString& text : texts) {
        const int r = t.rows();
        t.setRowCount(r + 1);
        t.setRowTexts(r, {QStringLiteral("->"), QString(), text, QString(), QString()});
    }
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
    for (const QString& text : conns) {
        QString error;
        QString joined = text.contains(u';') ? text : text + u';';
        if (!ParseConnection(joined + QStringLiteral(";;"), &error)) {
            printErr(QStringLiteral("trlctl poll: connection \"%1\": %2\n").arg(text, error));
            return Exit::Usage;
        }
    }

    const QString folder = programFolderOption(p);
    const ProgramPaths paths = ProgramPaths::forFolder(folder);
    SystemClock clock;
    Pump waitPump;
    StopOnInterrupt fixedPump;
    MeterSession session(clock, waitPump, fixedPump);
    fixedPump.session = &session;
    session.link().setProgramFolder(folder);
    // The waits of the desktop program's settings; without a settings file, the design values.
    AppSettings settings;
    if (QFile::exists(paths.settingsPath)) {
        ConsoleDialogs dialogs;
        ReadSettings(paths.settingsPath, settings, dialogs, MissingSettings::Leave);
    }
    session.link().setWaits(settings.Waits.linkWaits());
    session.link().clocks().fixedWaits = p.isSet(fixedWaits);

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
    QObject::connect(&session.log(), &ProtocolLog::lineAdded, [&](const QString& line) {
        if (logFile.isOpen()) {
            logFile.write(line.toUtf8() + "\r\n");
            logFile.flush();
        } else {
            printErr(line + u'\n');
        }
    });
    if (progress)
        QObject::connect(&session, &MeterSession::archiveMoment,
                         [](const QString& moment) { printErr(QStringLiteral("\r%1 ").arg(moment)); });

    TextTable list;
    listFromTexts(list, conns);
    ConnectionSource source;
    source.page = ConnectionSource::ListPage;
    source.list = &list;
    QString conversionError;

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
        const bool ran = session.StartGetArch(source, period, &conversionError);
        std::signal(SIGINT, SIG_DFL);
        if (progress) printErr(QStringLiteral("\r\n"));
        if (!conversionError.isEmpty()) {
            printErr(QStringLiteral("trlctl poll: %1\n").arg(conversionError));
            return Exit::Usage;
        }
        if (!writeOut(
                p.value(QStringLiteral("out")),
                TableToText(session.tables().archive, QStringLiteral("Архивные показания приборов учета"))))
            return Exit::Failure;
        if (!ran) return Exit::Failure;
        return g_interrupted ? 130 : Exit::Ok;
    }

    if (what == u"current") {
        session.StartGetCurParams(source, false, 30, &conversionError);
        if (!conversionError.isEmpty()) {
            printErr(QStringLiteral("trlctl poll: %1\n").arg(conversionError));
            return Exit::Usage;
        }
        const ImportTables& t = session.tables();
        const QByteArray out = TableToText(t.device, QStringLiteral("Параметры прибора")) +
                               TableToText(t.current, QStringLiteral("Текущие показания"));
        if (!writeOut(p.value(QStringLiteral("out")), out)) return Exit::Failure;
        return t.current.cell(1, 2).isEmpty() ? Exit::Failure : Exit::Ok;
    }

    // identity
    session.AskPriborParams(source, 1, &conversionError);
    if (!conversionError.isEmpty()) {
        printErr(QStringLiteral("trlctl poll: %1\n").arg(conversionError));
        return Exit::Usage;
    }
    const TextTable& c = session.tables().clients;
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
