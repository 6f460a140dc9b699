#pragma once

#include "metersink.h"
#include "parallel.h"

#include <QObject>
#include <QPointer>
#include <functional>

// Hands every result of an engine running on its own thread to `target` on the thread of `context` (the
// window's, or trlctl's main thread), through that thread's event queue. Calls from one engine arrive in
// the order they were made. Results posted after `context` or this sink is gone are dropped; make and
// destroy the sink on the thread of `context`.
class QueuedSink : public MeterSink {
public:
    QueuedSink(MeterSink& target, QObject* context);
    ~QueuedSink() override;
    QueuedSink(const QueuedSink&) = delete;
    QueuedSink& operator=(const QueuedSink&) = delete;

    void protocolLine(const QString& line) override;
    void protocolCleared() override;
    void deviceParameters(const DeviceInfo& info, const QString& timeOfDay) override;
    void currentValues(const CurrentValues& values, const QString& timeOfDay) override;
    void meterIdentity(int clientRow, const MeterIdentity& identity) override;
    void archiveCleared() override;
    void archiveMeter(const MeterIdentity& identity) override;
    void archiveRow(const ArchiveRow& row) override;
    void linkEnded(int index, LinkResult result) override;
    void archiveRowReread(int row, const ArchiveRecord& values) override;
    void progress(const RunProgress& progress) override;

private:
    void post(std::function<void(MeterSink&)> call);

    MeterSink& m_target;
    QPointer<Parallel::CallReceiver> m_receiver; // a child of the context
};
