#include "chartwindow.h"
#include "clock.h"
#include "databasefile.h"
#include "mainwindow.h"
#include "readingtime.h"
#include "scripteddialogs.h"
#include "shell.h"
#include "testfiles.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Seven readings of three meters; the file is plain (its header holds a 1), so the test can write it.
const char* const kDatabase = "Файл данных БД 1\r\n"
                              "1\tООО Ромашка\tул. Ленина 1\t10\t50\t100\t01.03.26 10:00\t10.5\t0\t\r\n"
                              "2\tИванов\tпр. Мира 5\t9\t32\t200\t01.03.26 12:00\t5\t0\t\r\n"
                              "3\tПетров\tул. Садовая 3\t11\t25\t300\t01.03.26 08:00\t1\t0\t\r\n"
                              "4\tООО Ромашка\tул. Ленина 1\t10\t50\t113\t01.03.26 23:00\t12\t0\t\r\n"
                              "5\tООО Ромашка\tул. Ленина 1\t10\t50\t119\t02.03.26 05:00\t13\t0\tпроверка\r\n"
                              "6\tИванов\tпр. Мира 5\t9\t32\t224\t02.03.26 12:00\t7.5\t0\t\r\n"
                              "7\tООО Ромашка\tул. Ленина 1\t10\t50\t137\t02.03.26 23:00\t15.5\t0\t\r\n";

const char* const kAllColumns = "**************** Файл настроек ****************\r\n"
                                "1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;\r\n";

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void startOnFreshFolder();
    void startWithData();
    void filterAndSortMeterList();
    void foldingGroups();
    void pickMeterPeriodAndDailyMode();
    void emptyPeriodDisablesTheBox();
    void hideAndShowColumns();
    void search();
    void deleteReading();
    void deleteLastReadingOfMeterRebuildsList();
    void deleteMeter();
    void saveDatabaseWritesNumberedBackups();
    void clearDatabase();
    void closeQuestion_data();
    void closeQuestion();
    void closeStaysOpenWhenSaveFails();
    void exitWithoutQuestion();
    void settingsSurviveTwoStarts();
    void saveTableCommand();
    void folderHelpAndAboutCommands();
    void startUpShowsLoadProgress();
    void fitAllColumnsToTheirTexts();
    void rightClickChoosesTheRow();
    void deletionKeepsThePlace_data();
    void deletionKeepsThePlace();
    void modeSwitchWhicheverWindowIsActive_data();
    void modeSwitchWhicheverWindowIsActive();

private:
    MainWindow& start(bool withData = true);
    template <class T> T* child(const char* name) {
        T* w = m_window->findChild<T*>(QString::fromLatin1(name));
        if (!w) qFatal("no control %s", name);
        return w;
    }
    QAction* action(const char* name) { return child<QAction>(name); }
    void clickGridRow(const char* grid, int gridRow, int column = 1);
    int meterRows() { return m_window->meterTable().rows(); }
    QStringList meterColumn(int col) {
        QStringList out;
        for (int r = 2; r < meterRows(); ++r)
            out << m_window->meterTable().cell(col, r);
        return out;
    }
    QStringList readingColumn(int col) {
        QStringList out;
        for (int r = 1; r < m_window->readingsModel().rows(); ++r)
            out << m_window->readingsModel().cellText(col, r);
        return out;
    }
    // The meter list's pop-up offers "Удалить прибор из БД", which asks about `meter` (answered No).
    void offersMeterDeletion(const QString& meter) {
        child<QMenu>("metersMenu")->popup(QPoint(0, 0));
        QVERIFY(action("deleteMeter")->isVisible());
        child<QMenu>("metersMenu")->hide();
        m_dialogs.answers.enqueue(Dialogs::No);
        action("deleteMeter")->trigger();
        QCOMPARE(m_dialogs.shown.last().text,
                 QString("Действительно требуется удалить все сведения по прибору %1 из БД ?").arg(meter));
    }
    void focusAnd(QWidget* w) {
        w->setFocus();
        QTRY_VERIFY(w->hasFocus());
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    ScriptedDialogs m_dialogs;
    RecordingShell m_shell;
    FixedClock m_clock{QDateTime(QDate(2026, 3, 4), QTime(12, 0))}; // a Wednesday
    std::unique_ptr<MainWindow> m_window;
    QString folder() const { return m_dir->path(); }
};

void TestMainWindow::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_dialogs = ScriptedDialogs();
    m_shell = RecordingShell();
}

void TestMainWindow::cleanup() {
    m_window.reset();
    m_dir.reset();
}

