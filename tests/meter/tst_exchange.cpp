// Exchanges over real loopback TCP and real pseudo-terminals against trlsim, with its line faults.

#include "clock.h"
#include "meterlink.h"
#include "meterqueries.h"
#include "metersink.h"
#include "simprocess.h"

#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

// A line that never falls silent: every look finds more bytes (a flood of one character, no start byte).
// It records the largest piece anyone asked for, which is what a reader would hold in memory.
class FloodLine : public MeterLine {
public:
    explicit FloodLine(char fill) : m_fill(fill) {}
    static constexpr qint64 kPending = 64 * 1024 * 1024;
    qint64 largestAsk = 0, taken = 0, now = 0;

    bool isUp() override { return true; }
    qint64 bytesAvailable() override { return kPending; }
    QByteArray peek(qint64 n) override { return piece(n); }
    QByteArray read(qint64 n) override {
        taken += qMin(n, kPending);
        return piece(n);
    }
    void write(const QByteArray&) override {}
    bool waitForBytes(int ms) override {
        now += qMax(1, ms);
        return true;
    }
    qint64 elapsed() override { return now; }

private:
    QByteArray piece(qint64 n) {
        largestAsk = qMax(largestAsk, n);
        return QByteArray(int(qMin(n, kPending)), m_fill);
    }
    char m_fill;
};

// A meter that answers each request at once with the next scripted reply.
class ReplyLine : public MeterLine {
public:
    QList<QByteArray> replies;
    QByteArray buffer;
    qint64 now = 0;

    bool isUp() override { return true; }
    qint64 bytesAvailable() override { return buffer.size(); }
    QByteArray peek(qint64 n) override { return buffer.left(n); }
    QByteArray read(qint64 n) override {
        const QByteArray out = buffer.left(n);
        buffer.remove(0, out.size());
        return out;
    }
    void write(const QByteArray&) override {
        if (!replies.isEmpty()) buffer += replies.takeFirst();
    }
    bool waitForBytes(int ms) override {
        if (!buffer.isEmpty()) return true;
        now += ms;
        return false;
    }
    qint64 elapsed() override { return now; }
};

QByteArray reply(const char* text) {
    return QByteArray("\x01") + QByteArray(text).rightJustified(8, ' ');
}

} // namespace

class TestExchange : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void faults_data();
    void faults();
    void silentTcpPeerAndClosedLink();
    void floodingLine_data();
    void floodingLine();
    void numericQueriesRefuseOtherText_data();
    void numericQueriesRefuseOtherText();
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
        // Twelve bytes before the start byte: serial still searches for it; TCP looks for it among the first
        // ten and, not finding it, takes nothing (the next eight bytes would be a value never sent).
        row("long garbage") << serial << QStringList{"--garbage", "12"} << n << 0
                            << QStringList{serial ? "00012345" : ""};
        row("echo of the request") << serial << QStringList{"--echo"} << n << 0 << QStringList{"00012345"};
        // Without a start byte nothing tells a reply from line noise: no answer on either link.
        row("no start byte") << serial << QStringList{"--no-start"} << n << 0 << QStringList{""};
        // A late reply is thrown away before the next request, never read as its reply.
        row("leftover of an earlier reply") << serial << QStringList{"--delay", "1500"}
                                            << QList<char>{'N', '7'} << 1600 << QStringList{"", ""};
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
    MeterSink sink;
    MeterLink link(clock, sink);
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
    MeterSink sink;
    MeterLink link(clock, sink);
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

void TestExchange::floodingLine_data() {
    QTest::addColumn<bool>("serial");
    QTest::addColumn<char>("fill");
    QTest::newRow("serial ones") << true << '1';
    QTest::newRow("serial letters") << true << 'x';
    QTest::newRow("tcp ones") << false << '1';
    QTest::newRow("tcp letters") << false << 'x';
}

void TestExchange::floodingLine() {
    QFETCH(bool, serial);
    QFETCH(char, fill);
    FixedClock clock(QDateTime(QDate(2024, 3, 10), QTime(12, 0)));
    MeterSink sink;
    MeterLink link(clock, sink);
    FloodLine line(fill);
    link.setLines(&line, &line);
    MeterConnection c;
    (serial ? c.IsSerial : c.IsTcp) = true;
    c.DeviceNumber = 1;
    // A flood without a start byte is no reply: no identity "xxxxxxxx", no readings "11111111".
    MeterIdentity id;
    QVERIFY(!QueryMeterIdentity(link, c, id));
    ArchiveRecord rec;
    QVERIFY(QueryArchiveRecord(link, c, QDateTime(QDate(2024, 3, 10), QTime(10, 0)), rec) !=
            ArchiveReply::Read);
    // Memory: nobody asks the line for more than a small window at a time, and an exchange stops taking
    // bytes after a bounded amount however long the flood goes on.
    QVERIFY2(line.largestAsk <= 4096, qPrintable(QString::number(line.largestAsk)));
    QVERIFY2(line.taken <= 6 * 128 * 1024, qPrintable(QString::number(line.taken)));
}

void TestExchange::numericQueriesRefuseOtherText_data() {
    QTest::addColumn<int>("query");
    QTest::addColumn<QList<QByteArray>>("replies");
    QTest::addColumn<bool>("answered");
    // Archive hour: select, T, Q (a meter without reverse flow).
    QTest::newRow("archive hour") << 0 << QList<QByteArray>{reply("1714"), reply("2714.00"), reply("2242.50")}
                                  << true;
    QTest::newRow("archive T not a number")
        << 0 << QList<QByteArray>{reply("1714"), reply("27a4.00"), reply("2242.50")} << false;
    QTest::newRow("archive Q not a number")
        << 0 << QList<QByteArray>{reply("1714"), reply("2714.00"), reply("--")} << false;
    // Current values: V, operating hours, Q.
    QTest::newRow("current values") << 1
                                    << QList<QByteArray>{reply("100.50"), reply("1234.75"), reply("3.125")}
                                    << true;
    QTest::newRow("current V not a number")
        << 1 << QList<QByteArray>{reply("1OO.50"), reply("1234.75"), reply("3.125")} << false;
    QTest::newRow("current Q not a number")
        << 1 << QList<QByteArray>{reply("100.50"), reply("1234.75"), reply("3,1,25")} << false;
    // Identity: factory number (any text), diameter (a number).
    QTest::newRow("identity") << 2 << QList<QByteArray>{reply("A0012345"), reply("50.0")} << true;
    QTest::newRow("identity diameter not a number")
        << 2 << QList<QByteArray>{reply("00012345"), reply("5O")} << false;
}

void TestExchange::numericQueriesRefuseOtherText() {
    QFETCH(int, query);
    QFETCH(QList<QByteArray>, replies);
    FixedClock clock(QDateTime(QDate(2024, 3, 10), QTime(12, 0)));
    MeterSink sink;
    MeterLink link(clock, sink);
    ReplyLine line;
    line.replies = replies;
    link.setLines(&line, &line);
    MeterConnection c;
    c.IsTcp = true;
    c.DeviceNumber = 1;
    bool answered = false;
    if (query == 0) {
        ArchiveRecord rec;
        answered = QueryArchiveRecord(link, c, QDateTime(QDate(2024, 3, 10), QTime(10, 0)), rec) ==
                   ArchiveReply::Read;
    } else if (query == 1) {
        CurrentValues v;
        answered = QueryCurrentValues(link, c, false, v);
    } else {
        MeterIdentity id;
        answered = QueryMeterIdentity(link, c, id);
    }
    QTEST(answered, "answered");
}

QTEST_GUILESS_MAIN(TestExchange)
#include "tst_exchange.moc"
