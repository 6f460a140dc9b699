/*
 * Writes a table as tab-separated text, CSV or HTML, saves it to a file or builds its clipboard
 * text. WriteTableForm is the one writer behind the three forms: it reads cells straight into a
 * byte block, rewrites those that need it and hands full blocks to a ByteSink. The sink decides
 * whether the bytes gather in memory (TableToText, TableToCsv, TableToHtml) or go to a file
 * through SafeWriter, where commit() tells whether the writing succeeded. Workbooks take their own
 * path through WriteXlsxFile.
 */
#include "tableexport.h"

#include "dialogs.h"
#include "savefile.h"
#include "textutil.h"
#include "xlsxexport.h"

#include <QFileInfo>

// The order is shared with ExtensionForFilterIndex, which counts from 1: a new entry must be put
// at the same place in both.
QStringList TableSaveFilters() {
    return {QStringLiteral("Текстовый файл (*.txt)"),     QStringLiteral("Веб-страница HTML (*.htm)"),
            QStringLiteral("Файл MS Excel (*.xls)"),      QStringLiteral("Файл MS Word (*.doc)"),
            QStringLiteral("Текстовый файл CSV (*.csv)"), QStringLiteral("Книга Excel (*.xlsx)")};
}

QString ExtensionForFilterIndex(int index) {
    switch (index) {
    case 2:
        return QStringLiteral(".htm");
    case 3:
        return QStringLiteral(".xls");
    case 4:
        return QStringLiteral(".doc");
    case 5:
        return QStringLiteral(".csv");
    case 6:
        return QStringLiteral(".xlsx");
    default:
        return QStringLiteral(".txt");
    }
}

namespace {
// The folder is cut off first so that a dot in it does not count: "/a.b/report" gives an empty
// text, "Report.CSV" gives ".csv" with its dot.
QString lowerSuffix(const QString& name) {
    const QString base = QFileInfo(name).fileName();
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : base.mid(dot).toLower();
}
} // namespace

QString AddExtensionIfMissing(const QString& name, const QString& ext) {
    return lowerSuffix(name) == ext ? name : name + ext;
}

// TableFormOf answers Text for an unknown extension, so only this list tells a known one from the
// rest; a name without extension is not in it.
bool IsTableFileExtension(const QString& name) {
    static const QStringList known = {".txt", ".csv", ".htm", ".html", ".xls", ".doc", ".xlsx"};
    return known.contains(lowerSuffix(name));
}

namespace {

// Pieces handed to the sink: large enough that writing costs little, small enough that a table of a
// million rows never stands in memory as one text.
constexpr qsizetype kBlock = qsizetype(1) << 20;

class MemorySink : public ByteSink {
public:
    bool write(const QByteArray& bytes) override {
        text += bytes;
        return true;
    }
    QByteArray text;
};

class SafeWriterSink : public ByteSink {
public:
    explicit SafeWriterSink(SafeWriter& file) : m_file(file) {}
    bool write(const QByteArray& bytes) override {
        m_file.write(bytes);
        return true; // a failed write shows at the commit, which keeps the old file
    }

private:
    SafeWriter& m_file;
};

// True for a blank, tab, line break or other control byte, and for the double quote. The cast
// matters where char is signed: the bytes of Cyrillic letters in UTF-8 would be negative there and
// pass as <= 0x20.
bool needsQuotes(QByteArrayView cell) {
    for (const char c : cell)
        if (quint8(c) <= 0x20 || c == '"' || c == 0x7F) return true;
    return false;
}

// A spreadsheet takes a cell that starts with one of these as a formula (=HYPERLINK(...), @A1, +1+2);
// numbers such as -0.5, the "-" of an increment without base and the "->" that marks the current row
// (the program's own text, which no spreadsheet can run) stay as they are.
bool looksLikeFormula(QByteArrayView cell) {
    if (cell.isEmpty()) return false;
    const char c = cell[0];
    if (c != '=' && c != '+' && c != '-' && c != '@') return false;
    return cell != "-" && cell != "->" && !TextToNumber(cell);
}

// Example: a"b is written as "a""b", and =a"b as "'=a""b", the apostrophe standing inside the
// quotes.
void appendCsvCell(QByteArray& out, QByteArrayView cell) {
    const bool guard = looksLikeFormula(cell);
    if (!needsQuotes(cell)) {
        if (guard) out += '\'';
        out += cell;
        return;
    }
    out += guard ? QByteArrayView("\"'") : QByteArrayView("\"");
    // Inner double quotes doubled, the runs between them copied whole.
    for (qsizetype q; (q = cell.indexOf('"')) >= 0; cell = cell.sliced(q + 1)) {
        out += cell.first(q + 1);
        out += '"';
    }
    out += cell;
    out += '"';
}

bool needsHtmlEscape(QByteArrayView text) {
    for (const char c : text)
        if (c == '<' || c == '>' || c == '&' || c == '"') return true;
    return false;
}

// Copies plain runs whole and replaces the character that ends each: a<b gives a&lt;b. Searching
// byte by byte works in UTF-8, whose multi-byte letters hold no byte below 0x80.
void appendHtmlEscaped(QByteArray& out, QByteArrayView text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* q = p;
        while (q < end && *q != '<' && *q != '>' && *q != '&' && *q != '"')
            ++q;
        out.append(p, q - p);
        if (q == end) break;
        switch (*q) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        default:
            out += "&quot;";
        }
        p = q + 1;
    }
}

} // namespace

