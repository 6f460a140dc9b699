// The fault campaign: an archive run over a line with one fault at a time. Each run must end within the
// bounds of its exchanges, write rows only for replies that counted (the simulator's documented values for
// the moment), name in the protocol what happened, and leave the link ready for the next run on a healthy
// line. The exchange-level effect of each fault is in tests/meter/tst_exchange.cpp.

#include "clock.h"
#include "importtables.h"
#include "pollsession.h"
#include "readingtime.h"
#include "simprocess.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

namespace {

enum class Link { Tcp, Pty, Modem };
enum class Action { None, Refuse, KillSimulatorAtSecondMoment };

const QDateTime kNow(QDate(2024, 3, 10), QTime(12, 30));
const QList<int> kHours = {10, 9, 8}; // 10.03.24 08:00..10:00, newest first

// What trlsim serves for device 1 at an hour of 10 March: V, Vrev and operating time.
QStringList documentedValues(int hour) {
    const int index = 2 * 744 + 9 * 24 + hour; // (month-1)*744 + (day-1)*24 + hour
    return {QString::number(100 + index * 1.25, 'f', 2), QString::number(index * 0.05, 'f', 2),
            QString::number(1000 + index, 'f', 2)};
}

struct Run {
    FixedClock clock{kNow};
    ImportTables tables{clock};
    MeterSession session{clock, tables};
    QList<MeterConnection> links;
    qint64 elapsedMs = 0;

    Run(const QString& connection, const QString& folder) {
        links = {*ParseConnection(connection)};
        session.link().setProgramFolder(folder);
    }
    bool start() {
        ArchivePeriod p;
        p.startDate = p.stopDate = kNow.date();
        p.startHour = 8;
        p.stopHour = 10;
        p.hourly = true;
        p.newAsk = true;
        QElapsedTimer t;
        t.start();
        const bool ok = session.ReadArchive(links, p, tables.archiveKeys());
        elapsedMs = t.elapsed();
        return ok;
    }
    QStringList messages() { return tables.protocol.messages(); }
    const TextTable& archive() { return tables.archive; }
};

// The longest a run may take: opening, every exchange it can have made, closing (ms).
qint64 runBound(Link link, int moments, const MeterLink::Clocks& clocks) {
    const LinkWaits w;
    qint64 exchange = 0, open = 0, close = 0;
    switch (link) {
    case Link::Tcp:
        exchange = w.tcp1 + 11 * qint64(clocks.readTimeout);
        open = clocks.connectTimeout;
        close = clocks.readTimeout;
        break;
    case Link::Pty:
        exchange = w.com1 + 10 * w.com2;
        break;
    case Link::Modem:
        exchange = w.modem1 + 10 * w.modem2;
        open = qint64(clocks.dialSlots) * clocks.dialSlot;
        close = 2 * 5 * (clocks.modemGuard + exchange) + clocks.modemReopenPause;
        break;
    }
    // Identity (two requests), then up to four per moment (select, T, Q, q).
    return open + (2 + 4 * qint64(moments)) * exchange + close;
}

bool startSim(SimProcess& sim, Link link, const QString& folder, const QStringList& args) {
    if (link == Link::Tcp) return sim.startTcp(args);
    return sim.startPty(folder, link == Link::Modem ? QStringList{"--modem"} + args : args);
}

QString connectionText(Link link, const SimProcess& sim) {
    switch (link) {
    case Link::Tcp:
        return sim.tcpText(1, true);
    case Link::Pty:
        return QStringLiteral("COM1;;1;1");
    case Link::Modem:
        return QStringLiteral("COM1;+7-922-555-0147;1;1");
    }
    return {};
}

} // namespace

Q_DECLARE_METATYPE(Link)
Q_DECLARE_METATYPE(Action)

class TestFaultCampaign : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ReadingTime::setReferenceYear(2024); }
    void faults_data();
    void faults();
};

void TestFaultCampaign::faults_data() {
    QTest::addColumn<Link>("link");
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QList<int>>("hours");        // the hours that must have a row
    QTest::addColumn<QStringList>("protocol");    // lines that must be in the protocol, in this order
    QTest::addColumn<QStringList>("notProtocol"); // lines that must not be there

    const QString noAnswer = "Ответ не получен";
    const QString silent = "Отсутствует связь с прибором учета";
    QTest::newRow("garbage before the start byte, serial")
        << Link::Pty << QStringList{"--garbage", "6"} << Action::None << kHours
        << QStringList{"Связь через COM порт установлена", "Связь с COM-портом разорвана"}
        << QStringList{noAnswer};
    QTest::newRow("replies split in pieces, tcp")
        << Link::Tcp << QStringList{"--split", "4"} << Action::None << kHours
        << QStringList{"Связь с сервером 127.0.0.1 установлена"} << QStringList{noAnswer};
    QTest::newRow("echo of every request, serial") << Link::Pty << QStringList{"--echo"} << Action::None
                                                   << kHours << QStringList{} << QStringList{noAnswer};
    QTest::newRow("echo of every request, tcp") << Link::Tcp << QStringList{"--echo"} << Action::None
                                                << kHours << QStringList{} << QStringList{noAnswer};
    // Replies later than the whole exchange: the factory number never comes in time.
    QTest::newRow("delay past the bounds, tcp")
        << Link::Tcp << QStringList{"--delay", "2500"} << Action::None << QList<int>{}
        << QStringList{silent, "Разрыв связи"} << QStringList{"Запрос часового архива"};
    QTest::newRow("delay past the bounds, serial")
        << Link::Pty << QStringList{"--delay", "400"} << Action::None << QList<int>{}
        << QStringList{silent, "Разрыв связи"} << QStringList{"Запрос часового архива"};
    QTest::newRow("missing hour") << Link::Tcp << QStringList{"--missing", "9"} << Action::None
                                  << QList<int>{10, 8}
                                  << QStringList{"Запрос показаний на момент 10.03.24 09:00", noAnswer,
                                                 "Запрос показаний на момент 10.03.24 08:00"}
                                  << QStringList{};
    // Identity (2) and the four requests of 10:00; the line goes with the next select.
    QTest::newRow("dropped after K requests, tcp")
        << Link::Tcp << QStringList{"--drop-after", "6"} << Action::None << QList<int>{10}
        << QStringList{"Запрос показаний на момент 10.03.24 09:00", noAnswer,
                       "Запрос показаний на момент 10.03.24 08:00", noAnswer}
        << QStringList{};
    QTest::newRow("server refusing") << Link::Tcp << QStringList{} << Action::Refuse << QList<int>{}
                                     << QStringList{"Связь с сервером 127.0.0.1 не установлена",
                                                    "Бездействие"}
                                     << QStringList{"Разрыв связи"};
    QTest::newRow("modem silent")
        << Link::Modem << QStringList{"--modem-silent"} << Action::None << QList<int>{}
        << QStringList{"Модемное соединение не установлено",
                       "Связь через COM порт с использованием модема не установлена", "Бездействие"}
        << QStringList{"Разрыв связи"};
    QTest::newRow("pseudo-terminal closed mid-run")
        << Link::Pty << QStringList{} << Action::KillSimulatorAtSecondMoment << QList<int>{10}
        << QStringList{"Запрос показаний на момент 10.03.24 09:00", noAnswer, "Связь с COM-портом разорвана",
                       "Бездействие"}
        << QStringList{};
}

