#include "importwindow.h"

#include "archivepage.h"
#include "currentvaluespage.h"
#include "protocolpanel.h"
#include "sourcepanel.h"
#include "widgetparts.h"

#include "archivefile.h"
#include "clientfill.h"
#include "clientswindow.h"
#include "clock.h"
#include "connectionlist.h"
#include "dialogs.h"
#include "gridfit.h"
#include "gridhelpers.h"
#include "readingtime.h"
#include "savefile.h"
#include "tableexport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

TForm2::TForm2(const Clock& clock, Dialogs& dialogs, TextTable& clientsDirectory, TClientsForm* clientsForm,
               QWidget* parent)
    : QDialog(parent), m_clock(clock), m_dialogs(dialogs), m_clientsDirectory(clientsDirectory),
      m_clientsForm(clientsForm), m_tables(clock), m_run(clock) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Импорт данных"));
    LayoutConnectionList(m_connectList);
    m_connectList.setEditableColumns(
        {ConnectionList::Connection, ConnectionList::Device, ConnectionList::Reverse});
    m_connectList.setEditing(true);
    tables().archive.setEditableColumns({7});
    tables().clients.setEditableColumns({0, 1});

    buildLayout();
    buildMenus();
    setWaits(LinkWaits());

    m_tables.onProgress = [this](const RunProgress& p) { m_archive->showProgress(p); };
    connect(&m_run, &MeterRun::finished, this, &TForm2::commandEnded);
    connect(&m_connectList, &TextTable::cellEdited, this, &TForm2::ConnectStringGridEditingDone);
    // Fits a 1366x768 screen with its title bar and a task bar.
    resize(1340, 680);
}

// A command still running at the end of the program is stopped and its link hung up by ~MeterRun.
TForm2::~TForm2() = default;

void TForm2::setProgramFolder(const QString& folder) {
    m_programFolder = folder;
}

void TForm2::setWaits(const LinkWaits& waits) {
    m_source->setWaits(waits);
}

LinkWaits TForm2::waits() const {
    return m_source->waits();
}

ImportResult TForm2::ShowModal() {
    m_result = ImportResult::Cancel;
    exec();
    return m_result;
}

// ---------------------------------------------------------------------------------------------------
// Layout

void TForm2::buildLayout() {
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(4, 4, 4, 4);
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    top->setMenuBar(MainMenu1);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    auto* left = new QSplitter(Qt::Vertical, splitter);
    m_source = new SourcePanel(m_connectList, left);
    m_protocolPanel = new ProtocolPanel(protocol(), left);
    left->addWidget(m_source);
    left->addWidget(m_protocolPanel);
    left->setStretchFactor(1, 1);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    m_current = new CurrentValuesPage(m_tables, PageControl1);
    m_archive = new ArchivePage(m_clock, m_tables, PageControl1);
    PageControl1->addTab(m_current, QStringLiteral("Текущие показания"));
    PageControl1->addTab(m_archive, QStringLiteral("Показания из архива"));
    GroupBox5 =
        WidgetParts::group(QStringLiteral("GroupBox5"), QStringLiteral("Показания"), PageControl1, splitter);

    splitter->addWidget(left);
    splitter->addWidget(GroupBox5);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({380, 940});
    top->addWidget(splitter);

    connect(m_source->PageControl2, &QTabWidget::currentChanged, this, &TForm2::PageControl2Change);
    connect(m_source->SpeedButton1, &QToolButton::clicked, this, &TForm2::SpeedButton1Click);
    connect(m_source->ConnectStringGrid, &QTableView::clicked, this, &TForm2::ConnectStringGridClick);
    connect(m_current->StartGetCurParamsButton, &QPushButton::clicked, this,
            &TForm2::StartGetCurParamsButtonClick);
    connect(m_current->StopGetCurParamsButton, &QPushButton::clicked, this,
            &TForm2::StopGetCurParamsButtonClick);
    connect(m_archive->StartGetArchButton, &QPushButton::clicked, this, &TForm2::StartGetArchButtonClick);
    connect(m_archive->StopGetArchButton, &QPushButton::clicked, this, &TForm2::StopGetArchButtonClick);
    connect(m_archive->SaveDBButton, &QPushButton::clicked, this, &TForm2::SaveDBButtonClick);
    connect(m_archive->Button6, &QPushButton::clicked, this, &TForm2::Button6Click);
    // Which cells may be edited follows the selection as it stands when a key or mouse button goes down.
    for (QTableView* v : {m_archive->ClientAndPriborStringGrid, m_archive->ImportMeasuringStringGrid}) {
        v->installEventFilter(this);
        v->viewport()->installEventFilter(this);
    }
    for (QWidget* w : {static_cast<QWidget*>(m_protocolPanel), m_protocolPanel->Panel3}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint& p) { ProtokolPopupMenu->exec(w->mapToGlobal(p)); });
    }
}

