#pragma once

// The archive run of trlctl poll over a whole connection list, as the import window's "Старт" makes it:
// the links checked before use and listed once, then read one after another or, with more jobs, line by
// line in parallel (a line: one serial port, or one TCP host and port), with the duplicate rule across the
// run. What became of each link is told by value, for the exit code and the closing lines.

#include "meterrun.h"
#include "pollsession.h"
#include "priborconnection.h"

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
    std::optional<TPriborConnection> connection;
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

// Reads the links of `outcomes` (those whose connection converted) and fills in what became of each; at
// most `jobs` lines at a time. A signal (StopSignals) stops the run as the window's Stop does.
void PollLinks(QVector<LinkOutcome>& outcomes, ArchiveJob& job, int jobs);
