// The desktop program open while trlctl imports into the same folder: its saves keep what the other
// program added and what the operator changed.

#include "clock.h"
#include "databasefile.h"
#include "mainwindow.h"
#include "scripteddialogs.h"
#include "shell.h"
#include "testfiles.h"
#include "trlctlrun.h"

#include <QAction>
#include <QApplication>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {

const char* const kDatabase = "Файл данных БД 1\r\n"
                              "1\tООО Ромашка\tул. Ленина 1\t10\t50\t100\t01.03.26 10:00\t10.5\t0\t\r\n"
                              "2\tИванов\tпр. Мира 5\t9\t32\t200\t01.03.26 12:00\t5\t0\t\r\n"
                              "3\tООО Ромашка\tул. Ленина 1\t10\t50\t113\t01.03.26 23:00\t12\t0\t\r\n";

QByteArray archiveRow(const char* time, const char* volume) {
    return QByteArray("Архивные показания приборов учета\r\n"
                      "N\t№ прибора\td, мм\tДата показаний\tV, м3\tVрев, м3\tt наработки, ч:мин\tПримечание\t"
                      "Параметры соединения\r\n1\t9\t32\t") +
           time + "\t" + volume + "\t0\t250\t\tCOM1;;1;0\r\n";
}

} // namespace

class TestSharedSave : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    RecordingShell shell;
    FixedClock clock{QDateTime(QDate(2026, 3, 4), QTime(12, 0))};

    QString folder() const { return dir.path(); }
    QMap<QString, QStringList> fileReadings() {
        ScriptedDialogs quiet;
        TDataBD db;
        ReadDatabaseFile(dir.filePath("data/data.dat"), db, quiet);
        QMap<QString, QStringList> out;
        for (const TDataRecord& r : db.Records)
            out[r.text(Field::MeterNumber)] << r.text(Field::ReadingTime);
        return out;
    }
    void outsideImport(const char* time, const char* volume) {
        writeFile(dir.filePath("arch.txt"), archiveRow(time, volume));
        const TrlctlRun r = trlctl({"import", dir.filePath("arch.txt"), "--folder", folder()});
        QVERIFY2(r.code == 0, qPrintable(r.err));
    }
    // Deletes the first reading of meter `meter` through the readings table's command.
    void deleteFirstReading(MainWindow& w, const QString& meter) {
        auto click = [&](const char* grid, int gridRow) {
            auto* view = w.findChild<QTableView*>(QString::fromLatin1(grid));
            const QModelIndex index = view->model()->index(gridRow - 1, 1);
            view->scrollTo(index);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        };
        int row = 0;
        for (int r = 2; r < w.meterTable().rows() && !row; ++r)
            if (w.meterTable().cell(4, r) == meter) row = r;
        QVERIFY(row);
        click("meterView", row);
        click("readingsView", 1);
        dialogs.answers.enqueue(Dialogs::Yes);
        w.findChild<QAction*>(QStringLiteral("deleteReading"))->trigger();
    }

private Q_SLOTS:
    void saveKeepsOutsideImportAndOwnChanges() {
        writeFile(dir.filePath("data/data.dat"), kDatabase);
        writeFile(dir.filePath("clients.ini"), "Перечень клиентов\r\nИванов\tпр. Мира 5\t9\r\n");
        writeFile(dir.filePath("settings.ini"), "**************** Файл настроек ****************\r\n");
        auto w = std::make_unique<MainWindow>(folder(), dialogs, shell, clock);
        w->terminateRequest = [] {};
        w->show();
        QApplication::setActiveWindow(w.get());
        w->startUp();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));

        deleteFirstReading(*w, "10");
        QCOMPARE(w->store().db.Count(), 2);
        outsideImport("02.03.26 12:00", "6");
        dialogs.clear();

        w->findChild<QAction*>(QStringLiteral("saveDatabase"))->trigger();
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.shown[0].kind, Dialogs::Kind::Information);
        QVERIFY2(dialogs.shown[0].text.contains("(1)"), qPrintable(dialogs.shown[0].text));
        QCOMPARE(fileReadings(), (QMap<QString, QStringList>{{"10", {"01.03.26 23:00"}},
                                                             {"9", {"01.03.26 12:00", "02.03.26 12:00"}}}));
        QCOMPARE(w->meterTable().rows(), 4); // the all-meters row and both meters
        QVERIFY(!w->store().DatabaseChanged);

        // Its own save is no outside change: the next save says nothing.
        dialogs.clear();
        w->findChild<QAction*>(QStringLiteral("saveDatabase"))->trigger();
        QVERIFY(dialogs.shown.isEmpty());

        // The save offered at closing does the same.
        deleteFirstReading(*w, "9");
        outsideImport("03.03.26 12:00", "7");
        dialogs.clear();
        dialogs.answers.enqueue(Dialogs::Yes);
        QVERIFY(w->close());
        QCOMPARE(dialogs.shown.size(), 2);
        QCOMPARE(dialogs.shown[1].kind, Dialogs::Kind::Information);
        QCOMPARE(fileReadings(), (QMap<QString, QStringList>{{"10", {"01.03.26 23:00"}},
                                                             {"9", {"02.03.26 12:00", "03.03.26 12:00"}}}));
    }
};

QTEST_MAIN(TestSharedSave)
#include "tst_sharedsave.moc"
