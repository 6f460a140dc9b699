// The main window's deletions of readings and meters and the saving of its tables to files.
#include "mainwindowfixture.h"
#include "readingtime.h"

#include <QCheckBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScrollBar>

// Drives the main window through clicks and menu actions to delete readings and meters and to save
// both tables, then checks the models, the store and the files written. Qt Test runs init() before
// and cleanup() after each test function and data row, so no test builds on another's deletions.
// Dialog replies are queued in m_dialogs before the action that asks for them is triggered, and
// what the dialog showed is read back from it afterwards. Grid rows are counted from 1, because
// row 0 of the models holds the column headings.
class TestMainWindowEditing : public QObject, public MainWindowFixture {
    Q_OBJECT
private Q_SLOTS:
    void init() { initFixture(); }
    void cleanup() { cleanupFixture(); }
    void deleteReading();
    void deleteLastReadingOfMeterRebuildsList();
    void allMetersRowOffersNoDeletion();
    void deleteMeter();
    // Qt Test finds the data function by the _data suffix, so the two names must change together.
    void deletionKeepsThePlace_data();
    void deletionKeepsThePlace();
    void saveReadingsTableAsText();
    void workbookHidesTheColumnsTheViewHides();
    void meterTableSavesWithItsTitle();
};

void TestMainWindowEditing::deleteReading() {
    MainWindow& w = start();
    clickGridRow("meterView", 3); // ООО РОМАШКА, 4 readings
    clickGridRow("readingsView", 2);
    QCOMPARE(w.currentReadingRow(), 2);

    // Answering No must leave the four readings, which make 5 rows with the headings, and the
    // changed flag untouched. The same row is still current, so the second trigger asks about the
    // same reading.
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
    // The remaining volume increments keep their total: the deleted reading's 1.5 and the next
    // one's 1 become a single 2.5.
    QCOMPARE(readingColumn(2), (QStringList{"01.03.26 10:00", "02.03.26 05:00", "02.03.26 23:00"}));
    // The next reading's increments now come from the one before the deleted reading.
    QCOMPARE(readingColumn(4), (QStringList{"-", "2.5", "2.5"}));
    QCOMPARE(w.currentReadingRow(), 2);           // the next reading took the deleted one's row
    QCOMPARE(w.selection().meter, QString("10")); // the list and the choice stay
    QCOMPARE(meterColumn(2).size(), 3);
}

void TestMainWindowEditing::deleteLastReadingOfMeterRebuildsList() {
    MainWindow& w = start();
    clickGridRow("meterView", 2); // ПЕТРОВ, one reading
    QCOMPARE(w.readingsModel().rows(), 2);
    clickGridRow("readingsView", 1);
    m_dialogs.answers.enqueue(Dialogs::Yes);
    action("deleteReading")->trigger();
    // With its only reading gone the meter leaves the list and the choice is cleared, unlike a
    // deletion that leaves the meter other readings.
    QCOMPARE(meterColumn(2), (QStringList{"ООО РОМАШКА", "ИВАНОВ"}));
    QCOMPARE(w.selection().meter, QString());
    QCOMPARE(w.store().db.Count(), 6);
}

void TestMainWindowEditing::allMetersRowOffersNoDeletion() {
    start();
    // popup() returns at once, where exec() would block, so the actions can be checked while the
    // menu is open. No meter row has been clicked since start().
    child<QMenu>("metersMenu")->popup(QPoint(0, 0));
    QVERIFY(!action("deleteMeter")->isVisible());
    QVERIFY(!action("deleteMeterSeparator")->isVisible());
    child<QMenu>("metersMenu")->hide();
}

void TestMainWindowEditing::deleteMeter() {
    MainWindow& w = start();
    clickGridRow("meterView", 4); // ИВАНОВ, meter 9
    // This step must leave the data alone: the 7 readings and the cleared changed flag are checked
    // before the real deletion.
    offersMeterDeletion("9");
    QCOMPARE(w.store().db.Count(), 7);
    QVERIFY(!w.store().DatabaseChanged);

    clickGridRow("meterView", 4);
    m_dialogs.answers.enqueue(Dialogs::Yes);
    action("deleteMeter")->trigger();
    QVERIFY(w.store().DatabaseChanged);
    // Both readings of the meter go with it, 7 - 2 = 5, and the table below shows 6 rows with the
    // headings.
    QCOMPARE(w.store().db.Count(), 5);
    QCOMPARE(meterColumn(2), (QStringList{"ПЕТРОВ", "ООО РОМАШКА"}));
    // The choice is gone: the next refresh shows every remaining reading.
    w.refreshReadingsTable();
    QCOMPARE(w.readingsModel().rows(), 6);
}

// After a deletion the reading that followed becomes current in the deleted one's row (the one before
// when the last went) and the rows on the screen stay where they were.
void TestMainWindowEditing::deletionKeepsThePlace_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("current");
    QTest::newRow("first") << 1 << 1;
    QTest::newRow("far down") << 250 << 250;
    QTest::newRow("last") << 400 << 399;
}

