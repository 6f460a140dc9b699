#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// A file the program reads its own data from (database, settings, clients, archive tables, connection
// lists, report templates). Only a regular file is opened: a device, FIFO, folder or socket is refused
// before a byte is read, so a link to /dev/zero or a FIFO cannot stall or flood a reader. The file is
// read in pieces, so a reader holds no more than what it keeps plus one piece.
class InputFile {
public:
    explicit InputFile(const QString& path);

    // What a reader may keep in memory for a file of `size` bytes: the whole program stays within three
    // times the file plus 50 MB, of which trlctl itself (code, libraries) takes about 28 MB and the
    // reader's buffers a few more. A reader that would need more refuses the file with its access
    // message, as it does a file it cannot read.
    static qint64 memoryBudget(qint64 size) { return 3 * size + (qint64(12) << 20); }
    // What the heap gives the data of a Qt container of `bytes`: its 16-byte header, the bytes and the
    // allocator's own word, rounded up to 16 bytes.
    static qint64 heapBytes(qint64 bytes) { return (16 + bytes + 8 + 15) & ~qint64(15); }
    // The same for a QString of `chars` characters (and its end); nothing for an empty one.
    static qint64 stringBytes(qsizetype chars) { return chars == 0 ? 0 : heapBytes(2 * qint64(chars) + 2); }

    // False when the file is missing, cannot be read or is not a regular file.
    bool open();
    QString errorString() const { return m_error; }
    // The size of the opened file.
    qint64 size() const { return m_file.size(); }

    // The next line without its end (CR LF, LF or a lone CR). False at the end of the file. A line longer
    // than `limit` bytes (when limit >= 0) is cut to its first `limit` bytes; the rest is passed over
    // without being kept.
    bool readLine(QByteArray& line, qsizetype limit = -1);
    // Whether the line last read ended with a line end (false for a last line cut short).
    bool lineEnded() const { return m_lineEnded; }
    // The next piece of the file, at most `max` bytes; empty at the end.
    QByteArray readChunk(qsizetype max);
    // A read failed after the file was opened (what was read so far is incomplete).
    bool failed() const { return m_failed; }

private:
    bool fill();

    QString m_path;
    QFile m_file;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    QString m_error;
    bool m_failed = false;
    bool m_skipLf = false;
    bool m_lineEnded = false;
};
