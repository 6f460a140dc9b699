// Request texts, reply cleaning, archive addressing, hour conversion, wait settings and the client table.

#include "clock.h"
#include "importtables.h"
#include "linkwaits.h"
#include "meterlink.h"
#include "meterqueries.h"

#include <QTemporaryDir>
#include <QTest>

class TestMeterFrames : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void requestBytes_data();
    void requestBytes();
    void textToHexPairsAndClean();
    void archiveIndex_data();
    void archiveIndex();
    void hoursToHoursMinutes_data();
    void hoursToHoursMinutes();
    void missingArchiveValue_data();
    void missingArchiveValue();
    void dialString();
    void meterRows();
};

void TestMeterFrames::requestBytes_data() {
    QTest::addColumn<QString>("text");
    // The expected arrays are built from C strings, which end at the first zero byte, so a row
    // expecting a 0x00 byte would need an explicit length.
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("value request") << "80 FA 4E" << QByteArray("\x80\xFA\x4E");
    // The first byte is 0x7F plus the device number: 0x7F + 31 = 0x9E, and device 0 gives 0x7F.
    // The last byte is the character's code, 0x4E for 'N'.
    QTest::newRow("device 31") << ValueRequest(31, 'N') << QByteArray("\x9E\xFA\x4E");
    QTest::newRow("device 0") << ValueRequest(0, '7') << QByteArray("\x7F\xFA\x37");
    // An empty field between two spaces stops the conversion, while an unreadable field, as in the
    // next row, is passed over and the rest is kept.
    QTest::newRow("two spaces end it") << "80  FA 4E" << QByteArray("\x80");
    QTest::newRow("bad field skipped") << "80 ZZ 4E" << QByteArray("\x80\x4E");
    // A leading dollar is accepted before the hex digits, and 1FF is cut to its low byte FF.
    QTest::newRow("dollar and low bits") << "$41 1FF" << QByteArray("\x41\xFF");
    QTest::newRow("one field") << "0D" << QByteArray("\x0D");
    QTest::newRow("empty") << "" << QByteArray();
}

void TestMeterFrames::requestBytes() {
    QFETCH(QString, text);
    QTEST(RequestBytes(text), "bytes");
}

void TestMeterFrames::textToHexPairsAndClean() {
    QCOMPARE(TextToHexPairs(QStringLiteral("ATH")), QStringLiteral("41 54 48"));
    QCOMPARE(TextToHexPairs(QString()), QString());
    QCOMPARE(CleanReply(QStringLiteral("\x01  123.45")), QStringLiteral("123.45"));
}

// The index counts hours as if each month had 31 days: ((month - 1) * 31 + day - 1) * 24 + hour.
// For 15 March 14:00 that is (62 + 14) * 24 + 14 = 1838. The year plays no part, and 1 March
// starts at 1488 in leap and common years alike. The text is the index padded to four digits, each
// sent as its character code: 5 becomes 0005, then 30 30 30 35.
void TestMeterFrames::archiveIndex_data() {
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::newRow("1 Jan 05:00") << QDateTime(QDate(2024, 1, 1), QTime(5, 0)) << 5 << "30 30 30 35";
    QTest::newRow("15 Mar 14:00") << QDateTime(QDate(2023, 3, 15), QTime(14, 0)) << 1838 << "31 38 33 38";
    QTest::newRow("29 Feb 12:00") << QDateTime(QDate(2024, 2, 29), QTime(12, 0)) << 1428 << "31 34 32 38";
    QTest::newRow("1 Mar 00:00") << QDateTime(QDate(2024, 3, 1), QTime(0, 0)) << 1488 << "31 34 38 38";
    QTest::newRow("31 Dec 23:00") << QDateTime(QDate(2023, 12, 31), QTime(23, 0)) << 8927 << "38 39 32 37";
}

void TestMeterFrames::archiveIndex() {
    QFETCH(QDateTime, moment);
    QTEST(ArchiveIndex(moment), "index");
    QTEST(ArchiveIndexText(moment), "text");
}

