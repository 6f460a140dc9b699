/*
 * Raises column widths stored in a text table to fit measured text, taking the larger of the
 * present width and what the text needs.
 */
#include "gridfit.h"

#include "importcolumns.h"
#include "texttable.h"

#include <QFontMetrics>

void FitColumnsToTitles(TextTable& table, const QFontMetrics& font) {
    if (table.rows() < 1) return;
    for (int c = 0; c < table.columns(); ++c) {
        const QString title = table.cell(c, 0);
        const int w = table.colWidth(c);
        // A width of 0 means hidden; fitting it to the title would bring the column back.
        if (w <= 0 || title.isEmpty()) continue;
        table.setColWidth(c, qMax(w, font.horizontalAdvance(title) + kTextPadding));
    }
}

void FitFirstColumn(TextTable& table, const QFontMetrics& font) {
    if (table.columns() < 1) return;
    const int names = columnIndex(ParameterColumn::Name);
    int widest = 0;
    for (int r = 0; r < table.rows(); ++r)
        widest = qMax(widest, font.horizontalAdvance(table.cell(names, r)));
    table.setColWidth(names, qMax(table.colWidth(names), widest + kTextPadding));
}
