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

// Column 0 holds the row numbers and is not the operator's to edit: it is drawn like the title row.
class FixedColumnDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->backgroundBrush = option->palette.button();
        option->state &= ~QStyle::State_Selected;
    }
};

} // namespace

TClientsForm::TClientsForm(TextTable& table, const QString& clientsPath, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), m_table(table), m_clientsPath(clientsPath), m_dialogs(dialogs) {
    setObjectName(QStringLiteral("ClientsForm"));
    setWindowTitle(QStringLiteral("Клиенты"));
    // The directory is always edited in place here; which columns is set with the titles.
    m_table.setEditing(true);
    buildLayout();
    buildMenu();
    resize(620, 420);
}

void TClientsForm::buildLayout() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);

    GroupBox1 = new QGroupBox(QStringLiteral("Список клиентов"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* groupLayout = new QVBoxLayout(GroupBox1);
    groupLayout->setContentsMargins(2, 2, 2, 2);

    ClientsStringGrid = NewGridView(QStringLiteral("ClientsStringGrid"), GroupBox1);
    ClientsStringGrid->setModel(&m_table);
    ClientsStringGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    ClientsStringGrid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    // A grid edited in place: typing over a cell or F2 or a double click opens its editor.
    ClientsStringGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                       QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    ClientsStringGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    ClientsStringGrid->setItemDelegateForColumn(ClientsTable::Number, new FixedColumnDelegate(this));
    groupLayout->addWidget(ClientsStringGrid);
    layout->addWidget(GroupBox1, 1);

    auto* choice = new QWidget(this);
    auto* choiceLayout = new QHBoxLayout(choice);
    choiceLayout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("Выбор:"), choice);
    label->setObjectName(QStringLiteral("Label1"));
    ClientNameEdit = new QLineEdit(choice);
    ClientNameEdit->setObjectName(QStringLiteral("ClientNameEdit"));
    ClientAdresEdit = new QLineEdit(choice);
    ClientAdresEdit->setObjectName(QStringLiteral("ClientAdresEdit"));
    Button5 = new QPushButton(QStringLiteral("Ок"), choice);
    Button5->setObjectName(QStringLiteral("Button5"));
    Button6 = new QPushButton(QStringLiteral("Отмена"), choice);
    Button6->setObjectName(QStringLiteral("Button6"));
    // Enter belongs to the table's cell editor and the two fields; it must not end the window.
    for (QPushButton* b : {Button5, Button6}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    choiceLayout->addWidget(label);
    choiceLayout->addWidget(ClientNameEdit, 1);
    choiceLayout->addWidget(ClientAdresEdit, 2);
    choiceLayout->addWidget(Button5);
    choiceLayout->addWidget(Button6);
    layout->addWidget(choice);

    connect(Button5, &QPushButton::clicked, this, &TClientsForm::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &QDialog::reject);
    connect(ClientsStringGrid, &QAbstractItemView::clicked, this, &TClientsForm::ClientsStringGridClick);
    connect(&m_table, &TextTable::widthsChanged, this, &TClientsForm::applyWidths);
    // Column 0 cannot be the current cell: the sorts take their key from the current column.
    connect(ClientsStringGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid() && current.column() == ClientsTable::Number)
                    ClientsStringGrid->setCurrentIndex(current.siblingAtColumn(ClientsTable::Client));
            });
}

void TClientsForm::buildMenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    auto item = [this](const QString& name, const QString& text, void (TClientsForm::*slot)()) {
        QAction* a = PopupMenu1->addAction(text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    item(QStringLiteral("MenuItem4"), QStringLiteral("Добавить строку"), &TClientsForm::MenuItem4Click);
    item(QStringLiteral("MenuItem3"), QStringLiteral("Удалить строку"), &TClientsForm::MenuItem3Click);
    PopupMenu1->addSeparator();
    item(QStringLiteral("MenuItem6"), QStringLiteral("Проверить значения на уникальность"),
         &TClientsForm::MenuItem6Click);
    PopupMenu1->addSeparator();
    item(QStringLiteral("MenuItem1"), QStringLiteral("Сохранить изменения"), &TClientsForm::MenuItem1Click);
    PopupMenu1->addSeparator();
    item(QStringLiteral("MenuItem8"), QStringLiteral("Сортировать \"А\"->\"я\""),
         &TClientsForm::MenuItem8Click);
    item(QStringLiteral("MenuItem9"), QStringLiteral("Сортировать \"я\"->\"А\""),
         &TClientsForm::MenuItem9Click);

    connect(ClientsStringGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu1->popup(ClientsStringGrid->viewport()->mapToGlobal(p)); });
}

