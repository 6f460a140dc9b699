#pragma once

#include <QString>

class TableSource;

// Saving a table as an Excel workbook (.xlsx) whose numbers are numbers and whose times are dates, so a
// spreadsheet sums and sorts them in any locale. The cells stream through: besides a few buffers only a
// bounded table of repeated texts is kept, so a table of a million rows costs little more memory than a
// small one.

// Rows one worksheet holds, the title row included (the spreadsheet format's own limit).
constexpr int kXlsxSheetRows = 1048576;

// The worksheet name for a table title: at most 31 characters, none of []:*?/\ and no apostrophe at
// either end. `part` > 1 names the continuation sheets of a table longer than one sheet: "... (2)".
QString XlsxSheetName(const QString& title, int part = 1);

// Writes the workbook atomically (the old file stays when anything fails). Row 0 of the table is the
// bold, frozen title row with an autofilter; widths and hidden columns follow columnWidth(). A table with
// more rows than `sheetRows` continues on further sheets, each starting with the title row again.
// Returns false with the reason in `error`.
bool WriteXlsxFile(const TableSource& table, const QString& fileName, const QString& title, QString* error,
                   int sheetRows = kXlsxSheetRows);
