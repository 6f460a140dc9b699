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
    TForm1& start(bool withData = true);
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
        child<QMenu>("ClientsPopupMenu")->popup(QPoint(0, 0));
        QVERIFY(action("DelPriborMenuItem")->isVisible());
        child<QMenu>("ClientsPopupMenu")->hide();
        m_dialogs.answers.enqueue(Dialogs::No);
        action("DelPriborMenuItem")->trigger();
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
    std::unique_ptr<TForm1> m_window;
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

TForm1& TestMainWindow::start(bool withData) {
    if (withData) {
        writeFile(folder() + "/data/data.dat", kDatabase);
        if (!QFile::exists(folder() + "/settings.ini")) writeFile(folder() + "/settings.ini", kAllColumns);
        writeFile(folder() + "/clients.ini", "Перечень клиентов\r\nИванов\tпр. Мира 5\t9\r\n");
    }
    m_window = std::make_unique<TForm1>(folder(), m_dialogs, m_shell, m_clock);
    m_window->terminateRequest = [] {};
    m_window->show();
    QApplication::setActiveWindow(m_window.get());
    m_window->FormActivate();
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
    TForm1& w = start(false);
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
    QCOMPARE(w.CurrentReadingRow(), 0);
    QVERIFY(!w.store().DatabaseChanged);
    QCOMPARE(action("SaveReport1MenuItem")->text(), QString("Сохранить в файл по Форме 1"));

    // A later activation repeats nothing.
    m_dialogs.clear();
    w.FormActivate();
    QVERIFY(m_dialogs.shown.isEmpty());
}

void TestMainWindow::startWithData() {
    writeFile(folder() + "/settings.ini",
              QByteArray(kAllColumns) +
                  "Параметры соединения по умолчанию:\r\n\r\n\r\nCOM порт:\r\n50\r\n10\r\n"
                  "Модем:\r\n500\r\n100\r\nTCP/IP:\r\n300\r\n50\r\n"
                  "Наименование шаблонов:\r\nАкт\r\nВедомость\r\n");
    TForm1& w = start();
    QVERIFY2(m_dialogs.shown.isEmpty(), qPrintable(m_dialogs.texts().join('|')));
    QCOMPARE(meterColumn(2), (QStringList{"ПЕТРОВ", "ООО РОМАШКА", "ИВАНОВ"}));
    QCOMPARE(meterColumn(1), (QStringList{"2", "3", "4"}));
    QCOMPARE(readingColumn(2),
             (QStringList{"01.03.26 08:00", "01.03.26 10:00", "01.03.26 12:00", "01.03.26 23:00",
                          "02.03.26 05:00", "02.03.26 12:00", "02.03.26 23:00"}));
    QCOMPARE(w.CurrentReadingRow(), 1);
    QCOMPARE(w.readingsModel().cellText(0, 1), QString("->"));
    QCOMPARE(action("SaveReport1MenuItem")->text(), QString("Сохранить в файл Акт"));
    QCOMPARE(action("SaveReport2MenuItem")->text(), QString("Сохранить в файл Ведомость"));
    QCOMPARE(w.clientsTable().cell(1, 1), QString("Иванов"));
    QVERIFY(!w.store().DatabaseChanged);
    QCOMPARE(child<QGroupBox>("GroupBox1")->height(), 39);
    QCOMPARE(child<QGroupBox>("GroupBox3")->height(), 39);
}

