#pragma once

#include "scripteddialogs.h"

#include <QDir>
#include <QTemporaryDir>

// Before each test of the database file: its folder empty, no message shown yet.
inline void startWithEmptyFolder(const QTemporaryDir& tmp, ScriptedDialogs& dialogs) {
    dialogs.clear();
    QDir(tmp.path()).removeRecursively();
    QDir().mkpath(tmp.path());
}
