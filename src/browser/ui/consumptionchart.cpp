#include "consumptionchart.h"

#include "readingtime.h"
#include "savefile.h"

#include <QAreaSeries>
#include <QBuffer>
#include <QChart>
#include <QCoreApplication>
#include <QDateTimeAxis>
#include <QFontMetricsF>
#include <QGraphicsItem>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QImage>
#include <QLineSeries>
#include <QPainter>
#include <QSvgGenerator>
#include <QValueAxis>
#include <cmath>
#include <iterator>

namespace {

const QColor kBarColour(60, 120, 200, 200);
const QColor kGapColour(230, 80, 60, 70);

// Axis range around the numbers shown, always including zero for the bars.
void fitAxis(QValueAxis* axis, double lo, double hi, bool withZero) {
    if (withZero) {
        lo = std::min(lo, 0.0);
        hi = std::max(hi, 0.0);
    }
    if (!(lo <= hi)) lo = 0, hi = 1; // nothing shown
    if (hi - lo < 1e-9) {
        const double pad = std::max(std::abs(hi) * 0.05, 0.5);
        lo -= withZero && lo == 0 ? 0 : pad;
        hi += pad;
    } else {
        const double pad = (hi - lo) * 0.05;
        if (!(withZero && lo == 0)) lo -= pad;
        hi += pad;
    }
    axis->setRange(lo, hi);
    axis->applyNiceNumbers();
}

} // namespace

QString ChartTitle(const QString& client, const QString& address, const QString& meter, bool byDay) {
    return QStringLiteral("%1, %2, № прибора %3 (%4)")
        .arg(client, address, meter, byDay ? QStringLiteral("по суткам") : QStringLiteral("по часам"));
}

std::vector<ChartShape> ShapesToDraw(const std::vector<ChartShape>& shapes, double lo, double hi,
                                     double bin) {
    std::vector<ChartShape> out;
    auto it = std::lower_bound(shapes.begin(), shapes.end(), lo,
                               [](const ChartShape& s, double x) { return s.right <= x; });
    while (it != shapes.end() && it->left < hi) {
        if (it->right - it->left >= bin) {
            out.push_back(*it++);
            continue;
        }
        const double start = it->left;
        double right = it->right, value = it->value;
        for (++it; it != shapes.end() && it->left < start + bin; ++it) {
            right = std::max(right, it->right);
            if (std::abs(it->value) > std::abs(value)) value = it->value;
        }
        out.push_back({start, std::max(right, start + bin * 0.5), value});
    }
    return out;
}

// An item drawn over the plot area of a chart, along its time axis.
class PlotItem : public QGraphicsItem {
public:
    PlotItem(QChart* chart, QDateTimeAxis* time, qreal z)
        : QGraphicsItem(chart), m_chart(chart), m_time(time) {
        setZValue(z);
    }
    // Draws again for the axis' span and the plot's place.
    void refresh() {
        prepareGeometryChange();
        update();
    }

protected:
    // The plot area and the time axis' span (axis units); false when there is nothing to draw on.
    bool plotAndSpan(QRectF& plot, double& lo, double& hi) const {
        plot = m_chart->plotArea();
        lo = double(m_time->min().toMSecsSinceEpoch());
        hi = double(m_time->max().toMSecsSinceEpoch());
        return hi > lo && plot.width() >= 1;
    }
    QChart* m_chart;
    QDateTimeAxis* m_time;
};

// Bars (on a value axis) or bands (the plot's whole height, no axis) over the plot area of a chart.
class ChartShapesItem : public PlotItem {
public:
    ChartShapesItem(QChart* chart, QDateTimeAxis* time, QValueAxis* values, std::vector<ChartShape> shapes,
                    QColor colour, qreal z)
        : PlotItem(chart, time, z), m_values(values), m_shapes(std::move(shapes)), m_colour(colour) {}
    QRectF boundingRect() const override { return m_chart->plotArea(); }
    void setShapes(std::vector<ChartShape> shapes) {
        m_shapes = std::move(shapes);
        refresh();
    }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        QRectF plot;
        double lo, hi;
        if (!plotAndSpan(plot, lo, hi)) return;
        const double yLo = m_values ? m_values->min() : 0, yHi = m_values ? m_values->max() : 1;
        auto x = [&](double t) { return plot.left() + (t - lo) / (hi - lo) * plot.width(); };
        auto y = [&](double v) { return plot.bottom() - (v - yLo) / (yHi - yLo) * plot.height(); };
        painter->save();
        painter->setClipRect(plot);
        painter->setRenderHint(QPainter::Antialiasing, false);
        for (const ChartShape& s : ShapesToDraw(m_shapes, lo, hi, (hi - lo) / plot.width())) {
            const double top = m_values ? y(s.value) : plot.top(), bottom = m_values ? y(0) : plot.bottom();
            double left = x(s.left), right = x(s.right);
            // A band stays at least two pixels wide, so that one missing hour in a year still shows.
            if (!m_values && right - left < 2) {
                const double mid = (left + right) / 2;
                left = mid - 1;
                right = mid + 1;
            }
            painter->fillRect(
                QRectF(QPointF(left, std::min(top, bottom)), QPointF(right, std::max(top, bottom))),
                m_colour);
        }
        painter->restore();
    }

