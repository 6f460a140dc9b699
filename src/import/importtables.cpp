/*
 * Holds the tables of the import window and fills them as results arrive. The constructor lays out
 * all four tables, which gives the parameter tables the fixed rows that later calls address by
 * enum. Archive readings are appended one by one, while device parameters and current values
 * overwrite the same cells each time. Meters found in the archive go through AddMeterRow, which
 * keeps each number listed once.
 */
#include "importtables.h"

#include "importcolumns.h"
#include "pollsession.h"
#include "textutil.h"

namespace {

// A parameter table: the names in the rows' order of its row enum, from row 1.
void layOutParameters(TextTable& t, const QStringList& rowTitles) {
    t.setTitles({QStringLiteral("Параметр"), QStringLiteral("Значение")});
    // One row more than the names, for the titles. The name at index 0 goes to row 1, matching the
    // row enums, which start at 1.
    t.setRowCount(int(rowTitles.size()) + 1);
    for (int r = 0; r < rowTitles.size(); ++r) {
        setCellAt(t, ParameterColumn::Name, r + 1, rowTitles[r]);
        setCellAt(t, ParameterColumn::Value, r + 1, QString());
    }
}

// Only the values are emptied; the names in the first column stay, so the table needs no new
// layout.
void clearParameterValues(TextTable& t) {
    for (int r = 1; r < t.rows(); ++r)
        setCellAt(t, ParameterColumn::Value, r, QString());
}

} // namespace

void LayOutArchiveTable(TextTable& t) {
    // In the order of ArchiveColumn.
    t.setTitles({QStringLiteral("N"), QStringLiteral("№ прибора"), QStringLiteral("d, мм"),
                 QStringLiteral("Дата показаний"), QStringLiteral("V, м3"), QStringLiteral("Vрев, м3"),
                 QStringLiteral("t наработки, ч:мин"), QStringLiteral("Примечание"),
                 QStringLiteral("Параметры соединения")});
    // Clearing from row 1 removes the readings and keeps the titles just set.
    t.clearRows(1);
}

void LayOutClientMeterTable(TextTable& t) {
    // In the order of ClientMeterColumn.
    t.setTitles({QStringLiteral("Клиент"), QStringLiteral("Адрес"), QStringLiteral("№ прибора"),
                 QStringLiteral("d, мм")});
    t.clearRows(1);
}

void LayOutDeviceParameterTable(TextTable& t) {
    // In the order of DeviceParameterRow.
    layOutParameters(t, {QStringLiteral("Заводской номер"), QStringLiteral("Диаметр, мм"),
                         QStringLiteral("Адрес в сети RS485"), QStringLiteral("Время запроса показаний")});
}

void LayOutCurrentValueTable(TextTable& t) {
    // In the order of CurrentValueRow.
    layOutParameters(t,
                     {QStringLiteral("Текущий расход, м3/ч"), QStringLiteral("Накопленный объем, м3"),
                      QStringLiteral("Накопленный объем при реверсном потоке, м3"),
                      QStringLiteral("Время наработки, ч:мин"), QStringLiteral("Время запроса показаний")});
}

ImportTables::ImportTables(const Clock& clock) : protocol(clock) {
    LayOutArchiveTable(archive);
    LayOutClientMeterTable(clients);
    LayOutDeviceParameterTable(device);
    LayOutCurrentValueTable(current);
}

// The archive table is left alone, so readings already collected survive.
void ImportTables::ClearValueTables() {
    clearParameterValues(current);
    clearParameterValues(device);
    clients.clearRows(1);
}

// Builds one key per reading from its connection and time, so that a caller can test whether a
// reading is already present without scanning the table. Rows with equal keys collapse into one
// entry.
QSet<QString> ImportTables::archiveKeys() const {
    QSet<QString> keys;
    keys.reserve(archive.rows());
    for (int r = 1; r < archive.rows(); ++r)
        keys.insert(ArchiveKey(cellAt(archive, ArchiveColumn::Connection, r),
                               cellAt(archive, ArchiveColumn::Time, r)));
    return keys;
}

