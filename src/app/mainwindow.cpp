/*
 * Builds the main window, with the meter list on the left and the readings on the right, and
 * carries it from the first show to the close. The constructor makes the store and the table
 * models first, then the layout that shows them, then the menus that call the window's commands.
 * Reading files waits for startUp, which runs once after the window is shown or activated and
 * fills the tables from the settings, the database or linked store, and the clients file. Commands
 * share m_store, m_readings and m_selection. A close passes through confirmClose, and shutDown
 * empties the data and writes the settings back.
 */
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
#include "storechoice.h"
#include "storedialog.h"
#include "storelink.h"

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

// The two heights also carry the folded state of a group: foldGroup takes a group taller than
// kFoldedHeight for an open one, so the unfolded height has to stay the larger of the two.
constexpr int kUnfoldedHeight = 39;
constexpr int kFoldedHeight = 17;
constexpr QSize kWindowSize{1200, 760};
// The meter side at start-up and at least; the readings side takes the rest.
constexpr int kMeterSideWidth = 380;
constexpr int kMeterSideMinWidth = 200;
// Hours run from 0 to 23. It is also the first value of the period's end hour, so the period
// starts out as the whole of today, from hour 0 to hour 23.
constexpr int kLastHour = 23;

// Adding a widget to the layout makes it a child of the new row, whatever parent it was created
// with. Callers rely on this: hiding the row hides its controls, and radio buttons put in one row
// exclude each other.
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
    // The height is fixed so that the side's layout cannot stretch the group. Folding works by
    // changing this one number and hiding the content.
    g->setFixedHeight(kUnfoldedHeight);
    return g;
}

// The parent given here must be the main window, because it also becomes the event filter of the
// view. Callers move the view into its group box afterwards.
QTableView* gridView(const QString& name, QWidget* parent) {
    QTableView* v = NewGridView(name, parent);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    // Mouse events of an item view arrive at its viewport, not at the view, so the filter goes
    // there. Without it a right click would not go through chooseRowAt.
    v->viewport()->installEventFilter(parent);
    return v;
}

} // namespace

MainWindow::MainWindow(const QString& programFolder, Dialogs& dialogs, Shell& shell, const Clock& clock,
                       QWidget* parent)
    : QMainWindow(parent), m_paths(ProgramPaths::forFolder(programFolder)), m_dialogs(dialogs),
      m_shell(shell), m_clock(clock) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QString::fromUtf8(AppInfo::kTitle));
    // The store comes first: the shared file object on the next line is built on it, and the end
    // of this constructor clears its database and meter list.
    m_store = std::make_unique<DatabaseStore>(m_paths.databasePath, m_paths.backupFolder, m_dialogs, m_clock);
    m_diskFile = std::make_unique<SharedDatabaseFile>(*m_store);
    // The models must exist before buildLayout, which hands the meter table and the readings model
    // to their views.
    m_meterTable = new TextTable(this);
    m_clientsTable = new TextTable(this);
    m_readings = new ReadingsTableModel(this);
    // The import window lives as long as this window; it is made when first needed, when the clients
    // window it picks clients from exists.
    importCommand = [this, form = QPointer<ImportWindow>()](MainWindow&) mutable {
        // The pointer lives inside the command and the lambda is mutable, so it can keep the
        // window from one import to the next. QPointer turns null by itself if that window is
        // destroyed.
        return mergeImportedReadings(form);
    };
    // Leaves the event loop with status 0, which becomes the result of exec() in main. It is a
    // replaceable function, so exitProgram does not depend on how the program is ended.
    terminateRequest = [] { QCoreApplication::exit(0); };
    storeCommand = [this](MainWindow&) {
        StoreDialog dialog(StoreChoicePath(m_paths.programFolder), m_dialogs, this);
        // The dialog opens with the store now in use. If it is cancelled, the && keeps useStore
        // from being called and the present store stays; the command reports true only when the
        // dialog was accepted and the switch succeeded.
        dialog.setChoice(storeConninfo());
        return dialog.showModal() && useStore(dialog.choice());
    };

    // The order matters: buildMenus connects the pop-up menus to the two views that buildLayout
    // makes.
    buildLayout();
    buildMenus();
    connectHandlers();
    resize(kWindowSize);

    // Until the start-up nothing is read: an empty database and meter list.
    ClearDatabase(m_store->db);
    ClearMeterList(m_store->meters);
}

