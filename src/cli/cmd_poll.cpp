// trlctl poll: reads meters over their links, as the import window does. "archive" is also the nightly
// job of a metering service: the whole connection list, independent lines at the same time, straight
// into the database.

#include "archiverun.h"
#include "clock.h"
#include "command.h"
#include "connectionlist.h"
#include "connectionsource.h"
#include "consoledialogs.h"
#include "databasefile.h"
#include "databaseimport.h"
#include "importcolumnwidths.h"
#include "importtables.h"
#include "linkwaits.h"
#include "meterqueries.h"
#include "meterrun.h"
#include "pgschema.h"
#include "pgwrites.h"
#include "pollsession.h"
#include "programpaths.h"
#include "protocoloutput.h"
#include "queuedsink.h"
#include "readingtime.h"
#include "relativetime.h"
#include "savefile.h"
#include "settings.h"
#include "stopsignals.h"
#include "tableexport.h"
#include "texttable.h"
#include "untiedmeters.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>

namespace {

const char* const kUsage = QT_TRANSLATE_NOOP(
    "Cli", "Usage: trlctl poll archive [--list FILE.lst [--marked]] [--conn TEXT ...] --from TIME "
           "--to TIME [options]\n"
           "       trlctl poll current|identity --conn TEXT [options]\n");

const QString kCommand = QStringLiteral("trlctl poll");

// A connection text as the connection list would complete it (device and reverse columns empty).
std::optional<MeterConnection> parseConnectionOption(const QString& text, QString* error) {
    return ParseConnection((text.contains(u';') ? text : text + u';') + QStringLiteral(";;"), error);
}

// The protocol to the log (or standard error) as it comes; results into the import window's tables.
class PollSink : public ImportTables {
public:
    PollSink(const Clock& clock, ProtocolOutput& out) : ImportTables(clock), m_out(out) {}
    void protocolLine(const QString& line) override { m_out.write(ProtocolOutput::messageOf(line)); }
    void protocolCleared() override {}

private:
    ProtocolOutput& m_out;
};

// Runs `command` on an engine of its own; the results reach `sink` on this thread, in order, through a
// QueuedSink. A signal stops the command as the Stop button does.
void runEngine(MeterSink& sink, const MeterRun::Setup& setup, MeterRun::Command command) {
    QObject receiver;
    QueuedSink queued(sink, &receiver);
    std::atomic_bool stop{false};
    MeterRun::Setup own = setup;
    own.sharedStop = &stop;
    RunEngines(own, {{&queued, std::move(command)}}, 1);
}

bool writeOut(const QString& path, const QByteArray& bytes) {
    if (path.isEmpty() || path == QLatin1String("-")) return printOutBytes(bytes);
    SafeWriter w(path);
    if (!w.open()) {
        printErr(Cli::tr("trlctl poll: cannot write %1: %2\n").arg(path, w.errorString()));
        return false;
    }
    w.write(bytes);
    if (!w.commit()) {
        printErr(Cli::tr("trlctl poll: cannot write %1: %2\n").arg(path, w.errorString()));
        return false;
    }
    return true;
}

// ---- archive ----

// The links of --list (all rows, or the marked one) and of --conn, in that order. A list that cannot be
// read ends the command; a row whose text does not convert is a link that fails.
bool collectLinks(const QCommandLineParser& p, QVector<LinkOutcome>& links, int& usageError) {
    usageError = Exit::Ok;
    if (p.isSet(QStringLiteral("list"))) {
        TextTable list;
        LayoutConnectionList(list);
        ConsoleDialogs dialogs;
        const QString path = p.value(QStringLiteral("list"));
        if (!LoadConnectionListFile(list, path, dialogs)) {
            printErr(Cli::tr("trlctl poll: the connection list %1 was not read\n").arg(path));
            usageError = Exit::Failure;
            return false;
        }
        // As the import window has it after loading: the first row carries the mark.
        const bool marked = p.isSet(QStringLiteral("marked"));
        for (int r = 1; r < list.rows(); ++r) {
            if (marked && cellAt(list, ConnectionColumn::Mark, r) != QLatin1String("->")) continue;
            LinkOutcome o;
            o.text = ConnectionRowText(list, r);
            QString error;
            o.connection = ParseConnection(o.text, &error);
            if (o.connection) {
                // Named as the protocol names it, so that the log's lines about it are found by one text.
                o.text = DescribeConnection(*o.connection);
            } else {
                o.state = LinkOutcome::Refused;
                o.reason = error;
            }
            links.append(o);
        }
    }
    for (const QString& text : p.values(QStringLiteral("conn"))) {
        LinkOutcome o;
        o.text = text;
        QString error;
        o.connection = parseConnectionOption(text, &error);
        if (!o.connection) {
            // A text typed on the command line is the caller's mistake.
            printErr(Cli::tr("trlctl poll: connection \"%1\": %2\n").arg(text, error));
            usageError = Exit::Usage;
            return false;
        }
        o.text = DescribeConnection(*o.connection);
        links.append(o);
    }
    return true;
}

// Meter number and reading time of every reading the database holds; of a store, of the readings about
// the period (a day to either side: the moments asked lie within it).
bool heldMoments(const ProgramPaths& paths, const QString& store, qint64 from, qint64 to,
                 QSet<QString>& held) {
    if (!store.isEmpty()) {
        PgError error;
        const auto connection = PgConnection::open(store, error);
        constexpr qint64 kDay = 24 * 60;
        if (connection && StoredMoments(*connection, from - kDay, to + kDay, held, error)) return true;
        printErr(QStringLiteral("trlctl poll: %1\n").arg(error.message));
        return false;
    }
    if (!QFileInfo::exists(paths.databasePath)) return true;
    ConsoleDialogs dialogs;
    TDataBD db;
    if (ReadDatabaseFile(paths.databasePath, db, dialogs) != FileResult::Ok) return false;
    held.reserve(db.Count());
    for (const TDataRecord& r : db.Records)
        held.insert(r.text(Field::MeterNumber) + u'\t' + r.text(Field::ReadingTime));
    return true;
}

// The archive table of every link, written to --out and, with --import, handed to the database. After
// the run's protocol, the links that failed are named in list order; with --import, so are the meters
// whose readings could not be tied to a client: they are left out, and the others are imported.
int writeArchiveResults(const QCommandLineParser& p, const ProgramPaths& paths,
                        const DatabaseImportOptions* importOptions, const QVector<LinkOutcome>& outcomes,
                        ProtocolOutput& out) {
    const auto name = [&out](const QString& message, const QString& subject, const QString& reason) {
        out.write(message + subject + QStringLiteral(" — ") + reason);
        if (out.toFile()) printErr(Cli::tr("trlctl poll: %1: %2\n").arg(subject, reason));
    };
    // Rows in list order, then as each link's run read them: the same table whatever --jobs was.
    SystemClock clock;
    ImportTables tables(clock);
    SetArchiveColumnWidths(tables.archive);
    int failed = 0;
    for (const LinkOutcome& o : outcomes) {
        for (const ArchiveRow& row : o.rows)
            tables.archiveRow(row);
        if (o.failed()) {
            ++failed;
            name(o.state == LinkOutcome::Incomplete ? QStringLiteral("Прибор не прочитан до конца: ")
                                                    : QStringLiteral("Прибор не опрошен: "),
                 o.text, o.reason);
        }
    }
    int code = failed ? Exit::LinksFailed : Exit::Ok;

    const QString outPath = p.value(QStringLiteral("out"));
    const QString title = QStringLiteral("Архивные показания приборов учета");
    ConsoleDialogs tableDialogs;
    // A workbook is written as the table save writes it; every other name gets the printed table.
    const bool written = outPath.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)
                             ? WriteTableFile(tables.archive, outPath, title, tableDialogs)
                             : writeOut(outPath, TableToText(tables.archive, title));
    bool imported = true;
    if (importOptions) {
        TextTable tied;
        const QList<UntiedMeter> untied = KeepTiedReadings(tables.archive, paths.clientsPath, tied);
        for (const UntiedMeter& m : untied)
            name(QStringLiteral("Показания прибора не переданы в БД: "), m.meter, m.reason);
        if (!untied.isEmpty()) code = Exit::LinksFailed;
        imported = importIntoDatabase(tied, paths, *importOptions, kCommand,
                                      outPath.isEmpty() ? SummaryTo::StandardError
                                                        : SummaryTo::StandardOutput) == Exit::Ok;
    }
    if (StopSignals::received()) code = StopSignals::exitCode();
    if (!written || !imported) code = Exit::Failure;
    return code;
}

