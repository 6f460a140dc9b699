// What a command reads of a readings store: the meter list and the readings of a meter or of all meters,
// for a period or whole. Each is checked against the same computation on the whole database in memory,
// which is what the file store gives.
#include "gaps.h"
#include "meterlist.h"
#include "parallel.h"
#include "pgreads.h"
#include "pgtestdb.h"
#include "pgtransfer.h"
#include "readingselection.h"
#include "readingtime.h"
#include "testdb.h"

#include <QRandomGenerator>
#include <QTest>
#include <iterator>

namespace {

qint64 at(const char* text) {
    return *ReadingTime::parseMinutes(QByteArrayView(text));
}
QString timeText(qint64 minutes) {
    return ReadingTime::format(minutes);
}

// "client|meter|time|volume|reverse|runhours|address" of `count` readings `step` minutes apart from `first`,
// the volume growing by a step that varies, so that each increment tells its base apart.
QStringList readings(const QString& client, const QString& meter, qint64 first, int count, qint64 step,
                     const QString& address = QStringLiteral("ADDR")) {
    QStringList out;
    double v = 100;
    for (int k = 0; k < count; ++k) {
        v += 0.7 + (k % 5) * 0.3;
        out << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                   .arg(client, meter, timeText(first + k * step), QString::number(v, 'f', 1),
                        QString::number(k % 3), QString::number(10 + k), address);
    }
    return out;
}

// Every text of the rows, the increments as the table writes them.
QStringList rowTexts(const TDataBD& db) {
    QStringList out;
    for (const TDataRecord& r : db.Records) {
        QStringList fields;
        for (int f = 0; f <= int(Field::RunHoursDaily); ++f)
            fields << r.text(Field(f));
        out << fields.join(u'|');
    }
    return out;
}

TDataBD wholeDatabase(const QStringList& specs) {
    TDataBD db = makeDatabase(specs);
    SortByTime(db);
    ComputeIncrements(db);
    return db;
}

struct Store {
    PgTestDatabase database;
    std::unique_ptr<PgConnection> conn;
    Store() {
        if (!database.initSchema()) qFatal("no schema");
        conn = database.connect();
    }
    void replaceBy(const TDataBD& db) {
        PgError error;
        if (!conn->exec("TRUNCATE trl_readings, trl_meters", error)) qFatal("%s", qPrintable(error.message));
        qint64 added = 0;
        if (!PushDatabase(*conn, db, {}, added, error)) qFatal("%s", qPrintable(error.message));
    }
};

} // namespace

class StoreReadsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Store> m_store;

