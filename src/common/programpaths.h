#pragma once

#include <QString>

// Where the program keeps its files, all in and below its own folder.
struct ProgramPaths {
    QString programFolder;   // no trailing separator
    QString databasePath;    // data/data.dat
    QString backupFolder;    // BackupBD
    QString helpPath;        // help/help.html
    QString settingsPath;    // settings.ini
    QString clientsPath;     // clients.ini
    QString report1Template; // template/report1.htm
    QString report2Template; // template/report2.htm
    QString templateFolder;  // template

    static ProgramPaths forFolder(const QString& folder);
    // The folder of the running executable.
    static QString executableFolder();
};
