#include "archivefile.h"

#include "clientfill.h"
#include "dialogs.h"
#include "inputfile.h"
#include "texttable.h"

namespace {

// Records of a tab-separated text fed piece by piece, so a file is never held whole: each finished record
// goes to `take` at once, its fields packed as a row of TextTable (see TextTable::appendPackedCell),
// together with how many fields it has.
class TabSeparatedReader {
public:
    using Take = std::function<void(const QByteArray& packed, qsizetype fields)>;
    explicit TabSeparatedReader(Take take, qsizetype fieldLimit = -1)
        : m_take(std::move(take)), m_fieldLimit(fieldLimit) {}

    void feed(QByteArrayView text) {
        for (const char c : text) {
            if (m_crPending) {
                m_crPending = false;
                if (c == '\n') continue;
            }
            if (m_inQuotes) {
                // A quoted field runs up to the quote that is not doubled; what follows it up to the next
                // tab or line end is kept as written.
                if (!m_quoteSeen) {
                    if (c == '"')
                        m_quoteSeen = true;
                    else
                        m_field += c;
                    continue;
                }
                m_quoteSeen = false;
                if (c == '"') {
                    m_field += '"';
                    continue;
                }
                m_inQuotes = false;
            } else if (m_atFieldStart && c == '"') {
                m_inQuotes = true;
                m_atFieldStart = false;
                continue;
            }
            m_atFieldStart = false;
            if (c == '\t') {
                endField();
            } else if (c == '\r' || c == '\n') {
                endRecord();
                m_crPending = c == '\r';
            } else {
                m_field += c;
            }
        }
    }

    // Ends the text. True when its last record had no line end (the text was cut inside it); that record
    // is handed on only when `takeCut` is set.
    bool finish(bool takeCut) {
        const bool cut = !m_atFieldStart || !m_field.isEmpty() || m_fieldCount > 0;
        if (cut && takeCut) endRecord();
        return cut;
    }

    // A record had more fields than the limit; its surplus fields were dropped.
    bool tooWide() const { return m_tooWide; }
    // Bytes of the record not yet ended.
    qint64 pending() const { return m_field.size() + m_record.size(); }

private:
    // Empties a buffer for the next field or record; one that once held a long text gives its memory back.
    static void reuse(QByteArray& buffer) {
        if (buffer.capacity() > 4096)
            buffer = QByteArray();
        else
            buffer.resize(0);
    }
    void endField() {
        if (m_fieldLimit < 0 || m_fieldCount < m_fieldLimit) {
            TextTable::appendPackedCell(m_record, m_field);
            ++m_fieldCount;
        } else {
            m_tooWide = true;
        }
        reuse(m_field);
        m_atFieldStart = true;
        m_inQuotes = m_quoteSeen = false;
    }
    void endRecord() {
        endField();
        m_take(m_record, m_fieldCount);
        reuse(m_record);
        m_fieldCount = 0;
    }

    Take m_take;
    qsizetype m_fieldLimit;
    QByteArray m_record; // the fields ended so far, packed
    qsizetype m_fieldCount = 0;
    QByteArray m_field;
    bool m_atFieldStart = true;
    bool m_inQuotes = false;
    bool m_quoteSeen = false;
    bool m_crPending = false;
    bool m_tooWide = false;
};

// The widest row a table file of the program can hold is the archive table; a line with far more fields
// is no such file, and each empty field would still cost a cell.
constexpr qsizetype kMaxFields = 64;

} // namespace

QList<QStringList> ParseTabSeparated(QByteArrayView text) {
    QList<QStringList> records;
    TabSeparatedReader reader(
        [&records](const QByteArray& packed, qsizetype) { records.append(TextTable::unpackRow(packed)); });
    reader.feed(text);
    reader.finish(true);
    return records;
}

namespace {

// Memory a packed row takes in the table: its place in the list of rows and its own block.
qint64 packedRowBytes(qsizetype packed) {
    return qint64(sizeof(QByteArray)) + InputFile::heapBytes(packed + 1);
}

// The packed rows of the file and the fields of its widest line, or false when it cannot be read whole
// or its table would take more memory than the file may cost (see InputFile::memoryBudget).
bool readArchiveRows(const QString& path, QList<QByteArray>& rows, qsizetype& cols, bool& cut,
                     bool& tooWide) {
    InputFile file(path);
    if (!file.open()) return false;
    const qint64 budget = InputFile::memoryBudget(file.size());
    qint64 kept = 0;
    // Line 1 is passed over, line 2 gives the titles, every further non-empty line is a data row.
    qsizetype seen = 0;
    TabSeparatedReader reader(
        [&](const QByteArray& packed, qsizetype fields) {
            if (seen++ == 0) return;
            if (seen > 2 && fields == 1 && packed.size() == 1) return; // an empty line
            cols = qMax(cols, fields);
            kept += packedRowBytes(packed.size());
            rows.append(QByteArray(packed.constData(), packed.size())); // no spare room
        },
        kMaxFields);
    for (QByteArray piece; !(piece = file.readChunk(1 << 16)).isEmpty();) {
        reader.feed(piece);
        // A record not yet ended costs its bytes now and as much again packed and as its row.
        if (kept + 3 * reader.pending() > budget) return false;
    }
    cut = reader.finish(false);
    tooWide = reader.tooWide();
    return !file.failed();
}

} // namespace

bool LoadArchiveFile(TextTable& archive, const QString& path, Dialogs& dialogs) {
    QList<QByteArray> rows;
    qsizetype cols = 0;
    bool cut = false, tooWide = false, read = false;
    try {
        read = readArchiveRows(path, rows, cols, cut, tooWide);
    } catch (const std::bad_alloc&) {
        read = false;
    }
    if (!read) {
        dialogs.warning(QStringLiteral("Ошибка доступа к файлу !"));
        return false;
    }
    // Every table file the program writes ends each line; a last line without its end was cut short, and
    // its last value may have lost digits (9456.00 read as 94).
    if (cut) {
        dialogs.warning(QStringLiteral("Файл данных поврежден: последняя строка не завершена.\n"
                                       "Данные из файла не загружены."));
        return false;
    }
    if (tooWide) {
        dialogs.warning(QStringLiteral("Файл не является таблицей показаний: в строке больше %1 полей.\n"
                                       "Данные из файла не загружены.")
                            .arg(kMaxFields));
        return false;
    }
    if (rows.isEmpty()) {
        dialogs.warning(QStringLiteral("В файле нет строки заголовков таблицы показаний."));
        return false;
    }
    archive.setPackedRows(int(cols), std::move(rows));
    return true;
}

bool AskAndLoadArchiveFile(TextTable& archive, TextTable& clientMeters, Dialogs& dialogs,
                           const std::function<void(const QString&)>& addProtocolLine) {
    Dialogs::FileRequest req;
    req.title = QStringLiteral("Открыть существующий файл данных");
    req.filters = {QStringLiteral("Файл данных (*.txt)")};
    req.confirmOverwrite = false;
    if (!dialogs.openFile(req)) return false;
    if (addProtocolLine) addProtocolLine(QStringLiteral("Загружены данные из файла ") + req.fileName);
    if (!LoadArchiveFile(archive, req.fileName, dialogs)) return false;
    RebuildClientMeterTable(archive, clientMeters);
    return true;
}
