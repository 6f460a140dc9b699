#include "folderlock.h"

// The texts of the lock reach trlctl's messages, which speak the locale's language (Cli::tr); the
// desktop program loads no translation of them.
#include "commandline.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <iterator>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// At most this much of a lock file is ever read: the holder QLockFile writes is a few short lines.
constexpr qint64 kLockFileBytes = 1024;

// What stands where the lock file goes.
struct LockFileLook {
    enum Kind { Missing, Holder, Unreadable, NotAFile } kind = Missing;
    QString what;      // NotAFile: what it is
    qint64 ageMs = 0;  // Unreadable: time since it was last written
    qint64 pid = 0;    // Holder
    QString app, host; // Holder
    quint64 identity[3] = {
        0, 0, 0}; // Unreadable: device, inode and time of writing, to take over only what was seen
};

// The holder as QLockFile writes it: pid, program name and host on lines of their own.
void parseHolder(const QByteArray& bytes, LockFileLook& look) {
    const QList<QByteArray> lines = bytes.split('\n');
    bool ok = false;
    const qint64 pid = lines.value(0).trimmed().toLongLong(&ok);
    if (!ok || pid <= 0 || bytes.size() >= kLockFileBytes) {
        look.kind = LockFileLook::Unreadable;
        return;
    }
    look.kind = LockFileLook::Holder;
    look.pid = pid;
    look.app = QString::fromUtf8(lines.value(1).trimmed());
    look.host = QString::fromUtf8(lines.value(2).trimmed());
}

LockFileLook lookAt(const QString& path) {
    LockFileLook look;
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) return look; // missing (or not to be seen: QLockFile says)
    if (!S_ISREG(st.st_mode)) {
        look.kind = LockFileLook::NotAFile;
        look.what = S_ISDIR(st.st_mode)   ? Cli::tr("a folder")
                    : S_ISLNK(st.st_mode) ? Cli::tr("a symbolic link")
                                          : Cli::tr("not a regular file");
        return look;
    }
    const qint64 writtenMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    look.ageMs = QDateTime::currentMSecsSinceEpoch() - writtenMs;
    look.identity[0] = quint64(st.st_dev);
    look.identity[1] = quint64(st.st_ino);
    look.identity[2] = quint64(writtenMs);
    QByteArray bytes(kLockFileBytes, Qt::Uninitialized);
    qsizetype got = 0;
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        struct stat opened {};
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode))
            while (got < bytes.size()) {
                const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                got += n;
            }
        ::close(fd);
    }
    bytes.truncate(got);
#else
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) return look;
    if (info.isSymLink() || !info.isFile()) {
        look.kind = LockFileLook::NotAFile;
        look.what = info.isSymLink() ? Cli::tr("a symbolic link")
                    : info.isDir()   ? Cli::tr("a folder")
                                     : Cli::tr("not a regular file");
        return look;
    }
    look.ageMs = info.lastModified().msecsTo(QDateTime::currentDateTime());
    look.identity[0] = look.identity[1] = 0;
    look.identity[2] = quint64(info.lastModified().toMSecsSinceEpoch());
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) bytes = file.read(kLockFileBytes);
#endif
    parseHolder(bytes, look);
    return look;
}

} // namespace

FolderLock::FolderLock(const QString& databasePath)
    : m_path(databasePath + QStringLiteral(".lock")), m_lock(m_path) {
    // Age alone never makes a lock stale: only a holder that is no longer running does.
    m_lock.setStaleLockTime(0);
}

FolderLock::~FolderLock() = default;

bool FolderLock::lock(int waitMs) {
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    m_inTheWay.clear();
    m_unreadableHeld = false;
    m_warning.clear();
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const LockFileLook look = lookAt(m_path);
        if (look.kind == LockFileLook::NotAFile) {
            // Nobody's lock: it does not go away by waiting, and what it leads to is not ours to touch.
            m_inTheWay = Cli::tr("%1 is %2, not a lock file; it is left as it is")
                             .arg(QDir::toNativeSeparators(m_path), look.what);
            return false;
        }
        bool tryIt = look.kind != LockFileLook::Unreadable;
        if (!tryIt && look.ageMs >= kUnreadableStaleMs) {
            // Still the file that was looked at (not one a writer has just made in its place)?
            const LockFileLook again = lookAt(m_path);
            if (again.kind == LockFileLook::Unreadable &&
                std::equal(std::begin(look.identity), std::end(look.identity), std::begin(again.identity)) &&
                QFile::remove(m_path)) {
                m_warning = Cli::tr("the lock file %1 named no holder that could be read and was older "
                                    "than a minute; it was taken over")
                                .arg(QDir::toNativeSeparators(m_path));
            }
            tryIt = true;
        }
        if (tryIt) {
            if (m_lock.tryLock(0)) return true;
            if (m_lock.error() != QLockFile::LockFailedError) return false;
        }
        const qint64 left = qint64(qMax(0, waitMs)) - waited.elapsed();
        if (left <= 0) {
            m_unreadableHeld = !tryIt;
            m_warning.clear();
            return false;
        }
        QThread::msleep(ulong(qMin<qint64>(left, 100)));
    }
}

void FolderLock::unlock() {
    m_lock.unlock();
}

bool FolderLock::heldByOther() const {
    return !m_inTheWay.isEmpty() || m_unreadableHeld || m_lock.error() == QLockFile::LockFailedError;
}

QString FolderLock::holder() const {
    if (!m_inTheWay.isEmpty()) return m_inTheWay;
    const LockFileLook look = lookAt(m_path);
    if (look.kind != LockFileLook::Holder) return QString();
    QString text = look.app.isEmpty() ? Cli::tr("pid %1").arg(look.pid)
                                      : Cli::tr("%1, pid %2").arg(look.app).arg(look.pid);
    if (!look.host.isEmpty()) text += Cli::tr(" on ") + look.host;
    return text;
}

QString FolderLock::errorText() const {
    if (heldByOther()) {
        QString who = holder();
        if (!m_inTheWay.isEmpty()) return who;
        return who.isEmpty() ? Cli::tr("held by another program") : Cli::tr("held by ") + who;
    }
    switch (m_lock.error()) {
    case QLockFile::PermissionError:
        return Cli::tr("%1 cannot be created: permission denied").arg(QDir::toNativeSeparators(m_path));
    default:
        return Cli::tr("%1 cannot be created").arg(QDir::toNativeSeparators(m_path));
    }
}
