/*
 * Serves the readings table from a database pointer and a list of record indexes in display order.
 * Table rows start at 1 below the title row 0, whereas Qt rows start at 0 without it, so data()
 * and the change signals shift by one. The same cells come in two forms: as QString from cellText,
 * and as UTF-8 bytes, in upper case if wanted, from ReadingCellReader, which caches what repeats.
 * widestCellTexts goes over the records once to gather the texts that may set a column's width.
 * The records are not copied, so the database must stay alive until setReadings or clear replaces
 * the pointer.
 */
#include "readingstablemodel.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace {

// Identifies a text by its address and length without reading its bytes. Equal texts at different
// addresses count as two keys, which costs a second entry but gives no wrong result. A key holds
// good only while the text it was made from stays alive and unchanged.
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

// The position in this list is the column number, so kColumnFields must keep the same order.
// Column 0, the arrow, has an empty title.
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

namespace {
// Columns 0 and 1, the arrow and the row number, are not stored in a record. Note merely fills
// their places here; the code that makes cells handles both columns before it asks for a field.
constexpr Field kColumnFields[ReadingsTableModel::kColumns] = {
    Field::Note,         Field::Note,        Field::ReadingTime,    Field::Volume,
    Field::VolumeHourly, Field::VolumeDaily, Field::ReverseVolume,  Field::ReverseHourly,
    Field::ReverseDaily, Field::RunHours,    Field::RunHoursHourly, Field::RunHoursDaily,
    Field::Client,       Field::Address,     Field::MeterNumber,    Field::Diameter,
    Field::Note};
// The columns the window reads back by name show the fields their names say.
static_assert(kColumnFields[ReadingsTableModel::TimeColumn] == Field::ReadingTime);
static_assert(kColumnFields[ReadingsTableModel::ClientColumn] == Field::Client);
static_assert(kColumnFields[ReadingsTableModel::MeterNumberColumn] == Field::MeterNumber);
} // namespace

Field ReadingsTableModel::fieldOfColumn(int col) {
    // A column outside the table is clamped, not refused: -3 gives the field of column 0 and 40
    // that of the last column.
    return kColumnFields[qBound(0, col, kColumns - 1)];
}

ReadingsTableModel::ReadingsTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void ReadingsTableModel::setReadings(const TDataBD* db, ReadingSelection selection) {
    // The row count and all contents change together, so the view is told to drop everything it
    // knows. The reset also covers the arrow, which is why m_current is set without a signal of
    // its own.
    beginResetModel();
    m_db = db;
    m_selection = std::move(selection);
    m_current = 0;
    endResetModel();
}

void ReadingsTableModel::clear() {
    // With no database and an empty selection recordAt returns null for all rows, and the old
    // records are not touched again.
    setReadings(nullptr, {});
}

// Returns null for the title row, for rows outside the selection and when no database is set, so
// callers must check the result. The selection holds positions, not identities: after records are
// removed or reordered, a position still in range can mean another reading, and the selection has
// to be set again.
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
    // The arrow is not stored anywhere; it follows from m_current, so moving it only takes a
    // repaint of two cells.
    if (col == 0) return row == m_current ? QStringLiteral("->") : QString();
    if (col == 1) return QString::number(row);
    const TDataRecord* r = recordAt(row);
    return r ? r->text(fieldOfColumn(col)) : QString();
}

void ReadingsTableModel::setCurrentReadingRow(int row) {
    if (row == m_current) return;
    const int old = m_current;
    // The new row is stored before the signals go out, because a view may ask data() for the cells
    // at once and must find the arrow gone from the old row and present on the new one.
    m_current = row;
    // Row 0 means that no row is marked, and a row outside the selection has no cell to repaint;
    // neither sends a signal.
    if (old >= 1 && old <= m_selection.count()) Q_EMIT dataChanged(index(old - 1, 0), index(old - 1, 0));
    if (row >= 1 && row <= m_selection.count()) Q_EMIT dataChanged(index(row - 1, 0), index(row - 1, 0));
}

