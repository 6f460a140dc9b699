// Saving the database file: backups of the previous generation, saves that fail, leftovers of saves cut
// short.
#include "clock.h"
#include "databasefile.h"
#include "databasefolder.h"
#include "savefile.h"
#include "scripteddialogs.h"
#include "testdb.h"
#include "testfiles.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/resource.h>

namespace {
const QString kWriteWarning = QStringLiteral("Ошибка доступа к файлу  БД!");

} // namespace

class DatabaseSaveTest : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    ScriptedDialogs dialogs;
    // A Wednesday (bd_4_*) in the past, so that a backup written now never bears the same date.
    FixedClock clock{QDateTime(QDate(2025, 12, 17), QTime(9, 0))};
    QString path() const { return tmp.filePath("data/data.dat"); }
    QString backups() const { return tmp.filePath("BackupBD"); }
    QString backupPath(int counter) const {
        return QDir(backups()).filePath(QStringLiteral("bd_4_%1.dat").arg(counter));
    }

    // The backups dated as the folder of a real run of that day would hold them.
    void dateBackups(const QDateTime& when) {
        for (const QString& name : QDir(backups()).entryList(QDir::Files)) {
            QFile f(QDir(backups()).filePath(name));
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(when, QFileDevice::FileModificationTime));
        }
    }

    // The first run: a save without a file before it, then one with a change; only the second leaves a
    // backup, holding the first file.
    void firstRunSavesTwice() {
        DatabaseStore store(path(), backups(), dialogs, clock);
        store.db = makeDatabase({"A|1|01.03.26 10:00|1"});
        store.DatabaseChanged = true;
        QVERIFY(store.BackupDatabase()); // no file yet: nothing to keep
        QVERIFY(store.SaveDatabase());
        QVERIFY(!QDir(backups()).exists() || QDir(backups()).isEmpty());
        const QByteArray first = readFile(path());
        QVERIFY(store.BackupDatabase()); // nothing new: no backup
        store.db.Records.push_back(makeRecord("B|2|01.03.26 11:00|1"));
        store.DatabaseChanged = true;
        QVERIFY(store.BackupDatabase());
        QVERIFY(store.SaveDatabase());
        QCOMPARE(readFile(backupPath(1)), first);
        QVERIFY(readFile(path()) != first);
    }

