#pragma once

class TableSource;
class TextTable;

// The client-and-meter table of the import window (columns of ClientMeterColumn).

// Empties the client-and-meter table and lists every meter of the archive table (its meter number and
// diameter) once, in order of first appearance, with "Н.Д." as client and address.
void RebuildClientMeterTable(const TableSource& archive, TextTable& clientMeters);

// Fills client names and addresses by meter number from the clients directory (its meter list column
// holds the meters separated by ';'). When several clients list a meter, the last of them wins; a meter
// that no client lists keeps what it had.
void FillClientsFromDirectory(TextTable& clientMeters, const TableSource& clients);