MainWindow& TestMainWindow::start(bool withData) {
    if (withData) {
        writeFile(folder() + "/data/data.dat", kDatabase);
        if (!QFile::exists(folder() + "/settings.ini")) writeFile(folder() + "/settings.ini", kAllColumns);
        writeFile(folder() + "/clients.ini", "Перечень клиентов\r\nИванов\tпр. Мира 5\t9\r\n");
    }
    m_window = std::make_unique<MainWindow>(folder(), m_dialogs, m_shell, m_clock);
    m_window->terminateRequest = [] {};
    m_window->show();
    QApplication::setActiveWindow(m_window.get());
    m_window->startUp();
    [this] { QVERIFY(QTest::qWaitForWindowActive(m_window.get())); }();
    return *m_window;
}

void TestMainWindow::clickGridRow(const char* grid, int gridRow, int column) {
    auto* view = child<QTableView>(grid);
    const QModelIndex index = view->model()->index(gridRow - 1, column);
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}

void TestMainWindow::startOnFreshFolder() {
    MainWindow& w = start(false);
    QCOMPARE(m_dialogs.texts(), (QStringList{"Ошибка доступа к файлу  к файлу настроек!",
                                             "Ошибка доступа к файлу  базы данных !",
                                             "Ошибка доступа к файлу  к файлу списка клиентов!"}));
    // The settings were written at once, before the program ends.
    QVERIFY(readFile(folder() + "/settings.ini").startsWith("****************"));
    QVERIFY(QDir(folder() + "/BackupBD").exists());
    QCOMPARE(w.windowTitle(), QString("Учет ТРЛ v18.04.03"));
    QCOMPARE(meterRows(), 2);
    QCOMPARE(w.meterTable().rowTexts(1), (QStringList{"->", "1", "*", "*", "*", "*"}));
    // An empty database still shows the readings table's title row.
    QCOMPARE(w.readingsModel().rows(), 1);
    QCOMPARE(w.currentReadingRow(), 0);
    QVERIFY(!w.store().DatabaseChanged);
    QCOMPARE(action("saveReportForm1")->text(), QString("Сохранить в файл по Форме 1"));

    // A later activation repeats nothing.
    m_dialogs.clear();
    w.startUp();
    QVERIFY(m_dialogs.shown.isEmpty());
}

void TestMainWindow::startWithData() {
    writeFile(folder() + "/settings.ini",
              QByteArray(kAllColumns) +
                  "Параметры соединения по умолчанию:\r\n\r\n\r\nCOM порт:\r\n50\r\n10\r\n"
                  "Модем:\r\n500\r\n100\r\nTCP/IP:\r\n300\r\n50\r\n"
                  "Наименование шаблонов:\r\nАкт\r\nВедомость\r\n");
    MainWindow& w = start();
    QVERIFY2(m_dialogs.shown.isEmpty(), qPrintable(m_dialogs.texts().join('|')));
    QCOMPARE(meterColumn(2), (QStringList{"ПЕТРОВ", "ООО РОМАШКА", "ИВАНОВ"}));
    QCOMPARE(meterColumn(1), (QStringList{"2", "3", "4"}));
    QCOMPARE(readingColumn(2),
             (QStringList{"01.03.26 08:00", "01.03.26 10:00", "01.03.26 12:00", "01.03.26 23:00",
                          "02.03.26 05:00", "02.03.26 12:00", "02.03.26 23:00"}));
    QCOMPARE(w.currentReadingRow(), 1);
    QCOMPARE(w.readingsModel().cellText(0, 1), QString("->"));
    QCOMPARE(action("saveReportForm1")->text(), QString("Сохранить в файл Акт"));
    QCOMPARE(action("saveReportForm2")->text(), QString("Сохранить в файл Ведомость"));
    QCOMPARE(w.clientsTable().cell(1, 1), QString("Иванов"));
    QVERIFY(!w.store().DatabaseChanged);
    QCOMPARE(child<QGroupBox>("filterGroup")->height(), 39);
    QCOMPARE(child<QGroupBox>("sortGroup")->height(), 39);
}

void TestMainWindow::filterAndSortMeterList() {
    MainWindow& w = start();
    auto* filterOn = child<QCheckBox>("filterOn");
    auto* filterEdit = child<QLineEdit>("filterText");
    filterEdit->setText("ром");
    QCOMPARE(meterColumn(2).size(), 3); // the filter is off
    filterOn->click();
    QCOMPARE(meterColumn(2), QStringList{"ООО РОМАШКА"});
    filterEdit->clear();
    QCOMPARE(meterColumn(2).size(), 3); // an empty text lists every meter
    filterEdit->setText("ЛЕНИНА 1");
    child<QComboBox>("filterField")->setCurrentIndex(3); // "Все": client, address and meter together
    QCOMPARE(meterColumn(2), QStringList{"ООО РОМАШКА"});
    filterOn->click();
    QCOMPARE(meterColumn(2).size(), 3);

    // The all-meters row shows every reading whatever the filter.
    QCOMPARE(w.readingsModel().rows(), 8);

    child<QComboBox>("sortField")->setCurrentIndex(2); // "№ прибора"
    child<QRadioButton>("sortAscending")->click();
    QCOMPARE(meterColumn(4), (QStringList{"10", "11", "9"}));
    child<QRadioButton>("sortDescending")->click();
    QCOMPARE(meterColumn(4), (QStringList{"9", "11", "10"}));
    child<QRadioButton>("unsorted")->click();
    QCOMPARE(meterColumn(4), (QStringList{"11", "10", "9"}));
    QCOMPARE(meterColumn(1), (QStringList{"2", "3", "4"}));
}

