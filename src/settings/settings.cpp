/*
 * Keeps the program's settings in a small text file whose meaning depends on line order:
 * WriteSettings puts out 18 lines, and ReadSettings takes the first 17 back in the same order
 * through LineReader, so the two have to change together. Column flags pass through kColumnOfFlag,
 * which maps file order to table columns, and waits pass through WaitTimes::set, which clamps
 * them. AppSettings carries state between the calls: once ReadSettings has set FileUnreadable in
 * it, WriteSettings refuses to write.
 */
#include "settings.h"

#include "dialogs.h"
#include "inputfile.h"
#include "savefile.h"
#include "textutil.h"

#include <QFileInfo>
#include <QStringList>

namespace {

// The index is the flag's place in the file, the value its table column. The values are a
// permutation of 2 to 16, so subtracting 2 gives a valid, unique index into ColumnChecks.
// Reordering the entries changes the meaning of files already written.
constexpr int kColumnOfFlag[ColumnFlags::kCount] = {2, 3, 6, 9, 10, 11, 12, 13, 14, 15, 16, 4, 5, 7, 8};

const char* const kFirstLine = "**************** Файл настроек ****************";
const char* const kConnectionHeader = "Параметры соединения по умолчанию:";
const char* const kWaitsHeader = "Время ожидания перед запросом ответа (первичное / повторное), мс:";
const char* const kComHeader = "COM порт:";
const char* const kModemHeader = "Модем:";
const char* const kTcpHeader = "TCP/IP:";
const char* const kTemplatesHeader = "Наименование шаблонов:";
const char* const kLastLine = "**************** Конец файла ****************";

// Lines of the file by position; reading past the end gives empty lines. Only the lines the file is made
// of are read, each to a bound, so a huge or endless file costs no more than a proper one.
class LineReader {
public:
    explicit LineReader(InputFile& file) : m_file(file) {}
    QString next() {
        QByteArray line;
        // Past the bound or on a failed read the result is an empty string, the same as for an
        // empty line, so callers treat both alike.
        if (m_count >= kLinesRead || !m_file.readLine(line, kLineLimit)) return QString();
        if (m_count++ == 0 && line.startsWith("\xEF\xBB\xBF")) line.remove(0, 3);
        return QString::fromUtf8(line);
    }

private:
    static constexpr int kLinesRead = 17; // the last line is not read
    static constexpr qsizetype kLineLimit = 1 << 16;
    InputFile& m_file;
    int m_count = 0;
};

std::optional<int> decimal(const QString& line) {
    bool ok = false;
    const int v = line.toInt(&ok, 10);
    return ok ? std::optional<int>(v) : std::nullopt;
}

} // namespace

int ColumnOfFlag(int flag) {
    return flag >= 0 && flag < ColumnFlags::kCount ? kColumnOfFlag[flag] : -1;
}

QString ColumnFlagsToText(const ColumnFlags& flags) {
    QString out;
    for (int k = 0; k < ColumnFlags::kCount; ++k)
        out += flags[k] ? QStringLiteral("1;") : QStringLiteral("0;");
    return out;
}

ColumnFlags TextToColumnFlags(const QString& text) {
    ColumnFlags flags;
    for (int k = 0; k < ColumnFlags::kCount; ++k)
        flags[k] = TextToBool(ExtractField(text, k + 1, u';'));
    return flags;
}

// Goes from check items to file order: for flag 4 the table gives column 10, so checks[8] is
// taken.
ColumnFlags ReadColumnChecks(const ColumnChecks& checks) {
    ColumnFlags flags;
    for (int k = 0; k < ColumnFlags::kCount; ++k)
        flags[k] = checks[size_t(kColumnOfFlag[k] - 2)];
    return flags;
}

// The inverse of ReadColumnChecks: flag 4 goes to checks[8], and a round trip returns the same
// flags.
ColumnChecks ApplyColumnChecks(const ColumnFlags& flags) {
    ColumnChecks checks{};
    for (int k = 0; k < ColumnFlags::kCount; ++k)
        checks[size_t(kColumnOfFlag[k] - 2)] = flags[k];
    return checks;
}

const WaitRange& waitRange(Wait w) {
    // Rows follow the order of Wait, because the enum value is the index. The third number of each
    // row repeats the starting value in WaitTimes::ms, so a change belongs in both.
    static const WaitRange ranges[6] = {{20, 5000, 50, 50},   {5, 2000, 10, 5},      {100, 5000, 500, 1000},
                                        {50, 2000, 100, 500}, {100, 5000, 300, 800}, {50, 2000, 50, 200}};
    return ranges[int(w)];
}

void WaitTimes::set(Wait w, int value) {
    const WaitRange& r = waitRange(w);
    // A value out of range is moved to the nearer limit, not refused: for COM1, 10 becomes 20 and
    // 9000 becomes 5000.
    ms[size_t(w)] = qBound(r.minimum, value, r.maximum);
}

MeterConnection BuiltInConnection() {
    return ParseConnection(QString::fromUtf8(kBuiltInConnection)).value_or(MeterConnection{});
}

QString ReportMenuCaption(const QString& templateName) {
    return QStringLiteral("Сохранить в файл ") + templateName;
}

