#include "savefile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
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

QString systemError(int code = errno) {
    return QString::fromLocal8Bit(std::strerror(code));
}

// Makes a rename in `folder` durable.
void syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The file a path finally names, following symlinks (a dangling link names the file it would create).
// Empty with `error` set when the chain is too long (a loop).
QString followLinks(const QString& path, QString& error) {
    QString current = QFileInfo(path).absoluteFilePath();
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(current);
        if (!info.isSymLink()) return current;
        current = QFileInfo(info.symLinkTarget()).absoluteFilePath();
    }
    error = systemError(ELOOP);
    return {};
}

// The mode a newly created file gets: 0666 less the process's umask. The umask can only be read by
// setting it; /proc tells it without that where it is mounted.
mode_t newFileMode() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok) return mode_t(0666 & ~mask);
            }
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mode_t(0666 & ~mask);
}
} // namespace

SafeWriter::SafeWriter(const QString& path, Target target)
    : m_path(QFileInfo(path).absoluteFilePath()), m_target(target) {
    m_file.setAutoRemove(true);
}

SafeWriter::~SafeWriter() = default; // an unfinished temporary file is removed with m_file

QStringList SafeWriter::strayTemporaryFiles(const QString& path) {
    QString error;
    const QString target = followLinks(path, error);
    const QFileInfo info(target.isEmpty() ? path : target);
    const QRegularExpression pattern(QLatin1String("^\\.") + QRegularExpression::escape(info.fileName()) +
                                     QRegularExpression::escape(kTemporaryMark) +
                                     QLatin1String("[A-Za-z0-9]{6}$"));
    QStringList out;
    for (const QString& name : QDir(info.absolutePath()).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (pattern.match(name).hasMatch()) out << QDir(info.absolutePath()).filePath(name);
    return out;
}

bool SafeWriter::open() {
    m_ok = false;
    QString error;
    const QString target = followLinks(m_path, error);
    if (target.isEmpty()) {
        m_error = error;
        return false;
    }
    m_path = target;
    const QByteArray name = QFile::encodeName(m_path);
    struct stat st {};
    if (::stat(name.constData(), &st) == 0) {
        if (S_ISREG(st.st_mode)) {
            m_keepMode = true;
            m_mode = uint(st.st_mode & 07777);
            m_owner = uint(st.st_uid);
            m_group = uint(st.st_gid);
        } else if ((S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) && m_target == AnyWritable) {
            // Renaming over a device or FIFO would replace it by a plain file; it is written as it
            // stands. A FIFO nobody reads fails at once (ENXIO) instead of waiting for a reader.
            const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
            if (fd < 0) {
                m_error = systemError();
                return false;
            }
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            if (!m_direct.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
                ::close(fd);
                m_error = m_direct.errorString();
                return false;
            }
            m_out = &m_direct;
            m_ok = true;
            return true;
        } else {
            m_error = S_ISDIR(st.st_mode) ? systemError(EISDIR) : QStringLiteral("not a regular file");
            return false;
        }
    } else if (errno != ENOENT) {
        m_error = systemError();
        return false;
    }
    const QFileInfo info(m_path);
    m_file.setFileTemplate(info.absolutePath() + QLatin1String("/.") + info.fileName() + kTemporaryMark +
                           QLatin1String("XXXXXX"));
    for (const QString& stray : strayTemporaryFiles(m_path))
        QFile::remove(stray);
    m_ok = m_file.open();
    if (!m_ok) m_error = m_file.errorString();
    return m_ok;
}

void SafeWriter::flushBuffer() {
    if (m_buffer.isEmpty()) return;
    if (m_ok && m_out->write(m_buffer) != m_buffer.size()) {
        m_ok = false;
        m_error = m_out->errorString();
    }
    m_buffer.clear();
}

void SafeWriter::write(const QByteArray& bytes) {
    if (m_buffer.isEmpty() && bytes.size() >= kBufferLimit) {
        // Large blocks go straight to the file.
        if (m_ok && m_out->write(bytes) != bytes.size()) {
            m_ok = false;
            m_error = m_out->errorString();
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

bool SafeWriter::flushAll() {
    flushBuffer();
    if (m_ok && !m_out->flush()) {
        m_ok = false;
        m_error = m_out->errorString();
    }
    return m_ok;
}

bool SafeWriter::copyFrom(int fd) {
    if (!flushAll()) return true; // the failure shows in commit()
    const int out = m_out->handle();
    const auto writeFailed = [this] {
        m_ok = false;
        m_error = systemError();
        return true;
    };
    // In the kernel while it can; between two file systems or on an old kernel it refuses, and then the
    // bytes go by hand.
    for (;;) {
        const ssize_t n = ::copy_file_range(fd, nullptr, out, nullptr, size_t(1) << 30, 0);
        if (n == 0) return true;
        if (n > 0 || errno == EINTR) continue;
        if (errno == ENOSPC || errno == EDQUOT) return writeFailed();
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return false;
        break;
    }
    QByteArray piece(qsizetype(1) << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(fd, piece.data(), size_t(piece.size()));
        if (n == 0) return true;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, piece.constData() + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return writeFailed();
            done += w;
        }
    }
}

bool SafeWriter::sync() {
    if (flushAll() && m_out == &m_file && ::fsync(m_file.handle()) != 0) {
        m_ok = false;
        m_error = systemError();
    }
    return m_ok;
}

bool SafeWriter::commit() {
    if (!m_out->isOpen() || m_committed) return false;
    flushBuffer();
    if (takeFailure()) {
        m_ok = false;
        m_error = QStringLiteral("No space left on device");
    }
    if (m_out == &m_direct) {
        // Nothing to replace and nothing to sync: a device or pipe takes the bytes as they come.
        flushAll();
        m_direct.close();
        m_committed = m_ok;
        return m_ok;
    }
    // Everything must be on the disk before the name changes hands: a full disk shows here, in the
    // flush of what is still buffered or in the sync, and then the old file stays.
    sync();
    if (m_ok) {
        // The new file takes the place of the old one with its mode and, where we may, its owner; a new
        // file gets what the umask allows, not the private mode of a temporary file. An owner we cannot
        // give (we are not root) stays ours: the file is still the operator's data, readable as before.
        const int fd = m_file.handle();
        if (m_keepMode) {
            if (::fchown(fd, uid_t(m_owner), gid_t(m_group)) != 0) {
                // Not permitted for another owner; the group alone may still be ours to give.
                (void)!::fchown(fd, uid_t(-1), gid_t(m_group));
            }
            ::fchmod(fd, mode_t(m_mode));
        } else {
            ::fchmod(fd, newFileMode());
        }
    }
    const QString temporary = m_file.fileName();
    m_file.close();
    if (!m_ok) return false; // m_file removes the temporary file
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(m_path).constData()) != 0) {
        m_ok = false;
        m_error = systemError();
        return false;
    }
    m_file.setAutoRemove(false);
    m_committed = true;
    syncFolder(QFileInfo(m_path).absolutePath());
    return true;
}

QString SafeWriter::errorString() const {
    return m_error.isEmpty() ? m_out->errorString() : m_error;
}

void SafeWriter::failNextCommits(int count) {
    g_failCommits = count;
}
