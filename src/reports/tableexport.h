#pragma once

#include "tablesource.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class Dialogs;

// Saving any table to a file, and its clipboard text. Files are UTF-8 without BOM, CR LF line ends.

// The filter entries of the table save dialogs, in their order (1 .txt, 2 .htm, 3 .xls, 4 .doc, 5 .csv,
// 6 .xlsx).
QStringList TableSaveFilters();
// Extension for a chosen filter entry (1-based); any other entry gives ".txt".
QString ExtensionForFilterIndex(int index);
// Appends `ext` (lower case with its point) unless the name's own extension, in lower case, equals it.
QString AddExtensionIfMissing(const QString& name, const QString& ext);
// Whether WriteTableFile knows the form of this file name's extension.
bool IsTableFileExtension(const QString& name);

// Where a form is written: the file being saved, standard output, memory. False stops the writing.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual bool write(const QByteArray& bytes) = 0;
};

enum class TableForm { Text, Csv, Html };
// The form a file name's lower-case extension chooses (.csv; .htm .html .xls .doc; anything else text).
TableForm TableFormOf(const QString& fileName);
// Writes one form of the table to `out` in pieces of about a megabyte, never the whole text at once.
// In the .csv and HTML forms a cell that a spreadsheet would take as a formula (it starts with "=", "+",
// "-" or "@" and is not a number, nor "-" alone) is written with a leading apostrophe.
bool WriteTableForm(const TableSource& table, TableForm form, const QString& title, ByteSink& out);

// The forms, as bytes.
QByteArray TableToText(const TableSource& table, const QString& title); // .txt
QByteArray TableToCsv(const TableSource& table);                        // .csv
QByteArray TableToHtml(const TableSource& table, const QString& title); // .htm .html .xls .doc
void WriteHtmlHeader(QByteArray& out, const QString& title, const QString& charset);
// Text of a cell written into HTML: "<", ">", "&" and quotes show as text.
QByteArray HtmlEscape(const QString& text);

// Writes the table in the form chosen by the name's lower-case extension (.csv, .htm, .html, .xls,
// .doc, .xlsx; anything else is written as .txt). The write is atomic; failures are reported through
// `dialogs`.
bool WriteTableFile(const TableSource& table, const QString& fileName, const QString& title,
                    Dialogs& dialogs);

// The clipboard text: every row, cells joined by tabs, each row followed by CR LF.
QString TableClipboardText(const TableSource& table);