private:
    QValueAxis* m_values;
    std::vector<ChartShape> m_shapes;
    QColor m_colour;
};

namespace {

enum class TickUnit { Hour, Day, Month, Year };
struct TickStep {
    TickUnit unit;
    int count;
    double approxMinutes() const {
        switch (unit) {
        case TickUnit::Hour:
            return double(kMinutesPerHour) * count;
        case TickUnit::Day:
            return double(kMinutesPerDay) * count;
        case TickUnit::Month:
            return double(kMinutesPerDay) * 30.4375 * count; // an average month
        case TickUnit::Year:
            return double(kMinutesPerDay) * 365.25 * count;
        }
        return 1;
    }
};

constexpr TickStep kTickSteps[] = {{TickUnit::Hour, 1},  {TickUnit::Hour, 2},  {TickUnit::Hour, 3},
                                   {TickUnit::Hour, 6},  {TickUnit::Hour, 12}, {TickUnit::Day, 1},
                                   {TickUnit::Day, 2},   {TickUnit::Day, 7},   {TickUnit::Day, 14},
                                   {TickUnit::Month, 1}, {TickUnit::Month, 2}, {TickUnit::Month, 3},
                                   {TickUnit::Month, 6}, {TickUnit::Year, 1},  {TickUnit::Year, 2},
                                   {TickUnit::Year, 5},  {TickUnit::Year, 10}};

QString tickLabel(qint64 minutes, TickUnit unit) {
    const QDateTime t = ReadingTime::dateTimeOf(minutes);
    switch (unit) {
    case TickUnit::Hour:
        return t.toString(QStringLiteral("dd.MM hh:mm"));
    case TickUnit::Day:
        return t.toString(QStringLiteral("dd.MM.yy"));
    case TickUnit::Month:
        return t.toString(QStringLiteral("MM.yyyy"));
    case TickUnit::Year:
        return t.toString(QStringLiteral("yyyy"));
    }
    return {};
}

} // namespace

std::vector<TimeTick> TimeTicks(qint64 lo, qint64 hi, double pixels, double labelPixels) {
    std::vector<TimeTick> out;
    if (hi <= lo) return out;
    const double fit = std::max(1.0, pixels / std::max(1.0, labelPixels));
    TickStep step = kTickSteps[std::size(kTickSteps) - 1];
    for (const TickStep& s : kTickSteps) {
        if (double(hi - lo) / s.approxMinutes() <= fit) {
            step = s;
            break;
        }
    }
    if (step.unit == TickUnit::Hour || step.unit == TickUnit::Day) {
        const qint64 len = qint64(step.approxMinutes());
        // Weeks start on Mondays (day 0, 30.12.1899, was a Saturday).
        const qint64 offset = step.unit == TickUnit::Day && step.count >= 7 ? 2 * kMinutesPerDay : 0;
        for (qint64 m = (lo - offset + len - 1) / len * len + offset; m <= hi; m += len)
            out.push_back({m, tickLabel(m, step.unit)});
        return out;
    }
    // Months and years: the first day of every month whose number (or year) is a multiple of the step.
    const int months = step.unit == TickUnit::Year ? 12 * step.count : step.count;
    const QDate first = ReadingTime::dateOf(lo);
    QDate d(first.year(), first.month(), 1);
    while ((d.year() * 12 + d.month() - 1) % months != 0)
        d = d.addMonths(1);
    for (;; d = d.addMonths(months)) {
        const qint64 m = ReadingTime::minutesOf(d, 0);
        if (m > hi) break;
        if (m >= lo) out.push_back({m, tickLabel(m, step.unit)});
    }
    return out;
}

