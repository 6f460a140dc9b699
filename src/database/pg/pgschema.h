#pragma once

#include "pgconnection.h"

#include <QtGlobal>
#include <vector>

// The readings store's tables, their version, and the monthly partitions of the partitioned form.
namespace PgSchema {
constexpr int kVersion = 1;
}

enum class Partitioning { None, Monthly };

// Creates or upgrades in one transaction. Refuses a newer schema.
bool InitSchema(PgConnection&, Partitioning, PgError&);
// Before any read/write: Ok, or the message: no schema -> "the store has no readings schema: run trlctl store
// init"; newer -> "the store's schema version N is newer than this program knows (1)".
bool CheckSchema(PgConnection&, PgError&);
// Monthly partitions for the months of these minutes (no-op without partitioning); in the caller's
// transaction.
bool EnsurePartitions(PgConnection&, const std::vector<qint64>& minutes, PgError&);

// The schema version the store holds (0: none); false when it could not be read.
bool ReadSchemaVersion(PgConnection&, int& version, PgError&);
// A reading's time as the `time` column holds it ("yyyy-mm-dd hh:mm:00"), from minutes since 30.12.1899.
QByteArray TimestampText(qint64 minutes);
