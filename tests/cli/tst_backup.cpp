// trlctl backup and restore: what the archive holds, the way back, the lock, and archives that must
// not be restored.
#include "folderlock.h"
#include "testfiles.h"
#include "trlctlrun.h"

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

namespace {

// Runs trlctl backup and restore on small folders built for each case and compares the folder
// before and after. fillFolder() lays out the operator's files along with some that a backup
// leaves out, and snapshot() records the contents for comparison. The system tar command reads the
// archives trlctl makes and builds the ones it must refuse, so the format is checked independently
// of trlctl. Each test has its own temporary folder, so their order does not matter.
const QByteArray kDatabase = "Файл данных БД, версия 1\r\n"
                             "1\tиванов\tул. Мира\t1002\t15\t10:30\t01.03.26 23:00\t5\t0\t\r\n";

// Every file under `folder` with its contents.
QMap<QString, QByteArray> snapshot(const QString& folder) {
    QMap<QString, QByteArray> files;
    // Hidden entries are included so that remains in a folder such as .restore-dead show up. Only
    // files are listed; an empty directory leaves no trace in the snapshot.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), readFile(path));
    }
    return files;
}

// Names are sorted because their order in the archive is of no concern. If tar fails or does not
// finish in 30 seconds, the list comes out empty or short and the caller's comparison fails.
QStringList tarList(const QString& archive) {
    QProcess tar;
    tar.start("tar", {"-tzf", archive});
    tar.waitForFinished(30000);
    QStringList names = QString::fromUtf8(tar.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    names.sort();
    return names;
}

// With -O tar writes the member to standard output, so nothing is unpacked on disk. The name must
// be spelled as the archive stores it.
QByteArray tarMember(const QString& archive, const QString& member) {
    QProcess tar;
    tar.start("tar", {"-xzOf", archive, member});
    tar.waitForFinished(30000);
    return tar.readAllStandardOutput();
}

// A tar.gz of what `build` puts in a folder of its own.
QString makeArchive(const QString& where, const std::function<void(const QDir&)>& build) {
    const QDir content(where + "/content");
    QDir().mkpath(content.path());
    build(content);
    // The archive lies beside the packed folder, not inside it, so tar does not try to pack its
    // own output.
    const QString archive = where + "/made.tar.gz";
    QProcess tar;
    tar.start("tar", {"-czf", archive, "-C", content.path(), "."});
    tar.waitForFinished(30000);
    return archive;
}

void fillFolder(const QDir& f) {
    writeFile(f.filePath("data/data.dat"), kDatabase);
    writeFile(f.filePath("clients.ini"), "Перечень клиентов\r\nИванов\tул. Мира\t1002\r\n");
    writeFile(f.filePath("settings.ini"), "settings\r\n");
    writeFile(f.filePath("template/report1.htm"), "<p>form 1</p>");
    writeFile(f.filePath("Список_устройств.lst"), "Список устройств\r\n0\r\n");
    writeFile(f.filePath("lists/night.lst"), "Список устройств\r\n0\r\n");
    // Not the operator's own data: the backups of the database and the shipped help.
    writeFile(f.filePath("BackupBD/bd_1_1.dat"), kDatabase);
    // This and the BackupBD file above are there to be left out: the archive listing must not name
    // them, yet a restore must leave them in place.
    writeFile(f.filePath("help/help.html"), "help");
}

} // namespace

class TestBackup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void backupAndRestore() {
        QTemporaryDir dir;
        const QDir folder(dir.filePath("trl"));
        fillFolder(folder);
        const QMap<QString, QByteArray> before = snapshot(folder.path());
        // The archive is kept outside the folder, otherwise it would appear in the later snapshot
        // and spoil the comparison.
        const QString archive = dir.filePath("trl-backup.tar.gz");

        TrlctlRun r = trlctl({"backup", "--folder", folder.path(), "--out", archive});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // The exact list proves both sides: the operator's files are all there, including lists in
        // a subfolder and a Cyrillic name, and nothing else is.
        QCOMPARE(tarList(archive),
                 (QStringList{"clients.ini", "data/data.dat", "lists/night.lst", "settings.ini",
                              "template/report1.htm", "Список_устройств.lst"}));
        QVERIFY(!QFileInfo::exists(folder.filePath("data/data.dat.lock"))); // the lock was let go