BarLevel BarLevelFor(qint64 barsShown, qint64 daysShown, bool hourly, double pixels) {
    if (barsShown * 2 <= qint64(pixels)) return BarLevel::Each;
    if (hourly && daysShown * 2 <= qint64(pixels)) return BarLevel::DaySums;
    return BarLevel::LineOnly;
}

// The labels and grid lines of the time axis at whole hours, days or months (the axis' own labels
// are evenly spaced and keep only their room under the plot).
class TimeAxisItem : public PlotItem {
public:
    TimeAxisItem(QChart* chart, QDateTimeAxis* time, qint64 baseMinutes, double baseMs)
        : PlotItem(chart, time, 0.4), m_baseMinutes(baseMinutes), m_baseMs(baseMs) {}
    QRectF boundingRect() const override {
        const QRectF plot = m_chart->plotArea();
        return plot.adjusted(-60, 0, 60, 3 * QFontMetricsF(m_time->labelsFont()).height());
    }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        QRectF plot;
        double lo, hi;
        if (!plotAndSpan(plot, lo, hi)) return;
        const QFontMetricsF fm(m_time->labelsFont());
        const auto toMinutes = [&](double axis) {
            return m_baseMinutes + qint64((axis - m_baseMs) / kMsPerMinute);
        };
        const double labelWidth = fm.horizontalAdvance(QStringLiteral("00.00 00:00")) + 24;
        painter->save();
        painter->setFont(m_time->labelsFont());
        for (const TimeTick& t : TimeTicks(toMinutes(lo), toMinutes(hi) + 1, plot.width(), labelWidth)) {
            const double axis = m_baseMs + double(t.minutes - m_baseMinutes) * kMsPerMinute;
            if (axis < lo || axis > hi) continue;
            const double x = plot.left() + (axis - lo) / (hi - lo) * plot.width();
            painter->setPen(QPen(QColor(0, 0, 0, 40), 0));
            painter->drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
            painter->setPen(QPen(m_time->linePenColor(), 0));
            painter->drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 4));
            painter->setPen(QColor(Qt::black));
            const double w = fm.horizontalAdvance(t.label);
            painter->drawText(QPointF(x - w / 2, plot.bottom() + 6 + fm.ascent()), t.label);
        }
        painter->restore();
    }

private:
    qint64 m_baseMinutes;
    double m_baseMs;
};

// Each bar and the bars summed by day, the range of each, and the level the chart shows now.
struct ChartBars {
    std::vector<ChartShape> each, days;
    double eachLo = 0, eachHi = 0, daysLo = 0, daysHi = 0;
    bool hourly = true;
    QString caption;
    std::optional<BarLevel> shown;
};

QList<QPointF> LineToDraw(const QList<QPointF>& line, double lo, double hi, double bin) {
    QList<QPointF> out;
    auto first =
        std::lower_bound(line.begin(), line.end(), lo, [](const QPointF& p, double x) { return p.x() < x; });
    auto last =
        std::upper_bound(line.begin(), line.end(), hi, [](double x, const QPointF& p) { return x < p.x(); });
    if (first != line.begin()) --first;
    if (last != line.end()) ++last;
    for (auto it = first; it != last;) {
        const double start = it->x();
        auto lowest = it, highest = it;
        for (++it; it != last && it->x() < start + bin; ++it) {
            if (it->y() < lowest->y()) lowest = it;
            if (it->y() > highest->y()) highest = it;
        }
        out << *std::min(lowest, highest);
        if (lowest != highest) out << *std::max(lowest, highest);
    }
    return out;
}

namespace {
qint64 shapesWithin(const std::vector<ChartShape>& shapes, double lo, double hi) {
    const auto first = std::lower_bound(shapes.begin(), shapes.end(), lo,
                                        [](const ChartShape& s, double x) { return s.right <= x; });
    const auto last =
        std::lower_bound(first, shapes.end(), hi, [](const ChartShape& s, double x) { return s.left < x; });
    return qint64(last - first);
}
} // namespace

