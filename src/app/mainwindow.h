#pragma once

#include "databasefile.h"
#include "metertable.h"
#include "programpaths.h"
#include "readingssave.h"
#include "readingstablemodel.h"
#include "settings.h"
#include "texttable.h"

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>

class Clock;
class Dialogs;
class Shell;
class ImportWindow;
class ClientsWindow;
class ChartWindow;
class GapsWindow;
class SharedDatabaseFile;
class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QMenu;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class QToolButton;
class QLabel;
class QProgressBar;
struct WorkProgress;

// The busy cursor over the whole program while a command that can take a while on a large database
// runs on the window's thread (load, refresh, search, fitting, export, deletion, save).
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// The main window: the meter list on the left, the readings of the chosen meter on the right, the
// database, settings, report and help commands in the menu. Object names of the controls and the names
// of the handler slots are those the operator's documentation and the tests use.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    TForm1(const QString& programFolder, Dialogs& dialogs, Shell& shell, const Clock& clock,
           QWidget* parent = nullptr);
    ~TForm1() override;

    static constexpr int kReadingColumns = ReadingsTableModel::kColumns;

    // State the other windows and the tests read.
    const ProgramPaths& paths() const { return m_paths; }
    DatabaseStore& store() { return *m_store; }
    bool started() const { return Started; }
    AppSettings& settings() { return m_settings; }
    const MeterSelection& selection() const { return m_selection; }
    int CurrentReadingRow() const { return m_readings->currentReadingRow(); }
    int readingColumnWidth(int col) const { return m_readingWidths[size_t(col)]; }
    const std::array<int, kReadingColumns>& SavedColumnWidths() const { return m_savedWidths; }
    ReadingsTableModel& readingsModel() { return *m_readings; }
    TextTable& meterTable() { return *m_meterTable; }
    // The clients directory (the clients window's table), filled at start-up.
    TextTable& clientsTable() { return *m_clientsTable; }
    // The clients window that edits that table; created by main() after this window (none in tests
    // that build the main window alone).
    ClientsWindow* clientsWindow() const { return m_clientsWindow; }
    void setClientsWindow(ClientsWindow* form) { m_clientsWindow = form; }

    // The import command: runs the import window and merges what it hands over; true when the database
    // changed.
    std::function<bool(TForm1&)> importCommand;
    // Shows the import window `form` (made on first use) and merges its archive table when it ends with
    // OK, asking about readings already present; true when it did.
    bool MergeImportedReadings(QPointer<ImportWindow>& form);
    // Ends the program without asking about unsaved changes.
    std::function<void()> terminateRequest;
    // Asks the question about unsaved changes; false keeps the window open.
    bool FormCloseQuery();

    // Consumption charts (one window per meter) and the gaps table window.
    QList<ChartWindow*> chartWindows() const;
    GapsWindow* gapsWindow() const;
    // Chooses the meter of this client and number in the meter list, as a click on its row does; false
    // when the list does not show it.
    bool selectMeter(const QString& client, const QString& meter);
    // Whether a long command runs in the background now (its commands are disabled meanwhile).
    bool busy() const { return m_busy; }
    // Whether the start-up has ended and the window takes input.
    bool ready() const { return Started && m_ready && !m_busy; }

Q_SIGNALS:
    // While the database file is read: bytes read, bytes in all, readings so far.
    void databaseLoadProgress(qint64 done, qint64 total, int readings);

