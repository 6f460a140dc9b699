#pragma once

#include "texttable.h"

// The four result tables of the meter commands, laid out with their titles and initial widths: the
// archive table, the client-and-meter table, the device-parameters table and the current-values table.
struct ImportTables {
    TextTable archive;
    TextTable clients;
    TextTable device;
    TextTable current;

    ImportTables();
    // Empties the value column of both parameter tables and cuts the client table to its title row.
    void ClearValueTables();
};

void LayOutArchiveTable(TextTable& t);
void LayOutClientAndPriborTable(TextTable& t);
void LayOutPriborParameterTable(TextTable& t);
void LayOutCurParameterTable(TextTable& t);

// Whether a data row of the client-and-meter table has exactly this meter number in column 2.
bool IsMeterListed(const TextTable& clients, const QString& meterNumber);
// Adds "Н.Д.", "Н.Д.", number, diameter unless the number is listed; both texts cut to 255 bytes.
void AddMeterRow(TextTable& clients, const QString& meterNumber, const QString& diameter);
