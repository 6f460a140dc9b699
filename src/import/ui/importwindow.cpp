#include "importwindow.h"

#include "gridview.h"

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

namespace {

const QString kNotEntered = QStringLiteral("Н.Д.");

QWidget* hbox(QWidget* parent, const QList<QWidget*>& widgets, const QString& name = QString()) {
    auto* w = new QWidget(parent);
    if (!name.isEmpty()) w->setObjectName(name);
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    for (QWidget* x : widgets) {
        if (x)
            l->addWidget(x);
        else
            l->addStretch(1);
    }
    return w;
}

QSpinBox* spin(const QString& name, int minimum, int maximum, int value, QWidget* parent) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(name);
    s->setRange(minimum, maximum);
    s->setValue(value);
    return s;
}

QCheckBox* check(const QString& name, const QString& caption, bool on, QWidget* parent) {
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(name);
    c->setChecked(on);
    return c;
}

QPushButton* button(const QString& name, const QString& caption, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

QGroupBox* group(const QString& name, const QString& caption, QWidget* content, QWidget* parent) {
    auto* g = new QGroupBox(caption, parent);
    g->setObjectName(name);
    auto* l = new QVBoxLayout(g);
    l->setContentsMargins(4, 4, 4, 4);
    l->addWidget(content);
    return g;
}

} // namespace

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

    m_tables.onProgress = [this](const RunProgress& p) { showProgress(p); };
    connect(&m_run, &MeterRun::finished, this, &TForm2::commandEnded);
    connect(&protocol(), &ProtocolLog::lineAdded, ProtokolMemo, &QPlainTextEdit::appendPlainText);
    connect(&protocol(), &ProtocolLog::cleared, ProtokolMemo, &QPlainTextEdit::clear);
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
    const LinkWaits w = waits.clamped();
    TimeCOM1_SpinEdit->setValue(w.com1);
    TimeCOM2_SpinEdit->setValue(w.com2);
    TimeModem1_SpinEdit->setValue(w.modem1);
    TimeModem2_SpinEdit->setValue(w.modem2);
    TimeTCP1_SpinEdit->setValue(w.tcp1);
    TimeTCP2_SpinEdit->setValue(w.tcp2);
}

LinkWaits TForm2::waits() const {
    return LinkWaits{TimeCOM1_SpinEdit->value(),   TimeCOM2_SpinEdit->value(), TimeModem1_SpinEdit->value(),
                     TimeModem2_SpinEdit->value(), TimeTCP1_SpinEdit->value(), TimeTCP2_SpinEdit->value()};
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
    left->addWidget(buildSourceBox());
    left->addWidget(buildProtocolBox());
    left->setStretchFactor(1, 1);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->addTab(buildCurrentPage(), QStringLiteral("Текущие показания"));
    PageControl1->addTab(buildArchivePage(), QStringLiteral("Показания из архива"));
    GroupBox5 = group(QStringLiteral("GroupBox5"), QStringLiteral("Показания"), PageControl1, splitter);

    splitter->addWidget(left);
    splitter->addWidget(GroupBox5);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({380, 940});
    top->addWidget(splitter);
}

