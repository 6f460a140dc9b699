#pragma once

#include "metersink.h"
#include "protocollog.h"
#include "texttable.h"

#include <QSet>
#include <functional>

class Clock;

// The four result tables of the meter commands, laid out with their titles (their widths are the
// window's): the archive table, the client-and-meter table, the device-parameters table and the
// current-values table; with the protocol, they are where the import window's meter commands leave
// their results (the sink of the engine, on the window's thread).
class ImportTables : public MeterSink {
public:
    explicit ImportTables(const Clock& clock);

    TextTable archive;
    TextTable clients;
    TextTable device;
    TextTable current;
    ProtocolLog protocol;
    // Called with every progress step of an archive run.
    std::function<void(const RunProgress&)> onProgress;

    // Empties the value column of both parameter tables and cuts the client table to its title row.
    void ClearValueTables();
    // The readings the archive table holds, as the duplicate check of an archive run looks them up.
    QSet<QString> archiveKeys() const;

    void protocolLine(const QString& line) override { protocol.append(line); }
    void protocolCleared() override { protocol.clear(); }
    void deviceParameters(const DeviceInfo& info, const QString& timeOfDay) override;
    void currentValues(const CurrentValues& values, const QString& timeOfDay) override;
    void meterIdentity(int clientRow, const MeterIdentity& identity) override;
    void archiveCleared() override { archive.clearRows(1); }
    void archiveMeter(const MeterIdentity& identity) override;
    void archiveRow(const ArchiveRow& row) override;
    void archiveRowReread(int row, const ArchiveRecord& values) override;
    void progress(const RunProgress& progress) override;
};

// Titles in the order of the tables' enums (importcolumns.h); no data rows, or in the two parameter
// tables one row per parameter with an empty value.
void LayOutArchiveTable(TextTable& t);
void LayOutClientMeterTable(TextTable& t);
void LayOutDeviceParameterTable(TextTable& t);
void LayOutCurrentValueTable(TextTable& t);

// Whether a data row of the client-and-meter table has exactly this meter number.
bool IsMeterListed(const TextTable& clients, const QString& meterNumber);
// Adds "Н.Д.", "Н.Д.", number, diameter unless the number is listed; both texts cut to
// kClientMeterCellBytes.
void AddMeterRow(TextTable& clients, const QString& meterNumber, const QString& diameter);
