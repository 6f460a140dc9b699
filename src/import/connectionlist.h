#pragma once

#include "importcolumns.h"

#include <QString>
#include <QStringList>
#include <optional>

class Dialogs;
class TextTable;

// The connection list of the import window: one link per data row, its columns named by
// ConnectionColumn.
namespace ConnectionList {
constexpr int Columns = int(ConnectionColumn::Reverse) + 1;
constexpr int MaxRows = 1000;
QStringList titles();
inline const char* const kFileHeader = "Список устройств";
} // namespace ConnectionList

// Five columns with titles and widths; row 1 set to the default entry, the other rows kept.
void LayoutConnectionList(TextTable& table);

// A whole number as typed: optional sign and decimal digits, 32 bits.
std::optional<qint32> ConnectionTextToInt(const QString& text);

// What an edit of the connection, device or reverse column becomes.
QString NormalizeConnectionText(const QString& text); // ConnectionColumn::Connection
QString NormalizeDeviceNumber(const QString& text);   // ConnectionColumn::Device
QString NormalizeReverse(const QString& text);        // ConnectionColumn::Reverse
// Normalises the cell (col, row) after the operator edited it; other columns are left alone.
void NormalizeConnectionCell(TextTable& table, int col, int row);

// The compact connection text a row stands for: the connection (with ";" added when it has none), ";",
// the device number, ";", the reverse flag.
QString ConnectionRowText(const TextTable& table, int row);

// The commands of the list.
enum class ConnectionTemplate { ComDirect, ComModem, Tcp };
QString ConnectionTemplateText(ConnectionTemplate kind);
void PutConnectionTemplate(TextTable& table, int row, ConnectionTemplate kind); // "Значение" items
bool AddConnectionRow(TextTable& table);                          // "Добавить строку"
bool DeleteConnectionRow(TextTable& table, int row);              // "Удалить строку"
bool DeleteAllConnectionRows(TextTable& table, Dialogs& dialogs); // "Удалить все строки"
void MarkConnectionRow(TextTable& table, int row);                // a click: "->"
void RenumberConnectionRows(TextTable& table);

struct ConnectionMenuState {
    bool valueVisible = false; // the "Значение" submenu and its separator
    bool addEnabled = false;
    bool deleteEnabled = false; // "Удалить строку" and "Удалить все строки"
};
ConnectionMenuState ConnectionListMenuState(const TextTable& table, int selectionLeftColumn);

// The list file. Loading warns and returns false when the file cannot be opened; a count that is not a
// number or not above 0 loads nothing; at most 1000 rows are loaded.
bool LoadConnectionListFile(TextTable& table, const QString& path, Dialogs& dialogs);
bool SaveConnectionListFile(const TextTable& table, const QString& path, Dialogs& dialogs);
// The same with the open and save dialogs; false when cancelled or failed.
bool LoadConnectionList(TextTable& table, Dialogs& dialogs);
bool SaveConnectionList(const TextTable& table, Dialogs& dialogs);