MainWindow::~MainWindow() {
    // The child widgets are still alive here, since the base class deletes them only after this
    // body. shutDown needs that, because it reads the column check boxes. If it has already run,
    // its own flag makes this call do nothing.
    shutDown();
}

// Only creates and places the controls. The column choice group stays empty until startUp fills
// it, and the tables show empty models until then.
void MainWindow::buildLayout() {
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("mainSplitter"));
    // Dragging the splitter can then narrow a side only to its minimum width, 200 for the meter
    // side, and not make it vanish.
    splitter->setChildrenCollapsible(false);
    setCentralWidget(splitter);

    // Left: filter, sort, meter list.
    auto* left = new QWidget(splitter);
    left->setObjectName(QStringLiteral("meterSide"));
    left->setMinimumWidth(kMeterSideMinWidth);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(2, 2, 2, 2);
    leftLayout->setSpacing(2);

    m_filterOn = new QCheckBox(QStringLiteral("Вкл."), left);
    m_filterOn->setObjectName(QStringLiteral("filterOn"));
    m_filterText = new QLineEdit(left);
    m_filterText->setObjectName(QStringLiteral("filterText"));
    m_filterField = new QComboBox(left);
    m_filterField->setObjectName(QStringLiteral("filterField"));
    m_filterField->addItems({QStringLiteral("Клиент"), QStringLiteral("Адрес"), QStringLiteral("№ прибора"),
                             QStringLiteral("Все")});
    m_filterContent = row(left, {m_filterOn, m_filterText, m_filterField});
    m_filterGroup = foldingGroup(QStringLiteral("[-] Фильтр"), m_filterContent, left);
    m_filterGroup->setObjectName(QStringLiteral("filterGroup"));
    // The group box has no signal for a double click on its caption, so eventFilter of the window
    // catches it and folds the group.
    m_filterGroup->installEventFilter(this);

    m_unsorted = new QRadioButton(QStringLiteral("исходная"), left);
    m_unsorted->setObjectName(QStringLiteral("unsorted"));
    m_unsorted->setChecked(true);
    m_sortAscending = new QRadioButton(QStringLiteral("\"А\"->\"я\""), left);
    m_sortAscending->setObjectName(QStringLiteral("sortAscending"));
    m_sortDescending = new QRadioButton(QStringLiteral("\"я\"->\"А\""), left);
    m_sortDescending->setObjectName(QStringLiteral("sortDescending"));
    m_sortField = new QComboBox(left);
    m_sortField->setObjectName(QStringLiteral("sortField"));
    m_sortField->addItems({QStringLiteral("Клиент"), QStringLiteral("Адрес"), QStringLiteral("№ прибора"),
                           QStringLiteral("d прибора")});
    m_sortContent = row(left, {m_unsorted, m_sortAscending, m_sortDescending, m_sortField});
    m_sortGroup = foldingGroup(QStringLiteral("[-] Сортировка"), m_sortContent, left);
    m_sortGroup->setObjectName(QStringLiteral("sortGroup"));
    m_sortGroup->installEventFilter(this);

    auto* clientsGroup = new QGroupBox(QStringLiteral("Клиенты/Приборы учета"), left);
    clientsGroup->setObjectName(QStringLiteral("metersGroup"));
    auto* clientsLayout = new QVBoxLayout(clientsGroup);
    clientsLayout->setContentsMargins(2, 2, 2, 2);
    m_meterView = gridView(QStringLiteral("meterView"), this);
    // Changes only the place of the view in the widget tree. The event filter set by gridView
    // remains the main window.
    m_meterView->setParent(clientsGroup);
    m_meterView->setModel(m_meterTable);
    m_meterView->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    clientsLayout->addWidget(m_meterView);

    leftLayout->addWidget(m_filterGroup);
    leftLayout->addWidget(m_sortGroup);
    leftLayout->addWidget(clientsGroup, 1);

    // Right: the readings group.
    auto* readingsGroup = new QGroupBox(QStringLiteral("Показания"), splitter);
    readingsGroup->setObjectName(QStringLiteral("readingsGroup"));
    auto* rightLayout = new QVBoxLayout(readingsGroup);
    rightLayout->setContentsMargins(2, 2, 2, 2);
    rightLayout->setSpacing(2);

    m_readingsPages = new QTabWidget(readingsGroup);
    m_readingsPages->setObjectName(QStringLiteral("readingsPages"));
    auto* periodPage = new QWidget(m_readingsPages);
    periodPage->setObjectName(QStringLiteral("periodPage"));
    auto* periodLayout = new QGridLayout(periodPage);
    periodLayout->setContentsMargins(6, 4, 6, 4);
    // Taken once from the injected clock, so both date fields start on the same day even around
    // midnight.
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
        e->setRange(0, kLastHour);
        e->setValue(value);
        return e;
    };
    m_periodStartDate = dateEdit(QStringLiteral("periodStartDate"));
    m_periodEndDate = dateEdit(QStringLiteral("periodEndDate"));
    m_periodStartHour = hourEdit(QStringLiteral("periodStartHour"), 0);
    m_periodEndHour = hourEdit(QStringLiteral("periodEndHour"), kLastHour);
    periodLayout->addWidget(new QLabel(QStringLiteral("Дата"), periodPage), 0, 1);
    periodLayout->addWidget(new QLabel(QStringLiteral("Время"), periodPage), 0, 2);
    periodLayout->addWidget(new QLabel(QStringLiteral("Начало периода"), periodPage), 1, 0);
    periodLayout->addWidget(m_periodStartDate, 1, 1);
    periodLayout->addWidget(m_periodStartHour, 1, 2);
    periodLayout->addWidget(new QLabel(QStringLiteral("Конец периода"), periodPage), 2, 0);
    periodLayout->addWidget(m_periodEndDate, 2, 1);
    periodLayout->addWidget(m_periodEndHour, 2, 2);
    m_periodOn = new QCheckBox(QStringLiteral("За период"), periodPage);
    m_periodOn->setObjectName(QStringLiteral("periodOn"));
    m_byHour = new QRadioButton(QStringLiteral("по часам"), periodPage);
    m_byHour->setObjectName(QStringLiteral("byHour"));
    m_byHour->setChecked(true);
    m_byDay = new QRadioButton(QStringLiteral("по суткам"), periodPage);
    m_byDay->setObjectName(QStringLiteral("byDay"));
    // The check box spans columns 3 and 4, above the two radio buttons that each take one of them.
    periodLayout->addWidget(m_periodOn, 1, 3, 1, 2);
    periodLayout->addWidget(m_byHour, 2, 3);
    periodLayout->addWidget(m_byDay, 2, 4);
    // Column 5 holds nothing and takes all spare width, which keeps the fields together at the
    // left.
    periodLayout->setColumnStretch(5, 1);
    m_readingsPages->addTab(periodPage, QStringLiteral("Параметры выбора"));

    auto* columnsPage = new QWidget(m_readingsPages);
    columnsPage->setObjectName(QStringLiteral("columnsPage"));
    auto* columnsLayout = new QVBoxLayout(columnsPage);
    columnsLayout->setContentsMargins(4, 2, 4, 2);
    m_columnChoice = new QGroupBox(QStringLiteral("Отображаемые значения"), columnsPage);
    m_columnChoice->setObjectName(QStringLiteral("columnChoice"));
    // A layout constructed with a widget installs itself on it, so the pointer need not be kept.
    // startUp fetches it again and casts it to QGridLayout without a check, so it has to stay a
    // grid.
    new QGridLayout(m_columnChoice);
    columnsLayout->addWidget(m_columnChoice);
    m_readingsPages->addTab(columnsPage, QStringLiteral("Состав данных"));
    // The tabs may not grow taller than their content asks for, which leaves the spare height to
    // the readings table.
    m_readingsPages->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    rightLayout->addWidget(m_readingsPages);

    auto* searchGroup = new QGroupBox(QStringLiteral("Поиск"), readingsGroup);
    searchGroup->setObjectName(QStringLiteral("searchGroup"));
    m_searchText = new QLineEdit(searchGroup);
    m_searchText->setObjectName(QStringLiteral("searchText"));
    m_searchColumn = new QComboBox(searchGroup);
    m_searchColumn->setObjectName(QStringLiteral("searchColumn"));
    m_searchColumn->addItem(QStringLiteral("Все"));
    // The first two columns are left out of the search list and the entry for all columns comes
    // first, so an entry's index is one less than its column: index 1 is column 2, index 2 is
    // column 3.
    m_searchColumn->addItems(ReadingsTableModel::titles().mid(2));
    m_findPreviousButton = new QToolButton(searchGroup);
    m_findPreviousButton->setObjectName(QStringLiteral("findPrevious"));
    m_findPreviousButton->setArrowType(Qt::UpArrow);
    m_findPreviousButton->setToolTip(QStringLiteral("Поиск совпадения в предыдущих строках"));
    m_findNextButton = new QToolButton(searchGroup);
    m_findNextButton->setObjectName(QStringLiteral("findNext"));
    m_findNextButton->setArrowType(Qt::DownArrow);
    m_findNextButton->setToolTip(QStringLiteral("Поиск совпадения в следующих строках"));
    auto* searchLayout = new QHBoxLayout(searchGroup);
    searchLayout->setContentsMargins(4, 2, 4, 2);
    searchLayout->addWidget(new QLabel(QStringLiteral("Строка поиска:"), searchGroup));
    searchLayout->addWidget(m_searchText, 2);
    searchLayout->addWidget(new QLabel(QStringLiteral("Столбец:"), searchGroup));
    searchLayout->addWidget(m_searchColumn, 1);
    searchLayout->addWidget(m_findPreviousButton);
    searchLayout->addWidget(m_findNextButton);
    rightLayout->addWidget(searchGroup);

    m_readingsView = gridView(QStringLiteral("readingsView"), this);
    m_readingsView->setParent(readingsGroup);
    m_readingsView->setModel(m_readings);
    // Widths are set by the program (column choice, fitting), not dragged.
    m_readingsView->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    rightLayout->addWidget(m_readingsView, 1);

    splitter->addWidget(left);
    splitter->addWidget(readingsGroup);
    // Index 1 is the readings group. The meter side keeps a factor of 0, so widening the window
    // widens the readings.
    splitter->setStretchFactor(1, 1);
    // At the first size this gives 380 for the meters and 1200 - 380 = 820 for the readings.
    splitter->setSizes({kMeterSideWidth, kWindowSize.width() - kMeterSideWidth});

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("statusBar"));
    setStatusBar(status);

    // Start-up colours of the filter fields (the filter is off).
    QPalette editPalette = m_filterText->palette();
    editPalette.setColor(QPalette::Base, QColor(kFilterOffColour));
    m_filterText->setPalette(editPalette);
    QPalette comboPalette = m_filterField->palette();
    comboPalette.setColor(QPalette::Button, QColor(Qt::white));
    m_filterField->setPalette(comboPalette);
}

