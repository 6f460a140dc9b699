#include "mainwindow.h"

#include "templatereport.h"

#include "appinfo.h"
#include "backgroundwork.h"
#include "clientsfile.h"
#include "clock.h"
#include "dialogs.h"
#include "gridview.h"
#include "importwindow.h"
#include "readingtime.h"
#include "shareddatabase.h"
#include "shell.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kUnfoldedHeight = 39;
constexpr int kFoldedHeight = 17;

QWidget* row(QWidget* parent, const QList<QWidget*>& widgets) {
    auto* w = new QWidget(parent);
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(4, 0, 4, 0);
    l->setSpacing(4);
    for (QWidget* x : widgets)
        l->addWidget(x);
    return w;
}

// A group that can be folded to its caption line: the caption sits in the frame, the controls in one
// row below it.
QGroupBox* foldingGroup(const QString& caption, QWidget* content, QWidget* parent) {
    auto* g = new QGroupBox(caption, parent);
    auto* l = new QVBoxLayout(g);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(content);
    content->setParent(g);
    g->setFixedHeight(kUnfoldedHeight);
    return g;
}

QTableView* gridView(const QString& name, QWidget* parent) {
    QTableView* v = NewGridView(name, parent);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->viewport()->installEventFilter(parent);
    return v;
}

} // namespace

TForm1::TForm1(const QString& programFolder, Dialogs& dialogs, Shell& shell, const Clock& clock,
               QWidget* parent)
    : QMainWindow(parent), m_paths(ProgramPaths::forFolder(programFolder)), m_dialogs(dialogs),
      m_shell(shell), m_clock(clock) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromUtf8(AppInfo::kTitle));
    m_store = std::make_unique<DatabaseStore>(m_paths.databasePath, m_paths.backupFolder, m_dialogs, m_clock);
    m_diskFile = std::make_unique<SharedDatabaseFile>(*m_store);
    m_meterTable = new TextTable(this);
    m_clientsTable = new TextTable(this);
    m_readings = new ReadingsTableModel(this);
    // The import window lives as long as this window; it is made when first needed, when the clients
    // window it picks clients from exists.
    importCommand = [this, form = QPointer<ImportWindow>()](TForm1&) mutable {
        return MergeImportedReadings(form);
    };
    terminateRequest = [] { QCoreApplication::exit(0); };

    buildLayout();
    buildMenus();
    connectHandlers();
    resize(1200, 760);

    // FormCreate: nothing read yet, empty database and meter list.
    ClearDatabase(m_store->db);
    ClearMeterList(m_store->meters);
}

TForm1::~TForm1() {
    FormDestroy();
}