void TestMainWindow::filterAndSortMeterList() {
    TForm1& w = start();
    auto* filterOn = child<QCheckBox>("FilterCheckBox");
    auto* filterEdit = child<QLineEdit>("FilterEdit");
    filterEdit->setText("ром");
    QCOMPARE(meterColumn(2).size(), 3); // the filter is off
    filterOn->click();
    QCOMPARE(meterColumn(2), QStringList{"ООО РОМАШКА"});
    filterEdit->clear();
    QCOMPARE(meterColumn(2).size(), 3); // an empty text lists every meter
    filterEdit->setText("ЛЕНИНА 1");
    child<QComboBox>("FilterComboBox")->setCurrentIndex(3); // "Все": client, address and meter together
    QCOMPARE(meterColumn(2), QStringList{"ООО РОМАШКА"});
    filterOn->click();
    QCOMPARE(meterColumn(2).size(), 3);

    // The all-meters row shows every reading whatever the filter.
    QCOMPARE(w.readingsModel().rows(), 8);

    child<QComboBox>("SortComboBox")->setCurrentIndex(2); // "№ прибора"
    child<QRadioButton>("DirectSortRadioButton")->click();
    QCOMPARE(meterColumn(4), (QStringList{"10", "11", "9"}));
    child<QRadioButton>("ReversSortRadioButton")->click();
    QCOMPARE(meterColumn(4), (QStringList{"9", "11", "10"}));
    child<QRadioButton>("NotSortRadioButton")->click();
    QCOMPARE(meterColumn(4), (QStringList{"11", "10", "9"}));
    QCOMPARE(meterColumn(1), (QStringList{"2", "3", "4"}));
}

void TestMainWindow::foldingGroups() {
    start();
    auto* group = child<QGroupBox>("GroupBox1");
    QTest::mouseDClick(group, Qt::LeftButton, {}, QPoint(20, 5));
    QCOMPARE(group->height(), 17);
    QCOMPARE(group->title(), QString("[+] Фильтр"));
    QTest::mouseDClick(group, Qt::LeftButton, {}, QPoint(20, 5));
    QCOMPARE(group->height(), 39);
    QCOMPARE(group->title(), QString("[-] Фильтр"));
    auto* sort = child<QGroupBox>("GroupBox3");
    QTest::mouseDClick(sort, Qt::LeftButton, {}, QPoint(20, 5));
    QCOMPARE(sort->title(), QString("[+] Сортировка"));
}

void TestMainWindow::pickMeterPeriodAndDailyMode() {
    TForm1& w = start();
    clickGridRow("ClientsStringGrid", 3); // ООО РОМАШКА
    QCOMPARE(w.selection().meter, QString("10"));
    QCOMPARE(w.meterTable().cell(0, 3), QString("->"));
    QCOMPARE(w.meterTable().cell(0, 1), QString());
    QCOMPARE(readingColumn(2),
             (QStringList{"01.03.26 10:00", "01.03.26 23:00", "02.03.26 05:00", "02.03.26 23:00"}));
    QCOMPARE(readingColumn(9), (QStringList{"100", "113", "119", "137"}));
    QCOMPARE(readingColumn(4), (QStringList{"-", "1.5", "1", "2.5"})); // hourly volume increments

    // Daily mode: the latest reading of each day.
    auto* byDay = child<QRadioButton>("ShowByDayRadioButton");
    focusAnd(byDay);
    byDay->setChecked(true);
    QCOMPARE(readingColumn(2), (QStringList{"01.03.26 23:00", "02.03.26 23:00"}));
    auto* byHour = child<QRadioButton>("ShowByHourRadioButton");
    focusAnd(byHour);
    byHour->setChecked(true);
    QCOMPARE(w.readingsModel().rows(), 5);

    // A period: its controls refresh only while the period box is checked and they have the focus.
    auto* startDate = child<QDateEdit>("StartDateEdit");
    auto* stopDate = child<QDateEdit>("StopDateEdit");
    auto* startHour = child<QSpinBox>("StartTimeSpinEdit");
    auto* box = child<QCheckBox>("FilterByDateCheckBox");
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
    clickGridRow("ClientsStringGrid", 1);
    QCOMPARE(w.selection().meter, QString());
    QCOMPARE(readingColumn(2), (QStringList{"02.03.26 12:00", "02.03.26 23:00"}));
}

