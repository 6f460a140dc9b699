#include "databasefile.h"

#include "clock.h"
#include "dialogs.h"
#include "inputfile.h"
#include "savefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

void ScrambleLine(QByteArray& line) {
    for (char& c : line)
        c = char(quint8(c) + DatabaseFile::kScrambleShift);
}

void UnscrambleLine(QByteArray& line) {
    for (char& c : line)
        c = char(quint8(c) - DatabaseFile::kScrambleShift);
}

static void appendLine(QByteArray& line, int number, const TDataRecord& r);

static void appendLine(QByteArray& line, int number, const TDataRecord& r) {
    const QByteArrayView texts[9] = {r.Client,
                                     r.Address,
                                     r.MeterNumber.view(),
                                     r.Diameter.view(),
                                     r.RunHours.view(),
                                     r.ReadingTime.view(),
                                     r.Volume.view(),
                                     r.ReverseVolume.view(),
                                     r.Note};
    qsizetype need = 12;
    for (const QByteArrayView& t : texts)
        need += 1 + t.size();
    const qsizetype at = line.size();
    line.resize(at + need);
    char* out = line.data() + at;
    out += std::snprintf(out, 12, "%d", number);
    for (const QByteArrayView& t : texts) {
        *out++ = '\t';
        // A stored text may hold a control character (typed or imported); a tab or line break inside a
        // field would tear the line apart on reading, so control characters are written as blanks.
        for (const char c : t)
            *out++ = quint8(c) < 0x20 ? ' ' : c;
    }
    line.resize(out - line.constData());
}

QByteArray ComposeDatabaseLine(int number, const TDataRecord& r) {
    QByteArray line;
    appendLine(line, number, r);
    return line;
}

void ParseDatabaseLine(TDataBD& db, QByteArrayView line) {
    TDataRecord r;
    for (int f = 0; f < 9; ++f)
        r.setText(Field(f), extractField(line, f + 2, '\t'));
    db.Records.push_back(std::move(r));
    db.changed();
}

FileResult WriteDatabaseFile(const QString& path, const TDataBD& db, Dialogs& dialogs) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    SafeWriter out(path, SafeWriter::RegularOnly);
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
        for (; p != e; ++p)
            *p = char(quint8(*p) + DatabaseFile::kScrambleShift);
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
template <typename F> void forEachLine(const QByteArray& data, qsizetype from, F&& f) {
    const char* p = data.constData();
    const char* const end = p + data.size();
    p += from;
    while (p < end) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        const char* stop = lf ? lf : end;
        // A CR ends a line too; within a CR LF file it only ever stands just before the LF.
        const char* cr = static_cast<const char*>(std::memchr(p, '\r', size_t(stop - p)));
        if (cr && cr + 1 < stop) {
            f(QByteArrayView(p, cr - p));
            p = cr + 1;
            continue;
        }
        f(QByteArrayView(p, (cr ? cr : stop) - p));
        p = stop + 1;
    }
}

// Upper case and cut of one long field, remembered per distinct text: clients, addresses and notes
// repeat across thousands of readings and then share one copy.
struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
};

class TextPool {
public:
    explicit TextPool(int limit) : m_limit(limit) {}
    QByteArray get(QByteArrayView raw) {
        if (raw.isEmpty()) return QByteArray();
        const std::string_view key(raw.data(), size_t(raw.size()));
        auto it = m_map.find(key);
        if (it != m_map.end()) return it->second;
        QByteArray v = cutUtf8(upperUtf8(raw), m_limit);
        m_map.emplace(std::string(key), v);
        return v;
    }

private:
    int m_limit;
    std::unordered_map<std::string, QByteArray, StringHash, std::equal_to<>> m_map;
};

