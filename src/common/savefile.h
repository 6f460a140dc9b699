#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>

// Writes a file atomically: into a temporary file beside it, flushed, then renamed over the old one.
// A crash or a full disk never leaves a half-written file in place of a good one.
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

    // Test hook: the next `count` commits fail as on a full disk, after all bytes were written.
    static void failNextCommits(int count);

private:
    QSaveFile m_file;
    QByteArray m_buffer;
    bool m_ok = true;
    void flushBuffer();
};
