#include "zipwriter.h"

#include "parallel.h"

#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>
#include <zlib.h>

namespace {

std::atomic<quint64> g_zip64Limit{0xFFFFFFFFull};

// The fastest level: an .xlsx is mostly markup that repeats, which even the fastest level packs about
// tenfold, and the better levels cost three times the time for a fifth less.
constexpr int kLevel = 1;

// 01.01.1980 00:00, the earliest time the format can hold: the same bytes for the same table.
constexpr quint16 kDosTime = 0;
constexpr quint16 kDosDate = (0 << 9) | (1 << 5) | 1;
constexpr quint16 kFlagDataDescriptor = 0x0008;
constexpr quint16 kMethodDeflate = 8;
constexpr quint16 kVersionPlain = 20;
constexpr quint16 kVersionZip64 = 45;
constexpr quint32 kMax32 = 0xFFFFFFFFu;
constexpr quint16 kMax16 = 0xFFFF;

// The records' signatures.
constexpr quint32 kLocalHeaderSignature = 0x04034b50;
constexpr quint32 kDataDescriptorSignature = 0x08074b50;
constexpr quint32 kCentralHeaderSignature = 0x02014b50;
constexpr quint32 kZip64EndSignature = 0x06064b50;
constexpr quint32 kZip64LocatorSignature = 0x07064b50;
constexpr quint32 kEndSignature = 0x06054b50;
// The tag of the extra field that holds an entry's Zip64 sizes and offset.
constexpr quint16 kZip64ExtraTag = 0x0001;
// The Zip64 end record's size as it counts it: without its signature and this size field.
constexpr quint64 kZip64EndRecordSize = 44;

// Raw deflate data (no zlib header) with zlib's largest window, and its default memory level.
constexpr int kRawWindowBits = -15;
constexpr int kMemoryLevel = 8;
// Room beyond zlib's bound for the sync flush's empty block that ends a piece.
constexpr qsizetype kFlushRoom = 64;

void put16(QByteArray& b, quint64 v) {
    char c[2];
    qToLittleEndian<quint16>(quint16(v), c);
    b.append(c, 2);
}
void put32(QByteArray& b, quint64 v) {
    char c[4];
    qToLittleEndian<quint32>(quint32(v), c);
    b.append(c, 4);
}
void put64(QByteArray& b, quint64 v) {
    char c[8];
    qToLittleEndian<quint64>(v, c);
    b.append(c, 8);
}

// Deflates one piece on its own, as raw deflate data that the next piece's data may follow.
class Deflater {
public:
    Deflater() {
        m_ok =
            deflateInit2(&m_z, kLevel, Z_DEFLATED, kRawWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Deflater() {
        if (m_ok) deflateEnd(&m_z);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // `last` ends the stream; otherwise a sync flush ends the piece on a byte boundary.
    bool run(const QByteArray& in, bool last, QByteArray& out) {
        if (!m_ok || deflateReset(&m_z) != Z_OK) return false;
        out.resize(qsizetype(deflateBound(&m_z, uLong(in.size()))) + kFlushRoom);
        m_z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
        m_z.avail_in = uInt(in.size());
        qsizetype done = 0;
        for (;;) {
            m_z.next_out = reinterpret_cast<Bytef*>(out.data() + done);
            m_z.avail_out = uInt(out.size() - done);
            const int rc = deflate(&m_z, last ? Z_FINISH : Z_SYNC_FLUSH);
            done = out.size() - qsizetype(m_z.avail_out);
            if (rc == Z_STREAM_END || (!last && rc == Z_OK && m_z.avail_out > 0)) break;
            if (rc != Z_OK && rc != Z_BUF_ERROR) return false;
            out.resize(out.size() * 2);
        }
        out.resize(done);
        return true;
    }

private:
    z_stream m_z{};
    bool m_ok = false;
};

struct Piece {
    enum Stage { Free, Queued, Busy, Done };
    Stage stage = Free;
    QByteArray in;
    QByteArray out;
    bool last = false;
    bool failed = false;
    quint32 crc = 0;
};

struct Entry {
    QByteArray name;
    quint32 crc = 0;
    quint64 packed = 0;
    quint64 size = 0;
    quint64 offset = 0;
    bool zip64Sizes = false;
};

// Each thread deflates with a compressor of its own, made once.
Deflater& threadDeflater() {
    thread_local Deflater deflater;
    return deflater;
}

// The pieces in flight, a ring: `filled` pieces were handed over, `taken` of them picked up (by a task
// of the pool, or by the writer itself when it needs a piece nobody has taken yet), `written` of them
// written out (counters that only grow; a piece's slot is counter % size). Shared with the pool's tasks,
// which may still be ending after the writer is gone.
struct Compression : std::enable_shared_from_this<Compression> {
    std::mutex mutex;
    std::condition_variable done;
    std::vector<Piece> ring;
    quint64 filled = 0, taken = 0, written = 0;
    int helpers = 0;     // tasks of the pool started and not ended
    int mostHelpers = 0; // 0: the writer deflates every piece itself
    bool stopping = false;

    // Deflates the oldest piece nobody has taken; false when there is none. Called with `lock` held.
    bool takeOne(std::unique_lock<std::mutex>& lock) {
        if (stopping || taken == filled) return false;
        Piece& p = ring[taken++ % ring.size()];
        p.stage = Piece::Busy;
        lock.unlock();
        p.crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(p.in.constData()), uInt(p.in.size())));
        p.failed = !threadDeflater().run(p.in, p.last, p.out);
        lock.lock();
        p.stage = Piece::Done;
        done.notify_all();
        return true;
    }

    // A piece was queued: a task of the pool takes it up, unless enough are at work already.
    void wakeHelper() {
        if (helpers >= mostHelpers) return;
        ++helpers;
        Parallel::start(Parallel::pool(), [self = shared_from_this()] {
            std::unique_lock lock(self->mutex);
            while (self->takeOne(lock)) {
            }
            --self->helpers;
        });
    }
};

} // namespace

struct ZipWriter::State {
    Sink sink;
    quint64 limit = g_zip64Limit.load();
    std::shared_ptr<Compression> pieces = std::make_shared<Compression>();
    std::vector<QByteArray> spare;

