// Writers of one program folder's database: trlctl import runs at the same time, a lock held by another
// program, and what an import writes when it is cancelled or its backup fails.

#include "archivetext.h"
#include "databasefile.h"
#include "folderlock.h"
#include "merge.h"
#include "scripteddialogs.h"
#include "testfiles.h"
#include "trlctlrun.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/resource.h>

namespace {

QByteArray row(int meter, const char* time, const char* volume) {
    return QByteArray("1\t") + QByteArray::number(meter) + "\t15\t" + time + "\t" + volume +
           "\t0\t1234:05\t\tCOM1;;1;0";
}

// meter number -> reading times, as the database file holds them.
QMap<QString, QStringList> readingsOf(const QString& path) {
    ScriptedDialogs dialogs;
    TDataBD db;
    if (ReadDatabaseFile(path, db, dialogs) != FileResult::Ok) return {{"unreadable", {}}};
    QMap<QString, QStringList> out;
    for (const TDataRecord& r : db.Records)
        out[r.text(Field::MeterNumber)] << r.text(Field::ReadingTime);
    return out;
}

// Hidden files too: a backup copied ahead of a save that did not happen must leave no temporary file.
QStringList backups(const QString& folder) {
    return QDir(folder + "/BackupBD").entryList(QDir::Files | QDir::Hidden);
}

const QByteArray kPlainDatabase =
    "Файл данных БД 1\r\n"
    "1\tООО РОМАШКА\tУЛ. МИРА, 1\t1001\t15\t1000\t01.02.24 10:00\t12.5\t0\t\r\n"
    "2\tООО РОМАШКА\tУЛ. МИРА, 1\t1001\t15\t1001\t01.02.24 11:00\t13.7\t0\t\r\n";

} // namespace

class TestDatabaseWriters : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString folder() const { return dir.path(); }
    QString db() const { return dir.filePath("data/data.dat"); }

