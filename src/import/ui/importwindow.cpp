/*
 * Runs the modal window that polls meters and hands the readings over. A slot takes the links from
 * the source panel, startCommand gives m_run a function to run on a MeterSession, and commandEnded
 * follows when MeterRun reports its end. In between, m_runKind tells which command is active:
 * slots that change the readings return early on it, and showCommandStates turns it into enabled
 * and disabled widgets. Row 0 of a table holds its titles and is not a row of the view, so topRow
 * adds one. Closing passes through done, which settles the result that showModal returns.
 */
#include "importwindow.h"

#include "archivepage.h"
#include "currentvaluespage.h"
#include "protocolpanel.h"
#include "sourcepanel.h"
#include "widgetparts.h"

#include "archivefile.h"
#include "clientfill.h"
#include "clientswindow.h"
#include "connectionlist.h"
#include "dialogs.h"
#include "gridfit.h"
#include "gridhelpers.h"
#include "importcolumnwidths.h"
#include "tableexport.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

// clientsWindow may be null; showClients and chooseClientFromDirectory check it. The tables are
// set up before buildLayout, which passes them to the pages and panels.
ImportWindow::ImportWindow(const Clock& clock, Dialogs& dialogs, TextTable& clientsDirectory,
                           ClientsWindow* clientsWindow, QWidget* parent)
    : QDialog(parent), m_clock(clock), m_dialogs(dialogs), m_clientsDirectory(clientsDirectory),
      m_clientsWindow(clientsWindow), m_tables(clock), m_run(clock) {
    setObjectName(QStringLiteral("importWindow"));
    setWindowTitle(QStringLiteral("Импорт данных"));
    LayoutConnectionList(m_connectList);
    m_connectList.setEditableColumns(
        columnIndexes({ConnectionColumn::Connection, ConnectionColumn::Device, ConnectionColumn::Reverse}));
    // Stays on for the connection list. The archive and client tables are switched by
    // switchEditing at each key or mouse press instead.
    m_connectList.setEditing(true);
    // These are the starting widths that the fitting in prepareShowing can only raise, and a title
    // fit skips columns still at 0, so they must be set before the first showing.
    SetImportColumnWidths(m_tables);
    tables().archive.setEditableColumns(columnIndexes({ArchiveColumn::Note}));
    tables().clients.setEditableColumns(
        columnIndexes({ClientMeterColumn::Client, ClientMeterColumn::Address}));

    // The order matters: buildMenus attaches popups to views made by buildLayout, and setWaits
    // writes into m_source.
    buildLayout();
    buildMenus();
    setWaits(LinkWaits());

    m_tables.onProgress = [this](const RunProgress& p) { m_archive->showProgress(p); };
    connect(&m_run, &MeterRun::finished, this, &ImportWindow::commandEnded);
    connect(&m_connectList, &TextTable::cellEdited, this, &ImportWindow::normalizeEditedConnection);
    resize(kInitialSize);
}

// A command still running at the end of the program is stopped and its link hung up by ~MeterRun.
ImportWindow::~ImportWindow() = default;

// The folder is read when the ports are refreshed and when a command starts, so set it before the
// window is shown.
void ImportWindow::setProgramFolder(const QString& folder) {
    m_programFolder = folder;
}

// The source panel is the store of the waits; the window keeps no copy. startCommand therefore
// gets what the panel holds at that moment.
void ImportWindow::setWaits(const LinkWaits& waits) {
    m_source->setWaits(waits);
}

LinkWaits ImportWindow::waits() const {
    return m_source->waits();
}

// The return value of exec is ignored because it knows two outcomes and ImportResult has more.
// finish(ImportResult::No), for example, closes with Rejected, as a cancel does, and only m_result
// tells them apart. The reset beforehand makes a close by the window frame count as Cancel.
ImportResult ImportWindow::showModal() {
    m_result = ImportResult::Cancel;
    exec();
    return m_result;
}

// ---------------------------------------------------------------------------------------------------
// Layout

