// The consumption charts and the gaps table of the main window: their menu entries, and the charts
// following the window's period, mode and meter.
#include "mainwindow.h"

#include "chartwindow.h"
#include "clock.h"
#include "dialogs.h"
#include "gapswindow.h"
#include "pgreads.h"
#include "readingtime.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>

// Both chart entries, in the report menu and in the readings popup, lead to the same showChart.
// m_readingsMenu is used here without a check, so it must exist before this is called.
void MainWindow::addChartMenuItems(QMenu* report) {
    report->addSeparator();
    QAction* chart = report->addAction(QStringLiteral("График потребления..."));
    chart->setObjectName(QStringLiteral("showChart"));
    connect(chart, &QAction::triggered, this, &MainWindow::showChart);
    QAction* gaps = report->addAction(QStringLiteral("Пропуски показаний..."));
    gaps->setObjectName(QStringLiteral("showGaps"));
    connect(gaps, &QAction::triggered, this, &MainWindow::showGaps);

    m_readingsMenu->addSeparator();
    QAction* popupChart = m_readingsMenu->addAction(QStringLiteral("График потребления..."));
    popupChart->setObjectName(QStringLiteral("readingsChart"));
    connect(popupChart, &QAction::triggered, this, &MainWindow::showChart);
}

// With the period box unchecked the result is a default ReadingPeriod, which callers test with
// active() and treat as no limit.
ReadingPeriod MainWindow::tablePeriod() const {
    if (!m_periodOn->isChecked()) return {};
    return {ReadingTime::minutesOf(m_periodStartDate->date(), m_periodStartHour->value()),
            ReadingTime::minutesOf(m_periodEndDate->date(), m_periodEndHour->value())};
}

// A QPointer turns null when its window is destroyed, so m_charts can hold dead entries; callers
// get only the live windows.
QList<ChartWindow*> MainWindow::chartWindows() const {
    QList<ChartWindow*> out;
    for (const QPointer<ChartWindow>& w : m_charts)
        if (w) out << w.data();
    return out;
}

// Opens at most one chart for each pair of client and meter: a second request for the same pair
// brings the existing window to the front instead of building another.
void MainWindow::showChart() {
    if (m_selection.meter.isEmpty()) {
        m_dialogs.information(QStringLiteral("График потребления строится для одного прибора учета.\n"
                                             "Выберите прибор в списке \"Клиенты/Приборы учета\"."));
        return;
    }
    // The client is compared too, so the same meter number under two clients gets two charts.
    for (ChartWindow* w : chartWindows()) {
        if (w->client() == m_selection.client && w->meter() == m_selection.meter) {
            w->show();
            w->raise();
            w->activateWindow();
            return;
        }
    }
    auto* w = new ChartWindow(m_store->db, m_clock, m_dialogs, this);
    // Set before showMeter below, so the chart can already read from the store on its first
    // display. The loader returns false while another store command is running, because runOnStore
    // refuses to start then.
    if (m_link)
        w->setReadingsLoader([this](const QString& client, const QString& meter, const ReadingPeriod& period,
                                    TDataBD& into, std::optional<qint64>& newest) {
            return loadStoreReadings({client, meter, period}, into, &newest);
        });
    // Entries of destroyed charts are dropped here, which keeps the list from growing with each
    // chart opened and closed.
    m_charts.removeAll(nullptr);
    m_charts << w;
    w->showMeter(m_selection.client, m_selection.address, m_selection.meter, tablePeriod(),
                 m_byDay->isChecked());
    w->show();
}