public Q_SLOTS:
    void FormActivate();
    void FormDestroy();

    // Main menu.
    void ImportDataMenuItemClick();
    void ExitMenuItemClick();
    void LoadBDfromFileMenuItemClick();
    void SaveBDtoFileMenuItemClick();
    void ClearBDinMemoryMenuItemClick();
    void ShowBackupFoldreMenuItemClick();
    void SaveReport1MenuItemClick();
    void SaveReport2MenuItemClick();
    void ShowTemplateFolderMenuItemClick();
    void HelpMenuItemClick();
    void AboutMenuItemClick();
    void OpenWevSiteMenuItemClick();

    // Meter list.
    void FilterCheckBoxChange();
    void ApplyListSettings();
    void FilterCheckBoxClick();
    void ClientsStringGridClick();
    void GroupBox1DblClick();
    void GroupBox3DblClick();
    void ClientsPopupMenuPopup();
    void MenuItem7Click();
    void DelPriborMenuItemClick();

    // Readings table.
    void RefreshReadingsTable();
    void MarkReadingRow(int row);
    void MeasuringStringGridClick();
    void StartDateEditChange();
    void StartTimeSpinEditChange();
    void StopDateEditChange();
    void StopTimeSpinEditChange();
    void FilterByDateCheckBoxChange();
    void ShowByHourRadioButtonChange();
    void ShowByDayRadioButtonChange();
    void ColNamesCheckGroupItemClick(int item);
    void SpeedButton1Click();
    void SpeedButton2Click();
    void MenuItem6Click();
    void MenuItem9Click();
    void MenuItem18Click();
    void MenuItem13Click();
    void ChartMenuItemClick();
    void GapsMenuItemClick();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    void buildMenus();
    void connectHandlers();
    void setupReadingsTable();
    void setupMeterTable();
    void applyMeterWidths();
    void setReadingColumnWidth(int col, int width);
    void fitColumnsToTitles();

    void LoadDatabase();
    // Says in the status line what the window does now (nothing: clears it).
    void showStep(const QString& text);
    // Writes the database file (after a backup when asked) under the folder lock, first taking in what
    // another program added to the file since it was loaded or saved here. False when not written.
    bool SaveSharedDatabase(bool backupFirst);
    void FillMeterTable();
    void MarkSelectedMeter();
    void FillReadingsTable(const QString& client, const QString& meter, const ReadingPeriod& period,
                           bool byDay);
    void ApplyColumnVisibility();
    void fitRowNumbers();
    // Runs `work` on a thread of the global QThreadPool while this window keeps painting and answering,
    // and returns when it has ended. Meanwhile the commands of every window are disabled; after half a
    // second the status line shows `what` with the progress and, when `stoppable`, "Прервать", which
    // sets `progress.stop`.
    void runInBackground(const QString& what, WorkProgress& progress, bool stoppable,
                         const std::function<void()>& work);
    void FindInReadings(bool upwards);
    void FitReadingColumns(bool currentOnly);
    void SaveTableCommand(const TableSource& table, const QString& title);
    void runReport(int form);
    void readSettingsIntoControls();
    void takeSettingsFromControls();
    void periodControlChanged(QWidget* control);
    int meterGridRow() const;
    // Makes the row of `grid` under `pos` (viewport coordinates) the chosen one, as a click on it does.
    void chooseRowAt(QTableView* grid, const QPoint& pos);
    int readingGridRow() const;
    bool foldGroup(QGroupBox* group, QWidget* content, const QString& name);
    void addChartMenuItems(QMenu* report);
    ReadingPeriod tablePeriod() const;
    void followCharts();

    ProgramPaths m_paths;
    Dialogs& m_dialogs;
    Shell& m_shell;
    const Clock& m_clock;
    std::unique_ptr<DatabaseStore> m_store;
    std::unique_ptr<SharedDatabaseFile> m_diskFile;
    // How long a save waits for another writer of the database (a trlctl import) to finish.
    static constexpr int kSaveLockWaitMs = 10000;
    AppSettings m_settings;
    MeterSelection m_selection;
    bool Started = false;
    bool m_destroyed = false;
    bool m_terminating = false;
    bool m_busy = false;
    bool m_ready = false;
    WorkProgress* m_work = nullptr; // the stoppable work running now
    std::array<int, kReadingColumns> m_readingWidths{};
    std::array<int, kReadingColumns> m_savedWidths{};
    TableSaveDialog m_tableSaveDialog{QStringLiteral("Данные_таблицы"), 1, false};

    TextTable* m_meterTable = nullptr;
    TextTable* m_clientsTable = nullptr;
    ClientsWindow* m_clientsWindow = nullptr;
    ReadingsTableModel* m_readings = nullptr;

    // Controls.
    QGroupBox* GroupBox1 = nullptr; // "[-] Фильтр"
    QWidget* m_filterContent = nullptr;
    QCheckBox* FilterCheckBox = nullptr;
    QLineEdit* FilterEdit = nullptr;
    QComboBox* FilterComboBox = nullptr;
    QGroupBox* GroupBox3 = nullptr; // "[-] Сортировка"
    QWidget* m_sortContent = nullptr;
    QRadioButton* NotSortRadioButton = nullptr;
    QRadioButton* DirectSortRadioButton = nullptr;
    QRadioButton* ReversSortRadioButton = nullptr;
    QComboBox* SortComboBox = nullptr;
    QTableView* ClientsStringGrid = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QDateEdit* StartDateEdit = nullptr;
    QDateEdit* StopDateEdit = nullptr;
    QSpinBox* StartTimeSpinEdit = nullptr;
    QSpinBox* StopTimeSpinEdit = nullptr;
    QCheckBox* FilterByDateCheckBox = nullptr;
    QRadioButton* ShowByHourRadioButton = nullptr;
    QRadioButton* ShowByDayRadioButton = nullptr;
    QGroupBox* ColNamesCheckGroup = nullptr;
    QList<QCheckBox*> m_columnChecks;
    QLineEdit* FindStrEdit = nullptr;
    QComboBox* FindStrComboBox = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QTableView* MeasuringStringGrid = nullptr;

    QAction* SaveReport1MenuItem = nullptr;
    QAction* SaveReport2MenuItem = nullptr;
    QMenu* MeasuringPopupMenu = nullptr;
    QMenu* ClientsPopupMenu = nullptr;
    QAction* SeparatorMenuItem1 = nullptr;
    QAction* DelPriborMenuItem = nullptr;

    QList<QPointer<ChartWindow>> m_charts;
    QPointer<GapsWindow> m_gapsWindow;
};