private Q_SLOTS:
    void initTestCase() {
        ReadingTime::setReferenceYear(2026);
        // Even the smallest load is made by several threads, each part with its own shared texts.
        Parallel::setTestThreads(3);
        m_store = std::make_unique<Store>();
    }
    void cleanupTestCase() { m_store.reset(); }

    // Each history is loaded for every meter and for all, without a period and for each of its periods, and
    // selected hourly and by day: the rows must be those of the whole database, increments and order too.
    void periodLoadsGiveTheWholeDatabasesRows_data() {
        QTest::addColumn<QStringList>("specs");
        QTest::addColumn<QList<qint64>>("periods"); // start, end pairs
        const qint64 h = 60, d = 1440;
        const qint64 march = at("01.03.26 00:00");

        QTest::newRow("hourly with a gap of ten days")
            << readings("A", "1", march, 5 * 24, h) + readings("A", "1", march + 15 * d, 3 * 24, h)
            << QList<qint64>{march + 15 * d, march + 17 * d, march + 15 * d + 5 * h, march + 16 * d};
        QTest::newRow("readings under an hour apart, and over midnight")
            << readings("A", "1", march + 22 * h, 30, 20) + readings("B", "2", march + 23 * h + 50, 8, 25)
            << QList<qint64>{march + d + 1 * h, march + d + 5 * h, march + d,
                             march + d + 30,    march + 22 * h,    march + 23 * h};
        // A meter read once a month on the 15th: its run of one day of the month goes back over years, so
        // the daily base of the period's first reading lies before every reading a bounded look back finds.
        QStringList monthly;
        for (int m = 0; m < 100; ++m)
            monthly << QStringLiteral("M|7|15.%1.%2 12:00|%3|0|%4")
                           .arg(m % 12 + 1, 2, 10, QLatin1Char('0'))
                           .arg(18 + m / 12, 2, 10, QLatin1Char('0'))
                           .arg(1000 + m * 3)
                           .arg(m);
        monthly << QStringLiteral("M|7|15.04.26 12:30|1400|0|101")
                << QStringLiteral("M|7|16.04.26 12:30|1401|0|102");
        QTest::newRow("monthly on one day of the month for years")
            << monthly
            << QList<qint64>{at("01.04.26 00:00"), at("30.04.26 00:00"), at("15.03.26 00:00"),
                             at("15.04.26 12:00")};
        QTest::newRow("same day of the month, short history")
            << QStringList{"S|3|10.01.26 10:00|1|0|1", "S|3|10.02.26 10:00|2|0|2", "S|3|10.03.26 09:00|3|0|3",
                           "S|3|10.03.26 10:00|4|0|4", "S|3|11.03.26 10:00|5|0|5"}
            << QList<qint64>{at("10.03.26 09:30"), at("12.03.26 00:00")};
        // Equal times: within one meter and across meters; the series first in the store (A) has its
        // first readings long before the period, further back than a period load reaches, while B's lie
        // within it: a load that numbered its series by what it holds would put B first.
        QStringList equal = readings("A", "1", march - 200 * d, 100, d) +
                            readings("B", "2", march - 150 * d, 3, h) + readings("A", "1", march, 10, h) +
                            readings("B", "2", march, 10, h) + readings("A", "1", march + 2 * h, 2, 0);
        QTest::newRow("equal times") << equal
                                     << QList<qint64>{march, march + 5 * h, march + h, march + 2 * h};
        QTest::newRow("daily for months, then hourly, address changed")
            << readings("C", "5", march - 120 * d + 7 * h, 120, d, "OLD") +
                   readings("C", "5", march, 48, h, "NEW")
            << QList<qint64>{march + 6 * h, march + 30 * h, march - 3 * d, march + 2 * h};
        // Steps of every kind at random, over three meters read in turn.
        QStringList random;
        QList<qint64> randomPeriods;
        QRandomGenerator gen(20260301);
        const qint64 steps[] = {0,  10,     40,     59,     60,    61,     89,    90,
                                91, 23 * h, 24 * h, 25 * h, 2 * d, 28 * d, 31 * d};
        qint64 t[3] = {march - 400 * d, march - 400 * d, march - 390 * d};
        for (int k = 0; k < 900; ++k) {
            const int s = gen.bounded(3);
            t[s] += steps[gen.bounded(int(std::size(steps)))];
            random << QStringLiteral("R|%1|%2|%3|0|%4")
                          .arg(s)
                          .arg(timeText(t[s]))
                          .arg(k * 1.1, 0, 'f', 1)
                          .arg(k);
        }
        for (int k = 0; k < 12; ++k) {
            const qint64 start = march - 400 * d + gen.bounded(int(420 * d));
            randomPeriods << start << start + gen.bounded(int(40 * d)) + 1;
        }
        QTest::newRow("random steps") << random << randomPeriods;
        QTest::newRow("a reading without a real time; a quote and a backslash in a name")
            << QStringList{"A|1|bad time|5|0|1", "A|1|01.03.26 10:00|6|0|2", "A|1|01.03.26 11:00|8|0|3",
                           "O'NEIL \\ CO|2|01.03.26 10:00|1|0|1"}
            << QList<qint64>{at("01.03.26 10:30"), at("01.03.26 12:00")};
    }
    void periodLoadsGiveTheWholeDatabasesRows() {
        QFETCH(QStringList, specs);
        QFETCH(QList<qint64>, periods);
        const TDataBD whole = wholeDatabase(specs);
        m_store->replaceBy(whole);
        // Rows rewritten in place keep their place in the store's order, though the server now finds them
        // elsewhere.
        PgError error;
        QVERIFY(m_store->conn->exec("UPDATE trl_readings SET note = note WHERE seq % 3 = 0", error));
        TClientList meters;
        BuildMeterList(whole, meters);
        QList<ReadingPeriod> choices{ReadingPeriod{}};
        for (qsizetype k = 0; k + 1 < periods.size(); k += 2)
            choices << ReadingPeriod{periods[k], periods[k + 1]};
        QList<QPair<QString, QString>> scopes{{QString(), QString()}};
        for (const TClient& c : meters.Items)
            scopes << qMakePair(c.Client, c.MeterNumber);
        int shownInPeriods = 0;
        for (const ReadingPeriod& period : choices)
            for (const auto& [client, meter] : scopes) {
                TDataBD loaded;
                QStringList warnings;
                QVERIFY2(LoadReadings(*m_store->conn, {client, meter, period}, loaded, warnings, error),
                         qPrintable(error.message));
                QVERIFY(warnings.isEmpty());
                for (bool byDay : {false, true}) {
                    const QString what = QStringLiteral("%1/%2 %3-%4 %5")
                                             .arg(client, meter, timeText(period.start), timeText(period.end))
                                             .arg(byDay ? "daily" : "hourly");
                    const QStringList expected =
                        rowTexts(SelectReadings(client, meter, byDay, whole, period));
                    const QStringList got = rowTexts(SelectReadings(client, meter, byDay, loaded, period));
                    if (period.active() && !expected.isEmpty()) ++shownInPeriods;
                    QVERIFY2(got == expected, qPrintable(what + u'\n' + got.join(u'\n') +
                                                         QStringLiteral("\n---\n") + expected.join(u'\n')));
                }
            }
        QVERIFY(shownInPeriods > 0);

        // What gaps count, gathered by the server: the gaps of every meter, and of one, come out as on the
        // whole database.
        const qint64 until = ExpectedUntil(whole, at("31.12.26 23:00"));
        for (const ReadingPeriod& period : choices)
            for (bool byDay : {false, true})
                for (const auto& [client, meter] : {scopes.first(), scopes.last()}) {
                    MomentsBySeries moments;
                    QStringList warnings;
                    QVERIFY2(LoadGapMoments(*m_store->conn, {client, meter, period}, byDay, moments, warnings,
                                            error),
                             qPrintable(error.message));
                    QVERIFY(warnings.isEmpty());
                    TClientList listed = meters;
                    if (!meter.isEmpty())
                        listed.Items.removeIf(
                            [&](const TClient& c) { return c.Client != client || c.MeterNumber != meter; });
                    GapsTable expected, got;
                    expected.buildUntil(whole, listed, byDay, period, until);
                    got.buildFromMoments(moments, listed, byDay, period, until);
                    QCOMPARE(got.rows(), expected.rows());
                    for (int r = 1; r < got.rows(); ++r) {
                        QCOMPARE(got.cellText(4, r), expected.cellText(4, r));
                        QCOMPARE(got.cellText(5, r), expected.cellText(5, r));
                        QCOMPARE(got.gapsOf(r).first, expected.gapsOf(r).first);
                        QCOMPARE(got.gapsOf(r).last, expected.gapsOf(r).last);
                    }
                }
    }

    // A period of a long hourly history reads that period and a little before it, not the years before.
    void aPeriodReadsLittleMoreThanItself() {
        const qint64 march = at("01.03.26 00:00");
        const TDataBD whole = wholeDatabase(readings("A", "1", march - 365 * 1440, 367 * 24, 60) +
                                            readings("B", "2", march - 365 * 1440, 367 * 24, 60));
        m_store->replaceBy(whole);
        for (const QString& meter : {QStringLiteral("1"), QString()}) {
            TDataBD loaded;
            QStringList warnings;
            PgError error;
            const QString client = meter.isEmpty() ? QString() : QStringLiteral("A");
            QVERIFY(LoadReadings(*m_store->conn, {client, meter, {march, march + 1440}}, loaded, warnings,
                                 error));
            const int series = meter.isEmpty() ? 2 : 1;
            // The day, the two days before it, the reading before those and the one after the day.
            QCOMPARE(loaded.Count(), series * (25 + 48 + 1 + 1));
        }
    }

    // The meter list of the store is BuildMeterList's on the whole database: order, the address and diameter
    // of each meter's first reading the filter passes, and the filter itself.
    void meterListIsTheWholeDatabases_data() {
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("mode");
        QTest::newRow("no filter") << false << "" << 1;
        QTest::newRow("client, any case") << true << "ромаш" << 1;
        QTest::newRow("a later address") << true << "НОВАЯ" << 2;
        QTest::newRow("meter number") << true << "10" << 3;
        QTest::newRow("all three together") << true << "ЛУГ10" << 4;
        QTest::newRow("nothing passes") << true << "ZZZ" << 2;
        QTest::newRow("filter off keeps all") << false << "ZZZ" << 2;
    }
    void meterListIsTheWholeDatabases() {
        QFETCH(bool, on);
        QFETCH(QString, text);
        QFETCH(int, mode);
        static const QStringList specs{
            "ЛУГ|1003|01.03.26 10:00|1|0|1|ЛЕСНАЯ 1|25",     "РОМАШКА|1001|bad|1|0|1|СТАРАЯ 2|15",
            "РОМАШКА|1001|01.03.26 09:00|1|0|1|НОВАЯ 5|20",  "ЛУГ|1002|01.03.26 09:00|1|0|1|ЛЕСНАЯ 1|32",
            "РОМАШКА|1001|02.03.26 09:00|1|0|1|СТАРАЯ 2|15", "ЛУГ|1003|01.03.26 08:00|1|0|1|НОВАЯ 5|40",
            "РОМАШКА|1002|01.03.26 09:00|1|0|1|ПОЛЕ|50"};
        const TDataBD whole = wholeDatabase(specs);
        m_store->replaceBy(whole);
        const MeterFilter filter{on, text, mode};
        TClientList expected, got;
        BuildMeterList(whole, expected, filter);
        PgError error;
        QVERIFY2(LoadMeterList(*m_store->conn, filter, got, error), qPrintable(error.message));
        QCOMPARE(got.Items, expected.Items);
    }

    // A row changed by hand so that its time text no longer reads as a time is named and left out; the
    // rest of the meter's readings come as before.
    void aTimeThatDoesNotParseIsNamedAndLeftOut() {
        const TDataBD whole = wholeDatabase({"A|1|01.03.26 10:00|1|0|1", "A|1|01.03.26 11:00|2|0|1"});
        m_store->replaceBy(whole);
        PgError error;
        QVERIFY(m_store->conn->exec(
            "UPDATE trl_readings SET reading_time = '3x.03.26 11:00' WHERE reading_time = '01.03.26 11:00'",
            error));
        for (const ReadingPeriod& period :
             {ReadingPeriod{}, ReadingPeriod{at("01.03.26 00:00"), at("02.03.26 00:00")}}) {
            TDataBD loaded;
            QStringList warnings;
            QVERIFY(LoadReadings(*m_store->conn, {"A", "1", period}, loaded, warnings, error));
            QCOMPARE(column(loaded, Field::ReadingTime), QStringList{"01.03.26 10:00"});
            QCOMPARE(warnings.size(), 1);
            QVERIFY2(warnings[0].contains("\"3x.03.26 11:00\"") && warnings[0].contains("meter 1"),
                     qPrintable(warnings[0]));
        }
    }

    void newestReading() {
        m_store->replaceBy(TDataBD());
        std::optional<qint64> newest = 5;
        PgError error;
        QVERIFY(NewestReadingMinutes(*m_store->conn, newest, error));
        QVERIFY(!newest);
        m_store->replaceBy(
            wholeDatabase({"A|1|bad|1|0|1", "A|1|01.03.26 10:07|1|0|1", "B|2|28.02.26 23:00|1|0|1"}));
        QVERIFY(NewestReadingMinutes(*m_store->conn, newest, error));
        QCOMPARE(newest, std::optional<qint64>(at("01.03.26 10:07")));
    }
};

QTEST_GUILESS_MAIN(StoreReadsTest)
#include "tst_storereads.moc"
