#pragma once

#include "chartseries.h"
#include "consumptionchart.h"

#include <QChartView>
#include <QWidget>
#include <functional>

class Clock;
class Dialogs;
class QComboBox;
class QLabel;
class QPushButton;

// The chart's view: the wheel zooms the time axis around the mouse (with Shift it pans), a drag zooms
// to the dragged span, the arrow keys pan, a double-click shows the whole span again; hovering tells
// the time and the values under the mouse.
class ConsumptionChartView : public QChartView {
    Q_OBJECT
public:
    explicit ConsumptionChartView(QWidget* parent = nullptr);
    // Shows a new chart (the old one is deleted) of `series`.
    void setConsumptionChart(const ConsumptionChart& chart, const ChartSeries& series);
    const ConsumptionChart& consumptionChart() const { return m_chart; }
    void resetZoom();
    // The time axis span in minutes (what is shown now).
    std::pair<qint64, qint64> shownSpan() const;
    // Zooms around `minutes` by `factor` (< 1 in, > 1 out) and pans by `fraction` of the span.
    void zoomTime(qint64 minutes, double factor);
    void panTime(double fraction);
    // The hover text for a position in the view, empty outside the plot.
    QString hoverText(const QPoint& viewPos) const;

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setSpan(double lo, double hi);
    ConsumptionChart m_chart;
    const ChartSeries* m_series = nullptr;
};

// The consumption chart window of one meter. Not modal; the main window keeps one per meter and tells
// it when the period, the mode or the meter change.
class ChartWindow : public QWidget {
    Q_OBJECT
public:
    ChartWindow(const TDataBD& db, const Clock& clock, Dialogs& dialogs, QWidget* parent = nullptr);

    // Shows the meter's chart over the period in the mode; the chosen series stays.
    void showMeter(const QString& client, const QString& address, const QString& meter,
                   const ReadingPeriod& period, bool byDay);
    // Recomputes from the database (after it changed).
    void refresh();
    // On a readings store the window reads its meter's readings itself: `load` fills a database of the
    // window's own with what the meter and period need (false: it could not, and has said why), at each
    // showMeter; the database given to the constructor is not used then.
    using ReadingsLoader = std::function<bool(const QString& client, const QString& meter,
                                              const ReadingPeriod& period, TDataBD& into)>;
    void setReadingsLoader(ReadingsLoader load) { m_load = std::move(load); }

    const QString& client() const { return m_client; }
    const QString& meter() const { return m_meter; }
    const QString& address() const { return m_address; }
    const ChartSeries& series() const { return m_series; }
    ConsumptionChartView* view() const { return m_chartView; }
    QComboBox* seriesBox() const { return m_seriesBox; }
    // Order of activation among chart windows: the most recent one follows the main window's meter.
    quint64 activationStamp() const { return m_stamp; }

public Q_SLOTS:
    void saveChartAs();

protected:
    void changeEvent(QEvent* event) override;

private:
    const TDataBD& m_db;
    ReadingsLoader m_load;
    TDataBD m_loaded; // what m_load read
    const Clock& m_clock;
    Dialogs& m_dialogs;
    QString m_client, m_address, m_meter;
    ReadingPeriod m_period;
    bool m_byDay = false;
    ChartSeries m_series;
    quint64 m_stamp = 0;
    QString m_lastFileName;

    QComboBox* m_seriesBox = nullptr;
    QLabel* m_summary = nullptr;
    QPushButton* m_saveAsButton = nullptr;
    ConsumptionChartView* m_chartView = nullptr;
};
