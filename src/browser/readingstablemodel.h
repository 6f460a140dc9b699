#pragma once

#include "database.h"
#include "readingselection.h"
#include "tablesource.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <functional>

// The readings table: 17 columns over the selected readings of a database, row 0 the titles. Cell texts
// are made when asked, so a million readings cost one index each. Column 0 carries "->" on the current
// reading row, column 1 the row number.
class ReadingsTableModel : public QAbstractTableModel, public TableSource {
    Q_OBJECT
public:
    static constexpr int kColumns = 17;
    // Columns the window reads back by name; the rest follow fieldOfColumn.
    enum Column : int {
        MarkColumn = 0,
        NumberColumn = 1,
        TimeColumn = 2,
        ClientColumn = 12,
        MeterNumberColumn = 14
    };
    static const QStringList& titles();
    // The record field shown in a column 2..16.
    static Field fieldOfColumn(int col);

    explicit ReadingsTableModel(QObject* parent = nullptr);

    // Shows `selection` of `db`. The database must stay unchanged until the next call or clear().
    void setReadings(const TDataBD* db, ReadingSelection selection);
    void clear();

    // Grid face (row 0 = titles).
    int rows() const override { return m_selection.count() + 1; }
    int columns() const override { return kColumns; }
    QString cellText(int col, int row) const override;
    // Reads the stored bytes of the records, no QString per cell; texts that repeat (clients, addresses,
    // notes, increments) are converted once per pass.
    std::unique_ptr<CellReader> cellReader() const override;
    const TDataRecord* recordAt(int row) const;
    // For fitting a column to its texts without measuring every cell: the distinct texts of column `col`
    // (rows 1..) whose estimated width comes within `slack` of the widest estimate, widest first, at most
    // `limit` of them. `estimate` gives a text's width from its UTF-8 bytes.
    QStringList widestCellTexts(int col, const std::function<int(QByteArrayView)>& estimate, int slack,
                                int limit = 64) const;
    // The same for several columns at once, in one pass over the rows; one list for each of `cols`.
    QList<QStringList> widestCellTexts(const QList<int>& cols,
                                       const std::function<int(QByteArrayView)>& estimate, int slack,
                                       int limit = 64) const;

    // The row marked "->" (0 while there is no reading row).
    int currentReadingRow() const { return m_current; }
    void setCurrentReadingRow(int row);
    // Moves the mark to `row`, held within the reading rows (0 when there is none); returns the row.
    int markReadingRow(int row);

    // Model face: rows 1.. of the grid are the model's rows 0..; row 0 is the horizontal header.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const TDataBD* m_db = nullptr;
    ReadingSelection m_selection;
    int m_current = 0;
};
