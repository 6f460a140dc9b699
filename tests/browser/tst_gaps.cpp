// Gaps (expected hours and dates without a reading) and the chart's series, against the readings table.
#include "chartseries.h"
#include "gaps.h"
#include "readingstablemodel.h"
#include "tableexport.h"
#include "testdb.h"

#include <QTest>
#include <cmath>

namespace {
// Checks the search for missing hours and dates, the gaps table built on it, and the chart series,
// whose points must agree with the readings table. Tests describe readings as short text specs;
// prepared() turns them into a sorted database with increments, and at() turns times into the
// minutes the functions take. The current time is passed in as an argument, so the results do not
// depend on the clock. FindGaps is tested directly with its own end moment, while the limit set by
// the newest reading is tested through GapsTable and BuildChartSeries.
qint64 at(const char* text) {
    return *ReadingTime::parseMinutes(QByteArrayView(text));
}
// Sorting comes before the increments, because an increment is measured from an earlier reading.
TDataBD prepared(const QStringList& specs) {
    TDataBD db = makeDatabase(specs);
    SortByTime(db);
    ComputeIncrements(db);
    return db;
}
// Readings of meter A|1 at the given times, volume rising by one per reading.
TDataBD meterAt(const QStringList& times) {
    QStringList specs;
    int v = 100;
    for (const QString& t : times) {
        // The spec fields are client, meter, time, volume, reverse volume and run hours, with an
        // optional address after them. The third reading, for example, gets volume 102 and run
        // hours 204.
        specs << QStringLiteral("A|1|%1|%2|0|%3").arg(t).arg(v).arg(v * 2);
        ++v;
    }
    specs << "B|2|01.01.26 00:00|1|0|1"; // another meter's readings never fill A's gaps
    return prepared(specs);
}
} // namespace

class GapsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The specs use two-digit years, so the reference year has to be fixed before the first of
    // them is parsed.
    void initTestCase() { ReadingTime::setReferenceYear(2026); }

    void gaps_data() {
        QTest::addColumn<QStringList>("times");
        QTest::addColumn<bool>("byDay");
        QTest::addColumn<QString>("from"); // empty: no period
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("now");
        QTest::addColumn<int>("missing");
        QTest::addColumn<QString>("runs");
        const QStringList morning{"28.02.26 10:00", "01.03.26 02:00", "01.03.26 03:00", "01.03.26 05:00"};
        // Hours 00 to 07 are eight, with readings in 02, 03 and 05, which leaves five. The
        // February reading matters: it shows the meter existed before the period, so 00 and 01 are
        // expected.
        QTest::newRow("runs at both edges of the period")
            << morning << false << "01.03.26 00:00"
            << "01.03.26 07:00"
            << "10.03.26 00:00" << 5
            << "01.03.26 00:00-01.03.26 01:00; 01.03.26 04:00; 01.03.26 06:00-01.03.26 07:00";
        // Expected hours begin with the meter's first reading, not with the period: of 03 to 07,
        // five hours, two are read and three are missing.
        QTest::newRow("first reading ever later than the period start")
            << QStringList{"01.03.26 03:00", "01.03.26 05:00"} << false << "01.03.26 00:00"
            << "01.03.26 07:00"
            << "10.03.26 00:00" << 3 << "01.03.26 04:00; 01.03.26 06:00-01.03.26 07:00";
        // The hour in progress still counts. At 05:40 the last expected hour is 05, which has its
        // reading, so 00, 01 and 04 remain.
        QTest::newRow("current hour earlier than the period end")
            << morning << false << "01.03.26 00:00"
            << "01.03.26 23:00"
            << "01.03.26 05:40" << 3 << "01.03.26 00:00-01.03.26 01:00; 01.03.26 04:00";
        QTest::newRow("no reading in the period: one run over all of it")
            << morning << false << "02.03.26 00:00"
            << "02.03.26 23:00"
            << "10.03.26 00:00" << 24 << "02.03.26 00:00-02.03.26 23:00";
        // The start moves to 05.03, past the end of the period, and the result is zero instead of
        // a negative or full count.
        QTest::newRow("first reading after the period: nothing expected")
            << QStringList{"05.03.26 00:00"} << false << "01.03.26 00:00"
            << "01.03.26 23:00"
            << "10.03.26 00:00" << 0 << "";
        // A reading belongs to the hour it falls in, rounded down: 01:59 covers 01 and not 02.
        QTest::newRow("readings at hh:30 cover their hour")
            << QStringList{"01.03.26 00:30", "01.03.26 01:59", "01.03.26 03:30"} << false << "01.03.26 00:00"
            << "01.03.26 04:00"
            << "10.03.26 00:00" << 2 << "01.03.26 02:00; 01.03.26 04:00";
        // Coverage is counted by distinct hours. Subtracting four readings from three expected
        // hours would give a wrong count.
        QTest::newRow("duplicates count once")
            << QStringList{"01.03.26 00:00", "01.03.26 00:00", "01.03.26 02:00", "01.03.26 02:00"} << false
            << "01.03.26 00:00"
            << "01.03.26 02:00"
            << "10.03.26 00:00" << 1 << "01.03.26 01:00";
        // The table shows no reading after the period's end, so its last hour stays a gap.
        QTest::newRow("reading after the period end in its last hour")
            << QStringList{"01.03.26 00:00", "01.03.26 01:30"} << false << "01.03.26 00:00"
            << "01.03.26 01:00"
            << "10.03.26 00:00" << 1 << "01.03.26 01:00";
        // FindGaps itself runs up to the moment it is given: hours 00, 01 and 02 are missing
        // although the newest reading is from 23:00. The limit of the last poll is applied above
        // it, as the GapsTable test further down shows.
        QTest::newRow("no period: first reading to the current hour")
            << QStringList{"01.03.26 22:00", "01.03.26 23:00"} << false << ""
            << ""
            << "02.03.26 02:15" << 3 << "02.03.26 00:00-02.03.26 02:00";
        // From 30.01 to 01.03 there are 2 + 28 + 1 = 31 dates, four of them read, so 27 are
        // missing: 01.02 alone, then 26 in a run across the end of February. Readings at 23:59 and
        // 00:00 check both edges of a day.
        QTest::newRow("daily over month ends")
            << QStringList{"30.01.26 12:00", "31.01.26 23:59", "02.02.26 00:00", "01.03.26 08:00"} << true
            << "30.01.26 00:00"
            << "01.03.26 23:00"
            << "10.03.26 00:00" << 27 << "01.02.26; 03.02.26-28.02.26";
        // The run crosses the new year: 28.12 alone, then 30.12, 31.12, 01.01 and 02.01 make five.
        // Today counts from its first minutes.
        QTest::newRow("daily, no period, to today")
            << QStringList{"27.12.25 10:00", "29.12.25 10:00"} << true << ""
            << ""
            << "02.01.26 00:05" << 5 << "28.12.25; 30.12.25-02.01.26";
    }
    void gaps() {
        QFETCH(QStringList, times);
        QFETCH(bool, byDay);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, now);
        QFETCH(int, missing);
        QFETCH(QString, runs);
        const TDataBD db = meterAt(times);
        // A default ReadingPeriod means no limits, so the row's end text is not parsed when its
        // start is empty.
        const ReadingPeriod period =
            from.isEmpty() ? ReadingPeriod{} : ReadingPeriod{at(qPrintable(from)), at(qPrintable(to))};
        // One series is asked for, so the first result is the one wanted.
        const MeterGaps g =
            FindGaps(db, {FindSeries(db, "A", "1")}, byDay, period, at(qPrintable(now))).front();
        QCOMPARE(g.missing, qint64(missing));
        QCOMPARE(FormatGapRuns(g.runs, byDay), runs);
        // The total and the runs must tell the same story; a run counts both its ends, so
        // 06:00-07:00 is two hours.
        qint64 sum = 0;
        for (const GapRun& r : g.runs)
            sum += r.count();
        QCOMPARE(sum, g.missing);

        // An unsorted database gives the same answer.
        TDataBD shuffled = makeDatabase({});
        // Reverse order puts the newest reading first, so a search that relied on sorted records
        // would find the wrong start or split the runs.
        for (auto it = db.Records.rbegin(); it != db.Records.rend(); ++it)
            shuffled.Records.push_back(*it);
        // Records was filled directly, so the database is told of the change before anything is
        // looked up in it. The series is then found anew, because the one found in db belongs to
        // the other record order.
        shuffled.changed();
        const MeterGaps u =
            FindGaps(shuffled, {FindSeries(shuffled, "A", "1")}, byDay, period, at(qPrintable(now))).front();
        QCOMPARE(FormatGapRuns(u.runs, byDay), runs);
    }

    // Every meter of the list has its row, in the list's order, 0 when nothing is missing; the table is
    // what the export writes.
    void gapsTable() {
        const TDataBD db =
            prepared({"A|1|01.03.26 00:00|1|0|1|ул. Мира", "B|2|01.03.26 00:00|1|0|1|пр. Ленина",
                      "B|2|01.03.26 01:00|1|0|1|пр. Ленина", "A|1|01.03.26 02:00|1|0|1|ул. Мира"});
        TClientList list;
        BuildMeterList(db, list);
        // Swapping the meters makes the list differ from the order BuildMeterList gives, so the
        // rows can only come out as B, A if the table follows the list.
        std::swap(list.Items[0], list.Items[1]);
        GapsTable t;
        t.build(db, list, false, {at("01.03.26 00:00"), at("01.03.26 02:00")}, at("05.03.26 00:00"));
        QCOMPARE(QString::fromUtf8(TableToText(t, GapsTable::title())),
                 QString("Пропуски показаний\r\n"
                         "N\tКлиент\tАдрес\t№ прибора\tПропущено\tПериоды\r\n"
                         "1\tB\tпр. Ленина\t2\t1\t01.03.26 02:00\r\n"
                         "2\tA\tул. Мира\t1\t1\t01.03.26 01:00\r\n"));
        // Table rows count from 1, after the heading row, so row 2 is the second meter of the
        // swapped list.
        QCOMPARE(t.meterOf(2).Client, QString("A"));
    }

    // The expected moments end with the newest reading of the whole database (the last poll), never
    // after the clock: an hour no poll has reached is no gap, a meter the last poll missed has one.
    void expectedMomentsEndWithTheLastPoll_data() {
        QTest::addColumn<QStringList>("specs");
        QTest::addColumn<bool>("byDay");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("gapsOfA"); // "missing: runs"
        QTest::addColumn<QString>("gapsOfB");
        const QStringList bothPolled{"A|1|01.03.26 10:00|1|0|1", "B|2|01.03.26 10:00|1|0|1",
                                     "A|1|01.03.26 11:00|2|0|1", "B|2|01.03.26 11:00|2|0|1"};
        // The newest reading is 11:00, so hour 12 is not expected of either meter, although the
        // clock has reached it.
        QTest::newRow("current hour not polled yet") << bothPolled << false << "01.03.26 12:40"
                                                     << "0: "
                                                     << "0: ";
        QTest::newRow("polled hours later") << bothPolled << false << "01.03.26 15:05"
                                            << "0: "
                                            << "0: ";
        // Meter A's reading at 12:00 proves a poll took place, so B, last read at 10:00, lacks 11
        // and 12.
        QTest::newRow("meter the last poll missed")
            << QStringList{"A|1|01.03.26 10:00|1|0|1", "B|2|01.03.26 10:00|1|0|1", "A|1|01.03.26 11:00|2|0|1",
                           "A|1|01.03.26 12:00|3|0|1"}
            << false << "01.03.26 12:30"
            << "0: "
            << "2: 01.03.26 11:00-01.03.26 12:00";
        // B's reading at 20:00 is the newest, but the clock says 12:10, so the earlier limit wins
        // and both meters lack only 11 and 12.
        QTest::newRow("readings ahead of the clock count only to the clock")
            << QStringList{"A|1|01.03.26 10:00|1|0|1", "B|2|01.03.26 10:00|1|0|1", "B|2|01.03.26 20:00|2|0|1"}
            << false << "01.03.26 12:10"
            << "2: 01.03.26 11:00-01.03.26 12:00"
            << "2: 01.03.26 11:00-01.03.26 12:00";
        // The newest date is 28.02, so 01.03 is not yet expected. The readings are listed out of
        // time order on purpose of no test: prepared() sorts them.
        QTest::newRow("daily: today not polled yet")
            << QStringList{"A|1|28.02.26 23:00|1|0|1", "B|2|28.02.26 23:00|1|0|1", "A|1|27.02.26 23:00|1|0|1"}
            << true << "01.03.26 09:00"
            << "0: "
            << "0: ";
    }
    void expectedMomentsEndWithTheLastPoll() {
        QFETCH(QStringList, specs);
        QFETCH(bool, byDay);
        QFETCH(QString, now);
        QFETCH(QString, gapsOfA);
        QFETCH(QString, gapsOfB);
        const TDataBD db = prepared(specs);
        TClientList list;
        BuildMeterList(db, list);
        GapsTable t;
        t.build(db, list, byDay, {}, at(qPrintable(now)));
        // The heading and two meters: a meter without gaps keeps its row.
        QCOMPARE(t.rows(), 3);
        QStringList got;
        // Columns 1, 4 and 5 are client, missing count and runs.
        for (int row = 1; row <= 2; ++row)
            got << t.cellText(1, row) + ' ' + t.cellText(4, row) + ": " + t.cellText(5, row);
        // Only the contents matter here, so sorting removes any dependence on the order of the
        // meter list.
        got.sort();
        QCOMPARE(got, (QStringList{"A " + gapsOfA, "B " + gapsOfB}));
    }

    // The bars are the readings table's increment cells ("-" is no bar), the line its value cells.
    void seriesFollowTheTable_data() {
        QTest::addColumn<bool>("byDay");
        QTest::addColumn<int>("quantity");
        QTest::addColumn<int>("incrementColumn");
        QTest::addColumn<int>("valueColumn");
        QTest::newRow("dV hourly") << false << int(ChartQuantity::Volume) << 4 << 3;
        QTest::newRow("dV daily") << true << int(ChartQuantity::Volume) << 5 << 3;
        QTest::newRow("dVрев hourly") << false << int(ChartQuantity::Reverse) << 7 << 6;
        QTest::newRow("dVрев daily") << true << int(ChartQuantity::Reverse) << 8 << 6;
        QTest::newRow("dTн hourly") << false << int(ChartQuantity::RunHours) << 10 << 9;
        QTest::newRow("dTн daily") << true << int(ChartQuantity::RunHours) << 11 << 9;
        // The table has no column for Net, so -1 makes the test work out the expected numbers from
        // the volume and reverse columns.
        QTest::newRow("dQ hourly") << false << int(ChartQuantity::Net) << -1 << -1;
        QTest::newRow("dQ daily") << true << int(ChartQuantity::Net) << -1 << -1;
    }
    void seriesFollowTheTable() {
        QFETCH(bool, byDay);
        QFETCH(int, quantity);
        QFETCH(int, incrementColumn);
        QFETCH(int, valueColumn);
        // The readings mix decimal commas with points and whole hours with h:mm, repeat one time,
        // and include another meter, so that chart and table must treat all of these alike.
        const TDataBD db = prepared({
            "A|1|31.01.26 22:00|100,5|1,5|9:50",
            "A|1|31.01.26 23:00|101|1,7|10:30",
            "B|2|31.01.26 23:00|7|0|1",
            "A|1|01.02.26 00:30|102.25|1.7|11",
            "A|1|01.02.26 01:00|103|2|12",
            "A|1|01.02.26 01:00|103|2|12",
            "A|1|01.02.26 05:00|x|2|13", // a value that is no number: no point on the line
            "A|1|02.02.26 06:00|110|2,5|30",
        });
        const ReadingPeriod period{at("31.01.26 22:00"), at("02.02.26 23:00")};
        const ChartSeries s =
            BuildChartSeries(db, "A", "1", byDay, period, ChartQuantity(quantity), at("03.02.26 00:00"));
        ReadingsTableModel table;
        table.setReadings(&db, SelectReadingIndexes(db, "A", "1", byDay, period));
        // Row 0 of the table is the heading, so point i stands against row i + 1.
        QCOMPARE(int(s.points.size()), table.rows() - 1);
        // Text that is no number, such as "-" or "x", becomes NaN, the same mark the series uses
        // for a missing bar or point.
        auto cell = [&](int col, int row) {
            const auto v = TextToNumber(table.cellText(col, row));
            return v ? *v : qQNaN();
        };
        // NaN never equals itself, so two missing values need their own test; other numbers are
        // compared with a relative tolerance because they come back from text.
        auto same = [](double a, double b) { return std::isnan(a) ? std::isnan(b) : qFuzzyCompare(a, b); };
        int bars = 0;
        for (int row = 1; row < table.rows(); ++row) {
            const ChartPoint& p = s.points[size_t(row - 1)];
            QCOMPARE(ReadingTime::format(p.minutes), table.cellText(2, row));
            double inc, val;
            if (incrementColumn >= 0) {
                inc = cell(incrementColumn, row);
                val = cell(valueColumn, row);
            } else {
                // Net is volume minus reverse volume, taken from the daily or the hourly increment
                // columns. Rounding to tenths removes the binary residue of the subtraction, and a
                // NaN in either cell stays NaN.
                const int dv = byDay ? 5 : 4, dr = byDay ? 8 : 7;
                inc = std::round((cell(dv, row) - cell(dr, row)) * 10) / 10;
                val = std::round((cell(3, row) - cell(6, row)) * 10) / 10;
            }
            QVERIFY2(same(p.increment, inc),
                     qPrintable(QString("row %1: %2 vs %3").arg(row).arg(p.increment).arg(inc)));
            QVERIFY2(same(p.value, val),
                     qPrintable(QString("row %1: %2 vs %3").arg(row).arg(p.value).arg(val)));
            bars += !std::isnan(p.increment);
        }
        // Without this, a series with no bars against a table full of "-" would pass every
        // comparison above.
        QVERIFY(bars > 0);
        // The meter's first reading has "-" as hourly increments; by day its base is the earliest reading.
        QVERIFY(byDay || bars < table.rows() - 1);
    }

    void seriesSpanAndLookups() {
        const TDataBD db = meterAt({"01.03.26 00:00", "01.03.26 00:30", "01.03.26 03:00"});
        const ChartSeries s =
            BuildChartSeries(db, "A", "1", false, {at("01.03.26 00:00"), at("01.03.26 05:00")},
                             ChartQuantity::Volume, at("10.03.26 00:00"));
        // Moments are whole hours here, hence the division of minutes by 60.
        QCOMPARE(s.firstMoment, at("01.03.26 00:00") / 60);
        // The period runs to 05:00, the expected moments only to the database's newest reading.
        QCOMPARE(s.lastMoment, at("01.03.26 03:00") / 60);
        QCOMPARE(s.pointAt(at("01.03.26 00:40")), 1); // nearer to 00:30 than to 00:00
        QCOMPARE(s.pointAt(at("01.03.26 00:10")), 0);
        // Hour 01 has no reading, so nothing is found, although the point at 00:30 is only 40
        // minutes away.
        QCOMPARE(s.pointAt(at("01.03.26 01:10")), -1);
        // 02:59 still belongs to hour 02, which has no reading; 03:10 below belongs to hour 03,
        // which has one.
        QVERIFY(s.isGap(at("01.03.26 02:59")));
        QVERIFY(!s.isGap(at("01.03.26 03:10")));
        // 05:00 lies inside the period but after the last expected moment, so it is not shown as a
        // gap.
        QVERIFY(!s.isGap(at("01.03.26 05:00")));
        // All meters or an unknown one: nothing to draw.
        QVERIFY(BuildChartSeries(db, "", "", false, {}, ChartQuantity::Volume, 0).isEmpty());
        QVERIFY(BuildChartSeries(db, "A", "9", false, {}, ChartQuantity::Volume, 0).points.empty());
    }

    void quantityNames() {
        // std::optional is written out because QCOMPARE wants both sides of the same type.
        QCOMPARE(ChartQuantityFromName("dVrev"), std::optional(ChartQuantity::Reverse));
        QCOMPARE(ChartQuantityFromName("dT"), std::optional(ChartQuantity::RunHours));
        QCOMPARE(ChartQuantityFromName("dQ"), std::optional(ChartQuantity::Net));
        // The names stand for increments, so a plain V is refused with an empty result.
        QVERIFY(!ChartQuantityFromName("V"));
    }
};

QTEST_GUILESS_MAIN(GapsTest)
#include "tst_gaps.moc"
