#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

// Cell texts as UTF-8 for one pass over a whole table (export, search, fitting): a table of a million
// rows answers without making a QString per cell. A reader serves one pass and may keep what it made.
class CellReader {
public:
    virtual ~CellReader() = default;
    // Appends the cell's text; with `upper`, in Unicode upper case.
    virtual void append(int col, int row, QByteArray& out, bool upper = false) = 0;
    // Appends the texts of columns `first`..`last` of one row, one after another with nothing between.
    // A table that keeps its rows as records looks each row up once here.
    virtual void appendRow(int first, int last, int row, QByteArray& out, bool upper = false) {
        for (int c = first; c <= last; ++c)
            append(c, row, out, upper);
    }
};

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
    // A reader of this table's cells; the table must not change while it is used.
    virtual std::unique_ptr<CellReader> cellReader() const;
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
    std::unique_ptr<CellReader> cellReader() const override { return m_table.cellReader(); }

private:
    const TableSource& m_table;
    QList<int> m_widths;
};

class TextCellReader : public CellReader {
public:
    explicit TextCellReader(const TableSource& table) : m_table(table) {}
    void append(int col, int row, QByteArray& out, bool upper) override {
        const QString text = m_table.cellText(col, row);
        out += (upper ? text.toUpper() : text).toUtf8();
    }

private:
    const TableSource& m_table;
};

inline std::unique_ptr<CellReader> TableSource::cellReader() const {
    return std::make_unique<TextCellReader>(*this);
}
