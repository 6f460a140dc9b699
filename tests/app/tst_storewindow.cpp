// The main window on a PostgreSQL readings store shows what it shows on the file store of the same
// readings, and writes its deletions to the store at once.
#include "storewindowfixture.h"

#include "chartwindow.h"
#include "gapswindow.h"

#include <QScrollBar>

namespace {

// Three meters of two clients read hourly for 45 days with holes (two whole days without any reading),
// so that increments have bases before a period and the all-meters table has more rows than one page.
QByteArray generatedDatabase() {
    struct Meter {
        const char *client, *address, *number, *diameter;
    };
    const Meter meters[] = {{"Иванов", "пр. Мира 5", "9", "32"},
                            {"ООО Ромашка", "ул. Ленина 1", "10", "50"},
                            {"ООО Ромашка", "ул. Ленина 1", "12", "50"}};
    QByteArray out = "Файл данных БД 1\r\n";
    int n = 0;
    for (int day = 0; day < 45; ++day) {
        if (day == 20 || day == 21) continue;
        for (int hour = 0; hour < 24; ++hour) {
            const int step = day * 24 + hour;
            for (int m = 0; m < 3; ++m) {
                if (step % (7 + m) == 0) continue;
                const Meter& meter = meters[m];
                const QDateTime t(QDate(2026, 1, 1).addDays(day), QTime(hour, 0));
                out += QByteArray::number(++n) + '\t' + meter.client + '\t' + meter.address + '\t' +
                       meter.number + '\t' + meter.diameter + '\t' + QByteArray::number(step) + '\t' +
                       t.toString("dd.MM.yy hh:mm").toLatin1() + '\t' +
                       QByteArray::number(100 * m + step * (0.5 + m), 'f', 1) + "\t0\t" +
                       (hour == 12 ? "полдень" : "") + "\r\n";
            }
        }
    }
    return out;
}

const QDateTime kPeriodStart(QDate(2026, 1, 10), QTime(5, 0));
const QDateTime kPeriodEnd(QDate(2026, 1, 25), QTime(17, 0));

// Scrolls the table to its end until no more rows come.
void scrollToTheEnd(StoreOperator& op) {
    auto* view = op.child<QTableView>("readingsView");
    for (int rows = -1; rows != op.window->readingsModel().rows();) {
        rows = op.window->readingsModel().rows();
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
    }
}

} // namespace

class TestStoreWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<PgTestDatabase> store;
    StoreOperator* onFile = nullptr;
    StoreOperator* onStore = nullptr;
    std::unique_ptr<StoreOperator> fileOperator, storeOperator;