    quint64 offset = 0;
    std::vector<Entry> entries;
    Entry current;
    bool inEntry = false;
    QByteArray held; // the entry's newest piece: only endEntry() knows it is the last
    bool hasHeld = false;
    bool ok = true;
    QString error;

    void fail(const QString& why) {
        if (ok) error = why;
        ok = false;
    }

    // The archive's bytes go out in blocks of at least a piece's size, gathered in one buffer that
    // serves the whole archive (a buffer made anew for each block costs more than the copy).
    QByteArray outgoing;
    void send(const QByteArray& bytes) {
        outgoing += bytes;
        offset += quint64(bytes.size());
        if (outgoing.size() >= kPieceSize) flush();
    }
    void flush() {
        if (ok && !outgoing.isEmpty() && !sink(outgoing)) fail(QStringLiteral("write error"));
        outgoing.resize(0);
    }

    // Writes the finished pieces in order: all up to `upTo`, waiting for them (or deflating one nobody
    // has taken), and those after that are done already.
    void drain(quint64 upTo) {
        Compression& c = *pieces;
        std::unique_lock lock(c.mutex);
        while (c.written < c.filled) {
            Piece& p = c.ring[c.written % c.ring.size()];
            if (p.stage != Piece::Done) {
                if (c.written >= upTo) return;
                if (p.stage == Piece::Queued) c.takeOne(lock);
                c.done.wait(lock, [&] { return p.stage == Piece::Done; });
            }
            lock.unlock(); // a done piece is only the writer's business
            if (p.failed) fail(QStringLiteral("compression failed"));
            current.crc = quint32(crc32_combine(current.crc, p.crc, z_off_t(p.in.size())));
            current.size += quint64(p.in.size());
            current.packed += quint64(p.out.size());
            send(p.out);
            // The buffer serves again for a later piece (a few kept: as many as can be in flight).
            if (spare.size() < c.ring.size()) spare.push_back(std::move(p.in));
            p.in = QByteArray();
            lock.lock();
            p.stage = Piece::Free;
            ++c.written;
        }
    }

