// trlctl backup and trlctl restore: the operator's files of a program folder in one tar.gz archive,
// taken and put back under the database lock, so that a nightly poll never writes in between.
//
// The archive is made and read by the system's tar (GNU tar on Linux, bsdtar on Windows 10 and later):
// a format every system opens without this program, which a backup of a moved or broken PC needs.
#include "clidatabase.h"
#include "command.h"
#include "consoledialogs.h"
#include "databasefile.h"
#include "folderlock.h"
#include "programpaths.h"
#include "regularfile.h"
#include "savefile.h"
#include "tableexport.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <optional>

namespace {

const int kTarWaitMs = 10 * 60 * 1000;

void addLockOption(QCommandLineParser& p) {
    p.addOption({QStringLiteral("wait-lock"),
                 Cli::tr("Wait at most SECONDS for another writer of the database (default 120)."),
                 QStringLiteral("SECONDS"), QStringLiteral("120")});
}

std::optional<int> lockWait(const QCommandLineParser& p, const QString& command) {
    bool ok = false;
    const int seconds = p.value(QStringLiteral("wait-lock")).toInt(&ok);
    if (!ok || seconds < 0 || seconds > 24 * 3600) {
        printErr(command + Cli::tr(": --wait-lock takes a number of seconds (0 to 86400)\n"));
        return std::nullopt;
    }
    return seconds;
}

// What a backup holds, relative to the program folder: the database, the clients and settings files,
// the report templates and the connection lists kept in the folder. Not the backups of the database,
// nor the help (it comes with the program).
bool isBackedUp(const QString& relative) {
    static const QRegularExpression re(QStringLiteral(
        "^(data/data\\.dat|clients\\.ini|settings\\.ini|template/[^/].*|([^/]+/)*[^/]+\\.[lL][sS][tT])$"));
    if (relative.startsWith(QLatin1String("BackupBD/")) || relative.startsWith(QLatin1String("help/")) ||
        relative.startsWith(QLatin1String("dev/")) || relative.startsWith(u'.'))
        return false;
    return re.match(relative).hasMatch() && !relative.split(u'/').contains(QStringLiteral(".."));
}

QStringList backedUpFiles(const QString& folder) {
    const QDir root(folder);
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = root.relativeFilePath(path);
        if (isBackedUp(relative) && QFileInfo(path).isFile()) files << relative;
    }
    files.sort();
    return files;
}

QString tarProgram() {
    return QStringLiteral("tar");
}

struct TarRun {
    bool ok = false;
    QString error;
};

// Runs tar with `arguments`; what it writes on its standard output goes to `sink` (nothing when null).
TarRun runTar(const QStringList& arguments, const QByteArray& input, ByteSink* sink) {
    QProcess tar;
    tar.start(tarProgram(), arguments);
    if (!tar.waitForStarted(30000)) return {false, Cli::tr("tar cannot be started: ") + tar.errorString()};
    tar.write(input);
    tar.closeWriteChannel();
    bool written = true;
    QElapsedTimer t;
    t.start();
    while (tar.state() != QProcess::NotRunning && t.elapsed() < kTarWaitMs) {
        tar.waitForReadyRead(200);
        const QByteArray bytes = tar.readAllStandardOutput();
        if (sink && !bytes.isEmpty() && written) written = sink->write(bytes);
    }
    if (tar.state() != QProcess::NotRunning) {
        tar.kill();
        tar.waitForFinished(5000);
        return {false, Cli::tr("tar did not finish")};
    }
    const QByteArray rest = tar.readAllStandardOutput();
    if (sink && !rest.isEmpty() && written) written = sink->write(rest);
    const QString said = QString::fromLocal8Bit(tar.readAllStandardError()).trimmed();
    if (tar.exitStatus() != QProcess::NormalExit || tar.exitCode() != 0)
        return {false, said.isEmpty() ? Cli::tr("tar failed") : said};
    if (!written) return {false, Cli::tr("the archive could not be written")};
    return {true, {}};
}

class WriterSink : public ByteSink {
public:
    explicit WriterSink(SafeWriter& w) : m_w(w) {}
    bool write(const QByteArray& bytes) override {
        m_w.write(bytes);
        return true; // a failed write shows in commit()
    }

private:
    SafeWriter& m_w;
};

// Writes the archive of `files` (relative to `folder`) to `out`, atomically. An empty text when it was
// written, else the reason.
QString writeArchive(const QString& folder, const QStringList& files, const QString& out) {
    SafeWriter writer(out);
    if (!writer.open()) return writer.errorString();
    WriterSink sink(writer);
    QByteArray list;
    for (const QString& f : files)
        list += QFile::encodeName(f) + '\0';
    const TarRun run = runTar({QStringLiteral("-czf"), QStringLiteral("-"), QStringLiteral("-C"), folder,
                               QStringLiteral("--null"), QStringLiteral("-T"), QStringLiteral("-")},
                              list, &sink);
    if (!run.ok) return run.error;
    if (!writer.commit()) return writer.errorString();
    return {};
}

