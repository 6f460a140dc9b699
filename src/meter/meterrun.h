#pragma once

#include "linkwaits.h"
#include "meterlink.h"
#include "parallel.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class Clock;
class MeterSession;
class MeterSink;

// The one way to start the engine, for the import window and for trlctl: one meter command on a thread
// of Parallel::waitingPool(). A fresh MeterSession is made on that thread, set up, handed to the command
// and dropped (its link hung up) when the command returns. The caller keeps its thread live (the window
// paints and opens menus; trlctl watches for signals) and may ask for Stop at any moment.
//
// The sink is called on the engine's thread. A sink that belongs to the caller's thread (a table model,
// anything the caller reads while the command runs) is handed over wrapped in a QueuedSink whose context
// lives on the caller's thread: then every result, protocol line and progress step reaches it in order,
// and finished() comes after the last of them.
class MeterRun : public QObject {
    Q_OBJECT
public:
    struct Setup {
        QString programFolder; // whose dev/comN links name the serial devices
        LinkWaits waits;
        MeterLink::Clocks clocks;
        bool clearProtocolFirst = true;
        // A stop flag shared by several runs (trlctl's lines), set and never cleared by them; null: the
        // run's own, cleared at each start.
        std::atomic_bool* sharedStop = nullptr;
    };
    using Command = std::function<void(MeterSession&)>;

    // `clock` must outlive every run.
    explicit MeterRun(const Clock& clock, QObject* parent = nullptr);
    // Stops a command still running and waits for its end.
    ~MeterRun() override;

    // Starts `command` with `sink` (see above). False when a command is still running: one command at a
    // time.
    bool start(MeterSink& sink, const Setup& setup, Command command);
    // Sets the stop flag of the running command (any thread, any moment; nothing when none runs).
    void requestStop() { m_stop.load()->store(true); }
    bool isRunning() const { return m_running != nullptr; }
    // Waits up to `ms` for the command to end; true when it has (or none ran). finished() still comes
    // through the event loop.
    bool wait(int ms);

    struct Ending;

Q_SIGNALS:
    // The command has ended; every result it handed to a QueuedSink of this thread came before.
    void finished();

private:
    void commandEnded();

    const Clock& m_clock;
    Parallel::CallReceiver m_ended; // the end of a command, on this object's thread
    std::shared_ptr<Ending> m_running;
    std::atomic_bool m_ownStop{false};
    std::atomic<std::atomic_bool*> m_stop{&m_ownStop};
};
