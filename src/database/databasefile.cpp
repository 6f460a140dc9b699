#include "databasefile.h"

#include "clock.h"
#include "dialogs.h"
#include "savefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    const qsizetype at = out.size();
    out.append('\t');
    out.append(text);
    for (qsizetype i = at + 1; i < out.size(); ++i)
        if (quint8(out[i]) < 0x20) out[i] = ' ';
}
} // namespace

QByteArray ComposeDatabaseLine(int number, const TDataRecord& r) {
    QByteArray line = QByteArray::number(number);
    line.reserve(64 + r.Client.size() + r.Address.size() + r.Note.size());
    appendField(line, r.Client);
    appendField(line, r.Address);
    appendField(line, r.MeterNumber.view());
    appendField(line, r.Diameter.view());
    appendField(line, r.RunHours.view());
    appendField(line, r.ReadingTime.view());
    appendField(line, r.Volume.view());
    appendField(line, r.ReverseVolume.view());
    appendField(line, r.Note);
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
    int number = 1;
    for (const TDataRecord& r : db.Records) {
        QByteArray line = ComposeDatabaseLine(number++, r);
        ScrambleLine(line);
        out.writeLine(line);
    }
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
    const QByteArray data = file.readAll();
    const bool readFailed = file.error() != QFileDevice::NoError;
    file.close();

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
    TextPool pool;
    QByteArray line;
    forEachLine(data, bodyStart, [&](QByteArrayView raw) {
        line = raw.toByteArray();
        if (!plain) UnscrambleLine(line);
        if (line.isEmpty()) return;
        TDataRecord r;
        r.Client = pool.get(extractField(line, 2, '\t'), FieldLimit::Client);
        r.Address = pool.get(extractField(line, 3, '\t'), FieldLimit::Address);
        setUpper(r.MeterNumber, extractField(line, 4, '\t'));
        setUpper(r.Diameter, extractField(line, 5, '\t'));
        setUpper(r.RunHours, extractField(line, 6, '\t'));
        setUpper(r.ReadingTime, extractField(line, 7, '\t'));
        setUpper(r.Volume, extractField(line, 8, '\t'));
        setUpper(r.ReverseVolume, extractField(line, 9, '\t'));
        r.Note = pool.get(extractField(line, 10, '\t'), FieldLimit::Note);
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
