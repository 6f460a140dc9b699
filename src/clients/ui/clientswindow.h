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
// window's clients table (MainWindow::clientsTable(), filled from clients.ini at start-up). The import
// window fills clients by meter number from that same table, so an edit made here is seen there at
// once, whichever way this window is left. Only "Сохранить изменения" writes clients.ini.
//
// One window lives for the whole run (created in main() after the main window, reachable through
// MainWindow::clientsWindow()); it is only shown and hidden, and keeps its table between showings.
//
// How the import window uses it:
//
//     // "Список клиентов": just show the directory.
//     clientsWindow.showModal();
//
//     // "Выбрать клиента из списка": take the chosen client back.
//     if (clientsWindow.showModal()) {
//         table.setCell(0, row, clientsWindow.selectedName());
//         table.setCell(1, row, clientsWindow.selectedAddress());
//     }
//
// showModal() returns true only when the operator pressed "Ок" with both fields filled; "Отмена", the
// close button and Esc give false. Each showing starts with both fields empty.
class ClientsWindow : public QDialog {
    Q_OBJECT
public:
    // `table` is the clients directory, `clientsPath` the clients.ini the window saves to, `dialogs`
    // answers the window's questions and shows its messages.
    ClientsWindow(TextTable& table, const QString& clientsPath, Dialogs& dialogs, QWidget* parent = nullptr);

    // Shows the window modally and waits; true when it ended with "Ок".
    bool showModal();
    // The two fields of the row "Выбор:" as the window left them (read them after showModal()).
    QString selectedName() const;
    QString selectedAddress() const;

public Q_SLOTS:
    void prepareShowing();
    void takeClickedClient();
    void acceptChoice();   // "Ок"
    void addClient();      // "Добавить строку"
    void deleteClient();   // "Удалить строку"
    void checkUnique();    // "Проверить значения на уникальность"
    void saveChanges();    // "Сохранить изменения"
    void sortAscending();  // sort ascending by the current column
    void sortDescending(); // sort descending by the current column

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildLayout();
    void buildMenu();
    void applyWidths();
    void commitCellEdit();
    int currentColumn() const;
    // The data row (1..) at the top of the table's selection, 0 when the table has no data row.
    int selectionTopRow() const;

    TextTable& m_table;
    QString m_clientsPath;
    Dialogs& m_dialogs;

    QGroupBox* m_directoryGroup = nullptr; // "Список клиентов"
    QTableView* m_clientsTable = nullptr;
    QLineEdit* m_nameEdit = nullptr;
    QLineEdit* m_addressEdit = nullptr;
    QPushButton* m_okButton = nullptr;     // "Ок"
    QPushButton* m_cancelButton = nullptr; // "Отмена"
    QMenu* m_clientsMenu = nullptr;
};
