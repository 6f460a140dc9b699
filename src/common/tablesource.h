#pragma once

#include <QString>

// The one read interface that export, clipboard text, search and reports use, so they run unchanged
// on every table. Row 0 holds the column titles; cells are addressed (column, row) as in a grid.
class TableSource {
public:
    virtual ~TableSource() = default;
    virtual int rows() const = 0;
    virtual int columns() const = 0;
    virtual QString cellText(int col, int row) const = 0;
};
