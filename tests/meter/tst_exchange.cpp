// Exchanges over real loopback TCP and real pseudo-terminals against trlsim, with its line faults.

#include "clock.h"
#include "meterlink.h"
#include "meterqueries.h"
#include "protocollog.h"
#include "pump.h"
#include "simprocess.h"

#include <QTemporaryDir>
#include <QTest>
#include <QThread>

class TestExchange : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void faults_data();
    void faults();
    void silentTcpPeerAndClosedLink();
};

void TestExchange::faults_data() {
    QTest::addColumn<bool>("serial");
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QList<char>>("commands");
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<QStringList>("replies");

    const QList<char> n = {'N'};
    for (bool serial : {true, false}) {
        const char* kind = serial ? "serial " : "tcp ";
        auto row = [&](const char* name) -> QTestData& {
            return QTest::newRow((QByteArray(kind) + name).constData());
        };
        row("plain") << serial << QStringList{} << n << 0 << QStringList{"00012345"};
        row("reply in three pieces") << serial << QStringList{"--split", "3"} << n << 0
                                     << QStringList{"00012345"};
        // A slow trickle: serial looks run out before the reply is in and give the partial text (it counts
        // as an answer); TCP reads the eight characters with a read time-out each and gets all of them.
        row("slow trickle") << serial << QStringList{"--split", "3", "--split-gap", "400"} << n << 0
                            << QStringList{serial ? "00" : "00012345"};
        row("bytes before the start byte")
            << serial << QStringList{"--garbage", "5"} << n << 0 << QStringList{"00012345"};
        // Twelve bytes before the start byte: serial still searches for it, TCP drops ten and takes the
        // next eight as they are.
        row("long garbage") << serial << QStringList{"--garbage", "12"} << n << 0
                            << QStringList{serial ? "00012345" : "yz00012"};
        row("echo of the request") << serial << QStringList{"--echo"} << n << 0 << QStringList{"00012345"};
        // Eight characters without a start byte: serial takes them, TCP finds no start byte and times out.
        row("no start byte") << serial << QStringList{"--no-start"} << n << 0
                             << QStringList{serial ? "00012345" : ""};
        // A late reply is read as the reply to the next request.
        row("leftover of an earlier reply") << serial << QStringList{"--delay", "1500"}
                                            << QList<char>{'N', '7'} << 1600 << QStringList{"", "00012345"};
        row("absent device") << serial << QStringList{"--meter", "dev=3"} << n << 0 << QStringList{""};
    }
}

void TestExchange::faults() {
    QFETCH(bool, serial);
    QFETCH(QStringList, simArgs);
    QFETCH(QList<char>, commands);
    QFETCH(int, pauseMs);
    QFETCH(QStringList, replies);

    QTemporaryDir dir;
    SimProcess sim;
    QVERIFY(serial ? sim.startPty(dir.path(), simArgs) : sim.startTcp(simArgs));
    FixedClock clock(QDateTime(QDate(2024, 3, 10), QTime(12, 0)));
    ProtocolLog log(clock);
    Pump pump;
    MeterLink link(log, pump, pump);
    link.setProgramFolder(dir.path());
    const auto c = ParseConnection(serial ? QStringLiteral("COM1;;1;1") : sim.tcpText());
    QVERIFY(c);
    QVERIFY(link.Connect(*c));
    QStringList got;
    for (char cmd : commands) {
        got << link.exchange(*c, ValueRequest(1, cmd));
        if (pauseMs) QThread::msleep(ulong(pauseMs));
    }
    QCOMPARE(got, replies);
    link.Disconnect(*c);
}

void TestExchange::silentTcpPeerAndClosedLink() {
    // A server that accepts and never answers: the exchange gives nothing after its bound.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    FixedClock clock(QDateTime(QDate(2024, 3, 10), QTime(12, 0)));
    ProtocolLog log(clock);
    Pump pump;
    MeterLink link(log, pump, pump);
    const auto c = ParseConnection(QStringLiteral("TCP/IP;127.0.0.1:%1;1;0").arg(server.serverPort()));
    QVERIFY(link.Connect(*c));
    QVERIFY(server.waitForNewConnection(1000));
    QCOMPARE(link.exchange(*c, ValueRequest(1, 'N')), QString());
    // The server goes away: the exchange ends at once with nothing.
    delete server.nextPendingConnection();
    server.close();
    QTest::qWait(100);
    QCOMPARE(link.exchange(*c, ValueRequest(1, 'N')), QString());
    link.Disconnect(*c);
    // Sending on a closed link is harmless.
    QCOMPARE(link.exchange(*c, ValueRequest(1, 'N')), QString());
}

QTEST_GUILESS_MAIN(TestExchange)
#include "tst_exchange.moc"
