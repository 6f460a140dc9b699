#include "databasefile.h"

#include "dialogs.h"
#include "inputfile.h"
#include "linescan.h"
#include "parallel.h"
#include "readingtime.h"
#include "regularfile.h"

#include <QFile>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {

using DatabaseFile::kLineFields;

// Where a record's field stands on its line: after the running number.
constexpr int lineField(Field f) {
    return 1 + int(f);
}

// Upper case and cut of one long field, remembered per distinct text: clients, addresses and notes
// repeat across thousands of readings and then share one copy.
struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
};

// What the records of a load keep in memory, against the reader's budget (shared by the parts).
struct KeptBytes {
    std::atomic<qint64> kept{0};
    qint64 limit = 0;
    std::atomic<bool> over{false};
    void charge(qint64 bytes) {
        if (kept.fetch_add(bytes) + bytes > limit) over = true;
    }
};

// What the heap takes for a text of `size` bytes besides the bytes: its header and the allocator's own.
constexpr qint64 kTextOverhead = 48;

class TextPool {
public:
    TextPool(int limit, KeptBytes& kept) : m_limit(limit), m_kept(kept) {}
    QByteArray get(QByteArrayView raw) {
        if (raw.isEmpty()) return QByteArray();
        const std::string_view key(raw.data(), size_t(raw.size()));
        auto it = m_map.find(key);
        if (it != m_map.end()) return it->second;
        QByteArray v = cutUtf8(upperUtf8(raw), m_limit);
        m_kept.charge(v.size() + kTextOverhead);
        // Texts that repeat are short and few; a file of texts that never repeat (or of huge fields) must
        // not keep a second copy of each of them in the map.
        if (raw.size() <= 4 * m_limit) {
            if (m_map.size() >= kMaxTexts) {
                m_map.clear();
                m_kept.charge(-m_mapBytes);
                m_mapBytes = 0;
            }
            m_map.emplace(std::string(key), v);
            const qint64 entry = raw.size() + 2 * kTextOverhead;
            m_mapBytes += entry;
            m_kept.charge(entry);
        }
        return v;
    }

private:
    static constexpr size_t kMaxTexts = size_t(1) << 16;
    int m_limit;
    KeptBytes& m_kept;
    qint64 m_mapBytes = 0;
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
    LineParser(bool plain, KeptBytes& kept)
        : m_plain(plain), m_clients(FieldLimit::Client, kept), m_addresses(FieldLimit::Address, kept),
          m_notes(FieldLimit::Note, kept) {}

