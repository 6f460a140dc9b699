#include "shippedfolder.h"

#include "clientsfile.h"
#include "databasefile.h"
#include "programpaths.h"
#include "settings.h"
#include "texttable.h"

#include <QDir>
#include <QFileInfo>

bool prepareFolderForUse(const FolderChoice& choice, Dialogs& dialogs) {
    const ProgramPaths paths = ProgramPaths::forFolder(choice.folder);
    // Any one of them marks a folder already in use: what the operator removed since is not put back
    // behind his back, the start-up says what is missing instead.
    const bool firstStart = choice.kind == FolderChoice::Installed &&
                            !QFileInfo::exists(paths.settingsPath) && !QFileInfo::exists(paths.clientsPath) &&
                            !QFileInfo::exists(paths.databasePath);
    if (!prepareProgramFolder(choice)) return false;
    if (!firstStart) return true;

    AppSettings settings;
    settings.Columns.Flags.fill(true);
    WriteSettings(paths.settingsPath, settings, dialogs);

    TextTable clients;
    InitClientsTable(clients); // its empty rows are not written: the header line alone
    SaveClientsFile(clients, paths.clientsPath, dialogs);

    // The database last: a first start cut short leaves no database, which the next start then warns of.
    QDir().mkpath(QFileInfo(paths.databasePath).absolutePath());
    WriteDatabaseFile(paths.databasePath, TDataBD(), dialogs);
    return true;
}