bool takeLock(FolderLock& lock, int seconds, const QString& command, const QString& databasePath) {
    QDir().mkpath(QFileInfo(databasePath).absolutePath());
    if (lock.lock(seconds * 1000)) return true;
    printErr(Cli::tr("%1: the database %2 is locked (%3); nothing was done\n")
                 .arg(command, QDir::toNativeSeparators(databasePath), lock.errorText()));
    return false;
}

int runBackup(const QStringList& arguments) {
    QCommandLineParser p;
    p.setApplicationDescription(Cli::tr(
        "Writes one tar.gz archive of the program folder's own files: the database data/data.dat,\n"
        "clients.ini, settings.ini, the report templates in template/ and the connection lists (.lst) kept\n"
        "in the folder. It holds the database lock meanwhile, so a poll or an import running at the same\n"
        "time waits for it, and the archive never holds half a save. Any tar opens the archive;\n"
        "'trlctl restore FILE' puts it back."));
    addFolderOption(p);
    p.addOption({QStringLiteral("out"), Cli::tr("The archive to write (.tar.gz)."), QStringLiteral("FILE")});
    addLockOption(p);
    if (!parseOptions(p, arguments)) return p.isSet(QStringLiteral("help")) ? Exit::Ok : Exit::Usage;
    const QString& command = arguments.first();
    const auto wait = lockWait(p, command);
    if (!wait) return Exit::Usage;
    const QString out = p.value(QStringLiteral("out"));
    if (out.isEmpty() || !p.positionalArguments().isEmpty()) {
        printErr(command + Cli::tr(": --out FILE names the archive to write, and nothing else is taken\n"));
        return Exit::Usage;
    }
    const ProgramPaths paths = ProgramPaths::forFolder(programFolderOption(p));
    FolderLock lock(paths.databasePath);
    if (!takeLock(lock, *wait, command, paths.databasePath)) return Exit::Failure;
    const QStringList files = backedUpFiles(paths.programFolder);
    if (files.isEmpty()) {
        printErr(Cli::tr("%1: %2 holds nothing to back up\n")
                     .arg(command, QDir::toNativeSeparators(paths.programFolder)));
        return Exit::Failure;
    }
    const QString error = writeArchive(paths.programFolder, files, out);
    if (!error.isEmpty()) {
        printErr(Cli::tr("%1: %2 was not written: %3\n").arg(command, QDir::toNativeSeparators(out), error));
        return Exit::Failure;
    }
    printOut(Cli::tr("%1 files of %2 written to %3\n")
                 .arg(files.size())
                 .arg(QDir::toNativeSeparators(paths.programFolder), QDir::toNativeSeparators(out)));
    return Exit::Ok;
}

// Every entry under `root` is a folder or a regular file; the files (relative paths) are listed in
// `files`. False, with the offending name, for anything else (a link, a device).
bool onlyPlainFiles(const QString& root, QStringList& files, QString& offending) {
    const QDir dir(root);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString relative = dir.relativeFilePath(info.filePath());
        if (info.isSymLink() || !(info.isDir() || info.isFile())) {
            offending = relative;
            return false;
        }
        if (info.isFile()) files << relative;
    }
    return true;
}