void ConsumptionChart::fitToPlot() const {
    if (barLevels && barsItem && timeAxis && chart) {
        ChartBars& b = *barLevels;
        const double lo = double(timeAxis->min().toMSecsSinceEpoch());
        const double hi = double(timeAxis->max().toMSecsSinceEpoch());
        const BarLevel level = BarLevelFor(shapesWithin(b.each, lo, hi), shapesWithin(b.days, lo, hi),
                                           b.hourly, std::max(1.0, chart->plotArea().width()));
        if (b.shown != level) {
            b.shown = level;
            QString name = b.caption;
            switch (level) {
            case BarLevel::Each:
                barsItem->setShapes(b.each);
                fitAxis(barAxis, b.eachLo, b.eachHi, true);
                break;
            case BarLevel::DaySums:
                barsItem->setShapes(b.days);
                fitAxis(barAxis, b.daysLo, b.daysHi, true);
                name += QStringLiteral(" (суммы по суткам)");
                break;
            case BarLevel::LineOnly:
                barsItem->setShapes({});
                fitAxis(barAxis, b.eachLo, b.eachHi, true);
                name += QStringLiteral(" (столбцов больше, чем точек экрана: только линия)");
                break;
            }
            if (bars) bars->setName(name);
            barAxis->setTitleText(name);
        }
    }
    if (barsItem) barsItem->refresh();
    if (gapsItem) gapsItem->refresh();
    if (ticksItem) ticksItem->refresh();
    if (values && line && chart && timeAxis) {
        const double lo = double(timeAxis->min().toMSecsSinceEpoch());
        const double hi = double(timeAxis->max().toMSecsSinceEpoch());
        const double pixels = std::max(1.0, chart->plotArea().width());
        values->replace(LineToDraw(*line, lo, hi, (hi - lo) / pixels));
    }
}

qint64 ConsumptionChart::toMinutes(double axis) const {
    return baseMinutes + qint64(std::floor((axis - baseMs) / kMsPerMinute));
}

namespace {

// The chart with its time axis, the increments' axis on the left and the values' axis on the right.
void addChartAndAxes(ConsumptionChart& c, const ChartSeries& series, const QString& title) {
    c.chart = new QChart;
    c.chart->setTitle(title);
    c.chart->setDropShadowEnabled(false);
    c.chart->setAnimationOptions(QChart::NoAnimation);
    c.chart->legend()->setAlignment(Qt::AlignBottom);

    c.timeAxis = new QDateTimeAxis;
    c.timeAxis->setFormat(series.byDay ? QStringLiteral("dd.MM.yy") : QStringLiteral("dd.MM.yy hh:mm"));
    // Our own ticks at whole hours, days or months are drawn over it; the axis keeps its labels' room.
    c.timeAxis->setTickCount(2);
    c.timeAxis->setLabelsColor(Qt::transparent);
    c.timeAxis->setGridLineVisible(false);
    c.timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(qint64(c.fullMin)),
                         QDateTime::fromMSecsSinceEpoch(qint64(c.fullMax)));
    c.chart->addAxis(c.timeAxis, Qt::AlignBottom);
    c.barAxis = new QValueAxis;
    c.barAxis->setTitleText(series.incrementCaption());
    c.barAxis->setLabelFormat(QStringLiteral("%g"));
    c.chart->addAxis(c.barAxis, Qt::AlignLeft);
    c.valueAxis = new QValueAxis;
    c.valueAxis->setTitleText(series.valueCaption());
    c.valueAxis->setLabelFormat(QStringLiteral("%g"));
    c.chart->addAxis(c.valueAxis, Qt::AlignRight);
}

// The band series of the missing moments; returns the bands to draw.
std::vector<ChartShape> addGaps(ConsumptionChart& c, const ChartSeries& series, qint64 len) {
    // Gaps first, so that bars and line are drawn over them: a band over the whole height of the plot
    // for every run of missing moments, on a hidden axis of its own.
    std::vector<ChartShape> gapShapes;
    for (const GapRun& r : series.gaps.runs)
        gapShapes.push_back({c.toAxis(double(r.first * len)), c.toAxis(double((r.last + 1) * len)), 1});
    if (!gapShapes.empty()) {
        auto* gapLine = new QLineSeries;
        c.gaps = new QAreaSeries(gapLine);
        gapLine->setParent(c.gaps); // an area series does not own its lines
        c.gaps->setName(QStringLiteral("Пропуски: %1").arg(series.gaps.missing));
        c.gaps->setBrush(kGapColour);
        c.gaps->setPen(Qt::NoPen);
        c.chart->addSeries(c.gaps);
        auto* bandAxis = new QValueAxis;
        bandAxis->setRange(0, 1);
        bandAxis->setVisible(false);
        c.chart->addAxis(bandAxis, Qt::AlignLeft);
        c.gaps->attachAxis(c.timeAxis);
        c.gaps->attachAxis(bandAxis);
    }
    return gapShapes;
}