int ReadingsTableModel::markReadingRow(int row) {
    // With the title row alone there is nothing to mark, and the bounds of qBound below would
    // cross.
    if (rows() < 2) {
        setCurrentReadingRow(0);
        return 0;
    }
    // The row is clamped and the one really marked is returned: with rows() at 11, asking for 0
    // marks row 1 and asking for 50 marks row 10.
    setCurrentReadingRow(qBound(1, row, rows() - 1));
    return m_current;
}

int ReadingsTableModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a flat table have no children; Qt expects 0 for it.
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
    // The vertical header counts from 1, in step with the row numbers of column 1.
    return section + 1;
}

namespace {
// When this is false the text is already its own upper case and the conversion can be skipped. A
// byte from 0x80 up belongs to a multi-byte letter whose case cannot be told from the byte alone,
// so it counts as needing conversion.
bool hasLowerOrNonAscii(QByteArrayView text) {
    for (const char c : text)
        if (quint8(c) >= 0x80 || (c >= 'a' && c <= 'z')) return true;
    return false;
}

// Gives the cells of the model as bytes for passes over many rows. It refers to the model and
// keeps texts under the addresses of record data, so it must not outlive the model or be used on
// after the records change. Its caches are altered by reading, so two threads must not share one
// reader.
class ReadingCellReader : public CellReader {
public:
    explicit ReadingCellReader(const ReadingsTableModel& model) : m_model(model) {
        for (int c = 0; c < ReadingsTableModel::kColumns; ++c) {
            m_titles[c] = ReadingsTableModel::titles()[c].toUtf8();
            m_upperTitles[c] = ReadingsTableModel::titles()[c].toUpper().toUtf8();
            m_fields[c] = ReadingsTableModel::fieldOfColumn(c);
        }
    }

    // Adds to the end of `out` without clearing it; a cell outside the table adds nothing.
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
            // A 32-bit int takes at most 11 characters, so to_chars has room enough.
            char buf[16];
            out.append(buf, std::to_chars(buf, buf + sizeof buf, row).ptr - buf);
            return;
        }
        if (const TDataRecord* r = m_model.recordAt(row)) recordCell(col, *r, out, upper);
    }

    // The search reads whole rows of stored columns: the record is looked up once per row, and the row's
    // texts are copied into `out` at once.
    void appendRow(int first, int last, int row, QByteArray& out, bool upper) override {
        // The title row and columns 0 and 1 have no record behind them, so a range that touches
        // them goes to the base class.
        if (row < 1 || row >= m_model.rows() || first < 2 || last >= ReadingsTableModel::kColumns) {
            CellReader::appendRow(first, last, row, out, upper);
            return;
        }
        const TDataRecord* r = m_model.recordAt(row);
        if (!r) return;
        // All views are collected first so that `out` grows once to the exact size. They must all
        // stay valid until the copying below: converted texts lie in a separate buffer per column,
        // and cached ones are kept alive by the maps even if a later column takes over their slot.
        QByteArrayView parts[ReadingsTableModel::kColumns];
        qsizetype total = 0;
        for (int c = first; c <= last; ++c) {
            parts[c] = recordView(c, *r, upper);
            total += parts[c].size();
        }
        const qsizetype at = out.size();
        out.resize(at + total);
        char* to = out.data() + at;
        for (int c = first; c <= last; ++c) {
            // An empty view may have a null pointer, which memcpy must not be given even for zero
            // bytes.
            if (parts[c].isEmpty()) continue;
            std::memcpy(to, parts[c].data(), size_t(parts[c].size()));
            to += parts[c].size();
        }
    }

