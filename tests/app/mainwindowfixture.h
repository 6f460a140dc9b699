#pragma once

// The main window started on a temporary program folder, with the helpers its tests share: controls by
// object name, clicks on table rows, the columns of the meter list and of the readings table.
#include "clock.h"
#include "mainwindow.h"
#include "scripteddialogs.h"
#include "shell.h"
#include "testfiles.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// Seven readings of three meters; the file is plain (its header holds a 1), so the test can write it.
inline const char* const kDatabase =
    "Файл данных БД 1\r\n"
    "1\tООО Ромашка\tул. Ленина 1\t10\t50\t100\t01.03.26 10:00\t10.5\t0\t\r\n"
    "2\tИванов\tпр. Мира 5\t9\t32\t200\t01.03.26 12:00\t5\t0\t\r\n"
    "3\tПетров\tул. Садовая 3\t11\t25\t300\t01.03.26 08:00\t1\t0\t\r\n"
    "4\tООО Ромашка\tул. Ленина 1\t10\t50\t113\t01.03.26 23:00\t12\t0\t\r\n"
    "5\tООО Ромашка\tул. Ленина 1\t10\t50\t119\t02.03.26 05:00\t13\t0\tпроверка\r\n"
    "6\tИванов\tпр. Мира 5\t9\t32\t224\t02.03.26 12:00\t7.5\t0\t\r\n"
    "7\tООО Ромашка\tул. Ленина 1\t10\t50\t137\t02.03.26 23:00\t15.5\t0\t\r\n";

inline const char* const kAllColumns = "**************** Файл настроек ****************\r\n"
                                       "1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;\r\n";

class MainWindowFixture {
protected:
    void initFixture() {
        m_dir = std::make_unique<QTemporaryDir>();
        m_dialogs = ScriptedDialogs();
        m_shell = RecordingShell();
    }
    void cleanupFixture() {
        m_window.reset();
        m_dir.reset();
    }

    // Starts the window; with data, on the seven readings, every column shown and one client.
    MainWindow& start(bool withData = true) {
        if (withData) {
            writeFile(folder() + "/data/data.dat", kDatabase);
            if (!QFile::exists(folder() + "/settings.ini"))
                writeFile(folder() + "/settings.ini", kAllColumns);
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
    template <class T> T* child(const char* name) {
        T* w = m_window->findChild<T*>(QString::fromLatin1(name));
        if (!w) qFatal("no control %s", name);
        return w;
    }
    QAction* action(const char* name) { return child<QAction>(name); }
    void clickGridRow(const char* grid, int gridRow, int column = 1) {
        auto* view = child<QTableView>(grid);
        const QModelIndex index = view->model()->index(gridRow - 1, column);
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    }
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
    QString folder() const { return m_dir->path(); }

    std::unique_ptr<QTemporaryDir> m_dir;
    ScriptedDialogs m_dialogs;
    RecordingShell m_shell;
    FixedClock m_clock{QDateTime(QDate(2026, 3, 4), QTime(12, 0))}; // a Wednesday
    std::unique_ptr<MainWindow> m_window;
};
