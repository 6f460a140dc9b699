// The menus of the import window and the commands of its connection list.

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
    OpenConnectMenuItem =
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
    popupOn(m_archive->ImportMeasuringStringGrid, ArchMeasuringPopupMenu);

    CurMeasuringPopupMenu = new QMenu(this);
    CurMeasuringPopupMenu->setObjectName(QStringLiteral("CurMeasuringPopupMenu"));
    item(CurMeasuringPopupMenu, QStringLiteral("MenuItem13"), QStringLiteral("Сохранить таблицу в файл"),
         &TForm2::MenuItem13Click);
    item(CurMeasuringPopupMenu, QStringLiteral("MenuItem14"), QStringLiteral("Копировать таблицу в буфер"),
         &TForm2::MenuItem14Click);
    CurMeasuringPopupMenu->addSeparator();
    MenuItem27 = item(CurMeasuringPopupMenu, QStringLiteral("MenuItem27"),
                      QStringLiteral("Очистить значения"), &TForm2::MenuItem27Click);
    popupOn(m_current->CurParameterStringGrid, CurMeasuringPopupMenu);

    PriborPopupMenu = new QMenu(this);
    PriborPopupMenu->setObjectName(QStringLiteral("PriborPopupMenu"));
    item(PriborPopupMenu, QStringLiteral("MenuItem24"), QStringLiteral("Копировать таблицу в буфер"),
         &TForm2::MenuItem24Click);
    PriborPopupMenu->addSeparator();
    MenuItem35 = item(PriborPopupMenu, QStringLiteral("MenuItem35"), QStringLiteral("Очистить значения"),
                      &TForm2::MenuItem35Click);
    popupOn(m_current->PriborParameterStringGrid, PriborPopupMenu);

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
    popupOn(m_archive->ClientAndPriborStringGrid, ClientsPopupMenu);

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
    popupOn(m_source->ConnectStringGrid, ConnectListPopupMenu);
}

// ---------------------------------------------------------------------------------------------------
// Connection list

void TForm2::ConnectListPopupMenuPopup() {
    const ConnectionMenuState s =
        ConnectionListMenuState(m_connectList, leftColumn(m_source->ConnectStringGrid));
    ValueMenuItem->setVisible(s.valueVisible);
    ValueSeparator->setVisible(s.valueVisible);
    AddRowMenuItem->setEnabled(s.addEnabled);
    DelRowMenuItem->setEnabled(s.deleteEnabled);
    DelAllRowMenuItem->setEnabled(s.deleteEnabled);
}

void TForm2::ConnectStringGridClick() {
    const int row = topRow(m_source->ConnectStringGrid);
    if (row >= 1) MarkConnectionRow(m_connectList, row);
}

void TForm2::ConnectStringGridEditingDone(int col, int row) {
    NormalizeConnectionCell(m_connectList, col, row);
}

void TForm2::MenuItem42Click() {
    const int row = topRow(m_source->ConnectStringGrid);
    if (row >= 1) PutConnectionTemplate(m_connectList, row, ConnectionTemplate::ComDirect);
}

void TForm2::MenuItem43Click() {
    const int row = topRow(m_source->ConnectStringGrid);
    if (row >= 1) PutConnectionTemplate(m_connectList, row, ConnectionTemplate::ComModem);
}

void TForm2::MenuItem41Click() {
    const int row = topRow(m_source->ConnectStringGrid);
    if (row >= 1) PutConnectionTemplate(m_connectList, row, ConnectionTemplate::Tcp);
}

void TForm2::AddRowMenuItemClick() {
    AddConnectionRow(m_connectList);
}

void TForm2::DelRowMenuItemClick() {
    const int row = topRow(m_source->ConnectStringGrid);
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
