#include "databasefile.h"

#include "clock.h"
#include "dialogs.h"
#include "inputfile.h"
#include "savefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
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
    if (plain && raw.size() <= N) {
        // The common case: digits, points and blanks that fit.
        t.length = quint8(raw.size());
        // An empty field may have no storage at all, and memcpy wants a pointer even for nothing.
        if (!raw.isEmpty()) std::memcpy(t.bytes, raw.data(), size_t(raw.size()));
    } else if (plain) {
        t.set(raw);
    } else {
        t.set(QByteArrayView(upperUtf8(raw)));
    }
}

// Takes the scrambling shift off every byte, eight at a time: each byte is lowered on its own, no
// borrow crosses from one byte into the next.
void unscramble(char* out, const char* in, qsizetype n) {
    constexpr quint64 kHigh = 0x8080808080808080ULL;
    constexpr quint64 kShift = 0x0101010101010101ULL * DatabaseFile::kScrambleShift;
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 x;
        std::memcpy(&x, in + i, 8);
        const quint64 d = ((x | kHigh) - kShift) ^ ((x ^ ~kShift) & kHigh);
        std::memcpy(out + i, &d, 8);
    }
    for (; i < n; ++i)
        out[i] = char(quint8(in[i]) - DatabaseFile::kScrambleShift);
}

// Turns the record lines of a file (as stored: plain or scrambled, without line ends) into records.
class LineParser {
public:
    LineParser(TDataBD& db, bool plain) : m_db(db), m_plain(plain) {}

    void parse(QByteArrayView raw) {
        m_line.resize(raw.size());
        char* out = m_line.data();
        const char* in = raw.data();
        const qsizetype n = raw.size();
        if (m_plain)
            std::memcpy(out, in, size_t(n));
        else
            unscramble(out, in, n);
        // The ten fields in one scan; a line without a tab is every field at once.
        QByteArrayView fields[10];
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
        if (count == 1)
            for (QByteArrayView& f : fields)
                f = QByteArrayView(out, n);
        TDataRecord& r = m_db.Records.emplace_back();
        // Readings of one meter repeat its client and address: compare with what that meter's last line
        // had before looking the texts up.
        const std::string_view meterKey(fields[3].data(), size_t(fields[3].size()));
        auto found = m_lastOfMeter.find(meterKey);
        if (found == m_lastOfMeter.end())
            found = m_lastOfMeter.emplace(std::string(meterKey), LastTexts()).first;
        LastTexts& last = found->second;
        if (fields[1] != QByteArrayView(last.clientRaw)) {
            last.clientRaw = fields[1].toByteArray();
            last.client = m_clients.get(fields[1]);
        }
        if (fields[2] != QByteArrayView(last.addressRaw)) {
            last.addressRaw = fields[2].toByteArray();
            last.address = m_addresses.get(fields[2]);
        }
        r.Client = last.client;
        r.Address = last.address;
        setUpper(r.MeterNumber, fields[3]);
        setUpper(r.Diameter, fields[4]);
        setUpper(r.RunHours, fields[5]);
        setUpper(r.ReadingTime, fields[6]);
        setUpper(r.Volume, fields[7]);
        setUpper(r.ReverseVolume, fields[8]);
        r.Note = m_notes.get(fields[9]);
        r.setAllIncrements(TDataRecord::kNoBase);
    }

private:
    struct LastTexts {
        QByteArray clientRaw, client, addressRaw, address;
    };
    TDataBD& m_db;
    bool m_plain;
    QByteArray m_line;
    TextPool m_clients{FieldLimit::Client}, m_addresses{FieldLimit::Address}, m_notes{FieldLimit::Note};
    std::unordered_map<std::string, LastTexts, StringHash, std::equal_to<>> m_lastOfMeter;
};

// A line longer than this is shortened while it is read, so that a file of one endless line costs no
// more memory than a good one: only the first ten fields count, and of each only as many bytes as its
// limit can take after upper case (which at most halves a text).
constexpr qsizetype kLongLine = qsizetype(1) << 20;

