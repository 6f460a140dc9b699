#pragma once

#include "linkwaits.h"
#include "meterlink.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>

class Clock;
class MeterSession;
class MeterSink;
class QThread;

// One meter command on a worker thread of its own: a fresh MeterSession is made on that thread, set up,
// handed to the command and dropped when the command returns. The caller keeps its thread live (the window
// paints and opens menus; trlctl watches for signals) and may ask for Stop at any moment.
class MeterRun : public QObject {
    Q_OBJECT
public:
    struct Setup {
        QString programFolder; // whose dev/comN links name the serial devices
        LinkWaits waits;
        MeterLink::Clocks clocks;
        bool clearProtocolFirst = true;
    };
    using Command = std::function<void(MeterSession&)>;

    // `clock` must outlive every run.
    explicit MeterRun(const Clock& clock, QObject* parent = nullptr);
    // Stops a command still running and waits for its end.
    ~MeterRun() override;

    // Starts `command`; its results go to `sink`, called on the worker thread (wrap a window's sink in a
    // QueuedSink). False when a command is still running: one command at a time.
    bool start(MeterSink& sink, const Setup& setup, Command command);
    // Sets the stop flag of the running command (any thread, any moment; nothing when none runs).
    void requestStop() { m_stop.store(true); }
    bool isRunning() const { return m_thread != nullptr; }
    // Waits up to `ms` for the command to end; true when it has (or none ran). finished() still comes
    // through the event loop.
    bool wait(int ms);

Q_SIGNALS:
    // The command has ended; every result it handed to a QueuedSink of this thread came before.
    void finished();

private:
    void threadEnded();

    const Clock& m_clock;
    QThread* m_thread = nullptr;
    std::atomic_bool m_stop{false};
};