TableForm TableFormOf(const QString& fileName) {
    const QString ext = lowerSuffix(fileName);
    if (ext == QLatin1String(".csv")) return TableForm::Csv;
    if (ext == QLatin1String(".htm") || ext == QLatin1String(".html") || ext == QLatin1String(".xls") ||
        ext == QLatin1String(".doc"))
        return TableForm::Html;
    return TableForm::Text;
}

bool WriteTableForm(const TableSource& table, TableForm form, const QString& title, ByteSink& out) {
    QByteArray block;
    // The extra 64 KiB take the row that carries the block past kBlock, since the size is checked
    // only between rows; a longer row makes the block grow.
    block.reserve(kBlock + (qsizetype(64) << 10));
    // An empty block counts as written, so a CSV table without rows succeeds without a call to the
    // sink.
    const auto flush = [&] {
        const bool ok = block.isEmpty() || out.write(block);
        block.resize(0); // keeps the room for the next piece
        return ok;
    };
    if (form == TableForm::Text) {
        block += title.toUtf8();
        block += "\r\n";
    } else if (form == TableForm::Html) {
        WriteHtmlHeader(block, title, QStringLiteral("UTF8"));
        block += "<TABLE BORDER=1>\r\n";
        block += "<CAPTION>" + HtmlEscape(title) + "</CAPTION>\r\n";
    }
    const std::unique_ptr<CellReader> cells = table.cellReader();
    const int rows = table.rows(), columns = table.columns();
    // Each cell is read straight into the block; the rare cell that needs quotes, escapes or the
    // apostrophe is taken out again and written anew.
    QByteArray cell;
    for (int r = 0; r < rows; ++r) {
        if (form == TableForm::Html)
            block +=
                columns > 0 ? QByteArrayView("<TR ALIGN=CENTER><TD>") : QByteArrayView("<TR ALIGN=CENTER>");
        for (int c = 0; c < columns; ++c) {
            if (c) block += form == TableForm::Html ? QByteArrayView("</TD><TD>") : QByteArrayView("\t");
            const qsizetype at = block.size();
            cells->append(c, r, block);
            // A view into the block, not a copy: an insert, append or truncate below may make it
            // stale, so what is needed from it is taken beforehand.
            const QByteArrayView written(block.constData() + at, block.size() - at);
            if (form == TableForm::Csv && (looksLikeFormula(written) || needsQuotes(written))) {
                if (!written.contains('"')) {
                    // The common case, a blank in the text: quotes (and apostrophe) put around it in place.
                    const bool quote = needsQuotes(written), guard = looksLikeFormula(written);
                    // At least one of the two flags holds here, so without quotes it is the
                    // apostrophe: a b becomes "a b", =A1 becomes '=A1, and = A1 becomes "'= A1".
                    block.insert(at, quote ? (guard ? QByteArrayView("\"'") : QByteArrayView("\""))
                                           : QByteArrayView("'"));
                    if (quote) block += '"';
                } else {
                    cell = written.toByteArray();
                    block.truncate(at);
                    appendCsvCell(block, cell);
                }
            } else if (form == TableForm::Html && (looksLikeFormula(written) || needsHtmlEscape(written))) {
                cell = written.toByteArray();
                block.truncate(at);
                // The apostrophe goes in ahead of the escaped text and is not escaped itself: =A&B
                // gives '=A&amp;B.
                if (looksLikeFormula(cell)) block += '\'';
                appendHtmlEscaped(block, cell);
            }
        }
        if (form == TableForm::Html && columns > 0) block += QByteArrayView("</TD>");
        block += form == TableForm::Html ? "</TR>\r\n" : "\r\n";
        // A sink that refuses a piece ends the writing here, with the closing tags left out.
        if (block.size() >= kBlock && !flush()) return false;
    }
    if (form == TableForm::Html) {
        block += "</TABLE>\r\n";
        block += "</div></body></html>\r\n";
    }
    return flush();
}

