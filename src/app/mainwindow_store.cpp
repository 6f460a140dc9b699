// The main window on a PostgreSQL readings store: the meter list and each chosen selection come from the
// store as they are needed (never every reading), deletions and imports are written to the store at
// once, and "Обновить" shows what other operators wrote meanwhile.
#include "mainwindow.h"

#include "appinfo.h"
#include "backgroundwork.h"
#include "chartwindow.h"
#include "dialogs.h"
#include "gapswindow.h"
#include "importmerge.h"
#include "pgreads.h"
#include "pgwrites.h"
#include "readingdeletion.h"
#include "storelink.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTableView>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace {
// The all-meters table without a period takes about this many rows at a time: at the start, and again
// whenever it is scrolled to its end.
constexpr int kPageRows = 2000;
// A page spans whole hours (whole days by day), from one up to a year's, as many as give about
// kPageRows rows: on a store of thousands of meters read hourly the first page is an hour's readings.
constexpr qint64 kLongestPageMinutes = 366 * kMinutesPerDay;
// The readings left out for a time that is no time are named in the status line, the first few of them.
constexpr int kNamedWarnings = 3;

ReadingSelection everyRow(const TDataBD& db) {
    ReadingSelection s;
    s.rows.resize(size_t(db.Count()));
    std::iota(s.rows.begin(), s.rows.end(), 0);
    return s;
}

void noteSkippedReadings(QStatusBar* status, const QStringList& warnings) {
    if (warnings.isEmpty()) return;
    status->showMessage(QStringLiteral("Показания с неверной датой не показаны (%1): %2")
                            .arg(warnings.size())
                            .arg(warnings.mid(0, kNamedWarnings).join(QStringLiteral("; "))));
}

QString storeSaveNote() {
    return QStringLiteral("Изменения в хранилище показаний на сервере записываются сразу: сохранять нечего.");
}
} // namespace

QString MainWindow::storeConninfo() const {
    return m_link ? m_link->conninfo() : QString();
}

bool MainWindow::useStore(const QString& conninfo) {
    if (!m_started) {
        m_link = conninfo.isEmpty() ? nullptr : std::make_unique<StoreLink>(conninfo);
        return true;
    }
    // Leaving the file store with unsaved changes asks as closing the window does.
    if (!m_link && !confirmClose()) return false;
    // The charts and the gaps table showed the other store's readings.
    for (ChartWindow* w : chartWindows())
        w->close();
    if (m_gapsWindow) m_gapsWindow->close();
    m_readings->clear();
    ClearDatabase(m_store->db);
    ClearMeterList(m_store->meters);
    m_storeView = {};
    m_link = conninfo.isEmpty() ? nullptr : std::make_unique<StoreLink>(conninfo);
    m_store->DatabaseChanged = false;
    applyStoreMode();
    if (m_link)
        startOnStore();
    else
        loadDatabase();
    return true;
}

void MainWindow::chooseStore() {
    if (storeCommand) storeCommand(*this);
}

void MainWindow::applyStoreMode() {
    const bool store = m_link != nullptr;
    setWindowTitle(store ? QStringLiteral("%1 [%2]").arg(QString::fromUtf8(AppInfo::kVersionedTitle),
                                                         m_link->displayName())
                         : QString::fromUtf8(AppInfo::kVersionedTitle));
    // On a store every change is written at once: the save command has nothing to do.
    m_saveAction->setEnabled(!store);
    m_saveAction->setToolTip(store ? storeSaveNote() : QString());
    m_saveAction->setStatusTip(store ? storeSaveNote() : QString());
    if (auto* menu = findChild<QMenu*>(QStringLiteral("databaseMenu"))) menu->setToolTipsVisible(store);
    m_reloadAction->setText(store ? QStringLiteral("Обновить показания из хранилища")
                                  : QStringLiteral("Загрузить БД из файла"));
    m_reloadAction->setShortcut(store ? QKeySequence(Qt::Key_F5) : QKeySequence());
}

void MainWindow::startOnStore() {
    showStep(QStringLiteral("Чтение списка приборов из хранилища %1...").arg(m_link->displayName()));
    const bool reached = fetchStoreMeters();
    showStep(QString());
    fillMeterTable();
    if (!reached) {
        // Said once: the table stays empty until the operator refreshes or chooses a meter.
        m_storeView = {};
        m_storeView.valid = m_storeView.paging = m_storeView.pagingDone = true;
        m_storeView.byDay = m_byDay->isChecked();
    }
    refreshReadingsTable();
}

bool MainWindow::runOnStore(const QString& what, const std::function<bool(PgConnection&, PgError&)>& work) {
    if (!m_link || m_busy) return false;
    PgError error;
    bool ok = false;
    WorkProgress progress;
    runInBackground(what, progress, false, [&] {
        PgConnection* connection = m_link->connection(error);
        ok = connection && work(*connection, error);
        if (!ok) m_link->failed(error);
    });
    if (!ok) showStoreError(error);
    return ok;
}