void TestMainWindow::foldingGroups() {
    start();
    auto* group = child<QGroupBox>("filterGroup");
    QTest::mouseDClick(group, Qt::LeftButton, {}, QPoint(20, 5));
    QCOMPARE(group->height(), 17);
    QCOMPARE(group->title(), QString("[+] Фильтр"));
    QTest::mouseDClick(group, Qt::LeftButton, {}, QPoint(20, 5));
    QCOMPARE(group->height(), 39);
    QCOMPARE(group->title(), QString("[-] Фильтр"));
    auto* sort = child<QGroupBox>("sortGroup");
    QTest::mouseDClick(sort, Qt::LeftButton, {}, QPoint(20, 5));
    QCOMPARE(sort->title(), QString("[+] Сортировка"));
}

void TestMainWindow::pickMeterPeriodAndDailyMode() {
    MainWindow& w = start();
    clickGridRow("meterView", 3); // ООО РОМАШКА
    QCOMPARE(w.selection().meter, QString("10"));
    QCOMPARE(w.meterTable().cell(0, 3), QString("->"));
    QCOMPARE(w.meterTable().cell(0, 1), QString());
    QCOMPARE(readingColumn(2),
             (QStringList{"01.03.26 10:00", "01.03.26 23:00", "02.03.26 05:00", "02.03.26 23:00"}));
    QCOMPARE(readingColumn(9), (QStringList{"100", "113", "119", "137"}));
    QCOMPARE(readingColumn(4), (QStringList{"-", "1.5", "1", "2.5"})); // hourly volume increments

    // Daily mode: the latest reading of each day.
    auto* byDay = child<QRadioButton>("byDay");
    focusAnd(byDay);
    byDay->setChecked(true);
    QCOMPARE(readingColumn(2), (QStringList{"01.03.26 23:00", "02.03.26 23:00"}));
    auto* byHour = child<QRadioButton>("byHour");
    focusAnd(byHour);
    byHour->setChecked(true);
    QCOMPARE(w.readingsModel().rows(), 5);

    // A period: its controls refresh only while the period box is checked and they have the focus.
    auto* startDate = child<QDateEdit>("periodStartDate");
    auto* stopDate = child<QDateEdit>("periodEndDate");
    auto* startHour = child<QSpinBox>("periodStartHour");
    auto* box = child<QCheckBox>("periodOn");
    focusAnd(startDate);
    startDate->setDate(QDate(2026, 3, 2));
    QCOMPARE(w.readingsModel().rows(), 5);
    QCOMPARE(box->text(), QString("За период с 04.03.26 00:00 по 04.03.26 23:00.")); // not refreshed yet
    stopDate->setDate(QDate(2026, 3, 2));
    focusAnd(box);
    box->setChecked(true);
    QCOMPARE(box->text(), QString("За период с 02.03.26 00:00 по 02.03.26 23:00."));
    QCOMPARE(readingColumn(2), (QStringList{"02.03.26 05:00", "02.03.26 23:00"}));
    focusAnd(startHour);
    startHour->setValue(6);
    QCOMPARE(readingColumn(2), QStringList{"02.03.26 23:00"});
    // Back to all meters: the period still applies.
    clickGridRow("meterView", 1);
    QCOMPARE(w.selection().meter, QString());
    QCOMPARE(readingColumn(2), (QStringList{"02.03.26 12:00", "02.03.26 23:00"}));
}

void TestMainWindow::emptyPeriodDisablesTheBox() {
    MainWindow& w = start();
    auto* box = child<QCheckBox>("periodOn");
    auto* stopHour = child<QSpinBox>("periodEndHour");
    focusAnd(box);
    box->setChecked(true);
    focusAnd(stopHour);
    stopHour->setValue(0); // start and end equal
    QCOMPARE(box->text(), QString("За период -"));
    QVERIFY(!box->isChecked());
    QVERIFY(!box->isEnabled());
    QCOMPARE(w.readingsModel().rows(), 8);
    // Once the period is valid again the box can be used again.
    stopHour->setValue(5);
    QVERIFY(box->isEnabled());
    QCOMPARE(w.readingsModel().rows(), 8);
}

