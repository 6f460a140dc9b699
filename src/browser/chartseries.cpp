/*
 * Turns the table rows of one meter into a chart series: points with an increment and a counter
 * value, the gaps in the readings and the range of moments to draw. BuildChartSeries works out how
 * far readings are expected and leaves the rest to BuildChartSeriesUntil. Two units are in use:
 * points keep minutes, while gap runs and the first and last moment keep minutes divided by
 * momentLength(byDay), so lookups convert before comparing. A missing number travels as NaN, which
 * keeps it apart from a true zero.
 */
#include "chartseries.h"

#include "textutil.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// The number a cell of the readings table shows, or NaN for "-" and texts that are no number.
double shown(const TDataRecord& r, Field f) {
    const auto v = TextToNumber(QByteArrayView(r.utf8(f)));
    return v ? *v : kNone;
}

// Difference of two table numbers, on the table's 0.1 grid (no 0.30000000000000004).
double netOf(double a, double b) {
    // If either number is missing the difference is missing too, rather than the other number
    // taken alone.
    return std::isnan(a) || std::isnan(b) ? kNone : std::nearbyint((a - b) * 10.0) / 10.0;
}
} // namespace

// Accepts the Latin and the Cyrillic spellings, case-sensitively, and among them the names
// ChartQuantityName returns, so a name it gave can be read back.
std::optional<ChartQuantity> ChartQuantityFromName(const QString& name) {
    const QString n = name.trimmed();
    if (n == u"dV") return ChartQuantity::Volume;
    if (n == u"dVrev" || n == u"dVрев") return ChartQuantity::Reverse;
    if (n == u"dQ") return ChartQuantity::Net;
    if (n == u"dT" || n == u"dTн") return ChartQuantity::RunHours;
    return std::nullopt;
}

QString ChartQuantityName(ChartQuantity q) {
    switch (q) {
    case ChartQuantity::Volume:
        return QStringLiteral("dV");
    case ChartQuantity::Reverse:
        return QStringLiteral("dVрев");
    case ChartQuantity::Net:
        return QStringLiteral("dQ");
    case ChartQuantity::RunHours:
        return QStringLiteral("dTн");
    }
    return {};
}

QString ChartSeries::incrementCaption() const {
    switch (quantity) {
    case ChartQuantity::Volume:
        return byDay ? QStringLiteral("dVсутки,м3") : QStringLiteral("dVчас,м3");
    case ChartQuantity::Reverse:
        return byDay ? QStringLiteral("Vрсутки,м3") : QStringLiteral("dVрчас,м3");
    case ChartQuantity::Net:
        return byDay ? QStringLiteral("dQсутки = dV - dVрев,м3") : QStringLiteral("dQчас = dV - dVрев,м3");
    case ChartQuantity::RunHours:
        return byDay ? QStringLiteral("dTсутки,ч") : QStringLiteral("dTчас,ч");
    }
    return {};
}

QString ChartSeries::valueCaption() const {
    switch (quantity) {
    case ChartQuantity::Volume:
        return QStringLiteral("V,м3");
    case ChartQuantity::Reverse:
        return QStringLiteral("Vрев,м3");
    case ChartQuantity::Net:
        return QStringLiteral("V - Vрев,м3");
    case ChartQuantity::RunHours:
        return QStringLiteral("Тн,ч");
    }
    return {};
}

// Index of the point nearest to the given minute within the same hour or day, or -1 when that
// moment has none. Points must be sorted by time.
int ChartSeries::pointAt(qint64 minutes) const {
    const qint64 len = momentLength(byDay);
    const qint64 moment = minutes / len;
    // With a length of 60, minute 130 is moment 2, so the search starts at 120 and ends before
    // 180. Of points at 125 and 150 the first wins, being 5 minutes away against 20. On a tie the
    // earlier point stays, as the comparison is strict.
    auto it = std::lower_bound(points.begin(), points.end(), moment * len,
                               [](const ChartPoint& p, qint64 t) { return p.minutes < t; });
    int best = -1;
    for (; it != points.end() && it->minutes / len == moment; ++it)
        if (best < 0 || std::abs(it->minutes - minutes) < std::abs(points[size_t(best)].minutes - minutes))
            best = int(it - points.begin());
    return best;
}

