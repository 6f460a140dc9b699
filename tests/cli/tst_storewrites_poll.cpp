// The nightly poll on a readings store: what it reads goes to the store, and --missing-only asks only
// for the moments the store does not hold.

#include "pgtestdb.h"
#include "pgtransfer.h"
#include "pgwrites.h"
#include "pollfixture.h"
#include "scripteddialogs.h"
#include "simprocess.h"
#include "testfiles.h"
#include "trlctlrun.h"

#include <QTemporaryDir>

namespace {

// Client and address are the upper-case forms of the clients.ini row the first test writes, and
// the meter number is the same, so the poll can recognise a stored hour as one of its own. Only
// the time differs between calls.
TDataRecord held(const char* time) {
    TDataRecord r;
    r.setText(Field::Client, "ООО РОМАШКА");
    r.setText(Field::Address, "УЛ. МИРА, 1");
    r.setText(Field::MeterNumber, "00012345");
    r.setText(Field::Diameter, "50");
    r.setText(Field::ReadingTime, time);
    r.setText(Field::Volume, "1");
    return r;
}

} // namespace

class TestStoreWritesPoll : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void missingOnlyPollImportsIntoTheStore() {
        PgTestDatabase store;
        QVERIFY(store.initSchema());
        const auto c = store.connect();
        // 21:00 and 23:00 are in the store already.
        TDataBD before;
        // The asked span, 20:00 to 23:00 with both ends counted, has four hours; storing the
        // second and the last leaves one hole at the start and one in the middle.
        before.Records = {held("01.03.23 21:00"), held("01.03.23 23:00")};
        ScriptedDialogs dialogs;
        MergeOutcome outcome;
        PgError error;
        QVERIFY2(MergeIntoStore(*c, before, MergePolicy::Keep, dialogs, outcome, error),
                 qPrintable(error.message));

        QTemporaryDir dir;
        writeFile(dir.filePath("clients.ini"), "Перечень клиентов\r\nООО Ромашка\tул. Мира, 1\t00012345\r\n");
        SimProcess sim;
        QVERIFY(sim.startTcp());
        writeFile(dir.filePath("meters.lst"), listFile({tcpRow(sim.port)}));
        const TrlctlRun r = trlctl({"poll", "archive", "--list", dir.filePath("meters.lst"), "--missing-only",
                                    "--import", "--folder", dir.path(), "--store", store.conninfo(),
                                    "--hourly", "--from", "01.03.23 20:00", "--to", "01.03.23 23:00"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // Four hours less the two stored leaves 20:00 and 22:00. The two indexes lie 2 apart, as
        // those hours do; a request for a stored hour would add a third.
        QCOMPARE(sim.selectedIndexes(), (QList<int>{1510, 1508}));
        // Zero kept shows that the stored hours were not read and then dropped by the merge: they
        // never got that far. 2 stored + 2 added = 4.
        QVERIFY2(
            r.err.contains("2 readings: 2 added, 0 replaced, 0 already in the database kept as they were; "
                           "the database holds 4 readings"),
            qPrintable(r.err));
        TDataBD pulled;
        QVERIFY(PullDatabase(*c, pulled, error));
        QStringList times;
        for (const TDataRecord& rec : pulled.Records)
            times << rec.text(Field::ReadingTime);
        QCOMPARE(times,
                 (QStringList{"01.03.23 20:00", "01.03.23 21:00", "01.03.23 22:00", "01.03.23 23:00"}));
        // With --store given, --import must not also create the folder's own data file.
        QVERIFY(!QFileInfo::exists(dir.filePath("data/data.dat")));
    }

    // A store that cannot take the readings (here: no schema) is found out before any meter is asked.
    void pollIntoAStoreThatCannotTakeItAsksNothing() {
        PgTestDatabase store;
        QTemporaryDir dir;
        writeFile(dir.filePath("clients.ini"), "Перечень клиентов\r\nООО Ромашка\tул. Мира, 1\t00012345\r\n");
        SimProcess sim;
        QVERIFY(sim.startTcp());
        const TrlctlRun r =
            trlctl({"poll", "archive", "--conn", QStringLiteral("TCP/IP; 127.0.0.1:%1").arg(sim.port),
                    "--import", "--folder", dir.path(), "--store", store.conninfo(), "--hourly", "--from",
                    "01.03.23 20:00", "--to", "01.03.23 23:00"});
        QCOMPARE(r.code, 1);
        QVERIFY2(
            r.err.contains("trlctl poll: the store has no readings schema: run trlctl store init; nothing "
                           "was polled"),
            qPrintable(r.err));
        // The simulator is up and listening at the given port, so an empty list means that the
        // command stopped before its first request, not that no meter could be reached.
        QCOMPARE(sim.requestLines(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestStoreWritesPoll)
#include "tst_storewrites_poll.moc"