    // A line to be split here.
    void parse(QByteArrayView raw, TDataRecord& r) {
        const char* out = unscrambled(raw, raw.size());
        const qsizetype n = raw.size();
        // The ten fields in one scan; a line without a tab is every field at once.
        QByteArrayView fields[kLineFields];
        int count = 0;
        const char* p = out;
        const char* const stop = out + n;
        while (count < kLineFields) {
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
        fill(fields, r);
    }

    // A line whose first tabs were found while it was read: `tabs` holds the offsets of the first
    // `tabCount` of them (at most ten).
    void parse(QByteArrayView raw, const qint32* tabs, int tabCount, TDataRecord& r) {
        if (tabCount == 0) return parse(raw, r);
        // Bytes after the tenth tab never count.
        const qsizetype used = tabCount >= kLineFields ? tabs[kLineFields - 1] : raw.size();
        const char* out = unscrambled(raw, used);
        QByteArrayView fields[kLineFields];
        qsizetype from = 0;
        for (int k = 0; k < tabCount && k < kLineFields; ++k) {
            fields[k] = QByteArrayView(out + from, tabs[k] - from);
            from = tabs[k] + 1;
        }
        if (tabCount < kLineFields) fields[tabCount] = QByteArrayView(out + from, used - from);
        fill(fields, r);
    }

private:
    // The first `n` bytes of the line without the scrambling.
    const char* unscrambled(QByteArrayView raw, qsizetype n) {
        if (m_plain) return raw.data();
        if (m_line.size() < n) m_line.resize(n);
        unscramble(m_line.data(), raw.data(), n);
        return m_line.constData();
    }

    void fill(const QByteArrayView (&fields)[kLineFields], TDataRecord& r) {
        // Readings of one meter repeat its client and address: compare with what that meter's last line
        // had before looking the texts up.
        const auto field = [&fields](Field f) { return fields[lineField(f)]; };
        LastTexts& last = lastOfMeter(field(Field::MeterNumber));
        if (!last.clientKnown || field(Field::Client) != QByteArrayView(last.clientRaw)) {
            last.client = m_clients.get(field(Field::Client));
            last.clientKnown = remember(last.clientRaw, field(Field::Client), FieldLimit::Client);
        }
        if (!last.addressKnown || field(Field::Address) != QByteArrayView(last.addressRaw)) {
            last.address = m_addresses.get(field(Field::Address));
            last.addressKnown = remember(last.addressRaw, field(Field::Address), FieldLimit::Address);
        }
        r.Client = last.client;
        r.Address = last.address;
        setUpper(r.MeterNumber, field(Field::MeterNumber));
        setUpper(r.Diameter, field(Field::Diameter));
        setUpper(r.RunHours, field(Field::RunHours));
        setUpper(r.ReadingTime, field(Field::ReadingTime));
        setUpper(r.Volume, field(Field::Volume));
        setUpper(r.ReverseVolume, field(Field::ReverseVolume));
        r.Note = m_notes.get(field(Field::Note));
        r.setAllIncrements(TDataRecord::kNoBase);
        ComputeTimeValue(r);
    }

    struct LastTexts {
        ShortTextKey meter;
        bool used = false, clientKnown = false, addressKnown = false;
        QByteArray clientRaw, client, addressRaw, address;
    };
    // Keeps the raw text of a field for the comparison with the next line of its meter, unless it is
    // longer than any text that can matter (such a field is looked up again each time).
    static bool remember(QByteArray& raw, QByteArrayView field, int limit) {
        if (field.size() > 4 * limit) return false;
        raw.resize(field.size()); // keeps the room it had
        if (!field.isEmpty()) std::memcpy(raw.data(), field.data(), size_t(field.size()));
        return true;
    }
    // A small table of slots by meter number: as many meters as a file may name, it stays this size.
    LastTexts& lastOfMeter(QByteArrayView meter) {
        if (!ShortTextKey::fits(meter)) {
            m_longMeter = LastTexts(); // a meter number no real line has: nothing to remember
            return m_longMeter;
        }
        const ShortTextKey key(meter);
        LastTexts& slot = m_lastOfMeter[ShortTextKey::Hash()(key) % m_lastOfMeter.size()];
        if (!slot.used || !(slot.meter == key)) {
            slot.meter = key;
            slot.used = true;
            slot.clientKnown = slot.addressKnown = false;
        }
        return slot;
    }
    bool m_plain;
    QByteArray m_line;
    TextPool m_clients, m_addresses, m_notes;
    std::vector<LastTexts> m_lastOfMeter = std::vector<LastTexts>(4096);
    LastTexts m_longMeter;
};

// A line longer than this is shortened while it is read, so that a file of one endless line costs no
// more memory than a good one: only the first ten fields count, and of each only as many bytes as its
// limit can take after upper case (which at most halves a text).
constexpr qsizetype kLongLine = qsizetype(1) << 20;

// The part of a line that can still matter, fields cut to four times their limit; `complete` tells
// whether all ten fields are in, so the rest of the line can be passed over.
QByteArray shortenLongLine(QByteArrayView raw, char tab, bool& complete) {
    static constexpr int kKeep[kLineFields] = {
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
        if (++field == kLineFields) {
            complete = true;
            break;
        }
        out.append(tab);
        p = t + 1;
    }
    return out;
}

// The file's bytes in large pieces by pread(2), never mapped: a file cut or replaced while it is read
// then gives short or changed bytes, which the checks below notice, instead of a bus error.
std::atomic<qsizetype> g_pieceSize{0};
std::atomic<int> g_loadParts{0};
constexpr qsizetype kPiece = qsizetype(4) << 20;

qsizetype pieceSize() {
    const qsizetype set = g_pieceSize.load();
    return set > 0 ? set : kPiece;
}

class PieceReader {
public:
    // One byte before each piece: the end of the one before it.
    explicit PieceReader(int fd) : m_fd(fd), m_buffer(1 + pieceSize(), '\0') {}
    // Reads `n` bytes at `at`; false unless all of them came (a file cut short, or a read error).
    bool read(qint64 at, qsizetype n) { return fill(1, at, n); }
    // Reads the piece and the byte before it (none at the start of the file).
    bool readWithPrevious(qint64 at, qsizetype n) {
        if (at > 0) return fill(0, at - 1, n + 1);
        m_buffer[0] = 0;
        return fill(1, at, n);
    }
    const char* data() const { return m_buffer.constData() + 1; }
    bool previousIsBreak() const { return m_buffer[0] == '\r' || m_buffer[0] == '\n'; }

private:
    // `n` bytes at `at` into the buffer from `offset`.
    bool fill(qsizetype offset, qint64 at, qsizetype n) {
        char* out = m_buffer.data() + offset;
        qsizetype got = 0;
        while (got < n) {
            const ssize_t r = ::pread(m_fd, out + got, size_t(n - got), off_t(at + got));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;
            got += r;
        }
        return true;
    }