private:
    void recordCell(int col, const TDataRecord& r, QByteArray& out, bool upper) {
        out += recordView(col, r, upper);
    }
    // The bytes of a stored column; they stay valid until the same column is asked again.
    QByteArrayView recordView(int col, const TDataRecord& r, bool upper) {
        switch (m_fields[col]) {
        case Field::Client:
            return shared(r.Client, upper);
        case Field::Address:
            return shared(r.Address, upper);
        case Field::Note:
            return shared(r.Note, upper);
        case Field::MeterNumber:
            return fixed(col, r.MeterNumber.view(), upper);
        case Field::Diameter:
            return fixed(col, r.Diameter.view(), upper);
        case Field::RunHours:
            return fixed(col, r.RunHours.view(), upper);
        case Field::ReadingTime:
            return fixed(col, r.ReadingTime.view(), upper);
        case Field::Volume:
            return fixed(col, r.Volume.view(), upper);
        case Field::ReverseVolume:
            return fixed(col, r.ReverseVolume.view(), upper);
        default:
            // The remaining fields are the increments. Their enum values must run without a break
            // from VolumeHourly, in the order of Increments: VolumeHourly itself gives index 0,
            // the next field index 1.
            return increment(r.Increments[int(m_fields[col]) - int(Field::VolumeHourly)]);
        }
    }
    // Long texts are shared between the records that hold the same text, so one upper-case copy per text.
    // A small table by address answers most rows before the hash map is asked.
    QByteArrayView shared(const QByteArray& text, bool upper) {
        if (!upper) return text;
        // The low four bits of an address vary little because of allocation alignment, so they are
        // dropped: address 0x1230 gives 0x123, which is 291, and modulo 256 slot 35.
        SharedSlot& slot = m_sharedSlots[(quintptr(text.constData()) >> 4) % kSlots];
        if (slot.data != text.constData() || slot.size != text.size()) {
            auto [it, added] = m_upper.try_emplace(PointerKey{text.constData(), text.size()});
            // A text that needs no conversion is stored as an implicitly shared QByteArray, so its
            // bytes are not copied.
            if (added) it->second = hasLowerOrNonAscii(text) ? upperUtf8(text) : text;
            // The map keeps the bytes alive while the slot is taken by another text.
            slot = {text.constData(), text.size(), it->second};
        }
        return slot.upper;
    }
    QByteArrayView fixed(int col, QByteArrayView text, bool upper) {
        // The view may point straight into the record, so it lasts no longer than the record does.
        if (!upper || !hasLowerOrNonAscii(text)) return text;
        // One buffer per column lets several converted cells of a row exist side by side, as
        // appendRow needs.
        m_scratch[col] = upperUtf8(text);
        return m_scratch[col];
    }
    // Increments take few distinct values; each is written as text once.
    QByteArrayView increment(double v) {
        quint64 bits;
        // The value is looked up by its bit pattern, because NaN never equals itself and would get
        // a new entry on every row if compared as a number.
        std::memcpy(&bits, &v, sizeof bits);
        // The multiplication spreads the differences between values into the high bits, and the
        // shift by 54 keeps the top 10 of 64, a number from 0 to 1023. The shift and the size of
        // m_incrementSlots have to change together.
        IncrementSlot& slot = m_incrementSlots[(bits * 0x9E3779B97F4A7C15ull) >> 54];
        // The flag is needed because bit pattern 0 is the real value 0.0 and would otherwise match
        // a slot never filled.
        if (!slot.used || slot.bits != bits) {
            auto [it, added] = m_increments.try_emplace(bits);
            if (added) it->second = incrementText(v);
            // The slot shares its bytes with the map entry, so a view handed out earlier outlives
            // the slot being taken by another value.
            slot = {true, bits, it->second};
        }
        return slot.text;
    }

    struct SharedSlot {
        const char* data = nullptr;
        qsizetype size = 0;
        QByteArray upper;
    };
    struct IncrementSlot {
        bool used = false;
        quint64 bits = 0;
        QByteArray text;
    };
    static constexpr size_t kSlots = 256;

    const ReadingsTableModel& m_model;
    QByteArray m_titles[ReadingsTableModel::kColumns];
    QByteArray m_upperTitles[ReadingsTableModel::kColumns];
    Field m_fields[ReadingsTableModel::kColumns];
    QByteArray m_scratch[ReadingsTableModel::kColumns];
    // These two maps hold every converted text for the life of the reader; the slot tables further
    // down are only shortcuts to them and may lose entries freely.
    std::unordered_map<PointerKey, QByteArray, PointerKeyHash> m_upper;
    std::unordered_map<quint64, QByteArray> m_increments;
    SharedSlot m_sharedSlots[kSlots];
    IncrementSlot m_incrementSlots[1024];
};

} // namespace

