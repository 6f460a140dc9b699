#pragma once

#include "tablesource.h"

#include <QString>
#include <optional>

// The search of the readings table: from the row next to `currentRow`, up or down, without wrapping.
// `code` 1 searches columns 2..16 written together, any other code that column alone. Letter case does
// not matter; hidden columns are searched like the others.
struct SearchHit {
    int row;
    int column; // the column to make current: the searched one, or 1 for all columns
};
std::optional<SearchHit> FindInReadings(const TableSource& table, const QString& text, int code, bool upwards,
                                        int currentRow);