    int m_fd;
    QByteArray m_buffer;
};

// The header line: what it says about the file, and where it ends (the file's size when it never does).
struct Header {
    bool readable = false, hasOne = false, hasEncrypted = false;
    qint64 end = 0;
};

Header readHeader(int fd, qint64 size) {
    Header h;
    PieceReader reader(fd);
    QByteArray tail; // the last bytes of the header seen, for "encrypted" across two pieces
    for (qint64 at = 0; at < size; at += pieceSize()) {
        const qsizetype n = qsizetype(qMin<qint64>(pieceSize(), size - at));
        if (!reader.read(at, n)) return h;
        const char* p = reader.data();
        const char* stop = p;
        while (stop < p + n && *stop != '\n' && *stop != '\r')
            ++stop;
        h.hasOne = h.hasOne || std::memchr(p, '1', size_t(stop - p)) != nullptr;
        const QByteArray probe = tail + QByteArray::fromRawData(p, stop - p);
        h.hasEncrypted = h.hasEncrypted || probe.contains("encrypted");
        tail = probe.right(8);
        h.end = at + (stop - p);
        if (stop < p + n) break;
    }
    h.readable = true;
    return h;
}

// How many parts a file is read in at once: small files in one.
int loadParts(qint64 size) {
    if (g_loadParts.load() > 0) return g_loadParts.load();
    return size >= qint64(Parallel::grain(size_t(16) << 20)) ? Parallel::threads() : 1;
}

// A run of the file that begins where a record line begins, and the records it holds.
struct Range {
    qint64 begin = 0, end = 0;
    qint64 firstRecord = 0, records = 0;
};

// Reads the record lines of one range into their records. Lines wholly inside a piece are split on the
// tabs found by the scan; a line that goes on into the next piece is carried over and split on its own.
class RangeReader {
public:
    RangeReader(int fd, bool plain, TDataBD& db, const Range& range, KeptBytes& kept)
        : m_reader(fd), m_parser(plain, kept), m_kept(kept), m_db(db), m_next(range.firstRecord),
          m_end(range.firstRecord + range.records),
          m_tab(plain ? '\t' : char('\t' + DatabaseFile::kScrambleShift)) {}

    // False when the file could not be read or held other lines than the first pass counted.
    bool read(qint64 begin, qint64 end, const std::function<void(qint64 bytes, qint64 records)>& pieceDone) {
        for (qint64 at = begin; at < end; at += pieceSize()) {
            const qsizetype n = qsizetype(qMin<qint64>(pieceSize(), end - at));
            if (!m_reader.read(at, n)) return false;
            const qint64 first = m_next;
            scan(m_reader.data(), n);
            if (m_overflow || m_kept.over) return false;
            pieceDone(n, m_next - first);
        }
        if (m_inCarry) {
            // The file ends inside this line. With all its ten fields it is a whole reading that only
            // lost its line end; with fewer it was cut short (a write that never finished) and its last
            // field may have lost digits, so it is left out.
            if (m_skipRest || m_carry.count(m_tab) >= kLineFields - 1)
                line(m_carry);
            else
                m_cutLast = true;
        }
        return !m_overflow && m_next == m_end - (m_cutLast ? 1 : 0);
    }
    // The file's last line had no line end and fewer than ten fields; its record was not filled.
    bool cutLast() const { return m_cutLast; }

private:
    TDataRecord* take() {
        if (m_next >= m_end) {
            m_overflow = true;
            return nullptr;
        }
        return &m_db.Records[size_t(m_next++)];
    }
    void line(QByteArrayView raw) {
        if (TDataRecord* r = take()) m_parser.parse(raw, *r);
    }
    void carry(const char* p, qsizetype n) {
        if (!m_skipRest) m_carry.append(p, n);
        if (m_carry.size() > kLongLine) m_carry = shortenLongLine(m_carry, m_tab, m_skipRest);
    }