void TestMainWindow::hideAndShowColumns() {
    MainWindow& w = start();
    auto* volume = child<QCheckBox>("columnChoice1");
    QCOMPARE(volume->text(), QString("V,м3"));
    const int width = w.readingColumnWidth(3);
    QVERIFY(width > 0);
    volume->click();
    QCOMPARE(w.readingColumnWidth(3), 0);
    QVERIFY(child<QTableView>("readingsView")->isColumnHidden(3));
    // A width set by fitting is the one that comes back.
    child<QTableView>("readingsView")->setCurrentIndex(w.readingsModel().index(0, 16));
    action("fitCurrentColumn")->trigger();
    const int fitted = w.readingColumnWidth(16);
    QVERIFY(fitted != 200);
    child<QCheckBox>("columnChoice14")->click();
    QCOMPARE(w.readingColumnWidth(16), 0);
    child<QCheckBox>("columnChoice14")->click();
    QCOMPARE(w.readingColumnWidth(16), fitted);
    volume->click();
    QCOMPARE(w.readingColumnWidth(3), width);
}

void TestMainWindow::search() {
    MainWindow& w = start();
    auto* text = child<QLineEdit>("searchText");
    auto* column = child<QComboBox>("searchColumn");
    auto* up = child<QToolButton>("findPrevious");
    auto* down = child<QToolButton>("findNext");
    QCOMPARE(up->toolTip(), QString("Поиск совпадения в предыдущих строках"));
    column->setCurrentIndex(11); // "Клиент"
    text->setText("иван");
    down->click();
    QCOMPARE(w.currentReadingRow(), 3);
    QCOMPARE(child<QTableView>("readingsView")->currentIndex().column(), 12);
    down->click();
    QCOMPARE(w.currentReadingRow(), 6);
    down->click(); // no wrap-around
    QCOMPARE(w.currentReadingRow(), 6);
    up->click();
    QCOMPARE(w.currentReadingRow(), 3);
    QCOMPARE(w.readingsModel().cellText(0, 3), QString("->"));
    QCOMPARE(w.readingsModel().cellText(0, 6), QString());
    // "Все" finds a text spanning two cells, hidden columns included.
    column->setCurrentIndex(0);
    child<QCheckBox>("columnChoice14")->click(); // hide "Примечание"
    text->setText("ПРОВЕРКА");
    down->click();
    QCOMPARE(w.currentReadingRow(), 5);
    QCOMPARE(child<QTableView>("readingsView")->currentIndex().column(), 1);
}

void TestMainWindow::deleteReading() {
    MainWindow& w = start();
    clickGridRow("meterView", 3); // ООО РОМАШКА, 4 readings
    clickGridRow("readingsView", 2);
    QCOMPARE(w.currentReadingRow(), 2);

    m_dialogs.answers.enqueue(Dialogs::No);
    action("deleteReading")->trigger();
    QCOMPARE(m_dialogs.shown.last().text,
             QString("Выбрана строка с данными:\nКлиент: ООО РОМАШКА\nПрибор: 10\n"
                     "Дата показания: 01.03.26 23:00.\n\nТребуется удалить выбранную строку ?"));
    QCOMPARE(m_dialogs.shown.last().buttons, Dialogs::Buttons(Dialogs::Yes) | Dialogs::No);
    QCOMPARE(w.readingsModel().rows(), 5);
    QVERIFY(!w.store().DatabaseChanged);

    m_dialogs.answers.enqueue(Dialogs::Yes);
    action("deleteReading")->trigger();
    QVERIFY(w.store().DatabaseChanged);
    QCOMPARE(readingColumn(2), (QStringList{"01.03.26 10:00", "02.03.26 05:00", "02.03.26 23:00"}));
    // The next reading's increments now come from the one before the deleted reading.
    QCOMPARE(readingColumn(4), (QStringList{"-", "2.5", "2.5"}));
    QCOMPARE(w.currentReadingRow(), 2);           // the next reading took the deleted one's row
    QCOMPARE(w.selection().meter, QString("10")); // the list and the choice stay
    QCOMPARE(meterColumn(2).size(), 3);
}

void TestMainWindow::deleteLastReadingOfMeterRebuildsList() {
    MainWindow& w = start();
    clickGridRow("meterView", 2); // ПЕТРОВ, one reading
    QCOMPARE(w.readingsModel().rows(), 2);
    clickGridRow("readingsView", 1);
    m_dialogs.answers.enqueue(Dialogs::Yes);
    action("deleteReading")->trigger();
    QCOMPARE(meterColumn(2), (QStringList{"ООО РОМАШКА", "ИВАНОВ"}));
    QCOMPARE(w.selection().meter, QString());
    QCOMPARE(w.store().db.Count(), 6);
}