void TestMainWindow::emptyPeriodDisablesTheBox() {
    TForm1& w = start();
    auto* box = child<QCheckBox>("FilterByDateCheckBox");
    auto* stopHour = child<QSpinBox>("StopTimeSpinEdit");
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
    TForm1& w = start();
    auto* volume = child<QCheckBox>("ColNamesCheckItem1");
    QCOMPARE(volume->text(), QString("V,м3"));
    const int width = w.readingColumnWidth(3);
    QVERIFY(width > 0);
    volume->click();
    QCOMPARE(w.readingColumnWidth(3), 0);
    QVERIFY(child<QTableView>("MeasuringStringGrid")->isColumnHidden(3));
    // A width set by fitting is the one that comes back.
    child<QTableView>("MeasuringStringGrid")->setCurrentIndex(w.readingsModel().index(0, 16));
    action("MenuItem18")->trigger();
    const int fitted = w.readingColumnWidth(16);
    QVERIFY(fitted != 200);
    child<QCheckBox>("ColNamesCheckItem14")->click();
    QCOMPARE(w.readingColumnWidth(16), 0);
    child<QCheckBox>("ColNamesCheckItem14")->click();
    QCOMPARE(w.readingColumnWidth(16), fitted);
    volume->click();
    QCOMPARE(w.readingColumnWidth(3), width);
}

void TestMainWindow::search() {
    TForm1& w = start();
    auto* text = child<QLineEdit>("FindStrEdit");
    auto* column = child<QComboBox>("FindStrComboBox");
    auto* up = child<QToolButton>("SpeedButton1");
    auto* down = child<QToolButton>("SpeedButton2");
    QCOMPARE(up->toolTip(), QString("Поиск совпадения в предыдущих строках"));
    column->setCurrentIndex(11); // "Клиент"
    text->setText("иван");
    down->click();
    QCOMPARE(w.CurrentReadingRow(), 3);
    QCOMPARE(child<QTableView>("MeasuringStringGrid")->currentIndex().column(), 12);
    down->click();
    QCOMPARE(w.CurrentReadingRow(), 6);
    down->click(); // no wrap-around
    QCOMPARE(w.CurrentReadingRow(), 6);
    up->click();
    QCOMPARE(w.CurrentReadingRow(), 3);
    QCOMPARE(w.readingsModel().cellText(0, 3), QString("->"));
    QCOMPARE(w.readingsModel().cellText(0, 6), QString());
    // "Все" finds a text spanning two cells, hidden columns included.
    column->setCurrentIndex(0);
    child<QCheckBox>("ColNamesCheckItem14")->click(); // hide "Примечание"
    text->setText("ПРОВЕРКА");
    down->click();
    QCOMPARE(w.CurrentReadingRow(), 5);
    QCOMPARE(child<QTableView>("MeasuringStringGrid")->currentIndex().column(), 1);
}

void TestMainWindow::deleteReading() {
    TForm1& w = start();
    clickGridRow("ClientsStringGrid", 3); // ООО РОМАШКА, 4 readings
    clickGridRow("MeasuringStringGrid", 2);
    QCOMPARE(w.CurrentReadingRow(), 2);

    m_dialogs.answers.enqueue(Dialogs::No);
    action("MenuItem9")->trigger();
    QCOMPARE(m_dialogs.shown.last().text,
             QString("Выбрана строка с данными:\nКлиент: ООО РОМАШКА\nПрибор: 10\n"
                     "Дата показания: 01.03.26 23:00.\n\nТребуется удалить выбранную строку ?"));
    QCOMPARE(m_dialogs.shown.last().buttons, Dialogs::Buttons(Dialogs::Yes) | Dialogs::No);
    QCOMPARE(w.readingsModel().rows(), 5);
    QVERIFY(!w.store().DatabaseChanged);

    m_dialogs.answers.enqueue(Dialogs::Yes);
    action("MenuItem9")->trigger();
    QVERIFY(w.store().DatabaseChanged);
    QCOMPARE(readingColumn(2), (QStringList{"01.03.26 10:00", "02.03.26 05:00", "02.03.26 23:00"}));
    // The next reading's increments now come from the one before the deleted reading.
    QCOMPARE(readingColumn(4), (QStringList{"-", "2.5", "2.5"}));
    QCOMPARE(w.CurrentReadingRow(), 2);           // the next reading took the deleted one's row
    QCOMPARE(w.selection().meter, QString("10")); // the list and the choice stay
    QCOMPARE(meterColumn(2).size(), 3);
}

