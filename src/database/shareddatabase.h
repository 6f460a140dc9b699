#pragma once

#include <QString>
#include <vector>

class DatabaseStore;
class Dialogs;

// The database file as a program last read or wrote it. Size, modification time and inode together
// tell that another program has written it since: a save renames a new file into place, so even a
// rewrite of the same size within the same second gets a new inode.
struct FileStamp {
    bool exists = false;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    quint64 inode = 0;

    static FileStamp of(const QString& path);
    bool operator==(const FileStamp&) const = default;
};

// A database file that another program may write while this one holds it in memory: the desktop
// program open all day while a scheduled trlctl imports the night's readings. Before the desktop
// program writes the file, the readings the other writer added are taken in, so its save never drops
// them.
class SharedDatabaseFile {
public:
    explicit SharedDatabaseFile(DatabaseStore& store) : m_store(store) {}

    // After the file was loaded or saved: remembers it and the readings it holds (those of the database
    // in memory at this moment).
    void remember();
    // The file on disk is no longer the one remembered.
    bool changedOnDisk() const;
    // Takes in the readings another writer added: those on disk now that were not in the file as
    // remembered (by meter number and reading time). A reading the database in memory already holds
    // stays as it is, as an import answered "keep" leaves it; the operator's own deletions stay deleted,
    // since the deleted readings were in the remembered file. The database is re-sorted and recomputed
    // and marked changed when anything came in. Returns how many readings came in, or -1 when the file
    // could not be read (its message has been shown).
    int takeInOutsideReadings(Dialogs& dialogs);

private:
    DatabaseStore& m_store;
    FileStamp m_stamp;
    std::vector<size_t> m_keys; // sorted hashes of meter number and reading time of the remembered file
};
