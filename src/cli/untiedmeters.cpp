/*
 * Splits an archive into the readings that can be handed over and the meters that cannot. The
 * archive is first condensed into a client-and-meter table, which the directory then fills in and
 * CheckClientRow judges row by row; the numbers of the meters that fail form a set. A second pass
 * over the archive copies the rows whose meter is outside that set.
 */
#include "untiedmeters.h"

#include "archivecheck.h"
#include "clientfill.h"
#include "clientsfile.h"
#include "dialogs.h"
#include "importtables.h"
#include "texttable.h"
#include "textutil.h"

#include <QFileInfo>
#include <QSet>

namespace {

constexpr int kArchMeter = 1, kCpMeter = 2;

// The directory is read a second time by the import itself, which reports its problems there.
class UnshownDialogs : public Dialogs {
public:
    // LoadClientsFile warns through this when it fails; the fixed answer lets it go on and return
    // false with nobody asked.
    Button message(Kind, const QString&, Buttons) override { return Ok; }
    bool openFile(FileRequest&) override { return false; }
    bool saveFile(FileRequest&) override { return false; }
};

QString reasonOf(ClientRowFault fault, bool directoryFound, const QString& directoryName) {
    switch (fault) {
    case ClientRowFault::Client:
        return directoryFound ? QStringLiteral("прибора нет в перечне клиентов (%1)").arg(directoryName)
                              : QStringLiteral("перечень клиентов %1 не найден").arg(directoryName);
    case ClientRowFault::Address:
        return QStringLiteral("у клиента прибора не указан адрес (%1)").arg(directoryName);
    case ClientRowFault::Meter:
        return QStringLiteral("номер прибора не определен");
    case ClientRowFault::Diameter:
        return QStringLiteral("прибор не сообщил диаметр");
    case ClientRowFault::None:
        break;
    }
    return {};
}

} // namespace

QList<UntiedMeter> KeepTiedReadings(const TableSource& archive, const QString& clientsPath, TextTable& tied) {
    TextTable clientsAndMeters, clients;
    RebuildClientAndPriborTable(archive, clientsAndMeters);
    InitClientsTable(clients);
    const bool directoryFound = QFileInfo::exists(clientsPath);
    UnshownDialogs unshown;
    // A missing directory counts as read: nothing is loaded and the check still runs, so a meter
    // without a client is set apart with the "not found" reason. Only a file that exists but fails
    // to load skips the check, which leaves the set of meters empty.
    const bool directoryRead = !directoryFound || LoadClientsFile(clients, clientsPath, unshown);
    QList<UntiedMeter> untied;
    QSet<QString> left;
    if (directoryRead) {
        FillClientsFromDirectory(clientsAndMeters, clients);
        const QString name = QFileInfo(clientsPath).fileName();
        for (int r = 1; r < clientsAndMeters.rows(); ++r) {
            const ClientRowFault fault = CheckClientRow(clientsAndMeters, r);
            if (fault == ClientRowFault::None) continue;
            const QString meter = clientsAndMeters.cell(kCpMeter, r);
            untied.append({meter, reasonOf(fault, directoryFound, name)});
            left.insert(meter);
        }
    }

    LayOutArchiveTable(tied);
    QList<int> kept;
    for (int r = 1; r < archive.rows(); ++r)
        // The meter number as the client-and-meter table lists it.
        if (!left.contains(cutText(archive.cellText(kArchMeter, r), 255))) kept.append(r);
    // Row 0 holds the titles, so n kept readings need n + 1 rows: archive rows 2 and 5, if kept,
    // become rows 1 and 2.
    tied.setRowCount(1 + int(kept.size()));
    for (int i = 0; i < int(kept.size()); ++i) {
        QStringList texts;
        for (int c = 0; c < archive.columns(); ++c)
            texts.append(archive.cellText(c, kept[i]));
        tied.setRowTexts(1 + i, texts);
    }
    return untied;
}