void TestMainWindow::deleteLastReadingOfMeterRebuildsList() {
    TForm1& w = start();
    clickGridRow("ClientsStringGrid", 2); // ПЕТРОВ, one reading
    QCOMPARE(w.readingsModel().rows(), 2);
    clickGridRow("MeasuringStringGrid", 1);
    m_dialogs.answers.enqueue(Dialogs::Yes);
    action("MenuItem9")->trigger();
    QCOMPARE(meterColumn(2), (QStringList{"ООО РОМАШКА", "ИВАНОВ"}));
    QCOMPARE(w.selection().meter, QString());
    QCOMPARE(w.store().db.Count(), 6);
}

void TestMainWindow::deleteMeter() {
    TForm1& w = start();
    // On the all-meters row the pop-up offers no deletion.
    child<QMenu>("ClientsPopupMenu")->popup(QPoint(0, 0));
    QVERIFY(!action("DelPriborMenuItem")->isVisible());
    QVERIFY(!action("SeparatorMenuItem1")->isVisible());
    child<QMenu>("ClientsPopupMenu")->hide();

    clickGridRow("ClientsStringGrid", 4); // ИВАНОВ, meter 9
    offersMeterDeletion("9");
    QCOMPARE(w.store().db.Count(), 7);
    QVERIFY(!w.store().DatabaseChanged);

    clickGridRow("ClientsStringGrid", 4);
    m_dialogs.answers.enqueue(Dialogs::Yes);
    action("DelPriborMenuItem")->trigger();
    QVERIFY(w.store().DatabaseChanged);
    QCOMPARE(w.store().db.Count(), 5);
    QCOMPARE(meterColumn(2), (QStringList{"ПЕТРОВ", "ООО РОМАШКА"}));
    // The choice is gone: the next refresh shows every remaining reading.
    w.RefreshReadingsTable();
    QCOMPARE(w.readingsModel().rows(), 6);
}

void TestMainWindow::saveDatabaseWritesNumberedBackups() {
    TForm1& w = start();
    action("SaveBDtoFileMenuItem")->trigger();
    QVERIFY(!QFile::exists(folder() + "/BackupBD/bd_4_1.dat")); // nothing changed, no backup
    const QByteArray original = readFile(folder() + "/data/data.dat");

    clickGridRow("ClientsStringGrid", 2);
    clickGridRow("MeasuringStringGrid", 1);
    m_dialogs.answers.enqueue(Dialogs::Yes);
    action("MenuItem9")->trigger();
    action("SaveBDtoFileMenuItem")->trigger();
    QVERIFY(!w.store().DatabaseChanged);
    // The backup holds the file as it was before the save, so the deletion can be undone.
    QCOMPARE(readFile(folder() + "/BackupBD/bd_4_1.dat"), original);
    QCOMPARE(readFile(folder() + "/data/data.dat").count("\r\n"), original.count("\r\n") - 1);

    action("DelPriborMenuItem")->trigger(); // Yes by default
    action("SaveBDtoFileMenuItem")->trigger();
    QVERIFY(QFile::exists(folder() + "/BackupBD/bd_4_2.dat"));
    // Loading again reads what was saved.
    action("LoadBDfromFileMenuItem")->trigger();
    QCOMPARE(w.store().db.Count(), readFile(folder() + "/data/data.dat").count("\r\n") - 1);
}

void TestMainWindow::clearDatabase() {
    TForm1& w = start();
    const QByteArray original = readFile(folder() + "/data/data.dat");
    m_dialogs.answers.enqueue(Dialogs::No);
    action("ClearBDinMemoryMenuItem")->trigger();
    const QString expected =
        "Действительно требуется полная очистка базы данных ?\nПримечание: будет сохранена "
        "резервная копия БД\nв папку <" +
        QDir::toNativeSeparators(QDir(folder()).absolutePath() + "/BackupBD/") + ">.";
    QCOMPARE(m_dialogs.shown.last().text, expected);
    QCOMPARE(w.store().db.Count(), 7);

    m_dialogs.answers.enqueue(Dialogs::Yes);
    action("ClearBDinMemoryMenuItem")->trigger();
    QCOMPARE(w.store().db.Count(), 0);
    QCOMPARE(meterRows(), 2);
    QCOMPARE(w.readingsModel().rows(), 1);
    QCOMPARE(w.CurrentReadingRow(), 0);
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
    TForm1& w = start();
    const QByteArray original = readFile(folder() + "/data/data.dat");
    clickGridRow("ClientsStringGrid", 4);
    action("DelPriborMenuItem")->trigger();
    m_dialogs.clear();
    m_dialogs.answers.enqueue(Dialogs::Button(answer));
    QCOMPARE(w.close(), closed);
    QCOMPARE(m_dialogs.texts(), QStringList{"Необходимо ли сохранить изменения в файле базы данных?"});
    QCOMPARE(m_dialogs.shown[0].buttons, Dialogs::Buttons(Dialogs::Yes) | Dialogs::No | Dialogs::Cancel);
    QCOMPARE(readFile(folder() + "/data/data.dat") != original, saved);
    QVERIFY(QDir(folder() + "/BackupBD").isEmpty()); // the save offered at closing writes no backup
}

