#pragma once

#include <QLockFile>
#include <QString>

// The advisory lock of a program folder's database: a lock file beside data.dat ("data.dat.lock"),
// held by every writer for the whole of its read-merge-write, so that the desktop program and a
// scheduled trlctl never write over each other's readings. QLockFile works the same on Windows; a lock
// left by a process that died is taken over, however old (a long import is not mistaken for a dead
// one by its age).
class FolderLock {
public:
    explicit FolderLock(const QString& databasePath);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the lock, waiting up to `waitMs` for another holder to let go (0: one try). False when it
    // could not be taken: holder() names who has it, or errorText() why the file could not be made.
    bool lock(int waitMs);
    void unlock();
    bool isLocked() const { return m_lock.isLocked(); }
    // After lock() failed: another process holds it (else the lock file could not be made at all).
    bool heldByOther() const { return m_lock.error() == QLockFile::LockFailedError; }

    // "trlctl, pid 1234 on host" for the process that holds the lock now (empty when unknown).
    QString holder() const;
    // A one-line reason after lock() failed: the holder, or the system's reason.
    QString errorText() const;
    QString path() const { return m_path; }

private:
    QString m_path;
    QLockFile m_lock;
};
