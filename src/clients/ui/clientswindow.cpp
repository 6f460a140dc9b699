/*
 * Joins a grid, a pop-up menu and two text fields over a clients table that the caller owns. The
 * constructor builds the widgets once, and each showing resets titles, widths and fields. A menu
 * command first commits the open cell editor, then works on the table through the functions of
 * clientsfile, which ask and warn through m_dialogs. The two fields hold the choice itself:
 * handlers copy them into a temporary ClientChoice and let it apply its rule. Grid rows count from
 * 0 and table rows from 1; selectionTopRow() converts between them.
 */
#include "clientswindow.h"

#include "gridview.h"

#include "clientsfile.h"
#include "dialogs.h"
#include "texttable.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

constexpr QSize kInitialSize{620, 420};
constexpr int kFrameMargin = 4;
constexpr int kGroupMargin = 2;

// Column 0 holds the row numbers and is not the operator's to edit: it is drawn like the title row.
class FixedColumnDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base call comes first because it fills the option from the model, the background
    // included; the changes below have to be made on top of that.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->backgroundBrush = option->palette.button();
        option->state &= ~QStyle::State_Selected;
    }
};

} // namespace

// The table and the dialogs are kept as references, so both must outlive the window; the path is a
// copy.
ClientsWindow::ClientsWindow(TextTable& table, const QString& clientsPath, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), m_table(table), m_clientsPath(clientsPath), m_dialogs(dialogs) {
    setObjectName(QStringLiteral("clientsWindow"));
    setWindowTitle(QStringLiteral("Клиенты"));
    // The directory is always edited in place here; which columns is set with the titles.
    m_table.setEditing(true);
    // The layout comes first: buildMenu() connects to the grid that buildLayout() creates.
    buildLayout();
    buildMenu();
    resize(kInitialSize);
}

void ClientsWindow::buildLayout() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kFrameMargin, kFrameMargin, kFrameMargin, kFrameMargin);

    m_directoryGroup = new QGroupBox(QStringLiteral("Список клиентов"), this);
    m_directoryGroup->setObjectName(QStringLiteral("directoryGroup"));
    auto* groupLayout = new QVBoxLayout(m_directoryGroup);
    groupLayout->setContentsMargins(kGroupMargin, kGroupMargin, kGroupMargin, kGroupMargin);

    m_clientsTable = NewGridView(QStringLiteral("clientsTable"), m_directoryGroup);
    // Setting the model also creates the grid's selection model, so this must precede the
    // currentChanged connection below. Setting a model again later would replace the selection
    // model and lose that connection.
    m_clientsTable->setModel(&m_table);
    m_clientsTable->setSelectionBehavior(QAbstractItemView::SelectItems);
    // A selection can span several rows, so the commands that need one row agree on its top row,
    // see selectionTopRow().
    m_clientsTable->setSelectionMode(QAbstractItemView::ContiguousSelection);
    // A grid edited in place: typing over a cell or F2 or a double click opens its editor.
    m_clientsTable->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    m_clientsTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // The view does not take ownership of a column delegate; the window as parent deletes it.
    m_clientsTable->setItemDelegateForColumn(ClientsTable::Number, new FixedColumnDelegate(this));
    groupLayout->addWidget(m_clientsTable);
    layout->addWidget(m_directoryGroup, 1);

    auto* choice = new QWidget(this);
    auto* choiceLayout = new QHBoxLayout(choice);
    choiceLayout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("Выбор:"), choice);
    label->setObjectName(QStringLiteral("choiceLabel"));
    m_nameEdit = new QLineEdit(choice);
    m_nameEdit->setObjectName(QStringLiteral("nameEdit"));
    m_addressEdit = new QLineEdit(choice);
    m_addressEdit->setObjectName(QStringLiteral("addressEdit"));
    m_okButton = new QPushButton(QStringLiteral("Ок"), choice);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_cancelButton = new QPushButton(QStringLiteral("Отмена"), choice);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    // Enter belongs to the table's cell editor and the two fields; it must not end the window.
    for (QPushButton* b : {m_okButton, m_cancelButton}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    choiceLayout->addWidget(label);
    choiceLayout->addWidget(m_nameEdit, 1);
    choiceLayout->addWidget(m_addressEdit, 2);
    choiceLayout->addWidget(m_okButton);
    choiceLayout->addWidget(m_cancelButton);
    layout->addWidget(choice);

    // "Ок" goes through acceptChoice() and not straight to accept(), so the window stays open
    // while a field is empty.
    connect(m_okButton, &QPushButton::clicked, this, &ClientsWindow::acceptChoice);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_clientsTable, &QAbstractItemView::clicked, this, &ClientsWindow::takeClickedClient);
    connect(&m_table, &TextTable::widthsChanged, this, &ClientsWindow::applyWidths);
    // Column 0 cannot be the current cell: the sorts take their key from the current column.
    connect(m_clientsTable->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // Moving the current cell runs this handler a second time, now with the name
                // column, and it stops there.
                if (current.isValid() && current.column() == ClientsTable::Number)
                    m_clientsTable->setCurrentIndex(current.siblingAtColumn(ClientsTable::Client));
            });
}

