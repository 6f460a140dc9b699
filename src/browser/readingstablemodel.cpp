#include "readingstablemodel.h"

const QStringList& ReadingsTableModel::titles() {
    static const QStringList t = {QString(),
                                  QStringLiteral("N"),
                                  QStringLiteral("Дата показаний"),
                                  QStringLiteral("V,м3"),
                                  QStringLiteral("dVчас,м3"),
                                  QStringLiteral("dVсутки,м3"),
                                  QStringLiteral("Vрев,м3"),
                                  QStringLiteral("dVрчас,м3"),
                                  QStringLiteral("Vрсутки,м3"),
                                  QStringLiteral("Тн,ч"),
                                  QStringLiteral("dTчас,ч"),
                                  QStringLiteral("dTсутки,ч"),
                                  QStringLiteral("Клиент"),
                                  QStringLiteral("Адрес"),
                                  QStringLiteral("№ прибора"),
                                  QStringLiteral("d,мм"),
                                  QStringLiteral("Примечание")};
    return t;
}

Field ReadingsTableModel::fieldOfColumn(int col) {
    static const Field fields[kColumns] = {
        Field::Note,         Field::Note,        Field::ReadingTime,    Field::Volume,
        Field::VolumeHourly, Field::VolumeDaily, Field::ReverseVolume,  Field::ReverseHourly,
        Field::ReverseDaily, Field::RunHours,    Field::RunHoursHourly, Field::RunHoursDaily,
        Field::Client,       Field::Address,     Field::MeterNumber,    Field::Diameter,
        Field::Note};
    return fields[qBound(0, col, kColumns - 1)];
}

ReadingsTableModel::ReadingsTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void ReadingsTableModel::setReadings(const TDataBD* db, ReadingSelection selection) {
    beginResetModel();
    m_db = db;
    m_selection = std::move(selection);
    m_current = 0;
    endResetModel();
}

void ReadingsTableModel::clear() {
    setReadings(nullptr, {});
}

const TDataRecord* ReadingsTableModel::recordAt(int row) const {
    if (!m_db || row < 1 || row > m_selection.count()) return nullptr;
    const qint32 i = m_selection.rows[size_t(row - 1)];
    // A database changed under the table shows empty cells until the next refresh, never stale memory.
    return i < m_db->Count() ? &m_db->Records[size_t(i)] : nullptr;
}

QString ReadingsTableModel::cellText(int col, int row) const {
    if (col < 0 || col >= kColumns) return {};
    if (row == 0) return titles()[col];
    if (row < 0 || row > m_selection.count()) return {};
    if (col == 0) return row == m_current ? QStringLiteral("->") : QString();
    if (col == 1) return QString::number(row);
    const TDataRecord* r = recordAt(row);
    return r ? r->text(fieldOfColumn(col)) : QString();
}

void ReadingsTableModel::setCurrentReadingRow(int row) {
    if (row == m_current) return;
    const int old = m_current;
    m_current = row;
    if (old >= 1 && old <= m_selection.count()) Q_EMIT dataChanged(index(old - 1, 0), index(old - 1, 0));
    if (row >= 1 && row <= m_selection.count()) Q_EMIT dataChanged(index(row - 1, 0), index(row - 1, 0));
}

int ReadingsTableModel::markReadingRow(int row) {
    if (rows() < 2) {
        setCurrentReadingRow(0);
        return 0;
    }
    setCurrentReadingRow(qBound(1, row, rows() - 1));
    return m_current;
}

int ReadingsTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_selection.count();
}

int ReadingsTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant ReadingsTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    return cellText(index.column(), index.row() + 1);
}

QVariant ReadingsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return cellText(section, 0);
    return section + 1;
}