void MainWindow::buildMenus() {
    auto item = [this](QMenu* menu, const QString& name, const QString& caption, void (MainWindow::*slot)()) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(name);
        // An item made with a null slot stays unconnected. That is the case of the two items below
        // that are also disabled and hidden.
        if (slot) connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("Файл"));
    file->setObjectName(QStringLiteral("fileMenu"));
    item(file, QStringLiteral("importData"), QStringLiteral("Импорт данных"), &MainWindow::importData);
    file->addSeparator();
    item(file, QStringLiteral("exitProgram"), QStringLiteral("Выход"), &MainWindow::exitProgram);

    QMenu* db = menuBar()->addMenu(QStringLiteral("База данных"));
    db->setObjectName(QStringLiteral("databaseMenu"));
    m_reloadAction = item(db, QStringLiteral("reloadDatabase"), QStringLiteral("Загрузить БД из файла"),
                          &MainWindow::reloadDatabase);
    m_saveAction = item(db, QStringLiteral("saveDatabase"), QStringLiteral("Сохранить изменения в файл БД"),
                        &MainWindow::saveDatabase);
    db->addSeparator();
    item(db, QStringLiteral("clearDatabase"), QStringLiteral("Очистить БД"), &MainWindow::clearDatabase);
    db->addSeparator();
    item(db, QStringLiteral("openBackupFolder"), QStringLiteral("Открыть директорию BackUp"),
         &MainWindow::openBackupFolder);
    db->addSeparator();
    item(db, QStringLiteral("chooseStore"), QStringLiteral("Хранилище показаний..."),
         &MainWindow::chooseStore);

    QMenu* report = menuBar()->addMenu(QStringLiteral("Отчет"));
    report->setObjectName(QStringLiteral("reportMenu"));
    // Kept in a member, as is the second form, because startUp replaces the caption with one made
    // from the template name in the settings.
    m_report1Action = item(report, QStringLiteral("saveReportForm1"),
                           QStringLiteral("Сохранить в файл по Форме 1"), &MainWindow::saveReportForm1);
    m_report2Action = item(report, QStringLiteral("saveReportForm2"),
                           QStringLiteral("Сохранить в файл по Форме 2"), &MainWindow::saveReportForm2);
    QAction* print =
        item(report, QStringLiteral("printReport"), QStringLiteral("Отправить на принтер"), nullptr);
    print->setEnabled(false);
    print->setVisible(false);
    report->addSeparator();
    QAction* reportSettings =
        item(report, QStringLiteral("reportSettings"), QStringLiteral("Настройки отчета"), nullptr);
    reportSettings->setEnabled(false);
    reportSettings->setVisible(false);
    item(report, QStringLiteral("openTemplateFolder"),
         QStringLiteral("Открыть директорию файла шаблона отчета"), &MainWindow::openTemplateFolder);

    QMenu* help = menuBar()->addMenu(QStringLiteral("Справка"));
    help->setObjectName(QStringLiteral("helpMenu"));
    item(help, QStringLiteral("openHelp"), QStringLiteral("Помощь"), &MainWindow::openHelp);
    help->addSeparator();
    item(help, QStringLiteral("showAbout"), QStringLiteral("О программе"), &MainWindow::showAbout);
    item(help, QStringLiteral("openWebSite"), QStringLiteral("Сайт группы компаний \"Ралвен\""),
         &MainWindow::openWebSite);

    // Not part of the menu bar: it pops up over the readings table, through the connection at the
    // end of this method.
    m_readingsMenu = new QMenu(this);
    m_readingsMenu->setObjectName(QStringLiteral("readingsMenu"));
    item(m_readingsMenu, QStringLiteral("saveReadingsTable"), QStringLiteral("Сохранить таблицу в файл"),
         &MainWindow::saveReadingsTable);
    item(m_readingsMenu, QStringLiteral("deleteReading"), QStringLiteral("Удалить строку"),
         &MainWindow::deleteChosenReading);
    m_readingsMenu->addSeparator();
    QMenu* fit = m_readingsMenu->addMenu(QStringLiteral("Подогнать по тексту ширину"));
    fit->setObjectName(QStringLiteral("fitColumnsMenu"));
    item(fit, QStringLiteral("fitCurrentColumn"), QStringLiteral("текущего столбца"),
         &MainWindow::fitCurrentColumn);
    item(fit, QStringLiteral("fitAllColumns"), QStringLiteral("всех столбцов"), &MainWindow::fitAllColumns);

    m_metersMenu = new QMenu(this);
    m_metersMenu->setObjectName(QStringLiteral("metersMenu"));
    item(m_metersMenu, QStringLiteral("saveMeterTable"), QStringLiteral("Сохранить таблицу в файл"),
         &MainWindow::saveMeterTable);
    m_deleteMeterSeparator = m_metersMenu->addSeparator();
    m_deleteMeterSeparator->setObjectName(QStringLiteral("deleteMeterSeparator"));
    m_deleteMeterAction = item(m_metersMenu, QStringLiteral("deleteMeter"),
                               QStringLiteral("Удалить прибор из БД"), &MainWindow::deleteChosenMeter);
    // Runs each time just before the menu appears, so its items can be fitted to the state of that
    // moment.
    connect(m_metersMenu, &QMenu::aboutToShow, this, &MainWindow::prepareMetersMenu);
    addChartMenuItems(report);

    // For a scroll area such as a table view, Qt gives this point in viewport coordinates. Mapping
    // it from the view itself would shift the menu by the size of the headers.
    connect(m_readingsView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { m_readingsMenu->popup(m_readingsView->viewport()->mapToGlobal(p)); });
    connect(m_meterView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { m_metersMenu->popup(m_meterView->viewport()->mapToGlobal(p)); });
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The start-up shows message boxes, so it runs once the window is on the screen.
    if (!m_started) QTimer::singleShot(0, this, &MainWindow::startUp);
}

