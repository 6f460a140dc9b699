#include "databasefile.h"

#include "clock.h"
#include "dialogs.h"
#include "inputfile.h"
#include "parallel.h"
#include "regularfile.h"
#include "savefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <mutex>

namespace {
void scramble(char* p, qsizetype n) {
    for (char* const end = p + n; p != end; ++p)
        *p = char(quint8(*p) + DatabaseFile::kScrambleShift);
}
} // namespace

void ScrambleLine(QByteArray& line) {
    scramble(line.data(), line.size());
}

void UnscrambleLine(QByteArray& line) {
    for (char& c : line)
        c = char(quint8(c) - DatabaseFile::kScrambleShift);
}

static void appendLine(QByteArray& line, int number, const TDataRecord& r) {
    const QByteArrayView texts[DatabaseFile::kStoredFields] = {r.Client,
                                                               r.Address,
                                                               r.MeterNumber.view(),
                                                               r.Diameter.view(),
                                                               r.RunHours.view(),
                                                               r.ReadingTime.view(),
                                                               r.Volume.view(),
                                                               r.ReverseVolume.view(),
                                                               r.Note};
    qsizetype need = 12;
    for (const QByteArrayView& t : texts)
        need += 1 + t.size();
    const qsizetype at = line.size();
    line.resize(at + need);
    char* out = line.data() + at;
    out = std::to_chars(out, out + 12, number).ptr;
    for (const QByteArrayView& t : texts) {
        *out++ = '\t';
        // A stored text may hold a control character (typed or imported); a tab or line break inside a
        // field would tear the line apart on reading, so control characters are written as blanks.
        for (const char c : t)
            *out++ = quint8(c) < 0x20 ? ' ' : c;
    }
    line.resize(out - line.constData());
}

FileResult WriteDatabaseFile(const QString& path, const TDataBD& db, Dialogs& dialogs,
                             const std::function<bool()>& beforeReplace) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    SafeWriter out(path, SafeWriter::RegularOnly);
    if (!out.open()) {
        dialogs.warning(QStringLiteral("Ошибка доступа к файлу  БД!"));
        return FileResult::OpenFailed;
    }
    out.writeLine(QByteArray(DatabaseFile::kHeader));
    // Lines are composed and scrambled in batches, each thread composing every parts-th batch in a chunk
    // of its own; the chunks go to the file in order, one thread writing at a time.
    constexpr size_t kBatch = 8192;
    const size_t n = db.Records.size();
    const size_t batches = (n + kBatch - 1) / kBatch;
    const int parts =
        int(qMin<size_t>(batches, n >= Parallel::grain(size_t(1) << 16) ? Parallel::threads() : 1));
    std::mutex turnLock;
    std::condition_variable turnChanged;
    size_t turn = 0;        // the batch to be written next
    bool abandoned = false; // a part failed (out of memory): the others stop waiting for its batches
    Parallel::run(qMax(1, parts), [&](int part) {
        try {
            QByteArray chunk;
            for (size_t b = size_t(part); b < batches; b += size_t(parts)) {
                chunk.resize(0);
                for (size_t i = b * kBatch; i < qMin(n, (b + 1) * kBatch); ++i) {
                    const qsizetype start = chunk.size();
                    appendLine(chunk, int(i) + 1, db.Records[i]);
                    scramble(chunk.data() + start, chunk.size() - start);
                    chunk.append("\r\n", 2);
                }
                std::unique_lock<std::mutex> lock(turnLock);
                turnChanged.wait(lock, [&] { return turn == b || abandoned; });
                if (abandoned) return;
                out.write(chunk);
                ++turn;
                turnChanged.notify_all();
            }
        } catch (...) {
            const std::lock_guard<std::mutex> lock(turnLock);
            abandoned = true;
            turnChanged.notify_all();
            throw;
        }
    });
    const bool complete = !beforeReplace || out.sync();
    if (complete && beforeReplace && !beforeReplace()) return FileResult::WriteFailed;
    if (complete && out.commit()) return FileResult::Ok;
    // The previous file is still in place; say so rather than let the operator believe it was saved.
    dialogs.warning(QStringLiteral("Ошибка доступа к файлу  БД!"));
    return FileResult::WriteFailed;
}

QString BackupFileName(const QString& backupFolder, const QDate& today, int counter) {
    const int weekday = today.dayOfWeek() % 7 + 1; // Qt: 1 Monday .. 7 Sunday; here 1 Sunday .. 7 Saturday
    return QDir(backupFolder).filePath(QStringLiteral("bd_%1_%2.dat").arg(weekday).arg(counter));
}

int BackupsToKeep(const QString& programFolder) {
    InputFile file(QDir(programFolder).filePath(QLatin1String(DatabaseFile::kBackupsKeptFile)));
    QByteArray line;
    if (!file.open() || !file.readLine(line, 32)) return DatabaseFile::kBackupsKept;
    bool ok = false;
    const int keep = line.trimmed().toInt(&ok);
    return ok && keep >= 0 ? keep : DatabaseFile::kBackupsKept;
}

