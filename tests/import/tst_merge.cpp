/*
 * Checks how imported readings are merged into an existing reading database, from the raw text
 * tables to the ordered store. One test covers reading the tables alone. Another drives the whole
 * merge once per possible answer, with scripted dialogs in place of an operator. The two random
 * tests set the indexed search and the ordered insertion against a plain scan and a full sort. The
 * random generators have fixed seeds, so a failing round can be run again. Each merge case builds
 * its own store, and the cases share just the temporary folder and the fixed clock.
 */
#include "clock.h"
#include "databasefile.h"
#include "importfixture.h"
#include "importmerge.h"
#include "readingtime.h"
#include "scripteddialogs.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace fixture;

namespace {

// Builds a record that differs from its neighbours only in client, meter, time and volume. Callers
// pass constData() of temporary byte arrays, which stay valid just until the end of the full
// expression that makes the call.
TDataRecord reading(const char* client, const char* meter, const char* time, const char* volume) {
    TDataRecord r;
    r.setText(Field::Client, QByteArrayView(client));
    r.setText(Field::Address, QByteArrayView("ADDR"));
    r.setText(Field::MeterNumber, QByteArrayView(meter));
    r.setText(Field::Diameter, QByteArrayView("15"));
    r.setText(Field::RunHours, QByteArrayView("100"));
    r.setText(Field::ReadingTime, QByteArrayView(time));
    r.setText(Field::Volume, QByteArrayView(volume));
    r.setText(Field::ReverseVolume, QByteArrayView("0"));
    return r;
}

// Pads the hour to two digits, so hour(7) gives "01.02.24 07:00", the same 14-character form as
// the times in the archive rows.
QString hour(int h) {
    return QStringLiteral("01.02.24 %1:00").arg(h, 2, 10, QLatin1Char('0'));
}

// Keeps record order and empty texts, so comparing the list checks the number of records and their
// order as well as the values.
QStringList texts(const TDataBD& db, Field f) {
    QStringList out;
    for (const TDataRecord& r : db.Records)
        out << r.text(f);
    return out;
}

} // namespace

class TestMerge : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    FixedClock clock{QDateTime(QDate(2026, 1, 7), QTime(12, 0))};

    // A database of meter 1001 (client ИВАНОВ) at hours 0..6, volumes 10, 20, .. 70.
    void fillStore(DatabaseStore& s) {
        for (int h = 0; h <= 6; ++h)
            s.db.Records.push_back(reading("ИВАНОВ", "1001", hour(h).toUtf8().constData(),
                                           QByteArray::number((h + 1) * 10).constData()));
        // Records were pushed straight into the vector, so the database is told of the change
        // before it is sorted. Rebuild() comes last because hourly increments depend on which
        // reading precedes which.
        s.db.changed();
        SortByTime(s.db);
        s.Rebuild();
    }

private Q_SLOTS:
    // Runs once before the first test and sets the same year as the fixed clock, so the outcome
    // does not hang on the day of the run.
    void initTestCase() { ReadingTime::setReferenceYear(2026); }
    void readImportTables();
    void outcomes_data();
    void outcomes();
    void findMatchesEqualsFirstMatchScan();
    void mergedOrderEqualsFullSort();
};

