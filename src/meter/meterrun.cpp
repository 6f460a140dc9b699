#include "meterrun.h"

#include "parallel.h"
#include "pollsession.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

// The end of one command, as the engine's thread tells it to the caller's.
struct MeterRun::Ending {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;

    void tell() {
        std::lock_guard lock(mutex);
        done = true;
        ended.notify_all();
    }
    bool waitFor(int ms) {
        std::unique_lock lock(mutex);
        if (ms < 0) {
            ended.wait(lock, [&] { return done; });
            return true;
        }
        return ended.wait_for(lock, std::chrono::milliseconds(ms), [&] { return done; });
    }
};

MeterRun::MeterRun(const Clock& clock, QObject* parent) : QObject(parent), m_clock(clock) {}

MeterRun::~MeterRun() {
    if (!m_running) return;
    requestStop();
    m_running->waitFor(-1);
}

bool MeterRun::start(MeterSink& sink, const Setup& setup, Command command) {
    if (m_running) return false;
    std::atomic_bool* stop = setup.sharedStop ? setup.sharedStop : &m_ownStop;
    if (!setup.sharedStop) m_ownStop.store(false);
    m_stop.store(stop);
    m_running = std::make_shared<Ending>();
    Parallel::start(Parallel::waitingPool(),
                    [this, ending = m_running, stop, &sink, setup, command = std::move(command)] {
                        {
                            // Made on the engine's thread: the port and the socket belong to the thread that
                            // waits on them.
                            MeterSession session(m_clock, sink, stop);
                            session.link().setProgramFolder(setup.programFolder);
                            session.link().setWaits(setup.waits);
                            session.link().clocks() = setup.clocks;
                            session.clearProtocolFirst = setup.clearProtocolFirst;
                            command(session);
                        }
                        // Posted before the end is told: until then this run waits in its destructor, so it
                        // is still there; posted after everything the command handed to a QueuedSink of the
                        // caller's thread.
                        m_ended.post([this] { commandEnded(); });
                        ending->tell();
                    });
    return true;
}

bool MeterRun::wait(int ms) {
    return !m_running || m_running->waitFor(ms);
}

void MeterRun::commandEnded() {
    if (!m_running) return;
    m_running->waitFor(-1);
    m_running.reset();
    Q_EMIT finished();
}
