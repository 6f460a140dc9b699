#include "tableexport.h"

#include "dialogs.h"
#include "savefile.h"
#include "xlsxexport.h"

#include <QFileInfo>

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
QString lowerSuffix(const QString& name) {
    const QString base = QFileInfo(name).fileName();
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : base.mid(dot).toLower();
}
} // namespace

QString AddExtensionIfMissing(const QString& name, const QString& ext) {
    return lowerSuffix(name) == ext ? name : name + ext;
}

bool IsTableFileExtension(const QString& name) {
    static const QStringList known = {".txt", ".csv", ".htm", ".html", ".xls", ".doc", ".xlsx"};
    return known.contains(lowerSuffix(name));
}

namespace {
void appendRow(QByteArray& out, const TableSource& t, int row, QByteArray (*cellBytes)(const QString&)) {
    for (int c = 0; c < t.columns(); ++c) {
        if (c) out += '\t';
        out += cellBytes(t.cellText(c, row));
    }
    out += "\r\n";
}
QByteArray plainCell(const QString& s) {
    return s.toUtf8();
}
QByteArray csvCell(const QString& s) {
    bool quote = false;
    for (QChar ch : s)
        if (ch.unicode() <= 0x20 || ch == QLatin1Char('"') || ch.unicode() == 0x7F) {
            quote = true;
            break;
        }
    if (!quote) return s.toUtf8();
    QByteArray q = s.toUtf8();
    q.replace("\"", "\"\"");
    return '"' + q + '"';
}
} // namespace

QByteArray TableToText(const TableSource& table, const QString& title) {
    QByteArray out = title.toUtf8() + "\r\n";
    for (int r = 0; r < table.rows(); ++r)
        appendRow(out, table, r, plainCell);
    return out;
}

QByteArray TableToCsv(const TableSource& table) {
    QByteArray out;
    for (int r = 0; r < table.rows(); ++r)
        appendRow(out, table, r, csvCell);
    return out;
}

QByteArray HtmlEscape(const QString& text) {
    return text.toHtmlEscaped().toUtf8();
}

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
    QByteArray out;
    WriteHtmlHeader(out, title, QStringLiteral("UTF8"));
    out += "<TABLE BORDER=1>\r\n";
    out += "<CAPTION>" + HtmlEscape(title) + "</CAPTION>\r\n";
    for (int r = 0; r < table.rows(); ++r) {
        out += "<TR ALIGN=CENTER>";
        for (int c = 0; c < table.columns(); ++c)
            out += "<TD>" + HtmlEscape(table.cellText(c, r)) + "</TD>";
        out += "</TR>\r\n";
    }
    out += "</TABLE>\r\n";
    out += "</div></body></html>\r\n";
    return out;
}

bool WriteTableFile(const TableSource& table, const QString& fileName, const QString& title,
                    Dialogs& dialogs) {
    const QString ext = lowerSuffix(fileName);
    if (ext == QLatin1String(".xlsx")) {
        // The old file stays when the workbook cannot be written.
        if (WriteXlsxFile(table, fileName, title, nullptr)) return true;
        dialogs.plain(QStringLiteral("Ошибка доступа к файлу !"));
        return false;
    }
    const bool csv = ext == QLatin1String(".csv");
    SafeWriter out(fileName);
    if (!out.open()) {
        if (csv)
            dialogs.error(out.errorString());
        else
            dialogs.plain(QStringLiteral("Ошибка доступа к файлу !"));
        return false;
    }
    if (csv)
        out.write(TableToCsv(table));
    else if (ext == ".htm" || ext == ".html" || ext == ".xls" || ext == ".doc")
        out.write(TableToHtml(table, title));
    else
        out.write(TableToText(table, title));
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

QString TableClipboardText(const TableSource& table) {
    QByteArray out;
    for (int r = 0; r < table.rows(); ++r)
        appendRow(out, table, r, plainCell);
    return QString::fromUtf8(out);
}
