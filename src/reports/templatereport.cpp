#include "templatereport.h"

#include "clock.h"
#include "dialogs.h"
#include "inputfile.h"
#include "readingtime.h"
#include "savefile.h"
#include "shell.h"
#include "textutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <array>
#include <cmath>

namespace {

// Columns of the readings table the report reads.
constexpr int kTimeColumn = 2, kVolumeColumn = 3, kReverseColumn = 6, kRunHoursColumn = 9;
// "tablev(...)" may list columns 1 to 14, and at most 14 of them.
constexpr int kMaxListed = 14, kLastListedColumn = 14;

// The placeholders in the order they are tried at each position of a line: a longer word sharing its
// beginning with a shorter one comes first ("startvr" before "startv").
enum Placeholder {
    Client,
    MeterNumber,
    Diameter,
    Address,
    StartPeriod,
    EndPeriod,
    StartReverse,
    EndReverse,
    DiffReverse,
    StartVolume,
    EndVolume,
    DiffVolume,
    StartRunHours,
    EndRunHours,
    DiffRunHours,
    ReportTime,
    PlaceholderCount
};
constexpr std::array<QByteArrayView, PlaceholderCount> kWords = {
    "client", "priborn", "pribord", "adres", "startperiod", "endperiod", "startvr", "endvr",
    "difvr",  "startv",  "endv",    "difv",  "startw",      "stopw",     "difw",    "treport"};

const QHash<char32_t, char>& windows1251() {
    // Built from Qt's own code page, so that the report agrees byte for byte with what the system calls
    // windows-1251. Should the code page be missing, every letter beyond ASCII is written as a character
    // reference, which browsers show just the same.
    static const QHash<char32_t, char> table = [] {
        QHash<char32_t, char> t;
        QStringDecoder decoder("windows-1251");
        if (!decoder.isValid()) return t;
        for (int b = 0x80; b <= 0xFF; ++b) {
            const char byte = char(b);
            const QString s = decoder.decode(QByteArrayView(&byte, 1));
            if (s.size() == 1 && s[0] != QChar::ReplacementCharacter) t.insert(s[0].unicode(), byte);
        }
        return t;
    }();
    return table;
}

QString cell(const TableSource& table, int col, int row) {
    return col < table.columns() ? table.cellText(col, row) : QString();
}

// The data rows with the smallest and the largest time; on equal times the upper row wins. Rows whose
// time cannot be read take no part; when no row can be read, the first and last rows stand in.
std::pair<int, int> firstAndLastRows(const TableSource& readings) {
    int first = -1, last = -1;
    qint64 firstTime = 0, lastTime = 0;
    for (int r = 1; r < readings.rows(); ++r) {
        const auto t = ReadingTime::parseMinutes(cell(readings, kTimeColumn, r));
        if (!t) continue;
        if (first < 0 || *t < firstTime) {
            first = r;
            firstTime = *t;
        }
        if (last < 0 || *t > lastTime) {
            last = r;
            lastTime = *t;
        }
    }
    if (first < 0) return {1, readings.rows() - 1};
    return {first, last};
}

// A number cell as the report prints it: 1234,50 gives 1234.5. A cell that is not a number is printed
// as it stands.
struct NumberCell {
    std::optional<double> value;
    QByteArray text;
};
NumberCell numberCell(const TableSource& readings, int col, int row) {
    const QString t = cell(readings, col, row);
    const auto v = TextToNumber(t);
    return {v, v ? numberToUtf8(*v) : ReportText(t)};
}
QByteArray difference(const NumberCell& start, const NumberCell& end, int decimals) {
    if (!start.value || !end.value) return QByteArrayLiteral("-");
    return numberToUtf8(RoundDifference(*end.value - *start.value, decimals));
}

// The column list of the first line holding "tablev" (case-sensitive): the text after the first "("
// following the word, up to the next ")" or the end of the line.
QByteArray tableList(const QList<QByteArray>& lines) {
    for (const QByteArray& line : lines) {
        const qsizetype word = line.indexOf("tablev");
        if (word < 0) continue;
        const qsizetype open = line.indexOf('(', word + 6);
        if (open < 0) return {};
        const qsizetype close = line.indexOf(')', open + 1);
        return line.mid(open + 1, close < 0 ? -1 : close - open - 1);
    }
    return {};
}

// Columns 1..14 named by the list, in its order; an empty element ends the list, anything else that is
// not such a number gives nothing.
QList<int> listedColumns(const QByteArray& list) {
    QList<int> cols;
    const QList<QByteArray> elements = list.split(',');
    for (qsizetype i = 0; i < elements.size() && i < kMaxListed; ++i) {
        const QByteArray e = elements[i].trimmed();
        if (e.isEmpty()) break;
        bool ok = false;
        const int n = e.toInt(&ok);
        if (ok && n >= 1 && n <= kLastListedColumn) cols << n;
    }
    return cols;
}

QByteArray tableRows(const TableSource& readings, const QList<int>& cols) {
    // The placeholder stands inside a cell of the template's table, so the rows begin by closing it.
    QByteArray rows = "</td></tr>";
    for (int r = 1; r < readings.rows(); ++r) {
        rows += "<tr>";
        for (int c : cols)
            rows += "<td style=\"text-align: center;\">" + ReportText(cell(readings, c, r)) + "</td>";
        rows += "</tr>";
    }
    return rows;
}

bool startsWithAt(const QByteArray& lowerLine, qsizetype pos, QByteArrayView word) {
    return QByteArrayView(lowerLine).sliced(pos).startsWith(word);
}

} // namespace