void TestMainWindow::deleteMeter() {
    MainWindow& w = start();
    // On the all-meters row the pop-up offers no deletion.
    child<QMenu>("metersMenu")->popup(QPoint(0, 0));
    QVERIFY(!action("deleteMeter")->isVisible());
    QVERIFY(!action("deleteMeterSeparator")->isVisible());
    child<QMenu>("metersMenu")->hide();

    clickGridRow("meterView", 4); // ИВАНОВ, meter 9
    offersMeterDeletion("9");
    QCOMPARE(w.store().db.Count(), 7);
    QVERIFY(!w.store().DatabaseChanged);

    clickGridRow("meterView", 4);
    m_dialogs.answers.enqueue(Dialogs::Yes);
    action("deleteMeter")->trigger();
    QVERIFY(w.store().DatabaseChanged);
    QCOMPARE(w.store().db.Count(), 5);
    QCOMPARE(meterColumn(2), (QStringList{"ПЕТРОВ", "ООО РОМАШКА"}));
    // The choice is gone: the next refresh shows every remaining reading.
    w.refreshReadingsTable();
    QCOMPARE(w.readingsModel().rows(), 6);
}

void TestMainWindow::saveDatabaseWritesNumberedBackups() {
    MainWindow& w = start();
    action("saveDatabase")->trigger();
    QVERIFY(!QFile::exists(folder() + "/BackupBD/bd_4_1.dat")); // nothing changed, no backup
    const QByteArray original = readFile(folder() + "/data/data.dat");

    clickGridRow("meterView", 2);
    clickGridRow("readingsView", 1);
    m_dialogs.answers.enqueue(Dialogs::Yes);
    action("deleteReading")->trigger();
    action("saveDatabase")->trigger();
    QVERIFY(!w.store().DatabaseChanged);
    // The backup holds the file as it was before the save, so the deletion can be undone.
    QCOMPARE(readFile(folder() + "/BackupBD/bd_4_1.dat"), original);
    QCOMPARE(readFile(folder() + "/data/data.dat").count("\r\n"), original.count("\r\n") - 1);

    action("deleteMeter")->trigger(); // Yes by default
    action("saveDatabase")->trigger();
    QVERIFY(QFile::exists(folder() + "/BackupBD/bd_4_2.dat"));
    // Loading again reads what was saved.
    action("reloadDatabase")->trigger();
    QCOMPARE(w.store().db.Count(), readFile(folder() + "/data/data.dat").count("\r\n") - 1);
}

void TestMainWindow::clearDatabase() {
    MainWindow& w = start();
    const QByteArray original = readFile(folder() + "/data/data.dat");
    m_dialogs.answers.enqueue(Dialogs::No);
    action("clearDatabase")->trigger();
    const QString expected =
        "Действительно требуется полная очистка базы данных ?\nПримечание: будет сохранена "
        "резервная копия БД\nв папку <" +
        QDir::toNativeSeparators(QDir(folder()).absolutePath() + "/BackupBD/") + ">.";
    QCOMPARE(m_dialogs.shown.last().text, expected);
    QCOMPARE(w.store().db.Count(), 7);

    m_dialogs.answers.enqueue(Dialogs::Yes);
    action("clearDatabase")->trigger();
    QCOMPARE(w.store().db.Count(), 0);
    QCOMPARE(meterRows(), 2);
    QCOMPARE(w.readingsModel().rows(), 1);
    QCOMPARE(w.currentReadingRow(), 0);
    QVERIFY(w.store().DatabaseChanged);
    QCOMPARE(readFile(folder() + "/BackupBD/bd_4_1.dat").count("\r\n"), 8);
    QCOMPARE(readFile(folder() + "/data/data.dat"), original);

    // Answering No when closing leaves the file as it was.
    m_dialogs.answers.enqueue(Dialogs::No);
    QVERIFY(w.close());
    QCOMPARE(readFile(folder() + "/data/data.dat"), original);
}

void TestMainWindow::closeQuestion_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("saved");
    QTest::newRow("yes") << int(Dialogs::Yes) << true << true;
    QTest::newRow("no") << int(Dialogs::No) << true << false;
    QTest::newRow("cancel") << int(Dialogs::Cancel) << false << false;
}

void TestMainWindow::closeQuestion() {
    QFETCH(int, answer);
    QFETCH(bool, closed);
    QFETCH(bool, saved);
    MainWindow& w = start();
    const QByteArray original = readFile(folder() + "/data/data.dat");
    clickGridRow("meterView", 4);
    action("deleteMeter")->trigger();
    m_dialogs.clear();
    m_dialogs.answers.enqueue(Dialogs::Button(answer));
    QCOMPARE(w.close(), closed);
    QCOMPARE(m_dialogs.texts(), QStringList{"Необходимо ли сохранить изменения в файле базы данных?"});
    QCOMPARE(m_dialogs.shown[0].buttons, Dialogs::Buttons(Dialogs::Yes) | Dialogs::No | Dialogs::Cancel);
    QCOMPARE(readFile(folder() + "/data/data.dat") != original, saved);
    QVERIFY(QDir(folder() + "/BackupBD").isEmpty()); // the save offered at closing writes no backup
}