template <int N> void setUpper(FixedText<N>& t, QByteArrayView raw) {
    bool plain = true;
    for (char c : raw)
        if (quint8(c) >= 0x80 || (c >= 'a' && c <= 'z')) {
            plain = false;
            break;
        }
    if (plain)
        t.set(raw);
    else
        t.set(QByteArrayView(upperUtf8(raw)));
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

    // Only const access from here on: a mapped file must never be copied by a detach.
    const QByteArray& bytes = data;
    qsizetype headerEnd = 0;
    while (headerEnd < bytes.size() && bytes[headerEnd] != '\n' && bytes[headerEnd] != '\r')
        ++headerEnd;
    const QByteArrayView header(data.constData(), headerEnd);
    const bool plain = header.contains('1');
    if (!plain && !header.contains(QByteArrayView("encrypted"))) {
        dialogs.warning(
            QStringLiteral("Обнаружено нарушение целостности базы данных ! Данные не загружены."));
        return FileResult::BadHeader;
    }
    qsizetype bodyStart = headerEnd;
    if (bodyStart < bytes.size() && bytes[bodyStart] == '\r') ++bodyStart;
    if (bodyStart < bytes.size() && bytes[bodyStart] == '\n') ++bodyStart;

    ClearDatabase(db);
    // One record per line at most: counting the lines first sizes the record array exactly.
    qsizetype lineCount = 1;
    for (const char *p = data.constData() + bodyStart, *end = data.constData() + data.size();
         (p = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)))) != nullptr; ++p)
        ++lineCount;
    db.Records.reserve(size_t(lineCount));
    populateForWriting(db.Records.data(), db.Records.capacity());
    TextPool clients(FieldLimit::Client), addresses(FieldLimit::Address), notes(FieldLimit::Note);
    struct LastTexts {
        QByteArray clientRaw, client, addressRaw, address;
    };
    std::unordered_map<std::string, LastTexts, StringHash, std::equal_to<>> lastOfMeter;
    QByteArray line;
    QByteArrayView fields[10];
    forEachLine(data, bodyStart, [&](QByteArrayView raw) {
        if (raw.isEmpty()) return;
        line.resize(raw.size());
        char* out = line.data();
        const char* in = raw.data();
        const qsizetype n = raw.size();
        if (plain)
            std::memcpy(out, in, size_t(n));
        else
            for (qsizetype i = 0; i < n; ++i)
                out[i] = char(quint8(in[i]) - DatabaseFile::kScrambleShift);
        // The ten fields in one scan; a line without a tab is every field at once.
        int count = 0;
        const char* p = out;
        const char* const stop = out + n;
        while (count < 10) {
            const char* tab = static_cast<const char*>(std::memchr(p, '\t', size_t(stop - p)));
            if (!tab) {
                fields[count++] = QByteArrayView(p, stop - p);
                break;
            }
            fields[count++] = QByteArrayView(p, tab - p);
            p = tab + 1;
        }
        if (count == 1) {
            for (QByteArrayView& f : fields)
                f = QByteArrayView(out, n);
        } else {
            for (int k = count; k < 10; ++k)
                fields[k] = QByteArrayView();
        }
        TDataRecord& r = db.Records.emplace_back();
        // Readings of one meter repeat its client and address: compare with what that meter's last line
        // had before looking the texts up.
        const std::string_view meterKey(fields[3].data(), size_t(fields[3].size()));
        auto found = lastOfMeter.find(meterKey);
        if (found == lastOfMeter.end()) found = lastOfMeter.emplace(std::string(meterKey), LastTexts()).first;
        LastTexts& last = found->second;
        if (fields[1] != QByteArrayView(last.clientRaw)) {
            last.clientRaw = fields[1].toByteArray();
            last.client = clients.get(fields[1]);
        }
        if (fields[2] != QByteArrayView(last.addressRaw)) {
            last.addressRaw = fields[2].toByteArray();
            last.address = addresses.get(fields[2]);
        }
        r.Client = last.client;
        r.Address = last.address;
        setUpper(r.MeterNumber, fields[3]);
        setUpper(r.Diameter, fields[4]);
        setUpper(r.RunHours, fields[5]);
        setUpper(r.ReadingTime, fields[6]);
        setUpper(r.Volume, fields[7]);
        setUpper(r.ReverseVolume, fields[8]);
        r.Note = notes.get(fields[9]);
        r.setAllIncrements(TDataRecord::kNoBase);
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

int NextBackupCounter(const QString& backupFolder, const QDate& today) {
    const QString first = QFileInfo(BackupFileName(backupFolder, today, 1)).fileName();
    const QString prefix = first.left(first.size() - QStringLiteral("1.dat").size());
    const QRegularExpression pattern(QLatin1Char('^') + QRegularExpression::escape(prefix) +
                                     QStringLiteral("([1-9][0-9]{0,8})\\.dat$"));
    int highest = 0;
    const QDir folder(backupFolder);
    for (const QString& name : folder.entryList({prefix + QLatin1Char('*')}, QDir::Files)) {
        const QRegularExpressionMatch m = pattern.match(name);
        // A backup of the same weekday a week ago is no backup of today: its number is free again.
        if (!m.hasMatch() || QFileInfo(folder.filePath(name)).lastModified().date() != today) continue;
        highest = qMax(highest, m.captured(1).toInt());
    }
    return highest + 1;
}

bool DatabaseStore::BackupDatabase() {
    if (!DatabaseChanged) return true;
    QDir().mkpath(m_backupFolder);
    // The backup is the file as it stands before this save: the generation the save is about to replace.
    // A database never saved has no earlier generation to keep.
    if (!QFileInfo::exists(m_databasePath)) return true;
    const QDate today = m_clock.now().date();
    // Never a number taken today, by this run or an earlier one, so each save of the day can be undone.
    const int counter = qMax(BackupCounter, NextBackupCounter(m_backupFolder, today));
    BackupCounter = counter + 1;
    InputFile in(m_databasePath);
    SafeWriter out(BackupFileName(m_backupFolder, today, counter), SafeWriter::RegularOnly);
    bool ok = in.open() && out.open();
    while (ok) {
        const QByteArray piece = in.readChunk(qsizetype(1) << 20);
        if (piece.isEmpty()) break;
        out.write(piece);
    }
    ok = ok && !in.failed() && out.commit();
    if (!ok) m_dialogs.warning(QStringLiteral("Ошибка доступа к файлу  БД!"));
    return ok;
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

void DatabaseStore::RebuildMeterList() {
    BuildMeterList(db, meters, filter);
}