    void submit(QByteArray bytes, bool last) {
        Compression& c = *pieces;
        if (c.filled - c.written >= c.ring.size()) drain(c.filled - c.ring.size() + 1);
        {
            std::unique_lock lock(c.mutex);
            Piece& p = c.ring[c.filled % c.ring.size()];
            p.in = std::move(bytes);
            p.last = last;
            p.stage = Piece::Queued;
            ++c.filled;
            if (c.mostHelpers == 0)
                c.takeOne(lock);
            else
                c.wakeHelper();
        }
        drain(c.written);
    }
};

ZipWriter::ZipWriter(Sink sink, int threads) : d(std::make_unique<State>()) {
    d->sink = std::move(sink);
    d->outgoing.reserve(2 * kPieceSize);
    d->pieces->ring.resize(2 * size_t(std::max(threads, 0)) + 2);
    d->pieces->mostHelpers = std::max(threads, 0);
}

ZipWriter::~ZipWriter() {
    // Tasks still at work end with the piece they have; none takes another.
    std::lock_guard lock(d->pieces->mutex);
    d->pieces->stopping = true;
}

int ZipWriter::defaultThreads() {
    // At most this many pieces are deflated at the same time.
    constexpr int kMostCompressingThreads = 4;
    const int cores = Parallel::threads();
    return cores <= 1 ? 0 : std::min(cores, kMostCompressingThreads);
}

void ZipWriter::setZip64Limit(quint64 limit) {
    g_zip64Limit = limit;
}

void ZipWriter::beginEntry(const QByteArray& name) {
    d->current = Entry{name, 0, 0, 0, d->offset, false};
    d->inEntry = true;
    d->hasHeld = false;
    QByteArray h;
    put32(h, kLocalHeaderSignature);
    put16(h, kVersionPlain);
    put16(h, kFlagDataDescriptor);
    put16(h, kMethodDeflate);
    put16(h, kDosTime);
    put16(h, kDosDate);
    put32(h, 0); // CRC and sizes follow the data
    put32(h, 0);
    put32(h, 0);
    put16(h, quint64(name.size()));
    put16(h, 0);
    h += name;
    d->send(h);
}

QByteArray ZipWriter::pieceBuffer() {
    QByteArray b;
    if (!d->spare.empty()) {
        b = std::move(d->spare.back());
        d->spare.pop_back();
    }
    b.resize(0);
    if (b.capacity() < kPieceSize) b.reserve(kPieceSize);
    return b;
}

void ZipWriter::writePiece(QByteArray piece) {
    if (!d->inEntry) return;
    if (d->hasHeld) d->submit(std::move(d->held), false);
    d->held = std::move(piece);
    d->hasHeld = true;
}

void ZipWriter::endEntry() {
    if (!d->inEntry) return;
    d->submit(d->hasHeld ? std::move(d->held) : QByteArray(), true);
    d->hasHeld = false;
    d->drain(d->pieces->filled);
    d->inEntry = false;
    Entry& e = d->current;
    // A reader that trusts the local header learns the sizes' form from the descriptor's own length;
    // the central directory, which readers go by, says it again.
    e.zip64Sizes = e.size >= d->limit || e.packed >= d->limit;
    QByteArray t;
    put32(t, kDataDescriptorSignature);
    put32(t, e.crc);
    if (e.zip64Sizes) {
        put64(t, e.packed);
        put64(t, e.size);
    } else {
        put32(t, e.packed);
        put32(t, e.size);
    }
    d->send(t);
    d->entries.push_back(std::move(e));
}

void ZipWriter::addEntry(const QByteArray& name, const QByteArray& data) {
    beginEntry(name);
    writePiece(data);
    endEntry();
}

bool ZipWriter::finish() {
    if (d->inEntry) endEntry();
    const quint64 limit = d->limit;
    const quint64 start = d->offset;
    QByteArray dir;
    for (const Entry& e : d->entries) {
        const bool farOffset = e.offset >= limit;
        QByteArray extra;
        if (e.zip64Sizes || farOffset) {
            QByteArray values;
            if (e.zip64Sizes) {
                put64(values, e.size);
                put64(values, e.packed);
            }
            if (farOffset) put64(values, e.offset);
            put16(extra, kZip64ExtraTag);
            put16(extra, quint64(values.size()));
            extra += values;
        }
        const quint16 version = extra.isEmpty() ? kVersionPlain : kVersionZip64;
        put32(dir, kCentralHeaderSignature);
        put16(dir, version); // made by: MS-DOS attributes
        put16(dir, version);
        put16(dir, kFlagDataDescriptor);
        put16(dir, kMethodDeflate);
        put16(dir, kDosTime);
        put16(dir, kDosDate);
        put32(dir, e.crc);
        put32(dir, e.zip64Sizes ? kMax32 : e.packed);
        put32(dir, e.zip64Sizes ? kMax32 : e.size);
        put16(dir, quint64(e.name.size()));
        put16(dir, quint64(extra.size()));
        put16(dir, 0); // comment
        put16(dir, 0); // disk
        put16(dir, 0); // internal attributes
        put32(dir, 0); // external attributes
        put32(dir, farOffset ? kMax32 : e.offset);
        dir += e.name;
        dir += extra;
    }
    const quint64 count = d->entries.size();
    const quint64 dirSize = quint64(dir.size());
    const bool zip64 = count >= kMax16 || start >= limit || dirSize >= limit;
    if (zip64) {
        const quint64 record = start + dirSize;
        put32(dir, kZip64EndSignature);
        put64(dir, kZip64EndRecordSize);
        put16(dir, kVersionZip64);
        put16(dir, kVersionZip64);
        put32(dir, 0);
        put32(dir, 0);
        put64(dir, count);
        put64(dir, count);
        put64(dir, dirSize);
        put64(dir, start);
        put32(dir, kZip64LocatorSignature);
        put32(dir, 0);
        put64(dir, record);
        put32(dir, 1);
    }
    put32(dir, kEndSignature);
    put16(dir, 0);
    put16(dir, 0);
    put16(dir, std::min<quint64>(count, kMax16));
    put16(dir, std::min<quint64>(count, kMax16));
    put32(dir, dirSize >= limit ? kMax32 : dirSize);
    put32(dir, start >= limit ? kMax32 : start);
    put16(dir, 0);
    d->send(dir);
    d->flush();
    return d->ok;
}

QString ZipWriter::errorString() const {
    return d->error;
}
