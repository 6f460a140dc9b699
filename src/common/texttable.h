#pragma once

#include "tablesource.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QStringList>

// A string grid: the small tables of the program (import tables, connection list, clients, meter list).
// Logic reads and writes it by (column, row) exactly as a grid whose row 0 holds the titles. As a Qt
// model it shows rows 1.. as data rows and row 0 as the horizontal header. Column widths are kept here
// too (0 = hidden), so the logic that hides and restores columns can run without a view.
//
// Tables of tens of thousands of rows are read from files, so a row is kept packed: one byte array that
// holds each cell's UTF-8 text behind its length (7 bits a byte, the high bit set while more follow).
// Cells past the end of a row are empty; a row without cells holds no memory of its own. cell() decodes
// the text when it is asked for.
class TextTable : public QAbstractTableModel, public TableSource {
    Q_OBJECT
public:
    explicit TextTable(QObject* parent = nullptr);
    TextTable(int cols, int rows, QObject* parent = nullptr);

    // Grid face.
    int rows() const override { return int(m_rows.size()); }
    int columns() const override { return m_cols; }
    QString cellText(int col, int row) const override { return cell(col, row); }
    int columnWidth(int col) const override { return colWidth(col); }
    QString cell(int col, int row) const;
    void setCell(int col, int row, const QString& text);
    void setRowCount(int rows);
    void setColCount(int cols);
    void setSize(int cols, int rows);
    QStringList rowTexts(int row) const;
    void setRowTexts(int row, const QStringList& texts);
    void insertGridRow(int row); // a blank row before `row` (row == rows() appends)
    void removeGridRow(int row);
    void clearRows(int keep);                  // keeps rows 0..keep-1
    void setTitles(const QStringList& titles); // columns := titles.size(), row 0 := titles

    // Packed rows built elsewhere (a file reader) without a QString per cell.
    static void appendPackedCell(QByteArray& row, QByteArrayView utf8);
    static QStringList unpackRow(QByteArrayView row);
    // Replaces the whole grid, row 0 the titles; rows of at most `cols` cells, the missing ones empty.
    void setPackedRows(int cols, QList<QByteArray> rows);

    int colWidth(int col) const;
    void setColWidth(int col, int width);
    QList<int> colWidths() const { return m_widths; }

    // Which columns the view lets the operator edit (the import window switches this on key-down).
    void setEditableColumns(const QList<int>& cols);
    void setEditing(bool on);
    bool editing() const { return m_editing; }

    // Model face.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

Q_SIGNALS:
    void widthsChanged();
    // A cell was changed through the model (by the operator in a view).
    void cellEdited(int col, int row);

private:
    int m_cols = 0;
    QList<QByteArray> m_rows; // packed, see above
    QList<int> m_widths;
    QList<int> m_editableCols;
    bool m_editing = false;
};
