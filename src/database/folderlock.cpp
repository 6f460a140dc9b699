#include "folderlock.h"

#include <QDir>
#include <QFileInfo>

FolderLock::FolderLock(const QString& databasePath)
    : m_path(databasePath + QStringLiteral(".lock")), m_lock(m_path) {
    // Age alone never makes a lock stale: only a holder that is no longer running does.
    m_lock.setStaleLockTime(0);
}

FolderLock::~FolderLock() = default;

bool FolderLock::lock(int waitMs) {
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    return m_lock.tryLock(qMax(0, waitMs));
}

void FolderLock::unlock() {
    m_lock.unlock();
}

QString FolderLock::holder() const {
    qint64 pid = 0;
    QString host, app;
    if (!m_lock.getLockInfo(&pid, &host, &app)) return QString();
    QString text =
        app.isEmpty() ? QStringLiteral("pid %1").arg(pid) : QStringLiteral("%1, pid %2").arg(app).arg(pid);
    if (!host.isEmpty()) text += QStringLiteral(" on ") + host;
    return text;
}

QString FolderLock::errorText() const {
    switch (m_lock.error()) {
    case QLockFile::LockFailedError: {
        const QString who = holder();
        return who.isEmpty() ? QStringLiteral("held by another program") : QStringLiteral("held by ") + who;
    }
    case QLockFile::PermissionError:
        return QStringLiteral("%1 cannot be created: permission denied")
            .arg(QDir::toNativeSeparators(m_path));
    default:
        return QStringLiteral("%1 cannot be created").arg(QDir::toNativeSeparators(m_path));
    }
}