void TestMerge::readImportTables() {
    TextTable arch, cp;
    QStringList r1 = goodRow("1001", "01.02.24 10:00");
    // This column ends up in Note, which keeps 250 of the 300 characters.
    r1[6] = QString(300, QLatin1Char('n'));
    // Three texts in this row are too long: the time keeps its first 14 characters, and the meter
    // number and volume keep 8 each, so "123456789,5" becomes "12345678" and loses its fraction
    // too.
    QStringList r2 = goodRow("123456789", "01.02.24 11:00 extra");
    r2[3] = "123456789,5";
    fillArchive(arch, {r1, r2, goodRow("777")});
    // Spaces are dropped from the diameter, inside it as well, so " 1 5 " gives "15". Of two rows
    // for meter 1001 the first wins. The archive's 123456789 gets Long, whose number equals the
    // eight characters kept, and not Full. Meter 777 has no row here, yet its reading is imported
    // with empty client fields.
    fillClientMeters(cp, {{"Иванов", "ул. Мира", "1001", " 1 5 "},
                          {"Second", "x", "1001", "99"},
                          {"Long", "y", "12345678", "20"},
                          {"Full", "z", "123456789", "25"}});
    TDataBD t;
    ReadImportTables(arch, cp, t);
    QCOMPARE(t.Count(), 3);
    QCOMPARE(texts(t, Field::Client), (QStringList{"Иванов", "Long", ""}));
    QCOMPARE(texts(t, Field::Address), (QStringList{"ул. Мира", "y", ""}));
    QCOMPARE(texts(t, Field::Diameter), (QStringList{"15", "20", ""}));
    QCOMPARE(texts(t, Field::MeterNumber), (QStringList{"1001", "12345678", "777"}));
    QCOMPARE(texts(t, Field::ReadingTime),
             (QStringList{"01.02.24 10:00", "01.02.24 11:00", "01.02.24 10:00"}));
    QCOMPARE(texts(t, Field::Volume), (QStringList{"12,5", "12345678", "12,5"}));
    QCOMPARE(texts(t, Field::ReverseVolume), (QStringList{"0", "0", "0"}));
    QCOMPARE(texts(t, Field::RunHours), (QStringList{"1234:05", "1234:05", "1234:05"}));
    QCOMPARE(t.Records[0].Note.size(), 250);
    // Rows stay in archive order, here 10:00, 11:00, 10:00, so ordering is left to the merge.
    QVERIFY(!t.Sorted);
}

void TestMerge::outcomes_data() {
    QTest::addColumn<int>("policy"); // MergePolicy
    QTest::addColumn<int>("answer"); // Dialogs::Button, NoButton for a closed box; for a policy given
                                     // beforehand, the button it stands for
    QTest::addColumn<QStringList>("volumes");
    QTest::addColumn<QStringList>("clients");

    // Imported: hours 2, 4 and 6 exist (match), hours 7..13 are new; values 999.
    const QStringList oldVols{"10", "20", "30", "40", "50", "60", "70"};
    const QStringList newVols(7, "999");
    QStringList replaced = oldVols;
    // Index equals hour here, because the store has one record per hour starting at hour 0.
    replaced[2] = replaced[4] = replaced[6] = "999";
    QStringList replacedClients(7, "ИВАНОВ");
    // The two spellings of the client tell old records from imported ones, which shows that
    // replacing takes over the client and not just the volume.
    replacedClients[2] = replacedClients[4] = replacedClients[6] = "Иванов";
    struct Case {
        const char* name;
        MergePolicy given; // what --on-match would say instead of the answer
        Dialogs::Button answer;
        QStringList volumes, clients;
    };
    const Case cases[] = {
        {"Yes replaces", MergePolicy::Replace, Dialogs::Yes, replaced + newVols,
         replacedClients + QStringList(7, "Иванов")},
        {"No keeps", MergePolicy::Keep, Dialogs::No, oldVols + newVols,
         QStringList(7, "ИВАНОВ") + QStringList(7, "Иванов")},
        {"Cancel", MergePolicy::Cancel, Dialogs::Cancel, oldVols, QStringList(7, "ИВАНОВ")},
    };
    // Each case gives two rows, one where the operator answers and one where the policy is given,
    // and both must leave the same store.
    for (const Case& c : cases) {
        QTest::newRow(c.name) << int(MergePolicy::Ask) << int(c.answer) << c.volumes << c.clients;
        QTest::newRow((QByteArray("given: ") + c.name).constData())
            << int(c.given) << int(c.answer) << c.volumes << c.clients;
    }
    // Closing the box without a button must leave the records as Cancel does. No policy stands for
    // it, so it has no "given" row.
    QTest::newRow("closed box") << int(MergePolicy::Ask) << int(Dialogs::NoButton) << oldVols
                                << QStringList(7, "ИВАНОВ");
}

