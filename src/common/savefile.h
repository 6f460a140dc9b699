#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryFile>

// Writes a file atomically: into a temporary file beside it (".<name>.save-XXXXXX"), flushed and synced
// to disk, then renamed over the old one. A crash or a full disk never leaves a half-written file in
// place of a good one. A temporary file left by a save that was cut short (the program killed, the
// machine off) is removed by the next save of the same file; its name marks it as the program's own.
//
// A symlink is followed: its final target is replaced (the temporary file goes beside the target) and the
// link stays a link. A replaced file keeps its mode and, where the system lets us, its owner; a new file
// gets the mode the umask allows. A character device or FIFO (`--out /dev/null`, a pipe) is written to
// directly, unless the caller wants regular files only (the database, settings, clients: files the
// program reads back); a folder, socket or block device is always refused.
class SafeWriter {
public:
    enum Target { AnyWritable, RegularOnly };
    explicit SafeWriter(const QString& path, Target target = AnyWritable);
    ~SafeWriter();

    // Creates the temporary file; false when the folder cannot be written.
    bool open();
    void write(const QByteArray& bytes);
    void writeLine(const QByteArray& line); // line + CR LF
    // Appends the rest of an open file (copied by the kernel where it can) as the last bytes before
    // commit(). False when it could not be read whole; a failed write shows in commit().
    bool copyFrom(int fd);
    // Puts what was written so far on the disk, so that commit() has little left to wait for. False when
    // anything failed.
    bool sync();
    // Renames the finished file over the old one; false when anything failed (the old file stays).
    bool commit();
    QString errorString() const;

    // The names of the temporary files of `path` that saves cut short have left behind.
    static QStringList strayTemporaryFiles(const QString& path);

    // Test hook: the next `count` commits fail as on a full disk, after all bytes were written.
    static void failNextCommits(int count);

private:
    QString m_path;
    Target m_target;
    QTemporaryFile m_file;
    QFile m_direct; // a device or FIFO written as it stands
    QFileDevice* m_out = &m_file;
    bool m_keepMode = false;
    uint m_mode = 0;
    uint m_owner = 0, m_group = 0;
    QByteArray m_buffer;
    QString m_error;
    bool m_ok = true;
    bool m_committed = false;
    void flushBuffer();
    bool flushAll(); // the buffer and the device's own; false once anything failed
};