// The part of a line that can still matter, fields cut to four times their limit; `complete` tells
// whether all ten fields are in, so the rest of the line can be passed over.
QByteArray shortenLongLine(QByteArrayView raw, char tab, bool& complete) {
    static constexpr int kKeep[10] = {
        4 * FieldLimit::Note, 4 * FieldLimit::Client, 4 * FieldLimit::Address, 32, 32, 32, 56, 32, 32,
        4 * FieldLimit::Note};
    QByteArray out;
    int field = 0;
    const char* p = raw.data();
    const char* const end = p + raw.size();
    complete = false;
    for (;;) {
        const char* t = static_cast<const char*>(std::memchr(p, tab, size_t(end - p)));
        const qsizetype len = (t ? t : end) - p;
        out.append(p, qMin<qsizetype>(len, kKeep[field]));
        if (!t) break;
        if (++field == 10) {
            complete = true;
            break;
        }
        out.append(tab);
        p = t + 1;
    }
    return out;
}

// The file's bytes in large pieces by read(2), never mapped: a file cut or replaced while it is read
// then gives short or changed bytes, which the checks below notice, instead of a bus error.
std::atomic<qsizetype> g_pieceSize{0};

class ChunkReader {
public:
    static constexpr qsizetype kChunk = qsizetype(4) << 20;
    explicit ChunkReader(int fd)
        : m_fd(fd), m_size(g_pieceSize.load() > 0 ? g_pieceSize.load() : kChunk),
          m_buffer(m_size, Qt::Uninitialized) {}
    // The next piece, empty at the end of the file; `failed` on a read error.
    QByteArrayView next() {
        for (;;) {
            const ssize_t n = ::read(m_fd, m_buffer.data(), size_t(m_size));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                failed = true;
                return {};
            }
            total += n;
            return QByteArrayView(m_buffer.constData(), n);
        }
    }
    qsizetype pieceSize() const { return m_size; }
    bool failed = false;
    qint64 total = 0;

private:
    int m_fd;
    qsizetype m_size;
    QByteArray m_buffer;
};

// Opens a file for reading only when it is a regular file: a device (/dev/zero, /dev/urandom) would
// be read without end and a FIFO would wait for a writer forever. -1 when it is not, or cannot be read.
int openRegularFile(const QString& path, struct stat& st) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

} // namespace

void DatabaseFile::setReadPieceSize(qsizetype bytes) {
    g_pieceSize = bytes;
}

