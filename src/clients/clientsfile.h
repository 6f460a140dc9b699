#pragma once

#include <QString>
#include <QStringList>

class Dialogs;
class TextTable;

// The clients directory: one client (name, address, its meter numbers separated by ';') per data row
// of the clients table, and per line of clients.ini.
struct ClientEntry {
    QString Client;
    QString Address;
    QString MeterList;
};

namespace ClientsTable {
constexpr int Number = 0, Client = 1, Address = 2, MeterList = 3;
constexpr int Columns = 4;
QStringList titles();
} // namespace ClientsTable

namespace ClientsFile {
inline const char* const kHeader = "Перечень клиентов";
constexpr int kClientBytes = 100, kAddressBytes = 150;
} // namespace ClientsFile

// The table before any client is loaded: titles, widths and four empty data rows.
void InitClientsTable(TextTable& table);
// Titles and column widths (the window sets them each time it is activated).
void LayoutClientsTable(TextTable& table);

// Fills the table from the file, one data row per client with a name and an address. Returns false and
// warns when the file cannot be opened; the table is then as it was. A file without a client leaves the
// table as it was.
bool LoadClientsFile(TextTable& table, const QString& path, Dialogs& dialogs);
// Writes the table to the file, atomically; warns and returns false when it cannot be written (the old
// file stays). Rows without a name or an address are not written.
bool SaveClientsFile(const TextTable& table, const QString& path, Dialogs& dialogs);

// The upper row of the first pair of data rows whose cells in `column` are equal once Latin capitals are
// made small and blanks are removed; 0 when all differ.
int FindDuplicateInColumn(const TextTable& table, int column);
// Stable sort of the data rows by column 1, 2 or 3 (byte order of UTF-8); column 0 stays in place.
void SortClientsTable(TextTable& table, int keyColumn, bool ascending);

ClientEntry ClientAt(const TextTable& table, int row);

// The commands of the clients table.
void AddClientRow(TextTable& table);                               // "Добавить строку"
bool DeleteClientRow(TextTable& table, int row, Dialogs& dialogs); // "Удалить строку", after the question
void CheckClientsUnique(const TextTable& table, Dialogs& dialogs); // "Проверить значения на уникальность"
// "Сохранить изменения": refused with a warning while names repeat.
bool SaveClientsChanges(const TextTable& table, const QString& path, Dialogs& dialogs);

// What the clients window hands to the import window: the two edit fields and whether "Ок" was
// accepted. A click in the table copies the row's name and address into the fields; the operator may
// also type them.
struct ClientChoice {
    QString ClientName;    // the name field
    QString ClientAddress; // the address field
    bool accepted = false;

    void clear() { *this = {}; }
    void takeRow(const TextTable& table, int row);
    // After a row holding `name` and `address` was deleted: a choice naming that client is dropped unless
    // another row still holds it, so "Ок" never hands over a client that is gone.
    void dropDeleted(const TextTable& table, const QString& name, const QString& address);
    // "Ок": accepted when both fields hold text; otherwise nothing happens.
    bool accept();
};
