#include "xlsxexport.h"

#include "readingtime.h"
#include "savefile.h"
#include "tablesource.h"
#include "textutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <array>
#include <optional>
#include <xlsxwriter.h>
#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// The longest text a cell holds; longer texts are cut rather than refused by the spreadsheet.
constexpr int kCellTextMax = 32767;
constexpr int kSheetNameMax = 31;
constexpr int kColumnsMax = 16384;
constexpr int kMaxDecimals = 14;

struct Number {
    double value;
    int decimals;
};

// A cell is a number only when the number, shown with the decimals the text had, gives the same text
// back: "12.5", "12,50", "-3", "0". Texts a number would change stay texts: "007" and "00123" (meter
// numbers), "+5", ".5", "1e5", "-0", more than 15 digits, and "12:30" (run hours, not a decimal).
std::optional<Number> plainNumber(const QString& s) {
    const qsizetype n = s.size();
    if (n == 0 || n > 17) return std::nullopt;
    qsizetype i = s[0] == QLatin1Char('-') ? 1 : 0;
    const qsizetype intStart = i;
    while (i < n && s[i].unicode() >= '0' && s[i].unicode() <= '9')
        ++i;
    const qsizetype intDigits = i - intStart;
    if (intDigits == 0 || (intDigits > 1 && s[intStart] == QLatin1Char('0'))) return std::nullopt;
    int decimals = 0;
    if (i < n) {
        if (s[i] != QLatin1Char('.') && s[i] != QLatin1Char(',')) return std::nullopt;
        const qsizetype fracStart = ++i;
        while (i < n && s[i].unicode() >= '0' && s[i].unicode() <= '9')
            ++i;
        decimals = int(i - fracStart);
        if (i < n || decimals == 0) return std::nullopt;
    }
    if (intDigits + decimals > 15 || decimals > kMaxDecimals) return std::nullopt;
    const auto v = TextToNumber(s);
    if (!v || (*v == 0 && intStart == 1)) return std::nullopt;
    return Number{*v, decimals};
}

// A reading time "dd.mm.yy hh:mm" as a date-time number (days since 30.12.1899, as the spreadsheet counts).
std::optional<double> plainTime(const QString& s) {
    if (s.size() != 14 || s[2] != QLatin1Char('.') || s[8] != QLatin1Char(' ')) return std::nullopt;
    const auto minutes = ReadingTime::parseMinutes(s);
    if (!minutes || *minutes < 0) return std::nullopt;
    return ReadingTime::toDays(*minutes);
}

QString cutToCharacters(const QString& s, int max) {
    if (s.size() <= max) return s; // no more characters than UTF-16 units
    const QList<uint> chars = s.toUcs4();
    return chars.size() <= max ? s : QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.data()), max);
}

// The format writes characters XML cannot hold as "_xHHHH_" (the library does that for control
// characters), so a text that itself reads "_x0041_" must have its underscore escaped, or a spreadsheet
// shows "A".
QString escapeLiteral(const QString& s) {
    if (!s.contains(QLatin1String("_x"))) return s;
    static const QRegularExpression escapeLike(QStringLiteral("_(?=x[0-9A-Fa-f]{4}_)"));
    return QString(s).replace(escapeLike, QStringLiteral("_x005F_"));
}