// Overwrites the values of the previous device; the time is the caller's text and is stored as
// given.
void ImportTables::deviceParameters(const DeviceInfo& info, const QString& timeOfDay) {
    setParameterValue(device, DeviceParameterRow::FactoryNumber, info.factoryNumber);
    setParameterValue(device, DeviceParameterRow::Diameter, info.diameter);
    setParameterValue(device, DeviceParameterRow::NetworkAddress, info.address);
    setParameterValue(device, DeviceParameterRow::QueryTime, timeOfDay);
}

void ImportTables::currentValues(const CurrentValues& v, const QString& timeOfDay) {
    setParameterValue(current, CurrentValueRow::Flow, v.Q);
    setParameterValue(current, CurrentValueRow::Volume, v.V);
    setParameterValue(current, CurrentValueRow::ReverseVolume, v.Vrev);
    setParameterValue(current, CurrentValueRow::RunHours, v.operatingTime);
    setParameterValue(current, CurrentValueRow::QueryTime, timeOfDay);
}

// Writes the meter into an existing row and leaves its client and address as they were.
void ImportTables::meterIdentity(int clientRow, const MeterIdentity& id) {
    // Guarantees a data row, without which the upper bound below would be 0 and lie under the
    // lower bound of 1.
    if (clients.rows() < 2) clients.setRowCount(2);
    // With three rows in the table, a clientRow of 7 is brought down to 2 and 0 is raised to 1.
    const int row = qBound(1, clientRow, clients.rows() - 1);
    setCellAt(clients, ClientMeterColumn::Meter, row, id.factoryNumber);
    setCellAt(clients, ClientMeterColumn::Diameter, row, id.diameter);
}

void ImportTables::archiveMeter(const MeterIdentity& id) {
    AddMeterRow(clients, id.factoryNumber, id.diameter);
}

void ImportTables::archiveRow(const ArchiveRow& r) {
    // The old row count is both the index of the new row and its number: with only the titles
    // present, the first reading goes to row 1 and is numbered "1".
    const int row = archive.rows();
    archive.setRowCount(row + 1);
    // In the order of ArchiveColumn.
    archive.setRowTexts(row, {QString::number(row), r.factoryNumber, r.diameter, r.momentText, r.values.V,
                              r.values.Vrev, r.values.operatingTime, QString(), r.connectionText});
}

// Replaces only the three measured values. The time and connection, which form the row's key, and
// the operator's note are kept.
void ImportTables::archiveRowReread(int row, const ArchiveRecord& values) {
    if (row < 1 || row >= archive.rows()) return;
    setCellAt(archive, ArchiveColumn::RunHours, row, values.operatingTime);
    setCellAt(archive, ArchiveColumn::Volume, row, values.V);
    setCellAt(archive, ArchiveColumn::ReverseVolume, row, values.Vrev);
}

void ImportTables::progress(const RunProgress& p) {
    // The callback is optional; calling an empty std::function would throw.
    if (onProgress) onProgress(p);
}

// Compares the whole text exactly, scanning from the first data row.
bool IsMeterListed(const TextTable& clients, const QString& meterNumber) {
    for (int r = 1; r < clients.rows(); ++r)
        if (cellAt(clients, ClientMeterColumn::Meter, r) == meterNumber) return true;
    return false;
}

void AddMeterRow(TextTable& clients, const QString& meterNumber, const QString& diameter) {
    // Cut before the search because the table holds cut numbers. Otherwise a number over 255 bytes
    // would never match its own stored text and would be added again each time.
    const QString number = cutText(meterNumber, kClientMeterCellBytes);
    // The row already listed keeps its client, address and diameter, even if the new diameter
    // differs.
    if (IsMeterListed(clients, number)) return;
    const int row = clients.rows();
    clients.setRowCount(row + 1);
    clients.setRowTexts(
        row, {NotDefinedText(), NotDefinedText(), number, cutText(diameter, kClientMeterCellBytes)});
}