void ImportWindow::buildLayout() {
    auto* top = new QVBoxLayout(this);
    const int m = WidgetParts::kFrameMargin;
    top->setContentsMargins(m, m, m, m);
    m_menuBar = new QMenuBar(this);
    m_menuBar->setObjectName(QStringLiteral("menuBar"));
    top->setMenuBar(m_menuBar);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("sourceAndReadingsSplitter"));
    auto* left = new QSplitter(Qt::Vertical, splitter);
    m_source = new SourcePanel(m_connectList, left);
    m_protocolPanel = new ProtocolPanel(protocol(), left);
    left->addWidget(m_source);
    left->addWidget(m_protocolPanel);
    // Index 1 is the protocol panel, which takes the extra height when the window grows.
    left->setStretchFactor(1, 1);

    m_readingsTabs = new QTabWidget(this);
    m_readingsTabs->setObjectName(QStringLiteral("readingsTabs"));
    m_current = new CurrentValuesPage(m_tables, m_readingsTabs);
    m_archive = new ArchivePage(m_clock, m_tables, m_readingsTabs);
    // The order of the two pages must match CurrentValuesTab and ArchiveTab, which serve as tab
    // indexes in prepareShowing and showCommandStates.
    m_readingsTabs->addTab(m_current, QStringLiteral("Текущие показания"));
    m_readingsTabs->addTab(m_archive, QStringLiteral("Показания из архива"));
    m_readingsGroup = WidgetParts::group(QStringLiteral("readingsGroup"), QStringLiteral("Показания"),
                                         m_readingsTabs, splitter);

    splitter->addWidget(left);
    splitter->addWidget(m_readingsGroup);
    splitter->setStretchFactor(1, 1);
    // The readings get what the source side leaves of the initial width, and through the stretch
    // factor above also the growth when the window is widened.
    splitter->setSizes({kSourceWidth, kInitialSize.width() - kSourceWidth});
    top->addWidget(splitter);

    connect(m_source->sourceTabs, &QTabWidget::currentChanged, this, &ImportWindow::enableReadingsForSource);
    connect(m_source->refreshPortsButton, &QToolButton::clicked, this, &ImportWindow::refreshComPorts);
    connect(m_source->connectionListTable, &QTableView::clicked, this, &ImportWindow::markClickedConnection);
    connect(m_current->startCurrentButton, &QPushButton::clicked, this, &ImportWindow::startCurrentValues);
    connect(m_current->stopCurrentButton, &QPushButton::clicked, this, &ImportWindow::stopCurrentValues);
    connect(m_archive->startArchiveButton, &QPushButton::clicked, this, &ImportWindow::startArchiveRun);
    connect(m_archive->stopArchiveButton, &QPushButton::clicked, this, &ImportWindow::stopArchiveRun);
    connect(m_archive->saveToDatabaseButton, &QPushButton::clicked, this, &ImportWindow::saveToDatabase);
    connect(m_archive->closeButton, &QPushButton::clicked, this, &ImportWindow::askAndClose);
    // Which cells may be edited follows the selection as it stands when a key or mouse button goes down.
    for (QTableView* v : {m_archive->clientsAndMetersTable, m_archive->archiveTable}) {
        // Both objects are watched because key events go to the view while mouse events go to its
        // viewport; with one filter alone, switchEditing would miss one kind.
        v->installEventFilter(this);
        v->viewport()->installEventFilter(this);
    }
    for (QWidget* w : {static_cast<QWidget*>(m_protocolPanel), m_protocolPanel->protocolOptions}) {
        // Without this policy customContextMenuRequested is not emitted. The menu does not exist
        // yet at this point, so the lambda reads m_protocolMenu at the click instead of capturing
        // its value now.
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint& p) { m_protocolMenu->exec(w->mapToGlobal(p)); });
    }
}

// ---------------------------------------------------------------------------------------------------
// Opening and closing

void ImportWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window restored from the task bar is not opened anew.
    if (!event->spontaneous()) prepareShowing();
}

