/*
 * Lays out the meter list in a text table and keeps track of which row is chosen. SetupMeterTable
 * has to come first, because FillMeterTable writes only from row 2 down and relies on the titles
 * and the all-meters row being there. MarkSelectedMeter then moves the arrow and reads the choice
 * back from the cells.
 */
#include "metertable.h"

QStringList MeterTableTitles() {
    return {QString(),
            QStringLiteral("N"),
            QStringLiteral("Клиент"),
            QStringLiteral("Адрес"),
            QStringLiteral("№ прибора"),
            QStringLiteral("d,мм")};
}

void SetupMeterTable(TextTable& table) {
    table.setSize(MeterColumn::Count, 2);
    table.setRowTexts(0, MeterTableTitles());
    table.setRowTexts(1, {QStringLiteral("->"), QStringLiteral("1"), QStringLiteral("*"), QStringLiteral("*"),
                          QStringLiteral("*"), QStringLiteral("*")});
    const int widths[MeterColumn::Count] = {20, 20, 80, 120, 50, 30};
    for (int c = 0; c < MeterColumn::Count; ++c)
        table.setColWidth(c, widths[c]);
}

void FillMeterTable(TextTable& table, TClientList& list, const MeterSortSettings& sort,
                    MeterSelection& selection) {
    // This reorders the caller's own list, so entry i and row i + 2 still speak of the same meter
    // after sorting.
    if (sort.sorted) SortMeterList(list, sort.key, sort.ascending);
    table.setRowCount(list.Count() + 2);
    for (int i = 0; i < list.Count(); ++i) {
        const TClient& e = list.Items[i];
        const int row = i + 2;
        // The number shown is the table row: the first meter gets 2, as the all-meters row has 1.
        table.setCell(MeterColumn::Number, row, QString::number(row));
        table.setCell(MeterColumn::Client, row, e.Client);
        table.setCell(MeterColumn::Address, row, e.Address);
        table.setCell(MeterColumn::Meter, row, e.MeterNumber);
        table.setCell(MeterColumn::Diameter, row, e.Diameter);
    }
    selection.client.clear();
    selection.meter.clear();
}

void MarkSelectedMeter(TextTable& table, int row, MeterSelection& selection) {
    // Empty the mark column from row 1 down to the last row that holds anything.
    int last = table.rows() - 1;
    // Trailing rows whose cells are all empty are skipped, so the loop below writes nothing into
    // them.
    while (last >= 1 && table.rowTexts(last).join(QString()).isEmpty())
        --last;
    for (int r = 1; r <= last; ++r)
        table.setCell(MeterColumn::Mark, r, QString());
    if (row >= 0 && row < table.rows()) table.setCell(MeterColumn::Mark, row, QStringLiteral("->"));
    // A row past the end of the table falls to the other branch and chooses all meters.
    if (row > 1 && row < table.rows()) {
        selection = {table.cell(MeterColumn::Client, row), table.cell(MeterColumn::Address, row),
                     table.cell(MeterColumn::Meter, row), table.cell(MeterColumn::Diameter, row)};
    } else {
        table.setCell(MeterColumn::Mark, 1, QStringLiteral("->"));
        selection = {};
    }
}
