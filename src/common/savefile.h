#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryFile>

// Writes a file atomically: into a temporary file beside it (".<name>.save-XXXXXX"), flushed and synced
// to disk, then renamed over the old one. A crash or a full disk never leaves a half-written file in
// place of a good one. A temporary file left by a save that was cut short (the program killed, the
// machine off) is removed by the next save of the same file; its name marks it as the program's own.
class SafeWriter {
public:
    explicit SafeWriter(const QString& path);
    ~SafeWriter();

    // Creates the temporary file; false when the folder cannot be written.
    bool open();
    void write(const QByteArray& bytes);
    void writeLine(const QByteArray& line); // line + CR LF
    // Renames the finished file over the old one; false when anything failed (the old file stays).
    bool commit();
    QString errorString() const;

    // The names of the temporary files of `path` that saves cut short have left behind.
    static QStringList strayTemporaryFiles(const QString& path);

    // Test hook: the next `count` commits fail as on a full disk, after all bytes were written.
    static void failNextCommits(int count);

private:
    QString m_path;
    QTemporaryFile m_file;
    QByteArray m_buffer;
    QString m_error;
    bool m_ok = true;
    bool m_committed = false;
    void flushBuffer();
};
