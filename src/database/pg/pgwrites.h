#pragma once

#include "merge.h"
#include "pgconnection.h"

#include <QByteArrayView>
#include <QSet>
#include <QString>

class Dialogs;

// Writes to the readings store: the merge of imported readings and the deletions. Each runs in one
// transaction of its own; a failure (a lost connection among them) leaves the store as it was.

// The message of every write refused because the server takes no writes (a hot standby, a read-only
// transaction default, a role without the rights to write); the server's reason follows it.
extern const char* const kStoreReadOnlyMessage;

// The merge of MergeReadings, on the store. An imported reading matches the stored reading with the
// same meter number and reading time text (byte for byte) that a match finds (repeat 0); the readings
// already there are settled by `policy` (with MergePolicy::Ask the question is asked through `dialogs`
// with the counts the file store would show). New readings are appended in import order; a replaced
// reading is changed in place. Another writer that stores one of the same readings meanwhile is met as
// a match, so that no reading is stored twice. `outcome` holds the counts as MergeReadings gives them,
// and `existing` the readings the store held. A cancelled merge writes nothing and returns true.
bool MergeIntoStore(PgConnection& connection, const TDataBD& imported, MergePolicy policy, Dialogs& dialogs,
                    MergeOutcome& outcome, PgError& error);

// The first reading (store order) of this client and meter with this reading time, as DeleteReading
// removes it from the file database; nothing when there is none.
bool DeleteStoredReading(PgConnection& connection, QByteArrayView readingTime, QByteArrayView client,
                         QByteArrayView meter, PgError& error);
// Every reading of this meter number, of whatever client, as DeleteMeter.
bool DeleteStoredMeter(PgConnection& connection, QByteArrayView meter, PgError& error);

// "meter<TAB>reading time" of every stored reading whose time lies in [fromMinutes, toMinutes]: the
// moments a poll with --missing-only does not ask again.
bool StoredMoments(PgConnection& connection, qint64 fromMinutes, qint64 toMinutes, QSet<QString>& held,
                   PgError& error);