void MainWindow::showStoreError(const PgError& error) {
    QString text =
        QStringLiteral("Ошибка хранилища показаний %1:\n%2").arg(m_link->displayName(), error.message);
    if (error.connectionLost)
        text += QStringLiteral("\n\nСоединение с сервером потеряно; следующая команда подключится снова.");
    m_dialogs.error(text);
}

bool MainWindow::fetchStoreMeters() {
    TClientList list;
    const MeterFilter filter = m_store->filter;
    const bool ok = runOnStore(QStringLiteral("Чтение списка приборов..."), [&](PgConnection& c, PgError& e) {
        return LoadMeterList(c, filter, list, e);
    });
    // A list that could not be read leaves the one shown as it was.
    if (ok) m_store->meters = std::move(list);
    return ok;
}

void MainWindow::showStoreReadings(const QString& client, const QString& meter, const ReadingPeriod& period,
                                   bool byDay) {
    StoreView& v = m_storeView;
    const bool paging = (client.isEmpty() || meter.isEmpty()) && !period.active();
    const bool same = v.valid && v.paging == paging &&
                      (paging ? v.byDay == byDay
                              : v.client == client && v.meter == meter && v.period.start == period.start &&
                                    v.period.end == period.end);
    if (!same || v.stale) {
        m_readings->clear();
        bool ok = false;
        if (paging && same && v.end > v.start) {
            // Again the days the table held, as one piece: the operator keeps the place.
            TDataBD loaded;
            const ReadingScope scope{QString(), QString(), {v.start, v.end}};
            ok = loadStoreReadings(scope, loaded);
            if (ok) {
                m_store->db = SelectReadings(QString(), QString(), byDay, loaded, scope.period);
                v.pagingDone = false;
            }
        } else if (paging) {
            ClearDatabase(m_store->db);
            v = {};
            v.paging = true;
            v.byDay = byDay;
            ok = fetchStorePages(kPageRows);
        } else {
            TDataBD loaded;
            ok = loadStoreReadings({client, meter, period}, loaded);
            if (ok) m_store->db = std::move(loaded);
        }
        if (!ok) ClearDatabase(m_store->db);
        v.valid = ok;
        v.stale = false;
        v.paging = paging;
        v.byDay = byDay;
        v.client = client;
        v.meter = meter;
        v.period = period;
    }
    m_readings->setReadings(&m_store->db,
                            paging ? everyRow(m_store->db)
                                   : SelectReadingIndexes(m_store->db, client, meter, byDay, period));
}

bool MainWindow::readStore(const std::function<bool(PgConnection&, PgError&, QStringList& warnings)>& read) {
    QStringList warnings;
    const bool ok = runOnStore(QStringLiteral("Чтение показаний..."),
                               [&](PgConnection& c, PgError& e) { return read(c, e, warnings); });
    noteSkippedReadings(statusBar(), warnings);
    return ok;
}

bool MainWindow::loadStoreReadings(const ReadingScope& scope, TDataBD& into, std::optional<qint64>* newest) {
    return readStore([&](PgConnection& c, PgError& e, QStringList& warnings) {
        return LoadReadings(c, scope, into, warnings, e) && (!newest || NewestReadingMinutes(c, *newest, e));
    });
}

bool MainWindow::fetchStorePages(int rows) {
    StoreView v = m_storeView;
    if (v.pagingDone) return true;
    TDataBD added;
    const bool ok = readStore([&](PgConnection& c, PgError& e, QStringList& warnings) {
        while (added.Count() < rows) {
            std::optional<qint64> next;
            if (!NextReadingMinutes(c, v.end + 1, next, e)) return false;
            if (!next) {
                v.pagingDone = true;
                break;
            }
            const qint64 unit = v.byDay ? kMinutesPerDay : kMinutesPerHour;
            const qint64 from = *next - *next % unit;
            if (v.end < v.start) v.start = from;
            const ReadingPeriod piece{from, from + v.span * unit - 1};
            TDataBD loaded;
            if (!LoadReadings(c, {QString(), QString(), piece}, loaded, warnings, e)) return false;
            TDataBD page = SelectReadings(QString(), QString(), v.byDay, loaded, piece);
            // The next piece spans as many units as give the rows still wanted (or a page), at the
            // readings a unit of this one.
            const double perUnit = double(qMax(1, page.Count())) / double(v.span);
            const int wanted = rows - added.Count() - page.Count();
            v.span = std::clamp(qint64(std::ceil((wanted > 0 ? wanted : rows) / perUnit)), qint64(1),
                                kLongestPageMinutes / unit);
            added.Records.insert(added.Records.end(), std::make_move_iterator(page.Records.begin()),
                                 std::make_move_iterator(page.Records.end()));
            v.end = piece.end;
        }
        return true;
    });
    if (!ok) return false;
    m_storeView = v;
    m_store->db.Records.insert(m_store->db.Records.end(), std::make_move_iterator(added.Records.begin()),
                               std::make_move_iterator(added.Records.end()));
    m_store->db.changed();
    return true;
}

