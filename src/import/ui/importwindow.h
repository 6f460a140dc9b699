#pragma once

#include "archivecheck.h"
#include "connectionsource.h"
#include "importtables.h"
#include "linkwaits.h"
#include "meterrun.h"
#include "pollsession.h"
#include "queuedsink.h"
#include "readingssave.h"
#include "texttable.h"

#include <QDialog>

class ArchivePage;
class Clock;
class CurrentValuesPage;
class Dialogs;
class ProtocolPanel;
class SourcePanel;
class TClientsForm;
class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class QToolButton;

// The import window "Импорт данных": the operator chooses links, polls meters for current values and
// archive readings, completes the client data and hands the archive table to the database.
//
// The meter commands run in a MeterSession on a worker thread (MeterRun), one command at a time; this window
// reads its controls into a list of links and an ArchivePeriod, disables every other meter command and
// every command that changes a table being filled while one runs, and shows the four result tables, the
// connection list and the protocol, which the engine fills through a QueuedSink. One window lives for the
// whole program run and is only shown and hidden; its tables keep their rows from one opening to the next
// until they have been handed to the database.
class TForm2 : public QDialog {
    Q_OBJECT
public:
    // `clientsDirectory` is the clients window's table (filled from clients.ini at start-up); `clientsForm`
    // may be null while the program has no clients window (the commands that need it then do nothing).
    TForm2(const Clock& clock, Dialogs& dialogs, TextTable& clientsDirectory, TClientsForm* clientsForm,
           QWidget* parent = nullptr);
    ~TForm2() override;

    // The folder whose dev/comN links name the serial devices of the ports.
    void setProgramFolder(const QString& folder);
    // The six wait times of the settings page.
    void setWaits(const LinkWaits& waits);
    LinkWaits waits() const;

    // Shows the window modally; Ok only when "Сохранить в БД" found the tables correct.
    ImportResult ShowModal();
    ImportResult result() const { return m_result; }

    ImportTables& tables() { return m_tables; }
    ProtocolLog& protocol() { return m_tables.protocol; }
    TextTable& connectList() { return m_connectList; }
    // The command running on the worker thread (tests wait for it and set its link clocks).
    MeterRun& meterRun() { return m_run; }
    MeterLink::Clocks& linkClocks() { return m_linkClocks; }
    bool commandRunning() const { return m_run.isRunning(); }

public Q_SLOTS:
    // Window.
    void FormShow();
    void PageControl2Change(int page);
    void SpeedButton1Click();
    void RefreshComPortList();

    // Current values and device parameters.
    void StartGetCurParamsButtonClick();
    void StopGetCurParamsButtonClick();
    void AskPriborParamsMenuItemClick();

    // Archive.
    void StartGetArchButtonClick();
    void StopGetArchButtonClick();
    void MenuItem28Click(); // "Запросить показания": re-read the selected row

    // Main menu.
    void LoadDateMenuItemClick();
    void MenuItem9Click();  // "Сохранить текущие показания"
    void MenuItem17Click(); // "Сохранить архивные показания"
    void OpenConnectMenuItemClick();
    void SaveConnectListMenuItemClick();
    void SaveProtokolMenuItemClick();
    void ExitMenuItemClick();
    void ShowClientsMenuItemClick();

    // Archive table pop-up.
    void ArchMeasuringPopupMenuPopup();
    void MenuItem11Click(); // save to a file
    void MenuItem15Click(); // copy to the clipboard
    void MenuItem16Click(); // delete the row
    void MenuItem7Click();  // clear the table
    void MenuItem21Click(); // show all columns
    void MenuItem22Click(); // hide the current column

    // Current-values and device-parameter pop-ups.
    void MenuItem13Click(); // save the current values to a file
    void MenuItem14Click(); // copy the current values
    void MenuItem27Click(); // clear values
    void MenuItem24Click(); // copy the device parameters
    void MenuItem35Click(); // clear values

    // Client-and-meter table pop-up.
    void ClientsPopupMenuPopup();
    void SelectClientFromListMenuItemClick();
    void AutoSetClientsMenuItemClick();
    void MenuItem25Click(); // copy to the clipboard
    void ClientAndPriborMenuItemClick();
    void MakeClientAndPriborMenuItemClick();

