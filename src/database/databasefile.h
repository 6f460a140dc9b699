#pragma once

#include "database.h"
#include "meterlist.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <functional>
#include <memory>

class Dialogs;
class Clock;

namespace DatabaseFile {
// Header of the files the program writes. On reading, a header with the digit 1 in it marks a plain
// (not scrambled) file; otherwise it must contain "encrypted".
inline const char* const kHeader = "Файл данных БД (encrypted)";
// Every byte of a record line is shifted by this constant. No byte of a composed line (tab, printable
// ASCII, UTF-8 letters) becomes CR or LF by it.
constexpr quint8 kScrambleShift = 5;
// The fields of a record line: its running number, then the texts a record stores, TAB between them.
constexpr int kStoredFields = 9;
constexpr int kLineFields = 1 + kStoredFields;
// Test hook: the size of the pieces a database file is read in (0: the normal size), so that tests put
// piece boundaries everywhere in a small file.
void setReadPieceSize(qsizetype bytes);
// Test hook: the number of parts a file is read in at once (0: by the file's size and the machine).
void setReadParts(int parts);
} // namespace DatabaseFile

void ScrambleLine(QByteArray& line);
void UnscrambleLine(QByteArray& line);

enum class FileResult { Ok, OpenFailed, BadHeader, ReadFailed, WriteFailed };

// Writes the whole database, scrambled, atomically. Shows "Ошибка доступа к файлу  БД!" when the file
// cannot be created; a failure later leaves the previous file as it was. `beforeReplace`, when given, runs
// once the new file is complete on the disk and just before it takes the old one's place; when it returns
// false the old file stays (WriteFailed, and no message of this function's own).
FileResult WriteDatabaseFile(const QString& path, const TDataBD& db, Dialogs& dialogs,
                             const std::function<bool()>& beforeReplace = {});
// Told now and then while a database file is read: bytes read, bytes in all, readings so far.
using LoadProgress = std::function<void(qint64 done, qint64 total, int readings)>;

// Replaces the database by the file's records (upper case, sorted by time, increments "-"). Only a
// regular file is read. A file that cannot be read whole, or changes while it is read, gives the access
// warning and ReadFailed, and the database stays as it was.
// `room`: records that will be appended soon (an import), kept free so that the array need not move.
FileResult ReadDatabaseFile(const QString& path, TDataBD& db, Dialogs& dialogs,
                            const LoadProgress& progress = {}, qsizetype room = 0);

// bd_<weekday 1 Sunday..7 Saturday>_<counter>.dat in the backup folder.
QString BackupFileName(const QString& backupFolder, const QDate& today, int counter);
// How many backups are kept: the number on the first line of backups.ini in the program folder (0 keeps
// every backup), 30 when the file is missing or holds no such number.
namespace DatabaseFile {
inline const char* const kBackupsKeptFile = "backups.ini";
constexpr int kBackupsKept = 30;
} // namespace DatabaseFile
int BackupsToKeep(const QString& programFolder);
// Removes the backups (bd_W_N.dat, regular files only) of the folder but the `keep` newest by their time
// of writing; keep 0 removes none. Other files of the folder are never touched.
void RemoveOldBackups(const QString& backupFolder, int keep);
// The counter of the next backup of `today`: one above the highest number of the backups of today's
// weekday that were written today; 1 when there are none (older ones of that weekday are overwritten).
int NextBackupCounter(const QString& backupFolder, const QDate& today);

// The main window's database with its file, backups and changed flag; the desktop program and the
// command line share it.
class SafeWriter;

// A backup copied ahead of the save it belongs to (see DatabaseStore::PrepareBackup).
struct PreparedBackup {
    PreparedBackup();
    PreparedBackup(PreparedBackup&&) noexcept;
    PreparedBackup& operator=(PreparedBackup&&) noexcept;
    ~PreparedBackup();    // an uncommitted copy is removed
    bool ok = false;      // copied whole and on the disk
    bool nothing = false; // there was no file to keep
    bool failed = false;  // it could not be given its name (the warning has been shown)
    QString name;         // the backup's name once committed
    std::unique_ptr<SafeWriter> out;
};

class DatabaseStore {
public:
    DatabaseStore(QString databasePath, QString backupFolder, Dialogs& dialogs, const Clock& clock);

    TDataBD db;
    TClientList meters;
    MeterFilter filter;
    bool DatabaseChanged = false;
    int BackupCounter = 1;

    const QString& databasePath() const { return m_databasePath; }
    const QString& backupFolder() const { return m_backupFolder; }

    // When the database holds unsaved changes, copies the database file as it stands (the generation the
    // next save replaces) to the next free backup of the day. The counter goes up in any case. False,
    // with the access warning shown, when the backup could not be written.
    bool BackupDatabase();
    // The backup in two steps, so that the copy can run while readings are merged: PrepareBackup copies
    // the file as it stands to a temporary file beside the day's next backup and syncs it (it shows
    // nothing and may run on another thread while the records change); CommitBackup gives the copy its
    // name, or shows the access warning. A prepared backup never committed leaves no file behind.
    PreparedBackup PrepareBackup();
    bool CommitBackup(PreparedBackup& backup);
    // Writes the database file; clears DatabaseChanged when it was written. Returns whether it was.
    bool SaveDatabase();
    // "Сохранить изменения в файл БД": with unsaved changes, the backup of the file as it stands, then the
    // file (see the next one; a backup that fails does not stop the save).
    bool SaveWithBackup();
    // Writes the database file with a prepared backup: the backup gets its name once the new file is
    // complete on the disk, just before it takes the old file's place, and is dropped when the file is not
    // written, so no backup ever stands for a save that did not happen. With `backupRequired` a backup
    // that cannot be named stops the save and the file stays as it was. After a save, only the newest
    // backups are kept (BackupsToKeep).
    bool SaveDatabase(PreparedBackup& backup, bool backupRequired);
    // Reads the file, recomputes increments and rebuilds the meter list. Returns false when reading
    // stopped after the file was opened: the database stays as it was, and nothing is refreshed.
    bool LoadDatabase(const LoadProgress& progress = {});
    // What the last LoadDatabase found (Ok also when the file was read with a warning).
    FileResult LoadResult = FileResult::Ok;
    // Recomputes what depends on the records: increments and meter list (after a merge or deletion).
    void Rebuild();
    void RebuildMeterList();

private:
    QString m_databasePath;
    QString m_backupFolder;
    Dialogs& m_dialogs;
    const Clock& m_clock;
};
