// The import window as it opens and closes, and the commands of its tables and lists that need no meter.

#include "tst_importwindow.h"

#include "mainwindow.h"
#include "shell.h"

#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTimer>

// Drives an import window through its named controls and checks its tables, its protocol and the
// questions recorded by the scripted dialogs. The base class builds a new window before each test
// slot, so a slot fills the tables itself or reads them from a simulated meter. Replies have to be
// queued before the click or command that asks for them. The last three slots go further: they run
// the import from a main window on the same folder and look at what reaches its database.
class TestImportWindow : public ImportWindowTest {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { setUpOnce(); }
    // Qt Test calls this before each test slot and cleanup() after it, so rows, queued answers and
    // recorded questions do not pass from one test to the next.
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void controlsStartWithTheirDefaults();
    void tablesAreLaidOutOnOpening();
    void readingsNeedALinkPage();
    void windowFitsASmallScreen();
    void escapeDoesNotClose();
    void reopeningKeepsTablesAndList();
    void closeAsksFirst();
    void exitAndEmptySaveEndWithoutQuestion();

    void clientsMenuFollowsTables();
    void rebuildClientsTableFromDirectory();
    void fillClientsAutomatically();
    void chooseClientInClientsWindow();
    void clearClientsTableAsksFirst();

    void rereadOnEmptyTableFindsNoMoment();
    void deleteArchiveRowAsksFirst();
    void hideAndShowArchiveColumns();
    void copyAndSaveArchiveTable();
    void saveAndClearProtocol();
    void clearArchiveTableEmptiesBothTables();

    void connectionListRowsAndTemplates();
    void typedConnectionValuesAreNormalised();
    void connectionListFileRoundTrip();

    void onlyNoteColumnIsEdited();
    void saveToDatabaseChecksTables();
    void mainWindowMergesSavedImport();
    void mainWindowAsksBeforeReplacing();
    void closedImportMergesNothing();

private:
    // Three archive rows of two meters, 00012345 (in the directory) and 34 (not yet).
    void fillArchiveOfTwoMeters();
    // The protocol of a re-read that found no moment, then three archive rows of meter 12 and its client row.
    void fillArchiveOfMeter12();
    // One archive run of 9 March on `sim`.
    void readNinthOfMarch(const SimProcess& sim);
};

namespace {

// The main window on the test's folder with its clients window; clients.ini ties meter 00012345 to Иванов.
struct MainWindowWithClients {
    // Members are built in the order of their declaration, not of this list: clients.ini is on
    // disk before main exists, and clients, which takes its table and path from main, comes last.
    // Destruction runs the other way, so clients goes before main.
    MainWindowWithClients(const QString& folder, ScriptedDialogs& dialogs, const Clock& clock)
        : clientsWritten(writeClients(folder)), main(folder, dialogs, shell, clock),
          clients(main.clientsTable(), main.paths().clientsPath, dialogs, &main) {
        // An empty function, so that a request to terminate does nothing to the test process.
        main.terminateRequest = [] {};
        main.show();
        main.startUp();
        main.setClientsWindow(&clients);
    }
    static bool writeClients(const QString& folder) {
        QFile file(folder + "/clients.ini");
        // The file is opened without the Text flag, so the CR LF ends are written as they stand.
        // QFile closes the file on leaving the function, so its content is complete before main
        // reads the folder. False means that it could not be opened or nothing was written.
        return file.open(QIODevice::WriteOnly) &&
               file.write("Перечень клиентов\r\nИванов\tпр. Мира 5\t7;00012345\r\n") > 0;
    }
    // The operator opens the import window, polls 8 and 9 March, lets the clients be found by meter number
    // and saves or closes.
    void importOnce(QObject* context, const SimProcess& sim, bool save) {
        // Queued before the command below is triggered, because the steps must run while the
        // import window is open; they are carried out by the event loop once that has started. The
        // reference to sim stays valid since the caller owns the simulator throughout the test.
        QTimer::singleShot(0, context, [this, &sim, save] {
            // Looked up under main, since the fixture has an import window of its own in m_window,
            // which must not be driven here.
            auto* form = main.findChild<ImportWindow*>();
            QVERIFY(form && form->isVisible());
            form->findChild<QTabWidget*>("sourceTabs")->setCurrentIndex(1);
            form->findChild<QLineEdit*>("serverPortEdit")->setText(QString::number(sim.port));
            form->findChild<QTabWidget*>("readingsTabs")->setCurrentIndex(1);
            form->findChild<QDateEdit*>("periodStartDate")->setDate(QDate(2024, 3, 8));
            form->findChild<QDateEdit*>("periodStopDate")->setDate(QDate(2024, 3, 9));
            QTest::mouseClick(form->findChild<QPushButton*>("startArchiveButton"), Qt::LeftButton);
            // The client table is filled from archive rows, so the run has to end first. A failure
            // here leaves only this lambda, not the test that called importOnce().
            QTRY_VERIFY_WITH_TIMEOUT(!form->commandRunning(), 30000);
            form->findChild<QAction*>("fillClientsAction")->trigger();
            QTest::mouseClick(form->findChild<QPushButton*>(save ? "saveToDatabaseButton" : "closeButton"),
                              Qt::LeftButton);
        });
        main.findChild<QAction*>("importData")->trigger();
    }

