#include "xlsxexport.h"

#include "readingtime.h"
#include "savefile.h"
#include "tablesource.h"
#include "xlsxnumber.h"
#include "xlsxparts.h"
#include "zipwriter.h"

#include <QList>
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <vector>

// The workbook is written as the format's XML by hand, straight into large buffers that are deflated on
// other cores while the next rows are formatted: a million rows take a few seconds. Cell texts are read
// as UTF-8 through the table's cell reader and copied once; a number is copied from its text.
// Measured (bench/xlsx/run.sh, 1,000,000 rows): 5.8x libxlsxwriter's speed, 11x in its default mode.

using namespace XlsxParts;

namespace {

// The longest text a cell holds; longer texts are cut rather than refused by the spreadsheet.
constexpr int kCellTextMax = 32767;
constexpr int kSheetNameMax = 31;
constexpr int kColumnsMax = 16384;
// "dd.mm.yy hh:mm"
constexpr qsizetype kTimeText = 14;
// Pixels of a character of the default font; a width in the sheet counts them in 1/256.
constexpr int kCharPx = 7;
constexpr int kWidthUnits = 256;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

int numberDecimals(QByteArrayView s) {
    return XlsxNumber::decimals(std::string_view(s.data(), size_t(s.size())));
}

// A reading time "dd.mm.yy hh:mm" as a date-time number (days since 30.12.1899, as the spreadsheet counts)
// in its shortest exact decimal form. Readings come in runs of the same time: the last one is kept.
class TimeCells {
public:
    // False when the text is no reading time.
    bool convert(QByteArrayView s) {
        if (s.size() != kTimeText || s[2] != '.' || s[8] != ' ') return false;
        if (m_valid && std::memcmp(m_text, s.data(), kTimeText) == 0) return true;
        const auto minutes = ReadingTime::parseMinutes(s);
        if (!minutes || *minutes < 0) return false;
        std::memcpy(m_text, s.data(), kTimeText);
        m_size = int(std::to_chars(m_value, m_value + sizeof m_value, ReadingTime::toDays(*minutes)).ptr -
                     m_value);
        m_valid = true;
        return true;
    }
    QByteArrayView value() const { return {m_value, m_size}; }

private:
    char m_text[kTimeText] = {};
    char m_value[32] = {};
    int m_size = 0;
    bool m_valid = false;
};

// What each byte of a text needs in the XML.
enum ByteKind : quint8 {
    Plain,
    Entity,    // & < >
    Escape,    // the _xHHHH_ form: control characters XML cannot hold, or would turn into something else
               // (CR into LF)
    Look,      // an underscore that may start a literal "_xHHHH_"
    Utf8,      // a UTF-8 check (the text's bytes are checked as a whole)
    Utf8OrLook // both: the first byte of U+FFFE and U+FFFF, the two other characters XML 1.0 forbids
               // that valid UTF-8 can hold
};
struct ByteKinds {
    std::array<ByteKind, 256> kind{};
    constexpr ByteKinds() {
        for (int c = 0; c < 0x20; ++c)
            kind[size_t(c)] = c == '\t' || c == '\n' ? Plain : Escape;
        kind[size_t('&')] = kind[size_t('<')] = kind[size_t('>')] = Entity;
        kind[size_t('_')] = Look;
        for (int c = 0x80; c < 0x100; ++c)
            kind[size_t(c)] = Utf8;
        kind[0xEF] = Utf8OrLook;
    }
};
// The length of the _xHHHH_ form, the most bytes the XML takes for one byte of text.
constexpr qsizetype kEscapeBytes = 7;
constexpr ByteKinds kBytes;

bool isHex(char c) {
    return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// "_x0041_" in a text would read as "A"; its underscore is written as "_x005F_" to keep it.
bool looksEscaped(const char* p, const char* end) {
    return end - p >= kEscapeBytes && p[1] == 'x' && isHex(p[2]) && isHex(p[3]) && isHex(p[4]) &&
           isHex(p[5]) && p[6] == '_';
}

// The bytes of the first `max` characters of UTF-8 text.
qsizetype cutToCharacters(QByteArrayView s, qsizetype max) {
    if (s.size() <= max) return s.size(); // no more characters than bytes
    qsizetype chars = 0;
    for (qsizetype i = 0; i < s.size(); ++i)
        if ((quint8(s[i]) & 0xC0) != 0x80 && ++chars > max) return i;
    return s.size();
}

// Column widths in pixels: as the view shows them; for a table that knows none, wide enough for its
// title and the text of its first row (two characters more, within 8 to 60), so dates do not show as
// "###"; a column of reading times at least as wide as one needs.
constexpr qsizetype kFitCharsMin = 8;
constexpr qsizetype kFitCharsMax = 60;
constexpr int kFitMarginPx = 5;
constexpr int kTimeColumnPx = 110;
QList<int> columnWidths(const TableSource& t, int cols) {
    TimeCells time;
    QList<int> widths;
    for (int c = 0; c < cols; ++c) {
        int px = t.columnWidth(c);
        if (px < 0) {
            const qsizetype chars = qMax(t.cellText(c, 0).size(), t.rows() > 1 ? t.cellText(c, 1).size() : 0);
            px = int(qBound(kFitCharsMin, chars + 2, kFitCharsMax) * kCharPx + kFitMarginPx);
        } else if (px > 0 && t.rows() > 1 && time.convert(t.cellText(c, 1).toUtf8())) {
            px = qMax(px, kTimeColumnPx);
        }
        widths.push_back(px);
    }
    return widths;
}

// The workbook's table of texts: a text that repeats ("-", a client, an address) is written once and
// its cells hold its number, which leaves a fifth less to deflate. The table is bounded; texts beyond
// it, and long texts (notes, which seldom repeat), are written in their cells.
class SharedStrings {
public:
    static constexpr int kMaxTexts = 1 << 19;
    static constexpr qsizetype kMaxBytes = 16 << 20;
    static constexpr qsizetype kMaxTextBytes = 4096;

    // The text's number, the text added when it is new and there is room; -1 when there is none.
    int indexOf(QByteArrayView text) {
        if (text.size() > kMaxTextBytes) return -1;
        const size_t hash = qHash(text);
        for (size_t slot = hash & m_mask;; slot = (slot + 1) & m_mask) {
            const int i = m_slots[slot];
            if (i < 0) break;
            if (at(i) == text) return i;
        }
        if (count() >= kMaxTexts || m_bytes.size() + text.size() > kMaxBytes) return -1;
        if (2 * (size_t(count()) + 1) > m_slots.size()) grow();
        const int i = count();
        m_bytes.append(text.data(), text.size());
        m_starts.push_back(m_bytes.size());
        size_t slot = hash & m_mask;
        while (m_slots[slot] >= 0)
            slot = (slot + 1) & m_mask;
        m_slots[slot] = i;
        return i;
    }
    int count() const { return int(m_starts.size()) - 1; }
    QByteArrayView at(int i) const {
        return QByteArrayView(m_bytes).sliced(m_starts[size_t(i)],
                                              m_starts[size_t(i) + 1] - m_starts[size_t(i)]);
    }

private:
    QByteArray m_bytes;
    std::vector<qsizetype> m_starts{0};
    std::vector<int> m_slots = std::vector<int>(1024, -1);
    size_t m_mask = 1023;

    void grow() {
        m_slots.assign(m_slots.size() * 2, -1);
        m_mask = m_slots.size() - 1;
        for (int i = 0; i < count(); ++i) {
            size_t slot = qHash(at(i)) & m_mask;
            while (m_slots[slot] >= 0)
                slot = (slot + 1) & m_mask;
            m_slots[slot] = i;
        }
    }
};

// A sheet's cells as the format's XML, written into the pieces the zip writer deflates.
class SheetWriter {
public:
    SheetWriter(ZipWriter& zip, CellReader& cells, int cols) : m_zip(zip), m_cells(cells), m_cols(cols) {
        for (int c = 0; c < cols; ++c)
            m_columnNames.push_back(columnName(c));
        for (int s = 0; s <= kStyleTime; ++s)
            m_styles.push_back(QByteArray::number(s));
    }

    void begin(const QByteArray& entry) {
        m_zip.beginEntry(entry);
        m_piece = m_zip.pieceBuffer();
        m_piece.resize(ZipWriter::kPieceSize);
        m_at = m_piece.data();
        m_end = m_at + m_piece.size();
    }
    void end() {
        ship();
        m_zip.endEntry();
    }

    void put(QByteArrayView s) {
        room(s.size());
        std::memcpy(m_at, s.data(), size_t(s.size()));
        m_at += s.size();
    }

    // The table of texts the sheets refer to, as its own part.
    void sharedStrings() {
        begin("xl/sharedStrings.xml");
        const QByteArray count = QByteArray::number(m_strings.count());
        put(kXmlHead + QByteArray("<sst xmlns=\"") + kMainNs + "\" count=\"" + count + "\" uniqueCount=\"" +
            count + "\">");
        for (int i = 0; i < m_strings.count(); ++i) {
            put("<si><t");
            putText(m_strings.at(i));
            put("</t></si>");
        }
        put("</sst>");
        end();
    }

    // One table row as sheet row `sheetRow` (from 1); the title row's cells are bold texts.
    void row(int tableRow, int sheetRow, bool title) {
        char digits[16];
        const auto rowNumber =
            QByteArrayView(digits, std::to_chars(digits, digits + sizeof digits, sheetRow).ptr - digits);
        put("<row r=\"");
        put(rowNumber);
        put("\">");
        for (int c = 0; c < m_cols; ++c) {
            m_text.resize(0);
            m_cells.append(c, tableRow, m_text);
            if (m_text.isEmpty()) continue;
            const QByteArrayView text(m_text);
            if (!title) {
                if (const int decimals = numberDecimals(text); decimals >= 0) {
                    cellStart(c, rowNumber, kStyleNumber + decimals, "><v>");
                    room(text.size());
                    char* const start = m_at;
                    put(text);
                    if (decimals > 0) start[text.size() - decimals - 1] = '.'; // "12,5" reads 12.5
                    put("</v></c>");
                    continue;
                }
                if (m_times.convert(text)) {
                    cellStart(c, rowNumber, kStyleTime, "><v>");
                    put(m_times.value());
                    put("</v></c>");
                    continue;
                }
            }
            // A text stays a text: written as a string, "=1+2" is never a formula.
            const QByteArrayView shown = cellText(text);
            if (const int i = m_strings.indexOf(shown); i >= 0) {
                cellStart(c, rowNumber, title ? kStyleBold : 0, " t=\"s\"><v>");
                char number[16];
                put(QByteArrayView(number, std::to_chars(number, number + sizeof number, i).ptr - number));
                put("</v></c>");
                continue;
            }
            cellStart(c, rowNumber, title ? kStyleBold : 0, " t=\"inlineStr\"><is><t");
            putText(shown);
            put("</t></is></c>");
        }
        put("</row>");
    }

private:
    ZipWriter& m_zip;
    CellReader& m_cells;
    const int m_cols;
    QList<QByteArray> m_columnNames;
    QList<QByteArray> m_styles;
    QByteArray m_piece;
    char* m_at = nullptr;
    char* m_end = nullptr;
    QByteArray m_text;
    QByteArray m_repaired;
    TimeCells m_times;
    SharedStrings m_strings;

    // Room for `n` more bytes in the piece (n at most a piece).
    void room(qsizetype n) {
        if (m_end - m_at < n) {
            ship();
            m_piece = m_zip.pieceBuffer();
            m_piece.resize(qMax(ZipWriter::kPieceSize, n));
            m_at = m_piece.data();
            m_end = m_at + m_piece.size();
        }
    }
    void ship() {
        m_piece.resize(m_at - m_piece.data());
        m_zip.writePiece(std::move(m_piece));
        m_piece = QByteArray();
        m_at = m_end = nullptr;
    }

    // `<c` with the cell's reference, its style (none for 0) and `tail`. The format would let a cell right
    // after the previous one go without its reference, but not every spreadsheet program reads that
    // (Gnumeric puts every such cell in the first column), so each cell names its place.
    void cellStart(int c, QByteArrayView rowNumber, int style, QByteArrayView tail) {
        put("<c r=\"");
        put(m_columnNames[c]);
        put(rowNumber);
        put("\"");
        if (style) {
            put(" s=\"");
            put(m_styles[style]);
            put("\"");
        }
        put(tail);
    }

    // The text a cell shows: valid UTF-8, at most as long as a cell holds.
    QByteArrayView cellText(QByteArrayView text) {
        bool checkUtf8 = false;
        for (char ch : text)
            if (kBytes.kind[quint8(ch)] >= Utf8) {
                checkUtf8 = true;
                break;
            }
        if (checkUtf8 && !text.isValidUtf8()) {
            // Bytes that are no UTF-8 would make the whole file unreadable: they show as U+FFFD.
            m_repaired = QString::fromUtf8(text).toUtf8();
            text = m_repaired;
        }
        return text.first(cutToCharacters(text, kCellTextMax));
    }

    // `>text` for a <t> element (the `<t` is written), XML-escaped; texts that begin or end with a
    // blank keep it.
    void putText(QByteArrayView text) {
        const auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; };
        put(!text.isEmpty() && (blank(text.front()) || blank(text.back()))
                ? QByteArrayView(" xml:space=\"preserve\">")
                : QByteArrayView(">"));
        room(text.size() * kEscapeBytes);
        const char* p = text.data();
        const char* const end = p + text.size();
        char* out = m_at;
        while (p < end) {
            const char ch = *p;
            switch (kBytes.kind[quint8(ch)]) {
            case Plain:
            case Utf8:
                *out++ = ch;
                break;
            case Utf8OrLook:
                // U+FFFE and U+FFFF (EF BF BE, EF BF BF): "_xFFFE_", "_xFFFF_".
                if (end - p >= 3 && quint8(p[1]) == 0xBF && (quint8(p[2]) & 0xFE) == 0xBE) {
                    out = std::copy_n(p[2] == '\xBE' ? "_xFFFE_" : "_xFFFF_", kEscapeBytes, out);
                    p += 3;
                    continue;
                }
                *out++ = ch;
                break;
            case Entity: {
                const char* entity = ch == '&' ? "&amp;" : ch == '<' ? "&lt;" : "&gt;";
                const size_t len = std::strlen(entity);
                out = std::copy_n(entity, len, out);
                break;
            }
            case Escape: {
                static const char hex[] = "0123456789ABCDEF";
                std::copy_n("_x00", 4, out);
                out[4] = hex[(quint8(ch) >> 4) & 0xF];
                out[5] = hex[quint8(ch) & 0xF];
                out[6] = '_';
                out += kEscapeBytes;
                break;
            }
            case Look:
                if (looksEscaped(p, end)) {
                    out = std::copy_n("_x005F_", kEscapeBytes, out);
                } else {
                    *out++ = ch;
                }
                break;
            }
            ++p;
        }
        m_at = out;
    }
};

QByteArray lastCell(int cols, int rows) {
    return columnName(cols - 1) + QByteArray::number(rows);
}

// Width in the spreadsheet's units: digits of the default font, in 1/256.
QByteArray widthOf(int px) {
    const int units = px * kWidthUnits / kCharPx; // whole 1/256ths, the rest dropped
    const double width = double(units) / kWidthUnits;
    char buf[32];
    return QByteArray(buf, std::to_chars(buf, buf + sizeof buf, width).ptr - buf);
}

void writeSheet(SheetWriter& out, const SheetPlan& plan, const QList<int>& widths, bool first) {
    const int cols = int(widths.size());
    QByteArray head = kXmlHead;
    head += "<worksheet xmlns=\"" + QByteArray(kMainNs) + "\" xmlns:r=\"" + kRelNs + "\">";
    head +=
        "<dimension ref=\"" + (cols > 0 ? "A1:" + lastCell(cols, plan.rows + 1) : QByteArray("A1")) + "\"/>";
    head += first ? "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\">"
                  : "<sheetViews><sheetView workbookViewId=\"0\">";
    if (cols > 0)
        head += "<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"
                "<selection pane=\"bottomLeft\" activeCell=\"A2\" sqref=\"A2\"/>";
    head += "</sheetView></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
    if (cols > 0) {
        head += "<cols>";
        for (int c = 0; c < cols; ++c) {
            const int px = widths[c];
            head += "<col min=\"" + QByteArray::number(c + 1) + "\" max=\"" + QByteArray::number(c + 1) +
                    "\" width=\"" + widthOf(px > 0 ? px : 64) + "\" customWidth=\"1\"" +
                    (px > 0 ? "" : " hidden=\"1\"") + "/>";
        }
        head += "</cols>";
    }
    head += "<sheetData>";
    out.put(head);
    if (cols > 0) {
        out.row(0, 1, true);
        for (int i = 0; i < plan.rows; ++i)
            out.row(plan.firstRow + i, i + 2, false);
    }
    QByteArray tail = "</sheetData>";
    if (cols > 0) tail += "<autoFilter ref=\"A1:" + lastCell(cols, plan.rows + 1) + "\"/>";
    tail +=
        "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
        "</worksheet>";
    out.put(tail);
}

QString cutToCharacters(const QString& s, int max) {
    if (s.size() <= max) return s; // no more characters than UTF-16 units
    const QList<uint> chars = s.toUcs4();
    return chars.size() <= max ? s : QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.data()), max);
}

} // namespace

