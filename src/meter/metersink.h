#pragma once

#include "meterqueries.h"

#include <QString>

// One row of the archive table as a run reads it.
struct ArchiveRow {
    QString factoryNumber, diameter;
    QString momentText; // "dd.mm.yy hh:00"
    ArchiveRecord values;
    QString connectionText; // DescribeConnection of the link that read it
};

// Where an archive run stands: links of the run, links finished, moments planned per link and moments
// asked of the link being read (or of the last one, once the run has ended); and, over the whole run, the
// moments that have their reading (read now, or already in the table) and the moments that got none (the
// meter, or its link, gave none). A moment Stop cut short or left unasked is in neither.
struct RunProgress {
    enum State { Running, Finished, Stopped };
    int links = 0;
    int linksDone = 0;
    int momentsPerLink = 0;
    int momentsDone = 0;
    int momentsRead = 0;
    int momentsFailed = 0;
    State state = Running;
};

// How one link of an archive run ended.
enum class LinkResult {
    Read,         // the period was walked to its end (hours the meter has no record of included)
    Refused,      // the link did not pass the check and was not contacted
    NotConnected, // the port, the modem or the server did not open
    Silent,       // the meter did not answer its identity, or the line fell silent during the period
    Dropped,      // the connection went away (the server closed it, the port disappeared)
    Stopped,      // Stop came while the link was read, or before it was contacted
};

// What a meter command hands out, in the order the operator must see it. The engine calls these on its
// own thread; an implementation that shows them in a window forwards them to the window's thread (see
// QueuedSink). Every call has an empty default, so a sink takes only what it needs.
class MeterSink {
public:
    virtual ~MeterSink() = default;
    // A protocol line: time of day, ": " and the message.
    virtual void protocolLine(const QString& /*line*/) {}
    // The command starts with an empty protocol ("Очистка перед запросом").
    virtual void protocolCleared() {}
    // Current-values command: the device information and the values, each with the time of the request.
    virtual void deviceParameters(const DeviceInfo& /*info*/, const QString& /*timeOfDay*/) {}
    virtual void currentValues(const CurrentValues& /*values*/, const QString& /*timeOfDay*/) {}
    // Device-parameter command: factory number and diameter for the client row the operator chose.
    virtual void meterIdentity(int /*clientRow*/, const MeterIdentity& /*identity*/) {}
    // Archive run: the archive table is emptied first ("Новый запрос").
    virtual void archiveCleared() {}
    // Archive run: a meter answered its identity.
    virtual void archiveMeter(const MeterIdentity& /*identity*/) {}
    virtual void archiveRow(const ArchiveRow& /*row*/) {}
    // Archive run: a moment the caller already holds for the meter last handed to archiveMeter() is not
    // asked (trlctl --missing-only: the database has it); it counts as read.
    virtual bool archiveMomentHeld(const QString& /*momentText*/) { return false; }
    // Archive run: a moment got no reading; `meterSilent` when the meter left a request unanswered (not
    // when it answered that the hour has no record).
    virtual void archiveMomentMissed(const QString& /*momentText*/, bool /*meterSilent*/) {}
    // Archive run: how link `index` (its place in the list the run was given) ended. Every link of the list
    // gets exactly one, in list order, after the link's last row and protocol line.
    virtual void linkEnded(int /*index*/, LinkResult /*result*/) {}
    // Re-read of one archive-table row: its new values.
    virtual void archiveRowReread(int /*row*/, const ArchiveRecord& /*values*/) {}
    virtual void progress(const RunProgress& /*progress*/) {}
};
