// What the tests of the import window share: the window on a scripted clients directory, and the operator's
// steps (clicks, menu commands, typing into cells, the source and the period of a run).

#pragma once

#include "../meter/simprocess.h"
#include "clientsfile.h"
#include "clientswindow.h"
#include "clock.h"
#include "importwindow.h"
#include "readingtime.h"
#include "scripteddialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The simulator's meter 1 (serial 00012345, diameter 50): archive volume 100 + index * 1.25 at hour index
// (month-1)*744 + (day-1)*24 + hour.
inline QString volumeAt(int month, int day, int hour) {
    const int index = (month - 1) * 744 + (day - 1) * 24 + hour;
    return QString::number(100 + index * 1.25, 'f', 2);
}

inline QStringList column(const TextTable& t, int col) {
    QStringList out;
    for (int r = 1; r < t.rows(); ++r)
        out << t.cell(col, r);
    return out;
}

// The base of the import window's test classes; each calls setUpOnce(), setUp() and tearDown() from its
// initTestCase(), init() and cleanup().
class ImportWindowTest : public QObject {
protected:
    static void setUpOnce() {
        ReadingTime::setReferenceYear(2024);
        QLocale::setDefault(QLocale::c());
    }

    // A fresh window on a directory of two clients: Иванов with meters 9, 00012345 and 7, Петров with 11.
    void setUp() {
        m_folder = std::make_unique<QTemporaryDir>();
        m_dialogs = ScriptedDialogs();
        InitClientsTable(m_directory);
        m_directory.setRowCount(3);
        m_directory.setRowTexts(1, {"1", "Иванов", "пр. Мира 5", "9;00012345;7"});
        m_directory.setRowTexts(2, {"2", "Петров", "ул. Садовая 3", "11"});
        m_clientsWindow =
            std::make_unique<ClientsWindow>(m_directory, m_folder->path() + "/clients.ini", m_dialogs);
        m_window = std::make_unique<ImportWindow>(m_clock, m_dialogs, m_directory, m_clientsWindow.get());
        m_window->setProgramFolder(m_folder->path());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void tearDown() {
        m_window.reset();
        m_clientsWindow.reset();
    }

    template <class T> T* child(const char* name) {
        T* w = m_window->findChild<T*>(QString::fromLatin1(name));
        if (!w) qFatal("no control %s", name);
        return w;
    }
    void click(const char* button) { QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton); }
    void trigger(const char* action) { child<QAction>(action)->trigger(); }

    // A left click on a data cell (row 1.. of the table), as the operator clicks it.
    void selectCell(const char* grid, int gridRow, int col) {
        auto* view = child<QTableView>(grid);
        const QModelIndex index = view->model()->index(gridRow - 1, col);
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    }

    bool typeIntoCell(QTableView* grid, const QString& text) {
        // F2 opens the editor of the current cell where the table allows it; the text replaces the cell's.
        QTest::keyClick(grid, Qt::Key_F2);
        QLineEdit* editor = nullptr;
        for (QLineEdit* e : grid->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible()) editor = e; // closed editors linger until they are deleted
        if (!editor) return false;
        editor->selectAll();
        editor->insert(text);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the delegate commits the edit in a queued call
        return true;
    }

    void useTcp(const SimProcess& sim, bool reverse = true) {
        child<QTabWidget>("sourceTabs")->setCurrentIndex(1);
        child<QLineEdit>("serverIpEdit")->setText("127.0.0.1");
        child<QLineEdit>("serverPortEdit")->setText(QString::number(sim.port));
        child<QCheckBox>("tcpReverseCheck")->setChecked(reverse);
    }

    void setPeriod(const QString& from, const QString& to, bool hourly) {
        const QDateTime f = ReadingTime::dateTimeOf(*ReadingTime::parseMinutes(from));
        const QDateTime t = ReadingTime::dateTimeOf(*ReadingTime::parseMinutes(to));
        child<QTabWidget>("readingsTabs")->setCurrentIndex(1);
        child<QDateEdit>("periodStartDate")->setDate(f.date());
        child<QSpinBox>("periodStartHour")->setValue(f.time().hour());
        child<QDateEdit>("periodStopDate")->setDate(t.date());
        child<QSpinBox>("periodStopHour")->setValue(t.time().hour());
        child<QRadioButton>(hourly ? "hourlyArchiveButton" : "dailyArchiveButton")->setChecked(true);
    }

    void answer(std::initializer_list<Dialogs::Button> buttons) {
        for (Dialogs::Button b : buttons)
            m_dialogs.answers.enqueue(b);
    }
    void fileAnswer(std::initializer_list<ScriptedDialogs::FileAnswer> files) {
        for (const auto& f : files)
            m_dialogs.fileAnswers.enqueue(f);
    }
    QStringList messages() { return m_window->protocol().messages(); }
    // The meter command started last has ended (its results are in the tables).
    bool commandEnds(int ms = 30000) {
        QElapsedTimer t;
        t.start();
        while (m_window->commandRunning() && t.elapsed() < ms)
            QTest::qWait(10);
        return !m_window->commandRunning();
    }
    TextTable& archive() { return m_window->tables().archive; }
    TextTable& clientRows() { return m_window->tables().clients; }

    FixedClock m_clock{QDateTime(QDate(2024, 3, 10), QTime(12, 30))};
    ScriptedDialogs m_dialogs;
    std::unique_ptr<QTemporaryDir> m_folder;
    TextTable m_directory;
    std::unique_ptr<ClientsWindow> m_clientsWindow;
    std::unique_ptr<ImportWindow> m_window;
};
