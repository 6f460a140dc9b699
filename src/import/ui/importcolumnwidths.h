#pragma once

#include "importcolumns.h"
#include "importtables.h"

// The widths in pixels the import window first shows its result tables with. A workbook of the archive
// table keeps them, so trlctl sets them too before it writes one.

inline void SetArchiveColumnWidths(TextTable& archive) {
    constexpr int widths[kArchiveColumns] = {30, 70, 40, 90, 90, 80, 110, 200, 150};
    for (int c = 0; c < kArchiveColumns; ++c)
        archive.setColWidth(c, widths[c]);
}

inline void SetImportColumnWidths(ImportTables& tables) {
    SetArchiveColumnWidths(tables.archive);
    constexpr int clientMeterWidths[kClientMeterColumns] = {150, 250, 80, 50};
    for (int c = 0; c < kClientMeterColumns; ++c)
        tables.clients.setColWidth(c, clientMeterWidths[c]);
    for (TextTable* parameters : {&tables.device, &tables.current}) {
        parameters->setColWidth(columnIndex(ParameterColumn::Name), 270);
        parameters->setColWidth(columnIndex(ParameterColumn::Value), 80);
    }
}
