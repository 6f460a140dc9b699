#pragma once

#include <QString>

class TableSource;
class TextTable;

// The client-and-meter table of the import window: 0 client, 1 address, 2 meter number, 3 diameter.

// Empties the client-and-meter table and lists every meter of the archive table (columns 1 and 2) once,
// in order of first appearance, with "Н.Д." as client and address.
void RebuildClientAndPriborTable(const TableSource& archive, TextTable& clientAndPribor);

// Fills client names and addresses by meter number from the clients directory (its column 3 lists the
// meters separated by ';'). When several clients list a meter, the last of them wins; a meter that no
// client lists keeps what it had.
void FillClientsFromDirectory(TextTable& clientAndPribor, const TableSource& clients);
