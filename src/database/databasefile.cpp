#include "databasefile.h"

#include "clock.h"
#include "dialogs.h"
#include "savefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

void ScrambleLine(QByteArray& line) {
    for (char& c : line) c = char(quint8(c) + DatabaseFile::kScrambleShift);
}

void UnscrambleLine(QByteArray& line) {
    for (char& c : line) c = char(quint8(c) - DatabaseFile::kScrambleShift);
}

namespace {
// A stored text may hold a control character (typed or imported); a tab or line break inside a field
// would tear the line apart on reading, so control characters are written as blanks.
void appendField(QByteArray& out, QByteArrayView text) {
    out.append('\t');
    const qsizetype at = out.size();
    out.append(text);
    char* p = out.data() + at;
    for (const char* e = out.constData() + out.size(); p != e; ++p)
        if (quint8(*p) < 0x20) *p = ' ';
}
} // namespace

static void appendLine(QByteArray& line, int number, const TDataRecord& r);

static void appendLine(QByteArray& line, int number, const TDataRecord& r) {
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, "%d", number);
    line.append(digits, n);
    appendField(line, r.Client);
    appendField(line, r.Address);
    appendField(line, r.MeterNumber.view());
    appendField(line, r.Diameter.view());
    appendField(line, r.RunHours.view());
    appendField(line, r.ReadingTime.view());
    appendField(line, r.Volume.view());
    appendField(line, r.ReverseVolume.view());
    appendField(line, r.Note);
}

QByteArray ComposeDatabaseLine(int number, const TDataRecord& r) {
    QByteArray line;
    appendLine(line, number, r);
    return line;
}

void ParseDatabaseLine(TDataBD& db, QByteArrayView line) {
    TDataRecord r;
    for (int f = 0; f < 9; ++f) r.setText(Field(f), extractField(line, f + 2, '\t'));
    db.Records.push_back(std::move(r));
    db.changed();
}

FileResult WriteDatabaseFile(const QString& path, const TDataBD& db, Dialogs& dialogs) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    SafeWriter out(path);
    if (!out.open()) {
        dialogs.warning(QStringLiteral("Ошибка доступа к файлу  БД!"));
        return FileResult::OpenFailed;
    }
    out.writeLine(QByteArray(DatabaseFile::kHeader));
    // Lines are composed and scrambled in place in one growing chunk, handed to the file by the megabyte.
    QByteArray chunk;
    chunk.reserve(qMin<qsizetype>(qsizetype(1) << 21, qsizetype(db.Count()) * 160 + 256));
    int number = 1;
    for (const TDataRecord& r : db.Records) {
        const qsizetype start = chunk.size();
        appendLine(chunk, number++, r);
        char* p = chunk.data() + start;
        const char* e = chunk.constData() + chunk.size();
        for (; p != e; ++p) *p = char(quint8(*p) + DatabaseFile::kScrambleShift);
        chunk.append("\r\n", 2);
        if (chunk.size() >= (1 << 20)) {
            out.write(chunk);
            chunk.resize(0);
        }
    }
    out.write(chunk);
    if (out.commit()) return FileResult::Ok;
    // The previous file is still in place; say so rather than let the operator believe it was saved.
    dialogs.warning(QStringLiteral("Ошибка доступа к файлу  БД!"));
    return FileResult::WriteFailed;
}

namespace {

// Splits at CR LF, CR or LF.
template <typename F>
void forEachLine(const QByteArray& data, qsizetype from, F&& f) {
    const char* p = data.constData();
    const qsizetype n = data.size();
    qsizetype i = from;
    while (i < n) {
        qsizetype j = i;
        while (j < n && p[j] != '\n' && p[j] != '\r') ++j;
        f(QByteArrayView(p + i, j - i));
        if (j < n && p[j] == '\r' && j + 1 < n && p[j + 1] == '\n') ++j;
        i = j + 1;
    }
}

// Upper case and cut of the long texts, remembered per distinct text: clients, addresses and notes
// repeat across thousands of readings and then share one copy.
class TextPool {
public:
    QByteArray get(QByteArrayView raw, int limit) {
        key.assign(raw.data(), size_t(raw.size()));
        key.push_back(char(limit));
        auto it = map.find(key);
        if (it != map.end()) return it->second;
        QByteArray v = cutUtf8(upperUtf8(raw), limit);
        map.emplace(key, v);
        return v;
    }

private:
    std::string key;
    std::unordered_map<std::string, QByteArray> map;
};

template <int N>
void setUpper(FixedText<N>& t, QByteArrayView raw) {
    bool plain = true;
    for (char c : raw)
        if (quint8(c) >= 0x80 || (c >= 'a' && c <= 'z')) {
            plain = false;
            break;
        }
    if (plain) t.set(raw);
    else t.set(QByteArrayView(upperUtf8(raw)));
}

} // namespace

