#pragma once

#include <QString>

class Dialogs;
class TableSource;

// The save dialog of the import window's two value tables; it keeps the last chosen name and filter.
struct ReadingsSaveDialog {
    QString fileName = QStringLiteral("Показания_приборов_учета");
    int filterIndex = 1;
};

enum class ReadingsTableKind { Archive, Current };

QString ReadingsTableTitle(ReadingsTableKind kind);

// "Сохранить таблицу в файл", "Сохранить архивные показания", "Сохранить текущие показания": asks for
// the name, adds the extension of the chosen filter and writes the table in that form. Returns the path
// written, empty when cancelled or failed.
QString SaveReadingsTable(const TableSource& table, ReadingsTableKind kind, ReadingsSaveDialog& dialog,
                          Dialogs& dialogs);
