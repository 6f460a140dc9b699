/*
 * Tests the way from a database of readings to what the user sees of it: SelectReadingIndexes
 * picks record indexes by meter, period and mode, ReadingsTableModel shows the picked records as
 * cells under a title row, and FindInReadings and widestCellTexts work on those cells. Databases
 * are built from '|'-separated specs and sorted before their increments are computed. Expected
 * results are written out by hand or, for random databases, worked out again the slow way from
 * cellText. The model is given the database by address, so a test declares the database first and
 * it outlives the model.
 */
#include "metertable.h"
#include "readingsearch.h"
#include "readingselection.h"
#include "readingstablemodel.h"
#include "testdb.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QTest>
#include <map>

namespace {
// The order matters: an increment is the difference from the meter's previous reading, so the
// records must stand in time order before ComputeIncrements runs.
TDataBD prepared(const QStringList& specs) {
    TDataBD db = makeDatabase(specs);
    SortByTime(db);
    ComputeIncrements(db);
    return db;
}
// Turns the picked indexes back into time texts in the order of the selection, so that comparing
// the lists checks the order and the duplicates as well as which readings were picked.
QStringList times(const TDataBD& db, const ReadingSelection& s) {
    QStringList out;
    for (qint32 i : s.rows)
        out << db.Records[size_t(i)].text(Field::ReadingTime);
    return out;
}
// The text must be a time that parseMinutes accepts, because its result is dereferenced without a
// check; meant for literals in the tests.
qint64 at(const char* text) {
    return *ReadingTime::parseMinutes(QByteArrayView(text));
}

// A random database of few meters, texts shared between records as the loader shares them: letters of
// both cases in two alphabets, a letter whose upper case is two letters, repeated increments.
// With `varied`, most texts differ from row to row, so that the caches of the passes over the rows
// have to let texts go and meet them again.
TDataBD randomDatabase(QRandomGenerator& rng, int count, bool varied = false) {
    // The first two names differ only in case, so a search in any case must find both. The upper
    // case of ß is SS, so upper-casing changes the length of that name. The empty entries here and
    // below put empty cells into the table.
    const QStringList clients = {"Иванов", "иванов", "Petrov i", "ßtraße", "ООО «Вода»", ""};
    const QStringList addresses = {"ул. Мира, д. 1", "ул. мира", "Lenina 10a", ""};
    const QStringList notes = {"", "заметка", "Note x", "ёлка"};
    const QStringList volumes = {"1", "12", "1234567", "7,5", "-2", "x1", "Ж9", "0.001"};
    QStringList specs;
    for (int i = 0; i < count; ++i) {
        const auto pick = [&](const QStringList& l) { return l[int(rng.bounded(l.size()))]; };
        // Three dates of 24 hours give 72 possible times, so 40 or more records shared by at most
        // four meter numbers readily repeat a time, and ties in the order occur.
        const QString time = QStringLiteral("%1.03.26 %2:00")
                                 .arg(1 + rng.bounded(3), 2, 10, QLatin1Char('0'))
                                 .arg(rng.bounded(24), 2, 10, QLatin1Char('0'));
        // Adds a number from 0 to 899, so one base text has up to 900 forms and some still come
        // back in later rows. Without `varied` nothing is drawn from rng here.
        const auto vary = [&](const QString& t) {
            return varied ? t + QString::number(rng.bounded(900)) : t;
        };
        // The fields stand in the order client, meter, time, volume, reverse volume, run hours,
        // address, diameter, note. A braced list is evaluated left to right, so the draws from rng
        // come in a fixed order and a seed gives the same database each time.
        specs << QStringList{vary(pick(clients)),
                             QString::number(rng.bounded(4)),
                             time,
                             vary(pick(volumes)),
                             pick(volumes),
                             pick(volumes),
                             pick(addresses),
                             pick({"15", "20", "ду"}),
                             pick(notes)}
                     .join('|');
    }
    TDataBD db = prepared(specs);
    // try_emplace keeps the first array of each content and returns that one for every later equal
    // text. Assigning it back makes equal texts share one buffer, also between client, address and
    // note. The buffers are reference counted and outlive the pool.
    std::map<QByteArray, QByteArray> pool;
    for (TDataRecord& r : db.Records)
        for (QByteArray* t : {&r.Client, &r.Address, &r.Note})
            *t = pool.try_emplace(*t, *t).first->second;
    return db;
}
} // namespace

class BrowserTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before the other slots and their data, so the reference year is set before
    // a time text is parsed.
    void initTestCase() { ReadingTime::setReferenceYear(2026); }

    void selection_data() {
        QTest::addColumn<QString>("client");
        QTest::addColumn<bool>("byDay");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<QStringList>("expected");
        // A period of 0 to 0 has a start that is not before its end, so it limits nothing.
        const qint64 none = 0;
        QTest::newRow("all, hourly, no period")
            << "" << false << none << none
            << QStringList{"01.03.26 00:00", "01.03.26 10:00", "01.03.26 10:00", "01.03.26 23:00",
                           "02.03.26 05:00", "02.03.26 23:00", "02.03.26 23:30", "05.04.26 10:00"};
        // The reading at 02.03.26 23:00 stands exactly on the end and is kept, the one at 23:30 is
        // out; the start bound keeps 01.03.26 00:00 in the same way.
        QTest::newRow("period bounds included")
            << "A" << false << at("01.03.26 00:00") << at("02.03.26 23:00")
            << QStringList{"01.03.26 00:00", "01.03.26 10:00", "01.03.26 23:00", "02.03.26 05:00",
                           "02.03.26 23:00"};
        QTest::newRow("start not before end means no period")
            << "A" << false << at("02.03.26 00:00") << at("02.03.26 00:00")
            << QStringList{"01.03.26 00:00", "01.03.26 10:00", "01.03.26 23:00", "02.03.26 05:00",
                           "02.03.26 23:00", "02.03.26 23:30", "05.04.26 10:00"};
        QTest::newRow("daily keeps the latest of each date")
            << "A" << true << none << none
            << QStringList{"01.03.26 23:00", "02.03.26 23:30", "05.04.26 10:00"};
        // The period is applied before the latest reading of a date is chosen. The latest of
        // 02.03.26 is 23:30, but that is after 12:00, so 05:00 stands for the day.
        QTest::newRow("daily within a period") << "A" << true << at("01.03.26 00:00") << at("02.03.26 12:00")
                                               << QStringList{"01.03.26 23:00", "02.03.26 05:00"};
        // The latest reading is kept per meter and date, not per date alone: on 01.03.26 meter 2
        // keeps 10:00 beside 23:00 of meter 1.
        QTest::newRow("daily, all meters")
            << "" << true << none << none
            << QStringList{"01.03.26 10:00", "01.03.26 23:00", "02.03.26 23:30", "05.04.26 10:00"};
    }
    void selection() {
        QFETCH(QString, client);
        QFETCH(bool, byDay);
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(QStringList, expected);
        // The specs are out of time order on purpose of the check: 01.03.26 00:00 comes seventh
        // here and first in the expected lists.
        const TDataBD db = prepared({"A|1|01.03.26 10:00", "A|1|01.03.26 23:00", "A|1|02.03.26 05:00",
                                     "A|1|02.03.26 23:00", "A|1|02.03.26 23:30", "B|2|01.03.26 10:00",
                                     "A|1|01.03.26 00:00", "A|1|05.04.26 10:00"});
        // An empty client together with an empty meter number selects all meters; client A goes
        // with meter 1.
        const ReadingSelection s = SelectReadingIndexes(db, client, client.isEmpty() ? QString() : "1", byDay,
                                                        ReadingPeriod{start, end});
        QCOMPARE(times(db, s), expected);
    }

    // The same day of two months with nothing between are two days.
    void dailyModeTellsMonthsApart() {
        // Both readings fall on day 5, so comparing only the day of the month would merge them and
        // give one.
        const TDataBD db = prepared({"A|1|05.01.26 10:00", "A|1|05.02.26 10:00"});
        QCOMPARE(SelectReadingIndexes(db, "A", "1", true, {}).count(), 2);
    }

    // Readings of equal time: in series order, and within a series the later one in the database first.
    void equalTimesOrder() {
        // The volumes are not numbers here but labels that tell the records apart. At 10:00 meter
        // A comes before B although B is first in the specs, and a2 comes before a1 because it was
        // added later.
        const TDataBD db =
            prepared({"B|2|01.03.26 10:00|b1", "A|1|01.03.26 09:00|a0", "A|1|01.03.26 10:00|a1",
                      "A|1|01.03.26 10:00|a2", "B|2|01.03.26 10:00|b2"});
        // A start of 1 is before the end, so this is a real period, wide enough to hold all five
        // readings; the order is thus checked with a period in force.
        const ReadingSelection s =
            SelectReadingIndexes(db, "", "", false, ReadingPeriod{1, at("31.12.26 00:00")});
        QStringList volumes;
        for (qint32 i : s.rows)
            volumes << db.Records[size_t(i)].text(Field::Volume);
        QCOMPARE(volumes, (QStringList{"a0", "a2", "a1", "b2", "b1"}));
        QCOMPARE(SelectReadings("A", "1", false, db, {}).Count(), 3);
        QCOMPARE(SelectReadingIndexes(db, "A", "9", false, {}).count(), 0);
    }

    void readingsModel() {
        TDataBD db =
            prepared({"Иванов|1|01.03.26 10:00|1|0|5|ул. Мира|20|заметка", "Иванов|1|01.03.26 11:00|3|0|6"});
        ReadingsTableModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Without readings the model still has its title row, and there is no row to mark, hence
        // 0.
        QCOMPARE(model.rows(), 1);
        QCOMPARE(model.markReadingRow(0), 0);
        model.setReadings(&db, SelectReadingIndexes(db, "", "", false, {}));
        QCOMPARE(model.rows(), 3);
        // Row 0 holds the titles and can't be marked, so asking for it marks the first reading; a
        // number past the end is brought back to the last row, here 2.
        QCOMPARE(model.markReadingRow(0), 1);
        QCOMPARE(model.markReadingRow(99), 2);
        QStringList row0, row2;
        for (int c = 0; c < 17; ++c) {
            row0 << model.cellText(c, 0);
            row2 << model.cellText(c, 2);
        }
        QCOMPARE(row0, ReadingsTableModel::titles());
        // The mark is here because the request for row 99 ended on row 2. The volume rises from 1
        // to 3, giving 2, the run hours from 5 to 6, giving 1. Address, diameter and note are left
        // out of the spec and show as empty.
        QCOMPARE(row2, (QStringList{"->", "2", "01.03.26 11:00", "3", "2", "2", "0", "0", "0", "6", "1", "1",
                                    "Иванов", "", "1", "", ""}));
        QCOMPARE(model.cellText(16, 1), QStringLiteral("заметка"));
        // Qt's row numbers leave out the title row: index(1, 2) is the second reading, which
        // cellText calls row 2. Mind the order of arguments too, since index takes the row first
        // and cellText the column.
        QCOMPARE(model.data(model.index(1, 2), Qt::DisplayRole).toString(), QStringLiteral("01.03.26 11:00"));
        QCOMPARE(model.headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("V,м3"));
    }

    // Export, search and fitting read the cells through the model's byte reader; it gives what cellText
    // gives, also in upper case, for stored texts, shared texts, increments and the mark.
    void cellReaderMatchesCellText() {
        // The specs mix what the two paths could treat differently: a decimal comma, hours with
        // minutes, ß, a negative volume, a time that doesn't parse and fields left out.
        TDataBD db = prepared({"Иванов|1|01.03.26 10:00|1,5|0|5:30|ул. мира|20|заметка ß",
                               "Иванов|1|01.03.26 11:00|3.25|0|6:10|ул. мира", "bad|x|нет времени|y",
                               "Petrov i|2|01.03.26 11:00|-2|0.1|7||15|note"});
        db.Records[3].Client = db.Records[0].Client; // a shared text, as the loader makes them
        ReadingsTableModel model;
        model.setReadings(&db, SelectReadingIndexes(db, "", "", false, {}));
        model.markReadingRow(2);
        const auto reader = model.cellReader();
        // Starts from row 0, so the titles are compared as well as the readings.
        for (int r = 0; r < model.rows(); ++r)
            for (int c = 0; c < model.columns(); ++c)
                for (bool upper : {false, true}) {
                    // Text already in the buffer must survive, since append adds to it and doesn't
                    // replace it.
                    QByteArray got = "prefix";
                    reader->append(c, r, got, upper);
                    const QString text = model.cellText(c, r);
                    QCOMPARE(got, "prefix" + (upper ? text.toUpper() : text).toUtf8());
                }
    }

    // Fitting measures only the texts that can be the widest: whatever the estimate, the widest text by
    // it is among them, and texts far narrower are not.
    void widestCellTexts() {
        TDataBD db = prepared({"Иванов|1|01.03.26 10:00|1|0|5|ул. Мира, д. 100|20",
                               "Ли|1|01.03.26 11:00|1234567|0|6|ул. Мира|20",
                               "Ли|2|01.03.26 11:00|12|0|7|ул. Мира, д. 101|20"});
        ReadingsTableModel model;
        model.setReadings(&db, SelectReadingIndexes(db, "", "", false, {}));
        // With bytes as the width, a Cyrillic letter counts two: "Иванов" is 12 and "Ли" is 4.
        const auto bytes = [](QByteArrayView t) { return int(t.size()); };
        QCOMPARE(model.widestCellTexts(12, bytes, 0), QStringList{"Иванов"});
        // The two addresses are equally long, so both are returned; a tie is not settled in favour
        // of one.
        QCOMPARE(model.widestCellTexts(13, bytes, 0), (QStringList{"ул. Мира, д. 100", "ул. Мира, д. 101"}));
        QCOMPARE(model.widestCellTexts(3, bytes, 0), QStringList{"1234567"});
        // The widest is 7 bytes, so a slack of 5 admits texts from 2 bytes up: "12" comes in and
        // "1" stays out.
        QCOMPARE(model.widestCellTexts(3, bytes, 5), (QStringList{"1234567", "12"}));
        // Each record is the only one of its client and meter, so none has a previous reading to
        // subtract and the cell shows a dash.
        QCOMPARE(model.widestCellTexts(4, bytes, 0), QStringList{"-"}); // increments as shown
        QCOMPARE(model.widestCellTexts(1, bytes, 0), (QStringList{"1", "2", "3"}));
    }

    // The search reads stored bytes row by row; it finds what comparing the shown texts in upper case
    // finds, step by step from the row next to the start, for every column and for all columns together.
    void searchMatchesShownTexts() {
        // A fixed seed, so a failing round comes back the same on the next run.
        QRandomGenerator rng(7);
        for (int round = 0; round < 21; ++round) {
            TDataBD db = round < 20 ? randomDatabase(rng, 40) : randomDatabase(rng, 3000, true);
            ReadingsTableModel model;
            model.setReadings(&db, SelectReadingIndexes(db, "", "", false, {}));
            model.markReadingRow(int(rng.bounded(model.rows())));
            // Code 1 stands for all columns: the cells from 2 to 16 are joined with nothing
            // between, so a match may run from one cell into the next. The mark and the row number
            // are left out of it.
            const auto shown = [&](int code, int row) {
                QString t;
                for (int c = code == 1 ? 2 : code; c <= (code == 1 ? 16 : code); ++c)
                    t += model.cellText(c, row);
                return t.toUpper();
            };
            for (int k = 0; k < (round < 20 ? 30 : 300); ++k) {
                const int code = int(rng.bounded(17));
                // A piece of some row's text in either case, or a text that is nowhere.
                QString text = QStringLiteral("нет такого");
                if (k % 5) {
                    // Joins a cell of the searched column to a volume from another random row, so
                    // a piece cut across the seam may or may not occur in the table. Both rows
                    // start from 1 to pass over the titles.
                    const QString source =
                        model.cellText(code == 1 ? 12 : code, 1 + int(rng.bounded(model.rows() - 1))) +
                        model.cellText(3, 1 + int(rng.bounded(model.rows() - 1)));
                    const int from = int(rng.bounded(qMax(1, int(source.size()))));
                    text = source.mid(from, 1 + int(rng.bounded(round < 20 ? 4 : 12)));
                    if (k % 2) text = text.toLower();
                }
                const bool upwards = rng.bounded(2);
                // The start may be row 0 or one past the last row, from where an upward search
                // begins with the last reading.
                const int start = int(rng.bounded(model.rows() + 1));
                int expected = -1;
                // The start row itself is not looked at, the search stops at the edge without
                // wrapping, and an empty text finds nothing.
                if (!text.isEmpty())
                    for (int r = start + (upwards ? -1 : 1); r >= 1 && r < model.rows();
                         r += upwards ? -1 : 1)
                        if (shown(code, r).contains(text.toUpper())) {
                            expected = r;
                            break;
                        }
                const auto hit = FindInReadings(model, text, code, upwards, start);
                QCOMPARE(hit ? hit->row : -1, expected);
            }
        }
    }

    // Fitting several columns in one pass gives, for each, the distinct texts that come within the slack
    // of the widest by the estimate, as estimating every cell gives them.
    void widestTextsOfEveryCell() {
        QRandomGenerator rng(11);
        // Letters weigh more than digits, so that neither byte length nor letter count decides alone.
        const auto estimate = [](QByteArrayView t) {
            int w = 0;
            // A Cyrillic letter is two bytes of 3, so it weighs 6, a digit 2 and any other ASCII
            // character 5. "0.001" comes to 13 and "1234567" to 14, though they differ by two
            // bytes.
            for (const char c : t)
                w += quint8(c) >= 0x80 ? 3 : (c >= '0' && c <= '9') ? 2 : 5;
            return w;
        };
        for (int round = 0; round < 12; ++round) {
            TDataBD db = round < 10 ? randomDatabase(rng, 60) : randomDatabase(rng, 3000, true);
            ReadingsTableModel model;
            model.setReadings(&db, SelectReadingIndexes(db, "", "", false, {}));
            model.markReadingRow(3);
            QList<int> cols;
            // Not the row numbers: for them only the numbers of the most digits are looked at.
            for (int c = 0; c < 17; ++c)
                if (c != 1 && rng.bounded(3)) cols << c;
            const int slack = int(rng.bounded(6));
            const QList<QStringList> got = model.widestCellTexts(cols, estimate, slack, 1000);
            QCOMPARE(got.size(), cols.size());
            for (qsizetype i = 0; i < cols.size(); ++i) {
                // The map keeps each text once, however many rows show it.
                std::map<QString, int> widths;
                for (int r = 1; r < model.rows(); ++r) {
                    const QString t = model.cellText(cols[i], r);
                    // Unmarked rows have an empty cell in column 0, which is not expected back; in
                    // the other columns an empty text counts as a text of width 0.
                    if (cols[i] > 0 || !t.isEmpty()) widths[t] = estimate(t.toUtf8());
                }
                // Starts below 0 so that a column of nothing but empty texts still has a widest
                // one, the empty text.
                int best = -1;
                for (const auto& [t, w] : widths)
                    best = qMax(best, w);
                QStringList expected;
                for (const auto& [t, w] : widths)
                    if (w >= best - slack) expected << t;
                // Only the set of texts matters here, so both lists are sorted before they are
                // compared.
                QStringList sorted = got[i];
                sorted.sort();
                expected.sort();
                QCOMPARE(sorted, expected);
            }
        }
    }

    void meterTable() {
        TextTable table;
        QAbstractItemModelTester tester(&table, QAbstractItemModelTester::FailureReportingMode::QtTest);
        SetupMeterTable(table);
        // Row 1 stands for all meters and carries the mark from the start.
        QCOMPARE(table.rowTexts(1), (QStringList{"->", "1", "*", "*", "*", "*"}));
        TClientList list;
        list.Items = {{"Петров", "ул. Б", "9", "20"}, {"Иванов", "ул. А", "10", "15"}};
        MeterSelection sel{"x", "addr", "y", "d"};
        // Sorting by column 2 puts Иванов ahead of Петров. The table then has four rows: the
        // titles, the row of all meters and two meters.
        FillMeterTable(table, list, MeterSortSettings{true, 2, true}, sel);
        QCOMPARE(table.rows(), 4);
        QCOMPARE(table.rowTexts(2), (QStringList{"", "2", "Иванов", "ул. А", "10", "15"}));
        QCOMPARE(sel.client, QString());
        QCOMPARE(sel.address, QStringLiteral("addr")); // address and diameter keep their values
        MarkSelectedMeter(table, 3, sel);
        QCOMPARE(table.cell(0, 1), QString());
        QCOMPARE(table.cell(0, 3), QStringLiteral("->"));
        QCOMPARE(sel.meter, QStringLiteral("9"));
        // Choosing the row of all meters moves the mark back and empties all four fields of the
        // selection.
        MarkSelectedMeter(table, 1, sel);
        QCOMPARE(table.cell(0, 1), QStringLiteral("->"));
        QCOMPARE(table.cell(0, 3), QString());
        QCOMPARE(sel.client + sel.address + sel.meter + sel.diameter, QString());
        FillMeterTable(table, list, MeterSortSettings{false, 2, true},
                       sel); // "исходная" keeps the list order
        // Row 2 shows meter 10 although the list was written with meter 9 first: the earlier
        // sorted fill reordered the list itself, and without sorting that order stays.
        QCOMPARE(table.cell(4, 2), QStringLiteral("10"));
    }

    void search_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("upwards");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("row"); // -1: not found
        QTest::newRow("never the marked row") << "01.03.26 10:00" << 2 << false << 1 << -1;
        QTest::newRow("client, any case") << "иван" << 12 << false << 1 << 2;
        // The last reading has volume 7 against 1 before it, so its cells join as "01.03.26 12:00"
        // + "7" + "6", which contains ":0076".
        QTest::newRow("all columns, spanning cells")
            << ":0076" << 1 << false << 0 << 3; // time, V "7", dV "6"
        QTest::newRow("upwards") << "ИВАН" << 12 << true << 3 << 2;
        QTest::newRow("no wrap") << "ИВАН" << 12 << false << 3 << -1;
        QTest::newRow("empty text") << "" << 1 << false << 0 << -1;
    }
    void search() {
        QFETCH(QString, text);
        QFETCH(int, code);
        QFETCH(bool, upwards);
        QFETCH(int, from);
        QFETCH(int, row);
        TDataBD db =
            prepared({"Петров|1|01.03.26 10:00|1", "Иванов|2|01.03.26 11:00|2", "Петров|1|01.03.26 12:00|7"});
        ReadingsTableModel model;
        model.setReadings(&db, SelectReadingIndexes(db, "", "", false, {}));
        const auto hit = FindInReadings(model, text, code, upwards, from);
        QCOMPARE(hit ? hit->row : -1, row);
        // The hit names the column that was asked for: a search in all columns reports 1, not the
        // column where the match begins.
        if (hit) QCOMPARE(hit->column, code == 1 ? 1 : code);
    }
};

// Runs with a QCoreApplication only, so tests added here can't use widgets, fonts or pixmaps.
QTEST_GUILESS_MAIN(BrowserTest)
#include "tst_browser.moc"
