#pragma once

#include "archivecheck.h"
#include "linkwaits.h"
#include "pollsession.h"
#include "pump.h"
#include "readingssave.h"
#include "texttable.h"

#include <QDialog>

class Clock;
class Dialogs;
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

// While an exchange waits for the meter the window only repaints: no click, key or timer tick is handled
// until the next fixed point of the command.
class RepaintPump : public Pump {
public:
    void pump() override;
};

// At the fixed points of a command every pending event runs; this is where a click on "Стоп" lands.
class FixedPointPump : public Pump {
public:
    void pump() override;
};

// The import window "Импорт данных": the operator chooses links, polls meters for current values and
// archive readings, completes the client data and hands the archive table to the database.
//
// The meter commands run in MeterSession; this window reads its controls into a ConnectionSource and an
// ArchivePeriod, enables and disables its controls around a run, and shows the four result tables, the
// connection list and the protocol. One window lives for the whole program run and is only shown and
// hidden; each showing starts with empty result tables (the connection list keeps its rows).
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

    MeterSession& session() { return *m_session; }
    ImportTables& tables() { return m_session->tables(); }
    TextTable& connectList() { return m_connectList; }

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
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Run { None, Current, Archive };

    void buildLayout();
    QWidget* buildSourceBox();
    QWidget* buildProtocolBox();
    QWidget* buildCurrentPage();
    QWidget* buildArchivePage();
    void buildMenus();
    QTableView* gridView(const QString& name, TextTable& table, QWidget* parent);
    void showWidths(QTableView* view, TextTable& table);

    ConnectionSource source() const;
    ArchivePeriod period() const;
    void showConversionError(const QString& error);
    void runStarted();
    void runFinished();
    void archiveMoment(const QString& momentText);
    void protocolLine(const QString& line);
    void updateProgress();
    void copyToClipboard(const TextTable& table);
    int topRow(QTableView* view) const;
    int leftColumn(QTableView* view) const;
    void switchEditing(QTableView* view);

    const Clock& m_clock;
    Dialogs& m_dialogs;
    TextTable& m_clientsDirectory;
    TClientsForm* m_clientsForm;
    RepaintPump m_waitPump;
    FixedPointPump m_fixedPump;
    MeterSession* m_session = nullptr;
    TextTable m_connectList;
    ReadingsSaveDialog m_saveDialog;
    QString m_protocolFileName = QStringLiteral("Протокол.txt");
    ImportResult m_result = ImportResult::Cancel;
    Run m_run = Run::None;

    // Progress of an archive run: moments of the period per link, and the link being read.
    int m_plannedPerLink = 0;
    int m_links = 0;
    int m_linksDone = 0;
    int m_doneInLink = 0;
    int m_lastMomentIndex = -1;
    qint64 m_lastMoment = 0; // the period's last moment, in minutes
    int m_step = 60;

    QMenuBar* MainMenu1 = nullptr;
    QGroupBox* GroupBox1 = nullptr; // "Источник данных"
    QTabWidget* PageControl2 = nullptr;
    QComboBox* COMportComboBox = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QSpinBox* NumPriborSpinEdit = nullptr;
    QCheckBox* ModemCheckBox = nullptr;
    QLineEdit* MaskEdit1 = nullptr;
    QCheckBox* COM_ReversCheckBox = nullptr;
    QLineEdit* ServerIPEdit = nullptr;
    QLineEdit* ServerPortEdit = nullptr;
    QSpinBox* NumPriborSpinEdit1 = nullptr;
    QCheckBox* TCP_ReversCheckBox = nullptr;
    QTableView* ConnectStringGrid = nullptr;
    QSpinBox* TimeCOM1_SpinEdit = nullptr;
    QSpinBox* TimeCOM2_SpinEdit = nullptr;
    QSpinBox* TimeModem1_SpinEdit = nullptr;
    QSpinBox* TimeModem2_SpinEdit = nullptr;
    QSpinBox* TimeTCP1_SpinEdit = nullptr;
    QSpinBox* TimeTCP2_SpinEdit = nullptr;
    QGroupBox* GroupBox2 = nullptr; // "Протокол"
    QCheckBox* ClearProtokolCheckBox = nullptr;
    QPlainTextEdit* ProtokolMemo = nullptr;

    QGroupBox* GroupBox5 = nullptr; // "Показания"
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr; // "Текущие показания"
    QWidget* TabSheet2 = nullptr; // "Показания из архива"
    QPushButton* StartGetCurParamsButton = nullptr;
    QPushButton* StopGetCurParamsButton = nullptr;
    QWidget* Panel12 = nullptr;
    QCheckBox* MultiAskCurParamsCheckBox = nullptr;
    QSpinBox* AskTimeSpinEdit = nullptr;
    QTableView* PriborParameterStringGrid = nullptr;
    QTableView* CurParameterStringGrid = nullptr;

    QPushButton* StartGetArchButton = nullptr;
    QPushButton* StopGetArchButton = nullptr;
    QProgressBar* ArchProgressBar = nullptr;
    QLabel* ArchProgressLabel = nullptr;
    QWidget* Panel13 = nullptr;
    QDateEdit* StartDateEdit = nullptr;
    QSpinBox* StartTimeHSpinEdit = nullptr;
    QDateEdit* StopDateEdit = nullptr;
    QSpinBox* StopTimeHSpinEdit = nullptr;
    QRadioButton* AskDayRadioButton = nullptr;
    QRadioButton* AskHourRadioButton = nullptr;
    QCheckBox* NewAskCheckBox = nullptr;
    QCheckBox* ExcRepeatReqCheckBox = nullptr;
    QTableView* ClientAndPriborStringGrid = nullptr;
    QTableView* ImportMeasuringStringGrid = nullptr;
    QWidget* Panel5 = nullptr;
    QPushButton* SaveDBButton = nullptr;
    QPushButton* Button6 = nullptr;

    QMenu* ArchMeasuringPopupMenu = nullptr;
    QMenu* CurMeasuringPopupMenu = nullptr;
    QMenu* PriborPopupMenu = nullptr;
    QMenu* ClientsPopupMenu = nullptr;
    QMenu* ProtokolPopupMenu = nullptr;
    QMenu* ConnectListPopupMenu = nullptr;
    QAction* MenuItem16 = nullptr;
    QAction* MenuItem7 = nullptr;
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