void TestMainWindowEditing::deletionKeepsThePlace() {
    QFETCH(int, row);
    QFETCH(int, current);
    QByteArray data = "Файл данных БД 1\r\n";
    // Readings are one hour apart, from 01.01.26 00:00 to 17.01.26 15:00 for i = 399, so the time
    // in column 2 identifies a row uniquely.
    for (int i = 0; i < 400; ++i)
        data += QStringLiteral("%1\tА\tб\t1\t50\t%2\t%3\t1\t0\t\r\n")
                    .arg(i + 1)
                    .arg(100 + i)
                    .arg(ReadingTime::format(ReadingTime::minutesOf(QDate(2026, 1, 1), 0) + 60 * i))
                    .toUtf8();
    writeFile(folder() + "/data/data.dat", data);
    writeFile(folder() + "/settings.ini", kAllColumns);
    writeFile(folder() + "/clients.ini", "Перечень клиентов\r\n");
    // The three files must be in place before the window starts, since it is to open on these 400
    // readings.
    MainWindow& w = start(false);
    auto* grid = child<QTableView>("readingsView");
    clickGridRow("readingsView", row);
    // Taken after the click, so that scrolling done to reach the row is not mistaken for movement
    // caused by the deletion.
    const int top = grid->rowAt(0);
    // The text expected in the current row afterwards, read before the rows shift. Deleting row
    // 250 reads row 251, which moves up to 250; deleting row 400 reads row 399, which stays where
    // it is.
    const QString next = w.readingsModel().cellText(2, current == row ? row + 1 : current);
    m_dialogs.answers.enqueue(Dialogs::Yes);
    action("deleteReading")->trigger();
    QCOMPARE(w.readingsModel().rows(), 400);
    QCOMPARE(w.currentReadingRow(), current);
    QCOMPARE(w.readingsModel().cellText(2, current), next);
    // The view counts its rows from 0 without the headings, hence one less than the model's row.
    QCOMPARE(grid->currentIndex().row(), current - 1);
    // The last row is left out because the list gets one row shorter at its end, which can force a
    // view scrolled to the bottom to move.
    if (row != 400) QCOMPARE(grid->rowAt(0), top);
}

void TestMainWindowEditing::saveReadingsTableAsText() {
    start();
    clickGridRow("meterView", 4); // ИВАНОВ: 2 readings
    // The number is the chosen file type, counted from 1 among the six filters: 5 gives .csv here
    // and 6 gives .xlsx below. The name is given without an extension to check that saving appends
    // it.
    m_dialogs.fileAnswers.enqueue({folder() + "/out/Отчет", 5});
    QDir().mkpath(folder() + "/out");
    action("saveReadingsTable")->trigger();
    QCOMPARE(m_dialogs.fileRequests.last().fileName, QString("Данные_таблицы"));
    QCOMPARE(m_dialogs.fileRequests.last().filters.size(), 6);
    const QByteArray csv = readFile(folder() + "/out/Отчет.csv");
    // One line of headings and two readings.
    QCOMPARE(csv.count("\r\n"), 3);

    // Cancelling writes nothing.
    action("saveReadingsTable")->trigger();
    // No answer is queued for the second dialog, which stands for cancelling. QDir::count()
    // includes "." and "..", so 3 means that only the first file exists.
    QCOMPARE(QDir(folder() + "/out").count(), 3u);
}

// As a workbook, the columns the view hides are hidden there too.
void TestMainWindowEditing::workbookHidesTheColumnsTheViewHides() {
    MainWindow& w = start();
    clickGridRow("meterView", 4); // ИВАНОВ: 2 readings
    QDir().mkpath(folder() + "/out");
    child<QCheckBox>("columnChoice1")->click(); // V,м3 off
    m_dialogs.fileAnswers.enqueue({folder() + "/out/Отчет", 6});
    action("saveReadingsTable")->trigger();
    QProcess py;
    // Needs python3 on the path and TRL_SOURCE_DIR set to the source tree, as the script that
    // reads the workbook back is found through it.
    py.start("python3", {qEnvironmentVariable("TRL_SOURCE_DIR") + "/tests/export/xlsxcells.py",
                         folder() + "/out/Отчет.xlsx"});
    QVERIFY(py.waitForFinished(60000) && py.exitCode() == 0);
    const QJsonArray cols =
        QJsonDocument::fromJson(py.readAllStandardOutput()).object()["sheets"][0]["cols"].toArray();
    // Output that isn't valid JSON yields an empty array, so this comparison fails before cols[3]
    // is looked at.
    QCOMPARE(cols.size(), w.readingsModel().columnCount());
    QVERIFY(cols[3].toObject()["hidden"].toBool());
    // Compares all columns, so one hidden only in the file or only in the view also fails; width 0
    // is how the window reports a hidden column.
    for (int c = 0; c < cols.size(); ++c)
        QCOMPARE(cols[c].toObject()["hidden"].toBool(), w.readingColumnWidth(c) == 0);
}

// The dialog keeps the last name; the clients-and-meters table goes as text with its title.
void TestMainWindowEditing::meterTableSavesWithItsTitle() {
    MainWindow& w = start();
    QDir().mkpath(folder() + "/out");
    m_dialogs.fileAnswers.enqueue({folder() + "/out/Отчет", 5});
    action("saveReadingsTable")->trigger();
    m_dialogs.fileAnswers.enqueue({folder() + "/out/Список.txt", 1});
    action("saveMeterTable")->trigger();
    // The name offered is the one answered in the readings table's dialog, without the .csv added
    // on saving, so both tables share the remembered name.
    QCOMPARE(m_dialogs.fileRequests.last().fileName, folder() + "/out/Отчет");
    const QByteArray txt = readFile(folder() + "/out/Список.txt");
    // The heading line begins with a tab because column 0, which holds the "->" mark of the chosen
    // row, has an empty heading.
    QVERIFY(txt.startsWith("Приборы учета абонентов\r\n\tN\tКлиент\tАдрес\t№ прибора\td,мм\r\n"));
    QCOMPARE(txt.count("\r\n"), 1 + w.meterTable().rows());
}

QTEST_MAIN(TestMainWindowEditing)
#include "tst_mainwindow_edit.moc"
