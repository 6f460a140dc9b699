#pragma once

#include "pgconnection.h"

#include <QtGlobal>
#include <vector>

// The readings store's tables, their version, and the monthly partitions of the partitioned form.
namespace PgSchema {
constexpr int kVersion = 2;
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
// The statement that keeps trl_meters after readings were written: `source` is a relation (or a WITH
// query's name) of the rows written, with the columns client, meter, address, diameter, time and seq. Each
// series and address keeps its first reading in store order (time NULLS FIRST, then seq) and its diameter.
QByteArray MeterUpsertSql(const QByteArray& source);
