#include "programpaths.h"

#include <QCoreApplication>
#include <QDir>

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
