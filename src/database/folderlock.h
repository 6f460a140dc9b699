#pragma once

#include <QLockFile>
#include <QString>

// The advisory lock of a program folder's database: a lock file beside data.dat ("data.dat.lock"),
// held by every writer for the whole of its read-merge-write, so that the desktop program and a
// scheduled trlctl never write over each other's readings. QLockFile works the same on Windows; a lock
// left by a process that died is taken over, however old (a long import is not mistaken for a dead
// one by its age).
//
// The lock file is looked at before QLockFile is let near it, and never more than its first KiB: a lock
// file whose holder cannot be read (empty, garbage, far too long) would otherwise block every writer for
// good. Such a file is taken over once it is older than a minute (a writer that has just made its lock
// file writes the holder at once); a folder, symlink or anything else that is no regular file in its place
// is never followed, removed or waited for.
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
    // After lock() failed: something is in the way (another process holds the lock, or its place is
    // taken by what is no lock file); else the lock file could not be made at all.
    bool heldByOther() const;

    // "trlctl, pid 1234 on host" for the process that holds the lock now (empty when unknown); after
    // lock() failed on what is no lock file, what it is.
    QString holder() const;
    // A one-line reason after lock() failed: the holder, or the system's reason.
    QString errorText() const;
    // After lock() succeeded: what the operator should hear (a lock file whose holder could not be read
    // was taken over); empty when nothing.
    QString warning() const { return m_warning; }
    QString path() const { return m_path; }

    // Lock files older than this whose holder cannot be read are taken over.
    static constexpr qint64 kUnreadableStaleMs = 60 * 1000;

private:
    QString m_path;
    QLockFile m_lock;
    QString m_inTheWay;            // lock() failed: the lock file's place holds what is no regular file
    bool m_unreadableHeld = false; // lock() failed: a young lock file whose holder cannot be read
    QString m_warning;
};
