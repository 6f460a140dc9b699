/*
 * Draws one meter's consumption as a chart window whose time axis can be zoomed, panned and
 * hovered. Data runs from showMeter through refresh, which builds the series, turns it into a
 * chart and hands both to the view. The view keeps only a pointer to the window's series, so the
 * series and the chart made from it have to be replaced together. Wheel and key zooming and
 * panning meet in setSpan, which holds the axis within the chart's full range; saving renders the
 * same series again over the span the axis shows.
 */
#include "chartwindow.h"

#include "clock.h"
#include "dialogs.h"
#include "readingtime.h"
#include "textutil.h"

#include <QAreaSeries>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

// ---- The view ----

ConsumptionChartView::ConsumptionChartView(QWidget* parent) : QChartView(parent) {
    // Dragging selects along time only. This zoom is done by QChartView and does not pass through
    // setSpan, so the refit hangs on the axis signal instead.
    setRubberBand(QChartView::HorizontalRubberBand);
    setRenderHint(QPainter::Antialiasing);
    // Without tracking, move events come only while a button is held, and hovering would show no
    // text.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

// `series` is kept by address, so it must outlive its use here. The old chart is fetched first
// because chart() returns the new one once setChart has run.
void ConsumptionChartView::setConsumptionChart(const ConsumptionChart& chart, const ChartSeries& series) {
    QChart* old = this->chart();
    m_chart = chart;
    m_series = &series;
    setChart(chart.chart);
    // The view took the new chart; the old one is ours to drop.
    delete old;
    // The bars are outlined per pixel: again whenever the span or the plot's width changes.
    auto fit = [this] { m_chart.fitToPlot(); };
    connect(m_chart.timeAxis, &QDateTimeAxis::rangeChanged, this, fit);
    connect(m_chart.chart, &QChart::plotAreaChanged, this, fit);
    // Neither signal has fired for the range and plot area the chart already has, so the first fit
    // is made by hand.
    fit();
}

// A span running past an end is shifted, not cut: with a full range of 0..100, a request for
// 90..120 keeps its width of 30 and becomes 70..100. Panning against an end therefore doesn't
// zoom.
void ConsumptionChartView::setSpan(double lo, double hi) {
    if (!m_chart.timeAxis) return;
    // Never wider than the whole span, never narrower than one moment.
    const double full = m_chart.fullMax - m_chart.fullMin;
    // Capping the minimum at the full range keeps std::clamp's lower bound from exceeding its
    // upper one when the data covers less than one moment.
    const double minWidth =
        std::min(full, double(m_series && m_series->byDay ? kMinutesPerDay : kMinutesPerHour) * kMsPerMinute);
    double width = std::clamp(hi - lo, minWidth, full);
    lo = std::clamp(lo, m_chart.fullMin, m_chart.fullMax - width);
    m_chart.timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(qint64(lo)),
                               QDateTime::fromMSecsSinceEpoch(qint64(lo + width)));
}

std::pair<qint64, qint64> ConsumptionChartView::shownSpan() const {
    if (!m_chart.timeAxis) return {0, 0};
    return {m_chart.toMinutes(double(m_chart.timeAxis->min().toMSecsSinceEpoch())),
            m_chart.toMinutes(double(m_chart.timeAxis->max().toMSecsSinceEpoch()))};
}

void ConsumptionChartView::zoomTime(qint64 minutes, double factor) {
    if (!m_chart.timeAxis) return;
    const double lo = double(m_chart.timeAxis->min().toMSecsSinceEpoch());
    const double hi = double(m_chart.timeAxis->max().toMSecsSinceEpoch());
    const double at = std::clamp(m_chart.toAxis(double(minutes)), lo, hi);
    setSpan(at - (at - lo) * factor, at + (hi - at) * factor);
}

void ConsumptionChartView::panTime(double fraction) {
    if (!m_chart.timeAxis) return;
    const double lo = double(m_chart.timeAxis->min().toMSecsSinceEpoch());
    const double hi = double(m_chart.timeAxis->max().toMSecsSinceEpoch());
    const double shift = (hi - lo) * fraction;
    setSpan(lo + shift, hi + shift);
}

// zoomReset undoes the chart's own zoom, such as a dragged one; setSpan comes last so that the
// full range has the final word.
void ConsumptionChartView::resetZoom() {
    if (!chart()) return;
    chart()->zoomReset();
    setSpan(m_chart.fullMin, m_chart.fullMax);
}

