#include "savefile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
std::atomic<int> g_failCommits{0};
constexpr qsizetype kBufferLimit = 1 << 20;
const QLatin1String kTemporaryMark(".save-");

bool takeFailure() {
    int pending = g_failCommits.load();
    while (pending > 0 && !g_failCommits.compare_exchange_weak(pending, pending - 1)) {
    }
    return pending > 0;
}

// Makes a rename in `folder` durable.
void syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}
} // namespace

SafeWriter::SafeWriter(const QString& path) : m_path(QFileInfo(path).absoluteFilePath()) {
    const QFileInfo info(m_path);
    m_file.setFileTemplate(info.absolutePath() + QLatin1String("/.") + info.fileName() + kTemporaryMark +
                           QLatin1String("XXXXXX"));
    m_file.setAutoRemove(true);
}

SafeWriter::~SafeWriter() = default; // an unfinished temporary file is removed with m_file

QStringList SafeWriter::strayTemporaryFiles(const QString& path) {
    const QFileInfo info(path);
    const QRegularExpression pattern(QLatin1String("^\\.") + QRegularExpression::escape(info.fileName()) +
                                     QRegularExpression::escape(kTemporaryMark) +
                                     QLatin1String("[A-Za-z0-9]{6}$"));
    QStringList out;
    for (const QString& name : QDir(info.absolutePath()).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (pattern.match(name).hasMatch()) out << QDir(info.absolutePath()).filePath(name);
    return out;
}

bool SafeWriter::open() {
    for (const QString& stray : strayTemporaryFiles(m_path))
        QFile::remove(stray);
    m_ok = m_file.open();
    if (!m_ok) m_error = m_file.errorString();
    return m_ok;
}

void SafeWriter::flushBuffer() {
    if (m_buffer.isEmpty()) return;
    if (m_ok && m_file.write(m_buffer) != m_buffer.size()) {
        m_ok = false;
        m_error = m_file.errorString();
    }
    m_buffer.clear();
}

void SafeWriter::write(const QByteArray& bytes) {
    if (m_buffer.isEmpty() && bytes.size() >= kBufferLimit) {
        // Large blocks go straight to the file.
        if (m_ok && m_file.write(bytes) != bytes.size()) {
            m_ok = false;
            m_error = m_file.errorString();
        }
        return;
    }
    m_buffer += bytes;
    if (m_buffer.size() >= kBufferLimit) flushBuffer();
}

void SafeWriter::writeLine(const QByteArray& line) {
    m_buffer += line;
    m_buffer += "\r\n";
    if (m_buffer.size() >= kBufferLimit) flushBuffer();
}

bool SafeWriter::commit() {
    if (!m_file.isOpen() || m_committed) return false;
    flushBuffer();
    if (takeFailure()) {
        m_ok = false;
        m_error = QStringLiteral("No space left on device");
    }
    // Everything must be on the disk before the name changes hands: a full disk shows here, in the
    // flush of what is still buffered or in the sync, and then the old file stays.
    if (m_ok && !m_file.flush()) {
        m_ok = false;
        m_error = m_file.errorString();
    }
    if (m_ok && ::fsync(m_file.handle()) != 0) {
        m_ok = false;
        m_error = QString::fromLocal8Bit(std::strerror(errno));
    }
    if (m_ok) {
        // The new file gets the permissions of the one it replaces (a new one: read and write for the
        // owner, read for the others), not the private ones of a temporary file.
        const QFileInfo old(m_path);
        m_file.setPermissions(old.exists() ? old.permissions()
                                           : QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
    const QString temporary = m_file.fileName();
    m_file.close();
    if (!m_ok) return false; // m_file removes the temporary file
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(m_path).constData()) != 0) {
        m_ok = false;
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    m_file.setAutoRemove(false);
    m_committed = true;
    syncFolder(QFileInfo(m_path).absolutePath());
    return true;
}

QString SafeWriter::errorString() const {
    return m_error.isEmpty() ? m_file.errorString() : m_error;
}

void SafeWriter::failNextCommits(int count) {
    g_failCommits = count;
}
