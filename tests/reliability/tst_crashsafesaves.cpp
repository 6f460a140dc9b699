// Crash safety of every user-data file: a saving process killed at random moments never leaves a file
// that mixes two versions, and a full disk keeps the old file and shows the writer's warning.

#include "savegenerations.h"
#include "scripteddialogs.h"

#include "savefile.h"

#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The generation a file says it belongs to (its "G<n>" marker), or -1.
int generationOf(const QString& path) {
    QByteArray bytes = readAll(path);
    if (path.endsWith(QStringLiteral(".dat"))) {
        TDataBD db;
        ScriptedDialogs dialogs;
        if (ReadDatabaseFile(path, db, dialogs) != FileResult::Ok || db.Records.empty()) return -1;
        bytes = db.Records.front().text(Field::Note).toUtf8();
    }
    static const QRegularExpression marker(QStringLiteral("G(\\d+)"));
    const auto m = marker.match(QString::fromUtf8(bytes));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The exact bytes of every file of a generation, written once into a folder of their own.
class References {
public:
    QByteArray bytes(int g, int fileIndex) {
        if (!m_cache.contains(g)) {
            QTemporaryDir dir;
            const savegen::Paths p{dir.path()};
            ScriptedDialogs dialogs;
            savegen::writeGeneration(p, g, dialogs);
            QList<QByteArray> files;
            for (const QString& f : p.files())
                files << readAll(f);
            m_cache.insert(g, files);
        }
        return m_cache[g][fileIndex];
    }

private:
    QHash<int, QList<QByteArray>> m_cache;
};

// Everything in the folder tree that is not one of the generation's files.
QStringList strayFiles(const savegen::Paths& p) {
    QStringList out;
    const QStringList known = p.files();
    QDirIterator it(p.folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (!known.contains(f)) out << f;
    }
    return out;
}

// A small tmpfs mounted over a folder for the life of the object (root only); `mounted` says whether it is.
struct SmallTmpfs {
    QString path;
    bool mounted = false;
    explicit SmallTmpfs(const QString& at) : path(at) {
        mounted =
            geteuid() == 0 && mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0, "size=1m") == 0;
    }
    ~SmallTmpfs() {
        if (mounted) umount2(QFile::encodeName(path).constData(), MNT_DETACH);
    }
    // Takes every free byte.
    void fill() {
        QFile f(path + QStringLiteral("/filler"));
        f.open(QIODevice::WriteOnly);
        const QByteArray block(4096, 'x');
        while (f.write(block) == block.size() && f.flush()) {
        }
    }
    void unfill() { QFile::remove(path + QStringLiteral("/filler")); }
};

// Without a tmpfs, a file size limit makes every write beyond a few bytes fail as on a full disk.
struct FileSizeLimit {
    rlimit saved{};
    void (*savedHandler)(int) = nullptr;
    void set() {
        getrlimit(RLIMIT_FSIZE, &saved);
        savedHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit tight = saved;
        tight.rlim_cur = 16;
        setrlimit(RLIMIT_FSIZE, &tight);
    }
    void clear() {
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, savedHandler);
    }
};

enum class Writer { Database, Backup, Settings, Clients, List };

} // namespace

Q_DECLARE_METATYPE(Writer)

class TestCrashSafeSaves : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void killedWhileSaving();
    void fullDisk_data();
    void fullDisk();
};

void TestCrashSafeSaves::killedWhileSaving() {
    QTemporaryDir dir;
    const savegen::Paths p{dir.path()};
    ScriptedDialogs dialogs;
    QVERIFY(savegen::writeGeneration(p, 0, dialogs));
    References refs;
    const QString writer = QCoreApplication::applicationDirPath() + QStringLiteral("/savewriter");
    int completed = 0, maxStray = 0;
    for (int round = 1; round <= 40; ++round) {
        QProcess proc;
        proc.start(writer, {p.folder, QString::number(round * 1000)});
        QVERIFY(proc.waitForStarted(5000));
        // Anywhere from the start-up to a few generations in.
        QThread::msleep(QRandomGenerator::global()->bounded(20, 400));
        proc.kill();
        QVERIFY(proc.waitForFinished(5000));
        QVERIFY2(proc.exitStatus() == QProcess::CrashExit, proc.readAllStandardError().constData());
        completed += int(proc.readAllStandardOutput().count('\n'));

        const QStringList files = p.files();
        for (int i = 0; i < files.size(); ++i) {
            if (!QFile::exists(files[i])) {
                // Only a backup name may not have been written yet.
                QVERIFY2(files[i].contains(QStringLiteral("BackupBD")), qPrintable(files[i]));
                continue;
            }
            const int g = generationOf(files[i]);
            QVERIFY2(g >= 0, qPrintable(QStringLiteral("round %1: %2 is damaged").arg(round).arg(files[i])));
            // A backup is a whole earlier generation of the database file.
            const int reference = files[i].contains(QStringLiteral("BackupBD")) ? 0 : i;
            QVERIFY2(readAll(files[i]) == refs.bytes(g, reference),
                     qPrintable(QStringLiteral("round %1: %2 is not generation %3 as written")
                                    .arg(round)
                                    .arg(files[i])
                                    .arg(g)));
        }
        // A kill can leave the temporary file of the save it cut short; the next save of the same file
        // removes it. So every stray file is such a temporary file, and there is at most one per file.
        const QStringList stray = strayFiles(p);
        for (const QString& f : stray) {
            const QFileInfo info(f);
            QVERIFY2(info.fileName().startsWith(u'.') && info.fileName().contains(QStringLiteral(".save-")),
                     qPrintable(QStringLiteral("round %1: unexpected file %2").arg(round).arg(f)));
            const QString target =
                info.absolutePath() + u'/' + info.fileName().mid(1).section(QStringLiteral(".save-"), 0, 0);
            QCOMPARE(SafeWriter::strayTemporaryFiles(target).size(), 1);
        }
        maxStray = qMax(maxStray, int(stray.size()));
    }
    qInfo("%d generations saved in full, at most %d temporary files of cut-short saves at once", completed,
          maxStray);
    // One more whole generation clears what the kills left.
    QVERIFY(savegen::writeGeneration(p, 0, dialogs));
    for (const QString& f : p.files())
        QVERIFY(SafeWriter::strayTemporaryFiles(f).isEmpty());
    QVERIFY(completed > 0); // the kills did not all land before the first save
}

