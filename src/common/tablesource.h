#pragma once

#include <QList>
#include <QString>

// The one read interface that export, clipboard text, search and reports use, so they run unchanged
// on every table. Row 0 holds the column titles; cells are addressed (column, row) as in a grid.
class TableSource {
public:
    virtual ~TableSource() = default;
    virtual int rows() const = 0;
    virtual int columns() const = 0;
    virtual QString cellText(int col, int row) const = 0;
    // The width a view shows the column with, in pixels (0: hidden); -1 when the table does not know.
    virtual int columnWidth(int) const { return -1; }
};

// A table seen with the column widths of the view that shows it, for a table that does not keep them.
class TableWithWidths : public TableSource {
public:
    TableWithWidths(const TableSource& table, QList<int> widths)
        : m_table(table), m_widths(std::move(widths)) {}
    int rows() const override { return m_table.rows(); }
    int columns() const override { return m_table.columns(); }
    QString cellText(int col, int row) const override { return m_table.cellText(col, row); }
    int columnWidth(int col) const override { return m_widths.value(col, -1); }

private:
    const TableSource& m_table;
    QList<int> m_widths;
};
