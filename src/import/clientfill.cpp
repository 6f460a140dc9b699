#include "clientfill.h"

#include "importtables.h"
#include "tablesource.h"
#include "texttable.h"

namespace {
constexpr int kArchMeter = 1, kArchDiameter = 2;
constexpr int kCpClient = 0, kCpAddress = 1, kCpMeter = 2;
constexpr int kClientsName = 1, kClientsAddress = 2, kClientsMeters = 3;
} // namespace

void RebuildClientAndPriborTable(const TableSource& archive, TextTable& clientAndPribor) {
    if (clientAndPribor.columns() < 4) LayOutClientAndPriborTable(clientAndPribor);
    clientAndPribor.clearRows(1);
    for (int r = 1; r < archive.rows(); ++r)
        AddMeterRow(clientAndPribor, archive.cellText(kArchMeter, r), archive.cellText(kArchDiameter, r));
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