// ---------------------------------------------------------------------------------------------------
// Opening and closing

void TForm2::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window restored from the task bar is not opened anew.
    if (!event->spontaneous()) FormShow();
}

void TForm2::FormShow() {
    PageControl1->setCurrentIndex(0);
    // The tables keep what was polled until it has gone to the database.
    if (m_handedOver) {
        tables().archive.clearRows(1);
        tables().ClearValueTables();
    }
    m_handedOver = false;
    m_archive->clearProgress();
    RefreshComPortList();
    m_source->PageControl2->setCurrentIndex(0);
    PageControl2Change(0);

    LayoutConnectionList(m_connectList);
    WidgetParts::showWidths(m_source->ConnectStringGrid, m_connectList);
    FitFirstColumn(tables().device, m_current->PriborParameterStringGrid->fontMetrics());
    FitFirstColumn(tables().current, m_current->CurParameterStringGrid->fontMetrics());
    FitColumnsToTitles(tables().clients,
                       m_archive->ClientAndPriborStringGrid->horizontalHeader()->fontMetrics());
    FitColumnsToTitles(tables().archive,
                       m_archive->ImportMeasuringStringGrid->horizontalHeader()->fontMetrics());
    for (auto [view, table] : {std::pair{m_current->PriborParameterStringGrid, &tables().device},
                               std::pair{m_current->CurParameterStringGrid, &tables().current},
                               std::pair{m_archive->ClientAndPriborStringGrid, &tables().clients},
                               std::pair{m_archive->ImportMeasuringStringGrid, &tables().archive}})
        WidgetParts::showWidths(view, *table);
    m_result = ImportResult::Cancel;
}

void TForm2::finish(ImportResult result) {
    m_result = result;
    done(result == ImportResult::Ok ? QDialog::Accepted : QDialog::Rejected);
}

void TForm2::done(int code) {
    // Refused until the command has really ended (its link hung up), Stop or not.
    if (m_run.isRunning()) {
        m_dialogs.error(
            QStringLiteral("Имеются активные подключения !\nПеред выходом требуется отключить все "
                           "подключения."));
        return;
    }
    if (code != QDialog::Accepted && m_result == ImportResult::Ok) m_result = ImportResult::Cancel;
    if (m_result == ImportResult::Ok || m_result == ImportResult::No) m_handedOver = true;
    QDialog::done(code);
}

void TForm2::keyPressEvent(QKeyEvent* event) {
    // Esc does not close the window: it closes only by "Закрыть", "Выход", the close button or "Сохранить в
    // БД", so polled readings are never dropped by a stray key.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TForm2::PageControl2Change(int page) {
    GroupBox5->setEnabled(page >= ConnectionSource::ComPortPage && page <= ConnectionSource::ListPage);
}

void TForm2::SpeedButton1Click() {
    RefreshComPortList();
}

void TForm2::RefreshComPortList() {
    m_source->refreshPorts(m_programFolder);
}

// ---------------------------------------------------------------------------------------------------
// Runs

std::optional<QList<MeterConnection>> TForm2::sourceLinks(bool onlyMarked) {
    QString error;
    auto links = ConnectionsOfSource(m_source->source(), onlyMarked, &error);
    if (!links && !error.isEmpty()) m_dialogs.error(error);
    return links;
}

bool TForm2::startCommand(Run kind, MeterRun::Command command) {
    MeterRun::Setup setup;
    setup.programFolder = m_programFolder;
    setup.waits = waits();
    setup.clocks = m_linkClocks;
    setup.clearProtocolFirst = m_protocolPanel->ClearProtokolCheckBox->isChecked();
    if (!m_run.start(m_queuedSink, setup, std::move(command))) return false;
    m_runKind = kind;
    m_stopAsked = false;
    showCommandStates();
    return true;
}

