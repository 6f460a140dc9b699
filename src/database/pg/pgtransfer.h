#pragma once

#include "database.h"
#include "pgconnection.h"

#include <QString>
#include <functional>

// Whole databases to and from the store.

// Copies a sorted file database into the store in one transaction: readings already there (the same
// meter, reading time and repeat) are left as they are, so a second push adds nothing. `added` is how
// many were new. `progress` is told now and then how many readings were sent.
bool PushDatabase(PgConnection&, const TDataBD& sortedDb,
                  const std::function<void(qint64 done, qint64 total)>& progress, qint64& added, PgError&);
// Every reading, in store order, for WriteDatabaseFile.
bool PullDatabase(PgConnection&, TDataBD& db, PgError&);

struct StoreStatus {
    QString server;
    int schemaVersion = 0;
    qint64 readings = 0;
    qint64 meters = 0;
    QString first, last;
};
bool ReadStatus(PgConnection&, StoreStatus&, PgError&);
