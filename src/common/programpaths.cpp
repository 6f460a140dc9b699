#include "programpaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

ProgramPaths ProgramPaths::forFolder(const QString& folder) {
    const QDir d(QDir::cleanPath(QDir(folder).absolutePath()));
    ProgramPaths p;
    p.programFolder = d.path();
    p.databasePath = d.filePath("data/data.dat");
    p.backupFolder = d.filePath("BackupBD");
    p.helpPath = d.filePath("help/help.html");
    p.settingsPath = d.filePath("settings.ini");
    p.clientsPath = d.filePath("clients.ini");
    p.report1Template = d.filePath("template/report1.htm");
    p.report2Template = d.filePath("template/report2.htm");
    p.templateFolder = d.filePath("template");
    return p;
}

QString ProgramPaths::executableFolder() {
    return QCoreApplication::applicationDirPath();
}

FolderChoice chooseProgramFolder(const QString& given, const QString& executableFolder,
                                 const QString& userFolder) {
    const auto absolute = [](const QString& f) { return QDir::cleanPath(QDir(f).absolutePath()); };
    if (!given.isEmpty()) return {FolderChoice::Given, absolute(given), {}};
    const QString exe = absolute(executableFolder);
    const QString share = QDir::cleanPath(exe + QStringLiteral("/../share/trl"));
    // Root may write /usr/bin, so writability alone would put root's data beside the system's programs:
    // the shipped files in ../share/trl mark an installed program as well.
    const bool installedLayout = QFileInfo(share).isDir();
    if (!installedLayout && QFileInfo(exe).isWritable()) return {FolderChoice::Portable, exe, {}};
    return {FolderChoice::Installed, absolute(userFolder), installedLayout ? share : QString()};
}

FolderChoice chooseProgramFolder(const QString& given) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return chooseProgramFolder(given, ProgramPaths::executableFolder(), data + QStringLiteral("/trl"));
}

static bool sameContents(const QString& a, const QString& b) {
    QFile fa(a), fb(b);
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    while (!fa.atEnd())
        if (fa.read(1 << 16) != fb.read(1 << 16)) return false;
    return true;
}

bool prepareProgramFolder(const FolderChoice& choice) {
    if (choice.kind != FolderChoice::Installed) return true;
    const QDir folder(choice.folder);
    if (!QDir().mkpath(choice.folder)) return false;
    if (choice.shareFolder.isEmpty()) return true;
    const QDir share(choice.shareFolder);
    for (const char* sub : {"template", "help"}) {
        QDirIterator it(share.filePath(QString::fromLatin1(sub)), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString source = it.next();
            const QString target = folder.filePath(share.relativeFilePath(source));
            // The help is the program's, not the operator's: a copy that differs from the installed one
            // (an upgrade brought a new help) is replaced by it.
            const bool help = qstrcmp(sub, "help") == 0;
            if (QFileInfo::exists(target) && !(help && !sameContents(source, target))) continue;
            if (help) QFile::remove(target);
            QDir().mkpath(QFileInfo(target).absolutePath());
            // A copy of a read-only shipped file must stay editable: the templates are the operator's.
            if (QFile::copy(source, target))
                QFile::setPermissions(target, QFile::permissions(target) | QFile::WriteOwner);
        }
    }
    return true;
}