    bool clientsWritten;
    RecordingShell shell;
    MainWindow main;
    ClientsWindow clients;
};

} // namespace

// The start date follows the fixed clock, which stands at 10 March 2024 12:30, so the test does
// not depend on the day it is run. Both stop buttons are disabled because no command is running.
void TestImportWindow::controlsStartWithTheirDefaults() {
    QCOMPARE(child<QDateEdit>("periodStartDate")->date(), QDate(2024, 3, 10));
    QCOMPARE(child<QSpinBox>("periodStopHour")->value(), 23);
    QVERIFY(child<QRadioButton>("dailyArchiveButton")->isChecked());
    QVERIFY(child<QCheckBox>("excludeRepeatsCheck")->isChecked());
    QVERIFY(child<QCheckBox>("clearBeforeRunCheck")->isChecked());
    QCOMPARE(child<QLineEdit>("phoneEdit")->text(), QStringLiteral("+7-922-555-0147"));
    QCOMPARE(child<QTabWidget>("readingsTabs")->currentIndex(), 0);
    QCOMPARE(child<QTabWidget>("sourceTabs")->currentIndex(), 0);
    QVERIFY(!child<QPushButton>("stopArchiveButton")->isEnabled());
    QVERIFY(!child<QPushButton>("stopCurrentButton")->isEnabled());
}

// Row 0 holds the titles and is counted by rows(), so an archive table without readings has 1 row.
// Cells are addressed as column, then row: cell(7, 0) is the title of column 7.
void TestImportWindow::tablesAreLaidOutOnOpening() {
    // Titles are at least as wide as their text.
    QCOMPARE(archive().rows(), 1);
    QCOMPARE(archive().cell(7, 0), QStringLiteral("Примечание"));
    QCOMPARE(archive().colWidth(7), 200);
    QVERIFY(archive().colWidth(6) >=
            QFontMetrics(child<QTableView>("archiveTable")->font()).horizontalAdvance("t наработки, ч:мин"));
    QCOMPARE(m_window->tables().current.rows(), 6);
    QCOMPARE(m_window->tables().device.cell(0, 3), QStringLiteral("Адрес в сети RS485"));
    QCOMPARE(m_window->connectList().rowTexts(1), (QStringList{"->", "1", "COM1", "1", "Нет"}));
    // The width is kept twice, in the text table and in the view; this checks that the view has
    // taken it over.
    QCOMPARE(child<QTableView>("archiveTable")->columnWidth(7), 200);
}

// The readings controls follow the chosen source page: page 3 disables the whole group, and going
// back to page 2 enables it again.
void TestImportWindow::readingsNeedALinkPage() {
    auto* pages = child<QTabWidget>("sourceTabs");
    pages->setCurrentIndex(3);
    QVERIFY(!child<QGroupBox>("readingsGroup")->isEnabled());
    pages->setCurrentIndex(2);
    QVERIFY(child<QGroupBox>("readingsGroup")->isEnabled());
}