void TestMainWindow::closeStaysOpenWhenSaveFails() {
    MainWindow& w = start();
    clickGridRow("meterView", 4);
    action("deleteMeter")->trigger();
    QDir(folder() + "/data").removeRecursively();
    writeFile(folder() + "/data", "not a folder");
    m_dialogs.clear();
    m_dialogs.answers.enqueue(Dialogs::Yes);
    QVERIFY(!w.close());
    QCOMPARE(m_dialogs.texts().last(), QString("Ошибка доступа к файлу  БД!"));
    QVERIFY(w.store().DatabaseChanged);

    // Without changes the window closes without a question.
    m_dialogs.clear();
    w.store().DatabaseChanged = false;
    QVERIFY(w.close());
    QVERIFY(m_dialogs.shown.isEmpty());
}

void TestMainWindow::exitWithoutQuestion() {
    MainWindow& w = start();
    bool terminated = false;
    w.terminateRequest = [&] { terminated = true; };
    clickGridRow("meterView", 4);
    action("deleteMeter")->trigger();
    child<QCheckBox>("columnChoice0")->click();
    m_dialogs.clear();
    action("exitProgram")->trigger();
    QVERIFY(terminated);
    QVERIFY(w.close()); // a close while the program ends asks nothing either
    m_window.reset();
    QVERIFY(m_dialogs.shown.isEmpty());
    // The settings are written at the end on this path too.
    QVERIFY(readFile(folder() + "/settings.ini").contains("\r\n0;1;1;1;1;1;1;1;1;1;1;1;1;1;1;\r\n"));
}

void TestMainWindow::settingsSurviveTwoStarts() {
    start(false);
    const QByteArray fresh = readFile(folder() + "/settings.ini");
    QVERIFY(fresh.contains("\r\n0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;\r\n"));
    // Flag 4 is "dTчас,ч" (item 8), flag 11 "dVчас,м3" (item 2).
    child<QCheckBox>("columnChoice8")->click();
    child<QCheckBox>("columnChoice2")->click();
    m_window->settings().Waits.set(Wait::Modem1, 1234);
    m_window.reset();
    const QByteArray written = readFile(folder() + "/settings.ini");
    QVERIFY(written.contains("\r\n0;0;0;0;1;0;0;0;0;0;0;1;0;0;0;\r\n"));
    // The default connection is only set once a file has been read.
    QVERIFY(written.contains("по умолчанию:\r\n\r\n"));

    m_dialogs.clear();
    start(false);
    QCOMPARE(m_dialogs.shown.size(), 2); // database and clients only
    QVERIFY(child<QCheckBox>("columnChoice8")->isChecked());
    QVERIFY(child<QCheckBox>("columnChoice2")->isChecked());
    QVERIFY(!child<QCheckBox>("columnChoice9")->isChecked());
    QCOMPARE(m_window->settings().Waits[Wait::Modem1], 1234);
    QVERIFY(m_window->readingColumnWidth(10) > 0);
    QCOMPARE(m_window->readingColumnWidth(11), 0);
    m_window.reset();
    const QByteArray second = readFile(folder() + "/settings.ini");
    QVERIFY(second.contains("\r\n0;0;0;0;1;0;0;0;0;0;0;1;0;0;0;\r\n"));
    QVERIFY(second.contains("по умолчанию:\r\ncom1;+7-922-555-0147;1;0\r\n"));
    QVERIFY(second.contains("\r\nМодем:\r\n1234\r\n100\r\n"));
}

void TestMainWindow::saveTableCommand() {
    MainWindow& w = start();
    clickGridRow("meterView", 4); // ИВАНОВ: 2 readings
    m_dialogs.fileAnswers.enqueue({folder() + "/out/Отчет", 5});
    QDir().mkpath(folder() + "/out");
    action("saveReadingsTable")->trigger();
    QCOMPARE(m_dialogs.fileRequests.last().fileName, QString("Данные_таблицы"));
    QCOMPARE(m_dialogs.fileRequests.last().filters.size(), 6);
    const QByteArray csv = readFile(folder() + "/out/Отчет.csv");
    QCOMPARE(csv.count("\r\n"), 3);

    // As a workbook, the columns the view hides are hidden there too.
    child<QCheckBox>("columnChoice1")->click(); // V,м3 off
    m_dialogs.fileAnswers.enqueue({folder() + "/out/Отчет", 6});
    action("saveReadingsTable")->trigger();
    QProcess py;
    py.start("python3", {qEnvironmentVariable("TRL_SOURCE_DIR") + "/tests/export/xlsxcells.py",
                         folder() + "/out/Отчет.xlsx"});
    QVERIFY(py.waitForFinished(60000) && py.exitCode() == 0);
    const QJsonArray cols =
        QJsonDocument::fromJson(py.readAllStandardOutput()).object()["sheets"][0]["cols"].toArray();
    QCOMPARE(cols.size(), w.readingsModel().columnCount());
    QVERIFY(cols[3].toObject()["hidden"].toBool());
    for (int c = 0; c < cols.size(); ++c)
        QCOMPARE(cols[c].toObject()["hidden"].toBool(), w.readingColumnWidth(c) == 0);
    child<QCheckBox>("columnChoice1")->click();

    // The dialog keeps the last name; the clients-and-meters table goes as text with its title.
    m_dialogs.fileAnswers.enqueue({folder() + "/out/Список.txt", 1});
    action("saveMeterTable")->trigger();
    QCOMPARE(m_dialogs.fileRequests.last().fileName, folder() + "/out/Отчет");
    const QByteArray txt = readFile(folder() + "/out/Список.txt");
    QVERIFY(txt.startsWith("Приборы учета абонентов\r\n\tN\tКлиент\tАдрес\t№ прибора\td,мм\r\n"));
    QCOMPARE(txt.count("\r\n"), 1 + w.meterTable().rows());

    // Cancelling writes nothing.
    action("saveReadingsTable")->trigger();
    QCOMPARE(QDir(folder() + "/out").count(), 5u);
}

