#include "archivefile.h"

#include "clientfill.h"
#include "dialogs.h"
#include "inputfile.h"
#include "texttable.h"

namespace {

// Records of a tab-separated text fed piece by piece, so a file is never held whole: each finished record
// goes to `take` at once.
class TabSeparatedReader {
public:
    explicit TabSeparatedReader(std::function<void(QStringList&)> take, qsizetype fieldLimit = -1)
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
        const bool cut = !m_atFieldStart || !m_field.isEmpty() || !m_fields.isEmpty();
        if (cut && takeCut) endRecord();
        return cut;
    }

    // A record had more fields than the limit; its surplus fields were dropped.
    bool tooWide() const { return m_tooWide; }
    // While a record is handed on: the memory its texts took (those shared with the record above, as a
    // meter's number and connection are, took none).
    qint64 recordTextBytes() const { return m_recordTextBytes; }
    // Bytes of the record not yet ended.
    qint64 pending() const {
        qint64 n = m_field.size();
        for (const QString& f : m_fields)
            n += f.size();
        return n;
    }

private:
    void endField() {
        if (m_fieldLimit < 0 || m_fields.size() < m_fieldLimit) {
            // The text of the record above in the same field, when equal, is shared rather than kept twice.
            QString text = QString::fromUtf8(m_field);
            const qsizetype at = m_fields.size();
            if (at < m_previous.size() && m_previous[at] == text)
                text = m_previous[at];
            else
                m_recordTextBytes += InputFile::stringBytes(text.size());
            m_fields.append(std::move(text));
        } else {
            m_tooWide = true;
        }
        m_field.clear();
        m_atFieldStart = true;
        m_inQuotes = m_quoteSeen = false;
    }
    void endRecord() {
        endField();
        m_previous = m_fields;
        m_take(m_fields);
        m_fields.clear();
        m_recordTextBytes = 0;
    }

    std::function<void(QStringList&)> m_take;
    qsizetype m_fieldLimit;
    QStringList m_fields;
    QStringList m_previous; // the fields of the record above
    qint64 m_recordTextBytes = 0;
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
    TabSeparatedReader reader([&records](QStringList& r) { records.append(std::move(r)); });
    reader.feed(text);
    reader.finish(true);
    return records;
}

namespace {

// Memory a row of the table takes besides its texts: the row's list, twice while it is handed over.
qint64 rowListBytes(qsizetype cells) {
    return 2 * (24 + InputFile::heapBytes(24 * qint64(cells)));
}

// The rows of the file, or false when it cannot be read whole or its table would take more memory than
// the file may cost (see InputFile::memoryBudget).
bool readArchiveRows(const QString& path, QList<QStringList>& rows, bool& cut, bool& tooWide) {
    InputFile file(path);
    if (!file.open()) return false;
    const qint64 budget = InputFile::memoryBudget(file.size());
    qint64 kept = 0;
    // Line 1 is passed over, line 2 gives the titles, every further non-empty line is a data row.
    qsizetype seen = 0;
    TabSeparatedReader reader(
        [&](QStringList& r) {
            if (seen++ == 0) return;
            if (seen > 2 && r.size() == 1 && r[0].isEmpty()) return; // an empty line
            kept += rowListBytes(r.size()) + reader.recordTextBytes();
            rows.append(std::move(r));
        },
        kMaxFields);
    for (QByteArray piece; !(piece = file.readChunk(1 << 16)).isEmpty();) {
        reader.feed(piece);
        // A record not yet ended costs its bytes now and twice as many as texts.
        if (kept + 3 * reader.pending() > budget) return false;
    }
    cut = reader.finish(false);
    tooWide = reader.tooWide();
    return !file.failed();
}

} // namespace

bool LoadArchiveFile(TextTable& archive, const QString& path, Dialogs& dialogs) {
    QList<QStringList> rows;
    bool cut = false, tooWide = false, read = false;
    try {
        read = readArchiveRows(path, rows, cut, tooWide);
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
    qsizetype cols = 0;
    for (const QStringList& r : rows)
        cols = qMax(cols, r.size());
    archive.setSize(int(cols), int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        QStringList& texts = rows[r];
        texts.resize(cols);
        archive.setRowTexts(r, texts);
        texts = QStringList(); // what the table holds is not kept twice
    }
    return true;
}

bool AskAndLoadArchiveFile(TextTable& archive, TextTable& clientAndPribor, Dialogs& dialogs,
                           const std::function<void(const QString&)>& addProtocolLine) {
    Dialogs::FileRequest req;
    req.title = QStringLiteral("Открыть существующий файл данных");
    req.filters = {QStringLiteral("Файл данных (*.txt)")};
    req.confirmOverwrite = false;
    if (!dialogs.openFile(req)) return false;
    if (addProtocolLine) addProtocolLine(QStringLiteral("Загружены данные из файла ") + req.fileName);
    if (!LoadArchiveFile(archive, req.fileName, dialogs)) return false;
    RebuildClientAndPriborTable(archive, clientAndPribor);
    return true;
}
