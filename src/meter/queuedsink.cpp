/*
 * Turns each sink call into a closure that holds its arguments and passes it through post() to a
 * receiver object living under the context, which replays it on the target. The arguments are
 * copied because the caller's references may be dead by the time the closure runs.
 */
#include "queuedsink.h"

QueuedSink::QueuedSink(MeterSink& target, QObject* context)
    : m_target(target), m_receiver(new Parallel::CallReceiver(context)) {}

// When the context went first it took its child receiver along and the QPointer reads null, so
// this deletes nothing; otherwise the receiver goes here.
QueuedSink::~QueuedSink() {
    delete m_receiver.data();
}

void QueuedSink::post(std::function<void(MeterSink&)> call) {
    Parallel::CallReceiver* receiver = m_receiver.data();
    if (!receiver) return;
    // The closure carries the target's address, not this sink, so it needs only the target to be
    // alive when it runs.
    MeterSink* target = &m_target;
    receiver->post([target, call = std::move(call)] { call(*target); });
}

void QueuedSink::protocolLine(const QString& line) {
    post([line](MeterSink& s) { s.protocolLine(line); });
}
void QueuedSink::protocolCleared() {
    post([](MeterSink& s) { s.protocolCleared(); });
}
void QueuedSink::deviceParameters(const DeviceInfo& info, const QString& timeOfDay) {
    post([info, timeOfDay](MeterSink& s) { s.deviceParameters(info, timeOfDay); });
}
void QueuedSink::currentValues(const CurrentValues& values, const QString& timeOfDay) {
    post([values, timeOfDay](MeterSink& s) { s.currentValues(values, timeOfDay); });
}
void QueuedSink::meterIdentity(int clientRow, const MeterIdentity& identity) {
    post([clientRow, identity](MeterSink& s) { s.meterIdentity(clientRow, identity); });
}
void QueuedSink::archiveCleared() {
    post([](MeterSink& s) { s.archiveCleared(); });
}
void QueuedSink::archiveMeter(const MeterIdentity& identity) {
    post([identity](MeterSink& s) { s.archiveMeter(identity); });
}
void QueuedSink::archiveRow(const ArchiveRow& row) {
    post([row](MeterSink& s) { s.archiveRow(row); });
}
void QueuedSink::linkEnded(int index, LinkResult result) {
    post([index, result](MeterSink& s) { s.linkEnded(index, result); });
}
void QueuedSink::archiveRowReread(int row, const ArchiveRecord& values) {
    post([row, values](MeterSink& s) { s.archiveRowReread(row, values); });
}
void QueuedSink::progress(const RunProgress& progress) {
    post([progress](MeterSink& s) { s.progress(progress); });
}
