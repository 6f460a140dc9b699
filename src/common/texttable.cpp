#include "texttable.h"

TextTable::TextTable(QObject* parent) : QAbstractTableModel(parent) {}

TextTable::TextTable(int cols, int rows, QObject* parent) : QAbstractTableModel(parent) {
    setSize(cols, rows);
}

QString TextTable::cell(int col, int row) const {
    if (row < 0 || row >= m_cells.size() || col < 0 || col >= m_cols) return {};
    const QStringList& r = m_cells[row];
    return col < r.size() ? r[col] : QString();
}

void TextTable::setCell(int col, int row, const QString& text) {
    if (row < 0 || col < 0) return;
    if (row >= m_cells.size()) setRowCount(row + 1);
    if (col >= m_cols) setColCount(col + 1);
    QStringList& r = m_cells[row];
    if (r.size() < m_cols) r.resize(m_cols);
    if (r[col] == text) return;
    r[col] = text;
    if (row == 0) {
        Q_EMIT headerDataChanged(Qt::Horizontal, col, col);
    } else {
        const QModelIndex i = index(row - 1, col);
        Q_EMIT dataChanged(i, i);
    }
}

void TextTable::setRowCount(int rows) {
    rows = qMax(0, rows);
    if (rows == m_cells.size()) return;
    beginResetModel();
    m_cells.resize(rows);
    for (QStringList& r : m_cells)
        if (r.size() != m_cols) r.resize(m_cols);
    endResetModel();
}

void TextTable::setColCount(int cols) {
    cols = qMax(0, cols);
    if (cols == m_cols) return;
    beginResetModel();
    m_cols = cols;
    for (QStringList& r : m_cells)
        r.resize(cols);
    m_widths.resize(cols, 64);
    endResetModel();
}

void TextTable::setSize(int cols, int rows) {
    setColCount(cols);
    setRowCount(rows);
}

QStringList TextTable::rowTexts(int row) const {
    QStringList out;
    for (int c = 0; c < m_cols; ++c)
        out << cell(c, row);
    return out;
}

void TextTable::setRowTexts(int row, const QStringList& texts) {
    for (int c = 0; c < texts.size(); ++c)
        setCell(c, row, texts[c]);
}

void TextTable::insertGridRow(int row) {
    row = qBound(0, row, int(m_cells.size()));
    beginResetModel();
    m_cells.insert(row, QStringList(QList<QString>(m_cols)));
    endResetModel();
}

void TextTable::removeGridRow(int row) {
    if (row < 0 || row >= m_cells.size()) return;
    beginResetModel();
    m_cells.removeAt(row);
    endResetModel();
}

void TextTable::clearRows(int keep) {
    if (keep < m_cells.size()) setRowCount(keep);
}

void TextTable::setTitles(const QStringList& titles) {
    setColCount(int(titles.size()));
    if (m_cells.isEmpty()) setRowCount(1);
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
    return parent.isValid() ? 0 : qMax(0, int(m_cells.size()) - 1);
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
    Q_EMIT cellEdited(index.column(), index.row() + 1);
    return true;
}

QVariant TextTable::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return cell(section, 0);
    return section + 1;
}

Qt::ItemFlags TextTable::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (m_editing && m_editableCols.contains(index.column())) f |= Qt::ItemIsEditable;
    return f;
}
