#pragma once

class QFontMetrics;
class TextTable;

// Column widths that depend on the grid's font. The widths live in the table (0 = hidden).

// The room beside a column's widest text, in pixels.
constexpr int kTextPadding = 10;

// Each visible column with a title becomes at least as wide as its title plus the padding; no column is
// narrowed and no hidden column is shown.
void FitColumnsToTitles(TextTable& table, const QFontMetrics& font);
// The name column of a parameter table becomes at least as wide as its widest text in any row plus the
// padding.
void FitFirstColumn(TextTable& table, const QFontMetrics& font);
