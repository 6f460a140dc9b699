// Operators sharing one readings store: an import through one window is seen by another after a refresh;
// the store window checks a connection string before it is remembered, and store.ini never holds a password.
#include "storewindowfixture.h"

#include "importcolumns.h"
#include "merge.h"
#include "storechoice.h"
#include "storedialog.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The import window's tables with readings of meter 9 at these times.
struct ImportTables {
    TextTable archive{kArchiveColumns, 1};
    TextTable clients{kClientMeterColumns, 2};
    explicit ImportTables(const QStringList& times) {
        clients.setRowTexts(1, {QStringLiteral("ИВАНОВ"), QStringLiteral("ПР. МИРА 5"), "9", "32"});
        archive.setRowCount(int(times.size()) + 1);
        for (int i = 0; i < times.size(); ++i)
            archive.setRowTexts(i + 1, {QString::number(i + 1), "9", "32", times[i], QString::number(8 + i),
                                        "0", "250", QString(), "COM1;;1;0"});
    }
};

} // namespace

class TestStoreWindowShare : public QObject {
    Q_OBJECT
    std::unique_ptr<PgTestDatabase> store;

private Q_SLOTS:
    void init() {
        store = std::make_unique<PgTestDatabase>();
        QVERIFY(pushReadings(*store, kDatabase));
    }
    void cleanup() { store.reset(); }

    void anImportThroughOneWindowIsSeenByAnotherAfterARefresh() {
        StoreOperator first, second;
        first.start(store->conninfo());
        second.start(store->conninfo());
        for (StoreOperator* op : {&first, &second})
            QVERIFY(op->window->selectMeter(QStringLiteral("ИВАНОВ"), QStringLiteral("9")));
        const QStringList before = second.readingRows();
        QCOMPARE(before.size(), 2);

        // One reading new, one already in the store: the question as on the file store, answered "keep".
        const ImportTables tables({QStringLiteral("03.03.26 12:00"), QStringLiteral("02.03.26 12:00")});
        first.window->importCommand = [&](MainWindow& w) {
            return w.handOverImport(tables.archive, tables.clients);
        };
        first.dialogs.answers.enqueue(Dialogs::No);
        first.trigger("importData");
        QCOMPARE(first.dialogs.texts(), QStringList{MergeQuestionText(2, 7, 1)});
        QCOMPARE(first.readingRows().size(), 3);
        QVERIFY(first.readingRows().last().contains(QStringLiteral("03.03.26 12:00")));
        QVERIFY(first.readingRows()[1].contains(QStringLiteral("|7.5|")));

        QCOMPARE(second.readingRows(), before);
        second.trigger("reloadDatabase");
        QCOMPARE(second.readingRows(), first.readingRows());
        QCOMPARE(second.window->selection().meter, QStringLiteral("9"));
        QVERIFY(second.dialogs.shown.isEmpty());
        QCOMPARE(second.child<QAction>("reloadDatabase")->shortcut(), QKeySequence(Qt::Key_F5));
    }

    // "Проверить" says what it found, or why it found nothing; "Ок" remembers only a store it could use.
    void theStoreWindowChecksBeforeItRemembers_data() {
        QTest::addColumn<QString>("conninfo");
        QTest::addColumn<QString>("said");
        QTest::addColumn<bool>("remembered");
        QTest::newRow("the test store") << QString() << "Показаний: 7, приборов: 3." << true;
        QTest::newRow("no server") << "host=/nonexistent-trl-folder dbname=trl"
                                   << "Ошибка: " << false;
        QTest::newRow("no such database") << " dbname=no_such_trl_database"
                                          << "Ошибка: " << false;
        QTest::newRow("no schema") << "-"
                                   << "trlctl store init" << false;
        QTest::newRow("not a connection string") << "host=" + QString(300, u'x') + " =broken"
                                                 << "Ошибка: " << false;
    }
    void theStoreWindowChecksBeforeItRemembers() {
        QFETCH(QString, conninfo);
        QFETCH(QString, said);
        QFETCH(bool, remembered);
        PgTestDatabase empty;
        if (conninfo.isEmpty()) conninfo = store->conninfo();
        if (conninfo == "-") conninfo = empty.conninfo();
        if (conninfo.startsWith(' ')) conninfo.prepend(store->serverConninfo());
        QTemporaryDir dir;
        const QString path = StoreChoicePath(dir.path());
        ScriptedDialogs dialogs;
        StoreDialog dialog(path, dialogs);
        dialog.setChoice(conninfo);
        QCOMPARE(dialog.check(), remembered);
        QVERIFY2(dialog.checkText().contains(said), qPrintable(dialog.checkText()));
        dialog.findChild<QPushButton*>("okButton")->click();
        QCOMPARE(dialog.result() == QDialog::Accepted, remembered);
        QCOMPARE(QFile::exists(path), remembered);
        QCOMPARE(dialogs.shown.size(), remembered ? 0 : 1);
        if (remembered) QCOMPARE(ReadStoreChoice(path), conninfo);
    }

