#pragma once

#include <QDialog>
#include <QString>

class Dialogs;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The window "Хранилище показаний": where the readings are kept, the program's database file or a
// PostgreSQL server named by its connection string. "Проверить" connects and says what it found (the
// server and the readings) or why it could not; "Ок" checks the server the same way, writes the choice
// to store.ini and ends the window, so that the main window switches to it. A connection string that
// holds a password is refused: the password belongs in ~/.pgpass or PGPASSWORD, never in our files.
class StoreDialog : public QDialog {
    Q_OBJECT
public:
    // `choicePath` is the store.ini the choice is written to.
    StoreDialog(const QString& choicePath, Dialogs& dialogs, QWidget* parent = nullptr);

    // Shows `conninfo` (empty: the file store) as the current choice.
    void setChoice(const QString& conninfo);
    // The choice as the window left it: the connection string, empty for the file store.
    QString choice() const;
    // What the last check said.
    QString checkText() const;
    // Shows the window modally; true when it ended with "Ок" and the choice was written.
    bool showModal();

public Q_SLOTS:
    bool check();        // "Проверить"
    void acceptChoice(); // "Ок"

private:
    void shadeServerFields();

    QString m_choicePath;
    Dialogs& m_dialogs;
    QRadioButton* m_fileStore = nullptr;
    QRadioButton* m_serverStore = nullptr;
    QLineEdit* m_conninfoEdit = nullptr;
    QPushButton* m_checkButton = nullptr;
    QLabel* m_checkResult = nullptr;
};
