#pragma once

#include <QString>
#include <functional>

class Dialogs;
class TableSource;

// What a table's save dialog proposes: the last chosen name and, where the window keeps it, the last
// chosen filter.
struct TableSaveDialog {
    QString fileName;
    int filterIndex = 1;
    bool keepFilter = true; // else every save proposes the first filter
};

// The save dialog of the import window's two value tables.
struct ReadingsSaveDialog : TableSaveDialog {
    ReadingsSaveDialog() { fileName = QStringLiteral("Показания_приборов_учета"); }
};

// Saving any table to a file: asks for the name, adds the extension of the chosen filter, asks before
// replacing a file of that name and writes the table in that form under `title`. Returns the path written,
// empty when cancelled or failed (the failure shown). `write`, when given, writes the file in place of the
// plain table write (a window wraps it in its busy cursor).
QString SaveTableAs(const TableSource& table, const QString& title, TableSaveDialog& dialog, Dialogs& dialogs,
                    const std::function<bool(const QString& path)>& write = {});

enum class ReadingsTableKind { Archive, Current };

QString ReadingsTableTitle(ReadingsTableKind kind);

// "Сохранить таблицу в файл", "Сохранить архивные показания", "Сохранить текущие показания": asks for
// the name, adds the extension of the chosen filter and writes the table in that form. Returns the path
// written, empty when cancelled or failed.
QString SaveReadingsTable(const TableSource& table, ReadingsTableKind kind, ReadingsSaveDialog& dialog,
                          Dialogs& dialogs);