void RemoveOldBackups(const QString& backupFolder, int keep) {
    if (keep <= 0) return;
    static const QRegularExpression pattern(QStringLiteral("^bd_[1-7]_[1-9][0-9]{0,8}\\.dat$"));
    QFileInfoList backups;
    for (const QFileInfo& info : QDir(backupFolder).entryInfoList({QStringLiteral("bd_*.dat")}, QDir::Files))
        if (!info.isSymLink() && pattern.match(info.fileName()).hasMatch()) backups << info;
    if (backups.size() <= keep) return;
    // Newest first; of two written in the same moment, the higher number is the later one.
    std::sort(backups.begin(), backups.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const qint64 ta = a.lastModified().toMSecsSinceEpoch(), tb = b.lastModified().toMSecsSinceEpoch();
        if (ta != tb) return ta > tb;
        return a.fileName().size() != b.fileName().size() ? a.fileName().size() > b.fileName().size()
                                                          : a.fileName() > b.fileName();
    });
    for (qsizetype i = keep; i < backups.size(); ++i)
        QFile::remove(backups[i].filePath());
}

DatabaseStore::DatabaseStore(QString databasePath, QString backupFolder, Dialogs& dialogs, const Clock& clock)
    : m_databasePath(std::move(databasePath)), m_backupFolder(std::move(backupFolder)), m_dialogs(dialogs),
      m_clock(clock) {}

int NextBackupCounter(const QString& backupFolder, const QDate& today) {
    const QString first = QFileInfo(BackupFileName(backupFolder, today, 1)).fileName();
    const QString prefix = first.left(first.size() - QStringLiteral("1.dat").size());
    const QRegularExpression pattern(QLatin1Char('^') + QRegularExpression::escape(prefix) +
                                     QStringLiteral("([1-9][0-9]{0,8})\\.dat$"));
    int highest = 0;
    const QDir folder(backupFolder);
    for (const QString& name : folder.entryList({prefix + QLatin1Char('*')}, QDir::Files)) {
        const QRegularExpressionMatch m = pattern.match(name);
        // A backup of the same weekday a week ago is no backup of today: its number is free again.
        if (!m.hasMatch() || QFileInfo(folder.filePath(name)).lastModified().date() != today) continue;
        highest = qMax(highest, m.captured(1).toInt());
    }
    return highest + 1;
}

PreparedBackup::PreparedBackup() = default;
PreparedBackup::PreparedBackup(PreparedBackup&&) noexcept = default;
PreparedBackup& PreparedBackup::operator=(PreparedBackup&&) noexcept = default;
PreparedBackup::~PreparedBackup() = default;

bool DatabaseStore::BackupDatabase() {
    if (!DatabaseChanged) return true;
    PreparedBackup backup = PrepareBackup();
    return CommitBackup(backup);
}

PreparedBackup DatabaseStore::PrepareBackup() {
    PreparedBackup backup;
    QDir().mkpath(m_backupFolder);
    // The backup is the file as it stands before this save: the generation the save is about to replace.
    // A database never saved has no earlier generation to keep.
    if (!QFileInfo::exists(m_databasePath)) {
        backup.ok = backup.nothing = true;
        return backup;
    }
    const QDate today = m_clock.now().date();
    // Never a number taken today, by this run or an earlier one, so each save of the day can be undone.
    const int counter = qMax(BackupCounter, NextBackupCounter(m_backupFolder, today));
    BackupCounter = counter + 1;
    struct stat st {};
    const RegularFile::Closer in{RegularFile::open(m_databasePath, st)};
    backup.name = BackupFileName(m_backupFolder, today, counter);
    backup.out = std::make_unique<SafeWriter>(backup.name, SafeWriter::RegularOnly);
    backup.ok = in.fd >= 0 && backup.out->open() && backup.out->copyFrom(in.fd) && backup.out->sync();
    return backup;
}

bool DatabaseStore::CommitBackup(PreparedBackup& backup) {
    const bool ok = backup.nothing || (backup.ok && backup.out && backup.out->commit());
    backup.failed = !ok;
    if (!ok) m_dialogs.warning(QStringLiteral("Ошибка доступа к файлу  БД!"));
    return ok;
}

bool DatabaseStore::SaveDatabase() {
    PreparedBackup none;
    none.ok = none.nothing = true;
    return SaveDatabase(none, false);
}

bool DatabaseStore::SaveWithBackup() {
    if (!DatabaseChanged) return SaveDatabase();
    PreparedBackup backup = PrepareBackup();
    return SaveDatabase(backup, false);
}

bool DatabaseStore::SaveDatabase(PreparedBackup& backup, bool backupRequired) {
    bool named = false;
    const FileResult r = WriteDatabaseFile(m_databasePath, db, m_dialogs, [&] {
        if (backup.nothing) return true;
        named = CommitBackup(backup);
        return named || !backupRequired;
    });
    // A copy that was not given its name is of no further use.
    backup.out.reset();
    if (r != FileResult::Ok) {
        // The file stays as it was: a backup named for this save would only repeat it.
        if (named) QFile::remove(backup.name);
        return false;
    }
    DatabaseChanged = false;
    RemoveOldBackups(m_backupFolder, BackupsToKeep(QFileInfo(QDir(m_backupFolder).absolutePath()).path()));
    return true;
}

bool DatabaseStore::LoadDatabase(const LoadProgress& progress) {
    LoadResult = ReadDatabaseFile(m_databasePath, db, m_dialogs, progress);
    if (LoadResult == FileResult::ReadFailed) return false;
    Rebuild();
    return true;
}

void DatabaseStore::Rebuild() {
    ComputeIncrements(db);
    RebuildMeterList();
}

void DatabaseStore::RebuildMeterList() {
    BuildMeterList(db, meters, filter);
}