// Activation can come before the timer of showEvent fires, and a window can also be shown without
// being activated. Either path may start the program; m_started makes the later one do nothing.
void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_started) startUp();
}

void MainWindow::startUp() {
    if (m_started) return;
    // Set first: the start-up's message boxes activate the window again.
    m_started = true;

    m_selection = {};
    setWindowTitle(QString::fromUtf8(AppInfo::kVersionedTitle));
    // mkdir makes only the last folder of the path, so the program folder must already exist; main
    // prepares it before the window is made.
    if (!QDir(m_paths.backupFolder).exists()) QDir().mkdir(m_paths.backupFolder);
    m_store->BackupCounter = 1;

    setupReadingsTable();
    setupMeterTable();

    // The check items: the titles of readings-table columns 2..16, in 7 columns, all unchecked.
    auto* grid = static_cast<QGridLayout*>(m_columnChoice->layout());
    // Deleting a box also takes it out of the grid, so the group can be filled afresh without
    // leftovers.
    qDeleteAll(m_columnChecks);
    m_columnChecks.clear();
    const QStringList titles = ReadingsTableModel::titles();
    for (int i = 0; i < ColumnFlags::kCount; ++i) {
        auto* box = new QCheckBox(titles[i + 2], m_columnChoice);
        box->setObjectName(QStringLiteral("columnChoice%1").arg(i));
        // Seven boxes to a row: i = 7 goes to row 1, column 0, and i = 14 to row 2, column 0, with
        // the title of table column 16.
        grid->addWidget(box, i / 7, i % 7);
        // clicked comes only from the user, not from setChecked. Filling the boxes from the
        // settings therefore does not run the handler for each of them.
        connect(box, &QCheckBox::clicked, this, [this, i] { columnChoiceClicked(i); });
        m_columnChecks << box;
    }
    m_readingsPages->setCurrentIndex(0);

    // When the settings cannot be read, the menu keeps the captions given in buildMenus. The check
    // boxes are set from m_settings in either case.
    if (ReadSettings(m_paths.settingsPath, m_settings, m_dialogs)) {
        m_report1Action->setText(ReportMenuCaption(m_settings.TemplateName1));
        m_report2Action->setText(ReportMenuCaption(m_settings.TemplateName2));
    }
    readSettingsIntoControls();

    applyStoreMode();
    // A link means the readings come from a store chosen before the first show, as main does with
    // useStore. Without one the database file is loaded.
    if (m_link)
        startOnStore();
    else
        loadDatabase();

    showStep(QStringLiteral("Чтение списка клиентов..."));
    // The table is set up before the file is loaded into it. The clients window works on this same
    // table.
    InitClientsTable(*m_clientsTable);
    LoadClientsFile(*m_clientsTable, m_paths.clientsPath, m_dialogs);
    showStep(QString());

    // What has just been loaded counts as unchanged, whatever the loading did to the flag.
    // Otherwise closing the window straight away would ask about saving.
    m_store->DatabaseChanged = false;
    m_filterGroup->setFixedHeight(kUnfoldedHeight);
    m_sortGroup->setFixedHeight(kUnfoldedHeight);
    // Set last, so that code testing it sees a finished start-up, while m_started is already true
    // during it.
    m_ready = true;
}

