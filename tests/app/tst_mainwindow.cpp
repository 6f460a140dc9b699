// The main window's start-up, its settings, the database commands and closing.
#include "databasefile.h"
#include "mainwindowfixture.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>

// Each test, and each data row of closeQuestion, runs between init() and cleanup(), so it gets a
// new temporary folder and leaves no window behind. QObject has to stay the first base, as moc
// requires. Tests that check the settings written at the end destroy m_window themselves, since
// the window writes them when it is destroyed.
class TestMainWindow : public QObject, public MainWindowFixture {
    Q_OBJECT
private Q_SLOTS:
    void init() { initFixture(); }
    void cleanup() { cleanupFixture(); }
    void startOnFreshFolder();
    void laterActivationRepeatsNothing();
    void startWithData();
    void startUpShowsLoadProgress();
    void settingsSurviveTwoStarts();
    void saveDatabaseWritesNumberedBackups();
    void clearDatabase();
    void closeQuestion_data();
    void closeQuestion();
    void closeStaysOpenWhenSaveFails();
    void closeWithoutChangesAsksNothing();
    void exitWithoutQuestion();
    void folderHelpAndAboutCommands();
};

void TestMainWindow::startOnFreshFolder() {
    // The folder is empty, so the three warnings also show the order of loading: settings,
    // database, clients.
    MainWindow& w = start(false);
    QCOMPARE(m_dialogs.texts(), (QStringList{"Ошибка доступа к файлу  к файлу настроек!",
                                             "Ошибка доступа к файлу  базы данных !",
                                             "Ошибка доступа к файлу  к файлу списка клиентов!"}));
    // The settings were written at once, before the program ends.
    QVERIFY(readFile(folder() + "/settings.ini").startsWith("****************"));
    QVERIFY(QDir(folder() + "/BackupBD").exists());
    QCOMPARE(w.windowTitle(), QString("Учет ТРЛ v18.04.03"));
    // Meters begin at row 2, so two rows mean there are none; row 1 stands for all meters.
    QCOMPARE(meterRows(), 2);
    QCOMPARE(w.meterTable().rowTexts(1), (QStringList{"->", "1", "*", "*", "*", "*"}));
    // An empty database still shows the readings table's title row.
    QCOMPARE(w.readingsModel().rows(), 1);
    QCOMPARE(w.currentReadingRow(), 0);
    QVERIFY(!w.store().DatabaseChanged);
    // No settings file was read, so the caption comes from the initial TemplateName1; an empty
    // name in a file would have given "Форма_1".
    QCOMPARE(action("saveReportForm1")->text(), QString("Сохранить в файл по Форме 1"));
}

// The database and clients files are still missing after the first start, so a second round of
// loading would warn again and be seen here.
void TestMainWindow::laterActivationRepeatsNothing() {
    MainWindow& w = start(false);
    m_dialogs.clear();
    w.startUp();
    QVERIFY(m_dialogs.shown.isEmpty());
}