QString XlsxSheetName(const QString& title, int part) {
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    QString name;
    for (QChar ch : title)
        if (!forbidden.contains(ch) && ch.unicode() >= 0x20 && ch.unicode() < 0xFFFE) name += ch;
    const QString suffix = part > 1 ? QStringLiteral(" (%1)").arg(part) : QString();
    // Apostrophes at either end and blanks left at the cut would make the name invalid or odd.
    auto trim = [](QString s) {
        while (!s.isEmpty() && (s.front() == QLatin1Char('\'') || s.front().isSpace()))
            s.remove(0, 1);
        while (!s.isEmpty() && (s.back() == QLatin1Char('\'') || s.back().isSpace()))
            s.chop(1);
        return s;
    };
    name = trim(cutToCharacters(trim(name), kSheetNameMax - int(suffix.size())));
    if (name.isEmpty()) name = QStringLiteral("Лист");
    // Excel keeps "History" for itself.
    if (name.compare(QLatin1String("History"), Qt::CaseInsensitive) == 0) name += QStringLiteral("_");
    return name + suffix;
}

bool WriteXlsxFile(const TableSource& table, const QString& fileName, const QString& title, QString* error,
                   int sheetRows) {
    const ReadingTime::ReferenceYearScope year; // the clock asked once, not per time cell
    const int rows = table.rows();
    const int cols = rows > 0 ? qMin(table.columns(), kColumnsMax) : 0;
    const QList<int> widths = columnWidths(table, cols);
    const int perSheet = qMax(1, sheetRows - 1);
    const int dataRows = qMax(0, rows - 1);
    QList<SheetPlan> sheets;
    for (qint64 row = 1, part = 1; sheets.isEmpty() || row <= dataRows; row += perSheet, ++part)
        sheets.push_back(
            {XlsxSheetName(title, int(part)), int(row), int(qMin<qint64>(perSheet, dataRows - (row - 1)))});

    // Straight into the atomic save: the old file stays until the workbook is whole.
    SafeWriter out(fileName);
    if (!out.open()) {
        if (error) *error = out.errorString();
        return false;
    }
    bool finished = false;
    {
        ZipWriter zip([&out](const QByteArray& bytes) {
            out.write(bytes);
            return true; // a failed write shows in commit()
        });
        const int n = int(sheets.size());
        zip.addEntry("[Content_Types].xml", contentTypes(n));
        zip.addEntry("_rels/.rels", packageRels());
        zip.addEntry("xl/workbook.xml", workbook(sheets, cols));
        zip.addEntry("xl/_rels/workbook.xml.rels", workbookRels(n));
        zip.addEntry("xl/styles.xml", styles());
        const std::unique_ptr<CellReader> cells = table.cellReader();
        SheetWriter sheet(zip, *cells, cols);
        for (int s = 0; s < n; ++s) {
            sheet.begin("xl/worksheets/sheet" + QByteArray::number(s + 1) + ".xml");
            writeSheet(sheet, sheets[s], widths, s == 0);
            sheet.end();
        }
        sheet.sharedStrings();
        finished = zip.finish();
        if (!finished && error) *error = zip.errorString();
    }
    if (!finished) return false;
    if (!out.commit()) {
        if (error) *error = out.errorString();
        return false;
    }
    return true;
}