void TForm2::commandEnded() {
    m_runKind = Run::None;
    m_stopAsked = false;
    showCommandStates();
}

void TForm2::showCommandStates() {
    const bool idle = m_runKind == Run::None;
    m_current->StartGetCurParamsButton->setEnabled(idle);
    m_current->StopGetCurParamsButton->setEnabled(m_runKind == Run::Current && !m_stopAsked);
    m_archive->StartGetArchButton->setEnabled(idle);
    m_archive->StopGetArchButton->setEnabled(m_runKind == Run::Archive && !m_stopAsked);
    // The page of the other command stays visible but cannot start anything.
    PageControl1->setTabEnabled(0, idle || m_runKind == Run::Current);
    PageControl1->setTabEnabled(1, m_runKind != Run::Current);
    // Links, waits and the period are read when a command starts; the tables being filled are not
    // changed under it.
    for (QWidget* w :
         {static_cast<QWidget*>(m_source), m_current->Panel12, m_archive->Panel13, m_archive->Panel5})
        w->setEnabled(idle);
    // A list loaded during a run would show other links than the ones being read.
    for (QAction* a : {LoadDateMenuItem, OpenConnectMenuItem, MenuItem28, MenuItem16, MenuItem7, MenuItem27,
                       MenuItem35, SelectClientFromListMenuItem, AutoSetClientsMenuItem,
                       AskPriborParamsMenuItem, ClientAndPriborMenuItem, MakeClientAndPriborMenuItem})
        a->setEnabled(idle);
}

void TForm2::StartGetCurParamsButtonClick() {
    if (m_runKind != Run::None) return;
    const auto links = sourceLinks(true);
    if (!links) return;
    const bool repeating = m_current->MultiAskCurParamsCheckBox->isChecked();
    const int interval = m_current->AskTimeSpinEdit->value();
    startCommand(Run::Current, [links = *links, repeating, interval](MeterSession& s) {
        s.ReadCurrentValues(links, repeating, interval);
    });
}

void TForm2::StopGetCurParamsButtonClick() {
    if (m_runKind != Run::Current) return;
    m_run.requestStop();
    m_stopAsked = true;
    showCommandStates();
}

void TForm2::AskPriborParamsMenuItemClick() {
    if (m_runKind != Run::None) return;
    const auto links = sourceLinks(false);
    if (!links) return;
    if (tables().clients.rows() < 2) tables().clients.setRowCount(2);
    const int row = topRow(m_archive->ClientAndPriborStringGrid);
    startCommand(Run::DeviceParams,
                 [links = *links, row](MeterSession& s) { s.ReadMeterIdentity(links, row); });
}

void TForm2::StartGetArchButtonClick() {
    if (m_runKind != Run::None) return;
    const auto links = sourceLinks(false);
    if (!links) return;
    m_archive->clearProgress();
    startCommand(Run::Archive, [links = *links, p = m_archive->period(), keys = tables().archiveKeys()](
                                   MeterSession& s) { s.ReadArchive(links, p, keys); });
}

void TForm2::StopGetArchButtonClick() {
    if (m_runKind != Run::Archive) return;
    m_run.requestStop();
    m_stopAsked = true;
    showCommandStates();
}

void TForm2::MenuItem28Click() {
    if (m_runKind != Run::None) return;
    const TextTable& a = tables().archive;
    const int row = topRow(m_archive->ImportMeasuringStringGrid);
    const bool inTable = row >= 1 && row < a.rows();
    const QString moment = inTable ? a.cell(3, row) : QString();
    const QString connection = inTable ? a.cell(8, row) : QString();
    startCommand(Run::Reread,
                 [row, moment, connection](MeterSession& s) { s.RereadArchiveRow(row, moment, connection); });
}

// ---------------------------------------------------------------------------------------------------
// Menus

void TForm2::LoadDateMenuItemClick() {
    if (m_runKind != Run::None) return;
    ::AskAndLoadArchiveFile(tables().archive, tables().clients, m_dialogs,
                            [this](const QString& m) { protocol().AddProtocolLine(m); });
    WidgetParts::showWidths(m_archive->ImportMeasuringStringGrid, tables().archive);
}

