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
#include <QRgb>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class Dialogs;
class Shell;
class ImportWindow;
class ClientsWindow;
class ChartWindow;
class GapsWindow;
class SharedDatabaseFile;
class StoreLink;
class PgConnection;
struct PgError;
struct ReadingScope;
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
// database, settings, report and help commands in the menu. The tests find the controls and menu
// commands by their object names, which match the members that hold them.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(const QString& programFolder, Dialogs& dialogs, Shell& shell, const Clock& clock,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    static constexpr int kReadingColumns = ReadingsTableModel::kColumns;

    // State the other windows and the tests read.
    const ProgramPaths& paths() const { return m_paths; }
    DatabaseStore& store() { return *m_store; }
    bool started() const { return m_started; }
    AppSettings& settings() { return m_settings; }
    const MeterSelection& selection() const { return m_selection; }
    int currentReadingRow() const { return m_readings->currentReadingRow(); }
    int readingColumnWidth(int col) const { return m_readingWidths[size_t(col)]; }
    const std::array<int, kReadingColumns>& savedColumnWidths() const { return m_savedWidths; }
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
    std::function<bool(MainWindow&)> importCommand;
    // Shows the import window `form` (made on first use) and merges its archive table when it ends with
    // OK, asking about readings already present; true when it did.
    bool mergeImportedReadings(QPointer<ImportWindow>& form);
    // Merges the import window's archive table (with its client-and-meter table) into the database or
    // the store, asking about readings already there; true when merged.
    bool handOverImport(const TableSource& archive, const TableSource& clientMeters);
    // Works on the PostgreSQL store of `conninfo`, or on the file store when it is empty. Before the
    // start-up it only takes the choice; after it, the window switches to that store (asking first about
    // unsaved changes of the file store) and fills its tables from it. False when the operator kept the
    // window where it was.
    bool useStore(const QString& conninfo);
    // Whether the window works on a PostgreSQL store, and that store's connection string.
    bool onStore() const { return m_link != nullptr; }
    QString storeConninfo() const;
    // "Хранилище показаний...": shows the store window; on "Ок" the choice is written and the window
    // switches to it. Replaceable for tests; true when the store changed.
    std::function<bool(MainWindow&)> storeCommand;
    // Ends the program without asking about unsaved changes.
    std::function<void()> terminateRequest;
    // Asks the question about unsaved changes; false keeps the window open.
    bool confirmClose();

    // Consumption charts (one window per meter) and the gaps table window.
    QList<ChartWindow*> chartWindows() const;
    GapsWindow* gapsWindow() const;
    // Chooses the meter of this client and number in the meter list, as a click on its row does; false
    // when the list does not show it.
    bool selectMeter(const QString& client, const QString& meter);
    // Whether a long command runs in the background now (its commands are disabled meanwhile).
    bool busy() const { return m_busy; }
    // Whether the start-up has ended and the window takes input.
    bool ready() const { return m_started && m_ready && !m_busy; }

Q_SIGNALS:
    // While the database file is read: bytes read, bytes in all, readings so far.
    void databaseLoadProgress(qint64 done, qint64 total, int readings);