QByteArray ReportText(const QString& text) {
    const auto& table = windows1251();
    QByteArray out;
    out.reserve(text.size() + 8);
    for (char32_t c : text.toHtmlEscaped().toUcs4()) {
        if (c < 0x80) {
            out += char(c);
        } else if (const auto it = table.constFind(c); it != table.constEnd()) {
            out += *it;
        } else {
            out += "&#" + QByteArray::number(quint32(c)) + ';';
        }
    }
    return out;
}

double RoundDifference(double difference, int decimals) {
    const double scale = decimals == 2 ? 100.0 : 10.0;
    // The cells hold decimal texts, so their difference is meant decimally: 100.15 - 100.00 is 0.15,
    // an exact half, not the 0.150000000000006 of binary arithmetic. Settle the binary noise first.
    const double scaled = std::round(difference * scale * 1e6) / 1e6;
    return roundHalfEven(scaled) / scale + 0.0;
}

bool CheckReportPreconditions(const TableSource& readings, const ReportMeter& meter,
                              const QString& templatePath, Dialogs& dialogs) {
    if (readings.rows() - 1 < 2) {
        dialogs.error(QStringLiteral("Отсутствуют данные, необходимые для формирования отчета."));
        return false;
    }
    if (!QFileInfo(templatePath).isFile()) {
        dialogs.error(
            QStringLiteral("Для формирования отчета обязательно наличие файла-шаблона,\nна основании "
                           "которого формируется отчет.\nОпределено, что файл-шаблон <") +
            QDir::toNativeSeparators(templatePath) + QStringLiteral(">\nотсутствует."));
        return false;
    }
    if (meter.client.isEmpty() || meter.meter.isEmpty()) {
        dialogs.error(
            QStringLiteral("Для формирования отчета предварительно\nнеобходимо выбрать клиента, для "
                           "которого\nдолжен формироваться отчет!"));
        return false;
    }
    return true;
}

std::optional<QList<QByteArray>> ReadTemplateLines(const QString& templatePath, Dialogs& dialogs) {
    // A report form is a page of HTML of a few kilobytes. Every line of it is kept and copied into the
    // report, which costs far more than the line's bytes, so a file beyond this is refused as no form.
    constexpr qint64 kTemplateLimit = qint64(1) << 20;
    InputFile file(templatePath);
    QList<QByteArray> lines;
    bool ok = file.open() && file.size() <= kTemplateLimit;
    if (ok) {
        for (QByteArray line; file.readLine(line);)
            lines << line;
        ok = !file.failed();
    }
    if (!ok) {
        dialogs.error(QStringLiteral(
            "Ошибка доступа к файлу  к файлу-шаблону отчета!\nФормирование отчета не возможно."));
        return std::nullopt;
    }
    if (lines.isEmpty()) lines << QByteArray();
    return lines;
}

