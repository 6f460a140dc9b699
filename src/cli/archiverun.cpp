#include "archiverun.h"

#include "clock.h"
#include "datarecord.h"
#include "polllines.h"
#include "protocoloutput.h"
#include "stopsignals.h"

#include <QEventLoop>
#include <QSerialPort>
#include <QTimer>
#include <memory>
#include <vector>

namespace {

// How often the main thread looks for a stop signal while engines run.
constexpr int kSignalWatchMs = 50;

// The engine's protocol as it comes, nothing else: for a run whose every link was refused.
class ProtocolSink : public MeterSink {
public:
    explicit ProtocolSink(ProtocolOutput& out) : m_out(out) {}
    void protocolLine(const QString& line) override { m_out.write(ProtocolOutput::messageOf(line)); }

private:
    ProtocolOutput& m_out;
};

// The engine's sink for one line of an archive poll. The run is one list, as in the window, but each link
// of it is read by an engine run of its own on its line's session, so that the links of different lines
// can be read at the same time; the list the whole run starts with and its closing "Бездействие" are
// written once, by pollLinks(). Of a link's own run only what comes between its first and its last
// progress step is kept: before lies its list of one link, after it its own idle line. Protocol lines are
// written as they come (tagged with the line when several lines run at once); rows and what went wrong
// belong to the link being read; moments the database holds for the meter are not asked.
class LineSink : public MeterSink {
public:
    LineSink(ProtocolOutput& out, QString tag, const QSet<QString>* held)
        : m_out(out), m_tag(std::move(tag)), m_held(held) {}

    std::optional<LinkResult> result; // how the engine ended the link
    bool identified = false;
    int unanswered = 0;
    QList<ArchiveRow> rows;

    // Before the run of the line's next link.
    void nextLink() {
        result.reset();
        identified = false;
        unanswered = 0;
        rows.clear();
        m_meter.clear();
        m_inRun = m_runEnded = false;
    }

    void protocolLine(const QString& line) override {
        if (!m_inRun || m_runEnded) return;
        m_out.write(ProtocolOutput::messageOf(line), m_tag);
    }
    void progress(const RunProgress& p) override {
        m_inRun = true;
        if (p.state != RunProgress::Running) m_runEnded = true;
    }
    void linkEnded(int, LinkResult r) override { result = r; }
    void archiveMeter(const MeterIdentity& id) override {
        identified = true;
        TDataRecord r; // the meter number as the database keeps it: upper case, cut to its field
        r.setText(Field::MeterNumber, id.factoryNumber.toUpper());
        m_meter = r.text(Field::MeterNumber) + u'\t';
    }
    void archiveRow(const ArchiveRow& row) override { rows.append(row); }
    bool archiveMomentHeld(const QString& momentText) override {
        return m_held && m_held->contains(m_meter + momentText);
    }
    void archiveMomentMissed(const QString&, bool meterSilent) override {
        if (meterSilent) ++unanswered;
    }

private:
    ProtocolOutput& m_out;
    QString m_tag;
    const QSet<QString>* m_held;
    QString m_meter;
    bool m_inRun = false, m_runEnded = false;
};

// The system's own reason why a serial port does not open ("No such file or directory", "Permission
// denied"): the engine only says that it did not.
QString serialPortError(const MeterLink& link, const QString& portName) {
    const auto device = link.portDevice(portName);
    if (!device) return QStringLiteral("нет такого порта");
    QSerialPort port(*device);
    if (port.open(QIODevice::ReadWrite)) {
        port.close();
        return *device;
    }
    return *device + QStringLiteral(": ") + port.errorString();
}

// A link the check before use refused.
void refuse(LinkOutcome& o, const MeterLink& link) {
    o.state = LinkOutcome::Refused;
    o.reason = o.connection->IsSerial ? QStringLiteral("порт не открывается (") +
                                            serialPortError(link, o.connection->ComPort) + u')'
                                      : QStringLiteral("ошибка в параметрах соединения");
}

// What the run of one link gave. `usable`: the engine's check accepted the link.
void settle(LinkOutcome& o, LineSink& sink, bool usable, const MeterLink& link) {
    o.rows = std::move(sink.rows);
    const MeterConnection& c = *o.connection;
    const LinkResult result = sink.result.value_or(usable ? LinkResult::Stopped : LinkResult::Refused);
    switch (result) {
    case LinkResult::Refused:
        refuse(o, link);
        break;
    case LinkResult::NotConnected:
        o.state = LinkOutcome::NotConnected;
        o.reason = QStringLiteral("связь не установлена");
        if (c.IsSerial && !c.ViaModem)
            o.reason += QStringLiteral(" (") + serialPortError(link, c.ComPort) + u')';
        break;
    case LinkResult::Silent:
    case LinkResult::Dropped:
        // A meter that answered its identity and then fell silent, or whose line went, was read in part.
        o.state = sink.identified ? LinkOutcome::Incomplete : LinkOutcome::Silent;
        o.reason = result == LinkResult::Dropped ? QStringLiteral("связь прервана")
                   : sink.identified ? QStringLiteral("прибор перестал отвечать")
                                     : QStringLiteral("прибор не отвечает");
        break;
    case LinkResult::Read:
        o.state = sink.unanswered > 0 ? LinkOutcome::Incomplete : LinkOutcome::Read;
        if (sink.unanswered > 0)
            o.reason = QStringLiteral("прибор не ответил на запросы показаний (%1)").arg(sink.unanswered);
        break;
    case LinkResult::Stopped: // a link cut short by Stop has not failed: what it gave is kept, it is not
                              // named
        o.state = LinkOutcome::NotPolled;
        break;
    }
}

// Reads the links of one line one after another, on the engine's session for the line.
void readLine(MeterSession& session, LineSink& sink, const PollLine& line, ArchiveJob& job,
              LinkOutcome* outcomes) {
    // The readings the run has read so far, for the duplicate check: a link given twice does not read its
    // moments again. A reading is known by its connection text and its moment, and links with the same
    // connection text share a line, so what this line has read is all that a later link can repeat.
    QSet<QString> read;
    for (const PollLink& link : line.links) {
        // After a Stop the next link's run contacts nothing; it only notes the Stop if nothing has yet, as
        // the window's run does before its next link.
        const bool stopped = job.stop.load();
        sink.nextLink();
        const bool usable = session.ReadArchive({link.connection}, job.period, read);
        for (const ArchiveRow& row : sink.rows)
            read.insert(ArchiveKey(row.connectionText, row.momentText));
        settle(outcomes[link.order], sink, usable, session.link());
        if (stopped) return;
    }
}

} // namespace