void MainWindow::storeTableScrolled() {
    const StoreView& v = m_storeView;
    if (!m_link || !v.valid || !v.paging || v.pagingDone || m_busy) return;
    QScrollBar* bar = m_readingsView->verticalScrollBar();
    if (bar->value() < bar->maximum() - bar->pageStep()) return;
    const int before = m_store->db.Count();
    const int scrolled = bar->value();
    const int current = currentReadingRow();
    if (!fetchStorePages(kPageRows) || m_store->db.Count() == before) return;
    // The rows come in below the ones on the screen, which stay where they are, the mark too.
    m_readingsView->setUpdatesEnabled(false);
    m_readings->setReadings(&m_store->db, everyRow(m_store->db));
    fitRowNumbers();
    m_readings->setCurrentReadingRow(current);
    if (current >= 1) {
        const QSignalBlocker block(m_readingsView->selectionModel());
        m_readingsView->selectionModel()->setCurrentIndex(
            m_readings->index(current - 1, qMax(0, m_readingsView->currentIndex().column())),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    bar->setValue(scrolled);
    m_readingsView->setUpdatesEnabled(true);
}

void MainWindow::refreshFromStore() {
    const MeterSelection was = m_selection;
    const int scrolled = m_readingsView->verticalScrollBar()->value();
    const int current = currentReadingRow();
    // A store that cannot be reached says so once; the tables keep what they show.
    if (!fetchStoreMeters()) return;
    fillMeterTable();
    // The chosen meter stays chosen wherever the list now shows it; a meter that is gone gives the
    // all-meters row.
    int row = 1;
    for (int r = 2; !was.meter.isEmpty() && r < m_meterTable->rows(); ++r)
        if (m_meterTable->cell(MeterColumn::Client, r) == was.client &&
            m_meterTable->cell(MeterColumn::Meter, r) == was.meter)
            row = r;
    {
        const QSignalBlocker block(m_meterView->selectionModel());
        m_meterView->setCurrentIndex(m_meterTable->index(row - 1, MeterColumn::Client));
    }
    markSelectedMeter();
    m_storeView.stale = true;
    refreshReadingsTable();
    m_readingsView->verticalScrollBar()->setValue(scrolled);
    markReadingRow(current);
}

void MainWindow::deleteStoredMeter() {
    const QString meter = m_meterTable->cell(MeterColumn::Meter, meterGridRow());
    if (m_dialogs.confirm(DeleteMeterQuestion(meter)) != Dialogs::Yes) return;
    const QByteArray number = meter.toUtf8();
    const bool deleted =
        runOnStore(QStringLiteral("Удаление прибора %1...").arg(meter),
                   [&](PgConnection& c, PgError& e) { return DeleteStoredMeter(c, number, e); });
    if (!deleted) return;
    m_storeView.stale = true;
    refreshReadingsTable();
    fetchStoreMeters();
    fillMeterTable();
}

void MainWindow::deleteStoredReading() {
    const int r = readingGridRow();
    const TDataRecord* record = r >= 1 ? m_readings->recordAt(r) : nullptr;
    if (!record) return;
    const QString client = m_readings->cellText(ReadingsTableModel::ClientColumn, r);
    const QString meter = m_readings->cellText(ReadingsTableModel::MeterNumberColumn, r);
    const QString time = m_readings->cellText(ReadingsTableModel::TimeColumn, r);
    // The stored texts of the reading, byte for byte.
    const QByteArray storedTime = record->utf8(Field::ReadingTime), storedClient = record->Client,
                     storedMeter = record->utf8(Field::MeterNumber);
    if (m_dialogs.confirm(DeleteReadingQuestion(client, meter, time)) != Dialogs::Yes) return;
    const int scrolled = m_readingsView->verticalScrollBar()->value();
    const bool deleted =
        runOnStore(QStringLiteral("Удаление показания..."), [&](PgConnection& c, PgError& e) {
            return DeleteStoredReading(c, storedTime, storedClient, storedMeter, e);
        });
    if (!deleted) return;
    const int metersBefore = m_store->meters.Count();
    m_storeView.stale = true;
    refreshReadingsTable();
    // A meter whose last reading went leaves the list at once.
    if (fetchStoreMeters() && m_store->meters.Count() != metersBefore) fillMeterTable();
    // The table keeps its place, as on the file store.
    m_readingsView->verticalScrollBar()->setValue(scrolled);
    markReadingRow(r);
}

bool MainWindow::mergeIntoStore(const TDataBD& imported) {
    // On the window's thread: the merge may ask its question about readings already in the store.
    PgError error;
    MergeOutcome outcome;
    PgConnection* connection = m_link->connection(error);
    const bool ok =
        connection && MergeIntoStore(*connection, imported, MergePolicy::Ask, m_dialogs, outcome, error);
    if (!ok) {
        m_link->failed(error);
        showStoreError(error);
    }
    return ok;
}
