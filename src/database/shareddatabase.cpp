/*
 * Notices when the database file has been rewritten since it was last read or saved here, and
 * merges the readings it gained into the database in memory. remember stores the file's stamp and
 * a sorted list of reading hashes; changedOnDisk compares a fresh stamp with the stored one, and
 * takeInOutsideReadings rereads the file and merges only records whose hash is not in the list.
 * remember must therefore run after each load or save, or both answers are measured against an
 * outdated file.
 */
#include "shareddatabase.h"

#include "databasefile.h"
#include "merge.h"

#include <QFileInfo>
#include <QHashFunctions>
#include <algorithm>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

size_t readingKey(const TDataRecord& r) {
    return qHash(r.ReadingTime.view(), qHash(r.MeterNumber.view(), size_t(0x5bd1e995)));
}

} // namespace

FileStamp FileStamp::of(const QString& path) {
    FileStamp s;
#ifdef Q_OS_UNIX
    struct stat st {};
    // A file that cannot be examined leaves the default stamp, exists being false, so a file that
    // vanishes differs from its remembered stamp.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return s;
    s.exists = true;
    s.size = qint64(st.st_size);
    s.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.inode = quint64(st.st_ino);
#else
    // No inode here; the modification time to the millisecond and the size do the work.
    const QFileInfo info(path);
    if (!info.exists()) return s;
    s.exists = true;
    s.size = info.size();
    s.modifiedNs = info.lastModified(QTimeZone::UTC).toMSecsSinceEpoch() * 1000000;
#endif
    return s;
}

void SharedDatabaseFile::remember() {
    m_stamp = FileStamp::of(m_store.databasePath());
    m_keys.clear();
    m_keys.reserve(m_store.db.Records.size());
    for (const TDataRecord& r : m_store.db.Records)
        m_keys.push_back(readingKey(r));
    // takeInOutsideReadings looks keys up by binary search, which needs this order.
    std::sort(m_keys.begin(), m_keys.end());
}

bool SharedDatabaseFile::changedOnDisk() const {
    return !(FileStamp::of(m_store.databasePath()) == m_stamp);
}

int SharedDatabaseFile::takeInOutsideReadings(Dialogs& dialogs) {
    TDataBD disk;
    if (ReadDatabaseFile(m_store.databasePath(), disk, dialogs) != FileResult::Ok) return -1;
    TDataBD added;
    for (TDataRecord& r : disk.Records)
        if (!std::binary_search(m_keys.begin(), m_keys.end(), readingKey(r)))
            added.Records.push_back(std::move(r));
    added.changed();
    ClearDatabase(disk);
    if (added.Records.empty()) return 0;
    MergeOutcome outcome;
    ApplyMerge(m_store.db, added, FindMatches(m_store.db, added), MergeAnswer::Keep, outcome);
    if (outcome.appended == 0) return 0;
    m_store.db.Sorted = false;
    SortByTime(m_store.db);
    m_store.Rebuild();
    m_store.DatabaseChanged = true;
    return outcome.appended;
}