private Q_SLOTS:
    void initTestCase() {
        ReadingTime::setReferenceYear(2026);
        QVERIFY(tmp.isValid());
    }
    void init() { startWithEmptyFolder(tmp, dialogs); }

    // A save backs up the file it replaces, and only when there is one and something changed.
    void aSaveBacksUpThePreviousGeneration() { firstRunSavesTwice(); }

    // A later run of the same day starts its counter at 1 again, yet takes the next free number; a backup
    // of that weekday a week ago is no backup of today and is overwritten in turn.
    void aLaterRunOfTheDayTakesTheNextFreeNumber() {
        firstRunSavesTwice();
        dateBackups(clock.now());
        writeFile(backupPath(2), "a week old");
        {
            QFile old(backupPath(2));
            QVERIFY(old.open(QIODevice::ReadWrite));
            QVERIFY(old.setFileTime(clock.now().addDays(-7), QFileDevice::FileModificationTime));
        }
        const QByteArray second = readFile(path());
        DatabaseStore later(path(), backups(), dialogs, clock);
        QVERIFY(later.LoadDatabase());
        later.db.Records.push_back(makeRecord("C|3|01.03.26 12:00|1"));
        later.DatabaseChanged = true;
        QVERIFY(later.BackupDatabase());
        QVERIFY(later.SaveDatabase());
        QCOMPARE(readFile(backupPath(2)), second);
        QCOMPARE(later.BackupCounter, 3);
        QCOMPARE(NextBackupCounter(backups(), clock.now().date()), 2); // bd_4_2 bears the real date
        dateBackups(clock.now());
        QCOMPARE(NextBackupCounter(backups(), clock.now().date()), 3);
        QCOMPARE(NextBackupCounter(backups(), clock.now().date().addDays(7)), 1);
        QVERIFY(dialogs.shown.isEmpty());
    }

    // bd_<weekday, Sunday 1>_<counter>.dat
    void backupNamesTellTheWeekday() {
        QCOMPARE(BackupFileName("/x", QDate(2026, 12, 13), 5), QStringLiteral("/x/bd_1_5.dat")); // Sunday
        QCOMPARE(BackupFileName("/x", QDate(2026, 12, 19), 1), QStringLiteral("/x/bd_7_1.dat")); // Saturday
    }

    // A backup that cannot be written stops the save's caller with the access warning.
    void failedBackupIsReported() {
        writeFile(tmp.filePath("BackupBD"), "a file where the folder should be");
        DatabaseStore store(path(), tmp.filePath("BackupBD"), dialogs, clock);
        store.db = makeDatabase({"A|1|01.03.26 10:00|1"});
        QVERIFY(store.SaveDatabase());
        store.DatabaseChanged = true;
        QVERIFY(!store.BackupDatabase());
        QCOMPARE(dialogs.texts(), QStringList{kWriteWarning});
    }

    // A save that fails after the file was opened (a full disk) keeps the previous file and says so.
    void failedWriteKeepsTheOldFile() {
        DatabaseStore store(path(), tmp.filePath("BackupBD"), dialogs, clock);
        store.db = makeDatabase({"A|1|01.03.26 10:00|1"});
        QVERIFY(store.SaveDatabase());
        const QByteArray before = readFile(path());
        store.db.Records.push_back(makeRecord("B|2|01.03.26 11:00|1"));
        store.DatabaseChanged = true;
        SafeWriter::failNextCommits(1);
        QVERIFY(!store.SaveDatabase());
        QVERIFY(store.DatabaseChanged);
        QCOMPARE(readFile(path()), before);
        QCOMPARE(dialogs.texts(), QStringList{kWriteWarning});
        QCOMPARE(QDir(tmp.filePath("data")).entryList(QDir::Files), QStringList{"data.dat"}); // no leftovers
    }

    // A save whose database file is not written leaves no backup behind: a named backup would only repeat
    // the file as it still stands. A backup that cannot be named stops the save only where it is required.
    void failedSaveLeavesNoBackup_data() {
        QTest::addColumn<bool>("dataFolderFull");
        QTest::addColumn<bool>("backupRequired");
        QTest::addColumn<bool>("saved");
        QTest::newRow("data folder full") << true << false << false;
        QTest::newRow("data folder full, backup required") << true << true << false;
        QTest::newRow("backup cannot be named") << false << false << true;
        QTest::newRow("backup cannot be named, backup required") << false << true << false;
    }
    void failedSaveLeavesNoBackup() {
        QFETCH(bool, dataFolderFull);
        QFETCH(bool, backupRequired);
        QFETCH(bool, saved);
        const QString backups = tmp.filePath("BackupBD");
        DatabaseStore store(path(), backups, dialogs, clock);
        store.db = makeDatabase({"A|1|01.03.26 10:00|1"});
        QVERIFY(store.SaveDatabase());
        const QByteArray before = readFile(path());
        for (int i = 0; i < 200; ++i)
            store.db.Records.push_back(makeRecord(QStringLiteral("B|2|01.03.26 11:%1|1").arg(i % 60)));
        store.DatabaseChanged = true;
        PreparedBackup backup = store.PrepareBackup();
        QVERIFY(backup.ok);
        bool result = false;
        if (dataFolderFull) {
            // The copy of the old file fits; the new, larger file does not (a full disk in data/ only).
            rlimit saved{};
            getrlimit(RLIMIT_FSIZE, &saved);
            void (*handler)(int) = signal(SIGXFSZ, SIG_IGN);
            rlimit tight = saved;
            tight.rlim_cur = rlim_t(before.size() + 100);
            setrlimit(RLIMIT_FSIZE, &tight);
            result = store.SaveDatabase(backup, backupRequired);
            setrlimit(RLIMIT_FSIZE, &saved);
            signal(SIGXFSZ, handler);
        } else {
            SafeWriter::failNextCommits(1); // the backup's rename, which comes first
            result = store.SaveDatabase(backup, backupRequired);
        }
        QCOMPARE(result, saved);
        QCOMPARE(store.DatabaseChanged, !saved);
        QCOMPARE(readFile(path()) == before, !saved);
        QCOMPARE(dialogs.texts(), QStringList{kWriteWarning});
        QCOMPARE(QDir(backups).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
        QCOMPARE(QDir(tmp.filePath("data")).entryList(QDir::Files | QDir::Hidden), QStringList{"data.dat"});
    }

    // Only the newest backups are kept, by default 30; the number is the operator's, on the first line of
    // backups.ini in the program folder (0 keeps all). Files that are no backups of ours stay.
    void oldBackupsAreRemovedAfterASave_data() {
        QTest::addColumn<QByteArray>("keepFile");
        QTest::addColumn<int>("kept");
        QTest::newRow("no file: 30") << QByteArray() << 30;
        QTest::newRow("3") << QByteArray("3\r\n") << 3;
        QTest::newRow("0 keeps all") << QByteArray("0\r\n") << 41;
        QTest::newRow("not a number: 30") << QByteArray("many\r\n") << 30;
        QTest::newRow("negative: 30") << QByteArray("-2") << 30;
    }
    void oldBackupsAreRemovedAfterASave() {
        QFETCH(QByteArray, keepFile);
        QFETCH(int, kept);
        const QString backups = tmp.filePath("BackupBD");
        const QDateTime now = QDateTime::currentDateTime();
        // 40 older backups, bd_1_1 the oldest, and files that are none of ours.
        for (int i = 1; i <= 40; ++i) {
            const QString name = QDir(backups).filePath(QStringLiteral("bd_1_%1.dat").arg(i));
            writeFile(name, "old");
            QFile f(name);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(now.addSecs(-3600 * (41 - i)), QFileDevice::FileModificationTime));
        }
        writeFile(QDir(backups).filePath("bd_notes.txt"), "the operator's");
        writeFile(tmp.filePath("elsewhere.dat"), "a link's target");
        QVERIFY(QFile::link(tmp.filePath("elsewhere.dat"), QDir(backups).filePath("bd_2_99.dat")));
        if (!keepFile.isEmpty()) writeFile(tmp.filePath("backups.ini"), keepFile);

        DatabaseStore store(path(), backups, dialogs, clock);
        store.db = makeDatabase({"A|1|01.03.26 10:00|1"});
        QVERIFY(store.SaveDatabase());
        store.db.Records.push_back(makeRecord("B|2|01.03.26 11:00|1"));
        store.DatabaseChanged = true;
        QVERIFY(store.SaveWithBackup());

        QStringList expected;
        for (int i = 41 - (kept - 1); i <= 40; ++i)
            expected << QStringLiteral("bd_1_%1.dat").arg(i);
        expected << "bd_2_99.dat"
                 << "bd_4_1.dat"
                 << "bd_notes.txt";
        QStringList left = QDir(backups).entryList(QDir::Files | QDir::System);
        std::sort(left.begin(), left.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(left, expected);
        QCOMPARE(readFile(tmp.filePath("elsewhere.dat")), QByteArray("a link's target"));
        QVERIFY(dialogs.shown.isEmpty());
    }

    // A save cut short leaves its temporary file; the next save of that file removes it, and nothing else.
    void leftoversOfCutShortSaves() {
        writeFile(tmp.filePath("data/.data.dat.save-AbC123"), "half a database");
        writeFile(tmp.filePath("data/data.dat.backup"), "the operator's own copy");
        writeFile(tmp.filePath("data/.clients.ini.save-Xy9876"), "another file's leftover");
        TDataBD db = makeDatabase({"A|1|01.03.26 10:00|1"});
        QCOMPARE(WriteDatabaseFile(path(), db, dialogs), FileResult::Ok);
        QCOMPARE(QDir(tmp.filePath("data")).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{".clients.ini.save-Xy9876", "data.dat", "data.dat.backup"}));
        QVERIFY(SafeWriter::strayTemporaryFiles(path()).isEmpty());
        QVERIFY(QFileInfo(path()).permissions() & QFileDevice::ReadOther); // not a private temporary file
    }

    void unwritableFolder() {
        writeFile(tmp.filePath("blocker"), "file, not a folder");
        TDataBD db;
        QCOMPARE(WriteDatabaseFile(tmp.filePath("blocker/data.dat"), db, dialogs), FileResult::OpenFailed);
        QCOMPARE(dialogs.texts(), QStringList{kWriteWarning});
    }
};

QTEST_GUILESS_MAIN(DatabaseSaveTest)
#include "tst_databasesave.moc"
