#include "gridhelpers.h"

#include "texttable.h"

void ShowAllColumns(TextTable& table) {
    for (int c = 1; c < table.columns(); ++c)
        if (table.colWidth(c) < 5) table.setColWidth(c, 30);
}

void HideCurrentColumn(TextTable& table, int selectionLeftColumn) {
    if (selectionLeftColumn < 0 || selectionLeftColumn >= table.columns()) return;
    table.setColWidth(selectionLeftColumn, 0);
}
