#pragma once

#include "pgconninfo.h"

#include <QString>

// Which readings store the desktop program works on: the file store (data/data.dat of the program
// folder) or a PostgreSQL store named by its connection string (a libpq URI or key=value string).
//
// The choice comes from, in this order: the --store option, the environment variable TRL_STORE, the
// program's own file store.ini beside settings.ini (one line: the connection string, written by the
// store dialog), and else the file store. A password is never written to store.ini: libpq's own ways
// (~/.pgpass, PGPASSWORD, pg_service.conf, peer authentication) serve.
struct StoreChoice {
    enum Source { Default, Option, Environment, File };
    QString conninfo; // empty: the file store
    Source source = Default;
    bool onServer() const { return !conninfo.isEmpty(); }
};

namespace StoreChoiceFile {
inline const char* const kName = "store.ini";
inline const char* const kEnvironment = "TRL_STORE";
} // namespace StoreChoiceFile

// store.ini of the program folder.
QString StoreChoicePath(const QString& programFolder);
// The choice by the rule above; `option` is the --store option's value (empty: not given).
StoreChoice ChooseStore(const QString& option, const QString& programFolder);
// The connection string store.ini holds (empty: the file store, or no readable file).
QString ReadStoreChoice(const QString& path);
// What the operator is told when a connection string with a password would be saved.
QString StorePasswordMessage();
// Writes the choice to store.ini (an empty conninfo: the file store). Refuses a connection string that
// holds a password or that libpq does not take, and a file that cannot be written; `error` then says why
// (in Russian, for the operator) and store.ini stays as it was.
bool WriteStoreChoice(const QString& path, const QString& conninfo, QString& error);