QWidget* TForm2::buildSourceBox() {
    PageControl2 = new QTabWidget(this);
    PageControl2->setObjectName(QStringLiteral("PageControl2"));

    // "COM порт"
    auto* com = new QWidget(PageControl2);
    com->setObjectName(QStringLiteral("TabSheet3"));
    auto* cl = new QGridLayout(com);
    COMportComboBox = new QComboBox(com);
    COMportComboBox->setObjectName(QStringLiteral("COMportComboBox"));
    COMportComboBox->setEditable(true);
    SpeedButton1 = new QToolButton(com);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("↻"));
    SpeedButton1->setToolTip(QStringLiteral("Обновить перечень доступных COM-портов"));
    NumPriborSpinEdit = spin(QStringLiteral("NumPriborSpinEdit"), 0, 31, 1, com);
    ModemCheckBox = check(QStringLiteral("ModemCheckBox"), QStringLiteral("Модем:"), false, com);
    MaskEdit1 = new QLineEdit(com);
    MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
    MaskEdit1->setInputMask(QStringLiteral("+7-000-000-0000"));
    MaskEdit1->setText(QStringLiteral("+7-922-555-0147"));
    COM_ReversCheckBox =
        check(QStringLiteral("COM_ReversCheckBox"), QStringLiteral("Прибор с реверсом"), false, com);
    cl->addWidget(new QLabel(QStringLiteral("Порт:"), com), 0, 0);
    cl->addWidget(hbox(com, {COMportComboBox, SpeedButton1}), 0, 1);
    cl->addWidget(new QLabel(QStringLiteral("Номер устройства:"), com), 1, 0);
    cl->addWidget(NumPriborSpinEdit, 1, 1);
    cl->addWidget(ModemCheckBox, 2, 0);
    cl->addWidget(MaskEdit1, 2, 1);
    cl->addWidget(COM_ReversCheckBox, 3, 0, 1, 2);
    cl->setRowStretch(4, 1);
    PageControl2->addTab(com, QStringLiteral("COM порт"));

    // "TCP/IP"
    auto* tcp = new QWidget(PageControl2);
    tcp->setObjectName(QStringLiteral("TabSheet4"));
    auto* tl = new QGridLayout(tcp);
    ServerIPEdit = new QLineEdit(QStringLiteral("127.0.0.1"), tcp);
    ServerIPEdit->setObjectName(QStringLiteral("ServerIPEdit"));
    ServerPortEdit = new QLineEdit(QStringLiteral("5555"), tcp);
    ServerPortEdit->setObjectName(QStringLiteral("ServerPortEdit"));
    NumPriborSpinEdit1 = spin(QStringLiteral("NumPriborSpinEdit1"), 0, 31, 1, tcp);
    TCP_ReversCheckBox =
        check(QStringLiteral("TCP_ReversCheckBox"), QStringLiteral("Прибор с реверсом"), false, tcp);
    tl->addWidget(new QLabel(QStringLiteral("IP адрес сервера:"), tcp), 0, 0);
    tl->addWidget(ServerIPEdit, 0, 1);
    tl->addWidget(new QLabel(QStringLiteral("Порт:"), tcp), 1, 0);
    tl->addWidget(ServerPortEdit, 1, 1);
    tl->addWidget(new QLabel(QStringLiteral("Номер устройства:"), tcp), 2, 0);
    tl->addWidget(NumPriborSpinEdit1, 2, 1);
    tl->addWidget(TCP_ReversCheckBox, 3, 0, 1, 2);
    tl->setRowStretch(4, 1);
    PageControl2->addTab(tcp, QStringLiteral("TCP/IP"));

    // "Список"
    auto* list = new QWidget(PageControl2);
    list->setObjectName(QStringLiteral("TabSheet5"));
    auto* ll = new QVBoxLayout(list);
    ll->setContentsMargins(0, 0, 0, 0);
    ConnectStringGrid = gridView(QStringLiteral("ConnectStringGrid"), m_connectList, list);
    ConnectStringGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                       QAbstractItemView::AnyKeyPressed);
    connect(ConnectStringGrid, &QTableView::clicked, this, &TForm2::ConnectStringGridClick);
    ll->addWidget(ConnectStringGrid);
    PageControl2->addTab(list, QStringLiteral("Список"));

    // "Настройки"
    auto* settings = new QWidget(PageControl2);
    settings->setObjectName(QStringLiteral("TabSheet6"));
    auto* sl = new QGridLayout(settings);
    sl->addWidget(new QLabel(QStringLiteral("Время ожидания перед запросом ответа, мс"), settings), 0, 0, 1,
                  3);
    sl->addWidget(new QLabel(QStringLiteral("Первичное"), settings), 1, 1);
    sl->addWidget(new QLabel(QStringLiteral("Повторное"), settings), 1, 2);
    TimeCOM1_SpinEdit = spin(QStringLiteral("TimeCOM1_SpinEdit"), 20, 5000, 50, settings);
    TimeCOM2_SpinEdit = spin(QStringLiteral("TimeCOM2_SpinEdit"), 5, 2000, 10, settings);
    TimeModem1_SpinEdit = spin(QStringLiteral("TimeModem1_SpinEdit"), 100, 5000, 500, settings);
    TimeModem2_SpinEdit = spin(QStringLiteral("TimeModem2_SpinEdit"), 50, 2000, 100, settings);
    TimeTCP1_SpinEdit = spin(QStringLiteral("TimeTCP1_SpinEdit"), 100, 5000, 300, settings);
    TimeTCP2_SpinEdit = spin(QStringLiteral("TimeTCP2_SpinEdit"), 50, 2000, 50, settings);
    const QList<std::pair<QString, std::pair<QSpinBox*, QSpinBox*>>> rows{
        {QStringLiteral("COM порт"), {TimeCOM1_SpinEdit, TimeCOM2_SpinEdit}},
        {QStringLiteral("Модем"), {TimeModem1_SpinEdit, TimeModem2_SpinEdit}},
        {QStringLiteral("TCP\\IP"), {TimeTCP1_SpinEdit, TimeTCP2_SpinEdit}}};
    int r = 2;
    for (const auto& [caption, edits] : rows) {
        sl->addWidget(new QLabel(caption, settings), r, 0);
        sl->addWidget(edits.first, r, 1);
        sl->addWidget(edits.second, r, 2);
        ++r;
    }
    sl->setRowStretch(r, 1);
    PageControl2->addTab(settings, QStringLiteral("Настройки"));
    connect(PageControl2, &QTabWidget::currentChanged, this, &TForm2::PageControl2Change);

    connect(SpeedButton1, &QToolButton::clicked, this, &TForm2::SpeedButton1Click);
    GroupBox1 = group(QStringLiteral("GroupBox1"), QStringLiteral("Источник данных"), PageControl2, this);
    return GroupBox1;
}