// Gives every open chart the window's period and mode, while at most one of them changes its
// meter.
void MainWindow::followCharts() {
    const QList<ChartWindow*> charts = chartWindows();
    if (charts.isEmpty()) return;
    // The chosen meter moves into the most recently used chart, unless it has a window of its own
    // already: one window per meter.
    ChartWindow* follower = nullptr;
    if (!m_selection.meter.isEmpty()) {
        for (ChartWindow* w : charts) {
            // A match cancels any candidate found earlier in the loop. With activation stamps 3, 7
            // and 5 the second chart would follow, but if the third already shows the chosen
            // meter, none does.
            if (w->client() == m_selection.client && w->meter() == m_selection.meter) {
                follower = nullptr;
                break;
            }
            if (!follower || w->activationStamp() > follower->activationStamp()) follower = w;
        }
    }
    const ReadingPeriod period = tablePeriod();
    const bool byDay = m_byDay->isChecked();
    for (ChartWindow* w : charts) {
        if (follower && w == follower)
            w->showMeter(m_selection.client, m_selection.address, m_selection.meter, period, byDay);
        else
            w->showMeter(w->client(), w->address(), w->meter(), period, byDay);
    }
}

void MainWindow::showGaps() {
    // Period and mode are read once, so the table and the heading built later describe the same
    // request.
    const ReadingPeriod period = tablePeriod();
    const bool byDay = m_byDay->isChecked();
    GapsTable table;
    if (m_link) {
        // On a store the server counts them: no reading is loaded, whatever the period.
        MomentsBySeries moments;
        std::optional<qint64> newest;
        // The newest reading is asked for only after the moments were loaded. On failure the
        // method returns before touching the gaps window, so a table already shown there stays.
        if (!readStore([&](PgConnection& c, PgError& e, QStringList& warnings) {
                return LoadGapMoments(c, {QString(), QString(), period}, byDay, moments, warnings, e) &&
                       NewestReadingMinutes(c, newest, e);
            }))
            return;
        table.buildFromMoments(moments, m_store->meters, byDay, period,
                               ExpectedUntil(newest, ReadingTime::minutesOf(m_clock.now())));
    } else {
        table.build(m_store->db, m_store->meters, byDay, period, ReadingTime::minutesOf(m_clock.now()));
    }
    // The window and its callbacks are set up once; later calls only refill it. The callbacks
    // capture this, which is also the window's parent.
    if (!m_gapsWindow) {
        m_gapsWindow = new GapsWindow(this);
        m_gapsWindow->meterChosen = [this](const TClient& m) { selectMeter(m.Client, m.MeterNumber); };
        m_gapsWindow->saveTable = [this](const TableSource& t, const QString& title) {
            saveTableCommand(t, title);
        };
    }
    const QString mode = byDay ? QStringLiteral("по суткам") : QStringLiteral("по часам");
    const QString heading =
        period.active()
            ? QStringLiteral("Пропуски показаний %1 за период с %2 по %3.")
                  .arg(mode, ReadingTime::format(period.start), ReadingTime::format(period.end))
            : QStringLiteral("Пропуски показаний %1 с первого показания прибора по последнее показание в БД.")
                  .arg(mode);
    m_gapsWindow->setTable(std::move(table), heading);
    m_gapsWindow->show();
    m_gapsWindow->raise();
    m_gapsWindow->activateWindow();
}

// Returns false and leaves the selection alone when the list has no such client and meter.
bool MainWindow::selectMeter(const QString& client, const QString& meter) {
    // Row 1 is the all-meters row, so the search starts at 2.
    for (int row = 2; row < m_meterTable->rows(); ++row) {
        if (m_meterTable->cell(MeterColumn::Client, row) == client &&
            m_meterTable->cell(MeterColumn::Meter, row) == meter) {
            // Grid rows are one ahead of model rows: a meter found in grid row 2 is model row 1.
            m_meterView->setCurrentIndex(m_meterTable->index(row - 1, 2));
            chooseMeterRow();
            // The request can come from the gaps window, so the main window is brought forward to
            // show the chosen meter.
            activateWindow();
            return true;
        }
    }
    return false;
}

GapsWindow* MainWindow::gapsWindow() const {
    return m_gapsWindow;
}