bool ReadSettings(const QString& path, AppSettings& s, Dialogs& dialogs, MissingSettings missing) {
    InputFile file(path);
    if (!file.open()) {
        if (QFileInfo::exists(path)) {
            // The operator's settings are in there (waits, templates, columns, the default connection);
            // writing defaults over them would lose them for good.
            s.FileUnreadable = true;
            dialogs.warning(QStringLiteral("Ошибка доступа к файлу  к файлу настроек!\n"
                                           "Файл оставлен без изменений: настройки этого сеанса в него "
                                           "не будут записаны."));
            return false;
        }
        dialogs.warning(QStringLiteral("Ошибка доступа к файлу  к файлу настроек!"));
        // Nothing has been read, so the values the caller passed in are what gets written, and the
        // result stays false even when this write succeeds.
        if (missing == MissingSettings::Write) WriteSettings(path, s, dialogs);
        return false;
    }
    LineReader in(file);

    in.next();
    s.Columns = TextToColumnFlags(in.next());
    in.next();

    const QString connection = in.next();
    // An empty line is normal here: WriteSettings leaves one while no connection is set, so no
    // warning is given.
    if (connection.isEmpty()) {
        s.DefaultConnection = BuiltInConnection();
    } else {
        QString error;
        if (const auto c = ParseConnection(connection, &error)) {
            s.DefaultConnection = *c;
        } else {
            // A line we cannot read must not stop the program: say which line it was and go on with the
            // built-in connection, which is written back at the end.
            s.DefaultConnection = BuiltInConnection();
            // The three texts go into a single arg() call, so a %1 or %2 inside the operator's
            // line is shown as it is and not replaced.
            dialogs.warning(
                QStringLiteral("Параметры соединения по умолчанию в файле настроек не распознаны:\n"
                               "\"%1\" (%2).\nВзяты параметры %3.")
                    .arg(connection, error, QString::fromUtf8(kBuiltInConnection)));
        }
    }
    in.next();

    // The order has to match WriteSettings, because each section is tried once, against the next
    // line of the file.
    const struct {
        const char* header;
        Wait first, second;
    } sections[3] = {{kComHeader, Wait::COM1, Wait::COM2},
                     {kModemHeader, Wait::Modem1, Wait::Modem2},
                     {kTcpHeader, Wait::TCP1, Wait::TCP2}};
    for (const auto& sec : sections) {
        // A mismatch uses up this one line and leaves the section's waits as they were. A file
        // that ends after the flags thus keeps all six waits, since an empty line matches no
        // header.
        if (in.next() != QString::fromUtf8(sec.header)) continue;
        const auto first = decimal(in.next());
        const auto second = first ? decimal(in.next()) : std::nullopt;
        // The two waits are taken as a pair: if either number is bad, both get their fallback. A
        // modem section with "500" and "abc" gives 1000 and 500.
        if (first && second) {
            s.Waits.set(sec.first, *first);
            s.Waits.set(sec.second, *second);
        } else {
            s.Waits.set(sec.first, waitRange(sec.first).fallback);
            s.Waits.set(sec.second, waitRange(sec.second).fallback);
        }
    }

    if (in.next() == QString::fromUtf8(kTemplatesHeader)) {
        const QString name1 = in.next();
        s.TemplateName1 = name1.isEmpty() ? QStringLiteral("Форма_1") : name1;
        const QString name2 = in.next();
        // The comparison uses the first name after its own substitution, so an empty line followed
        // by "Форма_1" gives "Форма_1" and "Форма_2".
        s.TemplateName2 = !name2.isEmpty() && name2 != s.TemplateName1 ? name2 : QStringLiteral("Форма_2");
    }
    return true;
}

bool WriteSettings(const QString& path, const AppSettings& s, Dialogs& dialogs) {
    // No message here: ReadSettings has already warned when it set the flag.
    if (s.FileUnreadable) return false;
    SafeWriter out(path, SafeWriter::RegularOnly);
    bool ok = out.open();
    if (ok) {
        auto line = [&out](const QString& text) { out.writeLine(text.toUtf8()); };
        line(QString::fromUtf8(kFirstLine));
        line(ColumnFlagsToText(s.Columns));
        line(QString::fromUtf8(kConnectionHeader));
        line(DescribeConnection(s.DefaultConnection));
        line(QString::fromUtf8(kWaitsHeader));
        line(QString::fromUtf8(kComHeader));
        line(QString::number(s.Waits[Wait::COM1]));
        line(QString::number(s.Waits[Wait::COM2]));
        line(QString::fromUtf8(kModemHeader));
        line(QString::number(s.Waits[Wait::Modem1]));
        line(QString::number(s.Waits[Wait::Modem2]));
        line(QString::fromUtf8(kTcpHeader));
        line(QString::number(s.Waits[Wait::TCP1]));
        line(QString::number(s.Waits[Wait::TCP2]));
        line(QString::fromUtf8(kTemplatesHeader));
        line(s.TemplateName1);
        line(s.TemplateName2);
        line(QString::fromUtf8(kLastLine));
        ok = out.commit();
    }
    // A write that fails half-way leaves the previous file in place, so it is reported like one that
    // could not start.
    if (!ok) dialogs.warning(QStringLiteral("Ошибка доступа к файлу  к файлу настроек !"));
    return ok;
}