// MemorySink never refuses a piece, so the result of WriteTableForm needs no check here, nor in
// TableToCsv and TableToHtml.
QByteArray TableToText(const TableSource& table, const QString& title) {
    MemorySink sink;
    WriteTableForm(table, TableForm::Text, title, sink);
    return sink.text;
}

QByteArray TableToCsv(const TableSource& table) {
    MemorySink sink;
    WriteTableForm(table, TableForm::Csv, QString(), sink);
    return sink.text;
}

QByteArray HtmlEscape(const QString& text) {
    return text.toHtmlEscaped().toUtf8();
}

// Leaves the body open: the caller adds the contents and the closing tags. The charset is only
// declared here, so the caller must write its bytes in that encoding.
void WriteHtmlHeader(QByteArray& out, const QString& title, const QString& charset) {
    out += "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n";
    out += "<html>\r\n";
    out += "<head>\r\n";
    out += "<meta content=\"text/html; charset=" + charset.toUtf8() + "\" http-equiv=\"content-type\">\r\n";
    out += "<title>" + HtmlEscape(title) + "</title>\r\n";
    out += "</head>\r\n";
    out += "<body>\r\n";
}

QByteArray TableToHtml(const TableSource& table, const QString& title) {
    MemorySink sink;
    WriteTableForm(table, TableForm::Html, title, sink);
    return sink.text;
}

bool WriteTableFile(const TableSource& table, const QString& fileName, const QString& title,
                    Dialogs& dialogs) {
    const QString ext = lowerSuffix(fileName);
    // Taken out first because TableFormOf knows no workbook and would choose plain text.
    if (ext == QLatin1String(".xlsx")) {
        // The old file stays when the workbook cannot be written.
        if (WriteXlsxFile(table, fileName, title, nullptr)) return true;
        dialogs.plain(QStringLiteral("Ошибка доступа к файлу !"));
        return false;
    }
    const TableForm form = TableFormOf(fileName);
    const bool csv = form == TableForm::Csv;
    SafeWriter out(fileName);
    if (!out.open()) {
        if (csv)
            dialogs.error(out.errorString());
        else
            dialogs.plain(QStringLiteral("Ошибка доступа к файлу !"));
        return false;
    }
    SafeWriterSink sink(out);
    // The result says nothing here, as SafeWriterSink accepts every piece; commit() below gives
    // the outcome.
    WriteTableForm(table, form, title, sink);
    if (!out.commit()) {
        // The old file, if any, is still there; the new one was not written.
        if (csv)
            dialogs.error(out.errorString());
        else
            dialogs.plain(QStringLiteral("Ошибка доступа к файлу !"));
        return false;
    }
    return true;
}

// Cells go in as they are, without quotes, escapes or apostrophe. The text is gathered as UTF-8,
// the form in which CellReader appends, and converted once at the end.
QString TableClipboardText(const TableSource& table) {
    const std::unique_ptr<CellReader> cells = table.cellReader();
    QByteArray out;
    for (int r = 0; r < table.rows(); ++r) {
        for (int c = 0; c < table.columns(); ++c) {
            if (c) out += '\t';
            cells->append(c, r, out);
        }
        out += "\r\n";
    }
    return QString::fromUtf8(out);
}