QWidget* TForm2::buildProtocolBox() {
    auto* content = new QWidget(this);
    auto* l = new QVBoxLayout(content);
    l->setContentsMargins(0, 0, 0, 0);
    ClearProtokolCheckBox = check(QStringLiteral("ClearProtokolCheckBox"),
                                  QStringLiteral("Очистка перед запросом"), true, content);
    auto* topPanel = hbox(content, {ClearProtokolCheckBox, nullptr}, QStringLiteral("Panel3"));
    ProtokolMemo = new QPlainTextEdit(content);
    ProtokolMemo->setObjectName(QStringLiteral("ProtokolMemo"));
    ProtokolMemo->setReadOnly(true);
    ProtokolMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    l->addWidget(topPanel);
    l->addWidget(ProtokolMemo);
    GroupBox2 = group(QStringLiteral("GroupBox2"), QStringLiteral("Протокол"), content, this);
    for (QWidget* w : {static_cast<QWidget*>(GroupBox2), topPanel}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint& p) { ProtokolPopupMenu->exec(w->mapToGlobal(p)); });
    }
    return GroupBox2;
}

QWidget* TForm2::buildCurrentPage() {
    TabSheet1 = new QWidget(this);
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    auto* l = new QVBoxLayout(TabSheet1);
    StartGetCurParamsButton =
        button(QStringLiteral("StartGetCurParamsButton"), QStringLiteral("Старт"), TabSheet1);
    StopGetCurParamsButton =
        button(QStringLiteral("StopGetCurParamsButton"), QStringLiteral("Стоп"), TabSheet1);
    StopGetCurParamsButton->setEnabled(false);
    MultiAskCurParamsCheckBox = check(QStringLiteral("MultiAskCurParamsCheckBox"),
                                      QStringLiteral("Запрос через каждые"), false, TabSheet1);
    AskTimeSpinEdit = spin(QStringLiteral("AskTimeSpinEdit"), 10, 500, 30, TabSheet1);
    Panel12 = hbox(TabSheet1,
                   {MultiAskCurParamsCheckBox, AskTimeSpinEdit, new QLabel(QStringLiteral("с")), nullptr},
                   QStringLiteral("Panel12"));
    l->addWidget(hbox(TabSheet1, {StartGetCurParamsButton, StopGetCurParamsButton, Panel12}));

    PriborParameterStringGrid =
        gridView(QStringLiteral("PriborParameterStringGrid"), tables().device, TabSheet1);
    CurParameterStringGrid = gridView(QStringLiteral("CurParameterStringGrid"), tables().current, TabSheet1);
    l->addWidget(group(QStringLiteral("GroupBox6"), QStringLiteral("Параметры прибора"),
                       PriborParameterStringGrid, TabSheet1));
    l->addWidget(
        group(QStringLiteral("GroupBox7"), QStringLiteral("Показания"), CurParameterStringGrid, TabSheet1));

    connect(StartGetCurParamsButton, &QPushButton::clicked, this, &TForm2::StartGetCurParamsButtonClick);
    connect(StopGetCurParamsButton, &QPushButton::clicked, this, &TForm2::StopGetCurParamsButtonClick);
    return TabSheet1;
}

