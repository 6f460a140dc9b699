/*
 * Reads a regular file through one buffer that readLine and readChunk both take from, each moving
 * the same position on. open comes first; after that fill brings in the next piece whenever the
 * buffer is used up. A read error ends the data just as the end of the file does, so a reader
 * checks failed() once it gets no more.
 */
#include "inputfile.h"

#include <QFileInfo>

#ifdef Q_OS_UNIX
#include "regularfile.h"

#include <unistd.h>
#endif

namespace {
constexpr qsizetype kPiece = 1 << 16;
const char* const kNotRegular = "not a regular file";
} // namespace

InputFile::InputFile(const QString& path) : m_path(path) {}

bool InputFile::open() {
#ifdef Q_OS_UNIX
    struct stat st {};
    const int fd = RegularFile::open(m_path, st, &m_error);
    if (fd < 0) return false;
    // QFile takes over the descriptor only when this succeeds; until then closing it is our task.
    if (!m_file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        m_error = m_file.errorString();
        return false;
    }
    return true;
#else
    // Windows has no FIFOs or devices in the file system that a path to a data file could name.
    if (!QFileInfo(m_path).isFile()) {
        m_error = QString::fromLatin1(kNotRegular);
        return false;
    }
    m_file.setFileName(m_path);
    if (!m_file.open(QIODevice::ReadOnly)) {
        m_error = m_file.errorString();
        return false;
    }
    return true;
#endif
}

bool InputFile::fill() {
    // Unread bytes must be used up first, as the read below overwrites the buffer.
    if (m_pos < m_buffer.size()) return true;
    m_buffer.resize(kPiece);
    qint64 n = m_file.isOpen() ? m_file.read(m_buffer.data(), kPiece) : 0;
    if (n < 0) {
        m_failed = true;
        m_error = m_file.errorString();
        n = 0;
    }
    m_buffer.resize(n);
    m_pos = 0;
    return n > 0;
}

bool InputFile::readLine(QByteArray& line, qsizetype limit) {
    line.clear();
    bool any = false;
    for (;;) {
        if (!fill()) {
            m_lineEnded = false;
            return any;
        }
        // The CR may have been the last byte of a piece, with its LF first in the next. Skipping
        // it before a line counts as begun keeps "a\r\n" from yielding an extra empty line.
        if (m_skipLf) {
            m_skipLf = false;
            if (m_buffer[m_pos] == '\n') {
                ++m_pos;
                continue;
            }
        }
        any = true;
        const char* const start = m_buffer.constData() + m_pos;
        const char* const end = m_buffer.constData() + m_buffer.size();
        const char* p = start;
        while (p < end && *p != '\n' && *p != '\r')
            ++p;
        qsizetype take = p - start;
        // With limit 5, 3 bytes kept and 10 more before the line end, 2 are taken, yet the
        // position moves on by 10.
        if (limit >= 0) take = qMin(take, qMax<qsizetype>(0, limit - line.size()));
        line.append(start, take);
        m_pos += p - start;
        if (p < end) {
            m_skipLf = *p == '\r';
            ++m_pos;
            m_lineEnded = true;
            return true;
        }
    }
}

QByteArray InputFile::readChunk(qsizetype max) {
    if (!fill()) return {};
    // A piece ends with the buffer, so it may be shorter than max while more of the file follows.
    const qsizetype n = qMin(max, m_buffer.size() - m_pos);
    QByteArray out = m_buffer.mid(m_pos, n);
    m_pos += n;
    return out;
}
