// The main window's meter list and readings table: filter, sort, meter, mode, period, columns, search,
// fitting and the right click.
#include "chartwindow.h"
#include "mainwindowfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>

class TestMainWindowBrowsing : public QObject, public MainWindowFixture {
    Q_OBJECT
private Q_SLOTS:
    void init() { initFixture(); }
    void cleanup() { cleanupFixture(); }
    void filterNarrowsTheMeterList();
    void sortOrdersTheMeterList();
    void foldingGroups();
    void choosingAMeterShowsItsReadings();
    void dailyModeShowsTheLastReadingOfEachDay();
    void periodAppliesWhileItsBoxIsChecked();
    void emptyPeriodDisablesTheBox();
    void hideAndShowColumns();
    void search();
    void fitAllColumnsToTheirTexts();
    void rightClickChoosesTheRow();
    void modeSwitchWhicheverWindowIsActive_data();
    void modeSwitchWhicheverWindowIsActive();
};

void TestMainWindowBrowsing::filterNarrowsTheMeterList() {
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
}

void TestMainWindowBrowsing::sortOrdersTheMeterList() {
    start();
    child<QComboBox>("sortField")->setCurrentIndex(2); // "№ прибора"
    child<QRadioButton>("sortAscending")->click();
    QCOMPARE(meterColumn(4), (QStringList{"10", "11", "9"}));
    child<QRadioButton>("sortDescending")->click();
    QCOMPARE(meterColumn(4), (QStringList{"9", "11", "10"}));
    child<QRadioButton>("unsorted")->click();
    QCOMPARE(meterColumn(4), (QStringList{"11", "10", "9"}));
    QCOMPARE(meterColumn(1), (QStringList{"2", "3", "4"}));
}

void TestMainWindowBrowsing::foldingGroups() {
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

void TestMainWindowBrowsing::choosingAMeterShowsItsReadings() {
    MainWindow& w = start();
    clickGridRow("meterView", 3); // ООО РОМАШКА
    QCOMPARE(w.selection().meter, QString("10"));
    QCOMPARE(w.meterTable().cell(0, 3), QString("->"));
    QCOMPARE(w.meterTable().cell(0, 1), QString());
    QCOMPARE(readingColumn(2),
             (QStringList{"01.03.26 10:00", "01.03.26 23:00", "02.03.26 05:00", "02.03.26 23:00"}));
    QCOMPARE(readingColumn(9), (QStringList{"100", "113", "119", "137"}));
    QCOMPARE(readingColumn(4), (QStringList{"-", "1.5", "1", "2.5"})); // hourly volume increments
}

void TestMainWindowBrowsing::dailyModeShowsTheLastReadingOfEachDay() {
    MainWindow& w = start();
    clickGridRow("meterView", 3); // ООО РОМАШКА
    auto* byDay = child<QRadioButton>("byDay");
    focusAnd(byDay);
    byDay->setChecked(true);
    QCOMPARE(readingColumn(2), (QStringList{"01.03.26 23:00", "02.03.26 23:00"}));
    auto* byHour = child<QRadioButton>("byHour");
    focusAnd(byHour);
    byHour->setChecked(true);
    QCOMPARE(w.readingsModel().rows(), 5);
}

// The period's controls refresh only while the period box is checked and they have the focus.
void TestMainWindowBrowsing::periodAppliesWhileItsBoxIsChecked() {
    MainWindow& w = start();
    clickGridRow("meterView", 3); // ООО РОМАШКА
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

void TestMainWindowBrowsing::emptyPeriodDisablesTheBox() {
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

void TestMainWindowBrowsing::hideAndShowColumns() {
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

void TestMainWindowBrowsing::search() {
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

// Fitting all columns measures only the texts that can be the widest, and comes to the widths that
// measuring every cell gives.
void TestMainWindowBrowsing::fitAllColumnsToTheirTexts() {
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
void TestMainWindowBrowsing::rightClickChoosesTheRow() {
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

// "по суткам"/"по часам" apply to the table and the charts at once, also when the click comes while a
// chart window is the active one.
void TestMainWindowBrowsing::modeSwitchWhicheverWindowIsActive_data() {
    QTest::addColumn<bool>("chartActive");
    QTest::addColumn<bool>("byDay");
    QTest::newRow("main window, by day") << false << true;
    QTest::newRow("chart window, by day") << true << true;
    QTest::newRow("chart window, by hour") << true << false;
}

void TestMainWindowBrowsing::modeSwitchWhicheverWindowIsActive() {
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

QTEST_MAIN(TestMainWindowBrowsing)
#include "tst_mainwindow_browse.moc"