    void scan(const char* b, qsizetype n) {
        const char* const end = b + n;
        LineScan::Breaks breaks(b, end);
        for (const char* at = b; at < end;) {
            if (!m_inCarry && LineScan::isBreak(*at)) {
                ++at;
                continue;
            }
            const char* const stop = breaks.next(at);
            if (stop == end) {
                carry(at, end - at);
                m_inCarry = true;
                break;
            }
            if (m_inCarry) {
                carry(at, stop - at);
                line(m_carry);
                m_carry.clear();
                m_inCarry = m_skipRest = false;
            } else if (stop > at) {
                if (TDataRecord* r = take()) parseLine(at, stop, *r);
            }
            at = stop + 1;
        }
    }
    // A whole line of the piece, split on its first kLineFields tabs.
    void parseLine(const char* begin, const char* end, TDataRecord& r) {
        qint32 tabs[kLineFields];
        int tabCount = 0;
        for (const char* t = begin; tabCount < kLineFields; ++t) {
            t = static_cast<const char*>(std::memchr(t, m_tab, size_t(end - t)));
            if (!t) break;
            tabs[tabCount++] = qint32(t - begin);
        }
        m_parser.parse(QByteArrayView(begin, end - begin), tabs, tabCount, r);
    }

    PieceReader m_reader;
    LineParser m_parser;
    KeptBytes& m_kept;
    TDataBD& m_db;
    qint64 m_next, m_end;
    char m_tab;
    QByteArray m_carry;      // the start of a line that goes on in the next piece
    bool m_inCarry = false;  // a line is being carried
    bool m_skipRest = false; // the carried line has all its ten fields; the rest of it does not count
    bool m_overflow = false;
    bool m_cutLast = false;
};

} // namespace

void DatabaseFile::setReadPieceSize(qsizetype bytes) {
    g_pieceSize = bytes;
}

void DatabaseFile::setReadParts(int parts) {
    g_loadParts = parts;
}