// The file the library writes the workbook to. On Linux it has no name (O_TMPFILE, reached through
// /proc/self/fd), so a save killed half-way leaves nothing behind; elsewhere it is a named temporary file
// that is removed when the save ends.
class ScratchFile {
public:
    ~ScratchFile() {
#ifdef Q_OS_LINUX
        if (m_fd >= 0) ::close(m_fd);
#endif
    }
    bool create() {
#ifdef Q_OS_LINUX
        m_fd = ::open(QFile::encodeName(QDir::tempPath()).constData(), O_TMPFILE | O_RDWR, 0600);
        if (m_fd >= 0) {
            m_name = QStringLiteral("/proc/self/fd/%1").arg(m_fd);
            if (QFileInfo::exists(m_name)) return true;
            ::close(m_fd);
            m_fd = -1;
        }
#endif
        m_named.setFileTemplate(QDir::tempPath() + QStringLiteral("/trl-XXXXXX.xlsx"));
        if (!m_named.open()) return false;
        m_named.close();
        m_name = m_named.fileName();
        return true;
    }
    QString name() const {
        return m_name;
    }
    QString errorString() const {
        return m_named.errorString();
    }
    // The finished workbook, for reading from its start.
    QIODevice& reopen() {
#ifdef Q_OS_LINUX
        if (m_fd >= 0) {
            ::lseek(m_fd, 0, SEEK_SET);
            m_read.open(m_fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle);
            return m_read;
        }
#endif
        m_named.open();
        return m_named;
    }

private:
    int m_fd = -1;
    QString m_name;
    QTemporaryFile m_named;
    QFile m_read;
};

// Column widths in pixels: as the view shows them; for a table that knows none, wide enough for its
// title and the text of its first row, so dates do not show as "###".
class Layout {
public:
    Layout(const TableSource& t, int cols) {
        for (int c = 0; c < cols; ++c) {
            int px = t.columnWidth(c);
            if (px < 0) {
                const qsizetype chars =
                    qMax(t.cellText(c, 0).size(), t.rows() > 1 ? t.cellText(c, 1).size() : 0);
                px = int(qBound(qsizetype(8), chars + 2, qsizetype(60)) * 7 + 5);
            } else if (px > 0 && t.rows() > 1 && plainTime(t.cellText(c, 1))) {
                px = qMax(px, 110);
            }
            widths.push_back(px);
        }
    }
    QList<int> widths;
};

class Workbook {
public:
    explicit Workbook(const QString& path) {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        m_book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
        if (!m_book) return;
        m_bold = workbook_add_format(m_book);
        format_set_bold(m_bold);
        m_time = workbook_add_format(m_book);
        format_set_num_format(m_time, "dd.mm.yy hh:mm");
        for (int d = 0; d <= kMaxDecimals; ++d) {
            m_numbers[size_t(d)] = workbook_add_format(m_book);
            const QByteArray code = d == 0 ? QByteArray("0") : "0." + QByteArray(d, '0');
            format_set_num_format(m_numbers[size_t(d)], code.constData());
        }
    }
    ~Workbook() {
        if (m_book) workbook_close(m_book); // only after a failure: close() took it otherwise
    }
    bool isOpen() const { return m_book; }

    // A sheet with its title row, column widths, frozen title and autofilter over `dataRows` rows.
    void addSheet(const TableSource& t, const QString& name, const Layout& layout, int dataRows) {
        m_sheet = workbook_add_worksheet(m_book, name.toUtf8().constData());
        if (!m_sheet) m_sheet = workbook_add_worksheet(m_book, nullptr); // a name the format refuses
        if (!m_sheet) {
            check(LXW_ERROR_MEMORY_MALLOC_FAILED);
            return;
        }
        m_row = 0;
        const int cols = int(layout.widths.size());
        for (int c = 0; c < cols; ++c) {
            lxw_row_col_options hidden{};
            hidden.hidden = LXW_TRUE;
            const int px = layout.widths[c];
            check(worksheet_set_column_pixels_opt(m_sheet, lxw_col_t(c), lxw_col_t(c), px > 0 ? px : 64,
                                                  nullptr, px > 0 ? nullptr : &hidden));
        }
        if (cols == 0) return;
        worksheet_freeze_panes(m_sheet, 1, 0);
        check(worksheet_autofilter(m_sheet, 0, 0, lxw_row_t(dataRows), lxw_col_t(cols - 1)));
        writeRow(t, 0, cols, m_bold);
    }