// The position goes from view to scene to chart coordinates, and through the bars' axes to a time.
// A NaN increment or value is shown as "-".
QString ConsumptionChartView::hoverText(const QPoint& viewPos) const {
    if (!chart() || !m_series || !m_chart.bars) return {};
    const QPointF inChart = chart()->mapFromScene(mapToScene(viewPos));
    if (!chart()->plotArea().contains(inChart)) return {};
    const qint64 minutes = m_chart.toMinutes(chart()->mapToValue(inChart, m_chart.bars).x());
    const int i = m_series->pointAt(minutes);
    auto number = [](double v) { return std::isnan(v) ? QStringLiteral("-") : NumberToText(v); };
    if (i >= 0) {
        const ChartPoint& p = m_series->points[size_t(i)];
        return QStringLiteral("%1\n%2: %3\n%4: %5")
            .arg(ReadingTime::format(p.minutes), m_series->incrementCaption(), number(p.increment),
                 m_series->valueCaption(), number(p.value));
    }
    // No point lies here, so the moment itself is named. The division drops the remainder: with
    // moments of 60 minutes, minute 150 belongs to moment 2.
    QString moment = FormatMoment(minutes / momentLength(m_series->byDay), m_series->byDay);
    if (m_series->isGap(minutes)) return moment + QStringLiteral("\nНет показаний (пропуск)");
    return moment;
}

// A usual wheel notch is 120 units, and finer devices send parts of it. The power makes the parts
// add up: two events of 60 zoom by the same 0.8 as one of 120, and -120 gives 1.25. A purely
// horizontal turn pans even without Shift.
void ConsumptionChartView::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    const int steps = delta.y() != 0 ? delta.y() : delta.x();
    if (steps == 0 || !chart()) return;
    if (event->modifiers() & Qt::ShiftModifier || delta.y() == 0) {
        panTime(-0.1 * steps / 120.0);
    } else {
        const QPointF inChart = chart()->mapFromScene(mapToScene(event->position().toPoint()));
        const qint64 at = m_chart.toMinutes(chart()->mapToValue(inChart, m_chart.bars).x());
        zoomTime(at, std::pow(0.8, steps / 120.0));
    }
    event->accept();
}

void ConsumptionChartView::mouseDoubleClickEvent(QMouseEvent* event) {
    resetZoom();
    event->accept();
}

// The base class goes first because it stretches the rubber band during a drag.
void ConsumptionChartView::mouseMoveEvent(QMouseEvent* event) {
    QChartView::mouseMoveEvent(event);
    const QString text = hoverText(event->position().toPoint());
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPosition().toPoint(), text, this);
}

void ConsumptionChartView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
        panTime(-0.1);
        break;
    case Qt::Key_Right:
        panTime(0.1);
        break;
    case Qt::Key_Plus:
        // 0.8 and 1.25 are reciprocal, so plus and minus cancel out unless setSpan had to limit
        // the span.
        zoomTime((shownSpan().first + shownSpan().second) / 2, 0.8);
        break;
    case Qt::Key_Minus:
        zoomTime((shownSpan().first + shownSpan().second) / 2, 1.25);
        break;
    case Qt::Key_Home:
        resetZoom();
        break;
    default:
        QChartView::keyPressEvent(event);
        return;
    }
    event->accept();
}

// ---- The window ----

namespace {
// Shared by all chart windows, so their stamps can be compared: a larger one means a later
// activation.
quint64 g_activations = 0;
constexpr QSize kWindowSize{900, 520};
} // namespace

// The database, clock and dialogs are held by reference and must outlive the window. Closing
// deletes the window, so a plain pointer to it dangles afterwards.
ChartWindow::ChartWindow(const TDataBD& db, const Clock& clock, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), m_db(db), m_clock(clock), m_dialogs(dialogs) {
    setObjectName(QStringLiteral("chartWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(kWindowSize);

    m_seriesBox = new QComboBox(this);
    m_seriesBox->setObjectName(QStringLiteral("seriesBox"));
    for (ChartQuantity q :
         {ChartQuantity::Volume, ChartQuantity::Reverse, ChartQuantity::Net, ChartQuantity::RunHours})
        m_seriesBox->addItem(ChartQuantityName(q), int(q));
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("summary"));
    m_saveAsButton = new QPushButton(QStringLiteral("Сохранить как..."), this);
    m_saveAsButton->setObjectName(QStringLiteral("saveAs"));
    m_chartView = new ConsumptionChartView(this);
    m_chartView->setObjectName(QStringLiteral("chartView"));

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("Столбцы:"), this));
    bar->addWidget(m_seriesBox);
    bar->addWidget(m_summary, 1);
    bar->addWidget(m_saveAsButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_chartView, 1);

    // Connected after the box is filled: adding the first item changes the current index, which
    // would otherwise run refresh before the view exists and a meter is set.
    connect(m_seriesBox, &QComboBox::currentIndexChanged, this, &ChartWindow::refresh);
    connect(m_saveAsButton, &QPushButton::clicked, this, &ChartWindow::saveChartAs);
    // A new window counts as the latest even before its first activation event.
    m_stamp = ++g_activations;
}

