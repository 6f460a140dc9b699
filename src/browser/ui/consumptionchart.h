#pragma once

#include "chartseries.h"

#include <QByteArray>
#include <QSize>
#include <QString>

class QChart;
class QDateTimeAxis;
class QValueAxis;
class QAreaSeries;
class QLineSeries;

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
    double toAxis(double minutes) const { return baseMs + (minutes - double(baseMinutes)) * 60000.0; }
    qint64 toMinutes(double axis) const;
    // The whole span of the time axis, where a double-click returns.
    double fullMin = 0, fullMax = 1;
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
// Renders a chart of `series` at `size` without a window (trlctl) and writes it to `fileName`.
bool RenderChartFile(const ChartSeries& series, const QString& title, const QSize& size,
                     const QString& fileName, QString* error);
