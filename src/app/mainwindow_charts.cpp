// The consumption charts and the gaps table of the main window: their menu entries, and the charts
// following the window's period, mode and meter.
#include "mainwindow.h"

#include "chartwindow.h"
#include "clock.h"
#include "dialogs.h"
#include "gapswindow.h"
#include "readingtime.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>

void TForm1::addChartMenuItems(QMenu* report) {
    report->addSeparator();
    QAction* chart = report->addAction(QStringLiteral("График потребления..."));
    chart->setObjectName(QStringLiteral("ChartMenuItem"));
    connect(chart, &QAction::triggered, this, &TForm1::ChartMenuItemClick);
    QAction* gaps = report->addAction(QStringLiteral("Пропуски показаний..."));
    gaps->setObjectName(QStringLiteral("GapsMenuItem"));
    connect(gaps, &QAction::triggered, this, &TForm1::GapsMenuItemClick);

    MeasuringPopupMenu->addSeparator();
    QAction* popupChart = MeasuringPopupMenu->addAction(QStringLiteral("График потребления..."));
    popupChart->setObjectName(QStringLiteral("ChartPopupMenuItem"));
    connect(popupChart, &QAction::triggered, this, &TForm1::ChartMenuItemClick);
}

ReadingPeriod TForm1::tablePeriod() const {
    if (!FilterByDateCheckBox->isChecked()) return {};
    return {ReadingTime::minutesOf(StartDateEdit->date(), StartTimeSpinEdit->value()),
            ReadingTime::minutesOf(StopDateEdit->date(), StopTimeSpinEdit->value())};
}

QList<ChartWindow*> TForm1::chartWindows() const {
    QList<ChartWindow*> out;
    for (const QPointer<ChartWindow>& w : m_charts)
        if (w) out << w.data();
    return out;
}

void TForm1::ChartMenuItemClick() {
    if (m_selection.meter.isEmpty()) {
        m_dialogs.information(QStringLiteral("График потребления строится для одного прибора учета.\n"
                                             "Выберите прибор в списке \"Клиенты/Приборы учета\"."));
        return;
    }
    for (ChartWindow* w : chartWindows()) {
        if (w->client() == m_selection.client && w->meter() == m_selection.meter) {
            w->show();
            w->raise();
            w->activateWindow();
            return;
        }
    }
    auto* w = new ChartWindow(m_store->db, m_clock, m_dialogs, this);
    m_charts.removeAll(nullptr);
    m_charts << w;
    w->showMeter(m_selection.client, m_selection.address, m_selection.meter, tablePeriod(),
                 ShowByDayRadioButton->isChecked());
    w->show();
}

void TForm1::followCharts() {
    const QList<ChartWindow*> charts = chartWindows();
    if (charts.isEmpty()) return;
    // The chosen meter moves into the most recently used chart, unless it has a window of its own
    // already: one window per meter.
    ChartWindow* follower = nullptr;
    if (!m_selection.meter.isEmpty()) {
        for (ChartWindow* w : charts) {
            if (w->client() == m_selection.client && w->meter() == m_selection.meter) {
                follower = nullptr;
                break;
            }
            if (!follower || w->activationStamp() > follower->activationStamp()) follower = w;
        }
    }
    const ReadingPeriod period = tablePeriod();
    const bool byDay = ShowByDayRadioButton->isChecked();
    for (ChartWindow* w : charts) {
        if (w == follower)
            w->showMeter(m_selection.client, m_selection.address, m_selection.meter, period, byDay);
        else
            w->showMeter(w->client(), w->address(), w->meter(), period, byDay);
    }
}

void TForm1::GapsMenuItemClick() {
    const ReadingPeriod period = tablePeriod();
    const bool byDay = ShowByDayRadioButton->isChecked();
    GapsTable table;
    table.build(m_store->db, m_store->meters, byDay, period, ReadingTime::minutesOf(m_clock.now()));
    if (!m_gapsWindow) {
        m_gapsWindow = new GapsWindow(this);
        m_gapsWindow->meterChosen = [this](const TClient& m) { selectMeter(m.Client, m.MeterNumber); };
        m_gapsWindow->saveTable = [this](const TableSource& t, const QString& title) {
            SaveTableCommand(t, title);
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

bool TForm1::selectMeter(const QString& client, const QString& meter) {
    for (int row = 2; row < m_meterTable->rows(); ++row) {
        if (m_meterTable->cell(2, row) == client && m_meterTable->cell(4, row) == meter) {
            ClientsStringGrid->setCurrentIndex(m_meterTable->index(row - 1, 2));
            ClientsStringGridClick();
            activateWindow();
            return true;
        }
    }
    return false;
}

GapsWindow* TForm1::gapsWindow() const {
    return m_gapsWindow;
}