QList<QByteArray> FillTemplate(const QList<QByteArray>& templateLines, const TableSource& readings,
                               const ReportMeter& meter, const QDateTime& now) {
    const auto [first, last] = firstAndLastRows(readings);
    const NumberCell startVr = numberCell(readings, kReverseColumn, first);
    const NumberCell endVr = numberCell(readings, kReverseColumn, last);
    const NumberCell startV = numberCell(readings, kVolumeColumn, first);
    const NumberCell endV = numberCell(readings, kVolumeColumn, last);
    const NumberCell startW = numberCell(readings, kRunHoursColumn, first);
    const NumberCell stopW = numberCell(readings, kRunHoursColumn, last);

    std::array<QByteArray, PlaceholderCount> values;
    values[Client] = ReportText(meter.client);
    values[MeterNumber] = ReportText(meter.meter);
    values[Diameter] = ReportText(meter.diameter);
    values[Address] = ReportText(meter.address);
    values[StartPeriod] = ReportText(cell(readings, kTimeColumn, first));
    values[EndPeriod] = ReportText(cell(readings, kTimeColumn, last));
    values[StartReverse] = startVr.text;
    values[EndReverse] = endVr.text;
    values[DiffReverse] = difference(startVr, endVr, 1);
    values[StartVolume] = startV.text;
    values[EndVolume] = endV.text;
    values[DiffVolume] = difference(startV, endV, 1);
    values[StartRunHours] = startW.text;
    values[EndRunHours] = stopW.text;
    values[DiffRunHours] = difference(startW, stopW, 2);
    values[ReportTime] = now.toString(QStringLiteral("dd.MM.yy hh:mm")).toLatin1();

    const QByteArray list = tableList(templateLines);
    const QByteArray tablePlaceholder = list.isEmpty() ? QByteArray() : ("tablev(" + list + ")").toLower();
    QByteArray rows;
    bool rowsBuilt = false;

    // One pass over each line: what is inserted is never searched again, so a client called "Difv" or
    // an address holding "tablev(2)" is printed as written and cannot change the page.
    QList<QByteArray> out;
    out.reserve(templateLines.size());
    for (const QByteArray& line : templateLines) {
        const QByteArray lower = line.toLower(); // ASCII only: the Cyrillic bytes stay as they are
        QByteArray result;
        result.reserve(line.size());
        qsizetype pos = 0;
        while (pos < line.size()) {
            int found = -1;
            for (int k = 0; k < PlaceholderCount && found < 0; ++k)
                if (startsWithAt(lower, pos, kWords[k])) found = k;
            if (found >= 0) {
                result += values[found];
                pos += kWords[found].size();
            } else if (!tablePlaceholder.isEmpty() && startsWithAt(lower, pos, tablePlaceholder)) {
                if (!rowsBuilt) {
                    rows = tableRows(readings, listedColumns(list));
                    rowsBuilt = true;
                }
                result += rows;
                pos += tablePlaceholder.size();
            } else {
                result += line[pos++];
            }
        }
        out << result;
    }
    return out;
}

bool WriteReportFile(const QString& path, const QList<QByteArray>& lines, Dialogs& dialogs) {
    SafeWriter out(path);
    bool ok = out.open();
    if (ok) {
        for (const QByteArray& line : lines)
            out.writeLine(line);
        ok = out.commit();
    }
    // A failed commit leaves any earlier file in place and writes nothing, so it is reported the same way.
    if (!ok) dialogs.error(QStringLiteral("Ошибка доступа к файлу  отчета !"));
    return ok;
}

bool WriteTemplateReportTo(const TableSource& readings, const ReportMeter& meter, const QString& templatePath,
                           const QString& outPath, Dialogs& dialogs, const Clock& clock) {
    if (!CheckReportPreconditions(readings, meter, templatePath, dialogs)) return false;
    const auto lines = ReadTemplateLines(templatePath, dialogs);
    if (!lines) return false;
    return WriteReportFile(outPath, FillTemplate(*lines, readings, meter, clock.now()), dialogs);
}

bool WriteTemplateReport(const TableSource& readings, const ReportMeter& meter, const QString& templatePath,
                         Dialogs& dialogs, Shell& shell, const Clock& clock, bool openAfterWriting) {
    if (!CheckReportPreconditions(readings, meter, templatePath, dialogs)) return false;
    const auto lines = ReadTemplateLines(templatePath, dialogs);
    if (!lines) return false;
    const QList<QByteArray> report = FillTemplate(*lines, readings, meter, clock.now());

    Dialogs::FileRequest request;
    request.title = QStringLiteral("Сохранить файл отчета как");
    request.filters = {QStringLiteral("Файл отчета HTM (*.htm)")};
    request.defaultSuffix = QStringLiteral("htm");
    request.confirmOverwrite = true;
    if (!dialogs.saveFile(request)) return false;
    QString path = request.fileName;
    // As the dialog itself does: a name typed without an extension gets the report's.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".htm");

    if (!WriteReportFile(path, report, dialogs)) return false;
    if (openAfterWriting) shell.openDocument(path);
    return true;
}