void TForm1::buildLayout() {
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    splitter->setChildrenCollapsible(false);
    setCentralWidget(splitter);

    // Left: filter, sort, meter list.
    auto* left = new QWidget(splitter);
    left->setObjectName(QStringLiteral("LeftPanel"));
    left->setMinimumWidth(200);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(2, 2, 2, 2);
    leftLayout->setSpacing(2);

    FilterCheckBox = new QCheckBox(QStringLiteral("Вкл."), left);
    FilterCheckBox->setObjectName(QStringLiteral("FilterCheckBox"));
    FilterEdit = new QLineEdit(left);
    FilterEdit->setObjectName(QStringLiteral("FilterEdit"));
    FilterComboBox = new QComboBox(left);
    FilterComboBox->setObjectName(QStringLiteral("FilterComboBox"));
    FilterComboBox->addItems({QStringLiteral("Клиент"), QStringLiteral("Адрес"), QStringLiteral("№ прибора"),
                              QStringLiteral("Все")});
    m_filterContent = row(left, {FilterCheckBox, FilterEdit, FilterComboBox});
    GroupBox1 = foldingGroup(QStringLiteral("[-] Фильтр"), m_filterContent, left);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->installEventFilter(this);

    NotSortRadioButton = new QRadioButton(QStringLiteral("исходная"), left);
    NotSortRadioButton->setObjectName(QStringLiteral("NotSortRadioButton"));
    NotSortRadioButton->setChecked(true);
    DirectSortRadioButton = new QRadioButton(QStringLiteral("\"А\"->\"я\""), left);
    DirectSortRadioButton->setObjectName(QStringLiteral("DirectSortRadioButton"));
    ReversSortRadioButton = new QRadioButton(QStringLiteral("\"я\"->\"А\""), left);
    ReversSortRadioButton->setObjectName(QStringLiteral("ReversSortRadioButton"));
    SortComboBox = new QComboBox(left);
    SortComboBox->setObjectName(QStringLiteral("SortComboBox"));
    SortComboBox->addItems({QStringLiteral("Клиент"), QStringLiteral("Адрес"), QStringLiteral("№ прибора"),
                            QStringLiteral("d прибора")});
    m_sortContent =
        row(left, {NotSortRadioButton, DirectSortRadioButton, ReversSortRadioButton, SortComboBox});
    GroupBox3 = foldingGroup(QStringLiteral("[-] Сортировка"), m_sortContent, left);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    GroupBox3->installEventFilter(this);

    auto* clientsGroup = new QGroupBox(QStringLiteral("Клиенты/Приборы учета"), left);
    clientsGroup->setObjectName(QStringLiteral("GroupBox2"));
    auto* clientsLayout = new QVBoxLayout(clientsGroup);
    clientsLayout->setContentsMargins(2, 2, 2, 2);
    ClientsStringGrid = gridView(QStringLiteral("ClientsStringGrid"), this);
    ClientsStringGrid->setParent(clientsGroup);
    ClientsStringGrid->setModel(m_meterTable);
    ClientsStringGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    clientsLayout->addWidget(ClientsStringGrid);

    leftLayout->addWidget(GroupBox1);
    leftLayout->addWidget(GroupBox3);
    leftLayout->addWidget(clientsGroup, 1);

    // Right: the readings group.
    auto* readingsGroup = new QGroupBox(QStringLiteral("Показания"), splitter);
    readingsGroup->setObjectName(QStringLiteral("GroupBox4"));
    auto* rightLayout = new QVBoxLayout(readingsGroup);
    rightLayout->setContentsMargins(2, 2, 2, 2);
    rightLayout->setSpacing(2);

    PageControl1 = new QTabWidget(readingsGroup);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto* periodPage = new QWidget(PageControl1);
    periodPage->setObjectName(QStringLiteral("TabSheet1"));
    auto* periodLayout = new QGridLayout(periodPage);
    periodLayout->setContentsMargins(6, 4, 6, 4);
    const QDate today = m_clock.now().date();
    auto dateEdit = [&](const QString& name) {
        auto* e = new QDateEdit(today, periodPage);
        e->setObjectName(name);
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        e->setCalendarPopup(true);
        return e;
    };
    auto hourEdit = [&](const QString& name, int value) {
        auto* e = new QSpinBox(periodPage);
        e->setObjectName(name);
        e->setRange(0, 23);
        e->setValue(value);
        return e;
    };
    StartDateEdit = dateEdit(QStringLiteral("StartDateEdit"));
    StopDateEdit = dateEdit(QStringLiteral("StopDateEdit"));
    StartTimeSpinEdit = hourEdit(QStringLiteral("StartTimeSpinEdit"), 0);
    StopTimeSpinEdit = hourEdit(QStringLiteral("StopTimeSpinEdit"), 23);
    periodLayout->addWidget(new QLabel(QStringLiteral("Дата"), periodPage), 0, 1);
    periodLayout->addWidget(new QLabel(QStringLiteral("Время"), periodPage), 0, 2);
    periodLayout->addWidget(new QLabel(QStringLiteral("Начало периода"), periodPage), 1, 0);
    periodLayout->addWidget(StartDateEdit, 1, 1);
    periodLayout->addWidget(StartTimeSpinEdit, 1, 2);
    periodLayout->addWidget(new QLabel(QStringLiteral("Конец периода"), periodPage), 2, 0);
    periodLayout->addWidget(StopDateEdit, 2, 1);
    periodLayout->addWidget(StopTimeSpinEdit, 2, 2);
    FilterByDateCheckBox = new QCheckBox(QStringLiteral("За период"), periodPage);
    FilterByDateCheckBox->setObjectName(QStringLiteral("FilterByDateCheckBox"));
    ShowByHourRadioButton = new QRadioButton(QStringLiteral("по часам"), periodPage);
    ShowByHourRadioButton->setObjectName(QStringLiteral("ShowByHourRadioButton"));
    ShowByHourRadioButton->setChecked(true);
    ShowByDayRadioButton = new QRadioButton(QStringLiteral("по суткам"), periodPage);
    ShowByDayRadioButton->setObjectName(QStringLiteral("ShowByDayRadioButton"));
    periodLayout->addWidget(FilterByDateCheckBox, 1, 3, 1, 2);
    periodLayout->addWidget(ShowByHourRadioButton, 2, 3);
    periodLayout->addWidget(ShowByDayRadioButton, 2, 4);
    periodLayout->setColumnStretch(5, 1);
    PageControl1->addTab(periodPage, QStringLiteral("Параметры выбора"));

    auto* columnsPage = new QWidget(PageControl1);
    columnsPage->setObjectName(QStringLiteral("TabSheet2"));
    auto* columnsLayout = new QVBoxLayout(columnsPage);
    columnsLayout->setContentsMargins(4, 2, 4, 2);
    ColNamesCheckGroup = new QGroupBox(QStringLiteral("Отображаемые значения"), columnsPage);
    ColNamesCheckGroup->setObjectName(QStringLiteral("ColNamesCheckGroup"));
    new QGridLayout(ColNamesCheckGroup);
    columnsLayout->addWidget(ColNamesCheckGroup);
    PageControl1->addTab(columnsPage, QStringLiteral("Состав данных"));
    PageControl1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    rightLayout->addWidget(PageControl1);

    auto* searchGroup = new QGroupBox(QStringLiteral("Поиск"), readingsGroup);
    searchGroup->setObjectName(QStringLiteral("GroupBox5"));
    FindStrEdit = new QLineEdit(searchGroup);
    FindStrEdit->setObjectName(QStringLiteral("FindStrEdit"));
    FindStrComboBox = new QComboBox(searchGroup);
    FindStrComboBox->setObjectName(QStringLiteral("FindStrComboBox"));
    FindStrComboBox->addItem(QStringLiteral("Все"));
    FindStrComboBox->addItems(ReadingsTableModel::titles().mid(2));
    SpeedButton1 = new QToolButton(searchGroup);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setArrowType(Qt::UpArrow);
    SpeedButton1->setToolTip(QStringLiteral("Поиск совпадения в предыдущих строках"));
    SpeedButton2 = new QToolButton(searchGroup);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setArrowType(Qt::DownArrow);
    SpeedButton2->setToolTip(QStringLiteral("Поиск совпадения в следующих строках"));
    auto* searchLayout = new QHBoxLayout(searchGroup);
    searchLayout->setContentsMargins(4, 2, 4, 2);
    searchLayout->addWidget(new QLabel(QStringLiteral("Строка поиска:"), searchGroup));
    searchLayout->addWidget(FindStrEdit, 2);
    searchLayout->addWidget(new QLabel(QStringLiteral("Столбец:"), searchGroup));
    searchLayout->addWidget(FindStrComboBox, 1);
    searchLayout->addWidget(SpeedButton1);
    searchLayout->addWidget(SpeedButton2);
    rightLayout->addWidget(searchGroup);

    MeasuringStringGrid = gridView(QStringLiteral("MeasuringStringGrid"), this);
    MeasuringStringGrid->setParent(readingsGroup);
    MeasuringStringGrid->setModel(m_readings);
    // Widths are set by the program (column choice, fitting), not dragged.
    MeasuringStringGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    rightLayout->addWidget(MeasuringStringGrid, 1);

    splitter->addWidget(left);
    splitter->addWidget(readingsGroup);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({380, 820});

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar1"));
    setStatusBar(status);

    // Start-up colours of the filter fields (the filter is off).
    QPalette editPalette = FilterEdit->palette();
    editPalette.setColor(QPalette::Base, QColor(0xD4, 0xD0, 0xC8));
    FilterEdit->setPalette(editPalette);
    QPalette comboPalette = FilterComboBox->palette();
    comboPalette.setColor(QPalette::Button, QColor(Qt::white));
    FilterComboBox->setPalette(comboPalette);
}