void ChartWindow::showMeter(const QString& client, const QString& address, const QString& meter,
                            const ReadingPeriod& period, bool byDay) {
    m_client = client;
    m_address = address;
    m_meter = meter;
    m_period = period;
    m_byDay = byDay;
    if (m_load) {
        TDataBD loaded;
        // A failed load may have left some readings behind; clearing them gives an empty chart
        // instead of a partial one, and never the previous meter's.
        if (!m_load(m_client, m_meter, m_period, loaded)) ClearDatabase(loaded);
        m_loaded = std::move(loaded);
    }
    refresh();
}

// Also runs when another quantity is picked, and then reuses what the last showMeter loaded
// without calling the loader again.
void ChartWindow::refresh() {
    const auto q = ChartQuantity(m_seriesBox->currentData().toInt());
    m_series = BuildChartSeries(m_load ? m_loaded : m_db, m_client, m_meter, m_byDay, m_period, q,
                                ReadingTime::minutesOf(m_clock.now()));
    const QString title = ChartTitle(m_client, m_address, m_meter, m_byDay);
    setWindowTitle(QStringLiteral("График потребления: ") + title);
    // The view still holds the old chart while m_series is already new, so this call must follow
    // in the same pass, before events are handled.
    m_chartView->setConsumptionChart(CreateConsumptionChart(m_series, title), m_series);
    QString span = m_period.active()
                       ? QStringLiteral("за период с %1 по %2")
                             .arg(ReadingTime::format(m_period.start), ReadingTime::format(m_period.end))
                       : QStringLiteral("за все время");
    m_summary->setText(QStringLiteral("Показаний: %1 %2; пропущено: %3")
                           .arg(m_series.points.size())
                           .arg(span)
                           .arg(m_series.gaps.missing));
}

void ChartWindow::saveChartAs() {
    Dialogs::FileRequest request;
    request.title = QStringLiteral("Сохранить как...");
    request.filters =
        QStringList{QStringLiteral("Изображение PNG (*.png)"), QStringLiteral("Рисунок SVG (*.svg)")};
    // The last accepted name is offered again, even for another meter; cancelling leaves it
    // unchanged.
    request.fileName = m_lastFileName.isEmpty() ? QStringLiteral("График_") + m_meter : m_lastFileName;
    request.confirmOverwrite = true;
    if (!m_dialogs.saveFile(request)) return;
    m_lastFileName = request.fileName;
    // A name that already says .png or .svg keeps its form; any other gets the chosen filter's.
    const QString suffix = QFileInfo(request.fileName).suffix().toLower();
    // "report.SVG" stays as it is whatever filter is chosen, while "report.v2" has the suffix "v2"
    // and becomes "report.v2.png" under the first filter.
    const QString name =
        suffix == u"png" || suffix == u"svg"
            ? request.fileName
            : request.fileName + (request.filterIndex == 2 ? QStringLiteral(".svg") : QStringLiteral(".png"));
    // The picture shows the span on the screen, at least as large as a printed page wants it.
    const QSize size = m_chartView->size().expandedTo(DefaultChartImageSize());
    const ConsumptionChart& shown = m_chartView->consumptionChart();
    // Stays empty when there is no time axis to read a span from.
    std::optional<std::pair<double, double>> span;
    if (shown.timeAxis)
        span = std::pair{double(shown.timeAxis->min().toMSecsSinceEpoch()),
                         double(shown.timeAxis->max().toMSecsSinceEpoch())};
    QString error;
    if (!RenderChartFile(m_series, ChartTitle(m_client, m_address, m_meter, m_byDay), size, name, &error,
                         span))
        m_dialogs.error(QStringLiteral("Ошибка доступа к файлу !"));
}

void ChartWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The event also arrives when the window loses activation; only gaining it renews the stamp.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) m_stamp = ++g_activations;
}
