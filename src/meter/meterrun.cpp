#include "meterrun.h"

#include "pollsession.h"

#include <QDeadlineTimer>
#include <QThread>

MeterRun::MeterRun(const Clock& clock, QObject* parent) : QObject(parent), m_clock(clock) {}

MeterRun::~MeterRun() {
    if (!m_thread) return;
    requestStop();
    m_thread->wait();
    delete m_thread;
}

bool MeterRun::start(MeterSink& sink, const Setup& setup, Command command) {
    if (m_thread) return false;
    m_stop.store(false);
    m_thread = QThread::create([this, &sink, setup, command = std::move(command)] {
        // Made on the worker thread: the port and the socket belong to the thread that waits on them.
        MeterSession session(m_clock, sink, &m_stop);
        session.link().setProgramFolder(setup.programFolder);
        session.link().setWaits(setup.waits);
        session.link().clocks() = setup.clocks;
        session.clearProtocolFirst = setup.clearProtocolFirst;
        command(session);
    });
    connect(m_thread, &QThread::finished, this, &MeterRun::threadEnded, Qt::QueuedConnection);
    m_thread->start();
    return true;
}

bool MeterRun::wait(int ms) {
    return !m_thread || m_thread->wait(QDeadlineTimer(ms));
}

void MeterRun::threadEnded() {
    if (!m_thread) return;
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    Q_EMIT finished();
}