int runRestore(const QStringList& arguments) {
    QCommandLineParser p;
    p.setApplicationDescription(Cli::tr(
        "Puts back the files of an archive that 'trlctl backup' wrote: each file it holds replaces the\n"
        "folder's own, the others stay. What is replaced is kept first, as an archive in BackupBD/\n"
        "(before-restore-DATE.tar.gz). Runs under the database lock; close trl before a restore, or it\n"
        "takes the readings it holds into the restored database at its next save."));
    addFolderOption(p);
    addLockOption(p);
    p.addPositionalArgument(QStringLiteral("FILE"), Cli::tr("The archive to restore."));
    if (!parseOptions(p, arguments)) return p.isSet(QStringLiteral("help")) ? Exit::Ok : Exit::Usage;
    const QString& command = arguments.first();
    const auto wait = lockWait(p, command);
    if (!wait) return Exit::Usage;
    if (p.positionalArguments().size() != 1) {
        printErr(command + Cli::tr(": name one archive to restore\n"));
        return Exit::Usage;
    }
    const QString archive = QFileInfo(p.positionalArguments().first()).absoluteFilePath();
    {
        struct stat st {};
        QString why;
        const int fd = RegularFile::open(archive, st, &why);
        if (fd < 0) {
            printErr(QStringLiteral("%1: %2: %3\n").arg(command, QDir::toNativeSeparators(archive), why));
            return Exit::Failure;
        }
        RegularFile::Closer closer(fd);
    }
    const ProgramPaths paths = ProgramPaths::forFolder(programFolderOption(p));
    const auto refuse = [&](const QString& why) {
        printErr(Cli::tr("%1: %2 is not restored: %3; the folder is unchanged\n")
                     .arg(command, QDir::toNativeSeparators(archive), why));
        return Exit::Failure;
    };

    // Plain files and folders only: a link or a device in an archive could reach out of the folder.
    class Collect : public ByteSink {
    public:
        QByteArray bytes;
        bool write(const QByteArray& b) override {
            bytes += b;
            return bytes.size() < (qsizetype(64) << 20);
        }
    } listing;
    const TarRun listed = runTar({QStringLiteral("-tvzf"), archive}, {}, &listing);
    if (!listed.ok) return refuse(listed.error);
    for (const QByteArray& line : listing.bytes.split('\n'))
        if (!line.isEmpty() && line[0] != '-' && line[0] != 'd')
            return refuse(Cli::tr("it holds a link or a device: %1").arg(QString::fromLocal8Bit(line)));

    FolderLock lock(paths.databasePath);
    if (!takeLock(lock, *wait, command, paths.databasePath)) return Exit::Failure;

    // Under the lock no other restore runs: a staging folder found now was left by one that was killed.
    for (const QFileInfo& stale :
         QDir(paths.programFolder)
             .entryInfoList({QStringLiteral(".restore-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        if (!stale.isSymLink()) QDir(stale.filePath()).removeRecursively();

    // Unpacked beside the files it replaces (one file system, so each is renamed into place), and
    // looked at whole before anything is replaced.
    QTemporaryDir staging(QDir(paths.programFolder).filePath(QStringLiteral(".restore-XXXXXX")));
    if (!staging.isValid()) return refuse(staging.errorString());
    const TarRun unpacked =
        runTar({QStringLiteral("-xzf"), archive, QStringLiteral("-C"), staging.path(),
                QStringLiteral("--no-same-owner"), QStringLiteral("--no-same-permissions")},
               {}, nullptr);
    if (!unpacked.ok) return refuse(unpacked.error);
    QStringList files;
    QString offending;
    if (!onlyPlainFiles(staging.path(), files, offending))
        return refuse(Cli::tr("%1 is not a plain file").arg(offending));
    files.sort();
    for (const QString& f : files)
        if (!isBackedUp(f)) return refuse(Cli::tr("it holds %1, which no backup holds").arg(f));
    if (files.isEmpty()) return refuse(Cli::tr("it holds no file"));
    const QString stagedDatabase = QDir(staging.path()).filePath(QStringLiteral("data/data.dat"));
    if (QFileInfo::exists(stagedDatabase)) {
        ConsoleDialogs dialogs;
        TDataBD db;
        if (ReadDatabaseFile(stagedDatabase, db, dialogs) != FileResult::Ok)
            return refuse(Cli::tr("its database data/data.dat cannot be read"));
    }

    // What is replaced is kept first; without that copy nothing is replaced.
    QStringList replaced;
    for (const QString& f : files)
        if (QFileInfo(QDir(paths.programFolder).filePath(f)).isFile()) replaced << f;
    QString kept;
    if (!replaced.isEmpty()) {
        QDir().mkpath(paths.backupFolder);
        // Two restores within a second keep two archives: an earlier one is never written over.
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
        for (int n = 1; kept.isEmpty() || QFileInfo::exists(kept) || QFileInfo(kept).isSymLink(); ++n)
            kept = QDir(paths.backupFolder)
                       .filePath(n == 1 ? QStringLiteral("before-restore-%1.tar.gz").arg(stamp)
                                        : QStringLiteral("before-restore-%1-%2.tar.gz").arg(stamp).arg(n));
        const QString error = writeArchive(paths.programFolder, replaced, kept);
        if (!error.isEmpty())
            return refuse(Cli::tr("the files it would replace could not be kept in %1: %2")
                              .arg(QDir::toNativeSeparators(kept), error));
    }

    // Each file is written as every save writes it (a link is followed, the old file stays until the
    // new one is whole).
    for (const QString& f : files) {
        const QString target = QDir(paths.programFolder).filePath(f);
        QDir().mkpath(QFileInfo(target).absolutePath());
        struct stat st {};
        QString why;
        const int fd = RegularFile::open(QDir(staging.path()).filePath(f), st, &why);
        RegularFile::Closer closer(fd);
        SafeWriter writer(target, SafeWriter::RegularOnly);
        if (fd < 0 || !writer.open() || !writer.copyFrom(fd) || !writer.commit()) {
            printErr(
                Cli::tr("%1: %2 was not restored: %3\n")
                    .arg(command, QDir::toNativeSeparators(target), fd < 0 ? why : writer.errorString()));
            if (!kept.isEmpty())
                printErr(Cli::tr("%1: the files as they were are in %2\n")
                             .arg(command, QDir::toNativeSeparators(kept)));
            return Exit::Failure;
        }
    }
    printOut(Cli::tr("%1 files restored from %2\n").arg(files.size()).arg(QDir::toNativeSeparators(archive)));
    if (!kept.isEmpty())
        printOut(Cli::tr("The files they replaced are kept in %1\n").arg(QDir::toNativeSeparators(kept)));
    return Exit::Ok;
}

} // namespace

static CommandRegistrar
    backupReg("backup",
              QT_TRANSLATE_NOOP("Cli", "write the folder's database, clients, settings, lists and templates "
                                       "to one archive"),
              runBackup);
static CommandRegistrar
    restoreReg("restore",
               QT_TRANSLATE_NOOP("Cli", "put back the files of a backup, keeping what they replace"),
               runRestore);
