/*
 * Lays out, edits, loads and saves a table in which each data row names one link to a device. Row
 * 0 holds the titles, so row numbers start at 1 and the row functions ignore a row outside that
 * range. An operator's edit passes through NormalizeConnectionCell, which rewrites the cell in a
 * fixed spelling, and ConnectionRowText later joins the cells into one text for parsing. Functions
 * that add or remove a row renumber the rest, so the number column follows the row index. Loading
 * and saving share a tab-separated layout whose field numbers equal the column numbers.
 */
#include "connectionlist.h"

#include "dialogs.h"
#include "inputfile.h"
#include "savefile.h"
#include "textlines.h"
#include "texttable.h"
#include "textutil.h"

namespace {

const QString kAccessWarning = QStringLiteral("Ошибка доступа к файлу  к файлу !");
const QString kNoPort = QStringLiteral("<порт>");
const QString kNoAddress = QStringLiteral("<IP_адрес>");
const QString kNoComNumber = QStringLiteral("COM<номер>");
// The highest serial port number and device number a connection can name.
constexpr int kHighestComNumber = 255, kHighestDeviceNumber = 31;
// The shortest text that can be an IPv4 address ("1.1.1.1").
constexpr int kShortestIpAddress = 7;

// Only A to Z are lowered, by adding 32 to the code, so 'C' (67) becomes 'c' (99). Cyrillic
// letters, as in the placeholders, stay as they are.
QString lowerLatin(QString s) {
    for (QChar& c : s)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + 32);
    return s;
}

// Removes each part wherever it occurs, ignoring case, one part after another in the order given.
QString without(QString s, std::initializer_list<const char*> parts) {
    for (const char* p : parts)
        s.remove(QString::fromUtf8(p), Qt::CaseInsensitive);
    return s;
}

// The title row is not counted; qMax keeps a table without rows at 0 instead of -1.
int dataRows(const TextTable& table) {
    return qMax(0, table.rows() - 1);
}

} // namespace

// In the order of ConnectionColumn; the mark column has an empty title.
QStringList ConnectionList::titles() {
    return {QString(), QStringLiteral("N"), QStringLiteral("Параметры подключения"),
            QStringLiteral("Устр-во"), QStringLiteral("Реверс")};
}

void LayoutConnectionList(TextTable& table) {
    // Only grows the table, to the titles and one data row, so that row 1 exists when it is filled
    // below.
    if (table.rows() < 2) table.setRowCount(2);
    table.setTitles(ConnectionList::titles());
    const int widths[] = {20, 30, 140, 50, 50};
    for (int c = 0; c < ConnectionList::Columns; ++c)
        table.setColWidth(c, widths[c]);
    table.setRowTexts(1, {QStringLiteral("->"), QStringLiteral("1"), QStringLiteral("COM1"),
                          QStringLiteral("1"), QStringLiteral("Нет")});
    // These are the columns that NormalizeConnectionCell knows how to rewrite.
    table.setEditableColumns(
        columnIndexes({ConnectionColumn::Connection, ConnectionColumn::Device, ConnectionColumn::Reverse}));
}