private Q_SLOTS:
    void init() {
        store = std::make_unique<PgTestDatabase>();
        const QByteArray database = generatedDatabase();
        QVERIFY(pushReadings(*store, database));
        fileOperator = std::make_unique<StoreOperator>();
        storeOperator = std::make_unique<StoreOperator>();
        onFile = fileOperator.get();
        onStore = storeOperator.get();
        onFile->start(QString(), database);
        onStore->start(store->conninfo());
        QVERIFY(onStore->window->onStore());
        QVERIFY(onStore->window->ready());
    }
    void cleanup() {
        fileOperator.reset();
        storeOperator.reset();
        store.reset();
    }

    void meterListIsTheFileStoresOne() {
        QCOMPARE(onStore->meterRows(), onFile->meterRows());
        QCOMPARE(onStore->meterRows().size(), 3);
        // Filtered and sorted the same way.
        for (StoreOperator* op : {onFile, onStore}) {
            op->child<QLineEdit>("filterText")->setText(QStringLiteral("ромашка"));
            op->child<QCheckBox>("filterOn")->setChecked(true);
            op->child<QRadioButton>("sortDescending")->setChecked(true);
        }
        QCOMPARE(onStore->meterRows(), onFile->meterRows());
        QCOMPARE(onStore->meterRows().size(), 2);
        QVERIFY2(onStore->dialogs.shown.isEmpty(), qPrintable(onStore->dialogs.texts().join('\n')));
    }

    void readingsTableIsTheFileStoresOne_data() {
        QTest::addColumn<int>("meterRow");
        QTest::addColumn<bool>("period");
        QTest::addColumn<bool>("byDay");
        for (int row = 1; row <= 4; ++row)
            for (bool period : {false, true})
                for (bool byDay : {false, true})
                    QTest::addRow("meter row %d%s%s", row, period ? ", period" : "", byDay ? ", by day" : "")
                        << row << period << byDay;
    }
    void readingsTableIsTheFileStoresOne() {
        QFETCH(int, meterRow);
        QFETCH(bool, period);
        QFETCH(bool, byDay);
        for (StoreOperator* op : {onFile, onStore}) {
            op->chooseMeter(meterRow);
            op->choosePeriod(kPeriodStart, kPeriodEnd, period, byDay);
        }
        const QStringList expected = onFile->readingRows();
        QVERIFY(expected.size() > 10);
        if (meterRow == 1 && !period && !byDay) {
            // Every reading of every meter: the store's table takes a page at a time as it is scrolled.
            QVERIFY2(onStore->readingRows().size() < expected.size(),
                     qPrintable(QString::number(onStore->readingRows().size())));
            QCOMPARE(onStore->readingRows(), expected.mid(0, onStore->readingRows().size()));
            scrollToTheEnd(*onStore);
        }
        QCOMPARE(onStore->readingRows(), expected);
        QVERIFY2(onStore->dialogs.shown.isEmpty(), qPrintable(onStore->dialogs.texts().join('\n')));
    }

    // The same deletions on both stores leave the same tables; on the store they are written at once and
    // the table keeps its place.
    void deletionsAreWrittenToTheStore() {
        for (StoreOperator* op : {onFile, onStore}) {
            op->chooseMeter(3);
            op->choosePeriod(kPeriodStart, kPeriodEnd, true, false);
            op->child<QTableView>("readingsView")->setCurrentIndex(op->window->readingsModel().index(4, 2));
            op->dialogs.answers.enqueue(Dialogs::Yes);
            op->trigger("deleteReading");
        }
        QCOMPARE(onStore->dialogs.shown.last().text, onFile->dialogs.shown.last().text);
        QCOMPARE(onStore->readingRows(), onFile->readingRows());
        QCOMPARE(onStore->window->currentReadingRow(), 5);

        // Another operator starting now sees the reading gone; so does this one after a meter deletion.
        StoreOperator other;
        other.start(store->conninfo());
        other.chooseMeter(3);
        other.choosePeriod(kPeriodStart, kPeriodEnd, true, false);
        QCOMPARE(other.readingRows(), onFile->readingRows());

        for (StoreOperator* op : {onFile, onStore}) {
            op->chooseMeter(2);
            op->dialogs.answers.enqueue(Dialogs::Yes);
            op->trigger("deleteMeter");
        }
        QCOMPARE(onStore->dialogs.shown.last().text, onFile->dialogs.shown.last().text);
        QCOMPARE(onStore->meterRows(), onFile->meterRows());
        QCOMPARE(onStore->meterRows().size(), 2);
        other.trigger("reloadDatabase");
        QCOMPARE(other.meterRows(), onFile->meterRows());
        QCOMPARE(onStore->dialogs.shown.size(), 2); // the two questions, no error
    }

    // The chart of one meter and the gaps of every meter, over a period and without one, are the file
    // store's.
    void chartAndGapsAreTheFileStoresOnes() {
        QList<QStringList> charts, gaps;
        auto gapsShown = [](StoreOperator* op) {
            op->trigger("showGaps");
            QStringList rows;
            const GapsTable& table = op->window->gapsWindow()->table();
            for (int r = 0; r < table.rows(); ++r)
                for (int c = 0; c < table.columns(); ++c)
                    rows << table.cellText(c, r);
            return rows;
        };
        for (StoreOperator* op : {onFile, onStore}) {
            op->chooseMeter(3);
            op->choosePeriod(kPeriodStart, kPeriodEnd, true, false);
            op->trigger("showChart");
            QStringList chart;
            for (const ChartPoint& p : op->window->chartWindows().value(0)->series().points)
                chart << QString::number(p.minutes) + ':' + QString::number(p.increment);
            charts << chart;
            gaps << gapsShown(op);
            op->choosePeriod(kPeriodStart, kPeriodEnd, false, false);
            gaps << gapsShown(op);
        }
        QVERIFY(charts[0].size() > 100);
        QCOMPARE(charts[1], charts[0]);
        QVERIFY(gaps[0].join(' ').contains(QStringLiteral("21.01.26")));
        QCOMPARE(gaps[2], gaps[0]);
        QCOMPARE(gaps[3], gaps[1]);
        QVERIFY(gaps[1] != gaps[0]);
        QVERIFY2(onStore->dialogs.shown.isEmpty(), qPrintable(onStore->dialogs.texts().join('\n')));
    }

    // Nothing waits to be saved on a store: the save command is off and says why, closing asks nothing,
    // and the shared store is never cleared.
    void nothingToSaveAndNoClearing() {
        auto* save = onStore->child<QAction>("saveDatabase");
        QVERIFY(!save->isEnabled());
        QVERIFY(save->toolTip().contains(QStringLiteral("записываются сразу")));
        QVERIFY(onFile->child<QAction>("saveDatabase")->isEnabled());
        QCOMPARE(onFile->child<QAction>("reloadDatabase")->text(), QStringLiteral("Загрузить БД из файла"));

        const QStringList before = onStore->meterRows();
        onStore->trigger("clearDatabase");
        QCOMPARE(onStore->dialogs.shown.size(), 1);
        QCOMPARE(onStore->dialogs.shown.last().kind, Dialogs::Kind::Warning);
        QVERIFY(onStore->dialogs.shown.last().text.startsWith(
            QStringLiteral("Очистка базы данных на сервере не выполняется")));
        onStore->trigger("reloadDatabase");
        QCOMPARE(onStore->meterRows(), before);

        QVERIFY(onStore->window->confirmClose());
        QCOMPARE(onStore->dialogs.shown.size(), 1);
    }

    // A connection the server dropped is said as an error once; the next command connects again and
    // shows the store as it is.
    void aLostConnectionIsTakenUpAgain() {
        onStore->chooseMeter(2);
        const QStringList shown = onStore->readingRows();
        {
            PgError error;
            auto admin = PgConnection::open(store->serverConninfo(), error);
            QVERIFY2(admin, qPrintable(error.message));
            QVERIFY(admin->exec(
                QByteArray("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" +
                           store->name().toLatin1() + "' AND pid <> pg_backend_pid()")
                    .constData(),
                error));
        }
        onStore->trigger("reloadDatabase");
        if (!onStore->dialogs.shown.isEmpty()) {
            QCOMPARE(onStore->dialogs.shown.size(), 1);
            QCOMPARE(onStore->dialogs.shown.last().kind, Dialogs::Kind::Error);
            onStore->trigger("reloadDatabase");
        }
        QCOMPARE(onStore->dialogs.shown.size() <= 1, true);
        QCOMPARE(onStore->readingRows(), shown);
        QCOMPARE(onStore->meterRows(), onFile->meterRows());
    }
};

QTEST_MAIN(TestStoreWindow)
#include "tst_storewindow.moc"
