#include "importtables.h"

#include "pollsession.h"
#include "textutil.h"

namespace {
void setWidths(TextTable& t, std::initializer_list<int> widths) {
    int col = 0;
    for (int w : widths)
        t.setColWidth(col++, w);
}
void layOutParameters(TextTable& t, const QStringList& rowTitles) {
    t.setTitles({QStringLiteral("Параметр"), QStringLiteral("Значение")});
    t.setRowCount(int(rowTitles.size()) + 1);
    for (int r = 0; r < rowTitles.size(); ++r) {
        t.setCell(0, r + 1, rowTitles[r]);
        t.setCell(1, r + 1, QString());
    }
    setWidths(t, {270, 80});
}
} // namespace

void LayOutArchiveTable(TextTable& t) {
    t.setTitles({QStringLiteral("N"), QStringLiteral("№ прибора"), QStringLiteral("d, мм"),
                 QStringLiteral("Дата показаний"), QStringLiteral("V, м3"), QStringLiteral("Vрев, м3"),
                 QStringLiteral("t наработки, ч:мин"), QStringLiteral("Примечание"),
                 QStringLiteral("Параметры соединения")});
    t.clearRows(1);
    setWidths(t, {30, 70, 40, 90, 90, 80, 110, 200, 150});
}

void LayOutClientAndPriborTable(TextTable& t) {
    t.setTitles({QStringLiteral("Клиент"), QStringLiteral("Адрес"), QStringLiteral("№ прибора"),
                 QStringLiteral("d, мм")});
    t.clearRows(1);
    setWidths(t, {150, 250, 80, 50});
}

void LayOutPriborParameterTable(TextTable& t) {
    layOutParameters(t, {QStringLiteral("Заводской номер"), QStringLiteral("Диаметр, мм"),
                         QStringLiteral("Адрес в сети RS485"), QStringLiteral("Время запроса показаний")});
}

void LayOutCurParameterTable(TextTable& t) {
    layOutParameters(t,
                     {QStringLiteral("Текущий расход, м3/ч"), QStringLiteral("Накопленный объем, м3"),
                      QStringLiteral("Накопленный объем при реверсном потоке, м3"),
                      QStringLiteral("Время наработки, ч:мин"), QStringLiteral("Время запроса показаний")});
}

ImportTables::ImportTables(const Clock& clock) : protocol(clock) {
    LayOutArchiveTable(archive);
    LayOutClientAndPriborTable(clients);
    LayOutPriborParameterTable(device);
    LayOutCurParameterTable(current);
}

void ImportTables::ClearValueTables() {
    for (int r = 1; r < current.rows(); ++r)
        current.setCell(1, r, QString());
    for (int r = 1; r < device.rows(); ++r)
        device.setCell(1, r, QString());
    clients.clearRows(1);
}

QSet<QString> ImportTables::archiveKeys() const {
    QSet<QString> keys;
    keys.reserve(archive.rows());
    for (int r = 1; r < archive.rows(); ++r)
        keys.insert(ArchiveKey(archive.cell(8, r), archive.cell(3, r)));
    return keys;
}

void ImportTables::deviceParameters(const DeviceInfo& info, const QString& timeOfDay) {
    device.setCell(1, 1, info.factoryNumber);
    device.setCell(1, 2, info.diameter);
    device.setCell(1, 3, info.address);
    device.setCell(1, 4, timeOfDay);
}

void ImportTables::currentValues(const CurrentValues& v, const QString& timeOfDay) {
    current.setCell(1, 1, v.Q);
    current.setCell(1, 2, v.V);
    current.setCell(1, 3, v.Vrev);
    current.setCell(1, 4, v.operatingTime);
    current.setCell(1, 5, timeOfDay);
}

void ImportTables::meterIdentity(int clientRow, const MeterIdentity& id) {
    if (clients.rows() < 2) clients.setRowCount(2);
    const int row = qBound(1, clientRow, clients.rows() - 1);
    clients.setCell(2, row, id.factoryNumber);
    clients.setCell(3, row, id.diameter);
}

void ImportTables::archiveMeter(const MeterIdentity& id) {
    AddMeterRow(clients, id.factoryNumber, id.diameter);
}

void ImportTables::archiveRow(const ArchiveRow& r) {
    const int row = archive.rows();
    archive.setRowCount(row + 1);
    archive.setRowTexts(row, {QString::number(row), r.factoryNumber, r.diameter, r.momentText, r.values.V,
                              r.values.Vrev, r.values.operatingTime, QString(), r.connectionText});
}

void ImportTables::archiveRowReread(int row, const ArchiveRecord& values) {
    if (row < 1 || row >= archive.rows()) return;
    archive.setCell(6, row, values.operatingTime);
    archive.setCell(4, row, values.V);
    archive.setCell(5, row, values.Vrev);
}

void ImportTables::progress(const RunProgress& p) {
    if (onProgress) onProgress(p);
}

bool IsMeterListed(const TextTable& clients, const QString& meterNumber) {
    for (int r = 1; r < clients.rows(); ++r)
        if (clients.cell(2, r) == meterNumber) return true;
    return false;
}

void AddMeterRow(TextTable& clients, const QString& meterNumber, const QString& diameter) {
    const QString number = cutText(meterNumber, 255);
    if (IsMeterListed(clients, number)) return;
    const int row = clients.rows();
    clients.setRowCount(row + 1);
    clients.setRowTexts(row,
                        {QStringLiteral("Н.Д."), QStringLiteral("Н.Д."), number, cutText(diameter, 255)});
}
