#pragma once

#include "chartseries.h"

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QSize>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class QChart;
class QDateTimeAxis;
class QValueAxis;
class QAreaSeries;
class QLineSeries;

// The chart's time axis counts milliseconds; reading times count minutes.
inline constexpr double kMsPerMinute = 60000.0;
inline constexpr qint64 kMinutesPerHour = 60;
inline constexpr qint64 kMinutesPerDay = 1440;

// A bar or a band on the time axis (axis units), drawn from zero to `value`.
struct ChartShape {
    double left = 0, right = 0, value = 0;
};

// The shapes to draw for the span [lo, hi]: those narrower than `bin` (a pixel) are merged per bin into
// one of the largest value among them, at least half a bin wide, so that a year of hours costs as many
// rectangles as the plot has pixels and a single missing hour in a year still shows.
std::vector<ChartShape> ShapesToDraw(const std::vector<ChartShape>& shapes, double lo, double hi, double bin);
// The points of a line (ascending x) that reach into [lo, hi] with the neighbour on either side, and of
// the points within one `bin` only the lowest and the highest, in their order: the same picture.
QList<QPointF> LineToDraw(const QList<QPointF>& line, double lo, double hi, double bin);

// A tick of the time axis: its place (minutes) and its label.
struct TimeTick {
    qint64 minutes = 0;
    QString label;
    bool operator==(const TimeTick&) const = default;
};
// Ticks at whole hours, days or months (or years) for the span [lo, hi] in minutes: the smallest step
// of 1, 2, 3, 6 or 12 hours, 1, 2, 7 or 14 days, 1, 2, 3 or 6 months, 1, 2, 5 or 10 years whose labels
// (`labelPixels` wide) fit in `pixels`. Labels: "dd.MM hh:mm" by hours, "dd.MM.yy" by days, "MM.yyyy"
// by months, "yyyy" by years.
std::vector<TimeTick> TimeTicks(qint64 lo, qint64 hi, double pixels, double labelPixels = 100);

// What the bars show for a span: each bar, the bars summed by day (hourly charts only), or no bars
// but the value line alone, so that a bar never gets narrower than two pixels.
enum class BarLevel { Each, DaySums, LineOnly };
BarLevel BarLevelFor(qint64 barsShown, qint64 daysShown, bool hourly, double pixels);

class ChartShapesItem;
class TimeAxisItem;
struct ChartBars;

// The consumption chart of one meter built with Qt Charts: the increments as bars on the left axis, the
// quantity itself as a line on the right axis, and the expected moments without a reading as shaded
// bands. The window shows it, trlctl renders it to a file.
struct ConsumptionChart {
    QChart* chart = nullptr; // owned by whoever takes it (a view, a scene)
    QDateTimeAxis* timeAxis = nullptr;
    QValueAxis* barAxis = nullptr;
    QValueAxis* valueAxis = nullptr;
    QAreaSeries* bars = nullptr;
    QLineSeries* values = nullptr;
    QAreaSeries* gaps = nullptr; // null when nothing is missing

    // Time axis positions (milliseconds as QDateTimeAxis counts them) of reading times in minutes.
    qint64 baseMinutes = 0;
    double baseMs = 0;
    double toAxis(double minutes) const { return baseMs + (minutes - double(baseMinutes)) * kMsPerMinute; }
    qint64 toMinutes(double axis) const;
    // The whole span of the time axis, where a double-click returns.
    double fullMin = 0, fullMax = 1;

    // The bars and the gap bands, drawn as rectangles by items of the chart (the two area series are
    // empty: they give the legend, the axes and the hover's mapping). A raster painter fills a polygon
    // of a thousand bars in a good part of a second, a thousand rectangles in a millisecond.
    ChartShapesItem* barsItem = nullptr;
    ChartShapesItem* gapsItem = nullptr;
    TimeAxisItem* ticksItem = nullptr;
    // Each bar and the bars summed by day, with the level shown now.
    std::shared_ptr<ChartBars> barLevels;
    // The value line in full; the series holds what the span shows, at most two points per pixel.
    std::shared_ptr<const QList<QPointF>> line;
    // Redraws the bars and bands for the time axis' span and the plot's place; call after either changed.
    void fitToPlot() const;
};

// The heading of a meter's chart: client, address, meter number and the mode.
QString ChartTitle(const QString& client, const QString& address, const QString& meter, bool byDay);
// Builds a new chart of `series`; `title` heads it.
ConsumptionChart CreateConsumptionChart(const ChartSeries& series, const QString& title);

// The chart as it stands (its size, its zoom) as PNG or SVG bytes. The chart must sit in a scene.
QByteArray ChartImage(QChart* chart, bool svg);
// Whether a file name asks for SVG (".svg", any case) rather than PNG.
bool IsSvgName(const QString& fileName);
// Writes the chart to `fileName` (.png or .svg) atomically; false with `error` set when it fails, and
// then the file that stood there stays as it was.
bool SaveChartImage(QChart* chart, const QString& fileName, QString* error);
// The least size of a saved picture when none is asked for.
inline QSize DefaultChartImageSize() {
    return {1600, 900};
}
// Renders a chart of `series` at `size` without a window (trlctl, and the window's "Сохранить как...")
// and writes it to `fileName`; `span` (axis units, as timeAxis counts) narrows the time axis when given.
bool RenderChartFile(const ChartSeries& series, const QString& title, const QSize& size,
                     const QString& fileName, QString* error,
                     std::optional<std::pair<double, double>> span = std::nullopt);