QWidget* TForm2::buildArchivePage() {
    TabSheet2 = new QWidget(this);
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    auto* l = new QVBoxLayout(TabSheet2);

    StartGetArchButton = button(QStringLiteral("StartGetArchButton"), QStringLiteral("Старт"), TabSheet2);
    StartGetArchButton->setToolTip(QStringLiteral("Запросить показания у прибора учета"));
    StopGetArchButton = button(QStringLiteral("StopGetArchButton"), QStringLiteral("Стоп"), TabSheet2);
    StopGetArchButton->setEnabled(false);
    ArchProgressBar = new QProgressBar(TabSheet2);
    ArchProgressBar->setObjectName(QStringLiteral("ArchProgressBar"));
    ArchProgressBar->setRange(0, 1);
    ArchProgressBar->setValue(0);
    ArchProgressBar->setFormat(QStringLiteral("%v из %m"));
    ArchProgressLabel = new QLabel(TabSheet2);
    ArchProgressLabel->setObjectName(QStringLiteral("ArchProgressLabel"));
    // A long progress text is cut, never widens the window.
    ArchProgressLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    const QDate today = m_clock.now().date();
    Panel13 = new QWidget(TabSheet2);
    Panel13->setObjectName(QStringLiteral("Panel13"));
    auto* pl = new QGridLayout(Panel13);
    pl->setContentsMargins(0, 0, 0, 0);
    auto dateEdit = [&](const QString& name) {
        auto* d = new QDateEdit(today, Panel13);
        d->setObjectName(name);
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        d->setCalendarPopup(true);
        return d;
    };
    StartDateEdit = dateEdit(QStringLiteral("StartDateEdit"));
    StopDateEdit = dateEdit(QStringLiteral("StopDateEdit"));
    StartTimeHSpinEdit = spin(QStringLiteral("StartTimeHSpinEdit"), 0, 23, 0, Panel13);
    StopTimeHSpinEdit = spin(QStringLiteral("StopTimeHSpinEdit"), 0, 23, 23, Panel13);
    AskDayRadioButton = new QRadioButton(QStringLiteral("Суточный архив"), Panel13);
    AskDayRadioButton->setObjectName(QStringLiteral("AskDayRadioButton"));
    AskDayRadioButton->setChecked(true);
    AskHourRadioButton = new QRadioButton(QStringLiteral("Часовой архив"), Panel13);
    AskHourRadioButton->setObjectName(QStringLiteral("AskHourRadioButton"));
    NewAskCheckBox = check(QStringLiteral("NewAskCheckBox"), QStringLiteral("Новый запрос"), false, Panel13);
    ExcRepeatReqCheckBox = check(QStringLiteral("ExcRepeatReqCheckBox"),
                                 QStringLiteral("Исключить дублирование запросов"), true, Panel13);
    pl->addWidget(new QLabel(QStringLiteral("Начало периода"), Panel13), 0, 0);
    pl->addWidget(StartDateEdit, 0, 1);
    pl->addWidget(StartTimeHSpinEdit, 0, 2);
    pl->addWidget(new QLabel(QStringLiteral("ч."), Panel13), 0, 3);
    pl->addWidget(AskDayRadioButton, 0, 4);
    pl->addWidget(NewAskCheckBox, 0, 5);
    pl->addWidget(new QLabel(QStringLiteral("Конец периода"), Panel13), 1, 0);
    pl->addWidget(StopDateEdit, 1, 1);
    pl->addWidget(StopTimeHSpinEdit, 1, 2);
    pl->addWidget(new QLabel(QStringLiteral("ч."), Panel13), 1, 3);
    pl->addWidget(AskHourRadioButton, 1, 4);
    pl->addWidget(ExcRepeatReqCheckBox, 1, 5);
    pl->setColumnStretch(6, 1);

    auto* buttons = new QWidget(TabSheet2);
    auto* bl = new QGridLayout(buttons);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->addWidget(StartGetArchButton, 0, 0);
    bl->addWidget(StopGetArchButton, 0, 1);
    bl->addWidget(ArchProgressBar, 0, 2);
    bl->addWidget(ArchProgressLabel, 1, 2);
    bl->setColumnStretch(2, 1);
    l->addWidget(hbox(TabSheet2, {buttons, Panel13}));

    ClientAndPriborStringGrid =
        gridView(QStringLiteral("ClientAndPriborStringGrid"), tables().clients, TabSheet2);
    ClientAndPriborStringGrid->setEditTriggers(QAbstractItemView::DoubleClicked |
                                               QAbstractItemView::EditKeyPressed |
                                               QAbstractItemView::AnyKeyPressed);
    ImportMeasuringStringGrid =
        gridView(QStringLiteral("ImportMeasuringStringGrid"), tables().archive, TabSheet2);
    ImportMeasuringStringGrid->setEditTriggers(QAbstractItemView::DoubleClicked |
                                               QAbstractItemView::EditKeyPressed |
                                               QAbstractItemView::AnyKeyPressed);
    for (QTableView* v : {ClientAndPriborStringGrid, ImportMeasuringStringGrid}) {
        v->installEventFilter(this);
        v->viewport()->installEventFilter(this);
    }
    auto* tablesSplit = new QSplitter(Qt::Vertical, TabSheet2);
    tablesSplit->addWidget(group(QStringLiteral("GroupBox8"),
                                 QStringLiteral("Информация о клиенте и параметры прибора"),
                                 ClientAndPriborStringGrid, tablesSplit));
    tablesSplit->addWidget(group(QStringLiteral("GroupBox9"), QStringLiteral("Показания"),
                                 ImportMeasuringStringGrid, tablesSplit));
    tablesSplit->setStretchFactor(1, 3);
    l->addWidget(tablesSplit, 1);

    SaveDBButton = button(QStringLiteral("SaveDBButton"), QStringLiteral("Сохранить в БД"), TabSheet2);
    Button6 = button(QStringLiteral("Button6"), QStringLiteral("Закрыть"), TabSheet2);
    Panel5 = hbox(TabSheet2, {nullptr, SaveDBButton, Button6}, QStringLiteral("Panel5"));
    l->addWidget(Panel5);

    connect(StartGetArchButton, &QPushButton::clicked, this, &TForm2::StartGetArchButtonClick);
    connect(StopGetArchButton, &QPushButton::clicked, this, &TForm2::StopGetArchButtonClick);
    connect(SaveDBButton, &QPushButton::clicked, this, &TForm2::SaveDBButtonClick);
    connect(Button6, &QPushButton::clicked, this, &TForm2::Button6Click);
    return TabSheet2;
}

QTableView* TForm2::gridView(const QString& name, TextTable& table, QWidget* parent) {
    QTableView* v = NewGridView(name, parent);
    v->setModel(&table);
    v->setSelectionBehavior(QAbstractItemView::SelectItems);
    v->setSelectionMode(QAbstractItemView::ContiguousSelection);
    auto apply = [this, v, &table] { showWidths(v, table); };
    connect(&table, &TextTable::widthsChanged, v, apply);
    connect(&table, &QAbstractItemModel::modelReset, v, apply);
    connect(&table, &QAbstractItemModel::columnsInserted, v, apply);
    // A column the operator drags keeps its width in the table, where the column commands look for it.
    connect(v->horizontalHeader(), &QHeaderView::sectionResized, v, [&table](int col, int, int width) {
        if (col < table.columns() && table.colWidth(col) != width && width > 0) table.setColWidth(col, width);
    });
    return v;
}

void TForm2::showWidths(QTableView* view, TextTable& table) {
    const QSignalBlocker block(view->horizontalHeader());
    for (int c = 0; c < table.columns(); ++c) {
        const int w = table.colWidth(c);
        view->setColumnHidden(c, w == 0);
        if (w > 0) view->setColumnWidth(c, w);
    }
}

