#pragma once

#include "meterlist.h"
#include "texttable.h"

// The clients-and-meters table of the main window: row 1 stands for all meters, entry i of the meter
// list stands in row i + 2.

// The columns of the table.
namespace MeterColumn {
enum : int { Mark, Number, Client, Address, Meter, Diameter, Count };
}

// The chosen row's texts; all empty when the all-meters row is chosen.
struct MeterSelection {
    QString client, address, meter, diameter;
};

struct MeterSortSettings {
    bool sorted = false; // false: "исходная", the order of the meter list
    int key = 0;         // 0 client, 1 address, 2 meter number, 3 diameter
    bool ascending = true;
};

QStringList MeterTableTitles();
// Six columns, title row and the all-meters row "->", "1", "*", "*", "*", "*".
void SetupMeterTable(TextTable& table);
// Sorts the list when a sort is chosen and writes it into the table; empties the selected client and
// meter (address and diameter keep their values). Column 0 and row 1 are left as they are.
void FillMeterTable(TextTable& table, TClientList& list, const MeterSortSettings& sort,
                    MeterSelection& selection);
// Puts "->" on `row` (the all-meters row when row <= 1) and takes over the chosen row's texts.
void MarkSelectedMeter(TextTable& table, int row, MeterSelection& selection);
