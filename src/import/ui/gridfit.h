#pragma once

class QFontMetrics;
class TextTable;

// Column widths that depend on the grid's font. The widths live in the table (0 = hidden).

// Each visible column with a title becomes at least as wide as its title plus 10 pixels; no column is
// narrowed and no hidden column is shown.
void FitColumnsToTitles(TextTable& table, const QFontMetrics& font);
// The name column of a parameter table becomes at least as wide as its widest text in any row plus
// 10 pixels.
void FitFirstColumn(TextTable& table, const QFontMetrics& font);
