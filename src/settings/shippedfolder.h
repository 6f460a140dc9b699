#pragma once

struct FolderChoice;
class Dialogs;

// Makes the program folder ready for use (see prepareProgramFolder). An installed program's folder that
// holds none of the operator's files yet (its first start) is filled as an installation ships it, so that
// the first start is quiet: settings.ini with every column shown and the design waits, clients.ini with
// its header line only, and an empty database. A folder the operator made by hand, a portable copy or
// --folder are left as they are: there the start-up's own warnings tell what is missing.
// Returns false when the folder cannot be made; a file that cannot be written is reported through
// `dialogs` and the start goes on.
bool prepareFolderForUse(const FolderChoice& choice, Dialogs& dialogs);