void TestMainWindow::closeStaysOpenWhenSaveFails() {
    TForm1& w = start();
    clickGridRow("ClientsStringGrid", 4);
    action("DelPriborMenuItem")->trigger();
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
    TForm1& w = start();
    bool terminated = false;
    w.terminateRequest = [&] { terminated = true; };
    clickGridRow("ClientsStringGrid", 4);
    action("DelPriborMenuItem")->trigger();
    child<QCheckBox>("ColNamesCheckItem0")->click();
    m_dialogs.clear();
    action("ExitMenuItem")->trigger();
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
    child<QCheckBox>("ColNamesCheckItem8")->click();
    child<QCheckBox>("ColNamesCheckItem2")->click();
    m_window->settings().Waits.set(Wait::Modem1, 1234);
    m_window.reset();
    const QByteArray written = readFile(folder() + "/settings.ini");
    QVERIFY(written.contains("\r\n0;0;0;0;1;0;0;0;0;0;0;1;0;0;0;\r\n"));
    // The default connection is only set once a file has been read.
    QVERIFY(written.contains("по умолчанию:\r\n\r\n"));

    m_dialogs.clear();
    start(false);
    QCOMPARE(m_dialogs.shown.size(), 2); // database and clients only
    QVERIFY(child<QCheckBox>("ColNamesCheckItem8")->isChecked());
    QVERIFY(child<QCheckBox>("ColNamesCheckItem2")->isChecked());
    QVERIFY(!child<QCheckBox>("ColNamesCheckItem9")->isChecked());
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
    TForm1& w = start();
    clickGridRow("ClientsStringGrid", 4); // ИВАНОВ: 2 readings
    m_dialogs.fileAnswers.enqueue({folder() + "/out/Отчет", 5});
    QDir().mkpath(folder() + "/out");
    action("MenuItem6")->trigger();
    QCOMPARE(m_dialogs.fileRequests.last().fileName, QString("Данные_таблицы"));
    QCOMPARE(m_dialogs.fileRequests.last().filters.size(), 6);
    const QByteArray csv = readFile(folder() + "/out/Отчет.csv");
    QCOMPARE(csv.count("\r\n"), 3);

    // As a workbook, the columns the view hides are hidden there too.
    child<QCheckBox>("ColNamesCheckItem1")->click(); // V,м3 off
    m_dialogs.fileAnswers.enqueue({folder() + "/out/Отчет", 6});
    action("MenuItem6")->trigger();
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
    child<QCheckBox>("ColNamesCheckItem1")->click();

    // The dialog keeps the last name; the clients-and-meters table goes as text with its title.
    m_dialogs.fileAnswers.enqueue({folder() + "/out/Список.txt", 1});
    action("MenuItem7")->trigger();
    QCOMPARE(m_dialogs.fileRequests.last().fileName, folder() + "/out/Отчет");
    const QByteArray txt = readFile(folder() + "/out/Список.txt");
    QVERIFY(txt.startsWith("Приборы учета абонентов\r\n\tN\tКлиент\tАдрес\t№ прибора\td,мм\r\n"));
    QCOMPARE(txt.count("\r\n"), 1 + w.meterTable().rows());

    // Cancelling writes nothing.
    action("MenuItem6")->trigger();
    QCOMPARE(QDir(folder() + "/out").count(), 5u);
}