    // A password never reaches store.ini, whichever way the string spells it; the choice there stays.
    void storeIniNeverHoldsAPassword_data() {
        QTest::addColumn<QString>("conninfo");
        QTest::addColumn<bool>("password");
        QTest::newRow("key=value") << "host=/tmp dbname=trl password=secret" << true;
        QTest::newRow("quoted") << "host=/tmp password='s e c r e t' dbname=trl" << true;
        QTest::newRow("uri") << "postgresql://trl:secret@db.example/trl" << true;
        QTest::newRow("uri parameter") << "postgresql://db.example/trl?password=secret" << true;
        QTest::newRow("unparsable") << "host=/tmp password='secret" << true;
        QTest::newRow("uri without one") << "postgresql://trl@db.example/trl" << false;
        QTest::newRow("key=value without one") << "host=/run/postgresql dbname=trl" << false;
    }
    void storeIniNeverHoldsAPassword() {
        QFETCH(QString, conninfo);
        QFETCH(bool, password);
        QCOMPARE(ConninfoHasPassword(conninfo), password);
        QTemporaryDir dir;
        const QString path = StoreChoicePath(dir.path());
        QString error;
        QVERIFY(WriteStoreChoice(path, store->conninfo(), error));
        const bool written = WriteStoreChoice(path, conninfo, error);
        if (password) {
            QVERIFY(!written);
            QCOMPARE(error, StorePasswordMessage());
            QCOMPARE(ReadStoreChoice(path), store->conninfo());
            // Nor through the window, before it connects anywhere.
            ScriptedDialogs dialogs;
            StoreDialog dialog(path, dialogs);
            dialog.setChoice(conninfo);
            dialog.acceptChoice();
            QCOMPARE(dialogs.texts(), QStringList{StorePasswordMessage()});
            QVERIFY(dialog.checkText().isEmpty());
            QCOMPARE(ReadStoreChoice(path), store->conninfo());
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("secret"));
    }

    // --store, then TRL_STORE, then store.ini, then the file store.
    void theStoreIsChosenByOptionEnvironmentAndFile() {
        QTemporaryDir dir;
        QString error;
        qunsetenv(StoreChoiceFile::kEnvironment);
        QCOMPARE(ChooseStore(QString(), dir.path()).onServer(), false);
        QVERIFY(WriteStoreChoice(StoreChoicePath(dir.path()), "dbname=fromfile", error));
        QCOMPARE(ChooseStore(QString(), dir.path()).conninfo, QStringLiteral("dbname=fromfile"));
        qputenv(StoreChoiceFile::kEnvironment, "dbname=fromenv");
        QCOMPARE(ChooseStore(QString(), dir.path()).conninfo, QStringLiteral("dbname=fromenv"));
        QCOMPARE(ChooseStore("dbname=fromoption", dir.path()).conninfo, QStringLiteral("dbname=fromoption"));
        qunsetenv(StoreChoiceFile::kEnvironment);
        // The file store chosen in the window is remembered too.
        QVERIFY(WriteStoreChoice(StoreChoicePath(dir.path()), QString(), error));
        QCOMPARE(ChooseStore(QString(), dir.path()).onServer(), false);
    }

    // A running window switches to a store; unsaved changes of the file store are asked about first.
    void aRunningWindowSwitchesStores() {
        StoreOperator op;
        op.start(QString(), QByteArray(kDatabase).replace("Петров", "Сидоров"));
        const QStringList fileMeters = op.meterRows();
        op.window->store().DatabaseChanged = true;
        op.dialogs.answers.enqueue(Dialogs::Cancel);
        QVERIFY(!op.window->useStore(store->conninfo()));
        QVERIFY(!op.window->onStore());
        QCOMPARE(op.meterRows(), fileMeters);

        op.dialogs.answers.enqueue(Dialogs::No);
        QVERIFY(op.window->useStore(store->conninfo()));
        QVERIFY(op.window->onStore());
        QVERIFY(op.meterRows().join(' ').contains(QStringLiteral("ПЕТРОВ")));
        QVERIFY(op.window->windowTitle().contains(QStringLiteral("dbname=") + store->name()));
        QVERIFY(!op.child<QAction>("saveDatabase")->isEnabled());

        QVERIFY(op.window->useStore(QString()));
        QCOMPARE(op.meterRows(), fileMeters);
        QVERIFY(op.child<QAction>("saveDatabase")->isEnabled());
        QCOMPARE(op.dialogs.shown.size(), 2); // the two questions
    }
};

QTEST_MAIN(TestStoreWindowShare)
#include "tst_storewindow_share.moc"
