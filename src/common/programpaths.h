#pragma once

#include <QString>

// Where the program keeps its files, all in and below its program folder.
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

// Which folder is the program folder. A program run from a folder it may write (a build tree, an
// unpacked copy) keeps its files beside itself. An installed program (its folder not writable, or a
// bin/ folder with the shipped files in ../share/trl, as /usr/bin and /usr/share/trl) keeps them in a
// folder of the user's own. A folder given on the command line always wins.
struct FolderChoice {
    enum Kind { Given, Portable, Installed };
    Kind kind = Portable;
    QString folder;      // the program folder, absolute
    QString shareFolder; // installed: where template/ and help/ are shipped
};

// `given`: the --folder option (empty: none). `executableFolder`: where the program file lies.
// `userFolder`: the user's data folder for an installed program ($XDG_DATA_HOME/trl).
FolderChoice chooseProgramFolder(const QString& given, const QString& executableFolder,
                                 const QString& userFolder);
// The choice for this process: the executable's folder and the user's data folder of this system.
FolderChoice chooseProgramFolder(const QString& given);

// Makes an installed program's folder ready: creates it and copies template/ and help/ from the shared
// folder, file by file where missing, so the operator's own templates are never replaced. The help is
// copied again wherever it differs from the shared one, so an upgrade's help is the one shown. Other kinds
// need nothing. Returns false when the folder cannot be made.
bool prepareProgramFolder(const FolderChoice& choice);
