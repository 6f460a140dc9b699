#include "clientfill.h"

#include "importtables.h"
#include "tablesource.h"
#include "texttable.h"
#include "textutil.h"

#include <QHash>
#include <QSet>

namespace {
constexpr int kArchMeter = 1, kArchDiameter = 2;
constexpr int kCpClient = 0, kCpAddress = 1, kCpMeter = 2;
constexpr int kClientsName = 1, kClientsAddress = 2, kClientsMeters = 3;
} // namespace

void RebuildClientAndPriborTable(const TableSource& archive, TextTable& clientAndPribor) {
    if (clientAndPribor.columns() < 4) LayOutClientAndPriborTable(clientAndPribor);
    clientAndPribor.clearRows(1);
    // Each meter once, in the order of its first archive row, as adding them row by row would give; the
    // table grows once, so an archive of many meters costs no scan of the table per meter.
    QSet<QString> listed;
    QList<QStringList> rows;
    for (int r = 1; r < archive.rows(); ++r) {
        const QString number = cutText(archive.cellText(kArchMeter, r), 255);
        if (listed.contains(number)) continue;
        listed.insert(number);
        rows.append({QStringLiteral("Н.Д."), QStringLiteral("Н.Д."), number,
                     cutText(archive.cellText(kArchDiameter, r), 255)});
    }
    const int first = clientAndPribor.rows();
    clientAndPribor.setRowCount(first + int(rows.size()));
    for (int i = 0; i < int(rows.size()); ++i)
        clientAndPribor.setRowTexts(first + i, rows[i]);
}

void FillClientsFromDirectory(TextTable& clientAndPribor, const TableSource& clients) {
    QList<QString> lists;
    // A meter number without ";" is listed by a client exactly when it is one of the ";"-separated entries
    // of its list: one index of the entries, the last client winning, instead of a scan per meter.
    QHash<QString, int> lastListing;
    for (int j = 1; j < clients.rows(); ++j) {
        const QString meters = clients.cellText(kClientsMeters, j);
        lists.append(QLatin1Char(';') + meters + QLatin1Char(';'));
        for (const QString& entry : meters.split(QLatin1Char(';')))
            lastListing.insert(entry, j - 1);
    }
    for (int i = 1; i < clientAndPribor.rows(); ++i) {
        const QString meter = clientAndPribor.cell(kCpMeter, i);
        int found = -1;
        if (!meter.contains(QLatin1Char(';'))) {
            found = lastListing.value(meter, -1);
        } else {
            const QString key = QLatin1Char(';') + meter + QLatin1Char(';');
            for (int j = int(lists.size()) - 1; j >= 0 && found < 0; --j)
                if (lists[j].contains(key)) found = j;
        }
        if (found < 0) continue;
        clientAndPribor.setCell(kCpClient, i, clients.cellText(kClientsName, found + 1));
        clientAndPribor.setCell(kCpAddress, i, clients.cellText(kClientsAddress, found + 1));
    }
}