void TestMerge::outcomes() {
    QFETCH(int, policy);
    QFETCH(int, answer);
    QFETCH(QStringList, volumes);
    QFETCH(QStringList, clients);
    ScriptedDialogs d;
    DatabaseStore store(dir.filePath("data.dat"), dir.path(), d, clock);
    fillStore(store);
    QList<QStringList> rows;
    // Matching and new hours are mixed and out of time order, so neither the matching nor the
    // placing can rely on the order of the rows.
    for (int h : {7, 2, 8, 9, 4, 10, 11, 6, 12, 13}) {
        QStringList r = goodRow("1001", hour(h));
        r[3] = "999";
        rows.append(r);
    }
    TextTable arch, cp;
    fillArchive(arch, rows);
    fillClientMeters(cp, {{"Иванов", "ул. Мира", "1001", "15"}});
    const bool asks = MergePolicy(policy) == MergePolicy::Ask;
    if (asks) d.answers.enqueue(Dialogs::Button(answer));
    int refreshed = 0;
    const MergeOutcome m = MergeImportTables(store, arch, cp, MergePolicy(policy), d, [&] {
        ++refreshed;
        // A failing QVERIFY returns from the lambda only. The test is marked failed, but the merge
        // and the checks after it still run.
        QVERIFY(!store.DatabaseChanged); // the flag is set after the refresh
    });

    QCOMPARE(m.asked, asks);
    if (asks) {
        QCOMPARE(d.texts(), QStringList{MergeQuestionText(10, 7, 3)});
        // The wording is spelled out as well, since comparing with MergeQuestionText alone would
        // pass after any change to that function.
        QCOMPARE(
            d.texts().first(),
            QStringLiteral(
                "Определено, что вновь добавляемые показания\nуже имеются в существующей базе данных.\n"
                "Сведения:\nВновь добавляемые записи: 10;\nСуществующие записи: 7;\nЧисло совпадений: 3.\n\n"
                "Требуется добавить новые показания и заменить совпадающие ?\n"
                "(<Yes>-заменить, <No>-не заменять, <Cancel>-отмена всего)"));
        QCOMPARE(d.shown[0].kind, Dialogs::Kind::Confirmation);
        QCOMPARE(d.shown[0].buttons, Dialogs::Buttons(Dialogs::Yes) | Dialogs::No | Dialogs::Cancel);
    } else {
        QVERIFY(d.texts().isEmpty()); // a policy given beforehand asks nothing
    }
    // Imported rows and matches are counted even when the merge is cancelled, while appended and
    // replaced then stay 0.
    QCOMPARE(m.imported, 10);
    QCOMPARE(m.matches, 3);
    QCOMPARE(m.appended, answer == Dialogs::Yes || answer == Dialogs::No ? 7 : 0);
    QCOMPARE(m.replaced, answer == Dialogs::Yes ? 3 : 0);

    // In every case: sorted, increments and meter list rebuilt, refreshed, marked changed.
    QCOMPARE(texts(store.db, Field::Volume), volumes);
    QCOMPARE(texts(store.db, Field::Client), clients);
    QVERIFY(store.db.Sorted);
    QCOMPARE(refreshed, 1);
    QVERIFY(store.DatabaseChanged);
    // Hour 1 is not among the imported hours, so its increment is 20 - 10 = 10 whatever the
    // answer.
    QCOMPARE(store.db.Records[1].text(Field::VolumeHourly), QStringLiteral("10"));
    const bool twoSeries = answer == Dialogs::Yes || answer == Dialogs::No;
    // A series is told apart by client as well as meter number. After Yes, hours 0, 1, 3 and 5
    // still belong to ИВАНОВ, so there are two series then too.
    QCOMPARE(store.meters.Count(), twoSeries ? 2 : 1);
    // Checked for No alone: after Yes, hour 6 already belongs to Иванов and would serve as the
    // base for hour 7. Hour 8 has hour 7 as its base, 999 - 999 = 0.
    if (answer == Dialogs::No) {
        // Hour 7 of Иванов follows hour 6 of ИВАНОВ, but it is another series: no base reading.
        QCOMPARE(store.db.Records[7].text(Field::VolumeHourly), QStringLiteral("-"));
        QCOMPARE(store.db.Records[8].text(Field::VolumeHourly), QStringLiteral("0"));
    }
}

