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
class ClientsWindow;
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
class ImportWindow : public QDialog {
    Q_OBJECT
public:
    // `clientsDirectory` is the clients window's table (filled from clients.ini at start-up); `clientsWindow`
    // may be null while the program has no clients window (the commands that need it then do nothing).
    ImportWindow(const Clock& clock, Dialogs& dialogs, TextTable& clientsDirectory,
                 ClientsWindow* clientsWindow, QWidget* parent = nullptr);
    ~ImportWindow() override;

    // The folder whose dev/comN links name the serial devices of the ports.
    void setProgramFolder(const QString& folder);
    // The six wait times of the settings page.
    void setWaits(const LinkWaits& waits);
    LinkWaits waits() const;

    // Shows the window modally; Ok only when "Сохранить в БД" found the tables correct.
    ImportResult showModal();
    ImportResult result() const { return m_result; }

    ImportTables& tables() { return m_tables; }
    ProtocolLog& protocol() { return m_tables.protocol; }
    TextTable& connectList() { return m_connectList; }
    bool commandRunning() const { return m_run.isRunning(); }

public Q_SLOTS:
    // Window.
    void prepareShowing();
    void enableReadingsForSource(int page);
    void refreshComPorts();

    // Current values and device parameters.
    void startCurrentValues();
    void stopCurrentValues();
    void askMeterParameters();

    // Archive.
    void startArchiveRun();
    void stopArchiveRun();
    void rereadSelectedRow(); // "Запросить показания"

    // Main menu ("Сохранить ..." also in the pop-ups of their tables).
    void loadArchiveFile();
    void saveCurrentValues();
    void saveArchiveReadings();
    void loadConnectionList();
    void saveConnectionList();
    void saveProtocol();
    void closeWithoutAsking(); // "Выход"
    void showClients();

    // Archive table pop-up.
    void prepareArchiveMenu();
    void copyArchiveTable();
    void deleteArchiveRow();
    void clearArchiveTable();
    void showAllArchiveColumns();
    void hideCurrentArchiveColumn();

    // Current-values and device-parameter pop-ups ("Очистить значения" empties both tables).
    void copyCurrentValues();
    void copyMeterParameters();
    void clearValueTables();

    // Client-and-meter table pop-up.
    void prepareClientsMenu();
    void chooseClientFromDirectory();
    void fillClientsAutomatically();
    void copyClientsTable();
    void clearClientsTable();
    void rebuildClientsTable();

    // Protocol pop-up.
    void clearProtocol();

    // Connection list.
    void prepareConnectionListMenu();
    void markClickedConnection();
    void normalizeEditedConnection(int col, int row);
    void putComDirectTemplate(); // "COM<номер>"
    void putComModemTemplate();  // "COM<номер>; <номер. тел.>"
    void putTcpTemplate();       // "TCP/IP; <IP_адрес>:<порт>"
    void addConnectionRow();
    void deleteConnectionRow();
    void deleteAllConnectionRows();

    // Buttons.
    void saveToDatabase();
    void askAndClose(); // "Закрыть"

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
    // The pages of "Показания", in their order.
    enum ReadingsTab { CurrentValuesTab, ArchiveTab };
    // Fits a 1366x768 screen with its title bar and a task bar; "Источник данных" takes the left part.
    static constexpr QSize kInitialSize{1340, 680};
    static constexpr int kSourceWidth = 380;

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
    ClientsWindow* m_clientsWindow;
    ImportTables m_tables;
    QueuedSink m_queuedSink{m_tables, this};
    MeterRun m_run;
    QString m_programFolder;
    TextTable m_connectList;
    ReadingsSaveDialog m_saveDialog;
    QString m_protocolFileName = QStringLiteral("Протокол.txt");
    ImportResult m_result = ImportResult::Cancel;
    Run m_runKind = Run::None;
    bool m_stopAsked = false;
    // The tables went to the database: the next opening starts with empty ones.
    bool m_handedOver = false;

    QMenuBar* m_menuBar = nullptr;
    SourcePanel* m_source = nullptr;          // "Источник данных"
    ProtocolPanel* m_protocolPanel = nullptr; // "Протокол"
    QGroupBox* m_readingsGroup = nullptr;     // "Показания"
    QTabWidget* m_readingsTabs = nullptr;
    CurrentValuesPage* m_current = nullptr; // "Текущие показания"
    ArchivePage* m_archive = nullptr;       // "Показания из архива"

    QMenu* m_archiveMenu = nullptr;
    QMenu* m_currentValuesMenu = nullptr;
    QMenu* m_meterParametersMenu = nullptr;
    QMenu* m_clientsMenu = nullptr;
    QMenu* m_protocolMenu = nullptr;
    QMenu* m_connectionListMenu = nullptr;
    QAction* m_loadArchiveFileAction = nullptr;
    QAction* m_loadConnectionListAction = nullptr;
    QAction* m_rereadRowAction = nullptr;
    QAction* m_deleteArchiveRowAction = nullptr;
    QAction* m_clearArchiveAction = nullptr;
    QAction* m_clearCurrentValuesAction = nullptr;
    QAction* m_clearMeterParametersAction = nullptr;
    QAction* m_chooseClientAction = nullptr;
    QAction* m_fillClientsAction = nullptr;
    QAction* m_askMeterParametersAction = nullptr;
    QAction* m_clearClientsAction = nullptr;
    QAction* m_rebuildClientsAction = nullptr;
    QAction* m_connectionValueAction = nullptr; // "Значение"
    QAction* m_connectionValueSeparator = nullptr;
    QAction* m_addConnectionRowAction = nullptr;
    QAction* m_deleteConnectionRowAction = nullptr;
    QAction* m_deleteAllConnectionRowsAction = nullptr;
};