void TestMeterFrames::hoursToHoursMinutes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    QTest::newRow("half") << "12.5"
                          << "12:30";
    QTest::newRow("two-digit minutes") << "7.05"
                                       << "7:03";
    // 0.999 of an hour is 59.94 minutes, which rounds to 60 and must carry into the hour instead
    // of showing 3:60.
    QTest::newRow("sixty carried") << "3.999"
                                   << "4:00";
    QTest::newRow("quarter") << "1234.75"
                             << "1234:45";
    QTest::newRow("comma") << "2,25"
                           << "2:15";
    QTest::newRow("whole") << "8"
                           << "8:00";
    // Text that isn't a number comes back unchanged, so the original reply stays visible.
    QTest::newRow("not a number") << "12.3x"
                                  << "12.3x";
    QTest::newRow("empty") << ""
                           << "";
}

void TestMeterFrames::hoursToHoursMinutes() {
    QFETCH(QString, text);
    QTEST(HoursToHoursMinutes(text), "result");
}

void TestMeterFrames::missingArchiveValue_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("missing");
    QTest::newRow("empty") << "" << true;
    QTest::newRow("0.00") << "0.00" << true;
    QTest::newRow("000.00") << "000.00" << true;
    QTest::newRow("0") << "0" << true;
    // This reading and the next contain "0.00" inside them, so the test has to judge the whole
    // reply; a substring search would throw real values away.
    QTest::newRow("100.00 is a reading") << "100.00" << false;
    QTest::newRow("20.005 is a reading") << "20.005" << false;
    QTest::newRow("partial frame") << "12" << false;
}

void TestMeterFrames::missingArchiveValue() {
    QFETCH(QString, reply);
    QTEST(IsMissingArchiveValue(reply), "missing");
}

void TestMeterFrames::dialString() {
    QCOMPARE(DialString(QStringLiteral("+7-922-555-0147")), QStringLiteral("+79225550147"));
    QCOMPARE(DialString(QStringLiteral("9w123,#*")), QStringLiteral("9w123,#*"));
    // A forbidden character refuses the whole number instead of being dropped like the hyphens. A
    // semicolon or carriage return could otherwise end the dial command early.
    QCOMPARE(DialString(QStringLiteral("123;ATZ")), std::nullopt);
    QCOMPARE(DialString(QStringLiteral("12\r3")), std::nullopt);
    // Nothing is left once the hyphens are removed, and an empty number is refused too.
    QCOMPARE(DialString(QStringLiteral("---")), std::nullopt);
}

void TestMeterFrames::meterRows() {
    FixedClock clock(QDateTime(QDate(2024, 3, 10), QTime(12, 0)));
    ImportTables t(clock);
    // Row 0 holds the headings, and cell() takes the column first, then the row.
    QCOMPARE(t.archive.rowTexts(0).size(), 9);
    QCOMPARE(t.archive.cell(8, 0), QStringLiteral("Параметры соединения"));
    QCOMPARE(t.current.cell(0, 4), QStringLiteral("Время наработки, ч:мин"));
    AddMeterRow(t.clients, QStringLiteral("00012345"), QStringLiteral("50"));
    // The serial number alone is the key: this repeat adds no row, and the first value, 50, stays.
    // The trailing space in the next call makes a different key, so two meters plus the heading
    // give three rows.
    AddMeterRow(t.clients, QStringLiteral("00012345"), QStringLiteral("80"));
    AddMeterRow(t.clients, QStringLiteral("00012345 "), QStringLiteral("80")); // exact comparison
    QCOMPARE(t.clients.rows(), 3);
    QCOMPARE(t.clients.rowTexts(1), (QStringList{"Н.Д.", "Н.Д.", "00012345", "50"}));
    QVERIFY(IsMeterListed(t.clients, QStringLiteral("00012345")));
    QVERIFY(!IsMeterListed(t.clients, QStringLiteral("0001234")));
    AddMeterRow(t.clients, QString(300, u'9'), QString(300, u'8'));
    // Row 3 is the meter just added; its 300 characters are cut to 255.
    QCOMPARE(t.clients.cell(2, 3).size(), 255);
    t.current.setCell(1, 2, QStringLiteral("5"));
    t.ClearValueTables();
    QCOMPARE(t.current.cell(1, 2), QString());
    // Clearing removes the client rows as well, leaving only the heading.
    QCOMPARE(t.clients.rows(), 1);
}

QTEST_GUILESS_MAIN(TestMeterFrames)
#include "tst_meterframes.moc"