bool TClientsForm::ShowModal() {
    return exec() == QDialog::Accepted;
}

QString TClientsForm::selectedName() const {
    return ClientNameEdit->text();
}

QString TClientsForm::selectedAddress() const {
    return ClientAdresEdit->text();
}

void TClientsForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Each showing starts afresh. Returning from one of the window's own message boxes is not a new
    // showing and keeps the fields, so a client picked before "Проверить ..." is still picked after it.
    FormActivate();
}

void TClientsForm::FormActivate() {
    LayoutClientsTable(m_table);
    m_table.setEditing(true);
    applyWidths();
    ClientNameEdit->clear();
    ClientAdresEdit->clear();
    if (!ClientsStringGrid->currentIndex().isValid() && m_table.rows() > 1)
        ClientsStringGrid->setCurrentIndex(m_table.index(0, ClientsTable::Client));
}

void TClientsForm::applyWidths() {
    for (int c = 0; c < m_table.columns(); ++c) {
        const int w = m_table.colWidth(c);
        ClientsStringGrid->setColumnHidden(c, w == 0);
        if (w > 0) ClientsStringGrid->setColumnWidth(c, w);
    }
}

int TClientsForm::selectionTopRow() const {
    if (m_table.rows() < 2) return 0;
    int top = -1;
    for (const QModelIndex& i : ClientsStringGrid->selectionModel()->selectedIndexes())
        if (top < 0 || i.row() < top) top = i.row();
    if (top < 0) top = qMax(0, ClientsStringGrid->currentIndex().row());
    return top + 1;
}

int TClientsForm::currentColumn() const {
    const int col = ClientsStringGrid->currentIndex().column();
    return col >= ClientsTable::Client ? col : ClientsTable::Client;
}

// A cell still being typed into belongs to the table before any command reads or changes it; a click
// into the pop-up menu or on "Ок" does not by itself end the editing.
void TClientsForm::commitCellEdit() {
    const QModelIndex current = ClientsStringGrid->currentIndex();
    QWidget* editor = current.isValid() ? ClientsStringGrid->indexWidget(current) : nullptr;
    if (!editor) return;
    QMetaObject::invokeMethod(ClientsStringGrid, "commitData", Q_ARG(QWidget*, editor));
    QMetaObject::invokeMethod(ClientsStringGrid, "closeEditor", Q_ARG(QWidget*, editor),
                              Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
}

void TClientsForm::ClientsStringGridClick() {
    ClientChoice choice;
    choice.ClientName = ClientNameEdit->text();
    choice.ClientAddress = ClientAdresEdit->text();
    choice.takeRow(m_table, selectionTopRow());
    ClientNameEdit->setText(choice.ClientName);
    ClientAdresEdit->setText(choice.ClientAddress);
}

void TClientsForm::Button5Click() {
    commitCellEdit();
    ClientChoice choice;
    choice.ClientName = ClientNameEdit->text();
    choice.ClientAddress = ClientAdresEdit->text();
    if (choice.accept()) accept();
}

void TClientsForm::MenuItem4Click() {
    commitCellEdit();
    AddClientRow(m_table);
    ClientsStringGrid->scrollToBottom();
}

void TClientsForm::MenuItem3Click() {
    commitCellEdit();
    const int row = selectionTopRow();
    const QString name = m_table.cell(ClientsTable::Client, row);
    const QString address = m_table.cell(ClientsTable::Address, row);
    if (!DeleteClientRow(m_table, row, m_dialogs)) return;
    ClientChoice choice;
    choice.ClientName = ClientNameEdit->text();
    choice.ClientAddress = ClientAdresEdit->text();
    choice.dropDeleted(m_table, name, address);
    ClientNameEdit->setText(choice.ClientName);
    ClientAdresEdit->setText(choice.ClientAddress);
}

void TClientsForm::MenuItem6Click() {
    commitCellEdit();
    CheckClientsUnique(m_table, m_dialogs);
}

void TClientsForm::MenuItem1Click() {
    commitCellEdit();
    SaveClientsChanges(m_table, m_clientsPath, m_dialogs);
}

void TClientsForm::MenuItem8Click() {
    commitCellEdit();
    SortClientsTable(m_table, currentColumn(), true);
}

void TClientsForm::MenuItem9Click() {
    commitCellEdit();
    SortClientsTable(m_table, currentColumn(), false);
}