bool ChartSeries::isGap(qint64 minutes) const {
    const qint64 moment = minutes / momentLength(byDay);
    // Finds the first run that ends at or after the moment; runs must be in order and not overlap.
    // With runs 3 to 5 and 9 to 9, moment 4 finds the first and lies in it, while moment 7 finds
    // the second, which starts too late, and is no gap.
    auto it = std::lower_bound(gaps.runs.begin(), gaps.runs.end(), moment,
                               [](const GapRun& r, qint64 m) { return r.last < m; });
    return it != gaps.runs.end() && it->first <= moment;
}

ChartSeries BuildChartSeries(const TDataBD& db, const QString& client, const QString& meter, bool byDay,
                             const ReadingPeriod& period, ChartQuantity quantity, qint64 now) {
    return BuildChartSeriesUntil(db, client, meter, byDay, period, quantity, ExpectedUntil(db, now));
}

ChartSeries BuildChartSeriesUntil(const TDataBD& db, const QString& client, const QString& meter, bool byDay,
                                  const ReadingPeriod& period, ChartQuantity quantity, qint64 until) {
    ChartSeries s;
    s.client = client;
    s.meter = meter;
    s.byDay = byDay;
    s.quantity = quantity;
    // Without both names there is no meter to look up; the series comes back with no points or
    // gaps.
    if (client.isEmpty() || meter.isEmpty()) return s;

    // The very rows of the readings table, so the bars are the table's numbers.
    const ReadingSelection sel = SelectReadingIndexes(db, client, meter, byDay, period);
    // These starting values serve Volume and also Net, which takes inc as the forward part and
    // subtracts revInc from it.
    Field inc = byDay ? Field::VolumeDaily : Field::VolumeHourly, val = Field::Volume;
    if (quantity == ChartQuantity::Reverse) {
        inc = byDay ? Field::ReverseDaily : Field::ReverseHourly;
        val = Field::ReverseVolume;
    } else if (quantity == ChartQuantity::RunHours) {
        inc = byDay ? Field::RunHoursDaily : Field::RunHoursHourly;
        val = Field::RunHours;
    }
    const Field revInc = byDay ? Field::ReverseDaily : Field::ReverseHourly;
    s.points.reserve(sel.rows.size());
    for (qint32 i : sel.rows) {
        const TDataRecord& r = db.Records[size_t(i)];
        if (!r.hasTime()) continue; // has no place on a time axis
        ChartPoint p;
        p.minutes = r.Minutes;
        if (quantity == ChartQuantity::Net) {
            p.increment = netOf(shown(r, inc), shown(r, revInc));
            // The net value is the difference of the two counters as shown in this row, not a
            // running sum of the increments, so a missing increment does not disturb later points.
            p.value = netOf(shown(r, Field::Volume), shown(r, Field::ReverseVolume));
        } else {
            p.increment = shown(r, inc);
            p.value = shown(r, val);
        }
        s.points.push_back(p);
    }

    const qint32 series = FindSeries(db, client, meter);
    // One series is asked for, so the front result is the one wanted. If the meter has no series,
    // the gaps keep their default state.
    if (series >= 0) s.gaps = std::move(FindGaps(db, {series}, byDay, period, until).front());
    const qint64 len = momentLength(byDay);
    s.firstMoment = s.gaps.first;
    s.lastMoment = s.gaps.last;
    if (!s.points.empty()) {
        // Takes the first and last points as the earliest and latest, which relies on the selected
        // rows being in time order.
        const qint64 a = s.points.front().minutes / len, b = s.points.back().minutes / len;
        // If the gap search gave no range, the points alone set it. Otherwise the range is widened
        // to hold both: gaps over 10 to 20 and points over 8 to 15 give 8 to 20.
        if (s.isEmpty()) {
            s.firstMoment = a;
            s.lastMoment = b;
        } else {
            s.firstMoment = std::min(s.firstMoment, a);
            s.lastMoment = std::max(s.lastMoment, b);
        }
    }
    return s;
}