int runArchive(const QCommandLineParser& p, const ProgramPaths& paths, const MeterRun::Setup& setup,
               ProtocolOutput& out) {
    const QDateTime now = QDateTime::currentDateTime();
    const auto from = parseTimeArgument(p.value(QStringLiteral("from")), now);
    const auto to = parseTimeArgument(p.value(QStringLiteral("to")), now);
    if (!from || !to) {
        printErr(Cli::tr("trlctl poll: --from and --to take \"dd.mm.yy hh:mm\", now, today, yesterday, "
                         "-Nh or -Nd\n"));
        return Exit::Usage;
    }
    bool jobsOk = false;
    const int jobs = p.value(QStringLiteral("jobs")).toInt(&jobsOk);
    if (!jobsOk || jobs < 1 || jobs > 256) {
        printErr(Cli::tr("trlctl poll: --jobs takes a number from 1 to 256\n"));
        return Exit::Usage;
    }
    DatabaseImportOptions importOptions;
    const bool import = p.isSet(QStringLiteral("import"));
    if (!databaseImportOptions(p, kCommand, importOptions)) return Exit::Usage;

    // A store the readings cannot go to is found out before the meters are contacted.
    if (import && !importOptions.store.isEmpty()) {
        PgError error;
        const auto connection = PgConnection::open(importOptions.store, error);
        if (!connection || !CheckSchema(*connection, error)) {
            printErr(Cli::tr("trlctl poll: %1; nothing was polled\n").arg(error.message));
            return Exit::Failure;
        }
    }

    QVector<LinkOutcome> outcomes;
    int code = Exit::Ok;
    if (!collectLinks(p, outcomes, code)) return code;
    if (outcomes.isEmpty()) {
        printErr(Cli::tr("trlctl poll: no links to poll\n"));
        return p.isSet(QStringLiteral("list")) ? Exit::Failure : Exit::Usage;
    }

    ArchiveJob job;
    job.setup = setup;
    job.out = &out;
    const QDateTime f = ReadingTime::dateTimeOf(*from), t = ReadingTime::dateTimeOf(*to);
    job.period.startDate = f.date();
    job.period.startHour = f.time().hour();
    job.period.stopDate = t.date();
    job.period.stopHour = t.time().hour();
    job.period.hourly = p.isSet(QStringLiteral("hourly"));
    // The table starts empty; each link's run is handed what its line has read so far, for the duplicate
    // check ("Исключить дублирование запросов" is on, as the window has it by design).
    job.period.newAsk = false;
    job.period.excludeRepeats = true;
    QSet<QString> held;
    if (p.isSet(QStringLiteral("missing-only"))) {
        if (!heldMoments(paths, importOptions.store, *from, *to, held)) {
            printErr(Cli::tr("trlctl poll: the database was not read; nothing was polled\n"));
            return Exit::Failure;
        }
        job.held = &held;
    }

    PollLinks(outcomes, job, jobs);

    return writeArchiveResults(p, paths, import ? &importOptions : nullptr, outcomes, out);
}