private Q_SLOTS:
    void init() {
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        writeFile(dir.filePath("clients.ini"),
                  "Перечень клиентов\r\nООО Ромашка\tул. Мира, 1\t1001;1002;1003;1004;1005\r\n");
    }

    // Without the lock every run reads the same file and the last rename wins: the others' readings
    // are gone although each run said it imported them.
    void concurrentImportsKeepEveryReading() {
        QCOMPARE(trlctl({"gen", "--readings", "150000", "--meters", "50", "--folder", folder()}).code, 0);
        const int before = readingsOf(db()).size();
        QList<QProcess*> runs;
        for (int meter = 1001; meter <= 1004; ++meter) {
            const QString file = dir.filePath(QStringLiteral("arch%1.txt").arg(meter));
            writeFile(file, archiveFile(
                                {row(meter, "01.02.24 10:00", "12,5"), row(meter, "01.02.24 11:00", "13")}));
            auto* p = new QProcess(this);
            p->start(qEnvironmentVariable("TRL_BIN_DIR") + "/trlctl", {"import", file, "--folder", folder()});
            runs << p;
        }
        for (QProcess* p : runs) {
            QVERIFY(p->waitForFinished(120000));
            QCOMPARE(p->exitCode(), 0);
        }
        const auto after = readingsOf(db());
        QCOMPARE(after.size(), before + 4);
        for (int meter = 1001; meter <= 1004; ++meter)
            QCOMPARE(after.value(QString::number(meter)), (QStringList{"01.02.24 10:00", "01.02.24 11:00"}));
        qDeleteAll(runs);
    }

    void lockHeldByAnotherProgram() {
        writeFile(db(), kPlainDatabase);
        writeFile(dir.filePath("arch.txt"), archiveFile({row(1002, "01.02.24 10:00", "1")}));
        FolderLock held(db());
        QVERIFY(held.lock(0));

        const TrlctlRun r =
            trlctl({"import", dir.filePath("arch.txt"), "--folder", folder(), "--wait-lock", "1"});
        QCOMPARE(r.code, 1);
        const QString holder = QStringLiteral("pid %1").arg(QCoreApplication::applicationPid());
        QVERIFY2(r.err.contains("is locked") && r.err.contains(holder), qPrintable(r.err));
        QCOMPARE(readFile(db()), kPlainDatabase);

        // A run that waits goes on as soon as the holder lets go.
        QProcess waiting;
        waiting.start(qEnvironmentVariable("TRL_BIN_DIR") + "/trlctl",
                      {"import", dir.filePath("arch.txt"), "--folder", folder(), "--wait-lock", "60"});
        QVERIFY(waiting.waitForStarted());
        QVERIFY(!waiting.waitForFinished(1500));
        held.unlock();
        QVERIFY(waiting.waitForFinished(60000));
        QCOMPARE(waiting.exitCode(), 0);
        QCOMPARE(readingsOf(db()).value("1002"), QStringList{"01.02.24 10:00"});
    }

    // A lock file that names no holder one can read blocks writers only while it may still be a writer's
    // lock in the making; after a minute it is taken over with a warning. What is no regular file in its
    // place is named and left alone, never followed.
    void lockFilesThatNameNoHolder_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("ageSeconds");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty, just made") << "empty" << 0 << 1 << "(held by another program)";
        QTest::newRow("garbage, just made") << "garbage" << 0 << 1 << "(held by another program)";
        QTest::newRow("empty, two minutes old") << "empty" << 120 << 0 << "was taken over";
        QTest::newRow("garbage, two minutes old") << "garbage" << 120 << 0 << "was taken over";
        QTest::newRow("200 KB, two minutes old") << "huge" << 120 << 0 << "was taken over";
        QTest::newRow("folder") << "folder" << 120 << 1 << "is a folder, not a lock file";
        QTest::newRow("symlink to a file") << "symlink" << 120 << 1 << "is a symbolic link, not a lock file";
        QTest::newRow("dangling symlink") << "dangling" << 120 << 1 << "is a symbolic link, not a lock file";
    }
    void lockFilesThatNameNoHolder() {
        QFETCH(QString, kind);
        QFETCH(int, ageSeconds);
        QFETCH(int, code);
        QFETCH(QString, message);
        writeFile(db(), kPlainDatabase);
        writeFile(dir.filePath("arch.txt"), archiveFile({row(1002, "01.02.24 10:00", "1")}));
        const QString lock = db() + ".lock", target = dir.filePath("target");
        const QByteArray targetBytes = "12345\ntrl\nhost\n";
        writeFile(target, targetBytes);
        if (kind == "empty")
            writeFile(lock, "");
        else if (kind == "garbage")
            writeFile(lock, "not a pid\n");
        else if (kind == "huge")
            writeFile(lock, QByteArray(200 << 10, '7'));
        else if (kind == "folder")
            QVERIFY(QDir().mkpath(lock + "/inside"));
        else
            QVERIFY(QFile::link(kind == "symlink" ? target : dir.filePath("nowhere"), lock));
        if (kind != "folder" && !kind.contains("link")) {
            QFile f(lock);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                                  QFileDevice::FileModificationTime));
        }
        const TrlctlRun r =
            trlctl({"import", dir.filePath("arch.txt"), "--folder", folder(), "--wait-lock", "1"});
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QCOMPARE(readFile(db()) == kPlainDatabase, code != 0);
        QCOMPARE(readFile(target), targetBytes);
        if (kind == "folder") QVERIFY(QFileInfo(lock + "/inside").isDir());
        if (kind.contains("link")) QVERIFY(QFileInfo(lock).isSymLink());
    }

    // A database file that cannot be written (its disk full) leaves no backup of the save behind.
    void failedSaveLeavesNoBackup() {
        writeFile(db(), kPlainDatabase);
        QList<QByteArray> rows;
        for (int h = 0; h < 24; ++h)
            rows << row(1002, QByteArray("01.02.24 ") + QByteArray::number(h).rightJustified(2, '0') + ":00",
                        "1");
        writeFile(dir.filePath("arch.txt"), archiveFile(rows));
        QProcess p;
        // Files of the run may not grow past the old database: its backup copy fits, the new file does not.
        const rlim_t limit = rlim_t(kPlainDatabase.size() + 16);
        p.setChildProcessModifier([limit] {
            rlimit r{};
            getrlimit(RLIMIT_FSIZE, &r);
            r.rlim_cur = limit;
            setrlimit(RLIMIT_FSIZE, &r);
            signal(SIGXFSZ, SIG_IGN);
        });
        p.start(qEnvironmentVariable("TRL_BIN_DIR") + "/trlctl",
                {"import", dir.filePath("arch.txt"), "--folder", folder()});
        QVERIFY(p.waitForFinished(120000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(err.contains("was not written"), qPrintable(err));
        QCOMPARE(readFile(db()), kPlainDatabase);
        QCOMPARE(backups(folder()), QStringList());
    }

    // What each answer did, and that a cancelled import leaves every file as it was.
    void summaryNamesWhatWasDone_data() {
        QTest::addColumn<QString>("onMatch");
        QTest::addColumn<QList<QByteArray>>("rows");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("written");
        const QByteArray match = row(1001, "01.02.24 10:00", "20");
        const QByteArray fresh = row(1001, "01.02.24 12:00", "14");
        QTest::newRow("cancel with a match")
            << "cancel" << QList<QByteArray>{match, fresh}
            << "Import cancelled: 1 of 2 readings are already in the database; nothing was written" << false;
        QTest::newRow("keep, all present") << "keep" << QList<QByteArray>{match}
                                           << "1 readings: all already in the database and kept; nothing "
                                              "was written"
                                           << false;
        QTest::newRow("replace without a match") << "replace" << QList<QByteArray>{fresh}
                                                 << "1 readings: 1 added, 0 replaced, 0 already in the "
                                                    "database kept as they were; the database holds 3"
                                                 << true;
        QTest::newRow("replace with a match") << "replace" << QList<QByteArray>{match, fresh}
                                              << "2 readings: 1 added, 1 replaced, 0 already in the database "
                                                 "kept as they were; the database holds 3"
                                              << true;
        QTest::newRow("keep with a match") << "keep" << QList<QByteArray>{match, fresh}
                                           << "2 readings: 1 added, 0 replaced, 1 already in the database "
                                              "kept as they were; the database holds 3"
                                           << true;
    }
    void summaryNamesWhatWasDone() {
        QFETCH(QString, onMatch);
        QFETCH(QList<QByteArray>, rows);
        QFETCH(QString, summary);
        QFETCH(bool, written);
        writeFile(db(), kPlainDatabase);
        writeFile(dir.filePath("arch.txt"), archiveFile(rows));
        const TrlctlRun r =
            trlctl({"import", dir.filePath("arch.txt"), "--folder", folder(), "--on-match", onMatch});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(summary), qPrintable(r.out));
        // The question the window would have asked is shown with the messages, answered by --on-match.
        const bool matched = rows.contains(row(1001, "01.02.24 10:00", "20"));
        QCOMPARE(r.err.contains(MergeQuestionText(int(rows.size()), 2, 1) + "\n"), matched);
        QCOMPARE(r.err.contains("Определено"), matched);
        QCOMPARE(readFile(db()) != kPlainDatabase, written);
        QCOMPARE(backups(folder()).size(), written ? 1 : 0);
    }

    // The backup is what makes a save undoable: without it the database file is not touched.
    void failedBackupStopsTheImport() {
        writeFile(db(), kPlainDatabase);
        writeFile(dir.filePath("BackupBD"), "a file where the backup folder should be");
        writeFile(dir.filePath("arch.txt"), archiveFile({row(1002, "01.02.24 10:00", "1")}));
        const TrlctlRun r = trlctl({"import", dir.filePath("arch.txt"), "--folder", folder()});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("could not be written; the database file was left"), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
        QCOMPARE(readFile(db()), kPlainDatabase);
    }
};

QTEST_GUILESS_MAIN(TestDatabaseWriters)
#include "tst_databasewriters.moc"