void TForm1::buildMenus() {
    auto item = [this](QMenu* menu, const QString& name, const QString& caption, void (TForm1::*slot)()) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(name);
        if (slot) connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("Файл"));
    file->setObjectName(QStringLiteral("FileMenuItem"));
    item(file, QStringLiteral("ImportDataMenuItem"), QStringLiteral("Импорт данных"),
         &TForm1::ImportDataMenuItemClick);
    file->addSeparator();
    item(file, QStringLiteral("ExitMenuItem"), QStringLiteral("Выход"), &TForm1::ExitMenuItemClick);

    QMenu* db = menuBar()->addMenu(QStringLiteral("База данных"));
    db->setObjectName(QStringLiteral("DatabaseMenuItem"));
    item(db, QStringLiteral("LoadBDfromFileMenuItem"), QStringLiteral("Загрузить БД из файла"),
         &TForm1::LoadBDfromFileMenuItemClick);
    item(db, QStringLiteral("SaveBDtoFileMenuItem"), QStringLiteral("Сохранить изменения в файл БД"),
         &TForm1::SaveBDtoFileMenuItemClick);
    db->addSeparator();
    item(db, QStringLiteral("ClearBDinMemoryMenuItem"), QStringLiteral("Очистить БД"),
         &TForm1::ClearBDinMemoryMenuItemClick);
    db->addSeparator();
    item(db, QStringLiteral("ShowBackupFoldreMenuItem"), QStringLiteral("Открыть директорию BackUp"),
         &TForm1::ShowBackupFoldreMenuItemClick);

    QMenu* report = menuBar()->addMenu(QStringLiteral("Отчет"));
    report->setObjectName(QStringLiteral("ReportMenuItem"));
    SaveReport1MenuItem =
        item(report, QStringLiteral("SaveReport1MenuItem"), QStringLiteral("Сохранить в файл по Форме 1"),
             &TForm1::SaveReport1MenuItemClick);
    SaveReport2MenuItem =
        item(report, QStringLiteral("SaveReport2MenuItem"), QStringLiteral("Сохранить в файл по Форме 2"),
             &TForm1::SaveReport2MenuItemClick);
    QAction* print =
        item(report, QStringLiteral("PrintReportMenuItem"), QStringLiteral("Отправить на принтер"), nullptr);
    print->setEnabled(false);
    print->setVisible(false);
    report->addSeparator();
    QAction* reportSettings =
        item(report, QStringLiteral("ReportSettingsMenuItem"), QStringLiteral("Настройки отчета"), nullptr);
    reportSettings->setEnabled(false);
    reportSettings->setVisible(false);
    item(report, QStringLiteral("ShowTemplateFolderMenuItem"),
         QStringLiteral("Открыть директорию файла шаблона отчета"), &TForm1::ShowTemplateFolderMenuItemClick);

    QMenu* help = menuBar()->addMenu(QStringLiteral("Справка"));
    help->setObjectName(QStringLiteral("HelpMenu"));
    item(help, QStringLiteral("HelpMenuItem"), QStringLiteral("Помощь"), &TForm1::HelpMenuItemClick);
    help->addSeparator();
    item(help, QStringLiteral("AboutMenuItem"), QStringLiteral("О программе"), &TForm1::AboutMenuItemClick);
    item(help, QStringLiteral("OpenWevSiteMenuItem"), QStringLiteral("Сайт группы компаний \"Ралвен\""),
         &TForm1::OpenWevSiteMenuItemClick);

    MeasuringPopupMenu = new QMenu(this);
    MeasuringPopupMenu->setObjectName(QStringLiteral("MeasuringPopupMenu"));
    item(MeasuringPopupMenu, QStringLiteral("MenuItem6"), QStringLiteral("Сохранить таблицу в файл"),
         &TForm1::MenuItem6Click);
    item(MeasuringPopupMenu, QStringLiteral("MenuItem9"), QStringLiteral("Удалить строку"),
         &TForm1::MenuItem9Click);
    MeasuringPopupMenu->addSeparator();
    QMenu* fit = MeasuringPopupMenu->addMenu(QStringLiteral("Подогнать по тексту ширину"));
    fit->setObjectName(QStringLiteral("MenuItem12"));
    item(fit, QStringLiteral("MenuItem18"), QStringLiteral("текущего столбца"), &TForm1::MenuItem18Click);
    item(fit, QStringLiteral("MenuItem13"), QStringLiteral("всех столбцов"), &TForm1::MenuItem13Click);

    ClientsPopupMenu = new QMenu(this);
    ClientsPopupMenu->setObjectName(QStringLiteral("ClientsPopupMenu"));
    item(ClientsPopupMenu, QStringLiteral("MenuItem7"), QStringLiteral("Сохранить таблицу в файл"),
         &TForm1::MenuItem7Click);
    SeparatorMenuItem1 = ClientsPopupMenu->addSeparator();
    SeparatorMenuItem1->setObjectName(QStringLiteral("SeparatorMenuItem1"));
    DelPriborMenuItem = item(ClientsPopupMenu, QStringLiteral("DelPriborMenuItem"),
                             QStringLiteral("Удалить прибор из БД"), &TForm1::DelPriborMenuItemClick);
    connect(ClientsPopupMenu, &QMenu::aboutToShow, this, &TForm1::ClientsPopupMenuPopup);
    addChartMenuItems(report);

    connect(MeasuringStringGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        MeasuringPopupMenu->popup(MeasuringStringGrid->viewport()->mapToGlobal(p));
    });
    connect(ClientsStringGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        ClientsPopupMenu->popup(ClientsStringGrid->viewport()->mapToGlobal(p));
    });
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The start-up shows message boxes, so it runs once the window is on the screen.
    if (!Started) QTimer::singleShot(0, this, &TForm1::FormActivate);
}