void TForm2::MenuItem9Click() {
    SaveReadingsTable(tables().current, ReadingsTableKind::Current, m_saveDialog, m_dialogs);
}

void TForm2::MenuItem17Click() {
    SaveReadingsTable(tables().archive, ReadingsTableKind::Archive, m_saveDialog, m_dialogs);
}

void TForm2::OpenConnectMenuItemClick() {
    if (m_runKind != Run::None) return;
    LoadConnectionList(m_connectList, m_dialogs);
}

void TForm2::SaveConnectListMenuItemClick() {
    SaveConnectionList(m_connectList, m_dialogs);
}

void TForm2::SaveProtokolMenuItemClick() {
    Dialogs::FileRequest request;
    request.filters = {QStringLiteral("Текстовый файл (*.txt)")};
    request.fileName = m_protocolFileName;
    request.defaultSuffix = QStringLiteral("txt");
    request.confirmOverwrite = true;
    if (!m_dialogs.saveFile(request)) return;
    m_protocolFileName = request.fileName;
    if (!protocol().save(request.fileName)) m_dialogs.plain(QStringLiteral("Ошибка доступа к файлу !"));
}

void TForm2::ExitMenuItemClick() {
    finish(ImportResult::Cancel);
}

void TForm2::ShowClientsMenuItemClick() {
    if (m_clientsForm) m_clientsForm->ShowModal();
}

void TForm2::ArchMeasuringPopupMenuPopup() {
    const bool rows = tables().archive.rows() > 1 && m_runKind == Run::None;
    MenuItem16->setEnabled(rows);
    MenuItem7->setEnabled(rows);
}

void TForm2::MenuItem11Click() {
    MenuItem17Click();
}

void TForm2::MenuItem15Click() {
    copyToClipboard(tables().archive);
}

void TForm2::MenuItem16Click() {
    if (m_runKind != Run::None) return;
    TextTable& a = tables().archive;
    const int row = topRow(m_archive->ImportMeasuringStringGrid);
    if (row < 1 || row >= a.rows()) return;
    if (m_dialogs.confirm(QStringLiteral("Действительно требуется удалить выбранную строку ?")) !=
        Dialogs::Yes)
        return;
    a.removeGridRow(row);
}

void TForm2::MenuItem7Click() {
    if (tables().archive.rows() < 2 || m_runKind != Run::None) return;
    if (m_dialogs.confirm(QStringLiteral("Действительно требуется очистить всю таблицу ?")) != Dialogs::Yes)
        return;
    tables().archive.clearRows(1);
    tables().clients.clearRows(1);
}

void TForm2::MenuItem21Click() {
    ShowAllColumns(tables().archive);
}

void TForm2::MenuItem22Click() {
    HideCurrentColumn(tables().archive, leftColumn(m_archive->ImportMeasuringStringGrid));
}

void TForm2::MenuItem13Click() {
    MenuItem9Click();
}

void TForm2::MenuItem14Click() {
    copyToClipboard(tables().current);
}

void TForm2::MenuItem27Click() {
    if (m_runKind == Run::None) tables().ClearValueTables();
}

void TForm2::MenuItem24Click() {
    copyToClipboard(tables().device);
}

void TForm2::MenuItem35Click() {
    if (m_runKind == Run::None) tables().ClearValueTables();
}

void TForm2::ClientsPopupMenuPopup() {
    const bool idle = m_runKind == Run::None;
    const bool rows = tables().clients.rows() > 1 && idle;
    SelectClientFromListMenuItem->setEnabled(rows);
    AutoSetClientsMenuItem->setEnabled(rows);
    AskPriborParamsMenuItem->setEnabled(rows);
    ClientAndPriborMenuItem->setEnabled(rows);
    MakeClientAndPriborMenuItem->setEnabled(tables().archive.rows() > 1 && idle);
}

void TForm2::SelectClientFromListMenuItemClick() {
    TextTable& c = tables().clients;
    if (!m_clientsForm || c.rows() < 2 || m_runKind != Run::None) return;
    const int row = qBound(1, topRow(m_archive->ClientAndPriborStringGrid), c.rows() - 1);
    if (!m_clientsForm->ShowModal()) return;
    c.setCell(0, row, m_clientsForm->selectedName());
    c.setCell(1, row, m_clientsForm->selectedAddress());
}