public Q_SLOTS:
    void startUp();
    void shutDown();

    // Main menu.
    void importData();
    void exitProgram();
    void reloadDatabase();
    void saveDatabase();
    void clearDatabase();
    void openBackupFolder();
    void chooseStore();
    void saveReportForm1();
    void saveReportForm2();
    void openTemplateFolder();
    void openHelp();
    void showAbout();
    void openWebSite();

    // Meter list.
    void applyListSettings();
    void shadeFilterFields();
    void chooseMeterRow();
    void toggleFilterGroup();
    void toggleSortGroup();
    void prepareMetersMenu();
    void saveMeterTable();
    void deleteChosenMeter();

    // Readings table.
    void refreshReadingsTable();
    void markReadingRow(int row);
    void chooseReadingRow();
    void periodOnToggled();
    void byHourToggled();
    void byDayToggled();
    void columnChoiceClicked(int item);
    void findPrevious();
    void findNext();
    void saveReadingsTable();
    void deleteChosenReading();
    void fitCurrentColumn();
    void fitAllColumns();
    void showChart();
    void showGaps();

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

    void loadDatabase();

    // The window on a PostgreSQL store (mainwindow_store.cpp). Each load runs in the background and
    // says a failure as the window's other errors are said; the tables keep nothing half-loaded.
    void applyStoreMode();
    void startOnStore();
    // The meter list of the store by the list's filter; false when it could not be read.
    bool fetchStoreMeters();
    // Loads what the table needs for this choice (unless it holds it already) and shows it.
    void showStoreReadings(const QString& client, const QString& meter, const ReadingPeriod& period,
                           bool byDay);
    // The all-meters table without a period: the next readings in time order, at least `rows` of them
    // unless the store has no more.
    bool fetchStorePages(int rows);
    // Loads the readings of `scope` with what their increments need, and when asked the newest reading
    // of the whole store; false with the error shown.
    bool loadStoreReadings(const ReadingScope& scope, TDataBD& into, std::optional<qint64>* newest = nullptr);
    // A read of the store off the window's thread ("Чтение показаний..."); the readings it left out for a
    // time that is no time are named in the status line.
    bool readStore(const std::function<bool(PgConnection&, PgError&, QStringList& warnings)>& read);
    void storeTableScrolled();
    // "Обновить" on a store: the meter list and the table as the store holds them now, the chosen meter
    // kept chosen.
    void refreshFromStore();
    void deleteStoredMeter();
    void deleteStoredReading();
    bool mergeIntoStore(const TDataBD& imported);
    void showStoreError(const PgError& error);
    // Runs `work` with the store's connection in the background; false with the error shown when there
    // is no connection or the work fails.
    bool runOnStore(const QString& what, const std::function<bool(PgConnection&, PgError&)>& work);
    // Says in the status line what the window does now (nothing: clears it).
    void showStep(const QString& text);
    // Writes the database file (after a backup when asked) under the folder lock, first taking in what
    // another program added to the file since it was loaded or saved here. False when not written.
    bool saveSharedDatabase(bool backupFirst);
    void fillMeterTable();
    void markSelectedMeter();
    void fillReadingsTable(const QString& client, const QString& meter, const ReadingPeriod& period,
                           bool byDay);
    void applyColumnVisibility();
    void fitRowNumbers();
    // Runs `work` on a thread of the global QThreadPool while this window keeps painting and answering,
    // and returns when it has ended. Meanwhile the commands of every window are disabled; after half a
    // second the status line shows `what` with the progress and, when `stoppable`, "Прервать", which
    // sets `progress.stop`.
    void runInBackground(const QString& what, WorkProgress& progress, bool stoppable,
                         const std::function<void()>& work);
    void findInReadings(bool upwards);
    void fitReadingColumns(bool currentOnly);
    void saveTableCommand(const TableSource& table, const QString& title);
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
    // The PostgreSQL store the window works on; none on the file store.
    std::unique_ptr<StoreLink> m_link;
    // What the readings table on a store holds: the database m_store->db was loaded for.
    struct StoreView {
        bool valid = false;
        bool stale = false; // the store has changed: the next showing loads again
        QString client, meter;
        ReadingPeriod period;
        bool byDay = false;
        // The all-meters table without a period, loaded a few hours (by day: days) at a time as it is
        // scrolled: the rows from `start` through `end` (minutes, inclusive) are in, as the table shows
        // them; the next piece spans `span` hours (days).
        bool paging = false;
        bool pagingDone = false;
        qint64 start = 0, end = -1; // nothing in while end < start
        qint64 span = 1;
    } m_storeView;
    // A column is this much wider than its widest text (or its title).
    static constexpr int kTextMargin = 10;
    // The background of the filter's fields while the filter is off.
    static constexpr QRgb kFilterOffColour = 0xD4D0C8;
    // The longest filter text taken.
    static constexpr int kFilterTextLimit = 255;
    // How long a save waits for another writer of the database (a trlctl import) to finish.
    static constexpr int kSaveLockWaitMs = 10000;
    AppSettings m_settings;
    MeterSelection m_selection;
    bool m_started = false;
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
    QGroupBox* m_filterGroup = nullptr; // "[-] Фильтр"
    QWidget* m_filterContent = nullptr;
    QCheckBox* m_filterOn = nullptr;
    QLineEdit* m_filterText = nullptr;
    QComboBox* m_filterField = nullptr;
    QGroupBox* m_sortGroup = nullptr; // "[-] Сортировка"
    QWidget* m_sortContent = nullptr;
    QRadioButton* m_unsorted = nullptr;
    QRadioButton* m_sortAscending = nullptr;
    QRadioButton* m_sortDescending = nullptr;
    QComboBox* m_sortField = nullptr;
    QTableView* m_meterView = nullptr;
    QTabWidget* m_readingsPages = nullptr;
    QDateEdit* m_periodStartDate = nullptr;
    QDateEdit* m_periodEndDate = nullptr;
    QSpinBox* m_periodStartHour = nullptr;
    QSpinBox* m_periodEndHour = nullptr;
    QCheckBox* m_periodOn = nullptr;
    QRadioButton* m_byHour = nullptr;
    QRadioButton* m_byDay = nullptr;
    QGroupBox* m_columnChoice = nullptr;
    QList<QCheckBox*> m_columnChecks;
    QLineEdit* m_searchText = nullptr;
    QComboBox* m_searchColumn = nullptr;
    QToolButton* m_findPreviousButton = nullptr;
    QToolButton* m_findNextButton = nullptr;
    QTableView* m_readingsView = nullptr;

    QAction* m_reloadAction = nullptr;
    QAction* m_saveAction = nullptr;
    QAction* m_report1Action = nullptr;
    QAction* m_report2Action = nullptr;
    QMenu* m_readingsMenu = nullptr;
    QMenu* m_metersMenu = nullptr;
    QAction* m_deleteMeterSeparator = nullptr;
    QAction* m_deleteMeterAction = nullptr;

    QList<QPointer<ChartWindow>> m_charts;
    QPointer<GapsWindow> m_gapsWindow;
};