void TForm1::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !Started) FormActivate();
}

void TForm1::FormActivate() {
    if (Started) return;
    // Set first: the start-up's message boxes activate the window again.
    Started = true;

    m_selection = {};
    setWindowTitle(QString::fromUtf8(AppInfo::kVersionedTitle));
    if (!QDir(m_paths.backupFolder).exists()) QDir().mkdir(m_paths.backupFolder);
    m_store->BackupCounter = 1;

    setupReadingsTable();
    setupMeterTable();

    // The check items: the titles of readings-table columns 2..16, in 7 columns, all unchecked.
    auto* grid = static_cast<QGridLayout*>(ColNamesCheckGroup->layout());
    qDeleteAll(m_columnChecks);
    m_columnChecks.clear();
    const QStringList titles = ReadingsTableModel::titles();
    for (int i = 0; i < ColumnFlags::kCount; ++i) {
        auto* box = new QCheckBox(titles[i + 2], ColNamesCheckGroup);
        box->setObjectName(QStringLiteral("ColNamesCheckItem%1").arg(i));
        grid->addWidget(box, i / 7, i % 7);
        connect(box, &QCheckBox::clicked, this, [this, i] { ColNamesCheckGroupItemClick(i); });
        m_columnChecks << box;
    }
    PageControl1->setCurrentIndex(0);

    if (ReadSettings(m_paths.settingsPath, m_settings, m_dialogs)) {
        SaveReport1MenuItem->setText(ReportMenuCaption(m_settings.TemplateName1));
        SaveReport2MenuItem->setText(ReportMenuCaption(m_settings.TemplateName2));
    }
    readSettingsIntoControls();

    LoadDatabase();

    showStep(QStringLiteral("Чтение списка клиентов..."));
    InitClientsTable(*m_clientsTable);
    LoadClientsFile(*m_clientsTable, m_paths.clientsPath, m_dialogs);
    showStep(QString());

    m_store->DatabaseChanged = false;
    GroupBox1->setFixedHeight(kUnfoldedHeight);
    GroupBox3->setFixedHeight(kUnfoldedHeight);
    m_ready = true;
}

