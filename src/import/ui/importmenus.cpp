// The menus of the import window and the commands of its connection list.

#include "importwindow.h"

#include "archivepage.h"
#include "currentvaluespage.h"
#include "sourcepanel.h"

#include "connectionlist.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>

// Runs after buildLayout, which makes the menu bar and the pages whose views get popups here;
// before it, m_menuBar, m_archive, m_current and m_source are not set. Actions whose state changes
// later are kept in members.
void ImportWindow::buildMenus() {
    // Creates the action, names it and connects it to a slot of the window. The slots take no
    // argument, so Qt drops the checked flag that triggered carries. The action is returned for
    // callers that must enable, disable or hide it later.
    auto item = [this](QMenu* menu, const QString& name, const QString& caption,
                       void (ImportWindow::*slot)()) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    // For an item view the signal carries a point in viewport coordinates, so it is mapped through
    // viewport(); mapping through the view would shift the menu up and left by the size of the
    // visible headers. The signal comes only while the view's context menu policy is
    // Qt::CustomContextMenu. exec blocks until the menu closes.
    auto popupOn = [this](QTableView* view, QMenu* menu) {
        connect(view, &QWidget::customContextMenuRequested, this,
                [view, menu](const QPoint& p) { menu->exec(view->viewport()->mapToGlobal(p)); });
    };

    QMenu* file = m_menuBar->addMenu(QStringLiteral("Файл"));
    file->setObjectName(QStringLiteral("fileMenu"));
    // Kept because showCommandStates disables it during a run: loading would change tables that
    // the run may be filling. The save entries below are not kept and stay available.
    m_loadArchiveFileAction =
        item(file, QStringLiteral("loadArchiveFileAction"), QStringLiteral("Загрузить данные из файла"),
             &ImportWindow::loadArchiveFile);
    file->addSeparator();
    item(file, QStringLiteral("saveCurrentValuesAction"), QStringLiteral("Сохранить текущие показания"),
         &ImportWindow::saveCurrentValues);
    item(file, QStringLiteral("saveArchiveAction"), QStringLiteral("Сохранить архивные показания"),
         &ImportWindow::saveArchiveReadings);
    file->addSeparator();
    m_loadConnectionListAction =
        item(file, QStringLiteral("loadConnectionListAction"), QStringLiteral("Загрузить список устройств"),
             &ImportWindow::loadConnectionList);
    item(file, QStringLiteral("saveConnectionListAction"), QStringLiteral("Сохранить список устройств"),
         &ImportWindow::saveConnectionList);
    file->addSeparator();
    item(file, QStringLiteral("saveProtocolAction"), QStringLiteral("Сохранить протокол опроса"),
         &ImportWindow::saveProtocol);
    file->addSeparator();
    // Skips the question that askAndClose puts, but still ends in done, which refuses to close
    // while a command runs.
    item(file, QStringLiteral("exitAction"), QStringLiteral("Выход"), &ImportWindow::closeWithoutAsking);
    QAction* clients = m_menuBar->addAction(QStringLiteral("Список клиентов"));
    clients->setObjectName(QStringLiteral("showClientsAction"));
    connect(clients, &QAction::triggered, this, &ImportWindow::showClients);

    m_archiveMenu = new QMenu(this);
    m_archiveMenu->setObjectName(QStringLiteral("archiveMenu"));
    // Its state comes from showCommandStates; prepareArchiveMenu leaves it untouched, so it is
    // also enabled for a table without data rows.
    m_rereadRowAction = item(m_archiveMenu, QStringLiteral("rereadRowAction"),
                             QStringLiteral("Запросить показания"), &ImportWindow::rereadSelectedRow);
    m_archiveMenu->addSeparator();
    item(m_archiveMenu, QStringLiteral("saveArchiveTableAction"), QStringLiteral("Сохранить таблицу в файл"),
         &ImportWindow::saveArchiveReadings);
    item(m_archiveMenu, QStringLiteral("copyArchiveAction"), QStringLiteral("Копировать таблицу в буфер"),
         &ImportWindow::copyArchiveTable);
    m_archiveMenu->addSeparator();
    // This action and the next get their state from two places: showCommandStates at the start and
    // end of a run, and prepareArchiveMenu at each opening, which also asks for a data row.
    m_deleteArchiveRowAction = item(m_archiveMenu, QStringLiteral("deleteArchiveRowAction"),
                                    QStringLiteral("Удалить строку"), &ImportWindow::deleteArchiveRow);
    m_clearArchiveAction = item(m_archiveMenu, QStringLiteral("clearArchiveAction"),
                                QStringLiteral("Очистить всю таблицу"), &ImportWindow::clearArchiveTable);
    m_archiveMenu->addSeparator();
    QMenu* columns = m_archiveMenu->addMenu(QStringLiteral("Столбцы"));
    columns->setObjectName(QStringLiteral("archiveColumnsMenu"));
    item(columns, QStringLiteral("showAllColumnsAction"), QStringLiteral("Показать все"),
         &ImportWindow::showAllArchiveColumns);
    item(columns, QStringLiteral("hideColumnAction"), QStringLiteral("Скрыть текущий"),
         &ImportWindow::hideCurrentArchiveColumn);
    // aboutToShow comes before the menu is displayed, so the entries match the row count at that
    // moment and need no update whenever rows come or go.
    connect(m_archiveMenu, &QMenu::aboutToShow, this, &ImportWindow::prepareArchiveMenu);
    popupOn(m_archive->archiveTable, m_archiveMenu);

    m_currentValuesMenu = new QMenu(this);
    m_currentValuesMenu->setObjectName(QStringLiteral("currentValuesMenu"));
    item(m_currentValuesMenu, QStringLiteral("saveCurrentValuesTableAction"),
         QStringLiteral("Сохранить таблицу в файл"), &ImportWindow::saveCurrentValues);
    item(m_currentValuesMenu, QStringLiteral("copyCurrentValuesAction"),
         QStringLiteral("Копировать таблицу в буфер"), &ImportWindow::copyCurrentValues);
    m_currentValuesMenu->addSeparator();
    // Leads to the same slot as the clear entry of the meter parameters menu, so both do the same
    // whichever of the two tables was clicked.
    m_clearCurrentValuesAction = item(m_currentValuesMenu, QStringLiteral("clearCurrentValuesAction"),
                                      QStringLiteral("Очистить значения"), &ImportWindow::clearValueTables);
    popupOn(m_current->currentValuesTable, m_currentValuesMenu);

    m_meterParametersMenu = new QMenu(this);
    m_meterParametersMenu->setObjectName(QStringLiteral("meterParametersMenu"));
    item(m_meterParametersMenu, QStringLiteral("copyMeterParametersAction"),
         QStringLiteral("Копировать таблицу в буфер"), &ImportWindow::copyMeterParameters);
    m_meterParametersMenu->addSeparator();
    m_clearMeterParametersAction = item(m_meterParametersMenu, QStringLiteral("clearMeterParametersAction"),
                                        QStringLiteral("Очистить значения"), &ImportWindow::clearValueTables);
    popupOn(m_current->meterParametersTable, m_meterParametersMenu);

    m_clientsMenu = new QMenu(this);
    m_clientsMenu->setObjectName(QStringLiteral("clientsMenu"));
    m_chooseClientAction =
        item(m_clientsMenu, QStringLiteral("chooseClientAction"), QStringLiteral("Выбрать клиента из списка"),
             &ImportWindow::chooseClientFromDirectory);
    m_fillClientsAction =
        item(m_clientsMenu, QStringLiteral("fillClientsAction"),
             QStringLiteral("Определить клиента автоматически"), &ImportWindow::fillClientsAutomatically);
    m_clientsMenu->addSeparator();
    m_askMeterParametersAction =
        item(m_clientsMenu, QStringLiteral("askMeterParametersAction"),
             QStringLiteral("Запросить параметры прибора"), &ImportWindow::askMeterParameters);
    m_clientsMenu->addSeparator();
    item(m_clientsMenu, QStringLiteral("copyClientsAction"), QStringLiteral("Копировать таблицу в буфер"),
         &ImportWindow::copyClientsTable);
    m_clientsMenu->addSeparator();
    m_clearClientsAction = item(m_clientsMenu, QStringLiteral("clearClientsAction"),
                                QStringLiteral("Очистить таблицу"), &ImportWindow::clearClientsTable);
    // Enabled by the rows of the archive table, not of this one, so it can fill a client table
    // that is still empty.
    m_rebuildClientsAction =
        item(m_clientsMenu, QStringLiteral("rebuildClientsAction"),
             QStringLiteral("Сформировать таблицу заново"), &ImportWindow::rebuildClientsTable);
    connect(m_clientsMenu, &QMenu::aboutToShow, this, &ImportWindow::prepareClientsMenu);
    popupOn(m_archive->clientsAndMetersTable, m_clientsMenu);

    // No popupOn here: buildLayout has already connected the protocol panel and its options to a
    // lambda. It reads m_protocolMenu when the click comes, so making the menu this late is
    // enough.
    m_protocolMenu = new QMenu(this);
    m_protocolMenu->setObjectName(QStringLiteral("protocolMenu"));
    item(m_protocolMenu, QStringLiteral("saveProtocolToFileAction"),
         QStringLiteral("Сохранить протокол в файл"), &ImportWindow::saveProtocol);
    item(m_protocolMenu, QStringLiteral("clearProtocolAction"), QStringLiteral("Очистить протокол"),
         &ImportWindow::clearProtocol);

    m_connectionListMenu = new QMenu(this);
    m_connectionListMenu->setObjectName(QStringLiteral("connectionListMenu"));
    QMenu* value = m_connectionListMenu->addMenu(QStringLiteral("Значение"));
    value->setObjectName(QStringLiteral("connectionValueMenu"));
    // The submenu's own entry in the parent menu; hiding it takes the whole submenu away. The
    // separator below is kept as well so that the two vanish together.
    m_connectionValueAction = value->menuAction();
    QMenu* comPort = value->addMenu(QStringLiteral("COM порт"));
    comPort->setObjectName(QStringLiteral("comPortValueMenu"));
    item(comPort, QStringLiteral("comDirectAction"), QStringLiteral("Прямое"),
         &ImportWindow::putComDirectTemplate);
    item(comPort, QStringLiteral("comModemAction"), QStringLiteral("Модемное"),
         &ImportWindow::putComModemTemplate);
    item(value, QStringLiteral("tcpAction"), QStringLiteral("TCP/IP порт"), &ImportWindow::putTcpTemplate);
    m_connectionValueSeparator = m_connectionListMenu->addSeparator();
    m_addConnectionRowAction = item(m_connectionListMenu, QStringLiteral("addConnectionRowAction"),
                                    QStringLiteral("Добавить строку"), &ImportWindow::addConnectionRow);
    m_deleteConnectionRowAction = item(m_connectionListMenu, QStringLiteral("deleteConnectionRowAction"),
                                       QStringLiteral("Удалить строку"), &ImportWindow::deleteConnectionRow);
    m_deleteAllConnectionRowsAction =
        item(m_connectionListMenu, QStringLiteral("deleteAllConnectionRowsAction"),
             QStringLiteral("Удалить все строки"), &ImportWindow::deleteAllConnectionRows);
    m_connectionListMenu->addSeparator();
    // Not kept in a member, so showCommandStates does not reach it; loadConnectionList itself
    // returns while a command runs.
    item(m_connectionListMenu, QStringLiteral("loadListAction"), QStringLiteral("Загрузить список устройств"),
         &ImportWindow::loadConnectionList);
    item(m_connectionListMenu, QStringLiteral("saveListAction"), QStringLiteral("Сохранить список устройств"),
         &ImportWindow::saveConnectionList);
    connect(m_connectionListMenu, &QMenu::aboutToShow, this, &ImportWindow::prepareConnectionListMenu);
    popupOn(m_source->connectionListTable, m_connectionListMenu);
}

