#include "clientfill.h"

#include "tablesource.h"
#include "texttable.h"
#include "textutil.h"

#include <QSet>

namespace {
constexpr int kArchMeter = 1, kArchDiameter = 2;
constexpr int kCpClient = 0, kCpAddress = 1, kCpMeter = 2;
constexpr int kClientsName = 1, kClientsAddress = 2, kClientsMeters = 3;
const QString kNotDefined = QStringLiteral("Н.Д.");
} // namespace

void RebuildClientAndPriborTable(const TableSource& archive, TextTable& clientAndPribor) {
    if (clientAndPribor.columns() < 4) clientAndPribor.setColCount(4);
    clientAndPribor.clearRows(1);
    if (clientAndPribor.rows() < 1) clientAndPribor.setRowCount(1);
    QSet<QString> listed;
    for (int r = 1; r < archive.rows(); ++r) {
        const QString meter = cutText(archive.cellText(kArchMeter, r), 255);
        if (listed.contains(meter)) continue;
        listed.insert(meter);
        const int row = clientAndPribor.rows();
        clientAndPribor.insertGridRow(row);
        clientAndPribor.setRowTexts(
            row, {kNotDefined, kNotDefined, meter, cutText(archive.cellText(kArchDiameter, r), 255)});
    }
}

void FillClientsFromDirectory(TextTable& clientAndPribor, const TableSource& clients) {
    QList<QString> lists;
    for (int j = 1; j < clients.rows(); ++j)
        lists.append(QLatin1Char(';') + clients.cellText(kClientsMeters, j) + QLatin1Char(';'));
    for (int i = 1; i < clientAndPribor.rows(); ++i) {
        const QString key = QLatin1Char(';') + clientAndPribor.cell(kCpMeter, i) + QLatin1Char(';');
        for (int j = int(lists.size()) - 1; j >= 0; --j) {
            if (!lists[j].contains(key)) continue;
            clientAndPribor.setCell(kCpClient, i, clients.cellText(kClientsName, j + 1));
            clientAndPribor.setCell(kCpAddress, i, clients.cellText(kClientsAddress, j + 1));
            break; // the last client in the directory that lists the meter
        }
    }
}
