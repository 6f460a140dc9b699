// The current values and the device parameters of the import window against trlsim over loopback TCP, and
// the errors of a source that does not convert into links.

#include "tst_importwindow.h"

#include <QGroupBox>

class TestImportWindowCurrent : public ImportWindowTest {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { setUpOnce(); }
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void currentValuesOnce();
    void currentValuesOnTimerUntilStop();
    void closeWaitsForStoppedRun();
    void deviceParametersAddTheirRow();
    void portNotANumberStartsNothing();
    void deviceNumberNotANumberStartsNothing();
    void noUsableLinkIsLogged();
};

void TestImportWindowCurrent::currentValuesOnce() {
    SimProcess sim;
    QVERIFY(sim.startTcp());
    useTcp(sim, false);
    click("startCurrentButton");
    QVERIFY(commandEnds());
    const TextTable& current = m_window->tables().current;
    const TextTable& device = m_window->tables().device;
    QCOMPARE(column(current, 1), (QStringList{"3.125", "100.50", "0", "1234:45", "12:30:00"}));
    QCOMPARE(column(device, 1), (QStringList{"00012345", "50", "1", "12:30:00"}));
    QVERIFY(messages().contains("Показания получены (V=100.50;Vрев=0;T=1234:45;Q=3.125)"));
    QCOMPARE(messages().last(), QStringLiteral("Бездействие"));
    QVERIFY(child<QPushButton>("startCurrentButton")->isEnabled());
    QVERIFY(!child<QPushButton>("stopCurrentButton")->isEnabled());

    // "Очистить значения" empties both value columns.
    trigger("clearCurrentValuesAction");
    QCOMPARE(column(current, 1), QStringList(5, QString()));
    QCOMPARE(column(device, 1), QStringList(4, QString()));
}

void TestImportWindowCurrent::currentValuesOnTimerUntilStop() {
    SimProcess sim;
    QVERIFY(sim.startTcp());
    useTcp(sim, false);
    const TextTable& current = m_window->tables().current;
    // Every 10 s: the first request comes one interval after Start, with the device information.
    child<QCheckBox>("repeatCheck")->setChecked(true);
    child<QSpinBox>("repeatSeconds")->setValue(10);
    child<QCheckBox>("clearBeforeRunCheck")->setChecked(false);
    click("startCurrentButton");
    QVERIFY(child<QPushButton>("stopCurrentButton")->isEnabled());
    QVERIFY(!child<QPushButton>("startCurrentButton")->isEnabled());
    QVERIFY(!child<QWidget>("repeatControls")->isEnabled());
    QVERIFY(!child<QWidget>("archivePage")->isEnabled());
    QVERIFY(!child<QGroupBox>("sourcePanel")->isEnabled());
    QCOMPARE(current.cell(1, 2), QString());
    QTRY_COMPARE_WITH_TIMEOUT(current.cell(1, 2), QStringLiteral("100.50"), 15000);
    QCOMPARE(messages().count("Запрос параметров прибора №1"), 1);

    // The window cannot close while the run goes on.
    m_dialogs.clear();
    m_window->close();
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_dialogs.shown.size(), 1);

    // Later ticks ask the values only; Stop ends the run within the pause, with the link hung up.
    QTRY_COMPARE_WITH_TIMEOUT(messages().count("Запрос текущих показаний"), 2, 15000);
    QCOMPARE(messages().count("Запрос параметров прибора №1"), 1);
    click("stopCurrentButton");
    QVERIFY(!child<QPushButton>("stopCurrentButton")->isEnabled());
    QVERIFY(!child<QPushButton>("startCurrentButton")->isEnabled()); // until the run has ended
    QVERIFY(commandEnds(2000));
    QCOMPARE(messages().mid(messages().size() - 3),
             (QStringList{"Разрыв связи", "Связь с сервером разорвана", "Бездействие"}));
    for (const char* w : {"startCurrentButton", "repeatControls", "archivePage", "sourcePanel"})
        QVERIFY2(child<QWidget>(w)->isEnabled(), w);
}