// ---------------------------------------------------------------------------------------------------
// Connection list

void ImportWindow::prepareConnectionListMenu() {
    // leftColumn counts from 0 and gives 0 with nothing selected, so the state is then worked out
    // as for the first column.
    const ConnectionMenuState s =
        ConnectionListMenuState(m_connectList, leftColumn(m_source->connectionListTable));
    m_connectionValueAction->setVisible(s.valueVisible);
    m_connectionValueSeparator->setVisible(s.valueVisible);
    m_addConnectionRowAction->setEnabled(s.addEnabled);
    m_deleteConnectionRowAction->setEnabled(s.deleteEnabled);
    m_deleteAllConnectionRowsAction->setEnabled(s.deleteEnabled);
}

// Uses the topmost selected row, not the index that clicked delivers, so a selection over several
// rows marks the uppermost. topRow counts the title row: the third line of the view has model row
// 2 and gives 3. It gives 0 when there is no row, which the check turns away.
void ImportWindow::markClickedConnection() {
    const int row = topRow(m_source->connectionListTable);
    if (row >= 1) MarkConnectionRow(m_connectList, row);
}

// Runs on cellEdited of the connection list, connected in the constructor. The arguments come
// column first, the reverse of Qt's usual row and column.
void ImportWindow::normalizeEditedConnection(int col, int row) {
    NormalizeConnectionCell(m_connectList, col, row);
}

// The three template slots differ only in the template they pass. Each works on the topmost
// selected row and does nothing without one, so row 0 is not overwritten.
void ImportWindow::putComDirectTemplate() {
    const int row = topRow(m_source->connectionListTable);
    if (row >= 1) PutConnectionTemplate(m_connectList, row, ConnectionTemplate::ComDirect);
}

void ImportWindow::putComModemTemplate() {
    const int row = topRow(m_source->connectionListTable);
    if (row >= 1) PutConnectionTemplate(m_connectList, row, ConnectionTemplate::ComModem);
}

void ImportWindow::putTcpTemplate() {
    const int row = topRow(m_source->connectionListTable);
    if (row >= 1) PutConnectionTemplate(m_connectList, row, ConnectionTemplate::Tcp);
}

void ImportWindow::addConnectionRow() {
    AddConnectionRow(m_connectList);
}

// Passes on one row, the topmost, even when several are selected, and asks nothing here first.
void ImportWindow::deleteConnectionRow() {
    const int row = topRow(m_source->connectionListTable);
    if (row >= 1) DeleteConnectionRow(m_connectList, row);
}

void ImportWindow::deleteAllConnectionRows() {
    DeleteAllConnectionRows(m_connectList, m_dialogs);
}