// The bars and the value line of every point, on the axis, with the range each covers.
struct PlotShapes {
    std::vector<ChartShape> bars, days;
    double daysLo = 0, daysHi = 0;
    QList<QPointF> line;
    double barLo = 0, barHi = 0, valLo = qInf(), valHi = -qInf();
};

PlotShapes layOutPoints(const ConsumptionChart& c, const ChartSeries& series, qint64 len) {
    PlotShapes d;
    // Bars as one filled outline that steps up and down to each increment: thousands of them stay one
    // path to draw, where bar items of their own would make the window crawl. Readings that share a
    // moment share its width.
    d.bars.reserve(series.points.size());
    d.line.reserve(qsizetype(series.points.size()));
    for (size_t i = 0; i < series.points.size();) {
        const qint64 moment = series.points[i].minutes / len;
        size_t end = i + 1;
        while (end < series.points.size() && series.points[end].minutes / len == moment)
            ++end;
        const double width = double(len) / double(end - i);
        for (size_t j = i; j < end; ++j) {
            const ChartPoint& p = series.points[j];
            const double left = double(moment * len) + width * double(j - i);
            if (!std::isnan(p.increment)) {
                d.bars.push_back({c.toAxis(left + width * 0.1), c.toAxis(left + width * 0.9), p.increment});
                d.barLo = std::min(d.barLo, p.increment);
                d.barHi = std::max(d.barHi, p.increment);
            }
            if (!std::isnan(p.value)) {
                d.line << QPointF(c.toAxis(left + width * 0.5), p.value);
                d.valLo = std::min(d.valLo, p.value);
                d.valHi = std::max(d.valHi, p.value);
            }
        }
        i = end;
    }
    // Hourly bars summed by calendar day, for a span with more bars than pixels.
    if (len < kMinutesPerDay) {
        for (size_t i = 0; i < series.points.size();) {
            const qint64 day = series.points[i].minutes / kMinutesPerDay;
            double sum = 0;
            bool any = false;
            for (; i < series.points.size() && series.points[i].minutes / kMinutesPerDay == day; ++i) {
                if (std::isnan(series.points[i].increment)) continue;
                sum += series.points[i].increment;
                any = true;
            }
            if (!any) continue;
            // A day's bar covers the middle eight tenths of its day.
            const double dayStart = double(day * kMinutesPerDay);
            d.days.push_back(
                {c.toAxis(dayStart + 0.1 * kMinutesPerDay), c.toAxis(dayStart + 0.9 * kMinutesPerDay), sum});
            d.daysLo = std::min(d.daysLo, sum);
            d.daysHi = std::max(d.daysHi, sum);
        }
    }
    return d;
}

// The bars' outline series and the value line, attached to their axes.
void addBarsAndLine(ConsumptionChart& c, const ChartSeries& series, PlotShapes& d) {
    auto* lower = new QLineSeries;
    lower->replace(QList<QPointF>{QPointF(c.fullMin, 0), QPointF(c.fullMax, 0)});
    auto* upper = new QLineSeries;
    c.bars = new QAreaSeries(upper, lower);
    // An area series does not own its two lines.
    upper->setParent(c.bars);
    lower->setParent(c.bars);
    c.bars->setName(series.incrementCaption());
    c.bars->setBrush(kBarColour);
    c.bars->setPen(Qt::NoPen);
    c.chart->addSeries(c.bars);
    c.bars->attachAxis(c.timeAxis);
    c.bars->attachAxis(c.barAxis);

    c.values = new QLineSeries;
    c.line = std::make_shared<const QList<QPointF>>(std::move(d.line));
    c.values->replace(*c.line);
    c.values->setName(series.valueCaption());
    c.values->setPen(QPen(QColor(230, 130, 20), 2));
    c.chart->addSeries(c.values);
    c.values->attachAxis(c.timeAxis);
    c.values->attachAxis(c.valueAxis);
}

} // namespace