void TestMainWindow::folderHelpAndAboutCommands() {
    start(false);
    const QString root = QDir(folder()).absolutePath();
    action("openBackupFolder")->trigger();
    QVERIFY(!QDir(root + "/template").exists());
    action("openTemplateFolder")->trigger();
    QVERIFY(QDir(root + "/template").exists());
    QCOMPARE(m_shell.folders, (QStringList{root + "/BackupBD", root + "/template"}));
    action("openHelp")->trigger();
    action("openWebSite")->trigger();
    QCOMPARE(m_shell.documents.first(), root + "/help/help.html");
    QVERIFY(m_shell.documents.last().startsWith("http"));
    m_dialogs.clear();
    action("showAbout")->trigger();
    QCOMPARE(m_dialogs.shown.size(), 1);
    QCOMPARE(m_dialogs.shown[0].kind, Dialogs::Kind::Information);
    QVERIFY(m_dialogs.shown[0].text.startsWith("\"Учет ТРЛ v18.04.03\"\n"));
    QVERIFY(m_dialogs.shown[0].text.contains("\n\n"));
    // Where the data lives, for an operator who must back it up.
    QVERIFY(m_dialogs.shown[0].text.endsWith("\n\nПапка программы: " + QDir::toNativeSeparators(root)));
    QVERIFY(!action("printReport")->isVisible());
    QVERIFY(!action("reportSettings")->isEnabled());
}

// The start-up shows the file and the readings read so far in the status bar, under the busy cursor,
// with the window on the screen; afterwards the progress is gone and the cursor is back.
void TestMainWindow::startUpShowsLoadProgress() {
    struct Seen {
        int readings;
        QString label;
        bool busy, visible;
    };
    QList<Seen> seen;
    DatabaseFile::setReadPieceSize(64);
    writeFile(folder() + "/data/data.dat", kDatabase);
    writeFile(folder() + "/settings.ini", kAllColumns);
    writeFile(folder() + "/clients.ini", "Перечень клиентов\r\n");
    m_window = std::make_unique<MainWindow>(folder(), m_dialogs, m_shell, m_clock);
    connect(m_window.get(), &MainWindow::databaseLoadProgress, this, [&](qint64, qint64, int readings) {
        auto* label = m_window->findChild<QLabel*>("LoadProgressLabel");
        seen << Seen{
            readings, label ? label->text() : QString(),
            QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor,
            m_window->isVisible() && m_window->findChild<QProgressBar*>("LoadProgressBar") != nullptr};
    });
    m_window->show();
    m_window->startUp();
    DatabaseFile::setReadPieceSize(0);
    QVERIFY(seen.size() >= 3);
    QCOMPARE(seen.last().readings, 7);
    QVERIFY(seen[1].readings < 7); // shown while the file is read, not only at the end
    for (const Seen& s : seen) {
        QVERIFY(s.busy);
        QVERIFY(s.visible);
        QVERIFY(s.label.contains(QDir::toNativeSeparators(folder() + "/data/data.dat")));
    }
    QCOMPARE(seen.last().label.section(':', -1), QString(" 7"));
    QVERIFY(!m_window->findChild<QProgressBar*>("LoadProgressBar"));
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(m_window->readingsModel().rows(), 8);
}

// Fitting all columns measures only the texts that can be the widest, and comes to the widths that
// measuring every cell gives.
void TestMainWindow::fitAllColumnsToTheirTexts() {
    MainWindow& w = start();
    action("fitAllColumns")->trigger();
    const QFontMetrics fm = child<QTableView>("readingsView")->fontMetrics();
    const ReadingsTableModel& model = w.readingsModel();
    for (int c = 2; c < MainWindow::kReadingColumns; ++c) {
        int widest = fm.horizontalAdvance(model.cellText(c, 0));
        for (int r = 1; r < model.rows(); ++r)
            widest = qMax(widest, fm.horizontalAdvance(model.cellText(c, r)));
        QCOMPARE(w.readingColumnWidth(c), widest + 10);
    }
    QCOMPARE(w.readingColumnWidth(1), 30); // the row numbers only when they are the current column
}