void TestImportWindow::windowFitsASmallScreen() {
    // A 1366x768 screen, of which the title bar and the task bar take some 70 pixels, on every page.
    for (int page = 0; page < 2; ++page) {
        child<QTabWidget>("readingsTabs")->setCurrentIndex(page);
        // The larger of hint and fixed minimum in each direction, since either can keep the window
        // from shrinking. The height limit is 768 - 70 = 698.
        const QSize least = m_window->minimumSizeHint().expandedTo(m_window->minimumSize());
        QVERIFY2(least.width() <= 1366 && least.height() <= 698,
                 qPrintable(QStringLiteral("%1x%2").arg(least.width()).arg(least.height())));
        QVERIFY(m_window->width() <= 1366 && m_window->height() <= 698);
    }
    // The hint may differ between pages, so both widths compared below are taken on the same one.
    child<QTabWidget>("readingsTabs")->setCurrentIndex(0);
    // A long progress text does not widen it.
    const int width = m_window->minimumSizeHint().width();
    child<QLabel>("archiveProgressLabel")->setText(QString(400, u'x'));
    QCOMPARE(m_window->minimumSizeHint().width(), width);
}

// Escape rejects a plain QDialog, which here would lose the readings without the question that
// closing asks.
void TestImportWindow::escapeDoesNotClose() {
    // Twice: the first may close a cell editor.
    QTest::keyClick(child<QTableView>("archiveTable"), Qt::Key_Escape);
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QVERIFY(m_window->isVisible());
}

void TestImportWindow::reopeningKeepsTablesAndList() {
    // The result tables stay, and the list below row 1.
    archive().setRowCount(3);
    m_window->connectList().setRowCount(3);
    m_window->connectList().setRowTexts(2, {"", "2", "COM5", "3", "Да"});
    // Row 1 is changed to COM9 so that its return to COM1 on showing can be told from a row left
    // alone. Row 2 with COM5 has to survive the same hide and show.
    m_window->connectList().setCell(2, 1, "COM9");
    auto* pages = child<QTabWidget>("sourceTabs");
    pages->setCurrentIndex(2);
    m_window->hide();
    m_window->show();
    QCOMPARE(archive().rows(), 3);
    QCOMPARE(m_window->connectList().cell(2, 1), QStringLiteral("COM1"));
    QCOMPARE(m_window->connectList().cell(2, 2), QStringLiteral("COM5"));
    QCOMPARE(pages->currentIndex(), 0);
}

// Two replies are queued for two clicks and are used in that order. One data row under the titles
// is enough for the window to have something to lose, and it must still be there after No.
void TestImportWindow::closeAsksFirst() {
    // "Закрыть" answered No keeps the window; Yes ends it with Cancel.
    archive().setRowCount(2);
    answer({Dialogs::No, Dialogs::Yes});
    click("closeButton");
    QVERIFY(m_window->isVisible());
    QCOMPARE(archive().rows(), 2);
    click("closeButton");
    QVERIFY(!m_window->isVisible());
    QCOMPARE(m_window->result(), ImportResult::Cancel);
    QCOMPARE(
        m_dialogs.texts(),
        QStringList(2, QStringLiteral("Действительно требуется закрыть окно без сохранения показаний ?")));
}

void TestImportWindow::exitAndEmptySaveEndWithoutQuestion() {
    // "Выход" ends the window without a question; an empty archive table makes "Сохранить в БД" end it with
    // No.
    trigger("exitAction");
    QVERIFY(!m_window->isVisible());
    QVERIFY(m_dialogs.shown.isEmpty());
    // Shown again because the exit has just hidden it; the second half needs an open window.
    m_window->show();
    archive().setRowCount(1);
    click("saveToDatabaseButton");
    QVERIFY(!m_window->isVisible());
    QCOMPARE(m_window->result(), ImportResult::No);
}

// Meter 00012345 stands in rows 1 and 3 with another meter between them, so a table built from
// these rows shows whether repeats are dropped even when they are not adjacent.
void TestImportWindow::fillArchiveOfTwoMeters() {
    archive().setRowCount(4);
    archive().setRowTexts(1, {"1", "00012345", "50", "09.03.24 21:00", "1", "0", "1", "", "x"});
    archive().setRowTexts(2, {"2", "34", "32", "09.03.24 21:00", "1", "0", "1", "", "y"});
    archive().setRowTexts(3, {"3", "00012345", "50", "08.03.24 21:00", "1", "0", "1", "", "x"});
}