void addPollOptions(QCommandLineParser& p) {
    p.setApplicationDescription(Cli::tr(
        "Polls meters. 'archive' reads the daily (or --hourly) archive of every link over the period and "
        "writes "
        "the archive table as text, and with --import hands it over to the database as \"Сохранить в БД\" "
        "does; "
        "'current' reads device information and current values of the first link; 'identity' reads its "
        "factory "
        "number and diameter. Links come from a connection list saved from the page \"Список\" (--list) and "
        "from compact connection texts: \"COM3;;2;1\" (port, phone, device, reverse), "
        "\"TCP/IP;127.0.0.1:5555;1;0\". A TIME is \"dd.mm.yy hh:mm\", now, today, yesterday (00:00), -Nh or "
        "-Nd "
        "(hours or days before now, rounded down to the hour). Wait times come from settings.ini of the "
        "program "
        "folder. The protocol goes to --log (appended) or standard error.\n\nExit codes: 0 every link was "
        "read; "
        "1 a reported failure (files, database, a write to --out, the log or standard output); 2 a usage "
        "error; "
        "3 at least one link could not be connected, identified or read to the end, or with --import the "
        "readings of a meter could not be tied to a client of clients.ini (they are left out; the others' "
        "rows "
        "are still written and imported; the log names each failed link and each meter left out, and why); "
        "130/143 stopped by SIGINT/SIGTERM "
        "after writing (and importing) what was read."));
    p.addPositionalArgument(QStringLiteral("what"), Cli::tr("archive, current or identity"));
    p.addOption({QStringLiteral("conn"), Cli::tr("Connection text (repeatable)."), QStringLiteral("TEXT")});
    p.addOption({QStringLiteral("list"), Cli::tr("Poll every row of this connection list (.lst)."),
                 QStringLiteral("FILE")});
    p.addOption({QStringLiteral("marked"),
                 Cli::tr("Only the list row marked \"->\" (after loading, the first row).")});
    p.addOption({QStringLiteral("from"), Cli::tr("Start of the period."), QStringLiteral("TIME")});
    p.addOption({QStringLiteral("to"), Cli::tr("End of the period."), QStringLiteral("TIME")});
    p.addOption({QStringLiteral("hourly"), Cli::tr("Read the hourly archive (default: daily).")});
    p.addOption({QStringLiteral("missing-only"),
                 Cli::tr("Do not ask for moments the database already holds for the meter.")});
    p.addOption({QStringLiteral("jobs"),
                 Cli::tr("Poll up to N lines at the same time (default 4). Links on one serial port or "
                         "one TCP host and port are one line, polled in list order."),
                 QStringLiteral("N"), QStringLiteral("4")});
    p.addOption({QStringLiteral("import"), Cli::tr("Hand the readings over to the database.")});
    addDatabaseImportOptions(p);
    p.addOption({QStringLiteral("out"),
                 Cli::tr("Write the table here (- or none: standard output); archive\n"
                         "to a .xlsx name writes a workbook."),
                 QStringLiteral("FILE")});
    p.addOption({QStringLiteral("log"), Cli::tr("Append the protocol here (default: standard error)."),
                 QStringLiteral("FILE")});
    QCommandLineOption fixedWaits(QStringLiteral("fixed-waits"),
                                  Cli::tr("Sleep out every first wait (for speed comparisons)."));
    fixedWaits.setFlags(QCommandLineOption::HiddenFromHelp);
    p.addOption(fixedWaits);
    addFolderOption(p);
}

