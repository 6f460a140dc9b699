#pragma once

#include "database.h"
#include "meterlist.h"
#include "pgconnection.h"
#include "readingperiod.h"
#include "seriesmoments.h"

#include <QStringList>
#include <optional>

// Reading from the store just what a command needs.

// The meter list as BuildMeterList gives it on the whole database (order, texts, filter), from trl_meters.
bool LoadMeterList(PgConnection&, const MeterFilter&, TClientList&, PgError&);
// What a command will select: one series (client and meter) or all (empty texts), a period or none.
struct ReadingScope {
    QString client, meter;
    ReadingPeriod period;
};
// Loads into `db` the readings the scope needs with the bases its increments need, sorted, increments
// computed, series numbered in whole-store order — so that SelectReadingIndexes/SelectReadings on it give
// exactly the rows (texts, increments, order) they give on the whole file database. Readings whose time text
// does not parse are named on `warnings` and left out.
//
// A period also brings, per series, the readings of the two days before it and the last one before those
// (the bases its increments may take, see pgreads.cpp), and the first reading after it, so that the series'
// first reading ever is either in `db` or earlier than the period (what gaps count from). Those readings
// lie outside the period: a selection of the period never shows them.
bool LoadReadings(PgConnection&, const ReadingScope&, TDataBD& db, QStringList& warnings, PgError&);
// What gaps count, per series of the scope (by hours, or dates with `byDay`): its first real time and the
// moments of the period (every moment without one) that have a reading, gathered by the server. Readings
// whose time text is not a time are named on `warnings` and left out.
bool LoadGapMoments(PgConnection&, const ReadingScope&, bool byDay, MomentsBySeries&, QStringList& warnings,
                    PgError&);
// Time of the newest reading in the whole store (gaps' "expected up to" rule), nothing when empty.
bool NewestReadingMinutes(PgConnection&, std::optional<qint64>& minutes, PgError&);
