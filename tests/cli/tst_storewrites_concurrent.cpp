// Writers of one readings store at the same time, and a writer whose connection goes in the middle.

#include "pgtestdb.h"
#include "storewrites.h"
#include "testfiles.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

namespace {

constexpr int kMeters = 10;

QString trlctlPath() {
    return qEnvironmentVariable("TRL_BIN_DIR") + QStringLiteral("/trlctl");
}

QByteArray clientsFile(int meters) {
    QByteArray list;
    for (int m = 0; m < meters; ++m)
        list += (m ? ";" : "") + QByteArray::number(1001 + m);
    return "Перечень клиентов\r\nООО Ромашка\tул. Мира, 1\t" + list + "\r\n";
}

// Readings of every meter, every third hour from `first` on, `count` of them, with this volume.
QByteArray archiveOf(int meters, int first, int count, const QByteArray& volume) {
    QList<QByteArray> rows;
    for (int h = first; h < first + count; ++h)
        for (int m = 0; m < meters; ++m)
            rows << archiveRow(1001 + m, hourText(h * 3), volume);
    return archiveFile(rows);
}

} // namespace

class TestStoreWritesConcurrent : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Eight imports of overlapping archives at once, half keeping and half replacing what is there:
    // every reading is stored once, the summaries' "added" add up to what the store holds, and the meter
    // list is right. Partitioned, the writers also make the same months' partitions at once.
    void eightWritersStoreEveryReadingOnce_data() {
        QTest::addColumn<bool>("partitioned");
        QTest::newRow("plain") << false;
        QTest::newRow("monthly partitions") << true;
    }
    void eightWritersStoreEveryReadingOnce() {
        QFETCH(bool, partitioned);
        PgError error;
        PgTestDatabase store;
        QVERIFY(store.initSchema(partitioned ? Partitioning::Monthly : Partitioning::None));
        QTemporaryDir dir;
        writeFile(dir.filePath("clients.ini"), clientsFile(kMeters));
        constexpr int kWriters = 8, kStep = 50, kHours = 200;
        // The writers are held at their first look at the store until all eight are there, so that they
        // find their matches and store their readings at the same time.
        const auto gate = store.connect();
        QVERIFY(gate->exec("BEGIN; LOCK TABLE trl_schema IN ACCESS EXCLUSIVE MODE", error));
        std::vector<std::unique_ptr<QProcess>> runs;
        for (int k = 0; k < kWriters; ++k) {
            const QString file = dir.filePath(QStringLiteral("arch%1.txt").arg(k));
            writeFile(file, archiveOf(kMeters, k * kStep, kHours, QByteArray::number(k + 1) + ",5"));
            runs.push_back(std::make_unique<QProcess>());
            runs.back()->start(trlctlPath(), {"import", file, "--folder", dir.path(), "--store",
                                              store.conninfo(), "--on-match", k % 2 ? "replace" : "keep"});
        }
        const QByteArray waiting = "SELECT count(*) FROM pg_stat_activity WHERE datname = '" +
                                   store.name().toLatin1() + "' AND wait_event_type = 'Lock'";
        const auto watch = store.connect();
        for (int k = 0; k < 6000 && scalar(*watch, waiting.constData()) < kWriters; ++k)
            QThread::msleep(10);
        QVERIFY(gate->commit(error));
        // Each summary adds up (what another writer stored meanwhile counts as already there); a writer
        // whose readings were all stored by the others says so instead.
        const QRegularExpression summary(QStringLiteral(
            "^(\\d+) readings: (?:(\\d+) added, (\\d+) replaced, (\\d+) already|(all) already)"));
        qint64 added = 0;
        for (const auto& p : runs)
            p->waitForFinished(120000);
        for (const auto& p : runs) {
            QCOMPARE(p->state(), QProcess::NotRunning);
            const QString out = QString::fromUtf8(p->readAllStandardOutput());
            QVERIFY2(p->exitCode() == 0, qPrintable(QString::fromUtf8(p->readAllStandardError())));
            const auto m = summary.match(out);
            QVERIFY2(m.hasMatch(), qPrintable(out));
            if (m.captured(5).isEmpty())
                QCOMPARE(m.captured(2).toInt() + m.captured(3).toInt() + m.captured(4).toInt(),
                         m.captured(1).toInt());
            added += m.captured(2).toLongLong();
        }
        const auto c = store.connect();
        const qint64 expected = qint64(kMeters) * ((kWriters - 1) * kStep + kHours);
        QCOMPARE(scalar(*c, "SELECT count(*) FROM trl_readings"), expected);
        QCOMPARE(scalar(*c, "SELECT count(DISTINCT (meter, reading_time)) FROM trl_readings"), expected);
        QCOMPARE(added, expected);
        checkStoreRules(*c);
    }

    // The server ends the writer's connection in the middle of its transaction (the import fails with the
    // reason), or the writer is killed there: the store holds what it held before, meter list and all.
    void interruptedWriteWritesNothing_data() {
        QTest::addColumn<bool>("serverEndsIt");
        QTest::newRow("the server ends the connection") << true;
        QTest::newRow("the writer is killed") << false;
    }
    void interruptedWriteWritesNothing() {
        QFETCH(bool, serverEndsIt);
        PgTestDatabase store;
        QVERIFY(store.initSchema());
        QTemporaryDir dir;
        constexpr int kBigMeters = 40;
        writeFile(dir.filePath("clients.ini"), clientsFile(kBigMeters));
        writeFile(dir.filePath("small.txt"), archiveOf(kBigMeters, 0, 10, "1,5"));
        writeFile(dir.filePath("big.txt"), archiveOf(kBigMeters, 5, 4000, "2,5"));
        QProcess small;
        small.start(trlctlPath(), {"import", dir.filePath("small.txt"), "--folder", dir.path(), "--store",
                                   store.conninfo()});
        QVERIFY(small.waitForFinished(60000));
        QCOMPARE(small.exitCode(), 0);
        const auto c = store.connect();
        const qint64 before = scalar(*c, "SELECT count(*) FROM trl_readings");
        const qint64 meters = scalar(*c, "SELECT count(*) FROM trl_meters");

        QProcess big;
        big.start(trlctlPath(), {"import", dir.filePath("big.txt"), "--folder", dir.path(), "--store",
                                 store.conninfo(), "--on-match", "replace"});
        // Its transaction has begun writing once it holds a transaction id.
        const QByteArray writer = "FROM pg_stat_activity WHERE datname = '" + store.name().toLatin1() +
                                  "' AND pid <> pg_backend_pid()";
        const QByteArray find = "SELECT count(*) FROM (SELECT " +
                                QByteArray(serverEndsIt ? "pg_terminate_backend(pid)" : "pid") + ' ' +
                                writer + " AND backend_xid IS NOT NULL) x";
        bool caught = false;
        for (int k = 0; k < 6000 && !caught && big.state() != QProcess::NotRunning; ++k) {
            caught = scalar(*c, find.constData()) > 0;
            if (!caught) QThread::msleep(5);
        }
        QVERIFY2(caught, "the import ended before it could be interrupted");
        if (serverEndsIt) {
            QVERIFY(big.waitForFinished(60000));
            const QString err = QString::fromUtf8(big.readAllStandardError());
            QCOMPARE(big.exitCode(), 1);
            QVERIFY2(err.contains(
                         "the readings were not written to the store: the connection to the store was lost"),
                     qPrintable(err));
        } else {
            big.kill();
            QVERIFY(big.waitForFinished(60000));
            // The server rolls back once it sees the client gone.
            const QByteArray left = "SELECT count(*) " + writer;
            for (int k = 0; k < 6000 && scalar(*c, left.constData()) > 0; ++k)
                QThread::msleep(10);
        }
        QCOMPARE(scalar(*c, "SELECT count(*) FROM trl_readings"), before);
        QCOMPARE(scalar(*c, "SELECT count(*) FROM trl_meters"), meters);
        QCOMPARE(scalar(*c, "SELECT count(*) FROM trl_readings WHERE v <> '1,5'"), qint64(0));
        checkStoreRules(*c);
    }
};

QTEST_GUILESS_MAIN(TestStoreWritesConcurrent)
#include "tst_storewrites_concurrent.moc"