        // The operator's files change (a new database, a client gone, a new template); a restore puts
        // back what the archive holds, leaves the rest, keeps what it replaced and clears what a killed
        // restore left.
        writeFile(folder.filePath("data/data.dat"), "Файл данных БД, версия 1\r\n");
        writeFile(folder.filePath("clients.ini"), "Перечень клиентов\r\n");
        writeFile(folder.filePath("template/report2.htm"), "<p>form 2</p>");
        // The name imitates a staging folder of an interrupted restore. The snapshot sees hidden
        // files, so the final comparison fails if it is still there.
        writeFile(folder.filePath(".restore-dead/clients.ini"), "left by a restore that was killed");
        r = trlctl({"restore", "--folder", folder.path(), archive});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QMap<QString, QByteArray> after = snapshot(folder.path());
        // take() checks that the template added after the backup survived and removes it from the
        // map, so that the rest can be compared with the original state.
        QCOMPARE(after.take("template/report2.htm"), QByteArray("<p>form 2</p>"));
        const QStringList kept = QDir(folder.filePath("BackupBD")).entryList({"before-restore-*.tar.gz"});
        // One restore makes exactly one copy of the replaced state, and its path must be printed
        // so that the operator can find it.
        QCOMPARE(kept.size(), 1);
        const QString keptArchive = folder.filePath("BackupBD/" + kept.first());
        QVERIFY2(r.out.contains(keptArchive), qPrintable(r.out));
        after.remove("BackupBD/" + kept.first());
        // With the new template and the kept archive set aside, the folder must equal its state
        // before the backup, file by file.
        QCOMPARE(after, before);
        // The kept archive holds the changed client list and database, not the restored ones,
        // which proves it was made before anything was replaced.
        QCOMPARE(tarMember(keptArchive, "clients.ini"), QByteArray("Перечень клиентов\r\n"));
        QCOMPARE(tarMember(keptArchive, "data/data.dat"), QByteArray("Файл данных БД, версия 1\r\n"));
    }

    // A backup never comes between a writer's read and its write: it waits for the lock, and says who
    // holds it when the wait is over.
    void backupTakesTheLock() {
        QTemporaryDir dir;
        fillFolder(QDir(dir.path()));
        FolderLock lock(dir.filePath("data/data.dat"));
        // The test itself holds the lock until the end of the function, so the command run
        // meanwhile must find it taken.
        QVERIFY(lock.lock(0));
        const QString archive = dir.filePath("b.tar.gz");
        // A wait of 0 makes the command give up at once instead of holding up the test.
        const TrlctlRun r = trlctl({"backup", "--folder", dir.path(), "--out", archive, "--wait-lock", "0"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("is locked"), qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(archive));
    }

    // What must not be restored leaves the folder exactly as it was.
    void hostileArchivesAreRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said");
        // The link bears the name settings.ini, which a backup may hold, so only its kind can be
        // the reason for the refusal.
        QTest::newRow("a link") << "link"
                                << "a link or a device";
        QTest::newRow("a foreign file") << "foreign"
                                        << "which no backup holds";
        QTest::newRow("a damaged database") << "database"
                                            << "cannot be read";
        QTest::newRow("not an archive") << "text"
                                        << "is not restored";
        // Here the archive argument itself is a device. /dev/zero never ends, so it must be
        // refused before an attempt to read it through.
        QTest::newRow("a device") << "device"
                                  << "/dev/zero";
        QTest::newRow("an empty archive") << "empty"
                                          << "holds no file";
    }
    void hostileArchivesAreRefused() {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        QTemporaryDir dir;
        const QDir folder(dir.filePath("trl"));
        fillFolder(folder);
        const QMap<QString, QByteArray> before = snapshot(folder.path());
        QString archive;
        if (kind == "text") {
            archive = dir.filePath("notes.tar.gz");
            writeFile(archive, "just text");
        } else if (kind == "device") {
            archive = "/dev/zero";
        } else {
            archive = makeArchive(dir.path(), [&](const QDir& c) {
                // A valid client list, different from the folder's own, accompanies the bad
                // member. If the restore put files back before checking them all, the snapshot
                // comparison would show the changed clients.ini.
                writeFile(c.filePath("clients.ini"), "Перечень клиентов\r\n");
                if (kind == "link") QFile::link("/etc/passwd", c.filePath("settings.ini"));
                if (kind == "foreign") writeFile(c.filePath("bin/trl"), "#!/bin/sh\n");
                if (kind == "database") writeFile(c.filePath("data/data.dat"), "not a database\r\n");
                // Removing the only file leaves an archive with just the directory entry, which is
                // a valid tar but restores nothing.
                if (kind == "empty") QFile::remove(c.filePath("clients.ini"));
            });
        }
        const TrlctlRun r = trlctl({"restore", "--folder", folder.path(), archive});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(said), qPrintable(r.err));
        QCOMPARE(snapshot(folder.path()), before);
        // The snapshot lists files only, so an empty staging folder would escape it. Listing the
        // top level with and without hidden entries must give the same names.
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)); // no staging left
    }
};

QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