// The digits are checked by hand because toInt alone would also accept surrounding white space. A
// lone sign, an empty text or a number beyond 32 bits, such as "2147483648", gives no value.
std::optional<qint32> ConnectionTextToInt(const QString& text) {
    bool ok = false;
    qsizetype i = 0;
    if (!text.isEmpty() && (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-'))) i = 1;
    if (i >= text.size()) return std::nullopt;
    for (qsizetype k = i; k < text.size(); ++k)
        if (text[k] < QLatin1Char('0') || text[k] > QLatin1Char('9')) return std::nullopt;
    const qint32 v = text.toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return v;
}

// Decides the kind of link in a fixed order: device path, then TCP/IP, then serial port as the
// fallback. For "com 7; 89-22" the phone becomes "8922" and the port 7, giving "COM7; 8922".
QString NormalizeConnectionText(const QString& text) {
    const QString l = lowerLatin(text);
    QString phone;
    if (l.contains(QLatin1Char(';'))) phone = without(ExtractField(l, 2, QLatin1Char(';')), {" ", "-"});
    const auto withPhone = [&phone](const QString& port) {
        return phone.isEmpty() ? port : port + QStringLiteral("; ") + phone;
    };
    // A serial device by its path in place of COMn keeps its case (device names are case-sensitive),
    // whatever words its name holds ("...-chip-..." is no TCP/IP address).
    const QString device = without(ExtractField(text, 1, QLatin1Char(';')), {" "});
    // Must come before the TCP/IP test, which would otherwise claim a path containing "ip".
    if (device.startsWith(QLatin1Char('/'))) return withPhone(device);
    if (l.contains(QLatin1String("tcp")) || l.contains(QLatin1String("ip"))) {
        const QString r = ExtractField(l, 2, QLatin1Char(';'));
        QString a = without(lowerLatin(ExtractField(r, 1, QLatin1Char(':'))), {" ", "<", ">"});
        // The length test alone would let the placeholder through: without its brackets "ip_адрес"
        // has 8 characters. The search for "ip" catches it and puts the placeholder back.
        if (a.size() < kShortestIpAddress || a.contains(QLatin1String("ip"))) a = kNoAddress;
        QString p = without(ExtractField(r, 2, QLatin1Char(':')), {" ", ">", "<"});
        if (p.isEmpty()) p = kNoPort;
        // Going through a number drops leading zeros and a plus sign; the bare word "порт" is no
        // number and becomes the placeholder again.
        if (p != kNoPort) {
            const auto port = ConnectionTextToInt(p);
            p = port ? QString::number(*port) : kNoPort;
        }
        return QStringLiteral("TCP/IP; ") + a + QLatin1Char(':') + p;
    }
    // With "com", blanks and brackets removed only the number should remain. "COM300" is limited
    // to COM255, while "COM<номер>" leaves a word and keeps the placeholder.
    const auto n = ConnectionTextToInt(without(ExtractField(l, 1, QLatin1Char(';')), {" ", "<", ">", "com"}));
    return withPhone(n ? QStringLiteral("COM") + QString::number(qBound(0, *n, kHighestComNumber))
                       : kNoComNumber);
}

// Text that is no number, including an empty cell, becomes "0"; "40" is limited to "31".
QString NormalizeDeviceNumber(const QString& text) {
    const auto n = ConnectionTextToInt(without(text, {" "}));
    return QString::number(n ? qBound(0, *n, kHighestDeviceNumber) : 0);
}

QString NormalizeReverse(const QString& text) {
    return BoolToText(TextToBool(text), BoolStyle::Word);
}

void NormalizeConnectionCell(TextTable& table, int col, int row) {
    // Row 0 is refused so that a title is never normalised.
    if (row < 1 || row >= table.rows()) return;
    const QString cell = table.cell(col, row);
    switch (ConnectionColumn(col)) {
    case ConnectionColumn::Connection:
        table.setCell(col, row, NormalizeConnectionText(cell));
        break;
    case ConnectionColumn::Device:
        table.setCell(col, row, NormalizeDeviceNumber(cell));
        break;
    case ConnectionColumn::Reverse:
        table.setCell(col, row, NormalizeReverse(cell));
        break;
    default:
        break;
    }
}

// The added ";" keeps an empty phone field, so the device number stays in the same position.
// "COM1" with device 5 gives "COM1;;5;Нет", and "COM1; 8922" gives "COM1; 8922;5;Нет".
QString ConnectionRowText(const TextTable& table, int row) {
    QString c = cellAt(table, ConnectionColumn::Connection, row);
    if (!c.contains(QLatin1Char(';'))) c += QLatin1Char(';');
    return c + QLatin1Char(';') + cellAt(table, ConnectionColumn::Device, row) + QLatin1Char(';') +
           cellAt(table, ConnectionColumn::Reverse, row);
}

// The direct and TCP/IP templates pass through NormalizeConnectionText unchanged, so a template
// left unfilled still shows what is to be entered.
QString ConnectionTemplateText(ConnectionTemplate kind) {
    switch (kind) {
    case ConnectionTemplate::ComDirect:
        return kNoComNumber;
    case ConnectionTemplate::ComModem:
        return QStringLiteral("COM<номер>; <номер. тел.>");
    case ConnectionTemplate::Tcp:
        return QStringLiteral("TCP/IP; <IP_адрес>:<порт>");
    }
    return {};
}

void PutConnectionTemplate(TextTable& table, int row, ConnectionTemplate kind) {
    if (row < 1 || row >= table.rows()) return;
    setCellAt(table, ConnectionColumn::Connection, row, ConnectionTemplateText(kind));
}

void RenumberConnectionRows(TextTable& table) {
    for (int r = 1; r < table.rows(); ++r)
        setCellAt(table, ConnectionColumn::Number, r, QString::number(r));
}

bool AddConnectionRow(TextTable& table) {
    if (dataRows(table) >= ConnectionList::MaxRows) return false;
    // Inserting at rows() appends the row; the renumbering then gives it its number.
    table.insertGridRow(table.rows());
    RenumberConnectionRows(table);
    return true;
}

bool DeleteConnectionRow(TextTable& table, int row) {
    // The last remaining data row cannot be deleted.
    if (dataRows(table) <= 1 || row < 1 || row >= table.rows()) return false;
    // The rows below move up by one and would keep their old numbers without the renumbering.
    table.removeGridRow(row);
    RenumberConnectionRows(table);
    return true;
}

bool DeleteAllConnectionRows(TextTable& table, Dialogs& dialogs) {
    if (dataRows(table) <= 1) return false;
    if (dialogs.confirm(QStringLiteral("Действительно требуется удалить все строки ?"),
                        Dialogs::Buttons(Dialogs::Yes) | Dialogs::Cancel) != Dialogs::Yes)
        return false;
    // Two rows remain: the titles and the first data row.
    table.setRowCount(2);
    return true;
}

void MarkConnectionRow(TextTable& table, int row) {
    if (row < 1 || row >= table.rows()) return;
    // One pass sets the new mark and clears the others, so a single row carries "->".
    for (int r = 1; r < table.rows(); ++r)
        setCellAt(table, ConnectionColumn::Mark, r, r == row ? QStringLiteral("->") : QString());
}

ConnectionMenuState ConnectionListMenuState(const TextTable& table, int selectionLeftColumn) {
    ConnectionMenuState s;
    s.valueVisible = selectionLeftColumn == columnIndex(ConnectionColumn::Connection);
    // Agrees with the limit in AddConnectionRow: enabled at 999 data rows, disabled at 1000.
    s.addEnabled = dataRows(table) <= ConnectionList::MaxRows - 1;
    s.deleteEnabled = dataRows(table) > 1;
    return s;
}

// Reads a header line, a count line and then one line per row. The table is not touched until the
// count has proved usable, so a failure leaves the old list in place.
bool LoadConnectionListFile(TextTable& table, const QString& path, Dialogs& dialogs) {
    InputFile file(path);
    if (!file.open()) {
        dialogs.warning(kAccessWarning);
        return false;
    }
    // Only the lines the list is made of are read, each to a bound far beyond any connection text.
    constexpr qsizetype kLineLimit = 1 << 16;
    QByteArray line;
    file.readLine(line, kLineLimit); // the header
    const bool counted = file.readLine(line, kLineLimit);
    const auto count = counted ? ConnectionTextToInt(QString::fromUtf8(line).trimmed()) : std::nullopt;
    // A missing or unreadable count becomes 0 and is refused by the next line.
    const int n = qMin(count.value_or(0), ConnectionList::MaxRows);
    if (n <= 0) return false;
    if (table.columns() < ConnectionList::Columns) table.setColCount(ConnectionList::Columns);
    table.setRowCount(n + 1);
    for (int i = 1; i <= n; ++i) {
        // When the file ends before the announced count, the line is emptied so that the remaining
        // rows do not repeat the text of the previous one.
        if (!file.readLine(line, kLineLimit)) line.clear();
        setCellAt(table, ConnectionColumn::Number, i, QString::number(i));
        // A field of the line stands at the number of its column.
        for (int c = columnIndex(ConnectionColumn::Connection); c <= columnIndex(ConnectionColumn::Reverse);
             ++c)
            table.setCell(c, i, QString::fromUtf8(extractField(line, c, '\t')));
    }
    return true;
}

// Writes the count ahead of the rows because the loader sizes the table from it. The mark column
// is not saved.
bool SaveConnectionListFile(const TextTable& table, const QString& path, Dialogs& dialogs) {
    SafeWriter out(path);
    if (!out.open()) {
        dialogs.warning(kAccessWarning);
        return false;
    }
    out.writeLine(ConnectionList::kFileHeader);
    out.writeLine(QByteArray::number(dataRows(table)));
    for (int r = 1; r < table.rows(); ++r) {
        // The row number takes field 1, which puts the connection in field 2, the number of its
        // column, as the loader expects.
        QByteArray line = QByteArray::number(r);
        for (int c = columnIndex(ConnectionColumn::Connection); c <= columnIndex(ConnectionColumn::Reverse);
             ++c)
            line += '\t' + FieldBytes(table.cell(c, r));
        out.writeLine(line);
    }
    // Success is reported only after the commit; a failure there gives the same warning as a
    // failed open.
    if (!out.commit()) {
        dialogs.warning(kAccessWarning);
        return false;
    }
    return true;
}

namespace {
// Shared by loading and saving, so both dialogs offer the same file type.
Dialogs::FileRequest listRequest() {
    Dialogs::FileRequest req;
    req.filters = {QStringLiteral("Список устройств (*.lst)")};
    req.defaultSuffix = QStringLiteral("lst");
    return req;
}
} // namespace

bool LoadConnectionList(TextTable& table, Dialogs& dialogs) {
    Dialogs::FileRequest req = listRequest();
    req.confirmOverwrite = false;
    if (!dialogs.openFile(req)) return false;
    return LoadConnectionListFile(table, req.fileName, dialogs);
}

bool SaveConnectionList(const TextTable& table, Dialogs& dialogs) {
    Dialogs::FileRequest req = listRequest();
    // A suggested name; the path used for saving is read from the request after the dialog has
    // returned.
    req.fileName = QStringLiteral("Список_устройств.lst");
    if (!dialogs.saveFile(req)) return false;
    return SaveConnectionListFile(table, req.fileName, dialogs);
}