// The engine's set-up: the waits of the desktop program's settings (without a settings file, the design
// values).
MeterRun::Setup meterSetup(const QCommandLineParser& p, const QString& folder, const ProgramPaths& paths) {
    MeterRun::Setup setup;
    setup.programFolder = folder;
    // The waits of the desktop program's settings; without a settings file, the design values. trlctl
    // never writes the settings file.
    AppSettings settings;
    if (QFile::exists(paths.settingsPath)) {
        ConsoleDialogs dialogs;
        ReadSettings(paths.settingsPath, settings, dialogs, MissingSettings::Leave);
    }
    setup.waits = settings.Waits.linkWaits();
    setup.clocks.fixedWaits = p.isSet(QStringLiteral("fixed-waits"));
    return setup;
}

// current or identity: the first link's device information and current values, or its factory number
// and diameter.
int runOneLink(const QCommandLineParser& p, const QString& what, const MeterRun::Setup& setup,
               ProtocolOutput& out) {
    int code = Exit::Ok;
    QList<MeterConnection> links;
    for (const QString& text : p.values(QStringLiteral("conn"))) {
        QString error;
        const auto c = parseConnectionOption(text, &error);
        if (!c) {
            printErr(Cli::tr("trlctl poll: connection \"%1\": %2\n").arg(text, error));
            return Exit::Usage;
        }
        links.append(*c);
    }
    SystemClock clock;
    PollSink sink(clock, out);
    if (what == u"current") {
        runEngine(sink, setup, [&](MeterSession& s) { s.ReadCurrentValues(links); });
        const QByteArray bytes = TableToText(sink.device, QStringLiteral("Параметры прибора")) +
                                 TableToText(sink.current, QStringLiteral("Текущие показания"));
        code = !writeOut(p.value(QStringLiteral("out")), bytes)                  ? Exit::Failure
               : parameterValue(sink.current, CurrentValueRow::Volume).isEmpty() ? Exit::LinksFailed
                                                                                 : Exit::Ok;
    } else {
        runEngine(sink, setup, [&](MeterSession& s) { s.ReadMeterIdentity(links, 1); });
        const QString number = cellAt(sink.clients, ClientMeterColumn::Meter, 1),
                      diameter = cellAt(sink.clients, ClientMeterColumn::Diameter, 1);
        if (number.isEmpty() || diameter.isEmpty())
            code = Exit::LinksFailed;
        else if (!writeOut(p.value(QStringLiteral("out")),
                           (QStringLiteral("Заводской номер: ") + number +
                            QStringLiteral("\r\nДиаметр, мм: ") + diameter + QStringLiteral("\r\n"))
                               .toUtf8()))
            code = Exit::Failure;
    }
    if (StopSignals::received() && code != Exit::Failure) code = StopSignals::exitCode();
    return code;
}

