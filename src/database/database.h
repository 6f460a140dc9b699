#pragma once

#include "datarecord.h"

#include <QByteArray>
#include <memory>
#include <utility>
#include <vector>

// Which series (client and meter number) each record belongs to, numbered in the order of each
// series' first record.
struct SeriesIndex {
    std::vector<qint32> seriesOf; // per record
    std::vector<qint32> firstOf;  // per series: index of its first record
    std::vector<qint32> start;    // per series: offset of its members in `members`, plus one end entry
    std::vector<qint32> members;  // record indexes grouped by series, each group in record order
    int count() const { return int(firstOf.size()); }
};

// The in-memory database of readings.
struct TDataBD {
    std::vector<TDataRecord> Records;
    bool Sorted = false;
    double FirstTime = 0; // date-time numbers of the first and last record, set by SortByTime
    double LastTime = 0;

    int Count() const { return int(Records.size()); }
    // Series of the records, built on first use after a change.
    const SeriesIndex& series() const;
    // Must be called after Records was changed from outside the functions below.
    void changed() { m_series.reset(); }

    // A database that holds part of a larger one (a period loaded from a store) numbers its series in the
    // larger one's order, given here as (client, meter) pairs: equal times then stand in the order they
    // have there. Series missing from the list follow, in the order of their first records. An empty
    // list numbers them by their first records alone, as ClearDatabase does.
    using SeriesOrder = std::vector<std::pair<QByteArray, QByteArray>>;
    void setSeriesOrder(SeriesOrder order);

private:
    mutable std::shared_ptr<SeriesIndex> m_series;
    std::shared_ptr<const SeriesOrder> m_seriesOrder;
};

void ClearDatabase(TDataBD& db);
// Time value and day of the month of one record from its ReadingTime (0 and 0 when it is not a real
// "dd.mm.yy hh:mm"; such a reading sorts first and takes no part in increments).
void ComputeTimeValue(TDataRecord& r);
// Time values, then a stable sort by time (equal times keep their order).
void SortByTime(TDataBD& db);
// The sort alone, for records whose time values are computed already. Records of equal time stand in the
// order of `rank` (one number per record, e.g. its place in a store) when given, else as they stood.
void SortByComputedTime(TDataBD& db, const std::vector<qint64>* rank = nullptr);
// The six increments of every record; expects the records in time order.
void ComputeIncrements(TDataBD& db);

void RemoveReadingAt(TDataBD& db, int index);
void DeleteReading(TDataBD& db, QByteArrayView readingTime, QByteArrayView client, QByteArrayView meter);
void DeleteMeter(TDataBD& db, QByteArrayView meter);
// Index of the first record with this meter number and reading time, or -1.
int FindReading(const TDataBD& db, QByteArrayView meter, QByteArrayView readingTime);

// Hours between two times as the increments count them: the minute difference / 60, rounded to the
// nearest integer with an exact half going to the even one.
qint64 roundedHours(qint64 minutesDiff);