void TestMainWindow::folderHelpAndAboutCommands() {
    start(false);
    const QString root = QDir(folder()).absolutePath();
    action("ShowBackupFoldreMenuItem")->trigger();
    QVERIFY(!QDir(root + "/template").exists());
    action("ShowTemplateFolderMenuItem")->trigger();
    QVERIFY(QDir(root + "/template").exists());
    QCOMPARE(m_shell.folders, (QStringList{root + "/BackupBD", root + "/template"}));
    action("HelpMenuItem")->trigger();
    action("OpenWevSiteMenuItem")->trigger();
    QCOMPARE(m_shell.documents.first(), root + "/help/help.html");
    QVERIFY(m_shell.documents.last().startsWith("http"));
    m_dialogs.clear();
    action("AboutMenuItem")->trigger();
    QCOMPARE(m_dialogs.shown.size(), 1);
    QCOMPARE(m_dialogs.shown[0].kind, Dialogs::Kind::Information);
    QVERIFY(m_dialogs.shown[0].text.startsWith("\"Учет ТРЛ v18.04.03\"\n"));
    QVERIFY(m_dialogs.shown[0].text.contains("\n\n"));
    // Where the data lives, for an operator who must back it up.
    QVERIFY(m_dialogs.shown[0].text.endsWith("\n\nПапка программы: " + QDir::toNativeSeparators(root)));
    QVERIFY(!action("PrintReportMenuItem")->isVisible());
    QVERIFY(!action("ReportSettingsMenuItem")->isEnabled());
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
    m_window = std::make_unique<TForm1>(folder(), m_dialogs, m_shell, m_clock);
    connect(m_window.get(), &TForm1::databaseLoadProgress, this, [&](qint64, qint64, int readings) {
        auto* label = m_window->findChild<QLabel*>("LoadProgressLabel");
        seen << Seen{
            readings, label ? label->text() : QString(),
            QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor,
            m_window->isVisible() && m_window->findChild<QProgressBar*>("LoadProgressBar") != nullptr};
    });
    m_window->show();
    m_window->FormActivate();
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
    TForm1& w = start();
    action("MenuItem13")->trigger();
    const QFontMetrics fm = child<QTableView>("MeasuringStringGrid")->fontMetrics();
    const ReadingsTableModel& model = w.readingsModel();
    for (int c = 2; c < TForm1::kReadingColumns; ++c) {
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
    TForm1& w = start();
    auto rightClick = [&](const char* grid, int gridRow) {
        auto* view = child<QTableView>(grid);
        const QModelIndex index = view->model()->index(gridRow - 1, 2);
        QTest::mouseClick(view->viewport(), Qt::RightButton, {}, view->visualRect(index).center());
    };
    rightClick("ClientsStringGrid", 4); // ИВАНОВ, meter 9; nothing left-clicked before
    QCOMPARE(w.selection().meter, QString("9"));
    QCOMPARE(w.readingsModel().rows(), 3);
    offersMeterDeletion("9");

    rightClick("ClientsStringGrid", 3); // ООО РОМАШКА, 4 readings
    clickGridRow("MeasuringStringGrid", 1);
    rightClick("MeasuringStringGrid", 3);
    QCOMPARE(w.CurrentReadingRow(), 3);
    m_dialogs.answers.enqueue(Dialogs::No);
    action("MenuItem9")->trigger();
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
    TForm1& w = start(false);
    auto* grid = child<QTableView>("MeasuringStringGrid");
    clickGridRow("MeasuringStringGrid", row);
    const int top = grid->rowAt(0);
    const QString next = w.readingsModel().cellText(2, current == row ? row + 1 : current);
    m_dialogs.answers.enqueue(Dialogs::Yes);
    action("MenuItem9")->trigger();
    QCOMPARE(w.readingsModel().rows(), 400);
    QCOMPARE(w.CurrentReadingRow(), current);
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
    TForm1& w = start();
    clickGridRow("ClientsStringGrid", 3); // ООО РОМАШКА: 4 readings over 2 days
    auto* hourly = child<QRadioButton>("ShowByHourRadioButton");
    auto* daily = child<QRadioButton>("ShowByDayRadioButton");
    if (!byDay) QTest::mouseClick(daily, Qt::LeftButton, {}, QPoint(5, daily->height() / 2));
    action("ChartMenuItem")->trigger();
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