void TForm2::buildMenus() {
    auto item = [this](QMenu* menu, const QString& name, const QString& caption, void (TForm2::*slot)()) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    auto popupOn = [this](QTableView* view, QMenu* menu) {
        connect(view, &QWidget::customContextMenuRequested, this,
                [view, menu](const QPoint& p) { menu->exec(view->viewport()->mapToGlobal(p)); });
    };

    QMenu* file = MainMenu1->addMenu(QStringLiteral("Файл"));
    file->setObjectName(QStringLiteral("FileMenuItem"));
    LoadDateMenuItem = item(file, QStringLiteral("LoadDateMenuItem"),
                            QStringLiteral("Загрузить данные из файла"), &TForm2::LoadDateMenuItemClick);
    file->addSeparator();
    item(file, QStringLiteral("MenuItem9"), QStringLiteral("Сохранить текущие показания"),
         &TForm2::MenuItem9Click);
    item(file, QStringLiteral("MenuItem17"), QStringLiteral("Сохранить архивные показания"),
         &TForm2::MenuItem17Click);
    file->addSeparator();
    item(file, QStringLiteral("OpenConnectMenuItem"), QStringLiteral("Загрузить список устройств"),
         &TForm2::OpenConnectMenuItemClick);
    item(file, QStringLiteral("SaveConnectListMenuItem"), QStringLiteral("Сохранить список устройств"),
         &TForm2::SaveConnectListMenuItemClick);
    file->addSeparator();
    item(file, QStringLiteral("SaveProtokolMenuItem"), QStringLiteral("Сохранить протокол опроса"),
         &TForm2::SaveProtokolMenuItemClick);
    file->addSeparator();
    ExitMenuItem =
        item(file, QStringLiteral("ExitMenuItem"), QStringLiteral("Выход"), &TForm2::ExitMenuItemClick);
    QAction* clients = MainMenu1->addAction(QStringLiteral("Список клиентов"));
    clients->setObjectName(QStringLiteral("ShowClientsMenuItem"));
    connect(clients, &QAction::triggered, this, &TForm2::ShowClientsMenuItemClick);

    ArchMeasuringPopupMenu = new QMenu(this);
    ArchMeasuringPopupMenu->setObjectName(QStringLiteral("ArchMeasuringPopupMenu"));
    MenuItem28 = item(ArchMeasuringPopupMenu, QStringLiteral("MenuItem28"),
                      QStringLiteral("Запросить показания"), &TForm2::MenuItem28Click);
    ArchMeasuringPopupMenu->addSeparator();
    item(ArchMeasuringPopupMenu, QStringLiteral("MenuItem11"), QStringLiteral("Сохранить таблицу в файл"),
         &TForm2::MenuItem11Click);
    item(ArchMeasuringPopupMenu, QStringLiteral("MenuItem15"), QStringLiteral("Копировать таблицу в буфер"),
         &TForm2::MenuItem15Click);
    ArchMeasuringPopupMenu->addSeparator();
    MenuItem16 = item(ArchMeasuringPopupMenu, QStringLiteral("MenuItem16"), QStringLiteral("Удалить строку"),
                      &TForm2::MenuItem16Click);
    MenuItem7 = item(ArchMeasuringPopupMenu, QStringLiteral("MenuItem7"),
                     QStringLiteral("Очистить всю таблицу"), &TForm2::MenuItem7Click);
    ArchMeasuringPopupMenu->addSeparator();
    QMenu* columns = ArchMeasuringPopupMenu->addMenu(QStringLiteral("Столбцы"));
    columns->setObjectName(QStringLiteral("MenuItem20"));
    item(columns, QStringLiteral("MenuItem21"), QStringLiteral("Показать все"), &TForm2::MenuItem21Click);
    item(columns, QStringLiteral("MenuItem22"), QStringLiteral("Скрыть текущий"), &TForm2::MenuItem22Click);
    connect(ArchMeasuringPopupMenu, &QMenu::aboutToShow, this, &TForm2::ArchMeasuringPopupMenuPopup);
    popupOn(ImportMeasuringStringGrid, ArchMeasuringPopupMenu);

    CurMeasuringPopupMenu = new QMenu(this);
    CurMeasuringPopupMenu->setObjectName(QStringLiteral("CurMeasuringPopupMenu"));
    item(CurMeasuringPopupMenu, QStringLiteral("MenuItem13"), QStringLiteral("Сохранить таблицу в файл"),
         &TForm2::MenuItem13Click);
    item(CurMeasuringPopupMenu, QStringLiteral("MenuItem14"), QStringLiteral("Копировать таблицу в буфер"),
         &TForm2::MenuItem14Click);
    CurMeasuringPopupMenu->addSeparator();
    MenuItem27 = item(CurMeasuringPopupMenu, QStringLiteral("MenuItem27"),
                      QStringLiteral("Очистить значения"), &TForm2::MenuItem27Click);
    popupOn(CurParameterStringGrid, CurMeasuringPopupMenu);

    PriborPopupMenu = new QMenu(this);
    PriborPopupMenu->setObjectName(QStringLiteral("PriborPopupMenu"));
    item(PriborPopupMenu, QStringLiteral("MenuItem24"), QStringLiteral("Копировать таблицу в буфер"),
         &TForm2::MenuItem24Click);
    PriborPopupMenu->addSeparator();
    MenuItem35 = item(PriborPopupMenu, QStringLiteral("MenuItem35"), QStringLiteral("Очистить значения"),
                      &TForm2::MenuItem35Click);
    popupOn(PriborParameterStringGrid, PriborPopupMenu);

    ClientsPopupMenu = new QMenu(this);
    ClientsPopupMenu->setObjectName(QStringLiteral("ClientsPopupMenu"));
    SelectClientFromListMenuItem =
        item(ClientsPopupMenu, QStringLiteral("SelectClientFromListMenuItem"),
             QStringLiteral("Выбрать клиента из списка"), &TForm2::SelectClientFromListMenuItemClick);
    AutoSetClientsMenuItem =
        item(ClientsPopupMenu, QStringLiteral("AutoSetClientsMenuItem"),
             QStringLiteral("Определить клиента автоматически"), &TForm2::AutoSetClientsMenuItemClick);
    ClientsPopupMenu->addSeparator();
    AskPriborParamsMenuItem =
        item(ClientsPopupMenu, QStringLiteral("AskPriborParamsMenuItem"),
             QStringLiteral("Запросить параметры прибора"), &TForm2::AskPriborParamsMenuItemClick);
    ClientsPopupMenu->addSeparator();
    item(ClientsPopupMenu, QStringLiteral("MenuItem25"), QStringLiteral("Копировать таблицу в буфер"),
         &TForm2::MenuItem25Click);
    ClientsPopupMenu->addSeparator();
    ClientAndPriborMenuItem = item(ClientsPopupMenu, QStringLiteral("ClientAndPriborMenuItem"),
                                   QStringLiteral("Очистить таблицу"), &TForm2::ClientAndPriborMenuItemClick);
    MakeClientAndPriborMenuItem =
        item(ClientsPopupMenu, QStringLiteral("MakeClientAndPriborMenuItem"),
             QStringLiteral("Сформировать таблицу заново"), &TForm2::MakeClientAndPriborMenuItemClick);
    connect(ClientsPopupMenu, &QMenu::aboutToShow, this, &TForm2::ClientsPopupMenuPopup);
    popupOn(ClientAndPriborStringGrid, ClientsPopupMenu);

    ProtokolPopupMenu = new QMenu(this);
    ProtokolPopupMenu->setObjectName(QStringLiteral("ProtokolPopupMenu"));
    item(ProtokolPopupMenu, QStringLiteral("MenuItem31"), QStringLiteral("Сохранить протокол в файл"),
         &TForm2::MenuItem31Click);
    item(ProtokolPopupMenu, QStringLiteral("MenuItem32"), QStringLiteral("Очистить протокол"),
         &TForm2::MenuItem32Click);

    ConnectListPopupMenu = new QMenu(this);
    ConnectListPopupMenu->setObjectName(QStringLiteral("ConnectListPopupMenu"));
    QMenu* value = ConnectListPopupMenu->addMenu(QStringLiteral("Значение"));
    value->setObjectName(QStringLiteral("MenuItem39"));
    ValueMenuItem = value->menuAction();
    QMenu* comPort = value->addMenu(QStringLiteral("COM порт"));
    comPort->setObjectName(QStringLiteral("MenuItem40"));
    item(comPort, QStringLiteral("MenuItem42"), QStringLiteral("Прямое"), &TForm2::MenuItem42Click);
    item(comPort, QStringLiteral("MenuItem43"), QStringLiteral("Модемное"), &TForm2::MenuItem43Click);
    item(value, QStringLiteral("MenuItem41"), QStringLiteral("TCP/IP порт"), &TForm2::MenuItem41Click);
    ValueSeparator = ConnectListPopupMenu->addSeparator();
    AddRowMenuItem = item(ConnectListPopupMenu, QStringLiteral("AddRowMenuItem"),
                          QStringLiteral("Добавить строку"), &TForm2::AddRowMenuItemClick);
    DelRowMenuItem = item(ConnectListPopupMenu, QStringLiteral("DelRowMenuItem"),
                          QStringLiteral("Удалить строку"), &TForm2::DelRowMenuItemClick);
    DelAllRowMenuItem = item(ConnectListPopupMenu, QStringLiteral("DelAllRowMenuItem"),
                             QStringLiteral("Удалить все строки"), &TForm2::DelAllRowMenuItemClick);
    ConnectListPopupMenu->addSeparator();
    item(ConnectListPopupMenu, QStringLiteral("LoadListMenuItem"),
         QStringLiteral("Загрузить список устройств"), &TForm2::LoadListMenuItemClick);
    item(ConnectListPopupMenu, QStringLiteral("SaveListMenuItem"),
         QStringLiteral("Сохранить список устройств"), &TForm2::SaveListMenuItemClick);
    connect(ConnectListPopupMenu, &QMenu::aboutToShow, this, &TForm2::ConnectListPopupMenuPopup);
    popupOn(ConnectStringGrid, ConnectListPopupMenu);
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
    ArchProgressBar->setRange(0, 1);
    ArchProgressBar->setValue(0);
    ArchProgressLabel->clear();
    RefreshComPortList();
    PageControl2->setCurrentIndex(0);
    PageControl2Change(0);

    LayoutConnectionList(m_connectList);
    showWidths(ConnectStringGrid, m_connectList);
    FitFirstColumn(tables().device, PriborParameterStringGrid->fontMetrics());
    FitFirstColumn(tables().current, CurParameterStringGrid->fontMetrics());
    FitColumnsToTitles(tables().clients, ClientAndPriborStringGrid->horizontalHeader()->fontMetrics());
    FitColumnsToTitles(tables().archive, ImportMeasuringStringGrid->horizontalHeader()->fontMetrics());
    for (auto [view, table] : {std::pair{PriborParameterStringGrid, &tables().device},
                               std::pair{CurParameterStringGrid, &tables().current},
                               std::pair{ClientAndPriborStringGrid, &tables().clients},
                               std::pair{ImportMeasuringStringGrid, &tables().archive}})
        showWidths(view, *table);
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
    const QString shown = COMportComboBox->currentText();
    const PortList ports = ListComPorts(m_programFolder);
    COMportComboBox->clear();
    for (const QString& p : ports.text.split(u';', Qt::SkipEmptyParts))
        COMportComboBox->addItem(p);
    if (COMportComboBox->count() > 0) COMportComboBox->setCurrentIndex(0);
    for (int i = 1; i < COMportComboBox->count(); ++i)
        if (COMportComboBox->itemText(i) == shown) COMportComboBox->setCurrentIndex(i);
}

