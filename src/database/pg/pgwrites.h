#pragma once

#include "database.h"
#include "merge.h"
#include "pgconnection.h"

class Dialogs;

// Writing to the store: merges of imported readings and deletions, each in one transaction.

// The merge of MergeReadings, in one transaction on the store: matches by (meter number, reading time text)
// as FindMatches does; MergePolicy::Ask asks through `dialogs` with MergeQuestionText exactly as the file
// store does. Refuses on a read-only server ("the store is read-only: nothing was written").
bool MergeIntoStore(PgConnection&, const TDataBD& imported, MergePolicy, Dialogs&, MergeOutcome&, PgError&);
bool DeleteStoredReading(PgConnection&, QByteArrayView readingTime, QByteArrayView client,
                         QByteArrayView meter, PgError&);
bool DeleteStoredMeter(PgConnection&, QByteArrayView meter, PgError&);