void TForm2::AutoSetClientsMenuItemClick() {
    if (m_runKind == Run::None) FillClientsFromDirectory(tables().clients, m_clientsDirectory);
}

void TForm2::MenuItem25Click() {
    copyToClipboard(tables().clients);
}

void TForm2::ClientAndPriborMenuItemClick() {
    if (tables().clients.rows() < 2 || m_runKind != Run::None) return;
    if (m_dialogs.confirm(QStringLiteral("Действительно требуется очистить таблицу со списком клиентов и "
                                         "параметров приборов ?")) != Dialogs::Yes)
        return;
    tables().clients.clearRows(1);
}

void TForm2::MakeClientAndPriborMenuItemClick() {
    if (tables().archive.rows() < 2 || m_runKind != Run::None) return;
    if (tables().clients.rows() > 1 &&
        m_dialogs.confirm(QStringLiteral("Действительно требуется сформировать таблицу со списком клиентов и "
                                         "параметров приборов заново ?")) != Dialogs::Yes)
        return;
    RebuildClientAndPriborTable(tables().archive, tables().clients);
    FillClientsFromDirectory(tables().clients, m_clientsDirectory);
}

void TForm2::MenuItem31Click() {
    SaveProtokolMenuItemClick();
}

void TForm2::MenuItem32Click() {
    protocol().clear();
}

// ---------------------------------------------------------------------------------------------------
// Buttons

void TForm2::SaveDBButtonClick() {
    if (m_runKind != Run::None) return;
    // A cell still open in its editor belongs to the tables that are checked.
    for (QTableView* v : {m_archive->ClientAndPriborStringGrid, m_archive->ImportMeasuringStringGrid})
        if (QWidget* editor = v->indexWidget(v->currentIndex()))
            QMetaObject::invokeMethod(v, "commitData", Q_ARG(QWidget*, editor));
    const ImportResult r = ::CheckAndReportHandOver(tables().archive, tables().clients, m_dialogs);
    if (r == ImportResult::Ok || r == ImportResult::No) finish(r);
}

void TForm2::Button6Click() {
    if (m_dialogs.confirm(QStringLiteral(
            "Действительно требуется закрыть окно без сохранения показаний ?")) != Dialogs::Yes)
        return;
    finish(ImportResult::Cancel);
}

// ---------------------------------------------------------------------------------------------------
// Grid helpers

void TForm2::copyToClipboard(const TextTable& table) {
    QGuiApplication::clipboard()->setText(TableClipboardText(table));
}

int TForm2::topRow(QTableView* view) const {
    int top = -1;
    if (view->selectionModel())
        for (const QModelIndex& i : view->selectionModel()->selectedIndexes())
            if (top < 0 || i.row() < top) top = i.row();
    if (top < 0 && view->currentIndex().isValid()) top = view->currentIndex().row();
    return top < 0 ? 0 : top + 1;
}

int TForm2::leftColumn(QTableView* view) const {
    int left = -1;
    if (view->selectionModel())
        for (const QModelIndex& i : view->selectionModel()->selectedIndexes())
            if (left < 0 || i.column() < left) left = i.column();
    if (left < 0 && view->currentIndex().isValid()) left = view->currentIndex().column();
    return qMax(0, left);
}

void TForm2::switchEditing(QTableView* view) {
    // Only the operator's columns can be edited: the note of the archive table, the client's name and
    // address in the client-and-meter table. The switch follows the selection as it stands when a key or
    // mouse button goes down.
    const int left = leftColumn(view);
    const bool hasCell = view->currentIndex().isValid();
    if (view == m_archive->ImportMeasuringStringGrid)
        tables().archive.setEditing(hasCell && left == 7);
    else
        tables().clients.setEditing(hasCell && (left == 0 || left == 1));
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress ||
        event->type() == QEvent::MouseButtonDblClick) {
        for (QTableView* v : {m_archive->ImportMeasuringStringGrid, m_archive->ClientAndPriborStringGrid})
            if (watched == v || watched == v->viewport()) switchEditing(v);
    }
    return QDialog::eventFilter(watched, event);
}