    // Protocol pop-up.
    void MenuItem31Click(); // save the protocol
    void MenuItem32Click(); // clear the protocol

    // Connection list.
    void ConnectListPopupMenuPopup();
    void ConnectStringGridClick();
    void ConnectStringGridEditingDone(int col, int row);
    void MenuItem42Click(); // "COM<номер>"
    void MenuItem43Click(); // "COM<номер>; <номер. тел.>"
    void MenuItem41Click(); // "TCP/IP; <IP_адрес>:<порт>"
    void AddRowMenuItemClick();
    void DelRowMenuItemClick();
    void DelAllRowMenuItemClick();
    void LoadListMenuItemClick();
    void SaveListMenuItemClick();

    // Buttons.
    void SaveDBButtonClick();
    void Button6Click(); // "Закрыть"

public:
    // Ends the window with `result` unless a poll is running (then the operator is told why not).
    void finish(ImportResult result);
    void done(int code) override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Run { None, Current, Archive, DeviceParams, Reread };

    void buildLayout();
    void buildMenus();
    // The links of the source page; nothing (the error shown) when a number does not convert.
    std::optional<QList<MeterConnection>> sourceLinks(bool onlyMarked);
    bool startCommand(Run kind, MeterRun::Command command);
    void commandEnded();
    // Enables the commands a running command allows and disables the others.
    void showCommandStates();
    void copyToClipboard(const TextTable& table);
    int topRow(QTableView* view) const;
    int leftColumn(QTableView* view) const;
    void switchEditing(QTableView* view);

    const Clock& m_clock;
    Dialogs& m_dialogs;
    TextTable& m_clientsDirectory;
    TClientsForm* m_clientsForm;
    ImportTables m_tables;
    QueuedSink m_queuedSink{m_tables, this};
    MeterRun m_run;
    MeterLink::Clocks m_linkClocks;
    QString m_programFolder;
    TextTable m_connectList;
    ReadingsSaveDialog m_saveDialog;
    QString m_protocolFileName = QStringLiteral("Протокол.txt");
    ImportResult m_result = ImportResult::Cancel;
    Run m_runKind = Run::None;
    bool m_stopAsked = false;
    // The tables went to the database: the next opening starts with empty ones.
    bool m_handedOver = false;

    QMenuBar* MainMenu1 = nullptr;
    SourcePanel* m_source = nullptr;          // "Источник данных"
    ProtocolPanel* m_protocolPanel = nullptr; // "Протокол"
    QGroupBox* GroupBox5 = nullptr;           // "Показания"
    QTabWidget* PageControl1 = nullptr;
    CurrentValuesPage* m_current = nullptr; // "Текущие показания"
    ArchivePage* m_archive = nullptr;       // "Показания из архива"

    QMenu* ArchMeasuringPopupMenu = nullptr;
    QMenu* CurMeasuringPopupMenu = nullptr;
    QMenu* PriborPopupMenu = nullptr;
    QMenu* ClientsPopupMenu = nullptr;
    QMenu* ProtokolPopupMenu = nullptr;
    QMenu* ConnectListPopupMenu = nullptr;
    QAction* LoadDateMenuItem = nullptr;
    QAction* OpenConnectMenuItem = nullptr;
    QAction* ExitMenuItem = nullptr;
    QAction* MenuItem28 = nullptr;
    QAction* MenuItem16 = nullptr;
    QAction* MenuItem7 = nullptr;
    QAction* MenuItem27 = nullptr;
    QAction* MenuItem35 = nullptr;
    QAction* SelectClientFromListMenuItem = nullptr;
    QAction* AutoSetClientsMenuItem = nullptr;
    QAction* AskPriborParamsMenuItem = nullptr;
    QAction* ClientAndPriborMenuItem = nullptr;
    QAction* MakeClientAndPriborMenuItem = nullptr;
    QAction* ValueMenuItem = nullptr; // "Значение"
    QAction* ValueSeparator = nullptr;
    QAction* AddRowMenuItem = nullptr;
    QAction* DelRowMenuItem = nullptr;
    QAction* DelAllRowMenuItem = nullptr;
};