void TestCrashSafeSaves::fullDisk_data() {
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<QString>("warning");
    QTest::newRow("database") << Writer::Database << "Ошибка доступа к файлу  БД!";
    QTest::newRow("backup") << Writer::Backup << "Ошибка доступа к файлу  БД!";
    QTest::newRow("settings") << Writer::Settings << "Ошибка доступа к файлу  к файлу настроек !";
    QTest::newRow("clients") << Writer::Clients << "Ошибка доступа к файлу  к файлу списка клиентов!";
    QTest::newRow("list") << Writer::List << "Ошибка доступа к файлу  к файлу !";
}

void TestCrashSafeSaves::fullDisk() {
    QFETCH(Writer, writer);
    QFETCH(QString, warning);
    QTemporaryDir dir;
    SmallTmpfs tmpfs(dir.path());
    const savegen::Paths p{dir.path()};
    ScriptedDialogs dialogs;
    // Generation 1 writes backup 2; generation 3 writes backup 2 again, so every file has an old version.
    QVERIFY(savegen::writeGeneration(p, 1, dialogs));
    const QStringList files = p.files();
    QHash<QString, QByteArray> before;
    for (const QString& f : files)
        before[f] = readAll(f);

    FixedClock clock(savegen::kNow);
    DatabaseStore store(p.database(), p.backupFolder(), dialogs, clock);
    store.db = savegen::database(3);
    store.DatabaseChanged = true;
    store.BackupCounter = 2;
    const auto save = [&] {
        TextTable t;
        switch (writer) {
        case Writer::Database:
            return store.SaveDatabase();
        case Writer::Backup:
            store.BackupDatabase();
            return dialogs.shown.isEmpty();
        case Writer::Settings:
            return WriteSettings(p.settings(), savegen::settings(3), dialogs);
        case Writer::Clients:
            savegen::clientsTable(t, 3);
            return SaveClientsFile(t, p.clients(), dialogs);
        case Writer::List:
            savegen::listTable(t, 3);
            return SaveConnectionListFile(t, p.list(), dialogs);
        }
        return false;
    };

    FileSizeLimit limit;
    if (tmpfs.mounted)
        tmpfs.fill();
    else
        limit.set();
    const bool saved = save();
    if (tmpfs.mounted)
        tmpfs.unfill();
    else
        limit.clear();

    for (const QString& f : files)
        QVERIFY2(readAll(f) == before[f], qPrintable(QStringLiteral("%1 changed: %2 bytes, was %3")
                                                         .arg(f)
                                                         .arg(readAll(f).size())
                                                         .arg(before[f].size())));
    QVERIFY(!saved);
    QCOMPARE(dialogs.texts(), QStringList{warning});
    QVERIFY2(strayFiles(p).isEmpty(), qPrintable(strayFiles(p).join(u' ')));
    if (writer == Writer::Database) QVERIFY(store.DatabaseChanged);
    if (writer == Writer::Backup) QCOMPARE(store.BackupCounter, 3);

    // With room again the same save goes through.
    dialogs.clear();
    store.BackupCounter = 2;
    QVERIFY(save());
    QVERIFY(dialogs.shown.isEmpty());
    qInfo("full disk made by %s", tmpfs.mounted ? "a 1 MB tmpfs" : "a file size limit");
}

QTEST_GUILESS_MAIN(TestCrashSafeSaves)
#include "tst_crashsafesaves.moc"
