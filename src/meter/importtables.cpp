/*
 * Gives the four result tables their titles, rows and column widths, and maintains the list of
 * meters in the client table. In all of them row 0 holds the titles and data starts at row 1,
 * which is why the loops here begin at 1. The parameter tables have a fixed set of rows whose
 * values change, while the archive and client tables start with the title row alone and grow.
 */
#include "importtables.h"

#include "textutil.h"

namespace {
// Widths go to the columns from the left, starting at column 0; columns beyond the end of the list
// keep the width they had.
void setWidths(TextTable& t, std::initializer_list<int> widths) {
    int col = 0;
    for (int w : widths)
        t.setColWidth(col++, w);
}
void layOutParameters(TextTable& t, const QStringList& rowTitles) {
    t.setTitles({QStringLiteral("Параметр"), QStringLiteral("Значение")});
    // One row more than there are captions leaves room for the titles: four captions make five
    // rows, and caption 0 lands in row 1.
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

ImportTables::ImportTables() {
    LayOutArchiveTable(archive);
    LayOutClientAndPriborTable(clients);
    LayOutPriborParameterTable(device);
    LayOutCurParameterTable(current);
}

void ImportTables::ClearValueTables() {
    // Only column 1 is emptied, so the captions in column 0 stay and the tables need no new
    // layout.
    for (int r = 1; r < current.rows(); ++r)
        current.setCell(1, r, QString());
    for (int r = 1; r < device.rows(); ++r)
        device.setCell(1, r, QString());
    clients.clearRows(1);
}

bool IsMeterListed(const TextTable& clients, const QString& meterNumber) {
    for (int r = 1; r < clients.rows(); ++r)
        if (clients.cell(2, r) == meterNumber) return true;
    return false;
}

void AddMeterRow(TextTable& clients, const QString& meterNumber, const QString& diameter) {
    // The number is cut before the lookup because the table holds cut numbers; an overlong number
    // compared uncut would not match its own row and would be added again.
    const QString number = cutText(meterNumber, 255);
    if (IsMeterListed(clients, number)) return;
    // The old row count is the index of the new last row: with 3 rows, the meter goes into row 3.
    const int row = clients.rows();
    clients.setRowCount(row + 1);
    clients.setRowTexts(row,
                        {QStringLiteral("Н.Д."), QStringLiteral("Н.Д."), number, cutText(diameter, 255)});
}
