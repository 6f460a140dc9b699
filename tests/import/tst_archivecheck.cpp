/*
 * Checks the hand-over of an archive table together with its client table, as a table of cases run
 * by one test body. Each case gives the rows of both tables, the expected result and the expected
 * message, where an empty message means that no dialog may appear. The cases also fix the order of
 * the checks: empty archive, then clients, then duplicates, then cell values. Texts are compared
 * whole, so a changed wording fails here too.
 */
#include "archivecheck.h"
#include "importfixture.h"
#include "readingtime.h"
#include "scripteddialogs.h"

#include <QtTest>

using namespace fixture;

// Lets ImportResult be stored in a test data column and fetched back by type.
Q_DECLARE_METATYPE(ImportResult)

namespace {
// The row counts from 1, because row 0 of the table holds the titles.
QString valueError(int row, const char* detail) {
    return QStringLiteral(
               "Обнаружена ошибка в таблице показаний.\nВозможно, что какие-либо параметры указаны\nне "
               "корректно, либо отсутствуют (см. строку %1)\n\nСообщение об ошибке: ")
               .arg(row) +
           QString::fromUtf8(detail);
}
const char* const kTime = "Время показания указано не корректно";
const char* const kVolume = "Значение объема указано не корректно";
const char* const kReverse = "Значение реверсного объема указано не корректно";
const char* const kRunHours = "Время наработки прибора указано не корректно";
const QString kClientError =
    QStringLiteral("Ошибка в указании клиента, его адреса,\nлибо в параметрах прибора учета !");
QString duplicateError(int row) {
    return QStringLiteral("В таблице имеются дублирующие друг друга строки !\nСм. строку [%1]").arg(row);
}
// Takes the table's column number, where column 0 is the row number that fillArchive adds. Column
// 3, the time, is therefore row[2]. The row is passed by value, so the caller's base row stays as
// it was.
QStringList withCell(QStringList row, int col, const QString& text) {
    row[col - 1] = text;
    return row;
}
const QList<QStringList> kClients{{"Иванов", "ул. Мира, 1", "1001", "15"}, {"Петров", "Н.Д.", "1002", "20"}};
} // namespace

class TestArchiveCheck : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the cases, whose times carry two-digit years such as 01.02.24.
    void initTestCase() { ReadingTime::setReferenceYear(2026); }
    void steps_data();
    void steps();
};