void MainWindow::readSettingsIntoControls() {
    // Check i belongs to box i, here and in takeSettingsFromControls, so the order in which
    // startUp makes the boxes must match the order of the column flags.
    const ColumnChecks checks = ApplyColumnChecks(m_settings.Columns);
    for (int i = 0; i < m_columnChecks.size(); ++i)
        m_columnChecks[i]->setChecked(checks[size_t(i)]);
}

void MainWindow::takeSettingsFromControls() {
    // Starts with all checks off, so a position without a box counts as unchecked.
    ColumnChecks checks{};
    for (int i = 0; i < m_columnChecks.size(); ++i)
        checks[size_t(i)] = m_columnChecks[i]->isChecked();
    m_settings.Columns = ReadColumnChecks(checks);
}

bool MainWindow::confirmClose() {
    // With nothing changed there is no question. When the program is being ended through
    // exitProgram, a close is agreed to at once as well.
    if (m_terminating || !m_store->DatabaseChanged) return true;
    switch (m_dialogs.confirm(QStringLiteral("Необходимо ли сохранить изменения в файле базы данных?"),
                              Dialogs::Buttons(Dialogs::Yes) | Dialogs::No | Dialogs::Cancel)) {
    case Dialogs::Yes:
        // When the file cannot be written the warning has been shown; closing now would lose the changes.
        return saveSharedDatabase(false);
    case Dialogs::No:
        return true;
    // Cancel, and any answer other than yes or no, keeps the window open.
    default:
        return false;
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A long command in the background ends first: a stoppable one is asked to stop, and the window is
    // closed again once it has.
    if (m_busy) {
        // Only a request: the work goes on after this returns, so the close is refused and the
        // window and its data stay. Without a work object there is nothing to ask, and the close
        // is simply refused.
        if (m_work) m_work->stop = true;
        event->ignore();
        return;
    }
    if (confirmClose())
        event->accept();
    else
        event->ignore();
}

void MainWindow::shutDown() {
    // Makes a second call harmless, so the shutdown can be run ahead of the destructor.
    if (m_destroyed) return;
    m_destroyed = true;
    m_readings->clear();
    ClearDatabase(m_store->db);
    ClearMeterList(m_store->meters);
    // Without a start-up nothing was read, so there is nothing to keep.
    if (!m_started) return;
    // The boxes are read here because they hold the current choice. Before a start-up there are no
    // boxes, and writing would replace the saved columns with an empty choice, hence the return
    // above.
    takeSettingsFromControls();
    WriteSettings(m_paths.settingsPath, m_settings, m_dialogs);
}

void MainWindow::exitProgram() {
    // Set before the request, so that a close event on the way out finds it and confirmClose
    // raises no question.
    m_terminating = true;
    if (terminateRequest) terminateRequest();
}

void MainWindow::openBackupFolder() {
    m_shell.openFolder(m_paths.backupFolder);
}

void MainWindow::openTemplateFolder() {
    // mkpath also makes missing parent folders. The folder is made first so that there is
    // something to open.
    if (!QDir(m_paths.templateFolder).exists()) QDir().mkpath(m_paths.templateFolder);
    m_shell.openFolder(m_paths.templateFolder);
}

void MainWindow::saveReportForm1() {
    runReport(1);
}
void MainWindow::saveReportForm2() {
    runReport(2);
}

// Hands the report the readings model as it stands, with the client, address, meter and diameter
// of the current selection. Form 1 takes the first template and any other number the second; the
// two callers pass 1 and 2.
void MainWindow::runReport(int form) {
    WriteTemplateReport(
        *m_readings,
        ReportMeter{m_selection.client, m_selection.address, m_selection.meter, m_selection.diameter},
        form == 1 ? m_paths.report1Template : m_paths.report2Template, m_dialogs, m_shell, m_clock, true);
}

void MainWindow::openHelp() {
    m_shell.openDocument(m_paths.helpPath);
}

void MainWindow::showAbout() {
    // The three texts go in with a single arg call, which replaces the markers in one pass. A
    // folder name containing something like %2 is then shown as it is and not filled in.
    m_dialogs.information(QStringLiteral("\"%1\"\nПрограмма предназначена для просмотра и печати архивов "
                                         "показаний расходомеров ТРЛ.\n\n%2\n\nПапка программы: %3")
                              .arg(QString::fromUtf8(AppInfo::kVersionedTitle),
                                   QString::fromUtf8(AppInfo::kContacts),
                                   QDir::toNativeSeparators(m_paths.programFolder)));
}

// DesktopShell opens only texts with the scheme http or https as web addresses, so the constant
// needs one of them; without it the text would be taken for a local file.
void MainWindow::openWebSite() {
    m_shell.openDocument(QString::fromUtf8(AppInfo::kWebSite));
}

bool MainWindow::foldGroup(QGroupBox* group, QWidget* content, const QString& name) {
    // The present height tells the state: 39 is above 17, so the group folds to 17; at the next
    // call 17 is not above 17, so it opens to 39 again. The result is true when the group is now
    // folded.
    const bool fold = group->height() > kFoldedHeight;
    content->setVisible(!fold);
    group->setFixedHeight(fold ? kFoldedHeight : kUnfoldedHeight);
    // The caption is put together anew each time, so name must be given without the [+] or [-]
    // mark.
    group->setTitle((fold ? QStringLiteral("[+] ") : QStringLiteral("[-] ")) + name);
    return fold;
}

void MainWindow::toggleFilterGroup() {
    foldGroup(m_filterGroup, m_filterContent, QStringLiteral("Фильтр"));
}
void MainWindow::toggleSortGroup() {
    foldGroup(m_sortGroup, m_sortContent, QStringLiteral("Сортировка"));
}

// Serves the two folding groups and the viewports of both tables. The views are tested for null
// below because events can arrive while buildLayout is still making them.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        // The double click is not swallowed, and goes on to the group after folding it. One that a
        // control inside the group handles itself does not reach the group and folds nothing.
        if (watched == m_filterGroup) toggleFilterGroup();
        if (watched == m_sortGroup) toggleSortGroup();
    }
    // A right click first makes the row under the mouse the chosen one, as a left click does, so the
    // pop-up's commands act on the row that was clicked; the pop-up itself comes with the context menu
    // event.
    if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
         event->type() == QEvent::MouseButtonDblClick) &&
        m_meterView && m_readingsView &&
        (watched == m_meterView->viewport() || watched == m_readingsView->viewport())) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Other buttons go on to the view as usual, so left clicks select rows in the normal way.
        if (mouse->button() != Qt::RightButton) return QMainWindow::eventFilter(watched, event);
        // Only the press chooses a row. In a double click the first press has already done so, and
        // its second press arrives as the double-click event. The position is relative to the
        // viewport, since that is the watched object.
        if (event->type() == QEvent::MouseButtonPress)
            chooseRowAt(watched == m_meterView->viewport() ? m_meterView : m_readingsView,
                        mouse->position().toPoint());
        // Press, release and double click of the right button all stop here, so the view does not
        // act on them a second time.
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}