// The enabled states are worked out in prepareClientsMenu(), so it has to be called again after
// the tables change. Archive rows alone allow only the rebuild; choosing a client needs rows in
// the client table.
void TestImportWindow::clientsMenuFollowsTables() {
    fillArchiveOfTwoMeters();
    m_window->prepareClientsMenu();
    QVERIFY(child<QAction>("rebuildClientsAction")->isEnabled());
    QVERIFY(!child<QAction>("chooseClientAction")->isEnabled());
    QVERIFY(!child<QAction>("clearClientsAction")->isEnabled());
    trigger("rebuildClientsAction");
    m_window->prepareClientsMenu();
    QVERIFY(child<QAction>("chooseClientAction")->isEnabled());
}

void TestImportWindow::rebuildClientsTableFromDirectory() {
    // "Сформировать таблицу заново": each meter once, clients filled by meter number from the directory.
    fillArchiveOfTwoMeters();
    auto* make = child<QAction>("rebuildClientsAction");
    make->trigger();
    // Three archive rows of two meters give two client rows, plus the titles. The directory lists
    // 00012345 in the middle of "9;00012345;7", so the number must be found inside the list; 34 is
    // in no list and gets Н.Д. for name and address.
    QCOMPARE(clientRows().rows(), 3);
    QCOMPARE(clientRows().rowTexts(1), (QStringList{"Иванов", "пр. Мира 5", "00012345", "50"}));
    QCOMPARE(clientRows().rowTexts(2), (QStringList{"Н.Д.", "Н.Д.", "34", "32"}));

    // Asked again once the table has rows; No keeps it.
    clientRows().setCell(0, 1, "kept");
    answer({Dialogs::No});
    make->trigger();
    QCOMPARE(clientRows().cell(0, 1), QStringLiteral("kept"));
    QCOMPARE(m_dialogs.texts().last(),
             QStringLiteral("Действительно требуется сформировать таблицу со списком клиентов и параметров "
                            "приборов заново ?"));
}

void TestImportWindow::fillClientsAutomatically() {
    // "Определить клиента автоматически" after the directory learnt meter 34; a name already set stays.
    fillArchiveOfTwoMeters();
    trigger("rebuildClientsAction");
    // Column 3 of directory row 2 is the meter list of Петров. With 34 added, the row that had
    // Н.Д. can be resolved.
    m_directory.setCell(3, 2, "11;34");
    trigger("fillClientsAction");
    QCOMPARE(clientRows().rowTexts(2).mid(0, 2), (QStringList{"Петров", "ул. Садовая 3"}));
    QCOMPARE(clientRows().cell(0, 1), QStringLiteral("Иванов"));
}

