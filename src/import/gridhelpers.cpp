#include "gridhelpers.h"

#include "texttable.h"

namespace {
// A column narrower than this counts as hidden; shown again, it gets kShownWidth.
constexpr int kHiddenBelow = 5, kShownWidth = 30;
} // namespace

void ShowAllColumns(TextTable& table) {
    for (int c = 1; c < table.columns(); ++c)
        if (table.colWidth(c) < kHiddenBelow) table.setColWidth(c, kShownWidth);
}

void HideCurrentColumn(TextTable& table, int selectionLeftColumn) {
    if (selectionLeftColumn < 0 || selectionLeftColumn >= table.columns()) return;
    table.setColWidth(selectionLeftColumn, 0);
}
