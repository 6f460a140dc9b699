/*
 * Decides whether the archive table may go to the database, reading both tables without changing
 * them. CheckHandOver runs the single checks one after another and stops at the first that fails,
 * putting its message into the result; CheckAndReportHandOver shows that message and passes the
 * result on. Data rows start at 1, so the row-finding functions can return 0 for "nothing found".
 */
#include "archivecheck.h"

#include "dialogs.h"
#include "importcolumns.h"
#include "readingtime.h"
#include "tablesource.h"
#include "textutil.h"

#include <QHash>

namespace {

// Works on its own copy, so the cell keeps its blanks. Only the ordinary space is removed, not
// tabs or no-break spaces.
QString withoutBlanks(QString s) {
    return s.remove(QLatin1Char(' '));
}

} // namespace

int FindDuplicateArchiveRow(const TableSource& archive) {
    // The three texts are kept apart in the key, so that blanks inside a cell cannot make two different
    // rows look alike.
    auto key = [&](int r) {
        return cellAt(archive, ArchiveColumn::Meter, r) + QChar(0) + cellAt(archive, ArchiveColumn::Time, r) +
               QChar(0) + cellAt(archive, ArchiveColumn::Connection, r);
    };
    // The first row of a repeated key is the answer; of several repeated keys, the one that came first.
    QHash<QString, int> firstRow;
    firstRow.reserve(archive.rows());
    // The scan cannot stop at the first repeat, because a later one may point further up. With
    // keys A, B, B, A in rows 1 to 4, row 3 sets found to 2 and row 4 lowers it to 1. firstRow is
    // never overwritten, so it holds the topmost row of each key.
    int found = 0;
    for (int r = 1; r < archive.rows(); ++r) {
        const QString k = key(r);
        const auto it = firstRow.constFind(k);
        if (it == firstRow.constEnd())
            firstRow.insert(k, r);
        else if (found == 0 || *it < found)
            found = *it;
    }
    return found;
}

int CheckArchiveRows(const TableSource& archive, QString* detail) {
    auto fail = [&](int row, const char* message) {
        if (detail) *detail = QString::fromUtf8(message);
        return row;
    };
    for (int r = 1; r < archive.rows(); ++r) {
        // A time must be a real "dd.mm.yy hh:mm": any other text would have no place in time order.
        const QString time = cellAt(archive, ArchiveColumn::Time, r);
        if (time.isEmpty() || time == NotDefinedText() || !ReadingTime::parseMinutes(time))
            return fail(r, "Время показания указано не корректно");
        const auto volume = TextToNumber(cellAt(archive, ArchiveColumn::Volume, r));
        if (!volume || *volume <= 0) return fail(r, "Значение объема указано не корректно");
        // A reverse volume of 0 is accepted, while the volume and the operating time must be above
        // 0.
        const auto reverse = TextToNumber(cellAt(archive, ArchiveColumn::ReverseVolume, r));
        if (!reverse || *reverse < 0) return fail(r, "Значение реверсного объема указано не корректно");
        const auto runHours = TextToNumber(cellAt(archive, ArchiveColumn::RunHours, r));
        if (!runHours || *runHours <= 0) return fail(r, "Время наработки прибора указано не корректно");
    }
    if (detail) detail->clear();
    return 0;
}

ClientRowFault CheckClientRow(const TableSource& clientMeters, int row) {
    const auto text = [&](ClientMeterColumn column) {
        return withoutBlanks(cellAt(clientMeters, column, row));
    };
    if (text(ClientMeterColumn::Client) == NotDefinedText()) return ClientRowFault::Client;
    // An address made only of blanks is empty after their removal and fails here. When several
    // cells are bad, the order of these tests decides which fault is returned.
    if (text(ClientMeterColumn::Address).isEmpty()) return ClientRowFault::Address;
    if (text(ClientMeterColumn::Meter) == NotDefinedText()) return ClientRowFault::Meter;
    if (text(ClientMeterColumn::Diameter).isEmpty()) return ClientRowFault::Diameter;
    return ClientRowFault::None;
}

HandOverCheck CheckHandOver(const TableSource& archive, const TableSource& clientMeters) {
    // Fewer than two rows means no data row. This comes first, so an empty archive ends with No
    // and no message, even when the client table is empty too.
    if (archive.rows() < 2) return {ImportResult::No, {}};
    if (clientMeters.rows() < 2)
        return {ImportResult::Stay, QStringLiteral("Не опреден перечень клиентов !")};
    for (int r = 1; r < clientMeters.rows(); ++r) {
        if (CheckClientRow(clientMeters, r) != ClientRowFault::None)
            return {
                ImportResult::Stay,
                QStringLiteral("Ошибка в указании клиента, его адреса,\nлибо в параметрах прибора учета !")};
    }
    // Duplicates are looked for before the cell values are checked, so a table with both problems
    // reports the repeated row first.
    if (const int r = FindDuplicateArchiveRow(archive); r > 0)
        return {ImportResult::Stay,
                QStringLiteral("В таблице имеются дублирующие друг друга строки !\nСм. строку [%1]").arg(r)};
    QString detail;
    if (const int r = CheckArchiveRows(archive, &detail); r > 0)
        return {ImportResult::Stay,
                QStringLiteral("Обнаружена ошибка в таблице показаний.\nВозможно, что какие-либо "
                               "параметры указаны\nне корректно, либо отсутствуют (см. строку ") +
                    QString::number(r) + QStringLiteral(")\n\nСообщение об ошибке: ") + detail};
    return {ImportResult::Ok, {}};
}

ImportResult CheckAndReportHandOver(const TableSource& archive, const TableSource& clientMeters,
                                    Dialogs& dialogs) {
    const HandOverCheck check = CheckHandOver(archive, clientMeters);
    // Only Stay carries a message; No and Ok are returned without a dialog.
    if (check.result == ImportResult::Stay) dialogs.error(check.error);
    return check.result;
}