// ---------------------------------------------------------------------------------------------------
// Runs

ConnectionSource TForm2::source() const {
    ConnectionSource s;
    s.page = ConnectionSource::Page(PageControl2->currentIndex());
    s.comPort = COMportComboBox->currentText();
    s.deviceNumber = NumPriborSpinEdit->value();
    s.viaModem = ModemCheckBox->isChecked();
    s.phone = MaskEdit1->text();
    s.comReverse = COM_ReversCheckBox->isChecked();
    s.serverIp = ServerIPEdit->text();
    s.serverPort = ServerPortEdit->text();
    s.tcpDeviceNumber = NumPriborSpinEdit1->value();
    s.tcpReverse = TCP_ReversCheckBox->isChecked();
    s.list = &m_connectList;
    return s;
}

ArchivePeriod TForm2::period() const {
    ArchivePeriod p;
    p.startDate = StartDateEdit->date();
    p.startHour = StartTimeHSpinEdit->value();
    p.stopDate = StopDateEdit->date();
    p.stopHour = StopTimeHSpinEdit->value();
    p.hourly = AskHourRadioButton->isChecked();
    p.newAsk = NewAskCheckBox->isChecked();
    p.excludeRepeats = ExcRepeatReqCheckBox->isChecked();
    return p;
}

