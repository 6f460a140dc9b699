// Late replies against trlsim --late over loopback TCP and pseudo-terminals: whichever command the meter
// answers late, and however late, no query ever returns a value that belongs to another field or another
// request, and the line comes back in step once the meter answers in time again.

#include "clock.h"
#include "meterlink.h"
#include "meterqueries.h"
#include "metersink.h"
#include "simprocess.h"

#include <QMutex>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <memory>

namespace {

// The waits of the test: a reply wait of 200 ms on both kinds of link (serial 50 + 10 x 15, TCP 100 + a
// read time-out of 100).
constexpr int kReplyWait = 200;

// What trlsim answers for device 1 (see its help): every value differs from every other.
QString archiveValue(char command, int index) {
    switch (command) {
    case 'T':
        return QString::number(1000 + index, 'f', 2);
    case 'Q':
        return QString::number(100.0 + index * 1.25, 'f', 2);
    default:
        return QString::number(index * 0.05, 'f', 2);
    }
}

// The queries of a meter command, back to back on one link, each checked against what its own requests
// must give. Runs on a thread of its own (the link's socket belongs to it).
class QueryRound {
public:
    QueryRound(const MeterConnection& c, QString folder) : m_c(c), m_folder(std::move(folder)) {}

    QStringList wrong;   // a query that succeeded with a value of another request
    QStringList missing; // a query that should have been answered and was not

    void run(const QString& lateCommand, int lateMs) {
        FixedClock clock(QDateTime(QDate(2024, 3, 10), QTime(12, 0)));
        MeterSink sink;
        MeterLink link(clock, sink);
        link.setProgramFolder(m_folder);
        LinkWaits waits;
        waits.com1 = 50;
        waits.com2 = 15;
        waits.tcp1 = 100;
        link.setWaits(waits);
        link.clocks().readTimeout = kReplyWait - waits.tcp1;
        if (!link.Connect(m_c)) {
            missing << "connect";
            return;
        }
        // Every kind of query after every other, so that a late reply has the chance to land anywhere.
        deviceInfo(link, false);
        currentValues(link, false);
        archive(link, 1714, false);
        identity(link, false);
        archive(link, 1713, false);
        deviceInfo(link, false);
        archive(link, 1690, false);
        currentValues(link, false);
        identity(link, false);
        // Once the late replies are in and the line has been quiet a while, every query without the late
        // command is answered again.
        QThread::msleep(ulong(lateMs + 5 * kReplyWait));
        const auto avoids = [&](const char* commands) {
            return !QString::fromLatin1(commands).contains(lateCommand);
        };
        if (avoids("N78")) deviceInfo(link, true);
        if (avoids("1034")) currentValues(link, true);
        if (avoids("N7")) identity(link, true);
        if (lateCommand.size() == 1 && avoids("TQq")) archive(link, 1650, true);
        link.Disconnect(m_c);
    }

private:
    void note(bool answered, bool mustAnswer, bool right, const QString& what) {
        if (answered && !right) wrong << what;
        if (!answered && mustAnswer) missing << what;
    }
    void deviceInfo(MeterLink& link, bool mustAnswer) {
        DeviceInfo d;
        const bool ok = QueryDeviceInfo(link, m_c, d);
        note(ok, mustAnswer, d.factoryNumber == "00012345" && d.diameter == "50" && d.address == "1",
             "device " + d.factoryNumber + ';' + d.diameter + ';' + d.address);
    }
    void currentValues(MeterLink& link, bool mustAnswer) {
        CurrentValues v;
        const bool ok = QueryCurrentValues(link, m_c, true, v);
        note(ok, mustAnswer,
             v.V == "100.50" && v.Vrev == "0.25" && v.operatingTime == "1234:45" && v.Q == "3.125",
             "current " + v.V + ';' + v.Vrev + ';' + v.operatingTime + ';' + v.Q);
    }
    void identity(MeterLink& link, bool mustAnswer) {
        MeterIdentity id;
        const bool ok = QueryMeterIdentity(link, m_c, id);
        note(ok, mustAnswer, id.factoryNumber == "00012345" && id.diameter == "50",
             "identity " + id.factoryNumber + ';' + id.diameter);
    }
    void archive(MeterLink& link, int index, bool mustAnswer) {
        const QDateTime at(QDate(2024, index / 744 + 1, index % 744 / 24 + 1), QTime(index % 24, 0));
        ArchiveRecord r;
        const bool ok = QueryArchiveRecord(link, m_c, at, r) == ArchiveReply::Read;
        note(ok, mustAnswer,
             r.operatingTime == archiveValue('T', index) && r.V == archiveValue('Q', index) &&
                 r.Vrev == archiveValue('q', index),
             QStringLiteral("archive %1: %2;%3;%4").arg(index).arg(r.operatingTime, r.V, r.Vrev));
    }

    MeterConnection m_c;
    QString m_folder;
};

const QStringList kCommands{"N", "7", "8", "F5", "T", "Q", "q", "0", "1", "3", "4"};

} // namespace

class TestLateReplies : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void noValueOfAnotherRequest_data();
    void noValueOfAnotherRequest();
};

void TestLateReplies::noValueOfAnotherRequest_data() {
    QTest::addColumn<bool>("serial");
    QTest::addColumn<int>("lateMs");
    for (bool serial : {false, true}) {
        const char* kind = serial ? "pty" : "tcp";
        // Just late enough to miss its exchange: the reply comes while the line waits to fall quiet.
        QTest::addRow("%s, after its wait", kind) << serial << kReplyWait + 100;
        // Later than the wait for quiet too: the reply comes while a later request waits for its own.
        QTest::addRow("%s, after the quiet", kind) << serial << 2 * kReplyWait + 100;
        // Later than two exchanges.
        QTest::addRow("%s, much later", kind) << serial << 4 * kReplyWait + 150;
    }
}

void TestLateReplies::noValueOfAnotherRequest() {
    QFETCH(bool, serial);
    QFETCH(int, lateMs);
    // One line per command, all at once: the waits are the test's time, not the machine's.
    QList<std::shared_ptr<QTemporaryDir>> dirs;
    QList<std::shared_ptr<SimProcess>> sims;
    QList<std::shared_ptr<QueryRound>> rounds;
    QList<QThread*> threads;
    for (const QString& command : kCommands) {
        auto dir = std::make_shared<QTemporaryDir>();
        auto sim = std::make_shared<SimProcess>();
        const QStringList late{"--late", command + ':' + QString::number(lateMs)};
        QVERIFY(serial ? sim->startPty(dir->path(), late) : sim->startTcp(late));
        const auto c = ParseConnection(serial ? QStringLiteral("COM1;;1;1") : sim->tcpText());
        QVERIFY(c);
        auto round = std::make_shared<QueryRound>(*c, dir->path());
        threads << QThread::create([round, command, lateMs] { round->run(command, lateMs); });
        dirs << dir;
        sims << sim;
        rounds << round;
    }
    for (QThread* t : threads)
        t->start();
    for (QThread* t : threads) {
        QVERIFY(t->wait(120000));
        delete t;
    }
    QStringList failures;
    for (int i = 0; i < kCommands.size(); ++i) {
        for (const QString& w : rounds[i]->wrong)
            failures << kCommands[i] + " late: wrong value, " + w;
        for (const QString& m : rounds[i]->missing)
            failures << kCommands[i] + " late: not answered, " + m;
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
}

QTEST_GUILESS_MAIN(TestLateReplies)
#include "tst_latereplies.moc"