void ImportWindow::prepareShowing() {
    m_readingsTabs->setCurrentIndex(CurrentValuesTab);
    // The tables keep what was polled until it has gone to the database.
    if (m_handedOver) {
        tables().archive.clearRows(1);
        tables().ClearValueTables();
    }
    // Cleared at each opening, so the tables are emptied once per hand-over. After Ok the next
    // opening empties them; if that one ends in Cancel, the opening after it finds its readings
    // still there.
    m_handedOver = false;
    m_archive->clearProgress();
    refreshComPorts();
    m_source->sourceTabs->setCurrentIndex(ConnectionSource::ComPortPage);
    // setCurrentIndex emits currentChanged only when the index really changes. If the COM port
    // page was already current, the readings group would keep its old state without this direct
    // call.
    enableReadingsForSource(ConnectionSource::ComPortPage);

    LayoutConnectionList(m_connectList);
    WidgetParts::showWidths(m_source->connectionListTable, m_connectList);
    // The first columns are measured with the font of the table, the titles further down with that
    // of the header, as the two may differ. The fits change only the widths stored in the tables,
    // so showWidths has to come after them to bring them to the views.
    FitFirstColumn(tables().device, m_current->meterParametersTable->fontMetrics());
    FitFirstColumn(tables().current, m_current->currentValuesTable->fontMetrics());
    FitColumnsToTitles(tables().clients, m_archive->clientsAndMetersTable->horizontalHeader()->fontMetrics());
    FitColumnsToTitles(tables().archive, m_archive->archiveTable->horizontalHeader()->fontMetrics());
    for (auto [view, table] : {std::pair{m_current->meterParametersTable, &tables().device},
                               std::pair{m_current->currentValuesTable, &tables().current},
                               std::pair{m_archive->clientsAndMetersTable, &tables().clients},
                               std::pair{m_archive->archiveTable, &tables().archive}})
        WidgetParts::showWidths(view, *table);
    // Repeated here for a window that is shown without showModal.
    m_result = ImportResult::Cancel;
}

// The result must be stored before done is called, since done reads it to decide whether the
// readings count as handed over.
void ImportWindow::finish(ImportResult result) {
    m_result = result;
    done(result == ImportResult::Ok ? QDialog::Accepted : QDialog::Rejected);
}

// Overrides QDialog::done, so the close button of the frame, which arrives by way of reject, meets
// the same checks as finish.
void ImportWindow::done(int code) {
    // Refused until the command has really ended (its link hung up), Stop or not.
    if (m_run.isRunning()) {
        m_dialogs.error(
            QStringLiteral("Имеются активные подключения !\nПеред выходом требуется отключить все "
                           "подключения."));
        return;
    }
    // A rejected close must not report Ok, so a leftover Ok becomes Cancel. No is left alone
    // because finish itself sends it with Rejected.
    if (code != QDialog::Accepted && m_result == ImportResult::Ok) m_result = ImportResult::Cancel;
    // Cancel leaves the flag as it is, and the next prepareShowing then keeps the polled rows.
    if (m_result == ImportResult::Ok || m_result == ImportResult::No) m_handedOver = true;
    QDialog::done(code);
}