FileResult ReadDatabaseFile(const QString& path, TDataBD& db, Dialogs& dialogs) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        dialogs.warning(QStringLiteral("Ошибка доступа к файлу  базы данных !"));
        return FileResult::OpenFailed;
    }
    // Mapping the file spares a copy of a large database; a file that cannot be mapped is read.
    QByteArray data;
    bool readFailed = false;
    if (file.size() > 0) {
        if (uchar* mapped = file.map(0, file.size()))
            data = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), file.size());
    }
    if (data.isNull()) {
        data = file.readAll();
        readFailed = file.error() != QFileDevice::NoError;
    }

    qsizetype headerEnd = 0;
    while (headerEnd < data.size() && data[headerEnd] != '\n' && data[headerEnd] != '\r') ++headerEnd;
    const QByteArrayView header(data.constData(), headerEnd);
    const bool plain = header.contains('1');
    if (!plain && !header.contains(QByteArrayView("encrypted"))) {
        dialogs.warning(QStringLiteral("Обнаружено нарушение целостности базы данных ! Данные не загружены."));
        return FileResult::BadHeader;
    }
    qsizetype bodyStart = headerEnd;
    if (bodyStart < data.size() && data[bodyStart] == '\r') ++bodyStart;
    if (bodyStart < data.size() && data[bodyStart] == '\n') ++bodyStart;

    ClearDatabase(db);
    db.Records.reserve(size_t(data.size() / 96 + 16));
    TextPool pool;
    QByteArray line;
    QByteArrayView fields[10];
    forEachLine(data, bodyStart, [&](QByteArrayView raw) {
        if (raw.isEmpty()) return;
        line.resize(raw.size());
        char* out = line.data();
        const char* in = raw.data();
        const qsizetype n = raw.size();
        if (plain) std::memcpy(out, in, size_t(n));
        else
            for (qsizetype i = 0; i < n; ++i) out[i] = char(quint8(in[i]) - DatabaseFile::kScrambleShift);
        // The ten fields in one scan; a line without a tab is every field at once.
        int count = 0;
        qsizetype start = 0;
        for (qsizetype i = 0; i < n && count < 9; ++i)
            if (out[i] == '\t') {
                fields[count++] = QByteArrayView(out + start, i - start);
                start = i + 1;
            }
        if (count == 0) {
            for (QByteArrayView& f : fields) f = QByteArrayView(out, n);
        } else {
            qsizetype end = start;
            while (end < n && out[end] != '\t') ++end;
            fields[count++] = QByteArrayView(out + start, end - start);
            for (int k = count; k < 10; ++k) fields[k] = QByteArrayView();
        }
        TDataRecord r;
        r.Client = pool.get(fields[1], FieldLimit::Client);
        r.Address = pool.get(fields[2], FieldLimit::Address);
        setUpper(r.MeterNumber, fields[3]);
        setUpper(r.Diameter, fields[4]);
        setUpper(r.RunHours, fields[5]);
        setUpper(r.ReadingTime, fields[6]);
        setUpper(r.Volume, fields[7]);
        setUpper(r.ReverseVolume, fields[8]);
        r.Note = pool.get(fields[9], FieldLimit::Note);
        r.setAllIncrements(TDataRecord::kNoBase);
        db.Records.push_back(std::move(r));
    });
    db.changed();
    if (readFailed) return FileResult::ReadFailed;
    SortByTime(db);
    return FileResult::Ok;
}

QString BackupFileName(const QString& backupFolder, const QDate& today, int counter) {
    const int weekday = today.dayOfWeek() % 7 + 1; // Qt: 1 Monday .. 7 Sunday; here 1 Sunday .. 7 Saturday
    return QDir(backupFolder).filePath(QStringLiteral("bd_%1_%2.dat").arg(weekday).arg(counter));
}

DatabaseStore::DatabaseStore(QString databasePath, QString backupFolder, Dialogs& dialogs, const Clock& clock)
    : m_databasePath(std::move(databasePath)), m_backupFolder(std::move(backupFolder)), m_dialogs(dialogs),
      m_clock(clock) {}

void DatabaseStore::BackupDatabase() {
    if (!DatabaseChanged) return;
    QDir().mkpath(m_backupFolder);
    WriteDatabaseFile(BackupFileName(m_backupFolder, m_clock.now().date(), BackupCounter), db, m_dialogs);
    ++BackupCounter;
}

bool DatabaseStore::SaveDatabase() {
    const FileResult r = WriteDatabaseFile(m_databasePath, db, m_dialogs);
    if (r == FileResult::Ok) DatabaseChanged = false;
    return r == FileResult::Ok;
}

bool DatabaseStore::LoadDatabase() {
    if (ReadDatabaseFile(m_databasePath, db, m_dialogs) == FileResult::ReadFailed) return false;
    Rebuild();
    return true;
}

void DatabaseStore::Rebuild() {
    ComputeIncrements(db);
    RebuildMeterList();
}

void DatabaseStore::RebuildMeterList() { BuildMeterList(db, meters, filter); }