std::unique_ptr<CellReader> ReadingsTableModel::cellReader() const {
    // Each call makes a reader with empty caches, so a new pass never meets addresses remembered
    // from earlier records.
    return std::make_unique<ReadingCellReader>(*this);
}

namespace {
// The texts of one column that can be the widest, gathered while the rows are read once.
class WidestTexts {
public:
    WidestTexts(int slack, int limit) : m_slack(slack), m_limit(limit) {}

    void consider(int width, QByteArrayView text) {
        // Drops what cannot be among the results. With a slack of 10 and a best width of 100, a
        // text of width 89 is dropped and one of 90 is kept.
        if (width < m_best - m_slack || width <= m_floor) return;
        m_best = qMax(m_best, width);
        m_candidates.push_back({width, text.toByteArray()});
        // Bounds the memory: without it a column of distinct numbers of similar width would keep
        // one text per row.
        if (m_candidates.size() >= 4096) {
            // Many texts of nearly the same width (numbers of as many digits): keep the widest ones.
            compact();
            if (m_candidates.size() >= size_t(m_limit)) {
                m_candidates.resize(size_t(m_limit));
                // Once `limit` texts are kept, a text no wider than the narrowest of them adds nothing.
                m_floor = m_candidates.back().width;
            }
        }
    }

    QStringList result() {
        // Texts taken in early may have fallen out of the slack since, as the best width grew, so
        // the list is cleaned once more before it is handed out.
        compact();
        QStringList out;
        for (const Candidate& c : m_candidates) {
            if (out.size() >= m_limit) break;
            out << QString::fromUtf8(c.text);
        }
        return out;
    }

private:
    struct Candidate {
        int width;
        QByteArray text;
    };
    // Keeps the distinct texts within the slack of the widest, widest first.
    void compact() {
        std::erase_if(m_candidates, [&](const Candidate& c) { return c.width < m_best - m_slack; });
        // The width decides first; the text settles ties, which also gives a result that does not
        // depend on the order of the rows.
        std::sort(m_candidates.begin(), m_candidates.end(), [](const Candidate& a, const Candidate& b) {
            return a.width != b.width ? a.width > b.width : a.text < b.text;
        });
        // Equal texts stand side by side after the sort: the estimate depends on the text alone.
        m_candidates.erase(
            std::unique(m_candidates.begin(), m_candidates.end(),
                        [](const Candidate& a, const Candidate& b) { return a.text == b.text; }),
            m_candidates.end());
    }

    const int m_slack;
    const int m_limit;
    int m_best = -1;
    int m_floor = std::numeric_limits<int>::min();
    std::vector<Candidate> m_candidates;
};

// What one column shows of a record, and what was already estimated of the texts that repeat.
struct ColumnPass {
    Field field;
    // At most one of `shared` and `increment` is set. With neither, the column is read as a text
    // of the record through utf8View.
    const QByteArray TDataRecord::*shared = nullptr; // client, address, note
    int increment = -1;                              // index into the increments
    // Texts met before were weighed already: shared texts by their address, increments by their value.
    std::unordered_set<PointerKey, PointerKeyHash> sharedSeen;
    std::unordered_set<quint64> incrementSeen;
};
} // namespace

QStringList ReadingsTableModel::widestCellTexts(int col, const std::function<int(QByteArrayView)>& estimate,
                                                int slack, int limit) const {
    // The single column is asked for as a list of one, so the first entry of the answer is its
    // result.
    return widestCellTexts(QList<int>{col}, estimate, slack, limit).value(0);
}

