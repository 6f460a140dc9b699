#pragma once

// Main windows of operators on one readings store (and one on the file store of the same readings, to
// compare with), each on a program folder of its own, with the helpers the store window tests share.
#include "clock.h"
#include "databasefile.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "pgtestdb.h"
#include "pgtransfer.h"
#include "scripteddialogs.h"
#include "shell.h"
#include "testfiles.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// One operator: a program folder, its dialogs, and the main window on it.
struct StoreOperator {
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    RecordingShell shell;
    FixedClock clock{QDateTime(QDate(2026, 3, 4), QTime(12, 0))};
    std::unique_ptr<MainWindow> window;

    // Starts the window on the store `conninfo` (empty: the file store of `database`, a file's text).
    MainWindow& start(const QString& conninfo, const QByteArray& database = {}) {
        writeFile(dir.filePath("settings.ini"), kAllColumns);
        writeFile(dir.filePath("clients.ini"), "Перечень клиентов\r\nИванов\tпр. Мира 5\t9\r\n");
        if (!database.isEmpty()) writeFile(dir.filePath("data/data.dat"), database);
        window = std::make_unique<MainWindow>(dir.path(), dialogs, shell, clock);
        window->terminateRequest = [] {};
        window->useStore(conninfo);
        window->show();
        window->startUp();
        return *window;
    }
    template <class T> T* child(const char* name) {
        T* w = window->findChild<T*>(QString::fromLatin1(name));
        if (!w) qFatal("no control %s", name);
        return w;
    }
    // Chooses row `gridRow` of the meter list (1: all meters) as a click does.
    void chooseMeter(int gridRow) {
        auto* view = child<QTableView>("meterView");
        view->setCurrentIndex(view->model()->index(gridRow - 1, 2));
        window->chooseMeterRow();
    }
    // Sets the period (off: no period) and the mode, and refreshes the table as the controls do.
    void choosePeriod(const QDateTime& start, const QDateTime& end, bool on, bool byDay) {
        child<QDateEdit>("periodStartDate")->setDate(start.date());
        child<QSpinBox>("periodStartHour")->setValue(start.time().hour());
        child<QDateEdit>("periodEndDate")->setDate(end.date());
        child<QSpinBox>("periodEndHour")->setValue(end.time().hour());
        child<QCheckBox>("periodOn")->setChecked(on);
        child<QRadioButton>(byDay ? "byDay" : "byHour")->setChecked(true);
        window->refreshReadingsTable();
    }
    // The meter list's rows and the readings table's rows (all but the mark column), as texts.
    QStringList meterRows() {
        QStringList out;
        for (int r = 2; r < window->meterTable().rows(); ++r)
            out << window->meterTable().rowTexts(r).mid(1).join(u'|');
        return out;
    }
    QStringList readingRows() {
        QStringList out;
        ReadingsTableModel& m = window->readingsModel();
        for (int r = 1; r < m.rows(); ++r) {
            QStringList cells;
            for (int c = 1; c < m.columns(); ++c)
                cells << m.cellText(c, r);
            out << cells.join(u'|');
        }
        return out;
    }
    void trigger(const char* action) { child<QAction>(action)->trigger(); }
};

// Fills the store of `db` (schema made here) with the readings of a database file's text.
inline bool pushReadings(const PgTestDatabase& db, const QByteArray& database) {
    QTemporaryDir dir;
    writeFile(dir.filePath("data.dat"), database);
    ScriptedDialogs quiet;
    TDataBD readings;
    if (ReadDatabaseFile(dir.filePath("data.dat"), readings, quiet) != FileResult::Ok) return false;
    if (!db.initSchema()) return false;
    auto connection = db.connect();
    PgError error;
    qint64 added = 0;
    if (connection && PushDatabase(*connection, readings, {}, added, error)) return true;
    qWarning("%s", qPrintable(error.message));
    return false;
}
