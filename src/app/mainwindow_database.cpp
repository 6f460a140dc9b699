// The database commands of the main window: loading, saving (with the other writers of the file kept
// out), clearing, and merging what the import window read.
#include "mainwindow.h"

#include "backgroundwork.h"
#include "clock.h"
#include "dialogs.h"
#include "folderlock.h"
#include "importmerge.h"
#include "importwindow.h"
#include "shareddatabase.h"
#include "storelink.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QStatusBar>

void MainWindow::importData() {
    if (!importCommand || !importCommand(*this)) return;
    if (m_link) {
        // Written to the store already: the tables show the store as it is now.
        refreshFromStore();
        return;
    }
    const BusyCursor busy;
    m_store->DatabaseChanged = true;
    fillMeterTable();
    refreshReadingsTable();
}

bool MainWindow::mergeImportedReadings(QPointer<ImportWindow>& form) {
    if (!form) {
        form = new ImportWindow(m_clock, m_dialogs, *m_clientsTable, m_clientsWindow, this);
        form->setProgramFolder(m_paths.programFolder);
    }
    form->setWaits(m_settings.Waits.linkWaits());
    const ImportResult result = form->showModal();
    // The wait times are edited on the import window's settings page and written with the settings.
    const LinkWaits w = form->waits();
    int k = 0;
    for (int ms : {w.com1, w.com2, w.modem1, w.modem2, w.tcp1, w.tcp2})
        m_settings.Waits.set(Wait(k++), ms);
    if (result != ImportResult::Ok) return false;
    return handOverImport(form->tables().archive, form->tables().clients);
}

bool MainWindow::handOverImport(const TableSource& archive, const TableSource& clientMeters) {
    if (m_link) {
        // The store takes the readings in one transaction; when it cannot, the import window keeps its
        // tables and they can be handed over again.
        TDataBD imported;
        ReadImportTables(archive, clientMeters, imported);
        return mergeIntoStore(imported);
    }
    // The merge asks its question; the tables are refreshed and the database marked changed by the caller.
    MergeImportTables(*m_store, archive, clientMeters, MergePolicy::Ask, m_dialogs);
    return true;
}

BusyCursor::BusyCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyCursor::~BusyCursor() {
    QApplication::restoreOverrideCursor();
}

namespace {
// The load's progress bar counts in thousandths of the file.
constexpr int kLoadBarSteps = 1000;
constexpr int kLoadBarWidth = 200;
} // namespace

void MainWindow::loadDatabase() {
    const BusyCursor busy;
    // The file is read on a worker thread while the window paints and answers (its commands disabled);
    // the status bar shows the file's name and the readings read so far, then each step that follows
    // until the window is ready.
    auto* label = new QLabel(statusBar());
    label->setObjectName(QStringLiteral("LoadProgressLabel"));
    auto* bar = new QProgressBar(statusBar());
    bar->setObjectName(QStringLiteral("LoadProgressBar"));
    bar->setRange(0, kLoadBarSteps);
    bar->setValue(0);
    bar->setMaximumWidth(kLoadBarWidth);
    statusBar()->addWidget(label);
    statusBar()->addWidget(bar);
    const QString file = QDir::toNativeSeparators(m_paths.databasePath);
    const QPointer<QLabel> shownLabel(label);
    const QPointer<QProgressBar> shownBar(bar);
    const auto show = [this, file, shownLabel, shownBar](qint64 done, qint64 total, int readings) {
        if (!shownLabel || !shownBar) return;
        shownLabel->setText(QStringLiteral("Загрузка %1: прочитано показаний: %2").arg(file).arg(readings));
        shownBar->setValue(total > 0 ? int(done * kLoadBarSteps / total) : kLoadBarSteps);
        Q_EMIT databaseLoadProgress(done, total, readings);
    };
    show(0, 0, 0);
    // The table lets go of the readings before they change.
    m_readings->clear();
    WorkProgress progress;
    // A load that stops half-way leaves the database as it was; the tables are filled again in every case.
    runInBackground(QString(), progress, false, [&] {
        m_store->LoadDatabase([this, show](qint64 done, qint64 total, int readings) {
            QMetaObject::invokeMethod(
                this, [=] { show(done, total, readings); }, Qt::QueuedConnection);
        });
    });
    // The last steps the worker posted are shown before the bar goes.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    m_diskFile->remember();
    delete bar;
    delete label;
    showStep(QStringLiteral("Заполнение списка приборов и таблицы показаний..."));
    fillMeterTable();
    refreshReadingsTable();
    showStep(QString());
}