void TForm1::readSettingsIntoControls() {
    const ColumnChecks checks = ApplyColumnChecks(m_settings.Columns);
    for (int i = 0; i < m_columnChecks.size(); ++i)
        m_columnChecks[i]->setChecked(checks[size_t(i)]);
}

void TForm1::takeSettingsFromControls() {
    ColumnChecks checks{};
    for (int i = 0; i < m_columnChecks.size(); ++i)
        checks[size_t(i)] = m_columnChecks[i]->isChecked();
    m_settings.Columns = ReadColumnChecks(checks);
}

bool TForm1::FormCloseQuery() {
    if (m_terminating || !m_store->DatabaseChanged) return true;
    switch (m_dialogs.confirm(QStringLiteral("Необходимо ли сохранить изменения в файле базы данных?"),
                              Dialogs::Buttons(Dialogs::Yes) | Dialogs::No | Dialogs::Cancel)) {
    case Dialogs::Yes:
        // When the file cannot be written the warning has been shown; closing now would lose the changes.
        return SaveSharedDatabase(false);
    case Dialogs::No:
        return true;
    default:
        return false;
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    // A long command in the background ends first: a stoppable one is asked to stop, and the window is
    // closed again once it has.
    if (m_busy) {
        if (m_work) m_work->stop = true;
        event->ignore();
        return;
    }
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

void TForm1::FormDestroy() {
    if (m_destroyed) return;
    m_destroyed = true;
    m_readings->clear();
    ClearDatabase(m_store->db);
    ClearMeterList(m_store->meters);
    // Without a start-up nothing was read, so there is nothing to keep.
    if (!Started) return;
    takeSettingsFromControls();
    WriteSettings(m_paths.settingsPath, m_settings, m_dialogs);
}

void TForm1::ExitMenuItemClick() {
    m_terminating = true;
    if (terminateRequest) terminateRequest();
}

void TForm1::ShowBackupFoldreMenuItemClick() {
    m_shell.openFolder(m_paths.backupFolder);
}

void TForm1::ShowTemplateFolderMenuItemClick() {
    if (!QDir(m_paths.templateFolder).exists()) QDir().mkpath(m_paths.templateFolder);
    m_shell.openFolder(m_paths.templateFolder);
}

void TForm1::SaveReport1MenuItemClick() {
    runReport(1);
}
void TForm1::SaveReport2MenuItemClick() {
    runReport(2);
}

void TForm1::runReport(int form) {
    WriteTemplateReport(
        *m_readings,
        ReportMeter{m_selection.client, m_selection.address, m_selection.meter, m_selection.diameter},
        form == 1 ? m_paths.report1Template : m_paths.report2Template, m_dialogs, m_shell, m_clock, true);
}

void TForm1::HelpMenuItemClick() {
    m_shell.openDocument(m_paths.helpPath);
}

void TForm1::AboutMenuItemClick() {
    m_dialogs.information(QStringLiteral("\"%1\"\nПрограмма предназначена для просмотра и печати архивов "
                                         "показаний расходомеров ТРЛ.\n\n%2\n\nПапка программы: %3")
                              .arg(QString::fromUtf8(AppInfo::kVersionedTitle),
                                   QString::fromUtf8(AppInfo::kContacts),
                                   QDir::toNativeSeparators(m_paths.programFolder)));
}

void TForm1::OpenWevSiteMenuItemClick() {
    m_shell.openDocument(QString::fromUtf8(AppInfo::kWebSite));
}

bool TForm1::foldGroup(QGroupBox* group, QWidget* content, const QString& name) {
    const bool fold = group->height() > kFoldedHeight;
    content->setVisible(!fold);
    group->setFixedHeight(fold ? kFoldedHeight : kUnfoldedHeight);
    group->setTitle((fold ? QStringLiteral("[+] ") : QStringLiteral("[-] ")) + name);
    return fold;
}

void TForm1::GroupBox1DblClick() {
    foldGroup(GroupBox1, m_filterContent, QStringLiteral("Фильтр"));
}
void TForm1::GroupBox3DblClick() {
    foldGroup(GroupBox3, m_sortContent, QStringLiteral("Сортировка"));
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == GroupBox1) GroupBox1DblClick();
        if (watched == GroupBox3) GroupBox3DblClick();
    }
    // A right click first makes the row under the mouse the chosen one, as a left click does, so the
    // pop-up's commands act on the row that was clicked; the pop-up itself comes with the context menu
    // event.
    if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
         event->type() == QEvent::MouseButtonDblClick) &&
        ClientsStringGrid && MeasuringStringGrid &&
        (watched == ClientsStringGrid->viewport() || watched == MeasuringStringGrid->viewport())) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::RightButton) return QMainWindow::eventFilter(watched, event);
        if (event->type() == QEvent::MouseButtonPress)
            chooseRowAt(watched == ClientsStringGrid->viewport() ? ClientsStringGrid : MeasuringStringGrid,
                        mouse->position().toPoint());
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}
