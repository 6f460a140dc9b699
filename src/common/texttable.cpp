/*
 * Stores a string grid as packed rows and serves it both to grid-style callers and to Qt views.
 * Reading a cell walks the row's length prefixes from the left, so later columns cost more, and
 * writing one splices a new row together around it. Grid row r is model row r - 1, while row 0
 * reaches views through the header. Changes of size reset the model; a change of one cell within
 * the current size signals just that cell or header section.
 */
#include "texttable.h"

TextTable::TextTable(QObject* parent) : QAbstractTableModel(parent) {}

TextTable::TextTable(int cols, int rows, QObject* parent) : QAbstractTableModel(parent) {
    setSize(cols, rows);
}

namespace {

// Reads the length that starts at `at` and moves past it; false at the end of the row.
bool readLength(QByteArrayView row, qsizetype& at, qsizetype& length) {
    length = 0;
    for (int shift = 0; at < row.size(); shift += 7) {
        const uchar b = uchar(row[at++]);
        length |= qsizetype(b & 0x7f) << shift;
        if (!(b & 0x80)) {
            // A length that claims more than the row holds is cut to what is left, so callers can
            // step over the text without passing the end.
            length = qMin(length, row.size() - at);
            return true;
        }
    }
    return false;
}

// Where cell `col` lies in a packed row: its length starts at `begin`, its text runs from `text` to
// `end`. All three are the row's size when the row stops before the cell.
struct CellSpan {
    qsizetype begin, text, end;
};

CellSpan findCell(QByteArrayView row, int col) {
    qsizetype at = 0, length = 0;
    for (int c = 0;; ++c) {
        const qsizetype begin = at;
        if (!readLength(row, at, length)) return {row.size(), row.size(), row.size()};
        if (c == col) return {begin, at, at + length};
        at += length;
    }
}

int cellCount(QByteArrayView row) {
    qsizetype at = 0, length = 0;
    int n = 0;
    for (; readLength(row, at, length); at += length)
        ++n;
    return n;
}

} // namespace

// Counterpart of readLength(): 300 bytes of text get the prefix AC 02, and empty text is the
// single byte 00.
void TextTable::appendPackedCell(QByteArray& row, QByteArrayView utf8) {
    for (quint64 n = quint64(utf8.size());; n >>= 7) {
        if (n < 0x80) {
            row.append(char(n));
            break;
        }
        row.append(char(0x80 | (n & 0x7f)));
    }
    row.append(utf8);
}

QStringList TextTable::unpackRow(QByteArrayView row) {
    QStringList cells;
    qsizetype at = 0, length = 0;
    for (; readLength(row, at, length); at += length)
        cells.append(QString::fromUtf8(row.data() + at, length));
    return cells;
}

void TextTable::setPackedRows(int cols, QList<QByteArray> rows) {
    beginResetModel();
    m_cols = qMax(0, cols);
    m_rows = std::move(rows);
    // Columns that existed before keep their width; added ones start at 64 pixels.
    m_widths.resize(m_cols, 64);
    endResetModel();
}

QString TextTable::cell(int col, int row) const {
    if (row < 0 || row >= m_rows.size() || col < 0 || col >= m_cols) return {};
    const QByteArray& r = m_rows[row];
    const CellSpan at = findCell(r, col);
    return QString::fromUtf8(r.constData() + at.text, at.end - at.text);
}

// Grows the grid to reach the cell, and that growth stays even when the text turns out to be
// unchanged. Negative positions are ignored.
void TextTable::setCell(int col, int row, const QString& text) {
    if (row < 0 || col < 0) return;
    if (row >= m_rows.size()) setRowCount(row + 1);
    if (col >= m_cols) setColCount(col + 1);
    if (cell(col, row) == text) return;
    // The row is written anew at its exact size: a table edited cell by cell keeps no spare room per row.
    QByteArray& r = m_rows[row];
    const QByteArray utf8 = text.toUtf8();
    const CellSpan at = findCell(r, col);
    // A row that stops early needs filler up to `col`: with 2 cells stored and `col` 4, two zero
    // bytes stand for cells 2 and 3. A cell already stored needs none.
    const int missing = at.begin < r.size() ? 0 : col - cellCount(r);
    QByteArray packed;
    // The 10 covers the longest length prefix, 64 bits at 7 per byte.
    packed.reserve(r.size() + missing + utf8.size() + 10 - (at.end - at.begin));
    packed.append(r.constData(), at.begin);
    packed.append(missing, '\0'); // the empty cells before it
    appendPackedCell(packed, utf8);
    packed.append(r.constData() + at.end, r.size() - at.end);
    r = std::move(packed);
    if (row == 0) {
        Q_EMIT headerDataChanged(Qt::Horizontal, col, col);
    } else {
        const QModelIndex i = index(row - 1, col);
        Q_EMIT dataChanged(i, i);
    }
}