std::optional<QList<TPriborConnection>> TForm2::sourceLinks(bool onlyMarked) {
    QString error;
    auto links = ConnectionsOfSource(source(), onlyMarked, &error);
    if (!links && !error.isEmpty()) m_dialogs.error(error);
    return links;
}

bool TForm2::startCommand(Run kind, MeterRun::Command command) {
    MeterRun::Setup setup;
    setup.programFolder = m_programFolder;
    setup.waits = waits();
    setup.clocks = m_linkClocks;
    setup.clearProtocolFirst = ClearProtokolCheckBox->isChecked();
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
    StartGetCurParamsButton->setEnabled(idle);
    StopGetCurParamsButton->setEnabled(m_runKind == Run::Current && !m_stopAsked);
    StartGetArchButton->setEnabled(idle);
    StopGetArchButton->setEnabled(m_runKind == Run::Archive && !m_stopAsked);
    // The page of the other command stays visible but cannot start anything.
    PageControl1->setTabEnabled(0, idle || m_runKind == Run::Current);
    PageControl1->setTabEnabled(1, m_runKind != Run::Current);
    // Links, waits and the period are read when a command starts; the tables being filled are not
    // changed under it.
    for (QWidget* w : {static_cast<QWidget*>(GroupBox1), Panel12, Panel13, Panel5})
        w->setEnabled(idle);
    for (QAction* a : {LoadDateMenuItem, MenuItem28, MenuItem16, MenuItem7, MenuItem27, MenuItem35,
                       SelectClientFromListMenuItem, AutoSetClientsMenuItem, AskPriborParamsMenuItem,
                       ClientAndPriborMenuItem, MakeClientAndPriborMenuItem})
        a->setEnabled(idle);
}

void TForm2::StartGetCurParamsButtonClick() {
    if (m_runKind != Run::None) return;
    const auto links = sourceLinks(true);
    if (!links) return;
    const bool repeating = MultiAskCurParamsCheckBox->isChecked();
    const int interval = AskTimeSpinEdit->value();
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
    const int row = topRow(ClientAndPriborStringGrid);
    startCommand(Run::DeviceParams,
                 [links = *links, row](MeterSession& s) { s.AskPriborParams(links, row); });
}

