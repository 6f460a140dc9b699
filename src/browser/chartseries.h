#pragma once

#include "gaps.h"
#include "readingselection.h"

#include <QString>
#include <optional>
#include <vector>

// What the consumption chart shows as bars: the increments of volume (dV), of reverse volume (dVрев),
// their difference, the net consumption (dQ = dV - dVрев), or of operating time (dTн). The line on the
// second axis is the quantity itself (V, Vрев, V - Vрев, Тн).
enum class ChartQuantity { Volume, Reverse, Net, RunHours };

// "dV", "dVrev", "dQ", "dT" (the command line's names) or the captions "dV", "dVрев", "dQ", "dTн".
std::optional<ChartQuantity> ChartQuantityFromName(const QString& name);
QString ChartQuantityName(ChartQuantity q); // "dV", "dVрев", "dQ", "dTн"

// One row of the readings table as the chart shows it. NaN stands for "-": no bar, no point on the line.
struct ChartPoint {
    qint64 minutes = 0; // reading time
    double increment = 0;
    double value = 0;
};

// Everything the chart of one meter shows, computed from the readings table's own selection: one point
// per table row, in the table's order (which is time order for one meter), and the meter's gaps.
struct ChartSeries {
    QString client, meter;
    bool byDay = false;
    ChartQuantity quantity = ChartQuantity::Volume;
    std::vector<ChartPoint> points;
    MeterGaps gaps;

    // The moments the chart spans: the expected moments, widened to every point shown.
    qint64 firstMoment = 0, lastMoment = -1;
    bool isEmpty() const { return lastMoment < firstMoment; }

    // Captions of the bars and of the line, with units: "dVчас,м3" / "V,м3" and so on.
    QString incrementCaption() const;
    QString valueCaption() const;

    // Index of the point nearest to `minutes` within the same moment, or -1.
    int pointAt(qint64 minutes) const;
    // Whether the moment holding `minutes` is an expected moment without a reading.
    bool isGap(qint64 minutes) const;
};

// The chart of one meter (client and meter number) over the period, hourly or by day, as the readings
// table shows it for the same choice; the expected moments end as the gaps table's do (ExpectedUntil).
ChartSeries BuildChartSeries(const TDataBD& db, const QString& client, const QString& meter, bool byDay,
                             const ReadingPeriod& period, ChartQuantity quantity, qint64 now);
// The same with the expected moments ending at `until` (ExpectedUntil of the whole readings, when `db`
// holds only part of them).
ChartSeries BuildChartSeriesUntil(const TDataBD& db, const QString& client, const QString& meter, bool byDay,
                                  const ReadingPeriod& period, ChartQuantity quantity, qint64 until);