void TestMainWindow::startWithData() {
    // Written before start(), which leaves an existing settings.ini alone. The two empty lines
    // stand for the connection and the waits header: the first brings the built-in connection, the
    // second is skipped by position, so neither causes a warning.
    writeFile(folder() + "/settings.ini",
              QByteArray(kAllColumns) +
                  "Параметры соединения по умолчанию:\r\n\r\n\r\nCOM порт:\r\n50\r\n10\r\n"
                  "Модем:\r\n500\r\n100\r\nTCP/IP:\r\n300\r\n50\r\n"
                  "Наименование шаблонов:\r\nАкт\r\nВедомость\r\n");
    MainWindow& w = start();
    QVERIFY2(m_dialogs.shown.isEmpty(), qPrintable(m_dialogs.texts().join('|')));
    QCOMPARE(meterColumn(2), (QStringList{"ПЕТРОВ", "ООО РОМАШКА", "ИВАНОВ"}));
    QCOMPARE(meterColumn(1), (QStringList{"2", "3", "4"}));
    // The table is in order of time, not of the file, where the 08:00 reading comes third.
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

// The start-up shows the file and the readings read so far in the status bar, under the busy cursor,
// with the window on the screen; afterwards the progress is gone and the cursor is back.
void TestMainWindow::startUpShowsLoadProgress() {
    struct Seen {
        int readings;
        QString label;
        bool busy, visible;
    };
    QList<Seen> seen;
    // A small piece makes even this short file arrive in several steps, so the signal comes more
    // than once.
    DatabaseFile::setReadPieceSize(64);
    writeFile(folder() + "/data/data.dat", kDatabase);
    writeFile(folder() + "/settings.ini", kAllColumns);
    writeFile(folder() + "/clients.ini", "Перечень клиентов\r\n");
    // The window is made here and not by start(), because the connection to the signal has to
    // exist before startUp() loads the file.
    m_window = std::make_unique<MainWindow>(folder(), m_dialogs, m_shell, m_clock);
    // The lambda only records, because QVERIFY returns from the function it stands in and would
    // not end the test from here. The label, the bar and the cursor have to be sampled now, as
    // they are gone after the load.
    connect(m_window.get(), &MainWindow::databaseLoadProgress, this, [&](qint64, qint64, int readings) {
        auto* label = m_window->findChild<QLabel*>("LoadProgressLabel");
        seen << Seen{
            readings, label ? label->text() : QString(),
            QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor,
            m_window->isVisible() && m_window->findChild<QProgressBar*>("LoadProgressBar") != nullptr};
    });
    m_window->show();
    m_window->startUp();
    // The piece size is set through a static function and outlives the window, so it is put back
    // before the first check that could leave the test early.
    DatabaseFile::setReadPieceSize(0);
    QVERIFY(seen.size() >= 3);
    QCOMPARE(seen.last().readings, 7);
    QVERIFY(seen[1].readings < 7); // shown while the file is read, not only at the end
    for (const Seen& s : seen) {
        QVERIFY(s.busy);
        QVERIFY(s.visible);
        QVERIFY(s.label.contains(QDir::toNativeSeparators(folder() + "/data/data.dat")));
    }
    // The text after the last colon is the count of readings, whatever colons the path holds.
    QCOMPARE(seen.last().label.section(':', -1), QString(" 7"));
    QVERIFY(!m_window->findChild<QProgressBar*>("LoadProgressBar"));
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(m_window->readingsModel().rows(), 8);
}

void TestMainWindow::settingsSurviveTwoStarts() {
    start(false);
    const QByteArray fresh = readFile(folder() + "/settings.ini");
    QVERIFY(fresh.contains("\r\n0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;\r\n"));
    // Flag 4 is "dTчас,ч" (item 8), flag 11 "dVчас,м3" (item 2).
    child<QCheckBox>("columnChoice8")->click();
    child<QCheckBox>("columnChoice2")->click();
    // 1234 lies within the 100 to 5000 allowed for Modem1, so set() keeps it unchanged.
    m_window->settings().Waits.set(Wait::Modem1, 1234);
    // Destroying the window writes the settings; until then the file still holds the values of the
    // first start.
    m_window.reset();
    const QByteArray written = readFile(folder() + "/settings.ini");
    QVERIFY(written.contains("\r\n0;0;0;0;1;0;0;0;0;0;0;1;0;0;0;\r\n"));
    // The default connection is only set once a file has been read.
    QVERIFY(written.contains("по умолчанию:\r\n\r\n"));

    m_dialogs.clear();
    // This start finds the file, reads its empty connection line and takes the built-in
    // connection, which the next write then contains.
    start(false);
    QCOMPARE(m_dialogs.shown.size(), 2); // database and clients only
    QVERIFY(child<QCheckBox>("columnChoice8")->isChecked());
    QVERIFY(child<QCheckBox>("columnChoice2")->isChecked());
    QVERIFY(!child<QCheckBox>("columnChoice9")->isChecked());
    QCOMPARE(m_window->settings().Waits[Wait::Modem1], 1234);
    // Item 8 shows column 10 and item 9 column 11, so the first has a width and the second none.
    QVERIFY(m_window->readingColumnWidth(10) > 0);
    QCOMPARE(m_window->readingColumnWidth(11), 0);
    m_window.reset();
    const QByteArray second = readFile(folder() + "/settings.ini");
    QVERIFY(second.contains("\r\n0;0;0;0;1;0;0;0;0;0;0;1;0;0;0;\r\n"));
    QVERIFY(second.contains("по умолчанию:\r\ncom1;+7-922-555-0147;1;0\r\n"));
    QVERIFY(second.contains("\r\nМодем:\r\n1234\r\n100\r\n"));
}

void TestMainWindow::saveDatabaseWritesNumberedBackups() {
    MainWindow& w = start();
    action("saveDatabase")->trigger();
    QVERIFY(!QFile::exists(folder() + "/BackupBD/bd_4_1.dat")); // nothing changed, no backup
    const QByteArray original = readFile(folder() + "/data/data.dat");

    // Row 2 is the first meter, ПЕТРОВ, which has a single reading in the data.
    clickGridRow("meterView", 2);
    clickGridRow("readingsView", 1);
    m_dialogs.answers.enqueue(Dialogs::Yes);
    action("deleteReading")->trigger();
    action("saveDatabase")->trigger();
    QVERIFY(!w.store().DatabaseChanged);
    // The backup holds the file as it was before the save, so the deletion can be undone.
    QCOMPARE(readFile(folder() + "/BackupBD/bd_4_1.dat"), original);
    // Eight lines, the title included, become seven.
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
    // Clearing empties the store in memory and writes the backup at once, while data.dat keeps its
    // content until a save. That is why DatabaseChanged is set and closing still asks.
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

// The closed column is what close() returns, the saved column whether data.dat differs afterwards.
// Cancel alone keeps the window open, and only Yes saves.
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
    // No answer is queued, so the deletion is confirmed by default. It leaves an unsaved change,
    // without which closing would not ask.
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
    // A plain file in place of the data folder makes data/data.dat impossible to create. Taking
    // away write permission would not do for a test run as root.
    QDir(folder() + "/data").removeRecursively();
    writeFile(folder() + "/data", "not a folder");
    m_dialogs.clear();
    m_dialogs.answers.enqueue(Dialogs::Yes);
    QVERIFY(!w.close());
    QCOMPARE(m_dialogs.texts().last(), QString("Ошибка доступа к файлу  БД!"));
    // The flag has to survive the failed save, or the next close would drop the deletion without
    // asking.
    QVERIFY(w.store().DatabaseChanged);
}

void TestMainWindow::closeWithoutChangesAsksNothing() {
    MainWindow& w = start();
    clickGridRow("meterView", 4);
    action("deleteMeter")->trigger();
    m_dialogs.clear();
    // The readings did change, but the flag is cleared by hand: close() goes by DatabaseChanged
    // and does not compare the data.
    w.store().DatabaseChanged = false;
    QVERIFY(w.close());
    QVERIFY(m_dialogs.shown.isEmpty());
}

void TestMainWindow::exitWithoutQuestion() {
    MainWindow& w = start();
    bool terminated = false;
    // Replaces the fixture's empty function. The request is only recorded, so the window lives on
    // and the later close and the final write can be checked.
    w.terminateRequest = [&] { terminated = true; };
    clickGridRow("meterView", 4);
    action("deleteMeter")->trigger();
    // Item 0 is column 2 and flag 0, so the first of the fifteen ones becomes a zero in the file.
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

void TestMainWindow::folderHelpAndAboutCommands() {
    start(false);
    const QString root = QDir(folder()).absolutePath();
    action("openBackupFolder")->trigger();
    // BackupBD exists since start-up, while the template folder is made when its command needs it.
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

// The window needs the QApplication this macro creates. The moc file is included below because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
