#pragma once

#include <QDialog>
#include <QString>

class Dialogs;
class QAction;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class TextTable;

// The clients window "Клиенты": the clients directory in a table the operator edits in place, the
// directory's commands in the table's pop-up menu, and the row "Выбор:" with a client's name and
// address to hand back.
//
// The window does not own the directory: it shows and edits the table it is given, which is the main
// window's clients table (TForm1::clientsTable(), filled from clients.ini at start-up). The import
// window fills clients by meter number from that same table, so an edit made here is seen there at
// once, whichever way this window is left. Only "Сохранить изменения" writes clients.ini.
//
// One window lives for the whole run (created in main() after the main window, reachable through
// TForm1::clientsForm()); it is only shown and hidden, and keeps its table between showings.
//
// How the import window uses it:
//
//     // "Список клиентов": just show the directory.
//     clientsForm.ShowModal();
//
//     // "Выбрать клиента из списка": take the chosen client back.
//     if (clientsForm.ShowModal()) {
//         table.setCell(0, row, clientsForm.selectedName());
//         table.setCell(1, row, clientsForm.selectedAddress());
//     }
//
// ShowModal() returns true only when the operator pressed "Ок" with both fields filled; "Отмена", the
// close button and Esc give false. Each showing starts with both fields empty.
class TClientsForm : public QDialog {
    Q_OBJECT
public:
    // `table` is the clients directory, `clientsPath` the clients.ini the window saves to, `dialogs`
    // answers the window's questions and shows its messages.
    TClientsForm(TextTable& table, const QString& clientsPath, Dialogs& dialogs, QWidget* parent = nullptr);

    // Shows the window modally and waits; true when it ended with "Ок".
    bool ShowModal();
    // The two fields of the row "Выбор:" as the window left them (read them after ShowModal()).
    QString selectedName() const;    // ClientNameEdit
    QString selectedAddress() const; // ClientAdresEdit

    TextTable& table() const { return m_table; }
    // The data row (1..) at the top of the table's selection, 0 when the table has no data row.
    int selectionTopRow() const;

public Q_SLOTS:
    void FormActivate();
    void ClientsStringGridClick();
    void Button5Click();   // "Ок"
    void MenuItem4Click(); // "Добавить строку"
    void MenuItem3Click(); // "Удалить строку"
    void MenuItem6Click(); // "Проверить значения на уникальность"
    void MenuItem1Click(); // "Сохранить изменения"
    void MenuItem8Click(); // sort ascending by the current column
    void MenuItem9Click(); // sort descending by the current column

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildLayout();
    void buildMenu();
    void applyWidths();
    void commitCellEdit();
    int currentColumn() const;

    TextTable& m_table;
    QString m_clientsPath;
    Dialogs& m_dialogs;

    QGroupBox* GroupBox1 = nullptr; // "Список клиентов"
    QTableView* ClientsStringGrid = nullptr;
    QLineEdit* ClientNameEdit = nullptr;
    QLineEdit* ClientAdresEdit = nullptr;
    QPushButton* Button5 = nullptr; // "Ок"
    QPushButton* Button6 = nullptr; // "Отмена"
    QMenu* PopupMenu1 = nullptr;
};
