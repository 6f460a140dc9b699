/*
 * Checks the conversions between text and values: numbers, yes/no words, separated fields, UTF-8
 * cuts, upper case and reading times. Where a slot has a partner ending in _data, Qt Test runs
 * that partner first and then calls the slot once per row, with QFETCH picking the columns by
 * name. A new case is therefore usually one more row, whose values must follow the order and types
 * of the addColumn calls.
 */
#include "readingtime.h"
#include "textutil.h"

#include <QTest>
#include <cmath>

// Some slots bear the name of the function they test. Inside the class the plain name finds the
// slot, so cutUtf8 and extractField are called with a leading ::.
class TextUtilTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Point, comma and colon each serve as the decimal separator, but a text may hold only one of
    // them, and the whole text must be a number. Rows with ok false carry 0.0 as a filler that is
    // not compared.
    void textToNumber_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("point") << "1234.5" << true << 1234.5;
        QTest::newRow("comma") << "1234,5" << true << 1234.5;
        QTest::newRow("colon as point") << "1234:56" << true << 1234.56;
        QTest::newRow("sign") << "-0.5" << true << -0.5;
        QTest::newRow("plus") << "+3" << true << 3.0;
        QTest::newRow("exponent") << "1e3" << true << 1000.0;
        QTest::newRow("leading point") << ".5" << true << 0.5;
        QTest::newRow("zero form") << "000.00" << true << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("dash") << "-" << false << 0.0;
        QTest::newRow("two points") << "1.2.3" << false << 0.0;
        QTest::newRow("point and comma") << "1,234.5" << false << 0.0;
        // A leading blank is refused here, whereas textToBool below accepts one in " 1".
        QTest::newRow("blank") << " 12" << false << 0.0;
        QTest::newRow("letters") << "12abc" << false << 0.0;
        // Common number parsers accept inf and nan, so these two rows pin down that they are no
        // numbers here.
        QTest::newRow("inf") << "inf" << false << 0.0;
        QTest::newRow("nan") << "nan" << false << 0.0;
        QTest::newRow("bare exponent") << "1e" << false << 0.0;
    }
    void textToNumber() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        const auto v = TextToNumber(text);
        QCOMPARE(v.has_value(), ok);
        // The value may be read because the comparison above has already ended the test if v is
        // empty while ok is true. QCOMPARE allows doubles a tiny relative difference.
        if (ok) QCOMPARE(*v, value);
    }

    void numberToText_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 12.0 << "12";
        QTest::newRow("zero") << 0.0 << "0";
        // A negative zero must lose its sign and not come out as "-0".
        QTest::newRow("negative zero") << -0.0 << "0";
        QTest::newRow("negative") << -3.0 << "-3";
        QTest::newRow("decimal") << 12.3 << "12.3";
        QTest::newRow("half") << -0.5 << "-0.5";
        // In binary, 3 * 0.1 is 0.30000000000000004; the text must drop that tail.
        QTest::newRow("float noise") << 3 * 0.1 << "0.3";
        // A format with six significant digits would turn this into 1.23457e+06, losing the
        // decimal.
        QTest::newRow("big") << 1234567.8 << "1234567.8";
    }
    void numberToText() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(NumberToText(value), text);
    }

    // Fields are counted from 1, and a number past the last gives an empty text. A text with no
    // separator at all is returned whole whatever the number, as field 5 of "abc" shows.
    void extractField_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("field");
        QTest::newRow("first") << "a\tb" << 1 << "a";
        QTest::newRow("second") << "a\tb" << 2 << "b";
        QTest::newRow("beyond") << "a\tb" << 3 << "";
        QTest::newRow("no separator") << "abc" << 5 << "abc";
        QTest::newRow("empty between") << "a\t\tc" << 2 << "";
        QTest::newRow("leading separator") << "\tb" << 1 << "";
        QTest::newRow("trailing separator") << "a\t" << 2 << "";
    }
    void extractField() {
        QFETCH(QString, text);
        QFETCH(int, n);
        QFETCH(QString, field);
        QCOMPARE(ExtractField(text, n, QLatin1Char('\t')), field);
        // The UTF-8 version must agree with the QString one. toByteArray() runs within the same
        // expression, while the temporary made by toUtf8() still exists.
        QCOMPARE(QString::fromUtf8(::extractField(text.toUtf8(), n, '\t').toByteArray()), field);
    }

    void textToBool_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("yes");
        for (const char* t : {"Да", "да", "Yes", "true", "1", " 1", "T"})
            QTest::newRow(t) << QString::fromUtf8(t) << true;
        // An unknown word counts as no, just like an empty or blank text; there is no third
        // outcome.
        for (const char* t : {"Нет", "0", "false", "", "  ", "x"})
            QTest::newRow(t) << QString::fromUtf8(t) << false;
    }
    void textToBool() {
        QFETCH(QString, text);
        QFETCH(bool, yes);
        QCOMPARE(TextToBool(text), yes);
    }

    // Both styles can be read back: textToBool above takes "Да" and "1" as true, "Нет" and "0" as
    // false.
    void boolToText() {
        QCOMPARE(BoolToText(true, BoolStyle::Word), QStringLiteral("Да"));
        QCOMPARE(BoolToText(false, BoolStyle::Word), QStringLiteral("Нет"));
        QCOMPARE(BoolToText(true, BoolStyle::Digit), QStringLiteral("1"));
        QCOMPARE(BoolToText(false, BoolStyle::Digit), QStringLiteral("0"));
    }

    // A cut never leaves half a letter.
    void cutUtf8_data() {
        // The limit counts bytes, not letters: a Cyrillic letter takes two, so 8 bytes hold four
        // of them.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("cut");
        QTest::newRow("short") << "abc" << 8 << "abc";
        QTest::newRow("ascii") << "abcdefghij" << 8 << "abcdefgh";
        QTest::newRow("cyrillic on boundary") << "абвгд" << 8 << "абвг";
        // One of the first two letters is a one-byte Latin a, so the first four letters take 7
        // bytes and the next would end at 9. The cut falls back to 7.
        QTest::newRow("cyrillic split") << "аaбвгд" << 8 << "аaбв";
        QTest::newRow("three-byte letter") << "ab€" << 4 << "ab";
        QTest::newRow("zero") << "абв" << 0 << "";
    }
    void cutUtf8() {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QString, cut);
        const QByteArray c = ::cutUtf8(text.toUtf8(), limit);
        QVERIFY(c.size() <= limit);
        // fromUtf8 replaces a broken sequence with a substitute character, so half a letter left
        // at the end would show up as a difference.
        QCOMPARE(QString::fromUtf8(c), cut);
    }

    void upperCase() {
        QCOMPARE(upperText(QStringLiteral("ооо Ромашка, ул. мира i")),
                 QStringLiteral("ООО РОМАШКА, УЛ. МИРА I"));
        QCOMPARE(upperUtf8("abc 12"), QByteArray("ABC 12"));
        // ё lies outside the run from а to я in Unicode and is a different distance from its
        // capital, so shifting that run alone would miss it.
        QCOMPARE(QString::fromUtf8(upperUtf8("ёлка")), QStringLiteral("ЁЛКА"));
    }

    // Two-digit years are read against the reference year 2026 that the test sets, giving a window
    // from 1976 to 2075: 76 means 1976 and 75 means 2075.
    void readingTimes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("iso");
        QTest::newRow("plain") << "05.01.26 13:45" << true << "2026-01-05T13:45";
        QTest::newRow("window start") << "01.01.76 00:00" << true << "1976-01-01T00:00";
        QTest::newRow("window end") << "31.12.75 23:59" << true << "2075-12-31T23:59";
        QTest::newRow("leap day") << "29.02.24 00:00" << true << "2024-02-29T00:00";
        QTest::newRow("no leap day") << "29.02.25 00:00" << false << "";
        QTest::newRow("hour 24") << "01.01.26 24:00" << false << "";
        QTest::newRow("minute 60") << "01.01.26 10:60" << false << "";
        QTest::newRow("four-digit year") << "01.01.2026 10" << false << "";
        QTest::newRow("letters") << "abc" << false << "";
        // With its trailing blank this text is 14 characters long, the same as a valid time, so a
        // check of the length alone would let it through.
        QTest::newRow("short hour") << "01.01.26 1:00 " << false << "";
    }
    void readingTimes() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QString, iso);
        // The reference year is shared by all of ReadingTime and decides the century, so it must
        // be set before the text is parsed.
        ReadingTime::setReferenceYear(2026);
        const auto m = ReadingTime::parseMinutes(text);
        QCOMPARE(m.has_value(), ok);
        if (!ok) return;
        QCOMPARE(ReadingTime::dateTimeOf(*m).toString(QStringLiteral("yyyy-MM-ddTHH:mm")), iso);
        QCOMPARE(ReadingTime::format(*m), text);
        // The date-time number of the file format: days since 30.12.1899.
        QCOMPARE(ReadingTime::toDays(*m),
                 double(QDate(1899, 12, 30).daysTo(ReadingTime::dateOf(*m))) + double(*m % 1440) / 1440.0);
    }
};

QTEST_GUILESS_MAIN(TextUtilTest)
#include "tst_textutil.moc"
