#pragma once

#include "database.h"
#include "readingperiod.h"

#include <QString>
#include <vector>

// The readings the table shows, as indexes into the database, in the order the table shows them.
struct ReadingSelection {
    std::vector<qint32> rows;
    int count() const { return int(rows.size()); }
};

// Selects the readings of one series (client and meter), or of all series when either text is empty,
// within the period, every reading or (by day) the latest reading of each calendar date, in time order;
// readings with equal times stand in series order and, within a series, latest in the database first.
ReadingSelection SelectReadingIndexes(const TDataBD& db, const QString& client, const QString& meter,
                                      bool byDay, const ReadingPeriod& period);
// The same selection as a database of copies, in the table's order.
TDataBD SelectReadings(const QString& client, const QString& meter, bool byDay, const TDataBD& db,
                       const ReadingPeriod& period);