int runPoll(const QStringList& arguments) {
    QCommandLineParser p;
    addPollOptions(p);
    if (!parseOptions(p, arguments)) return p.isSet(QStringLiteral("help")) ? Exit::Ok : Exit::Usage;

    const QStringList pos = p.positionalArguments();
    const QString what = pos.value(0);
    const QStringList conns = p.values(QStringLiteral("conn"));
    const bool archive = what == u"archive";
    if (pos.size() != 1 || !QStringList{"archive", "current", "identity"}.contains(what) ||
        (conns.isEmpty() && !(archive && p.isSet(QStringLiteral("list"))))) {
        printErr(Cli::tr(kUsage));
        return Exit::Usage;
    }

    const QString folder = programFolderOption(p);
    const ProgramPaths paths = ProgramPaths::forFolder(folder);
    const MeterRun::Setup setup = meterSetup(p, folder, paths);

    ProtocolOutput out;
    QString error;
    if (!out.open(p.value(QStringLiteral("log")), &error)) {
        printErr(Cli::tr("trlctl poll: cannot write %1: %2\n").arg(p.value(QStringLiteral("log")), error));
        return Exit::Failure;
    }
    int code = archive ? runArchive(p, paths, setup, out) : runOneLink(p, what, setup, out);
    if (out.failed()) {
        printErr(Cli::tr("trlctl poll: the protocol could not be written: %1\n").arg(out.errorString()));
        code = Exit::Failure;
    }
    return code;
}

} // namespace

static CommandRegistrar
    reg("poll", QT_TRANSLATE_NOOP("Cli", "read meters: archive, current values, identity"), runPoll);
static StopSignalsRegistrar stops("poll");
