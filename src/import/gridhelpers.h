#pragma once

class TextTable;

// Column helpers of the import window's tables that need no font (the widths live in the table).
// Every column from 1 whose width is below 5 pixels gets 30; column 0 is not touched.
void ShowAllColumns(TextTable& table);
// The column at the left edge of the selection gets the width 0.
void HideCurrentColumn(TextTable& table, int selectionLeftColumn);