FileResult ReadDatabaseFile(const QString& path, TDataBD& db, Dialogs& dialogs,
                            const LoadProgress& progress) {
    const auto accessFailed = [&](FileResult r) {
        dialogs.warning(QStringLiteral("Ошибка доступа к файлу  базы данных !"));
        return r;
    };
    struct stat opened {};
    const FdCloser file{openRegularFile(path, opened)};
    if (file.fd < 0) return accessFailed(FileResult::OpenFailed);
    const qint64 size = opened.st_size;

    // First pass: the header, and the number of record lines, so that the record array is sized
    // exactly. Lines end at CR, LF or CR LF; empty lines are passed over, so a line is a run of bytes
    // other than CR and LF.
    bool inHeader = true, hasOne = false, hasEncrypted = false;
    QByteArray headerTail; // the last bytes of the header seen, for "encrypted" across two pieces
    qint64 lines = 0;
    bool inLine = false;
    ChunkReader first(file.fd);
    for (QByteArrayView piece = first.next(); !piece.isEmpty(); piece = first.next()) {
        const char* p = piece.data();
        const char* const end = p + piece.size();
        if (inHeader) {
            const char* stop = p;
            while (stop < end && *stop != '\n' && *stop != '\r')
                ++stop;
            hasOne = hasOne || std::memchr(p, '1', size_t(stop - p)) != nullptr;
            const QByteArray probe = headerTail + QByteArray::fromRawData(p, stop - p);
            hasEncrypted = hasEncrypted || probe.contains("encrypted");
            headerTail = probe.right(8);
            if (stop == end) continue;
            inHeader = false;
            p = stop;
        }
        while (p < end) {
            const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
            const char* stop = lf ? lf : end;
            // A run of text up to the LF (its CR aside) is one line. A CR inside it would make more: the
            // array then grows as records come, which only a file this program never writes needs.
            const char* textEnd = stop;
            if (lf && textEnd > p && textEnd[-1] == '\r') --textEnd;
            bool text = textEnd > p && *p != '\r';
            for (const char* q = p; !text && q < textEnd; ++q)
                text = *q != '\r';
            if (text && !inLine) ++lines;
            inLine = lf ? false : (inLine || text);
            p = lf ? lf + 1 : end;
        }
    }
    if (first.failed || first.total != size) return accessFailed(FileResult::ReadFailed);
    const bool plain = hasOne;
    if (!plain && !hasEncrypted) {
        dialogs.warning(
            QStringLiteral("Обнаружено нарушение целостности базы данных ! Данные не загружены."));
        return FileResult::BadHeader;
    }

    // Second pass: the records, into a database of their own, so that a file changing underneath leaves
    // the database in memory as it was.
    if (::lseek(file.fd, 0, SEEK_SET) != 0) return accessFailed(FileResult::ReadFailed);
    TDataBD fresh;
    fresh.Records.reserve(size_t(lines));
    populateForWriting(fresh.Records.data(), fresh.Records.capacity());
    LineParser parser(fresh, plain);
    const char tab = plain ? '\t' : char('\t' + DatabaseFile::kScrambleShift);
    QByteArray carry;      // the start of a line that goes on in the next piece
    bool skipRest = false; // the carried line has all its ten fields; the rest of it does not count
    bool headerDone = false;
    ChunkReader second(file.fd);
    qint64 reported = 0;
    for (QByteArrayView piece = second.next(); !piece.isEmpty(); piece = second.next()) {
        const char* p = piece.data();
        const char* const end = p + piece.size();
        while (p < end) {
            const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
            const char* stop = lf ? lf : end;
            const char* cr = static_cast<const char*>(std::memchr(p, '\r', size_t(stop - p)));
            const char* lineEnd = cr ? cr : stop;
            const bool ended = cr || lf;
            if (!headerDone) {
                if (ended) headerDone = true;
            } else if (!ended) {
                if (!skipRest) carry.append(p, lineEnd - p);
                if (carry.size() > kLongLine) carry = shortenLongLine(carry, tab, skipRest);
            } else if (carry.isEmpty()) {
                if (lineEnd > p) parser.parse(QByteArrayView(p, lineEnd - p));
            } else {
                if (!skipRest) carry.append(p, lineEnd - p);
                if (carry.size() > kLongLine) carry = shortenLongLine(carry, tab, skipRest);
                parser.parse(carry);
                carry.clear();
                skipRest = false;
            }
            p = ended ? lineEnd + 1 : end;
        }
        if (progress && second.total - reported >= second.pieceSize() * 4) {
            reported = second.total;
            progress(second.total, size, fresh.Count());
        }
    }
    if (!carry.isEmpty()) parser.parse(carry);
    struct stat after {};
    if (second.failed || second.total != size || ::fstat(file.fd, &after) != 0 || !sameFile(opened, after))
        return accessFailed(FileResult::ReadFailed);
    if (progress) progress(size, size, fresh.Count());
    // An empty database keeps the first and last time it had.
    fresh.FirstTime = db.FirstTime;
    fresh.LastTime = db.LastTime;
    SortByTime(fresh);
    db = std::move(fresh);
    db.changed();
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

bool DatabaseStore::LoadDatabase(const LoadProgress& progress) {
    if (ReadDatabaseFile(m_databasePath, db, m_dialogs, progress) == FileResult::ReadFailed) return false;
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
