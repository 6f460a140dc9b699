#pragma once

// The archive run of trlctl poll over a whole connection list, as the import window's "Старт" makes it:
// the links checked before use and listed once, then read one after another or, with more jobs, line by
// line in parallel (a line: one serial port, or one TCP host and port), with the duplicate rule across the
// run. What became of each link is told by value, for the exit code and the closing lines.

#include "meterconnection.h"
#include "meterrun.h"
#include "pollsession.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVector>
#include <atomic>
#include <optional>

class ProtocolOutput;

// One link of an archive poll: where it came from and what became of it.
struct LinkOutcome {
    enum State { NotPolled, Refused, NotConnected, Silent, Incomplete, Read };
    QString text; // the connection as the list or --conn gave it
    std::optional<MeterConnection> connection;
    State state = NotPolled;
    QString reason;
    QList<ArchiveRow> rows;
    bool failed() const { return state != NotPolled && state != Read; }
};

// What the run of every link shares.
struct ArchiveJob {
    MeterRun::Setup setup;
    ArchivePeriod period;
    ProtocolOutput* out = nullptr;
    const QSet<QString>* held = nullptr; // --missing-only
    bool tagLines = false;
    std::atomic_bool stop{false};
};

// A command for an engine of its own, and the sink it hands its results to on the engine's thread.
struct EngineCommand {
    MeterSink* sink = nullptr;
    MeterRun::Command command;
};

// Runs `commands` in order on engines of their own (MeterRun), at most `engines` at a time, and returns
// when all have ended; the calling thread's event loop runs meanwhile and delivers what they hand to a
// QueuedSink of this thread. A signal (StopSignals) sets setup.sharedStop (which must be given): the
// running commands stop as the window's Stop stops them, and those started after it contact nothing.
void RunEngines(const MeterRun::Setup& setup, const QList<EngineCommand>& commands, int engines);

// Reads the links of `outcomes` (those whose connection converted) and fills in what became of each; at
// most `jobs` lines at a time. A signal (StopSignals) stops the run as the window's Stop does.
void PollLinks(QVector<LinkOutcome>& outcomes, ArchiveJob& job, int jobs);