void TForm2::StartGetArchButtonClick() {
    if (m_runKind != Run::None) return;
    const auto links = sourceLinks(false);
    if (!links) return;
    ArchProgressBar->setRange(0, 1);
    ArchProgressBar->setValue(0);
    ArchProgressLabel->clear();
    startCommand(Run::Archive, [links = *links, p = period(), keys = tables().archiveKeys()](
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
    const int row = topRow(ImportMeasuringStringGrid);
    const bool inTable = row >= 1 && row < a.rows();
    const QString moment = inTable ? a.cell(3, row) : QString();
    const QString connection = inTable ? a.cell(8, row) : QString();
    startCommand(Run::Reread,
                 [row, moment, connection](MeterSession& s) { s.RereadArchiveRow(row, moment, connection); });
}

void TForm2::showProgress(const RunProgress& p) {
    const int planned = p.momentsPerLink * p.links;
    ArchProgressBar->setRange(0, qMax(1, planned));
    ArchProgressBar->setValue(qMin(planned, p.linksDone * p.momentsPerLink + p.momentsDone));
    // The link being read; once the run has ended, the last one it read.
    const int link =
        qBound(1, p.state == RunProgress::Finished ? p.linksDone : p.linksDone + 1, qMax(1, p.links));
    QString text = QStringLiteral("Прибор %1 из %2: %3 из %4")
                       .arg(link)
                       .arg(p.links)
                       .arg(p.momentsDone)
                       .arg(p.momentsPerLink);
    if (p.state == RunProgress::Finished) text += QStringLiteral(" (завершено)");
    if (p.state == RunProgress::Stopped) text += QStringLiteral(" (остановлено)");
    ArchProgressLabel->setText(text);
}

// ---------------------------------------------------------------------------------------------------
// Menus

void TForm2::LoadDateMenuItemClick() {
    if (m_runKind != Run::None) return;
    ::AskAndLoadArchiveFile(tables().archive, tables().clients, m_dialogs,
                            [this](const QString& m) { protocol().AddProtocolLine(m); });
    showWidths(ImportMeasuringStringGrid, tables().archive);
}

void TForm2::MenuItem9Click() {
    SaveReadingsTable(tables().current, ReadingsTableKind::Current, m_saveDialog, m_dialogs);
}

void TForm2::MenuItem17Click() {
    SaveReadingsTable(tables().archive, ReadingsTableKind::Archive, m_saveDialog, m_dialogs);
}

void TForm2::OpenConnectMenuItemClick() {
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
    const int row = topRow(ImportMeasuringStringGrid);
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
    HideCurrentColumn(tables().archive, leftColumn(ImportMeasuringStringGrid));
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
    const int row = qBound(1, topRow(ClientAndPriborStringGrid), c.rows() - 1);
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
// Connection list

void TForm2::ConnectListPopupMenuPopup() {
    const ConnectionMenuState s = ConnectionListMenuState(m_connectList, leftColumn(ConnectStringGrid));
    ValueMenuItem->setVisible(s.valueVisible);
    ValueSeparator->setVisible(s.valueVisible);
    AddRowMenuItem->setEnabled(s.addEnabled);
    DelRowMenuItem->setEnabled(s.deleteEnabled);
    DelAllRowMenuItem->setEnabled(s.deleteEnabled);
}

void TForm2::ConnectStringGridClick() {
    const int row = topRow(ConnectStringGrid);
    if (row >= 1) MarkConnectionRow(m_connectList, row);
}

void TForm2::ConnectStringGridEditingDone(int col, int row) {
    NormalizeConnectionCell(m_connectList, col, row);
}

void TForm2::MenuItem42Click() {
    const int row = topRow(ConnectStringGrid);
    if (row >= 1) PutConnectionTemplate(m_connectList, row, ConnectionTemplate::ComDirect);
}

void TForm2::MenuItem43Click() {
    const int row = topRow(ConnectStringGrid);
    if (row >= 1) PutConnectionTemplate(m_connectList, row, ConnectionTemplate::ComModem);
}

void TForm2::MenuItem41Click() {
    const int row = topRow(ConnectStringGrid);
    if (row >= 1) PutConnectionTemplate(m_connectList, row, ConnectionTemplate::Tcp);
}

void TForm2::AddRowMenuItemClick() {
    AddConnectionRow(m_connectList);
}

void TForm2::DelRowMenuItemClick() {
    const int row = topRow(ConnectStringGrid);
    if (row >= 1) DeleteConnectionRow(m_connectList, row);
}

void TForm2::DelAllRowMenuItemClick() {
    DeleteAllConnectionRows(m_connectList, m_dialogs);
}

void TForm2::LoadListMenuItemClick() {
    OpenConnectMenuItemClick();
}

void TForm2::SaveListMenuItemClick() {
    SaveConnectListMenuItemClick();
}

// ---------------------------------------------------------------------------------------------------
// Buttons

void TForm2::SaveDBButtonClick() {
    if (m_runKind != Run::None) return;
    // A cell still open in its editor belongs to the tables that are checked.
    for (QTableView* v : {ClientAndPriborStringGrid, ImportMeasuringStringGrid})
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
    if (view == ImportMeasuringStringGrid)
        tables().archive.setEditing(hasCell && left == 7);
    else
        tables().clients.setEditing(hasCell && (left == 0 || left == 1));
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress ||
        event->type() == QEvent::MouseButtonDblClick) {
        for (QTableView* v : {ImportMeasuringStringGrid, ClientAndPriborStringGrid})
            if (watched == v || watched == v->viewport()) switchEditing(v);
    }
    return QDialog::eventFilter(watched, event);
}