void MainWindow::showStep(const QString& text) {
    if (text.isEmpty()) {
        statusBar()->clearMessage();
        return;
    }
    statusBar()->showMessage(text);
    // Painted now: the step that follows keeps the window's thread until it ends.
    statusBar()->repaint();
}

void MainWindow::reloadDatabase() {
    if (m_link) {
        refreshFromStore();
        return;
    }
    loadDatabase();
}

void MainWindow::saveDatabase() {
    if (m_link) return; // disabled on a store: its changes are written at once
    saveSharedDatabase(true);
}

bool MainWindow::saveSharedDatabase(bool backupFirst) {
    const BusyCursor busy;
    // Another program (a scheduled trlctl import) may write the same file. The folder lock keeps it out
    // while this save reads, merges and writes; what it added since the load is taken in first, so the
    // save below never drops it.
    FolderLock lock(m_store->databasePath());
    // A folder where not even the lock file can be made cannot take the database either: the save
    // below then shows the access warning, as it always has.
    if (!lock.lock(kSaveLockWaitMs) && lock.heldByOther()) {
        const QString who = lock.holder();
        m_dialogs.warning(QStringLiteral("Файл базы данных занят другой программой") +
                          (who.isEmpty() ? QString() : QStringLiteral(" (") + who + QLatin1Char(')')) +
                          QStringLiteral(" !\nИзменения не сохранены, повторите сохранение позже."));
        return false;
    }
    if (!lock.warning().isEmpty()) m_dialogs.warning(lock.warning());
    // The reading of the other writer's additions and the write run in the background.
    int takenIn = 0;
    if (m_diskFile->changedOnDisk()) {
        m_readings->clear();
        WorkProgress progress;
        runInBackground(QStringLiteral("Чтение изменений файла базы данных..."), progress, false,
                        [&] { takenIn = m_diskFile->takeInOutsideReadings(m_dialogs); });
        fillMeterTable();
        refreshReadingsTable();
    }
    bool saved = false;
    WorkProgress progress;
    runInBackground(QStringLiteral("Сохранение базы данных..."), progress, false,
                    [&] { saved = backupFirst ? m_store->SaveWithBackup() : m_store->SaveDatabase(); });
    if (saved) m_diskFile->remember();
    lock.unlock();
    if (takenIn > 0)
        m_dialogs.information(
            QStringLiteral("Файл базы данных был изменен другой программой после загрузки.\n"
                           "Добавленные ею показания (%1) перенесены в базу данных.")
                .arg(takenIn));
    return saved;
}

void MainWindow::clearDatabase() {
    if (m_link) {
        m_dialogs.warning(
            QStringLiteral("Очистка базы данных на сервере не выполняется: хранилище показаний %1 "
                           "общее для всех операторов.\nОтдельные показания и приборы удаляются "
                           "командами \"Удалить строку\" и \"Удалить прибор из БД\".")
                .arg(m_link->displayName()));
        return;
    }
    const QString text = QStringLiteral("Действительно требуется полная очистка базы данных ?\n"
                                        "Примечание: будет сохранена резервная копия БД\nв папку <") +
                         QDir::toNativeSeparators(m_paths.backupFolder + QLatin1Char('/')) +
                         QStringLiteral(">.");
    if (m_dialogs.confirm(text) != Dialogs::Yes) return;
    m_store->DatabaseChanged = true;
    m_store->BackupDatabase();
    m_readings->clear();
    ClearDatabase(m_store->db);
    ClearMeterList(m_store->meters);
    markReadingRow(0);
    fillMeterTable();
}