void TestFaultCampaign::faults() {
    QFETCH(Link, link);
    QFETCH(QStringList, simArgs);
    QFETCH(Action, action);
    QFETCH(QList<int>, hours);
    QFETCH(QStringList, protocol);
    QFETCH(QStringList, notProtocol);

    QTemporaryDir dir;
    SimProcess sim;
    QString connection;
    if (action == Action::Refuse) {
        connection = QStringLiteral("TCP/IP;127.0.0.1:%1;1;1").arg(unusedLoopbackPort());
    } else {
        QVERIFY(startSim(sim, link, dir.path(), simArgs));
        connection = connectionText(link, sim);
    }
    Run run(connection, dir.path());
    if (action == Action::KillSimulatorAtSecondMoment) {
        run.tables.onProgress = [&](const RunProgress& p) {
            if (p.momentsDone == 1 && p.state == RunProgress::Running) {
                sim.proc.kill();
                sim.proc.waitForFinished(3000);
            }
        };
    }
    QVERIFY(run.start());
    run.tables.onProgress = nullptr;
    const QStringList m = run.messages();

    // Within the bounds of what it did, with slack for a loaded machine.
    const int requested = int(m.filter(QStringLiteral("Запрос показаний на момент")).size());
    const qint64 bound = runBound(link, requested, run.session.link().clocks());
    qInfo("run took %lld ms, bound %lld ms", run.elapsedMs, bound);
    QVERIFY2(run.elapsedMs <= bound + 5000 + bound / 2,
             qPrintable(QStringLiteral("%1 ms, bound %2 ms").arg(run.elapsedMs).arg(bound)));

    // Rows only for replies that counted, each with the values the meter keeps for its moment.
    QList<int> got;
    for (int r = 1; r < run.archive().rows(); ++r) {
        const QStringList row = run.archive().rowTexts(r);
        const int hour = row[3].mid(9, 2).toInt();
        got << hour;
        QCOMPARE(row[3], QStringLiteral("10.03.24 %1:00").arg(hour, 2, 10, QLatin1Char('0')));
        QCOMPARE(row.mid(1, 2), (QStringList{"00012345", "50"}));
        QCOMPARE(row.mid(4, 3), documentedValues(hour));
        QCOMPARE(row[8], DescribeConnection(*ParseConnection(connection)));
    }
    QCOMPARE(got, hours);

    // The protocol names what happened.
    qsizetype at = 0;
    for (const QString& line : protocol) {
        const qsizetype found = m.indexOf(line, at);
        QVERIFY2(found >= 0,
                 qPrintable(QStringLiteral("missing or out of order: ") + line + "\n" + m.join('\n')));
        at = found + 1;
    }
    for (const QString& line : notProtocol)
        QVERIFY2(!m.contains(line), qPrintable(line));
    QCOMPARE(m.last(), QStringLiteral("Бездействие"));
    QVERIFY(!run.session.link().serialOpen());
    QVERIFY(!run.session.link().tcpConnected());

    // The same session on a healthy line reads every hour.
    sim.stop();
    SimProcess healthy;
    QVERIFY(startSim(healthy, link, dir.path(), {}));
    run.links = {*ParseConnection(connectionText(link, healthy))};
    run.tables.protocol.clear();
    QVERIFY(run.start());
    QStringList hoursRead;
    for (int r = 1; r < run.archive().rows(); ++r) {
        const QStringList row = run.archive().rowTexts(r);
        QCOMPARE(row.mid(4, 3), documentedValues(row[3].mid(9, 2).toInt()));
        hoursRead << row[3];
    }
    QCOMPARE(hoursRead, (QStringList{"10.03.24 10:00", "10.03.24 09:00", "10.03.24 08:00"}));
    QVERIFY2(!run.messages().contains("Ответ не получен"), qPrintable(run.messages().join('\n')));
}

QTEST_GUILESS_MAIN(TestFaultCampaign)
#include "tst_faultcampaign.moc"
