#include "clientfill.h"

#include "clientsfile.h"
#include "importcolumns.h"
#include "importtables.h"
#include "tablesource.h"
#include "texttable.h"
#include "textutil.h"

#include <QHash>
#include <QSet>

void RebuildClientMeterTable(const TableSource& archive, TextTable& clientMeters) {
    if (clientMeters.columns() < kClientMeterColumns) LayOutClientMeterTable(clientMeters);
    clientMeters.clearRows(1);
    // Each meter once, in the order of its first archive row, as adding them row by row would give; the
    // table grows once, so an archive of many meters costs no scan of the table per meter.
    QSet<QString> listed;
    QList<QStringList> rows;
    for (int r = 1; r < archive.rows(); ++r) {
        const QString number = cutText(cellAt(archive, ArchiveColumn::Meter, r), kClientMeterCellBytes);
        if (listed.contains(number)) continue;
        listed.insert(number);
        // In the order of ClientMeterColumn.
        rows.append({NotDefinedText(), NotDefinedText(), number,
                     cutText(cellAt(archive, ArchiveColumn::Diameter, r), kClientMeterCellBytes)});
    }
    const int first = clientMeters.rows();
    clientMeters.setRowCount(first + int(rows.size()));
    for (int i = 0; i < int(rows.size()); ++i)
        clientMeters.setRowTexts(first + i, rows[i]);
}

void FillClientsFromDirectory(TextTable& clientMeters, const TableSource& clients) {
    QList<QString> lists;
    // A meter number without ";" is listed by a client exactly when it is one of the ";"-separated entries
    // of its list: one index of the entries, the last client winning, instead of a scan per meter.
    QHash<QString, int> lastListing;
    for (int j = 1; j < clients.rows(); ++j) {
        const QString meters = clients.cellText(ClientsTable::MeterList, j);
        lists.append(QLatin1Char(';') + meters + QLatin1Char(';'));
        for (const QString& entry : meters.split(QLatin1Char(';')))
            lastListing.insert(entry, j - 1);
    }
    for (int i = 1; i < clientMeters.rows(); ++i) {
        const QString meter = cellAt(clientMeters, ClientMeterColumn::Meter, i);
        int found = -1;
        if (!meter.contains(QLatin1Char(';'))) {
            found = lastListing.value(meter, -1);
        } else {
            const QString key = QLatin1Char(';') + meter + QLatin1Char(';');
            for (int j = int(lists.size()) - 1; j >= 0 && found < 0; --j)
                if (lists[j].contains(key)) found = j;
        }
        if (found < 0) continue;
        setCellAt(clientMeters, ClientMeterColumn::Client, i,
                  clients.cellText(ClientsTable::Client, found + 1));
        setCellAt(clientMeters, ClientMeterColumn::Address, i,
                  clients.cellText(ClientsTable::Address, found + 1));
    }
}