void TestArchiveCheck::steps_data() {
    QTest::addColumn<QList<QStringList>>("archive");
    QTest::addColumn<QList<QStringList>>("clients");
    QTest::addColumn<ImportResult>("result");
    QTest::addColumn<QString>("message");

    const QStringList g = goodRow();
    const QStringList g2 = goodRow("1002", "01.02.24 11:00");
    auto row = [&](int col, const char* text) { return withCell(g, col, QString::fromUtf8(text)); };

    QTest::newRow("all good") << QList<QStringList>{g, g2} << kClients << ImportResult::Ok << QString();
    // With no archive rows the answer is No without a message, unlike Stay, which comes with an
    // error.
    QTest::newRow("empty archive, empty clients")
        << QList<QStringList>{} << QList<QStringList>{} << ImportResult::No << QString();
    QTest::newRow("no clients") << QList<QStringList>{g} << QList<QStringList>{} << ImportResult::Stay
                                << QStringLiteral("Не опреден перечень клиентов !");

    // Client-and-meter rows, blanks removed for the test.
    const QList<std::pair<QStringList, bool>> clientCases{
        {{" Н. Д. ", "a", "1001", "15"}, false}, {{"A", "   ", "1001", "15"}, false},
        {{"A", "Н.Д.", "1001", "15"}, true},     {{"A", "a", "Н.Д.", "15"}, false},
        {{"A", "a", "1001", " "}, false},        {{"Н.Д.x", "a", "1001", "15"}, true}};
    // A blank-padded "Н. Д." still counts as the no-data mark, while "Н.Д.x" passes because only
    // the whole text matches. The mark is allowed as an address but not as a client or meter
    // number.
    for (const auto& [c, ok] : clientCases)
        QTest::newRow(qPrintable("client row " + c.join('|')))
            << QList<QStringList>{g} << QList<QStringList>{c} << (ok ? ImportResult::Ok : ImportResult::Stay)
            << (ok ? QString() : kClientError);
    QTest::newRow("bad second client row")
        << QList<QStringList>{g} << (kClients + QList<QStringList>{{"Н.Д.", "x", "9", "1"}})
        << ImportResult::Stay << kClientError;

    // Duplicates: meter, time and connection text, exactly.
    QTest::newRow("other connection is no duplicate")
        << QList<QStringList>{g, withCell(g, 8, "COM2;;1;0")} << kClients << ImportResult::Ok << QString();
    QTest::newRow("duplicate names the upper row")
        << QList<QStringList>{g, g2, g} << kClients << ImportResult::Stay << duplicateError(1);
    const QStringList a = goodRow("1", "01.02.24 01:00"), b = goodRow("2", "01.02.24 02:00"),
                      c = goodRow("3", "01.02.24 03:00");
    // Rows 3 and 4 are the pair completed first when reading downwards, yet row 2 must be named:
    // the topmost row that has a twin anywhere below it.
    QTest::newRow("rows 2,5 and 3,4 equal")
        << QList<QStringList>{c, a, b, b, a} << kClients << ImportResult::Stay << duplicateError(2);
    QTest::newRow("letter case counts")
        << QList<QStringList>{g, withCell(g, 8, "com1;;1;0")} << kClients << ImportResult::Ok << QString();
    // Joined without blanks, meter and time would give "12x" for both rows. They must count as
    // different, so the check goes on and stops at the time "x" in row 1.
    QTest::newRow("blanks inside cells do not join texts")
        << QList<QStringList>{withCell(withCell(g, 1, "1 2"), 3, "x"),
                              withCell(withCell(g, 1, "1"), 3, "2 x")}
        << kClients << ImportResult::Stay << valueError(1, kTime);

    // Values.
    const QList<std::tuple<const char*, int, const char*, const char*>> values{
        {"volume 0", 4, "0", kVolume},
        {"volume -1", 4, "-1", kVolume},
        {"volume with blank", 4, "12 5", kVolume},
        {"volume empty", 4, "", kVolume},
        {"volume 12.5", 4, "12.5", nullptr},
        {"volume 12:5", 4, "12:5", nullptr},
        {"reverse 0", 5, "0", nullptr},
        {"reverse -0.5", 5, "-0.5", kReverse},
        {"reverse text", 5, "abc", kReverse},
        {"run hours 0:00", 6, "0:00", kRunHours},
        {"run hours 1234:05", 6, "1234:05", nullptr},
        {"run hours 1,2,3", 6, "1,2,3", kRunHours},
        {"time empty", 3, "", kTime},
        {"time Н.Д.", 3, "Н.Д.", kTime},
        {"time abc", 3, "abc", kTime},
        {"time 31.02.24", 3, "31.02.24 10:00", kTime},
        {"time 24:00", 3, "01.02.24 24:00", kTime},
        {"time without minutes", 3, "01.02.24 10", kTime},
        {"time with blank after", 3, "01.02.24 10:00 ", kTime},
    };
    // The tested row comes second, behind a good one, so the message has to name row 2. A null
    // detail marks a value that must be accepted.
    for (const auto& [name, col, text, detail] : values)
        QTest::newRow(name) << QList<QStringList>{g2, row(col, text)} << kClients
                            << (detail ? ImportResult::Stay : ImportResult::Ok)
                            << (detail ? valueError(2, detail) : QString());

    // Order of the steps and of the columns.
    QTest::newRow("time before volume") << QList<QStringList>{withCell(row(4, "0"), 3, "")} << kClients
                                        << ImportResult::Stay << valueError(1, kTime);
    // The bad volume is in row 1, above the equal rows 2 and 3, but the duplicate is reported
    // first.
    QTest::newRow("duplicate before value")
        << QList<QStringList>{row(4, "0"), g2, g2} << kClients << ImportResult::Stay << duplicateError(2);
    QTest::newRow("client before duplicate")
        << QList<QStringList>{g, g} << QList<QStringList>{{"Н.Д.", "a", "1001", "15"}} << ImportResult::Stay
        << kClientError;
    QTest::newRow("empty archive before clients")
        << QList<QStringList>{} << QList<QStringList>{{"Н.Д.", "", "", ""}} << ImportResult::No << QString();
}

void TestArchiveCheck::steps() {
    QFETCH(QList<QStringList>, archive);
    QFETCH(QList<QStringList>, clients);
    QFETCH(ImportResult, result);
    QFETCH(QString, message);
    TextTable arch, cp;
    fillArchive(arch, archive);
    fillClientMeters(cp, clients);
    // Copies taken before the call show at the end that the check left both tables unchanged.
    const auto archBefore = contents(arch), cpBefore = contents(cp);

    ScriptedDialogs d;
    QCOMPARE(CheckAndReportHandOver(arch, cp, d), result);
    if (message.isEmpty()) {
        QVERIFY(d.shown.isEmpty());
    } else {
        // Exactly one dialog is expected, so checking stops at the first error.
        QCOMPARE(d.texts(), QStringList{message});
        QCOMPARE(d.shown[0].kind, Dialogs::Kind::Error);
        QCOMPARE(d.shown[0].buttons, Dialogs::Buttons(Dialogs::Ok));
    }
    QCOMPARE(contents(arch), archBefore);
    QCOMPARE(contents(cp), cpBefore);
}

QTEST_GUILESS_MAIN(TestArchiveCheck)
#include "tst_archivecheck.moc"