// The answer has one list per entry of `cols`, in the same order; a column that does not exist
// gets an empty list. The title row is not weighed, since the loops start at row 1.
QList<QStringList> ReadingsTableModel::widestCellTexts(const QList<int>& cols,
                                                       const std::function<int(QByteArrayView)>& estimate,
                                                       int slack, int limit) const {
    std::vector<WidestTexts> widest(size_t(cols.size()), WidestTexts(slack, limit));
    const int n = rows();
    // The stored columns are read in one pass over the records, each record once for all of them.
    std::vector<std::unique_ptr<ColumnPass>> passes;
    std::vector<size_t> passColumn;
    for (qsizetype i = 0; i < cols.size(); ++i) {
        const int col = cols[i];
        if (col == 0) {
            // The arrow counts only while a row is marked; otherwise column 0 has no text at all.
            if (m_current >= 1 && m_current < n) widest[size_t(i)].consider(estimate("->"), "->");
        } else if (col == 1) {
            // Row numbers: the widest is among those with the most digits.
            for (int r = qMax(1, n / 10); r < n; ++r) {
                char buf[16];
                const auto end = std::to_chars(buf, buf + sizeof buf, r).ptr;
                const QByteArrayView t(buf, end - buf);
                widest[size_t(i)].consider(estimate(t), t);
            }
        } else if (col > 1 && col < kColumns) {
            auto pass = std::make_unique<ColumnPass>();
            pass->field = fieldOfColumn(col);
            switch (pass->field) {
            case Field::Client:
                pass->shared = &TDataRecord::Client;
                break;
            case Field::Address:
                pass->shared = &TDataRecord::Address;
                break;
            case Field::Note:
                pass->shared = &TDataRecord::Note;
                break;
            case Field::MeterNumber:
            case Field::Diameter:
            case Field::RunHours:
            case Field::ReadingTime:
            case Field::Volume:
            case Field::ReverseVolume:
                break;
            default:
                // The same mapping from field to index as in ReadingCellReader::recordView; both
                // depend on the increments being consecutive in Field.
                pass->increment = int(pass->field) - int(Field::VolumeHourly);
            }
            passes.push_back(std::move(pass));
            // Columns 0 and 1 have no pass, so the position of a pass differs from that in `cols`
            // and has to be remembered.
            passColumn.push_back(size_t(i));
        }
    }
    // Without a stored column the records need not be read at all.
    if (passes.empty()) {
        QList<QStringList> out;
        for (WidestTexts& w : widest)
            out << w.result();
        return out;
    }
    for (int r = 1; r < n; ++r) {
        const TDataRecord* rec = recordAt(r);
        // A position no longer in the database shows as empty cells and has no width to offer.
        if (!rec) continue;
        for (size_t p = 0; p < passes.size(); ++p) {
            ColumnPass& pass = *passes[p];
            WidestTexts& into = widest[passColumn[p]];
            if (pass.shared) {
                // Shared texts repeat on many rows: each is estimated once.
                const QByteArray& t = rec->*pass.shared;
                if (pass.sharedSeen.insert(PointerKey{t.constData(), t.size()}).second)
                    into.consider(estimate(t), t);
            } else if (pass.increment >= 0) {
                // Increments take few distinct values: each is written and estimated once.
                const double v = rec->Increments[pass.increment];
                quint64 bits;
                // Compared by bits for the same reason as in the reader: a set of doubles would
                // take each NaN as new.
                std::memcpy(&bits, &v, sizeof bits);
                if (pass.incrementSeen.insert(bits).second) {
                    const QByteArray t = incrementText(v);
                    into.consider(estimate(t), t);
                }
            } else {
                // Times, volumes and meter numbers are weighed on each row without a memory of
                // those seen; `consider` refuses the narrow ones, and repeats are removed when the
                // candidates are compacted.
                const QByteArrayView t = rec->utf8View(pass.field);
                into.consider(estimate(t), t);
            }
        }
    }
    QList<QStringList> out;
    for (WidestTexts& w : widest)
        out << w.result();
    return out;
}