void TestMerge::findMatchesEqualsFirstMatchScan() {
    // Random databases with repeated keys, imported readings repeating each other, texts cut to their
    // limits: the index gives what a first-match scan gives.
    QRandomGenerator rng(42);
    for (int round = 0; round < 20; ++round) {
        TDataBD db, imported;
        // Few distinct keys, so repeats are frequent. A long meter such as "3123456789" is stored
        // as "31234567", and " x" after the time is cut off, so that key equals the plain one.
        auto key = [&] {
            const QByteArray meter =
                QByteArray::number(rng.bounded(5)) + (rng.bounded(4) == 0 ? "123456789" : "");
            return std::pair{meter, hour(rng.bounded(6)).toUtf8() + (rng.bounded(5) == 0 ? " x" : "")};
        };
        // Both counts can be 0, so an empty database and an empty import may come up too.
        for (int i = 0, n = int(rng.bounded(40)); i < n; ++i) {
            const auto [m, t] = key();
            db.Records.push_back(reading("C", m.constData(), t.constData(), "1"));
        }
        for (int i = 0, n = int(rng.bounded(15)); i < n; ++i) {
            const auto [m, t] = key();
            imported.Records.push_back(reading("D", m.constData(), t.constData(), "2"));
        }
        db.changed();
        if (round % 2) SortByTime(db); // a sorted database is searched by time runs
        const std::vector<int> got = FindMatches(db, imported);
        // One result per imported reading, repeats included. The size is checked first because the
        // loop indexes the result.
        QCOMPARE(int(got.size()), imported.Count());
        for (int k = 0; k < imported.Count(); ++k) {
            const TDataRecord& r = imported.Records[size_t(k)];
            // The scan is given the texts as stored, already cut, and not the longer ones the key
            // was made from.
            QCOMPARE(got[size_t(k)], FindReading(db, r.MeterNumber.view(), r.ReadingTime.view()));
        }
    }
}

void TestMerge::mergedOrderEqualsFullSort() {
    // Imported readings between, before, after and at the times of existing ones (and a time that is
    // no time): the merge places them exactly as a full stable sort does.
    QRandomGenerator rng(7);
    for (int round = 0; round < 30; ++round) {
        for (const Dialogs::Button answer : {Dialogs::Yes, Dialogs::No}) {
            ScriptedDialogs d;
            DatabaseStore store(dir.filePath("data.dat"), dir.path(), d, clock);
            // Existing volumes run from 1 to at most 29 and imported ones from 100 to at most 110.
            // No volume occurs twice in a round, so it identifies its record and shows how
            // readings of equal time were ordered.
            for (int i = 0, n = int(rng.bounded(30)); i < n; ++i)
                store.db.Records.push_back(reading("C", QByteArray::number(rng.bounded(3)).constData(),
                                                   hour(int(rng.bounded(24))).toUtf8().constData(),
                                                   QByteArray::number(i + 1).constData()));
            store.db.changed();
            SortByTime(store.db);
            QList<QStringList> rows;
            for (int i = 0, n = int(rng.bounded(12)); i < n; ++i) {
                QStringList r = goodRow(QString::number(rng.bounded(3)),
                                        rng.bounded(10) ? hour(int(rng.bounded(24))) : "abc");
                r[3] = QString::number(100 + i);
                rows.append(r);
            }
            TextTable arch, cp;
            fillArchive(arch, rows);
            fillClientMeters(cp, {});

            // Copied before the merge changes the store, so both ways start from the same sorted
            // records.
            TDataBD expected = store.db;
            TDataBD imported;
            ReadImportTables(arch, cp, imported);
            MergeOutcome unused;
            // The matches are indexes into the records as they stand before the merge. As an
            // argument, FindMatches finishes before ApplyMerge changes anything.
            ApplyMerge(expected, imported, FindMatches(expected, imported),
                       answer == Dialogs::Yes ? MergeAnswer::Replace : MergeAnswer::Keep, unused);
            // Marked unsorted so that the reference order comes from a sort of all the records.
            expected.Sorted = false;
            SortByTime(expected);

            d.answers.enqueue(answer);
            MergeImportTables(store, arch, cp, MergePolicy::Ask, d);
            QCOMPARE(texts(store.db, Field::Volume), texts(expected, Field::Volume));
            QCOMPARE(texts(store.db, Field::ReadingTime), texts(expected, Field::ReadingTime));
            QCOMPARE(store.db.Sorted, expected.Sorted);
            QCOMPARE(store.db.FirstTime, expected.FirstTime);
            QCOMPARE(store.db.LastTime, expected.LastTime);
            // The lists compared above have equal length, so index i exists in both databases.
            for (int i = 0; i < store.db.Count(); ++i)
                QCOMPARE(store.db.Records[size_t(i)].Minutes, expected.Records[size_t(i)].Minutes);
        }
    }
}

QTEST_GUILESS_MAIN(TestMerge)
#include "tst_merge.moc"
