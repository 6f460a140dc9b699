#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

// Writes a zip archive front to back, never seeking, so the output may be a pipe or a device: every
// entry is deflated as it comes, its CRC and sizes follow its data (a data descriptor), and the central
// directory closes the archive. Entries and archives beyond 4 GiB get the Zip64 records.
//
// An entry is written in pieces. Each piece is deflated on its own (a fresh compressor, ended by a sync
// flush), so the pieces are compressed on worker threads while the caller makes the next one, and the
// compressed pieces join into one valid deflate stream; the CRCs join with crc32_combine.
class ZipWriter {
public:
    // The bytes of the archive go to `sink` in order; false from it fails the archive.
    using Sink = std::function<bool(const QByteArray&)>;

    // `threads`: workers that deflate pieces (0: every piece is deflated by the caller).
    explicit ZipWriter(Sink sink, int threads = defaultThreads());
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    static int defaultThreads();
    // The size of the pieces pieceBuffer() hands out.
    static constexpr qsizetype kPieceSize = 1 << 20;

    // Starts an entry; the previous one must have been ended.
    void beginEntry(const QByteArray& name);
    // An empty buffer of capacity kPieceSize for the entry's next bytes; it is the caller's until it is
    // handed back with writePiece().
    QByteArray pieceBuffer();
    // Hands the next bytes of the entry over (a buffer from pieceBuffer() or any other).
    void writePiece(QByteArray piece);
    void endEntry();
    // A whole entry at once.
    void addEntry(const QByteArray& name, const QByteArray& data);

    // Writes the central directory; false when anything on the way failed.
    bool finish();
    QString errorString() const;

    // Test hook: sizes and offsets from `limit` on are written in their Zip64 form (normally 4 GiB - 1),
    // so that form can be checked without writing gigabytes.
    static void setZip64Limit(quint64 limit);

private:
    struct State;
    std::unique_ptr<State> d;
};