namespace {

void accessWarning(Dialogs& dialogs) {
    dialogs.warning(QStringLiteral("Ошибка доступа к файлу  базы данных !"));
}

FileResult readDatabaseFile(const QString& path, TDataBD& db, Dialogs& dialogs, const LoadProgress& progress,
                            qsizetype room) {
    const auto accessFailed = [&](FileResult r) {
        accessWarning(dialogs);
        return r;
    };
    struct stat opened {};
    const RegularFile::Closer file{RegularFile::open(path, opened)};
    if (file.fd < 0) return accessFailed(FileResult::OpenFailed);
    const qint64 size = opened.st_size;

    const Header header = readHeader(file.fd, size);
    if (!header.readable) return accessFailed(FileResult::ReadFailed);
    const bool plain = header.hasOne;
    if (!plain && !header.hasEncrypted) {
        dialogs.warning(
            QStringLiteral("Обнаружено нарушение целостности базы данных ! Данные не загружены."));
        return FileResult::BadHeader;
    }

    // First pass: where record lines begin, piece by piece, so that the record array is sized exactly and
    // the second pass can be shared out. A line is a run of bytes other than CR and LF after the header;
    // empty lines are passed over. The header has no line break before its end, so no line begins in it.
    const qint64 step = pieceSize();
    const qint64 pieces = (size + step - 1) / step;
    const int parts = int(qMax<qint64>(1, qMin<qint64>(loadParts(size), pieces)));
    std::vector<LineScan::LineStarts> starts(static_cast<size_t>(pieces));
    std::atomic<bool> failed{false};
    Parallel::run(parts, [&](int part) {
        PieceReader reader(file.fd);
        for (qint64 k = pieces * part / parts; k < pieces * (part + 1) / parts && !failed; ++k) {
            const qsizetype n = qsizetype(qMin(step, size - k * step));
            if (!reader.readWithPrevious(k * step, n))
                failed = true;
            else
                starts[size_t(k)] = LineScan::countLineStarts(reader.data(), n, reader.previousIsBreak());
        }
    });
    if (failed) return accessFailed(FileResult::ReadFailed);
    std::vector<qint64> before(size_t(pieces) + 1, 0); // record lines before each piece
    for (qint64 k = 0; k < pieces; ++k)
        before[size_t(k) + 1] = before[size_t(k)] + starts[size_t(k)].count;

    // Each part takes a run of pieces, from the first line that begins in them to the first line of the
    // next part.
    std::vector<Range> ranges(static_cast<size_t>(parts));
    const auto firstLineFrom = [&](qint64 k) {
        for (; k < pieces; ++k)
            if (starts[size_t(k)].first >= 0) return k * step + starts[size_t(k)].first;
        return size;
    };
    for (int part = 0; part < parts; ++part) {
        const qint64 k0 = pieces * part / parts, k1 = pieces * (part + 1) / parts;
        Range& r = ranges[size_t(part)];
        r.begin = firstLineFrom(k0);
        r.end = firstLineFrom(k1);
        r.firstRecord = before[size_t(k0)];
        r.records = before[size_t(k1)] - r.firstRecord;
    }

    // A file of far more lines than readings it could sensibly hold (a line of one byte still costs a
    // whole record) is refused before the records are made; their texts are counted as they come.
    KeptBytes kept;
    kept.limit = InputFile::memoryBudget(size);
    kept.charge((before.back() + qMax<qsizetype>(0, room)) * qint64(sizeof(TDataRecord)));
    if (kept.over) return accessFailed(FileResult::ReadFailed);

    // Second pass: the records, into a database of their own, so that a file changing underneath leaves
    // the database in memory as it was.
    TDataBD fresh;
    fresh.Records.reserve(size_t(before.back()) + size_t(qMax<qsizetype>(0, room)));
    fresh.Records.resize(size_t(before.back()));
    std::atomic<qint64> done{0}, parsed{0};
    std::atomic<bool> cutLast{false};
    qint64 reported = 0;
    const int year = ReadingTime::referenceYear();
    Parallel::run(parts, [&](int part) {
        const ReadingTime::ReferenceYearScope pinned(year);
        const Range& r = ranges[size_t(part)];
        RangeReader reader(file.fd, plain, fresh, r, kept);
        const auto pieceDone = [&](qint64 bytes, qint64 records) {
            const qint64 all = done += bytes;
            const qint64 readings = parsed += records;
            // Progress is told from the calling thread only.
            if (part != 0 || !progress || all - reported < step * 4) return;
            reported = all;
            progress(all, size, int(readings));
        };
        if (!reader.read(r.begin, r.end, pieceDone)) failed = true;
        // Only the last part reaches the end of the file; its last record is the file's last line.
        if (reader.cutLast()) cutLast = true;
    });
    struct stat after {};
    if (failed || ::fstat(file.fd, &after) != 0 || !RegularFile::same(opened, after))
        return accessFailed(FileResult::ReadFailed);
    if (cutLast) fresh.Records.pop_back();
    if (progress) progress(size, size, fresh.Count());
    // An empty database keeps the first and last time it had.
    fresh.FirstTime = db.FirstTime;
    fresh.LastTime = db.LastTime;
    SortByComputedTime(fresh);
    db = std::move(fresh);
    db.changed();
    if (cutLast)
        dialogs.warning(QStringLiteral("Файл базы данных поврежден: последняя строка не завершена.\n"
                                       "Эта строка не загружена, остальные показания загружены."));
    return FileResult::Ok;
}

} // namespace

FileResult ReadDatabaseFile(const QString& path, TDataBD& db, Dialogs& dialogs, const LoadProgress& progress,
                            qsizetype room) {
    try {
        return readDatabaseFile(path, db, dialogs, progress, room);
    } catch (const std::bad_alloc&) {
        // Out of memory on the way: the database in memory is still the one it was.
        accessWarning(dialogs);
        return FileResult::ReadFailed;
    }
}
