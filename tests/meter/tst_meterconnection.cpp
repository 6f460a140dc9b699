/*
 * Checks the text form of a meter connection in both directions: semicolon-separated text is
 * parsed into a record, and the record is written back as compact text. The _data slots fill
 * tables that Qt Test feeds row by row to the slot of the same base name. Accepted rows compare
 * the parsed fields, then the description, then the result of parsing that description again.
 * Refused rows look for the offending piece of text in the error message.
 */
#include "meterconnection.h"

#include <QTest>

class TestMeterConnection : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void conversionErrors_data();
    void conversionErrors();
    void describeNeitherKind();
};

void TestMeterConnection::parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("serial");
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<int>("tcpPort");
    QTest::addColumn<int>("device");
    QTest::addColumn<bool>("reverse");
    QTest::addColumn<QString>("described");

    QTest::newRow("direct") << "COM3;;2;1" << true << false << "com3"
                            << ""
                            << "" << 0 << 2 << true << "com3;;2;1";
    QTest::newRow("tcp") << "TCP/IP;10.0.0.5:4001;7;0" << false << true << ""
                         << ""
                         << "10.0.0.5" << 4001 << 7 << false << "TCP/IP;10.0.0.5:4001;7;0";
    // A phone in the second field makes this a modem link. The fourth field is absent, which reads
    // as no reverse flow and is written back as an explicit 0.
    QTest::newRow("built-in default") << "COM1;+7-922-555-0147;1" << true << false << "com1"
                                      << "+7-922-555-0147"
                                      << "" << 0 << 1 << false << "com1;+7-922-555-0147;1;0";
    // Spaces inside the port name go too, so " com 12 " becomes com12, and a phone of one space
    // counts as empty. The word in the last field reads as true and is described as 1.
    QTest::newRow("spaces and words") << " com 12 ; ; 31 ; Да" << true << false << "com12"
                                      << ""
                                      << "" << 0 << 31 << true << "com12;;31;1";
    QTest::newRow("word no") << "tcp/ip;127.0.0.1:5555;1;Нет" << false << true << ""
                             << ""
                             << "127.0.0.1" << 5555 << 1 << false << "TCP/IP;127.0.0.1:5555;1;0";
    // 257 is 0x101, whose low byte is 1, so the number wraps instead of being refused.
    QTest::newRow("device keeps low 8 bits") << "com2;;257;0" << true << false << "com2"
                                             << ""
                                             << "" << 0 << 1 << false << "com2;;1;0";
    // The low byte of -1 is 0xFF, hence 255.
    QTest::newRow("negative device") << "com2;;-1" << true << false << "com2"
                                     << ""
                                     << "" << 0 << 255 << false << "com2;;255;0";
}

void TestMeterConnection::parse() {
    QFETCH(QString, text);
    QFETCH(QString, phone);
    QString error;
    const auto c = ParseConnection(text, &error);
    QVERIFY2(c.has_value(), qPrintable(error));
    QTEST(c->IsSerial, "serial");
    QTEST(c->IsTcp, "tcp");
    QTEST(c->ComPort, "port");
    QCOMPARE(c->Phone, phone);
    QCOMPARE(c->ViaModem, !phone.isEmpty());
    QTEST(c->IpAddress, "ip");
    // The cast matches the int column, because QTEST compares values of one type.
    QTEST(int(c->TcpPort), "tcpPort");
    QTEST(int(c->DeviceNumber), "device");
    QTEST(c->Reverse, "reverse");
    QTEST(DescribeConnection(*c), "described");
    // The compact text reads back to the same record.
    QCOMPARE(ParseConnection(DescribeConnection(*c)), c);
}

// A device number or port that is not a whole number is refused with a message naming the text.
void TestMeterConnection::conversionErrors_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("culprit");
    QTest::newRow("device letters") << "com1;;x1;0"
                                    << "x1";
    QTest::newRow("device missing") << "com1;;;0"
                                    << "";
    // With no semicolon the whole text is taken as the device number, so the message quotes all of
    // it.
    QTest::newRow("no separator") << "com1"
                                  << "com1";
    QTest::newRow("port letters") << "TCP/IP;127.0.0.1:55a;1;0"
                                  << "55a";
    // Without a colon the address itself is tried as the port and gets quoted.
    QTest::newRow("port missing") << "TCP/IP;127.0.0.1;1;0"
                                  << "127.0.0.1";
    QTest::newRow("port too big") << "TCP/IP;127.0.0.1:99999999999;1;0"
                                  << "99999999999";
}

void TestMeterConnection::conversionErrors() {
    QFETCH(QString, text);
    QFETCH(QString, culprit);
    QString error;
    QVERIFY(!ParseConnection(text, &error).has_value());
    // The quotes are part of the match: for a missing device the message must contain an empty
    // pair "", not merely any text.
    QVERIFY2(error.contains(u'"' + culprit + u'"'), qPrintable(error));
}

// An unknown first field still parses, with both kind flags false; only the description, left
// empty, shows that the record is unusable.
void TestMeterConnection::describeNeitherKind() {
    const auto c = ParseConnection(QStringLiteral("modbus;1;2;1"));
    QVERIFY(c.has_value());
    QVERIFY(!c->IsSerial && !c->IsTcp);
    QCOMPARE(DescribeConnection(*c), QString());
}

QTEST_GUILESS_MAIN(TestMeterConnection)
#include "tst_meterconnection.moc"
