/*
 * Checks sorting, increments, the meter list and deletions on small databases written as text,
 * then compares the fast algorithms with the reference ones on random data. Most cases go through
 * prepared(), which sorts and then computes increments, and read the results back as texts, so
 * number formatting is tested along with the arithmetic. The reference year and the test thread
 * count are settings outside the databases: the first is fixed once for the whole class, the
 * second is put back after use.
 */
#include "database.h"
#include "meterlist.h"
#include "parallel.h"
#include "reference.h"
#include "testdb.h"

#include <QRandomGenerator>
#include <QTest>

namespace {
// Each spec lists client, meter, time, volume, reverse volume and run hours, then the address,
// separated by bars; trailing fields may be left out. The sort must precede the increments,
// because a reading's bases are looked for among the readings before it.
TDataBD prepared(const QStringList& specs) {
    TDataBD db = makeDatabase(specs);
    SortByTime(db);
    ComputeIncrements(db);
    return db;
}
QStringList incrementTexts(const TDataRecord& r) {
    QStringList out;
    for (Field f : {Field::VolumeHourly, Field::ReverseHourly, Field::RunHoursHourly, Field::VolumeDaily,
                    Field::ReverseDaily, Field::RunHoursDaily})
        out << r.text(f);
    return out;
}
// Returns the first reading with exactly this time text, as a reference into db that is valid only
// while its records stay in place. A time that is not there aborts the run, since there is nothing
// to refer to.
const TDataRecord& at(const TDataBD& db, const QString& time) {
    for (const TDataRecord& r : db.Records)
        if (r.text(Field::ReadingTime) == time) return r;
    qFatal("no reading at %s", qPrintable(time));
}
} // namespace

class DatabaseTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Times carry two-digit years, so the century depends on the reference year; fixing it keeps
    // the results the same whenever the tests run.
    void initTestCase() { ReadingTime::setReferenceYear(2026); }

    void singleReading() {
        TDataBD db = prepared({"A|1|05.01.26 10:00|1|0|5"});
        QVERIFY(db.Sorted);
        QCOMPARE(db.FirstTime, db.LastTime);
        QCOMPARE(db.Records[0].DayOfMonth, quint8(5));
        // With no earlier reading there is neither an hourly nor a daily base, and a missing
        // increment reads as a dash, not as zero.
        QCOMPARE(incrementTexts(db.Records[0]), QStringList(6, QStringLiteral("-")));
    }

    void emptyDatabaseKeepsTimes() {
        TDataBD db;
        // Marker values: with no readings to take times from, the sort must leave both as they
        // are.
        db.FirstTime = 7;
        db.LastTime = 8;
        SortByTime(db);
        QVERIFY(!db.Sorted);
        QCOMPARE(db.FirstTime, 7.0);
        QCOMPARE(db.LastTime, 8.0);
        TClientList list;
        BuildMeterList(db, list);
        QCOMPARE(list.Count(), 0);
    }

    // The worked example: 22:00 and 23:00 of the 1st, 00:00 and 01:00 of the 2nd.
    void hourlyAndDailyBases() {
        TDataBD db = prepared({"A|1|01.03.26 22:00|10|0|100", "A|1|01.03.26 23:00|11|0|101",
                               "A|1|02.03.26 00:00|13|0|102", "A|1|02.03.26 01:00|17|0|103"});
        QCOMPARE(incrementTexts(at(db, "01.03.26 23:00")),
                 (QStringList{"1", "0", "1", "1", "0", "1"})); // daily base: the earliest, 22:00
        QCOMPARE(incrementTexts(at(db, "02.03.26 00:00")), (QStringList{"2", "0", "1", "2", "0", "1"}));
        // The hourly base is 00:00 (17 - 13 = 4), but the daily base is the last reading of the
        // day before, 23:00 (17 - 11 = 6, and 103 - 101 = 2 run hours).
        QCOMPARE(incrementTexts(at(db, "02.03.26 01:00")), (QStringList{"4", "0", "1", "6", "0", "2"}));
    }

    void incrementCases_data() {
        QTest::addColumn<QStringList>("readings");
        QTest::addColumn<QStringList>("lastIncrements"); // hourly V, Vrev, T, daily V, Vrev, T
        // 20 minutes round to 0 hours, so there is no hourly base. The daily one falls back to the
        // earliest reading of the series, even on the same day: 7 - 5 = 2.
        QTest::newRow("20 minutes apart")
            << QStringList{"A|1|01.03.26 10:00|5|0|1", "A|1|01.03.26 10:20|7|0|1"}
            << QStringList{"-", "-", "-", "2", "0", "0"};
        // Exactly half an hour is the tie: 0.5 rounds to the even 0, while 31 minutes in the next
        // case already round to 1.
        QTest::newRow("30 minutes: no hourly base")
            << QStringList{"A|1|01.03.26 10:00|5|0|1", "A|1|01.03.26 10:30|7|0|1"}
            << QStringList{"-", "-", "-", "2", "0", "0"};
        QTest::newRow("31 minutes: one hour")
            << QStringList{"A|1|01.03.26 10:00|5|0|1", "A|1|01.03.26 10:31|7|0|1"}
            << QStringList{"2", "0", "0", "2", "0", "0"};
        QTest::newRow("90 minutes") << QStringList{"A|1|01.03.26 10:00|5|0|1", "A|1|01.03.26 11:30|7|0|1"}
                                    << QStringList{"2", "0", "0", "2", "0", "0"};
        QTest::newRow("same day of another month")
            << QStringList{"A|1|05.01.26 10:00|5|0|1", "A|1|05.02.26 10:00|9|0|1"}
            << QStringList{"4", "0", "0", "4", "0", "0"};
        QTest::newRow("comma and point")
            << QStringList{"A|1|01.03.26 10:00|1234.0|0|1", "A|1|01.03.26 11:00|1234,5|0|1"}
            << QStringList{"0.5", "0", "0", "0.5", "0", "0"};
        // The minutes are read as decimals, not as sixtieths: 10.30 - 9.50 = 0.80, although 40
        // minutes lie between the two.
        QTest::newRow("hours and minutes as hundredths")
            << QStringList{"A|1|01.03.26 10:00|1|0|9:50", "A|1|01.03.26 11:00|1|0|10:30"}
            << QStringList{"0", "0", "0.8", "0", "0", "0.8"};
        // In tenths, 0.25 is 2.5 and goes to the even 2, giving 0.2; 1.26 is 12.6 and gives 1.3;
        // 0.34 is 3.4 and gives 0.3.
        QTest::newRow("rounding to tenths, half to even")
            << QStringList{"A|1|01.03.26 10:00|0|0|0", "A|1|01.03.26 11:00|0.25|1.26|0.34"}
            << QStringList{"0.2", "1.3", "0.3", "0.2", "1.3", "0.3"};
        // 99999999 + 9999999 = 109999998 has nine digits, and the last one is dropped from the
        // text.
        QTest::newRow("long difference cut to 8 bytes")
            << QStringList{"A|1|01.03.26 10:00|-9999999|0|0", "A|1|01.03.26 11:00|99999999|0|0"}
            << QStringList{"10999999", "0", "0", "10999999", "0", "0"};
        QTest::newRow("negative difference")
            << QStringList{"A|1|01.03.26 10:00|5|0|0", "A|1|01.03.26 11:00|4.5|0|0"}
            << QStringList{"-0.5", "0", "0", "-0.5", "0", "0"};
        // Each quantity is judged alone: the unreadable reverse volume loses its own increments,
        // while volume and run hours keep theirs.
        QTest::newRow("value that is not a number")
            << QStringList{"A|1|01.03.26 10:00|5|x|0", "A|1|01.03.26 11:00|6|1|0"}
            << QStringList{"1", "-", "0", "1", "-", "0"};
        QTest::newRow("other client is another series")
            << QStringList{"A|1|01.03.26 10:00|5|0|0", "a|1|01.03.26 11:00|6|0|0"}
            << QStringList{"-", "-", "-", "-", "-", "-"};
        // The reading with the bad time sorts first, so it would be the earliest of its series if
        // it were not passed over.
        QTest::newRow("time that is not a time is never a base")
            << QStringList{"A|1|abc|1|0|0", "A|1|01.03.26 11:00|6|0|0"}
            << QStringList{"-", "-", "-", "-", "-", "-"};
    }
    void incrementCases() {
        QFETCH(QStringList, readings);
        QFETCH(QStringList, lastIncrements);
        TDataBD db = prepared(readings);
        // After the sort the last record is the latest reading, whatever order the specs were
        // given in.
        QCOMPARE(incrementTexts(db.Records.back()), lastIncrements);
    }

    void sortIsStableAndPutsBadTimesFirst() {
        TDataBD db = makeDatabase({"A|1|02.03.26 10:00|1", "B|1|01.03.26 10:00|2", "C|1|02.03.26 10:00|3",
                                   "D|1|zz|4", "E|1|01.03.26 10:00|5"});
        SortByTime(db);
        // D has no valid time and comes first. B and E share a time, as do A and C, and each pair
        // keeps the order it was given in.
        QCOMPARE(column(db, Field::Client), (QStringList{"D", "B", "E", "A", "C"}));
        QCOMPARE(db.FirstTime, 0.0);
        QVERIFY(db.Sorted);
    }

    void meterList_data() {
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("clients");
        QTest::newRow("off") << false << "ром" << 1
                             << QStringList{"ООО Ромашка", "Иванов", "ИВАНОВ", "Петров"};
        QTest::newRow("client, any case") << true << "ром" << 1 << QStringList{"ООО Ромашка"};
        QTest::newRow("empty text") << true << "" << 1
                                    << QStringList{"ООО Ромашка", "Иванов", "ИВАНОВ", "Петров"};
        QTest::newRow("address") << true << "мира" << 2 << QStringList{"Иванов", "ИВАНОВ"};
        // A part of the number is enough: 77 is found in 770.
        QTest::newRow("meter number") << true << "77" << 3 << QStringList{"Петров"};
        // Client and address are searched as one text with nothing between them, so the end of one
        // and the start of the other match together.
        QTest::newRow("all three, spanning client and address")
            << true << "ВАновул" << 4 << QStringList{"Иванов", "ИВАНОВ"};
        QTest::newRow("unknown mode filters nothing")
            << true << "zzz" << 7 << QStringList{"ООО Ромашка", "Иванов", "ИВАНОВ", "Петров"};
    }
    void meterList() {
        QFETCH(bool, on);
        QFETCH(QString, text);
        QFETCH(int, mode);
        QFETCH(QStringList, clients);
        // Five readings give four entries, in the order of their first readings: the two of Иванов
        // with meter 11 share one despite their different addresses, while the upper-case spelling
        // counts as another client.
        TDataBD db = prepared({"ООО Ромашка|10|01.03.26 10:00|1|0|0|пр. Победы|20",
                               "Иванов|11|01.03.26 10:00|1|0|0|ул. Мира|15",
                               "ИВАНОВ|11|01.03.26 11:00|1|0|0|ул. Мира|15",
                               "Иванов|11|01.03.26 12:00|1|0|0|ул. Другая|15",
                               "Петров|770|01.03.26 12:00|1|0|0|ул. Лесная|25"});
        TClientList list;
        BuildMeterList(db, list, MeterFilter{on, text, mode});
        QStringList got;
        for (const TClient& c : list.Items)
            got << c.Client;
        QCOMPARE(got, clients);
        // Checked only without the filter, because a filtered list may be shorter or hold another
        // client at position 1.
        if (!on) QCOMPARE(list.Items[1].Address, QStringLiteral("ул. Мира")); // first reading's address
    }

    void sortMeterList_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QStringList>("order");
        // Meter numbers compare as text; equal keys keep their order (second texts tell them apart).
        QTest::newRow("two entries") << 2 << true << QStringList{"10/a", "9/a"};
        // As text, 10 comes before 9 because the first characters decide, and Cyrillic letters
        // come after the digits.
        QTest::newRow("four ascending") << 4 << true << QStringList{"10/a", "10/b", "9/a", "Я/a"};
        QTest::newRow("six ascending")
            << 6 << true << QStringList{"1/a", "10/a", "10/b", "9/a", "Я/a", "я/a"};
        // Not the ascending list reversed: 10/a still precedes 10/b, so the descending sort has to
        // be stable too.
        QTest::newRow("six descending")
            << 6 << false << QStringList{"я/a", "Я/a", "9/a", "10/a", "10/b", "1/a"};
    }
    void sortMeterList() {
        QFETCH(int, count);
        QFETCH(bool, ascending);
        QFETCH(QStringList, order);
        // Each item is a meter number and an address; a case uses the first count items. The
        // address takes no part in the sort and only shows which of two equal meter numbers came
        // first.
        const QStringList source{"9/a", "10/a", "Я/a", "10/b", "я/a", "1/a"};
        TClientList list;
        for (int i = 0; i < count; ++i) {
            const QStringList p = source[i].split('/');
            list.Items.append(TClient{QString(), p[1], p[0], QString()});
        }
        SortMeterList(list, 2, ascending);
        QStringList got;
        for (const TClient& c : list.Items)
            got << c.MeterNumber + '/' + c.Address;
        QCOMPARE(got, order);
        SortMeterList(list, 9, true); // another key leaves the list alone
        QStringList again;
        for (const TClient& c : list.Items)
            again << c.MeterNumber + '/' + c.Address;
        QCOMPARE(again, order);
    }

    void deletions() {
        TDataBD db =
            prepared({"A|1|01.03.26 10:00|1|0|0", "A|1|01.03.26 11:00|2|0|0", "A|1|01.03.26 11:00|3|0|0",
                      "A|1|01.03.26 12:00|7|0|0", "B|1|01.03.26 12:00|1|0|0", "B|2|01.03.26 12:00|1|0|0"});
        // Of two identical readings the earlier in the database goes.
        DeleteReading(db, "01.03.26 11:00", "A", "1");
        QCOMPARE(column(db, Field::Volume), (QStringList{"1", "3", "7", "1", "1"}));
        DeleteReading(db, "01.03.26 11:00", "A", "1");
        // With both 11:00 readings gone, the hourly base of 12:00 is 10:00, so its increment is 7
        // - 1 = 6; before the deletions it was 7 - 3 = 4.
        ComputeIncrements(db);
        // The next reading's increments now come from the one before the deleted ones.
        QCOMPARE(db.Records[1].text(Field::VolumeHourly), QStringLiteral("6"));
        DeleteReading(db, "01.03.26 11:00", "A", "1"); // no such reading: nothing happens
        QCOMPARE(db.Count(), 4);
        DeleteMeter(db, "1"); // both clients' readings of meter 1
        QCOMPARE(column(db, Field::Client), QStringList{"B"});
        // Positions outside the database, past the end or negative, must be ignored.
        RemoveReadingAt(db, 5);
        RemoveReadingAt(db, -1);
        QCOMPARE(db.Count(), 1);
        QVERIFY(db.Sorted);
    }

    // The fast algorithms against the step-by-step ones on random small databases.
    void matchesReference() {
        QRandomGenerator rng(42);
        const QStringList clients{"A", "B", "a"}, meters{"1", "2"};
        for (int round = 0; round < 300; ++round) {
            QStringList specs;
            const int n = int(rng.bounded(1, 40));
            for (int i = 0; i < n; ++i) {
                // Forty days from 28 January run into March, so the same day numbers come up in
                // different months and the daily base cannot rest on the day number alone.
                const qint64 minutes =
                    ReadingTime::minutesOf(QDate(2026, 1, 28), 0) + rng.bounded(24 * 60 * 40);
                // Times on a coarse grid so that equal times and half hours occur often.
                const qint64 t = minutes - minutes % 30;
                // About one reading in twenty gets a time that cannot be read. Reverse volumes
                // have two decimals, so their differences need rounding to tenths.
                specs << QStringLiteral("%1|%2|%3|%4|%5|%6")
                             .arg(clients[int(rng.bounded(3))], meters[int(rng.bounded(2))],
                                  rng.bounded(20) ? ReadingTime::format(t) : QStringLiteral("bad"))
                             .arg(rng.bounded(1000) / 10.0)
                             .arg(rng.bounded(100) / 100.0)
                             .arg(rng.bounded(500));
            }
            TDataBD fast = makeDatabase(specs), slow = makeDatabase(specs);
            SortByTime(fast);
            // Every other round splits even these few readings among three threads, as a large database
            // would be.
            Parallel::setTestThreads(round % 2 ? 3 : 0);
            ComputeIncrements(fast);
            // The setting outlives this call, so it is put back before anything else runs.
            Parallel::setTestThreads(0);
            reference::sortByTime(slow);
            reference::computeIncrements(slow);
            for (Field f :
                 {Field::Client, Field::Volume, Field::ReadingTime, Field::VolumeHourly, Field::ReverseHourly,
                  Field::RunHoursHourly, Field::VolumeDaily, Field::ReverseDaily, Field::RunHoursDaily})
                QCOMPARE(column(fast, f), column(slow, f));

            // The period starts at a full hour of 1 February and lasts from zero minutes to just
            // under ten days, so it often cuts through the data, and readings on the 30-minute
            // grid can fall exactly on its start.
            const qint64 start = ReadingTime::minutesOf(QDate(2026, 2, 1), int(rng.bounded(24)));
            const ReadingPeriod periods[] = {{}, {start, start + qint64(rng.bounded(24 * 60 * 10))}};
            for (const ReadingPeriod& p : periods)
                for (bool byDay : {false, true})
                    for (const auto& [c, m] : {std::pair<QString, QString>{"", ""}, {"A", "1"}, {"a", "2"}}) {
                        // Both selections run on the same database, because they return positions
                        // and these can only be compared within one record array.
                        const ReadingSelection got = SelectReadingIndexes(fast, c, m, byDay, p);
                        QCOMPARE(got.rows, reference::selectReadings(fast, c, m, byDay, p));
                    }
        }
    }
};

QTEST_GUILESS_MAIN(DatabaseTest)
#include "tst_database.moc"