// A right click chooses the row under the mouse first, in both tables, so the pop-up's commands act on
// the row that was clicked, whatever was chosen before.
void TestMainWindow::rightClickChoosesTheRow() {
    MainWindow& w = start();
    auto rightClick = [&](const char* grid, int gridRow) {
        auto* view = child<QTableView>(grid);
        const QModelIndex index = view->model()->index(gridRow - 1, 2);
        QTest::mouseClick(view->viewport(), Qt::RightButton, {}, view->visualRect(index).center());
    };
    rightClick("meterView", 4); // ИВАНОВ, meter 9; nothing left-clicked before
    QCOMPARE(w.selection().meter, QString("9"));
    QCOMPARE(w.readingsModel().rows(), 3);
    offersMeterDeletion("9");

    rightClick("meterView", 3); // ООО РОМАШКА, 4 readings
    clickGridRow("readingsView", 1);
    rightClick("readingsView", 3);
    QCOMPARE(w.currentReadingRow(), 3);
    m_dialogs.answers.enqueue(Dialogs::No);
    action("deleteReading")->trigger();
    QVERIFY(m_dialogs.shown.last().text.contains("Дата показания: 02.03.26 05:00."));
}

// After a deletion the reading that followed becomes current in the deleted one's row (the one before
// when the last went) and the rows on the screen stay where they were.
void TestMainWindow::deletionKeepsThePlace_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("current");
    QTest::newRow("first") << 1 << 1;
    QTest::newRow("far down") << 250 << 250;
    QTest::newRow("last") << 400 << 399;
}

void TestMainWindow::deletionKeepsThePlace() {
    QFETCH(int, row);
    QFETCH(int, current);
    QByteArray data = "Файл данных БД 1\r\n";
    for (int i = 0; i < 400; ++i)
        data += QStringLiteral("%1\tА\tб\t1\t50\t%2\t%3\t1\t0\t\r\n")
                    .arg(i + 1)
                    .arg(100 + i)
                    .arg(ReadingTime::format(ReadingTime::minutesOf(QDate(2026, 1, 1), 0) + 60 * i))
                    .toUtf8();
    writeFile(folder() + "/data/data.dat", data);
    writeFile(folder() + "/settings.ini", kAllColumns);
    writeFile(folder() + "/clients.ini", "Перечень клиентов\r\n");
    MainWindow& w = start(false);
    auto* grid = child<QTableView>("readingsView");
    clickGridRow("readingsView", row);
    const int top = grid->rowAt(0);
    const QString next = w.readingsModel().cellText(2, current == row ? row + 1 : current);
    m_dialogs.answers.enqueue(Dialogs::Yes);
    action("deleteReading")->trigger();
    QCOMPARE(w.readingsModel().rows(), 400);
    QCOMPARE(w.currentReadingRow(), current);
    QCOMPARE(w.readingsModel().cellText(2, current), next);
    QCOMPARE(grid->currentIndex().row(), current - 1);
    if (row != 400) QCOMPARE(grid->rowAt(0), top);
}

// "по суткам"/"по часам" apply to the table and the charts at once, also when the click comes while a
// chart window is the active one.
void TestMainWindow::modeSwitchWhicheverWindowIsActive_data() {
    QTest::addColumn<bool>("chartActive");
    QTest::addColumn<bool>("byDay");
    QTest::newRow("main window, by day") << false << true;
    QTest::newRow("chart window, by day") << true << true;
    QTest::newRow("chart window, by hour") << true << false;
}

void TestMainWindow::modeSwitchWhicheverWindowIsActive() {
    QFETCH(bool, chartActive);
    QFETCH(bool, byDay);
    MainWindow& w = start();
    clickGridRow("meterView", 3); // ООО РОМАШКА: 4 readings over 2 days
    auto* hourly = child<QRadioButton>("byHour");
    auto* daily = child<QRadioButton>("byDay");
    if (!byDay) QTest::mouseClick(daily, Qt::LeftButton, {}, QPoint(5, daily->height() / 2));
    action("showChart")->trigger();
    ChartWindow* chart = w.chartWindows().value(0);
    QVERIFY(chart);
    if (chartActive) {
        QApplication::setActiveWindow(chart);
        QTRY_VERIFY(chart->isActiveWindow());
    }
    QRadioButton* button = byDay ? daily : hourly;
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, button->height() / 2));
    QVERIFY(button->isChecked());
    QCOMPARE(w.readingsModel().rows(), byDay ? 3 : 5);
    QCOMPARE(chart->series().byDay, byDay);
    QCOMPARE(chart->series().points.size(), size_t(w.readingsModel().rows() - 1));
    QVERIFY(chart->windowTitle().endsWith(byDay ? "(по суткам)" : "(по часам)"));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