ConsumptionChart CreateConsumptionChart(const ChartSeries& series, const QString& title) {
    ConsumptionChart c;
    const qint64 len = momentLength(series.byDay);
    qint64 firstMoment = series.firstMoment, lastMoment = series.lastMoment;
    if (series.isEmpty()) firstMoment = lastMoment = 0;
    c.baseMinutes = firstMoment * len;
    // One conversion fixes the axis; the hover text is written from the minutes themselves.
    c.baseMs = double(ReadingTime::dateTimeOf(c.baseMinutes).toMSecsSinceEpoch());
    c.fullMin = c.toAxis(double(firstMoment * len));
    c.fullMax = c.toAxis(double((lastMoment + 1) * len));

    addChartAndAxes(c, series, title);
    std::vector<ChartShape> gapShapes = addGaps(c, series, len);
    PlotShapes d = layOutPoints(c, series, len);
    addBarsAndLine(c, series, d);

    fitAxis(c.barAxis, d.barLo, d.barHi, true);
    fitAxis(c.valueAxis, d.valLo, d.valHi, false);
    // Bars over the grid of the time axis, the bands over the bars (translucent, so that the bars of
    // a span where they stand thicker than the pixels do not hide them), the value line over all.
    c.ticksItem = new TimeAxisItem(c.chart, c.timeAxis, c.baseMinutes, c.baseMs);
    if (!gapShapes.empty())
        c.gapsItem = new ChartShapesItem(c.chart, c.timeAxis, nullptr, std::move(gapShapes), kGapColour, 0.7);
    c.barsItem = new ChartShapesItem(c.chart, c.timeAxis, c.barAxis, {}, kBarColour, 0.6);
    c.barLevels = std::make_shared<ChartBars>();
    c.barLevels->each = std::move(d.bars);
    c.barLevels->days = std::move(d.days);
    c.barLevels->eachLo = d.barLo;
    c.barLevels->eachHi = d.barHi;
    c.barLevels->daysLo = d.daysLo;
    c.barLevels->daysHi = d.daysHi;
    c.barLevels->hourly = !series.byDay;
    c.barLevels->caption = series.incrementCaption();
    return c;
}

QByteArray ChartImage(QChart* chart, bool svg) {
    QGraphicsScene* scene = chart->scene();
    if (!scene) return {};
    const QRectF source = chart->sceneBoundingRect();
    const QSize size = source.size().toSize();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (svg) {
        QSvgGenerator generator;
        generator.setOutputDevice(&buffer);
        generator.setSize(size);
        generator.setViewBox(QRect(QPoint(0, 0), size));
        generator.setTitle(chart->title());
        QPainter painter(&generator);
        scene->render(&painter, QRectF(QPointF(0, 0), size), source);
    } else {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            scene->render(&painter, QRectF(QPointF(0, 0), size), source);
        }
        image.save(&buffer, "PNG");
    }
    return bytes;
}

bool IsSvgName(const QString& fileName) {
    return fileName.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
}

bool SaveChartImage(QChart* chart, const QString& fileName, QString* error) {
    const QByteArray bytes = ChartImage(chart, IsSvgName(fileName));
    SafeWriter writer(fileName);
    if (bytes.isEmpty() || !writer.open()) {
        if (error) *error = writer.errorString();
        return false;
    }
    writer.write(bytes);
    if (!writer.commit()) {
        if (error) *error = writer.errorString();
        return false;
    }
    return true;
}

bool RenderChartFile(const ChartSeries& series, const QString& title, const QSize& size,
                     const QString& fileName, QString* error, std::optional<std::pair<double, double>> span) {
    QGraphicsScene scene;
    ConsumptionChart c = CreateConsumptionChart(series, title);
    scene.addItem(c.chart);
    c.chart->setGeometry(QRectF(QPointF(0, 0), size));
    if (span && span->second > span->first)
        c.timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(qint64(span->first)),
                             QDateTime::fromMSecsSinceEpoch(qint64(span->second)));
    // The chart lays itself out on a posted request; a file needs it laid out now, and again once the
    // bars' level has renamed them.
    for (int pass = 0; pass < 2; ++pass) {
        c.chart->layout()->activate();
        QCoreApplication::sendPostedEvents();
        c.fitToPlot();
    }
    return SaveChartImage(c.chart, fileName, error);
}