    void writeRow(const TableSource& t, int row, int cols, lxw_format* textFormat = nullptr) {
        if (!m_sheet) return; // the failure is recorded; close() reports it
        for (int c = 0; c < cols; ++c) {
            const QString text = t.cellText(c, row);
            if (text.isEmpty()) continue;
            const auto col = lxw_col_t(c);
            if (!textFormat) {
                if (const auto n = plainNumber(text)) {
                    check(worksheet_write_number(m_sheet, m_row, col, n->value,
                                                 m_numbers[size_t(n->decimals)]));
                    continue;
                }
                if (const auto days = plainTime(text)) {
                    check(worksheet_write_number(m_sheet, m_row, col, *days, m_time));
                    continue;
                }
            }
            // A text stays a text: written as a string, "=1+2" is never a formula.
            const QByteArray utf8 = escapeLiteral(cutToCharacters(text, kCellTextMax)).toUtf8();
            check(worksheet_write_string(m_sheet, m_row, col, utf8.constData(), textFormat));
        }
        ++m_row;
    }

    // Writes the workbook out; false with the reason when anything on the way failed.
    bool close(QString* error) {
        const lxw_error closed = workbook_close(m_book);
        m_book = nullptr;
        if (m_error == LXW_NO_ERROR) m_error = closed;
        if (m_error != LXW_NO_ERROR && error) *error = QString::fromUtf8(lxw_strerror(m_error));
        return m_error == LXW_NO_ERROR;
    }

private:
    lxw_workbook* m_book = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_bold = nullptr;
    lxw_format* m_time = nullptr;
    std::array<lxw_format*, kMaxDecimals + 1> m_numbers{};
    lxw_row_t m_row = 0;
    lxw_error m_error = LXW_NO_ERROR;

    void check(lxw_error e) {
        if (e != LXW_NO_ERROR && m_error == LXW_NO_ERROR) m_error = e;
    }
};

} // namespace

QString XlsxSheetName(const QString& title, int part) {
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    QString name;
    for (QChar ch : title)
        if (!forbidden.contains(ch) && ch.unicode() >= 0x20) name += ch;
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
    // The library writes a file by name and the save must stay atomic: it writes a scratch file, whose
    // bytes then go through the same atomic save as every other form. The save starts only when the
    // workbook is done, so a second save of the same file meanwhile does not meet a half-made one.
    ScratchFile scratch;
    if (!scratch.create()) {
        if (error) *error = scratch.errorString();
        return false;
    }
    {
        Workbook book(scratch.name());
        if (!book.isOpen()) {
            if (error) *error = QStringLiteral("cannot create the workbook");
            return false;
        }
        const int rows = table.rows();
        const int cols = rows > 0 ? qMin(table.columns(), kColumnsMax) : 0;
        const Layout layout(table, cols);
        const int perSheet = qMax(1, sheetRows - 1);
        const int dataRows = qMax(0, rows - 1);
        int part = 1;
        int row = 1;
        do {
            const int onSheet = qMin(perSheet, dataRows - (row - 1));
            book.addSheet(table, XlsxSheetName(title, part), layout, onSheet);
            for (int i = 0; i < onSheet; ++i, ++row)
                book.writeRow(table, row, cols);
            ++part;
        } while (row < rows);
        if (!book.close(error)) return false;
    }
    SafeWriter out(fileName);
    if (!out.open()) {
        if (error) *error = out.errorString();
        return false;
    }
    QIODevice& made = scratch.reopen();
    if (!made.isOpen()) {
        if (error) *error = made.errorString();
        return false;
    }
    while (!made.atEnd()) {
        const QByteArray chunk = made.read(1 << 20);
        if (chunk.isEmpty()) {
            if (error) *error = made.errorString();
            return false;
        }
        out.write(chunk);
    }
    if (!out.commit()) {
        if (error) *error = out.errorString();
        return false;
    }
    return true;
}