void TextTable::setRowCount(int rows) {
    rows = qMax(0, rows);
    if (rows == m_rows.size()) return;
    beginResetModel();
    m_rows.resize(rows);
    endResetModel();
}

void TextTable::setColCount(int cols) {
    cols = qMax(0, cols);
    if (cols == m_cols) return;
    beginResetModel();
    if (cols < m_cols) {
        // The cells of dropped columns go, so that the columns come back empty.
        for (QByteArray& r : m_rows) {
            // Cutting where the first dropped cell's length begins leaves the kept cells' bytes
            // untouched; shorter rows need no cut.
            const qsizetype end = findCell(r, cols).begin;
            if (end < r.size()) r = QByteArray(r.constData(), end);
        }
    }
    m_cols = cols;
    m_widths.resize(cols, 64);
    endResetModel();
}

void TextTable::setSize(int cols, int rows) {
    setColCount(cols);
    setRowCount(rows);
}

QStringList TextTable::rowTexts(int row) const {
    QStringList out;
    if (row >= 0 && row < m_rows.size()) out = unpackRow(m_rows[row]);
    // Pads a short row with empty strings, so callers can index by column.
    out.resize(m_cols);
    return out;
}

// Cells beyond the end of `texts` keep their old text, and a longer list widens the grid.
void TextTable::setRowTexts(int row, const QStringList& texts) {
    for (int c = 0; c < texts.size(); ++c)
        setCell(c, row, texts[c]);
}

void TextTable::insertGridRow(int row) {
    row = qBound(0, row, int(m_rows.size()));
    beginResetModel();
    m_rows.insert(row, QByteArray());
    endResetModel();
}

void TextTable::removeGridRow(int row) {
    if (row < 0 || row >= m_rows.size()) return;
    beginResetModel();
    m_rows.removeAt(row);
    endResetModel();
}

void TextTable::clearRows(int keep) {
    if (keep < m_rows.size()) setRowCount(keep);
}

void TextTable::setTitles(const QStringList& titles) {
    // Sizing the columns first makes the titles replace row 0 completely, but also drops other
    // rows' cells beyond the new count.
    setColCount(int(titles.size()));
    if (m_rows.isEmpty()) setRowCount(1);
    setRowTexts(0, titles);
}

int TextTable::colWidth(int col) const {
    return col >= 0 && col < m_widths.size() ? m_widths[col] : 0;
}

void TextTable::setColWidth(int col, int width) {
    if (col < 0 || col >= m_widths.size() || m_widths[col] == width) return;
    m_widths[col] = qMax(0, width);
    Q_EMIT widthsChanged();
}

void TextTable::setEditableColumns(const QList<int>& cols) {
    m_editableCols = cols;
}

void TextTable::setEditing(bool on) {
    m_editing = on;
}

int TextTable::rowCount(const QModelIndex& parent) const {
    // The title row is not counted, and a grid without rows gives 0 rather than -1.
    return parent.isValid() ? 0 : qMax(0, int(m_rows.size()) - 1);
}

int TextTable::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_cols;
}

QVariant TextTable::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    return cell(index.column(), index.row() + 1);
}

bool TextTable::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole) return false;
    setCell(index.column(), index.row() + 1, value.toString());
    // Sent even when the text is the same; a direct setCell() does not send it.
    Q_EMIT cellEdited(index.column(), index.row() + 1);
    return true;
}

QVariant TextTable::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return cell(section, 0);
    // Model row 0 is labelled 1, which is also its grid row.
    return section + 1;
}

Qt::ItemFlags TextTable::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Both conditions are looked up at each call, so setEditing() takes effect without a model
    // signal.
    if (m_editing && m_editableCols.contains(index.column())) f |= Qt::ItemIsEditable;
    return f;
}