void ImportWindow::keyPressEvent(QKeyEvent* event) {
    // Esc does not close the window: it closes only by "Закрыть", "Выход", the close button or "Сохранить в
    // БД", so polled readings are never dropped by a stray key.
    if (event->key() == Qt::Key_Escape) {
        // QDialog would call reject on Esc. Accepting the event also keeps it from going on to the
        // parent widget.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The comparison relies on the order of the values: the pages that can supply links must lie
// between ComPortPage and ListPage without a gap. Other pages disable the whole group, start
// buttons included.
void ImportWindow::enableReadingsForSource(int page) {
    m_readingsGroup->setEnabled(page >= ConnectionSource::ComPortPage && page <= ConnectionSource::ListPage);
}

void ImportWindow::refreshComPorts() {
    m_source->refreshPorts(m_programFolder);
}

// ---------------------------------------------------------------------------------------------------
// Runs

std::optional<QList<MeterConnection>> ImportWindow::sourceLinks(bool onlyMarked) {
    QString error;
    // No links means that the caller must not start. If the error is empty as well, the start is
    // given up without a message.
    auto links = ConnectionsOfSource(m_source->source(), onlyMarked, &error);
    if (!links && !error.isEmpty()) m_dialogs.error(error);
    return links;
}

// Collects the settings at the moment of the start and hands the command to m_run. When start
// refuses, it returns false with m_runKind and the widgets unchanged, so the window does not wait
// for an end that will not come.
bool ImportWindow::startCommand(Run kind, MeterRun::Command command) {
    MeterRun::Setup setup;
    setup.programFolder = m_programFolder;
    setup.waits = waits();
    setup.clearProtocolFirst = m_protocolPanel->clearBeforeRunCheck->isChecked();
    if (!m_run.start(m_queuedSink, setup, std::move(command))) return false;
    m_runKind = kind;
    m_stopAsked = false;
    showCommandStates();
    return true;
}

// Pressing Stop does not lead here directly: the window counts as busy until MeterRun reports
// finished, and only then can another command start.
void ImportWindow::commandEnded() {
    m_runKind = Run::None;
    m_stopAsked = false;
    showCommandStates();
}

// Derives the state of the widgets from m_runKind and m_stopAsked, so call it after changing
// either. In an archive run both start buttons are off, the archive Stop is on until pressed, and
// the tab of current values is off. During Reread or DeviceParams both Stop buttons are off too.
void ImportWindow::showCommandStates() {
    const bool idle = m_runKind == Run::None;
    m_current->startCurrentButton->setEnabled(idle);
    m_current->stopCurrentButton->setEnabled(m_runKind == Run::Current && !m_stopAsked);
    m_archive->startArchiveButton->setEnabled(idle);
    m_archive->stopArchiveButton->setEnabled(m_runKind == Run::Archive && !m_stopAsked);
    // The page of the other command stays visible but cannot start anything.
    m_readingsTabs->setTabEnabled(CurrentValuesTab, idle || m_runKind == Run::Current);
    // Reread and DeviceParams are started from menus of this page, so it is closed only to a run
    // of current values.
    m_readingsTabs->setTabEnabled(ArchiveTab, m_runKind != Run::Current);
    // Links, waits and the period are read when a command starts; the tables being filled are not
    // changed under it.
    for (QWidget* w : {static_cast<QWidget*>(m_source), m_current->repeatControls, m_archive->periodControls,
                       m_archive->saveAndCloseButtons})
        w->setEnabled(idle);
    // A list loaded during a run would show other links than the ones being read.
    for (QAction* a : {m_loadArchiveFileAction, m_loadConnectionListAction, m_rereadRowAction,
                       m_deleteArchiveRowAction, m_clearArchiveAction, m_clearCurrentValuesAction,
                       m_clearMeterParametersAction, m_chooseClientAction, m_fillClientsAction,
                       m_askMeterParametersAction, m_clearClientsAction, m_rebuildClientsAction})
        a->setEnabled(idle);
}

void ImportWindow::startCurrentValues() {
    if (m_runKind != Run::None) return;
    // true asks for the marked connections only; the archive run and the meter parameters pass
    // false.
    const auto links = sourceLinks(true);
    if (!links) return;
    // The widgets are read here and their values copied into the lambda, because the command can
    // still be running after this slot has returned.
    const bool repeating = m_current->repeatCheck->isChecked();
    const int interval = m_current->repeatSeconds->value();
    startCommand(Run::Current, [links = *links, repeating, interval](MeterSession& s) {
        s.ReadCurrentValues(links, repeating, interval);
    });
}

void ImportWindow::stopCurrentValues() {
    if (m_runKind != Run::Current) return;
    // This is only a request. m_stopAsked disables the button against a second press, while the
    // start buttons wait for commandEnded.
    m_run.requestStop();
    m_stopAsked = true;
    showCommandStates();
}

void ImportWindow::askMeterParameters() {
    if (m_runKind != Run::None) return;
    const auto links = sourceLinks(false);
    if (!links) return;
    // A table with nothing but its titles gets one empty data row, so there is a place for the
    // answer.
    if (tables().clients.rows() < 2) tables().clients.setRowCount(2);
    // 0 when nothing is selected; it goes to the command unchanged.
    const int row = topRow(m_archive->clientsAndMetersTable);
    startCommand(Run::DeviceParams,
                 [links = *links, row](MeterSession& s) { s.ReadMeterIdentity(links, row); });
}

void ImportWindow::startArchiveRun() {
    if (m_runKind != Run::None) return;
    const auto links = sourceLinks(false);
    if (!links) return;
    // Comes after the check of the links, so a start that fails there leaves the progress of the
    // last run in view.
    m_archive->clearProgress();
    // The period and the keys are evaluated here and stored in the lambda, so the command works
    // with the archive table as it stood at the start, not as it grows.
    startCommand(Run::Archive, [links = *links, p = m_archive->period(), keys = tables().archiveKeys()](
                                   MeterSession& s) { s.ReadArchive(links, p, keys); });
}

void ImportWindow::stopArchiveRun() {
    if (m_runKind != Run::Archive) return;
    m_run.requestStop();
    m_stopAsked = true;
    showCommandStates();
}

void ImportWindow::rereadSelectedRow() {
    if (m_runKind != Run::None) return;
    const TextTable& a = tables().archive;
    const int row = topRow(m_archive->archiveTable);
    // topRow gives 0 without a selection. The command then starts with an empty moment and
    // connection, which keeps the cells from being read out of range. sourceLinks is not asked, as
    // the row names its own connection.
    const bool inTable = row >= 1 && row < a.rows();
    const QString moment = inTable ? cellAt(a, ArchiveColumn::Time, row) : QString();
    const QString connection = inTable ? cellAt(a, ArchiveColumn::Connection, row) : QString();
    startCommand(Run::Reread,
                 [row, moment, connection](MeterSession& s) { s.RereadArchiveRow(row, moment, connection); });
}

// ---------------------------------------------------------------------------------------------------
// Menus

void ImportWindow::loadArchiveFile() {
    if (m_runKind != Run::None) return;
    ::AskAndLoadArchiveFile(tables().archive, tables().clients, m_dialogs,
                            [this](const QString& m) { protocol().AddProtocolLine(m); });
    // The widths live in the table, and a loaded workbook can bring its own, so the view has to
    // take them over again.
    WidgetParts::showWidths(m_archive->archiveTable, tables().archive);
}

void ImportWindow::saveCurrentValues() {
    SaveReadingsTable(tables().current, ReadingsTableKind::Current, m_saveDialog, m_dialogs);
}

void ImportWindow::saveArchiveReadings() {
    SaveReadingsTable(tables().archive, ReadingsTableKind::Archive, m_saveDialog, m_dialogs);
}

void ImportWindow::loadConnectionList() {
    if (m_runKind != Run::None) return;
    LoadConnectionList(m_connectList, m_dialogs);
}

void ImportWindow::saveConnectionList() {
    SaveConnectionList(m_connectList, m_dialogs);
}

void ImportWindow::saveProtocol() {
    Dialogs::FileRequest request;
    request.filters = {QStringLiteral("Текстовый файл (*.txt)")};
    request.fileName = m_protocolFileName;
    request.defaultSuffix = QStringLiteral("txt");
    request.confirmOverwrite = true;
    if (!m_dialogs.saveFile(request)) return;
    // The name is remembered before writing, so the next dialog offers it again even if this save
    // fails.
    m_protocolFileName = request.fileName;
    if (!protocol().save(request.fileName)) m_dialogs.plain(QStringLiteral("Ошибка доступа к файлу !"));
}

void ImportWindow::closeWithoutAsking() {
    finish(ImportResult::Cancel);
}

void ImportWindow::showClients() {
    if (m_clientsWindow) m_clientsWindow->showModal();
}

void ImportWindow::prepareArchiveMenu() {
    // Row 0 is the title row: a count of 1 means an empty table, 2 means one reading.
    const bool rows = tables().archive.rows() > 1 && m_runKind == Run::None;
    m_deleteArchiveRowAction->setEnabled(rows);
    m_clearArchiveAction->setEnabled(rows);
}

void ImportWindow::copyArchiveTable() {
    copyToClipboard(tables().archive);
}

void ImportWindow::deleteArchiveRow() {
    if (m_runKind != Run::None) return;
    TextTable& a = tables().archive;
    const int row = topRow(m_archive->archiveTable);
    // Refuses the title row, which is also what topRow gives for no selection, and a view row
    // beyond the end of the table.
    if (row < 1 || row >= a.rows()) return;
    if (m_dialogs.confirm(QStringLiteral("Действительно требуется удалить выбранную строку ?")) !=
        Dialogs::Yes)
        return;
    a.removeGridRow(row);
}

void ImportWindow::clearArchiveTable() {
    if (tables().archive.rows() < 2 || m_runKind != Run::None) return;
    if (m_dialogs.confirm(QStringLiteral("Действительно требуется очистить всю таблицу ?")) != Dialogs::Yes)
        return;
    tables().archive.clearRows(1);
    // The client table goes with the archive rows, since rebuildClientsTable derives it from them.
    tables().clients.clearRows(1);
}

void ImportWindow::showAllArchiveColumns() {
    ShowAllColumns(tables().archive);
}

void ImportWindow::hideCurrentArchiveColumn() {
    HideCurrentColumn(tables().archive, leftColumn(m_archive->archiveTable));
}

void ImportWindow::copyCurrentValues() {
    copyToClipboard(tables().current);
}

void ImportWindow::clearValueTables() {
    if (m_runKind == Run::None) tables().ClearValueTables();
}

void ImportWindow::copyMeterParameters() {
    copyToClipboard(tables().device);
}

void ImportWindow::prepareClientsMenu() {
    const bool idle = m_runKind == Run::None;
    const bool rows = tables().clients.rows() > 1 && idle;
    m_chooseClientAction->setEnabled(rows);
    m_fillClientsAction->setEnabled(rows);
    m_askMeterParametersAction->setEnabled(rows);
    m_clearClientsAction->setEnabled(rows);
    // Looks at the archive table because that is the source of the rebuild; the client table may
    // be empty.
    m_rebuildClientsAction->setEnabled(tables().archive.rows() > 1 && idle);
}

void ImportWindow::chooseClientFromDirectory() {
    TextTable& c = tables().clients;
    if (!m_clientsWindow || c.rows() < 2 || m_runKind != Run::None) return;
    // Turns no selection into the first data row: with 4 rows the range is 1 to 3, so 0 becomes 1
    // and 3 stays 3. The check of rows() < 2 above keeps the upper bound from falling below the
    // lower one.
    const int row = qBound(1, topRow(m_archive->clientsAndMetersTable), c.rows() - 1);
    if (!m_clientsWindow->showModal()) return;
    setCellAt(c, ClientMeterColumn::Client, row, m_clientsWindow->selectedName());
    setCellAt(c, ClientMeterColumn::Address, row, m_clientsWindow->selectedAddress());
}

void ImportWindow::fillClientsAutomatically() {
    if (m_runKind == Run::None) FillClientsFromDirectory(tables().clients, m_clientsDirectory);
}

void ImportWindow::copyClientsTable() {
    copyToClipboard(tables().clients);
}

void ImportWindow::clearClientsTable() {
    if (tables().clients.rows() < 2 || m_runKind != Run::None) return;
    if (m_dialogs.confirm(QStringLiteral("Действительно требуется очистить таблицу со списком клиентов и "
                                         "параметров приборов ?")) != Dialogs::Yes)
        return;
    tables().clients.clearRows(1);
}

void ImportWindow::rebuildClientsTable() {
    if (tables().archive.rows() < 2 || m_runKind != Run::None) return;
    // The question comes only when there are data rows to lose; an empty table is filled at once.
    if (tables().clients.rows() > 1 &&
        m_dialogs.confirm(QStringLiteral("Действительно требуется сформировать таблицу со списком клиентов и "
                                         "параметров приборов заново ?")) != Dialogs::Yes)
        return;
    RebuildClientMeterTable(tables().archive, tables().clients);
    // Must follow the rebuild, which supplies the rows that are filled here.
    FillClientsFromDirectory(tables().clients, m_clientsDirectory);
}

void ImportWindow::clearProtocol() {
    protocol().clear();
}

// ---------------------------------------------------------------------------------------------------
// Buttons

void ImportWindow::saveToDatabase() {
    if (m_runKind != Run::None) return;
    // A cell still open in its editor belongs to the tables that are checked.
    for (QTableView* v : {m_archive->clientsAndMetersTable, m_archive->archiveTable})
        if (QWidget* editor = v->indexWidget(v->currentIndex()))
            QMetaObject::invokeMethod(v, "commitData", Q_ARG(QWidget*, editor));
    const ImportResult r = ::CheckAndReportHandOver(tables().archive, tables().clients, m_dialogs);
    // With another result the window stays open and the tables remain as they are, so the operator
    // can correct them and try again.
    if (r == ImportResult::Ok || r == ImportResult::No) finish(r);
}

// Yes does not guarantee that the window closes: done still refuses while a command runs.
void ImportWindow::askAndClose() {
    if (m_dialogs.confirm(QStringLiteral(
            "Действительно требуется закрыть окно без сохранения показаний ?")) != Dialogs::Yes)
        return;
    finish(ImportResult::Cancel);
}

// ---------------------------------------------------------------------------------------------------
// Grid helpers

void ImportWindow::copyToClipboard(const TextTable& table) {
    QGuiApplication::clipboard()->setText(TableClipboardText(table));
}

// Returns the topmost selected row as a table row. The selection has no guaranteed order, so the
// minimum is searched: view rows 4 and 2 give 2, returned as 3. Without a selection the current
// cell counts, and without that the result is 0, which callers must check before using it as a
// data row.
int ImportWindow::topRow(QTableView* view) const {
    int top = -1;
    if (view->selectionModel())
        for (const QModelIndex& i : view->selectionModel()->selectedIndexes())
            if (top < 0 || i.row() < top) top = i.row();
    if (top < 0 && view->currentIndex().isValid()) top = view->currentIndex().row();
    return top < 0 ? 0 : top + 1;
}

// Columns are numbered alike in view and table, so nothing is added. 0 means either the first
// column or none at all; a caller that must tell them apart has to check currentIndex itself.
int ImportWindow::leftColumn(QTableView* view) const {
    int left = -1;
    if (view->selectionModel())
        for (const QModelIndex& i : view->selectionModel()->selectedIndexes())
            if (left < 0 || i.column() < left) left = i.column();
    if (left < 0 && view->currentIndex().isValid()) left = view->currentIndex().column();
    return qMax(0, left);
}

void ImportWindow::switchEditing(QTableView* view) {
    // Only the operator's columns can be edited: the note of the archive table, the client's name and
    // address in the client-and-meter table. The switch follows the selection as it stands when a key or
    // mouse button goes down.
    const int left = leftColumn(view);
    // Needed because leftColumn also gives 0 when there is no cell, which would otherwise switch
    // on editing in the client table. The literal column numbers below must stay in step with the
    // editable columns set in the constructor.
    const bool hasCell = view->currentIndex().isValid();
    if (view == m_archive->archiveTable)
        tables().archive.setEditing(hasCell && left == 7);
    else
        tables().clients.setEditing(hasCell && (left == 0 || left == 1));
}

// Runs before the view handles the event, so the switch is set by the time the view might open an
// editor. A first press on a note cell still sees the old selection, say column 0, and turns
// editing off; the next press sees column 7 and turns it on. The event itself is passed on.
bool ImportWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress ||
        event->type() == QEvent::MouseButtonDblClick) {
        for (QTableView* v : {m_archive->archiveTable, m_archive->clientsAndMetersTable})
            if (watched == v || watched == v->viewport()) switchEditing(v);
    }
    return QDialog::eventFilter(watched, event);
}