void TestImportWindowCurrent::closeWaitsForStoppedRun() {
    // Stop pressed and the window closed at once: refused until the run has ended, then it closes.
    SimProcess sim;
    QVERIFY(sim.startTcp());
    useTcp(sim, false);
    child<QCheckBox>("repeatCheck")->setChecked(true);
    child<QSpinBox>("repeatSeconds")->setValue(10);
    click("startCurrentButton");
    click("stopCurrentButton");
    m_window->close();
    QVERIFY(m_window->isVisible());
    QVERIFY(commandEnds(2000));
    m_window->close();
    QVERIFY(!m_window->isVisible());
    QVERIFY(child<QPushButton>("startCurrentButton")->isEnabled());
}

void TestImportWindowCurrent::deviceParametersAddTheirRow() {
    // With an empty client table the command adds the row it writes into.
    SimProcess sim;
    QVERIFY(sim.startTcp());
    useTcp(sim);
    child<QTabWidget>("readingsTabs")->setCurrentIndex(1);
    trigger("askMeterParametersAction");
    QVERIFY(commandEnds());
    QCOMPARE(clientRows().rowTexts(1).mid(2), (QStringList{"00012345", "50"}));
    QVERIFY(messages().contains("Параметры прибора получены"));
}

void TestImportWindowCurrent::portNotANumberStartsNothing() {
    // The standard error box, nothing logged, nothing left disabled.
    child<QTabWidget>("sourceTabs")->setCurrentIndex(1);
    child<QLineEdit>("serverPortEdit")->setText("55x5");
    child<QTabWidget>("readingsTabs")->setCurrentIndex(1);
    for (const char* start : {"startCurrentButton", "startArchiveButton"}) {
        m_window->protocol().clear();
        m_dialogs.clear();
        click(start);
        QVERIFY(!m_window->commandRunning());
        QCOMPARE(m_dialogs.shown.size(), 1);
        QCOMPARE(m_dialogs.shown[0].kind, Dialogs::Kind::Error);
        QVERIFY2(m_dialogs.shown[0].text.contains("55x5"), qPrintable(m_dialogs.shown[0].text));
        QVERIFY(messages().isEmpty());
        QVERIFY2(child<QPushButton>(start)->isEnabled(), start);
        QVERIFY(child<QGroupBox>("sourcePanel")->isEnabled());
        QVERIFY(child<QWidget>("currentValuesPage")->isEnabled() &&
                child<QWidget>("archivePage")->isEnabled());
    }
}

void TestImportWindowCurrent::deviceNumberNotANumberStartsNothing() {
    // A device number typed into the list that is not a number ends the device query the same way.
    child<QTabWidget>("sourceTabs")->setCurrentIndex(2);
    m_window->connectList().setRowTexts(1, {"->", "1", "TCP/IP; 127.0.0.1:5555", "x1", "Нет"});
    trigger("askMeterParametersAction");
    QVERIFY(!m_window->commandRunning());
    QCOMPARE(m_dialogs.shown.size(), 1);
    QVERIFY(m_dialogs.shown[0].text.contains("x1"));
}

void TestImportWindowCurrent::noUsableLinkIsLogged() {
    child<QTabWidget>("sourceTabs")->setCurrentIndex(1);
    child<QLineEdit>("serverIpEdit")->setText("0.0.0.0");
    child<QLineEdit>("serverPortEdit")->setText("5555");
    click("startArchiveButton");
    QVERIFY(commandEnds());
    QVERIFY(m_dialogs.shown.isEmpty());
    QCOMPARE(messages(),
             (QStringList{"Не определены параметры соединения, либо они ошибочны", "Бездействие"}));
    QVERIFY(child<QPushButton>("startArchiveButton")->isEnabled());
}

QTEST_MAIN(TestImportWindowCurrent)
#include "tst_importwindowcurrent.moc"