void RunEngines(const MeterRun::Setup& setup, const QList<EngineCommand>& commands, int engines) {
    // A signal that came while the run was being prepared: nothing is contacted.
    if (StopSignals::received()) setup.sharedStop->store(true);
    SystemClock clock;
    QEventLoop loop;
    std::vector<std::unique_ptr<MeterRun>> runs;
    qsizetype next = 0;
    int running = 0;
    // Gives an engine whose command has ended the next command, if any is left.
    const auto startNext = [&](MeterRun& run) {
        if (next == commands.size()) return;
        const EngineCommand& c = commands[next++];
        run.start(*c.sink, setup, c.command);
        ++running;
    };
    for (int k = 0; k < qMin<qsizetype>(engines, commands.size()); ++k) {
        runs.push_back(std::make_unique<MeterRun>(clock));
        MeterRun* run = runs.back().get();
        QObject::connect(run, &MeterRun::finished, &loop, [&, run] {
            --running;
            startNext(*run);
            if (running == 0) loop.quit();
        });
        startNext(*run);
    }
    // The main thread watches for signals while the engines run.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        if (StopSignals::received()) setup.sharedStop->store(true);
    });
    watch.start(kSignalWatchMs);
    if (running > 0) loop.exec();
}

// The run over the whole list, as the window's "Старт" makes it: each link is checked before use and the
// usable ones are listed; with --jobs 1 they are read one after another in list order, with more each
// line on an engine of its own, at most `jobs` at a time (the links of a line in list order). Links that
// did not convert or were refused are not polled.
void PollLinks(QVector<LinkOutcome>& outcomes, ArchiveJob& job, int jobs) {
    SystemClock clock;
    MeterSink unseen;
    MeterSession checker(clock, unseen);
    checker.link().setProgramFolder(job.setup.programFolder);
    QList<MeterConnection> usable;
    QList<int> order; // position in `outcomes` of each usable link
    for (int k = 0; k < outcomes.size(); ++k) {
        LinkOutcome& o = outcomes[k];
        if (!o.connection) continue;
        if (!checker.ValidateConnection(*o.connection)) {
            refuse(o, checker.link());
            continue;
        }
        usable.append(*o.connection);
        order.append(k);
    }
    if (usable.isEmpty()) {
        // The engine says so as it says it to the window.
        ProtocolSink sink(*job.out);
        MeterRun::Setup setup = job.setup;
        setup.sharedStop = &job.stop;
        RunEngines(setup, {{&sink, [&job](MeterSession& s) { s.ReadArchive({}, job.period); }}}, 1);
        return;
    }
    job.out->write(QStringLiteral("Получен список соединений (всего %1):").arg(usable.size()));
    for (int k = 0; k < usable.size(); ++k)
        job.out->write(QString::number(k + 1) + QStringLiteral(": ") + DescribeConnection(usable[k]));

    QList<PollLine> lines = LinesOfRun(usable, jobs);
    for (PollLine& line : lines)
        for (PollLink& link : line.links)
            link.order = order[link.order];
    job.tagLines = lines.size() > 1;

    // One engine per line, each with a sink of its own on the engine's thread: it writes the protocol
    // (ProtocolOutput takes lines from any thread) and keeps the link's rows, which are read here only
    // after the engine has ended.
    std::vector<std::unique_ptr<LineSink>> sinks;
    QList<EngineCommand> commands;
    LinkOutcome* const outcome = outcomes.data(); // each engine fills in the outcomes of its own links
    for (const PollLine& line : lines) {
        sinks.push_back(std::make_unique<LineSink>(*job.out, job.tagLines ? line.name : QString(), job.held));
        LineSink* sink = sinks.back().get();
        commands.append({sink, [sink, &line, &job, outcome](MeterSession& session) {
                             readLine(session, *sink, line, job, outcome);
                         }});
    }
    MeterRun::Setup setup = job.setup;
    setup.clearProtocolFirst = false;
    setup.sharedStop = &job.stop;
    RunEngines(setup, commands, jobs);
    job.out->write(QStringLiteral("Бездействие"));
}
