#include "readingstablemodel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace {

struct PointerKey {
    const char* data;
    qsizetype size;
    bool operator==(const PointerKey&) const = default;
};
struct PointerKeyHash {
    size_t operator()(const PointerKey& k) const noexcept {
        return std::hash<const void*>()(k.data) ^ size_t(k.size);
    }
};

} // namespace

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

namespace {
bool hasLowerOrNonAscii(QByteArrayView text) {
    for (const char c : text)
        if (quint8(c) >= 0x80 || (c >= 'a' && c <= 'z')) return true;
    return false;
}

class ReadingCellReader : public CellReader {
public:
    explicit ReadingCellReader(const ReadingsTableModel& model) : m_model(model) {
        for (int c = 0; c < ReadingsTableModel::kColumns; ++c) {
            m_titles[c] = ReadingsTableModel::titles()[c].toUtf8();
            m_upperTitles[c] = ReadingsTableModel::titles()[c].toUpper().toUtf8();
        }
    }

    void append(int col, int row, QByteArray& out, bool upper) override {
        if (col < 0 || col >= ReadingsTableModel::kColumns || row < 0 || row >= m_model.rows()) return;
        if (row == 0) {
            out += upper ? m_upperTitles[col] : m_titles[col];
            return;
        }
        if (col == 0) {
            if (row == m_model.currentReadingRow()) out += "->";
            return;
        }
        if (col == 1) {
            char buf[16];
            out.append(buf, std::snprintf(buf, sizeof buf, "%d", row));
            return;
        }
        const TDataRecord* r = m_model.recordAt(row);
        if (!r) return;
        switch (ReadingsTableModel::fieldOfColumn(col)) {
        case Field::Client:
            return shared(r->Client, out, upper);
        case Field::Address:
            return shared(r->Address, out, upper);
        case Field::Note:
            return shared(r->Note, out, upper);
        case Field::MeterNumber:
            return fixed(r->MeterNumber.view(), out, upper);
        case Field::Diameter:
            return fixed(r->Diameter.view(), out, upper);
        case Field::RunHours:
            return fixed(r->RunHours.view(), out, upper);
        case Field::ReadingTime:
            return fixed(r->ReadingTime.view(), out, upper);
        case Field::Volume:
            return fixed(r->Volume.view(), out, upper);
        case Field::ReverseVolume:
            return fixed(r->ReverseVolume.view(), out, upper);
        default:
            return increment(
                r->Increments[int(ReadingsTableModel::fieldOfColumn(col)) - int(Field::VolumeHourly)], out);
        }
    }

private:
    // Long texts are shared between the records that hold the same text, so one upper-case copy per text.
    void shared(const QByteArray& text, QByteArray& out, bool upper) {
        if (!upper || !hasLowerOrNonAscii(text)) {
            out += text;
            return;
        }
        auto [it, added] = m_upper.try_emplace(PointerKey{text.constData(), text.size()});
        if (added) it->second = upperUtf8(text);
        out += it->second;
    }
    void fixed(QByteArrayView text, QByteArray& out, bool upper) {
        if (upper && hasLowerOrNonAscii(text))
            out += upperUtf8(text);
        else
            out += text;
    }
    // Increments take few distinct values; each is written as text once.
    void increment(double v, QByteArray& out) {
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        auto [it, added] = m_increments.try_emplace(bits);
        if (added) it->second = incrementText(v);
        out += it->second;
    }

    const ReadingsTableModel& m_model;
    QByteArray m_titles[ReadingsTableModel::kColumns];
    QByteArray m_upperTitles[ReadingsTableModel::kColumns];
    std::unordered_map<PointerKey, QByteArray, PointerKeyHash> m_upper;
    std::unordered_map<quint64, QByteArray> m_increments;
};

} // namespace

std::unique_ptr<CellReader> ReadingsTableModel::cellReader() const {
    return std::make_unique<ReadingCellReader>(*this);
}

QStringList ReadingsTableModel::widestCellTexts(int col, const std::function<int(QByteArrayView)>& estimate,
                                                int slack, int limit) const {
    struct Candidate {
        int width;
        QByteArray text;
    };
    std::vector<Candidate> candidates;
    int best = -1;
    // Once `limit` texts are kept, a text no wider than the narrowest of them cannot add anything.
    int floor = std::numeric_limits<int>::min();
    const auto consider = [&](int width, QByteArrayView text) {
        if (width < best - slack || width <= floor) return;
        best = qMax(best, width);
        candidates.push_back({width, text.toByteArray()});
        if (candidates.size() >= 4096) {
            // Many texts of nearly the same width (numbers of as many digits): keep the widest ones.
            std::erase_if(candidates, [&](const Candidate& c) { return c.width < best - slack; });
            std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
                return a.width != b.width ? a.width > b.width : a.text < b.text;
            });
            candidates.erase(
                std::unique(candidates.begin(), candidates.end(),
                            [](const Candidate& a, const Candidate& b) { return a.text == b.text; }),
                candidates.end());
            if (candidates.size() >= size_t(limit)) {
                candidates.resize(size_t(limit));
                floor = candidates.back().width;
            }
        }
    };
    const int n = rows();
    if (col == 0) {
        if (m_current >= 1 && m_current < n) consider(estimate("->"), "->");
    } else if (col == 1) {
        // Row numbers: the widest is among those with the most digits.
        for (int r = qMax(1, n / 10); r < n; ++r) {
            const QByteArray t = QByteArray::number(r);
            consider(estimate(t), t);
        }
    } else if (col > 1 && col < kColumns) {
        const Field f = fieldOfColumn(col);
        // Shared texts and increment values repeat: each distinct one is estimated once.
        std::unordered_map<PointerKey, int, PointerKeyHash> sharedWidth;
        std::unordered_map<quint64, std::pair<int, QByteArray>> incrementWidth;
        for (int r = 1; r < n; ++r) {
            const TDataRecord* rec = recordAt(r);
            if (!rec) continue;
            switch (f) {
            case Field::Client:
            case Field::Address:
            case Field::Note: {
                const QByteArray& t = f == Field::Client    ? rec->Client
                                      : f == Field::Address ? rec->Address
                                                            : rec->Note;
                auto [it, added] = sharedWidth.try_emplace(PointerKey{t.constData(), t.size()});
                if (added) {
                    it->second = estimate(t);
                    consider(it->second, t);
                }
                break;
            }
            case Field::MeterNumber:
            case Field::Diameter:
            case Field::RunHours:
            case Field::ReadingTime:
            case Field::Volume:
            case Field::ReverseVolume: {
                const QByteArrayView t = rec->utf8View(f);
                consider(estimate(t), t);
                break;
            }
            default: {
                const double v = rec->Increments[int(f) - int(Field::VolumeHourly)];
                quint64 bits;
                std::memcpy(&bits, &v, sizeof bits);
                auto [it, added] = incrementWidth.try_emplace(bits);
                if (added) {
                    it->second.second = incrementText(v);
                    it->second.first = estimate(it->second.second);
                    consider(it->second.first, it->second.second);
                }
            }
            }
        }
    }
    std::erase_if(candidates, [&](const Candidate& c) { return c.width < best - slack; });
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.width != b.width ? a.width > b.width : a.text < b.text;
    });
    QStringList out;
    QByteArray previous;
    for (const Candidate& c : candidates) {
        if (out.size() >= limit) break;
        if (!out.isEmpty() && c.text == previous) continue;
        // Equal texts of one width stand side by side after the sort only when their widths are equal,
        // which they are: the estimate depends on the text alone.
        out << QString::fromUtf8(c.text);
        previous = c.text;
    }
    return out;
}