void ClientsWindow::buildMenu() {
    m_clientsMenu = new QMenu(this);
    m_clientsMenu->setObjectName(QStringLiteral("clientsMenu"));
    // The actions belong to the menu and the menu to the window, so none of them needs deleting by
    // hand.
    auto item = [this](const QString& name, const QString& text, void (ClientsWindow::*slot)()) {
        QAction* a = m_clientsMenu->addAction(text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    item(QStringLiteral("addClientAction"), QStringLiteral("Добавить строку"), &ClientsWindow::addClient);
    item(QStringLiteral("deleteClientAction"), QStringLiteral("Удалить строку"),
         &ClientsWindow::deleteClient);
    m_clientsMenu->addSeparator();
    item(QStringLiteral("checkUniqueAction"), QStringLiteral("Проверить значения на уникальность"),
         &ClientsWindow::checkUnique);
    m_clientsMenu->addSeparator();
    item(QStringLiteral("saveChangesAction"), QStringLiteral("Сохранить изменения"),
         &ClientsWindow::saveChanges);
    m_clientsMenu->addSeparator();
    item(QStringLiteral("sortAscendingAction"), QStringLiteral("Сортировать \"А\"->\"я\""),
         &ClientsWindow::sortAscending);
    item(QStringLiteral("sortDescendingAction"), QStringLiteral("Сортировать \"я\"->\"А\""),
         &ClientsWindow::sortDescending);

    // An item view reports this position in the coordinates of its viewport, which starts below
    // the header, so the viewport maps it to the screen. Mapping through the grid itself would
    // shift the menu by the size of the headers.
    connect(m_clientsTable, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { m_clientsMenu->popup(m_clientsTable->viewport()->mapToGlobal(p)); });
}

// exec() returns only after the window has closed; the show event it causes has cleared the fields
// before the operator sees them.
bool ClientsWindow::showModal() {
    return exec() == QDialog::Accepted;
}

// Hiding the window leaves the fields filled; the next showing clears them, so the caller reads
// them before that.
QString ClientsWindow::selectedName() const {
    return m_nameEdit->text();
}

QString ClientsWindow::selectedAddress() const {
    return m_addressEdit->text();
}

void ClientsWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Each showing starts afresh. Returning from one of the window's own message boxes is not a new
    // showing and keeps the fields, so a client picked before "Проверить ..." is still picked after it.
    prepareShowing();
}

// Only titles, widths, editing and the fields are reset. The clients in the table stay as they
// are, including edits not yet saved to the file.
void ClientsWindow::prepareShowing() {
    LayoutClientsTable(m_table);
    m_table.setEditing(true);
    applyWidths();
    m_nameEdit->clear();
    m_addressEdit->clear();
    // Without a current cell, as on the first showing, the first client's name becomes current;
    // otherwise the operator's place is kept. rows() counts the title row, so more than 1 means
    // there is a client, and grid row 0 is table row 1.
    if (!m_clientsTable->currentIndex().isValid() && m_table.rows() > 1)
        m_clientsTable->setCurrentIndex(m_table.index(0, ClientsTable::Client));
}

// A width of 0 hides the column. A column that comes back is shown first and then given its width.
void ClientsWindow::applyWidths() {
    for (int c = 0; c < m_table.columns(); ++c) {
        const int w = m_table.colWidth(c);
        m_clientsTable->setColumnHidden(c, w == 0);
        if (w > 0) m_clientsTable->setColumnWidth(c, w);
    }
}

int ClientsWindow::selectionTopRow() const {
    // With the title row alone the answer is 0, a row that takeRow() and DeleteClientRow() both
    // refuse.
    if (m_table.rows() < 2) return 0;
    int top = -1;
    // The selected cells come in no promised order, so the smallest row is searched for: grid rows
    // 4, 2 and 3 give 2, which is table row 3.
    for (const QModelIndex& i : m_clientsTable->selectionModel()->selectedIndexes())
        if (top < 0 || i.row() < top) top = i.row();
    // With nothing selected the current cell decides. An invalid index has row -1, which qMax
    // lifts to 0, so a table with clients always yields at least row 1.
    if (top < 0) top = qMax(0, m_clientsTable->currentIndex().row());
    return top + 1;
}

// An invalid index has column -1 and, like column 0, falls back to the client name, because
// SortClientsTable does nothing for a key below column 1.
int ClientsWindow::currentColumn() const {
    const int col = m_clientsTable->currentIndex().column();
    return col >= ClientsTable::Client ? col : ClientsTable::Client;
}

// A cell still being typed into belongs to the table before any command reads or changes it; a click
// into the pop-up menu or on "Ок" does not by itself end the editing.
void ClientsWindow::commitCellEdit() {
    const QModelIndex current = m_clientsTable->currentIndex();
    // While the current cell is being edited, indexWidget() returns its editor; null means there
    // is nothing to commit.
    QWidget* editor = current.isValid() ? m_clientsTable->indexWidget(current) : nullptr;
    if (!editor) return;
    // Both slots are protected in the view, so they are invoked by name, and a wrong name or
    // argument type would show only at run time. The order matters: closing the editor first would
    // lose the typed text. The calls are direct within one thread, so the table is up to date when
    // this method returns.
    QMetaObject::invokeMethod(m_clientsTable, "commitData", Q_ARG(QWidget*, editor));
    QMetaObject::invokeMethod(m_clientsTable, "closeEditor", Q_ARG(QWidget*, editor),
                              Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
}

// The choice starts from the present fields, so typed text survives when takeRow() refuses the
// row. The row is the top of the selection, not necessarily the clicked one: with table rows 3 to
// 5 selected, row 3 is taken.
void ClientsWindow::takeClickedClient() {
    ClientChoice choice;
    choice.ClientName = m_nameEdit->text();
    choice.ClientAddress = m_addressEdit->text();
    choice.takeRow(m_table, selectionTopRow());
    m_nameEdit->setText(choice.ClientName);
    m_addressEdit->setText(choice.ClientAddress);
}

void ClientsWindow::acceptChoice() {
    // Committed even though the choice comes from the fields: the cell's text would otherwise not
    // reach the table before the window closes.
    commitCellEdit();
    ClientChoice choice;
    choice.ClientName = m_nameEdit->text();
    choice.ClientAddress = m_addressEdit->text();
    if (choice.accept()) accept();
}

// The new row goes to the end, hence the scroll: a table of five rows with its titles gets row 5,
// numbered 5.
void ClientsWindow::addClient() {
    commitCellEdit();
    AddClientRow(m_table);
    m_clientsTable->scrollToBottom();
}

void ClientsWindow::deleteClient() {
    commitCellEdit();
    const int row = selectionTopRow();
    // Name and address are read before the deletion, since afterwards this row number means
    // another client or none. For row 0 they are title texts, but DeleteClientRow() then returns
    // false and they go unused.
    const QString name = m_table.cell(ClientsTable::Client, row);
    const QString address = m_table.cell(ClientsTable::Address, row);
    if (!DeleteClientRow(m_table, row, m_dialogs)) return;
    ClientChoice choice;
    choice.ClientName = m_nameEdit->text();
    choice.ClientAddress = m_addressEdit->text();
    // The fields are emptied only if they name exactly the deleted pair and no other row holds it;
    // a name typed by hand that differs stays.
    choice.dropDeleted(m_table, name, address);
    m_nameEdit->setText(choice.ClientName);
    m_addressEdit->setText(choice.ClientAddress);
}

void ClientsWindow::checkUnique() {
    commitCellEdit();
    CheckClientsUnique(m_table, m_dialogs);
}

// The result is not needed here: a refusal or a failed write has already been reported through
// m_dialogs, and the window stays open either way. Without the commit, both the check for repeats
// and the file would miss the text being typed.
void ClientsWindow::saveChanges() {
    commitCellEdit();
    SaveClientsChanges(m_table, m_clientsPath, m_dialogs);
}

// The commit must come before the sort, which rewrites the rows in place: an editor still open
// would later put its text into the row of whichever client had moved there.
void ClientsWindow::sortAscending() {
    commitCellEdit();
    SortClientsTable(m_table, currentColumn(), true);
}

void ClientsWindow::sortDescending() {
    commitCellEdit();
    SortClientsTable(m_table, currentColumn(), false);
}