// The click in the clients window is queued before the command, which returns only when that
// window has closed. The chosen client goes into the selected row, here that of meter 34, although
// the directory does not tie this meter to Иванов.
void TestImportWindow::chooseClientInClientsWindow() {
    fillArchiveOfTwoMeters();
    trigger("rebuildClientsAction");
    // "Выбрать клиента из списка": the operator picks a row in the clients window and presses "Ок".
    selectCell("clientsAndMetersTable", 2, 2);
    QTimer::singleShot(0, this, [&] {
        auto* grid = m_clientsWindow->findChild<QTableView*>("clientsTable");
        // Model rows start at 0 below the titles, so index 0 is row 1 of the directory, Иванов.
        const QModelIndex index = grid->model()->index(0, 1);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
        QTest::mouseClick(m_clientsWindow->findChild<QPushButton*>("okButton"), Qt::LeftButton);
    });
    trigger("chooseClientAction");
    QCOMPARE(clientRows().rowTexts(2).mid(0, 2), (QStringList{"Иванов", "пр. Мира 5"}));
    // "Отмена" changes nothing.
    QTimer::singleShot(0, this, [&] {
        QTest::mouseClick(m_clientsWindow->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
    });
    selectCell("clientsAndMetersTable", 1, 0);
    // A name missing from the directory, so that a client written in spite of the cancel would
    // show.
    clientRows().setCell(0, 1, "Сидоров");
    trigger("chooseClientAction");
    QCOMPARE(clientRows().cell(0, 1), QStringLiteral("Сидоров"));

    // "Список клиентов" just shows the directory.
    QTimer::singleShot(0, this, [&] { m_clientsWindow->reject(); });
    trigger("showClientsAction");
    QCOMPARE(clientRows().cell(0, 1), QStringLiteral("Сидоров"));
}

// The list of questions must hold exactly one text, which also shows that rebuilding an empty
// client table asks nothing.
void TestImportWindow::clearClientsTableAsksFirst() {
    fillArchiveOfTwoMeters();
    trigger("rebuildClientsAction");
    answer({Dialogs::Yes});
    trigger("clearClientsAction");
    QCOMPARE(clientRows().rows(), 1);
    QCOMPARE(m_dialogs.texts(), QStringList{"Действительно требуется очистить таблицу со списком клиентов и "
                                            "параметров приборов ?"});
}

// The re-read comes first because it must meet an empty archive table to end without a moment; it
// leaves three protocol messages, which saveAndClearProtocol() counts on. The rows are then dated
// 1, 2 and 3 March, and all belong to one meter, hence the single client row.
void TestImportWindow::fillArchiveOfMeter12() {
    trigger("rereadRowAction");
    QVERIFY(commandEnds());
    archive().setRowCount(4);
    for (int r = 1; r < 4; ++r)
        archive().setRowTexts(r, {QString::number(r), "12", "50", QString("0%1.03.24 10:00").arg(r), "1.5",
                                  "0", "10", "", "com1;;1;0"});
    clientRows().setRowCount(2);
    clientRows().setRowTexts(1, {"Н.Д.", "Н.Д.", "12", "50"});
}

void TestImportWindow::rereadOnEmptyTableFindsNoMoment() {
    m_window->prepareArchiveMenu();
    QVERIFY(!child<QAction>("deleteArchiveRowAction")->isEnabled());
    QVERIFY(!child<QAction>("clearArchiveAction")->isEnabled());
    // "Запросить показания" on an empty table finds no moment.
    trigger("rereadRowAction");
    QVERIFY(commandEnds());
    QCOMPARE(messages(), (QStringList{"Запрос показаний текущего прибора для текущей даты",
                                      "Запрос показаний не возможен", "Бездействие"}));
}

// Both commands act on the clicked row 2. After the deletion the first column reads 1, 3: the
// remaining rows keep their numbers and are not renumbered.
void TestImportWindow::deleteArchiveRowAsksFirst() {
    fillArchiveOfMeter12();
    m_window->prepareArchiveMenu();
    QVERIFY(child<QAction>("deleteArchiveRowAction")->isEnabled());
    // No keeps the row, Yes deletes the row at the top of the selection.
    selectCell("archiveTable", 2, 3);
    answer({Dialogs::No, Dialogs::Yes});
    trigger("deleteArchiveRowAction");
    QCOMPARE(archive().rows(), 4);
    trigger("deleteArchiveRowAction");
    QCOMPARE(column(archive(), 0), (QStringList{"1", "3"}));
    QCOMPARE(m_dialogs.texts().last(), QStringLiteral("Действительно требуется удалить выбранную строку ?"));
}

void TestImportWindow::hideAndShowArchiveColumns() {
    fillArchiveOfMeter12();
    selectCell("archiveTable", 1, 3);
    trigger("hideColumnAction");
    QCOMPARE(archive().colWidth(3), 0);
    QVERIFY(child<QTableView>("archiveTable")->isColumnHidden(3));
    trigger("showAllColumnsAction");
    // A hidden column has width 0 and its former width is not restored; it comes back with 30.
    QCOMPARE(archive().colWidth(3), 30);
    QVERIFY(!child<QTableView>("archiveTable")->isColumnHidden(3));
}

// The copy is tab separated and begins with the title row. Of the two file names given, the first
// has its extension and is kept as it is, while the second has none and gets .csv from the file
// type chosen with it.
void TestImportWindow::copyAndSaveArchiveTable() {
    fillArchiveOfMeter12();
    trigger("copyArchiveAction");
    QVERIFY(QGuiApplication::clipboard()->text().startsWith("N\t№ прибора\t"));
    const QString base = m_folder->path() + "/arch";
    fileAnswer({{base + ".HTM", 2}, {base, 5}});
    trigger("saveArchiveTableAction");
    QVERIFY(QFile::exists(base + ".HTM"));
    trigger("saveArchiveAction");
    QVERIFY(QFile::exists(base + ".csv"));
    // The dialog keeps the name chosen last.
    QCOMPARE(m_dialogs.fileRequests.at(0).fileName, QStringLiteral("Показания_приборов_учета"));
    QCOMPARE(m_dialogs.fileRequests.at(1).fileName, base + ".HTM");
}

void TestImportWindow::saveAndClearProtocol() {
    // The protocol to a text file, CR LF line ends.
    fillArchiveOfMeter12();
    fileAnswer({{m_folder->path() + "/p.txt", 1}});
    trigger("saveProtocolToFileAction");
    QFile p(m_folder->path() + "/p.txt");
    QVERIFY(p.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = p.readAll().split('\n');
    // Three messages, each ended by CR LF, split at LF into three lines and an empty remainder, so
    // 4. The CR stays at the end of a line because the file is read without the Text flag.
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines[1].endsWith("Запрос показаний не возможен\r"));
    QCOMPARE(m_dialogs.fileRequests.last().fileName, QStringLiteral("Протокол.txt"));
    trigger("clearProtocolAction");
    QVERIFY(child<QPlainTextEdit>("protocolView")->toPlainText().isEmpty());
}

// The helper leaves a row in both tables, so the client table coming down to its titles is an
// effect of this command and not its starting state.
void TestImportWindow::clearArchiveTableEmptiesBothTables() {
    // "Очистить всю таблицу" empties the archive and the client-and-meter tables after Yes.
    fillArchiveOfMeter12();
    answer({Dialogs::Yes});
    trigger("clearArchiveAction");
    QCOMPARE(archive().rows(), 1);
    QCOMPARE(clientRows().rows(), 1);
}

// The list starts with one row, so two additions give the numbers 1 to 3. The menu state is worked
// out from the selected cell, so prepareConnectionListMenu() is called after each selection.
void TestImportWindow::connectionListRowsAndTemplates() {
    child<QTabWidget>("sourceTabs")->setCurrentIndex(2);
    TextTable& list = m_window->connectList();
    trigger("addConnectionRowAction");
    trigger("addConnectionRowAction");
    QCOMPARE(column(list, 1), (QStringList{"1", "2", "3"}));

    // A click marks its row; the templates go in only from column 2.
    selectCell("connectionListTable", 2, 2);
    QCOMPARE(column(list, 0), (QStringList{"", "->", ""}));
    m_window->prepareConnectionListMenu();
    QVERIFY(child<QMenu>("connectionValueMenu")->menuAction()->isVisible());
    trigger("tcpAction");
    QCOMPARE(list.cell(2, 2), QStringLiteral("TCP/IP; <IP_адрес>:<порт>"));
    selectCell("connectionListTable", 2, 3);
    m_window->prepareConnectionListMenu();
    QVERIFY(!child<QMenu>("connectionValueMenu")->menuAction()->isVisible());
}

void TestImportWindow::typedConnectionValuesAreNormalised() {
    // What the operator types is normalised when the edit ends.
    child<QTabWidget>("sourceTabs")->setCurrentIndex(2);
    auto* grid = child<QTableView>("connectionListTable");
    TextTable& list = m_window->connectList();
    trigger("addConnectionRowAction");
    trigger("addConnectionRowAction");
    selectCell("connectionListTable", 3, 2);
    // Three rules are checked on row 3: "com05" becomes COM5, without the leading zero and in
    // capitals; 40 is brought down to 31; "yes" becomes Да. Note the order of arguments:
    // selectCell() takes row, then column, and cell() column, then row.
    QVERIFY(typeIntoCell(grid, "com05"));
    QCOMPARE(list.cell(2, 3), QStringLiteral("COM5"));
    selectCell("connectionListTable", 3, 3);
    QVERIFY(typeIntoCell(grid, "40"));
    QCOMPARE(list.cell(3, 3), QStringLiteral("31"));
    selectCell("connectionListTable", 3, 4);
    QVERIFY(typeIntoCell(grid, "yes"));
    QCOMPARE(list.cell(4, 3), QStringLiteral("Да"));
}

void TestImportWindow::connectionListFileRoundTrip() {
    // Saved, "Удалить все строки" keeping row 1, and loaded again.
    child<QTabWidget>("sourceTabs")->setCurrentIndex(2);
    TextTable& list = m_window->connectList();
    trigger("addConnectionRowAction");
    trigger("addConnectionRowAction");
    list.setRowTexts(3, {"", "3", "COM5", "31", "Да"});
    const QString path = m_folder->path() + "/links.lst";
    // Two answers with the same path, the first used by saving and the second by loading.
    fileAnswer({{path, 1}, {path, 1}});
    trigger("saveConnectionListAction");
    answer({Dialogs::Yes});
    trigger("deleteAllConnectionRowsAction");
    QCOMPARE(list.rows(), 2);
    trigger("loadListAction");
    QCOMPARE(list.rows(), 4);
    // Column 0 is left out of the comparison, as it holds the mark of the current row and not a
    // value of the connection.
    QCOMPARE(list.rowTexts(3).mid(1), (QStringList{"3", "COM5", "31", "Да"}));
}

// A daily archive over one day gives one reading, so the table must have 2 rows with its titles;
// the callers rely on row 1 being that reading. A failed check here returns only to the caller,
// though the test still counts as failed.
void TestImportWindow::readNinthOfMarch(const SimProcess& sim) {
    useTcp(sim);
    setPeriod("09.03.24 00:00", "09.03.24 23:00", false);
    click("startArchiveButton");
    QVERIFY(commandEnds());
    QCOMPARE(archive().rows(), 2);
}

void TestImportWindow::onlyNoteColumnIsEdited() {
    // The note column can be edited once the selection stands in it; other columns cannot.
    SimProcess sim;
    QVERIFY(sim.startTcp());
    readNinthOfMarch(sim);
    auto* grid = child<QTableView>("archiveTable");
    selectCell("archiveTable", 1, 4);
    QVERIFY(!typeIntoCell(grid, "9"));
    // The daily reading is that of hour 23: index 2 * 744 + 8 * 24 + 23 = 1703, volume 100 + 1703
    // * 1.25 = 2228.75. typeIntoCell() returned false because no editor opened, and the cell still
    // has the meter's value.
    QCOMPARE(archive().cell(4, 1), volumeAt(3, 9, 23));
    selectCell("archiveTable", 1, 7);
    QVERIFY(typeIntoCell(grid, "счетчик заменен"));
    QCOMPARE(archive().cell(7, 1), QStringLiteral("счетчик заменен"));

    // In the client-and-meter table the client's name and address are the operator's, the meter is not.
    auto* clients = child<QTableView>("clientsAndMetersTable");
    selectCell("clientsAndMetersTable", 1, 0);
    QVERIFY(typeIntoCell(clients, "Иванов"));
    selectCell("clientsAndMetersTable", 1, 2);
    QVERIFY(!typeIntoCell(clients, "1"));
    QCOMPARE(clientRows().rowTexts(1), (QStringList{"Иванов", "Н.Д.", "00012345", "50"}));
}

// Three saves with one obstacle removed at a time: first the client is unknown, then the operating
// time is wrong, then nothing is left to report. The client check comes before that of the
// readings, and a failed check keeps the window open.
void TestImportWindow::saveToDatabaseChecksTables() {
    SimProcess sim;
    QVERIFY(sim.startTcp());
    readNinthOfMarch(sim);
    archive().setCell(7, 1, "счетчик заменен");

    // The check's messages, in their order; the window stays open with its tables.
    click("saveToDatabaseButton");
    QCOMPARE(m_dialogs.texts(),
             QStringList{"Ошибка в указании клиента, его адреса,\nлибо в параметрах прибора учета !"});
    QVERIFY(m_window->isVisible());

    // The name alone is enough to pass the client check; the address is still Н.Д. The time 0:00
    // is then refused, and the message names row 1.
    clientRows().setCell(0, 1, "Иванов");
    archive().setCell(6, 1, "0:00");
    // Forgets the questions shown so far, so that the next comparison sees only those of the
    // following click.
    m_dialogs.clear();
    click("saveToDatabaseButton");
    QCOMPARE(
        m_dialogs.texts(),
        QStringList{"Обнаружена ошибка в таблице показаний.\nВозможно, что какие-либо параметры указаны\nне "
                    "корректно, либо отсутствуют (см. строку 1)\n\nСообщение об ошибке: Время наработки "
                    "прибора указано не корректно"});
    archive().setCell(6, 1, "3040.00");
    m_dialogs.clear();
    click("saveToDatabaseButton");
    QVERIFY(m_dialogs.shown.isEmpty());
    QVERIFY(!m_window->isVisible());
    QCOMPARE(m_window->result(), ImportResult::Ok);
    // The tables keep what was checked for the merge.
    QCOMPARE(archive().cell(7, 1), QStringLiteral("счетчик заменен"));
}

// The period of 8 and 9 March gives two daily readings, hence 2 records. The name Иванов can only
// come from clients.ini by way of meter 00012345, so finding it shows that the client table was
// merged along with the readings.
void TestImportWindow::mainWindowMergesSavedImport() {
    SimProcess sim;
    QVERIFY(sim.startTcp());
    MainWindowWithClients w(m_folder->path(), m_dialogs, m_clock);
    QVERIFY(w.clientsWritten);
    w.importOnce(this, sim, true);
    QCOMPARE(w.main.store().db.Count(), 2);
    QVERIFY(w.main.store().DatabaseChanged);
    QVERIFY(m_dialogs.texts().filter("Определено").isEmpty()); // all new: no question
    QStringList meterRows;
    for (int r = 1; r < w.main.meterTable().rows(); ++r)
        meterRows << w.main.meterTable().rowTexts(r).join('|');
    QVERIFY2(meterRows.join('\n').contains("Иванов"), qPrintable(meterRows.join('\n')));
    QVERIFY(meterRows.join('\n').contains("00012345"));
}

void TestImportWindow::mainWindowAsksBeforeReplacing() {
    // The same readings again: the question, answered No, keeps the database as it was.
    SimProcess sim;
    QVERIFY(sim.startTcp());
    MainWindowWithClients w(m_folder->path(), m_dialogs, m_clock);
    QVERIFY(w.clientsWritten);
    w.importOnce(this, sim, true);
    // The first import only provides the records to collide with. What it showed is dropped, and
    // the reply is queued just before the second import, which is the one that asks.
    m_dialogs.clear();
    answer({Dialogs::No});
    w.importOnce(this, sim, true);
    const QStringList asked = m_dialogs.texts().filter("Определено");
    QCOMPARE(asked.size(), 1);
    // Both readings of the second import match the two already stored, so all three figures are 2.
    // The count below would be 4 if they had been added as new.
    QVERIFY(asked[0].contains("Вновь добавляемые записи: 2;\nСуществующие записи: 2;\nЧисло совпадений: 2."));
    QCOMPARE(w.main.store().db.Count(), 2);
}

void TestImportWindow::closedImportMergesNothing() {
    // Closed without saving: nothing merged, the changed flag as it was.
    SimProcess sim;
    QVERIFY(sim.startTcp());
    MainWindowWithClients w(m_folder->path(), m_dialogs, m_clock);
    QVERIFY(w.clientsWritten);
    w.importOnce(this, sim, true);
    // The first import set the flag; it is cleared so that a merge by the second one would show.
    // The Yes queued below answers the question asked on closing with readings in the table.
    w.main.store().DatabaseChanged = false;
    m_dialogs.clear();
    answer({Dialogs::Yes});
    w.importOnce(this, sim, false);
    QVERIFY(!w.main.store().DatabaseChanged);
    QCOMPARE(w.main.store().db.Count(), 2);
}

// Supplies main() with the application object that widgets need. The class with Q_OBJECT is
// defined in this source file, so its generated moc code has to be included after it.
QTEST_MAIN(TestImportWindow)
#include "tst_importwindow.moc"
