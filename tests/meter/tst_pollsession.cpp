// Poll sessions and archive runs against trlsim over loopback TCP and pseudo-terminals.

#include "clock.h"
#include "importtables.h"
#include "meterrun.h"
#include "pollsession.h"
#include "readingtime.h"
#include "simprocess.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>

namespace {

const char* resultName(LinkResult r) {
    switch (r) {
    case LinkResult::Read:
        return "read";
    case LinkResult::Refused:
        return "refused";
    case LinkResult::NotConnected:
        return "not connected";
    case LinkResult::Silent:
        return "silent";
    case LinkResult::Dropped:
        return "dropped";
    case LinkResult::Stopped:
        return "stopped";
    }
    return "?";
}

// The import window's tables, with how each link ended ("index: result").
struct Tables : ImportTables {
    using ImportTables::ImportTables;
    QStringList results;
    void linkEnded(int index, LinkResult r) override {
        results << QString::number(index) + QStringLiteral(": ") + QString::fromLatin1(resultName(r));
    }
};

// The engine with the import window's tables as its sink, called on the test's thread.
struct Fixture {
    FixedClock clock{QDateTime(QDate(2024, 3, 10), QTime(12, 30))};
    Tables tables{clock};
    MeterSession session{clock, tables};
    QList<MeterConnection> links;

    explicit Fixture(const QStringList& conns, const QString& folder = QString()) {
        for (const QString& c : conns)
            links << *ParseConnection(c);
        session.link().setProgramFolder(folder);
    }
    QStringList messages() const { return tables.protocol.messages(); }
    QStringList rowsOf(int col) {
        QStringList out;
        for (int r = 1; r < tables.archive.rows(); ++r)
            out << tables.archive.cell(col, r);
        return out;
    }
    bool readArchive(const ArchivePeriod& p) { return session.ReadArchive(links, p, tables.archiveKeys()); }
    // Reply waits of 200 ms on both kinds of link, so that silence costs the test little time.
    void shortWaits() {
        LinkWaits w;
        w.com1 = 50;
        w.com2 = 15;
        w.tcp1 = 100;
        session.link().setWaits(w);
        session.link().clocks().readTimeout = 100;
    }
};

// Protocol lines of an engine on its own thread, read by the test's thread.
class LockedLines : public MeterSink {
public:
    void protocolLine(const QString& line) override {
        QMutexLocker lock(&m_mutex);
        m_lines << line.mid(line.indexOf(QStringLiteral(": ")) + 2);
    }
    QStringList lines() {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }

private:
    QMutex m_mutex;
    QStringList m_lines;
};

ArchivePeriod period(const QString& from, const QString& to, bool hourly) {
    const QDateTime f = ReadingTime::dateTimeOf(*ReadingTime::parseMinutes(from));
    const QDateTime t = ReadingTime::dateTimeOf(*ReadingTime::parseMinutes(to));
    ArchivePeriod p;
    p.startDate = f.date();
    p.startHour = f.time().hour();
    p.stopDate = t.date();
    p.stopHour = t.time().hour();
    p.hourly = hourly;
    return p;
}

} // namespace

class TestPollSession : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ReadingTime::setReferenceYear(2024); }
    void dailyArchiveTakesLatestRecordedHour();
    void hourlyArchiveKeepsReadingsThatLookLikeZero();
    void fullProtocolAndPeriodCutAtCurrentHour();
    void failingLinksAndDroppedConnection();
    void silentLineEndsTheLink_data();
    void silentLineEndsTheLink();
    void eachLinkEndsWithAResult();
    void stopEndsTheRunAfterTheCurrentMoment();
    void currentValuesAndDeviceInfo();
    void validateConnection_data();
    void validateConnection();
    void rereadArchiveRow();
    void elapsedText_data();
    void elapsedText();
    void modemDialogue();
    void modemFailures();
    void serialPortDisappears();
    void stopAbandonsSilentDial();
};

void TestPollSession::dailyArchiveTakesLatestRecordedHour() {
    SimProcess sim;
    QVERIFY(sim.startTcp({"--missing", "22,23"}));
    Fixture f({sim.tcpText()});
    QVERIFY(f.readArchive(period("08.03.24 05:00", "09.03.24 23:00", false)));
    QCOMPARE(f.rowsOf(3), (QStringList{"09.03.24 21:00", "08.03.24 21:00"}));
    // 9 March 21:00 is hour index 1701.
    QCOMPARE(f.tables.archive.rowTexts(1), (QStringList{"1", "00012345", "50", "09.03.24 21:00", "2226.25",
                                                        "85.05", "2701.00", "", sim.tcpText()}));
    const QStringList m = f.messages();
    const qsizetype at = m.indexOf("Запрос показаний на момент 09.03.24 23:00");
    QVERIFY(at > 0);
    QCOMPARE(m.mid(at, 5), (QStringList{"Запрос показаний на момент 09.03.24 23:00", "Ответ не получен",
                                        "Запрос показаний на момент 09.03.24 22:00", "Ответ не получен",
                                        "Запрос показаний на момент 09.03.24 21:00"}));
    QCOMPARE(f.tables.clients.rowTexts(1), (QStringList{"Н.Д.", "Н.Д.", "00012345", "50"}));

    // The same period again: every moment already read is skipped, and a skipped moment ends its day.
    QVERIFY(f.readArchive(period("08.03.24 05:00", "09.03.24 23:00", false)));
    QCOMPARE(f.messages().count("Дублирующий запрос пропущен"), 2);
    QCOMPARE(f.tables.archive.rows(), 3);
    QCOMPARE(f.tables.clients.rows(), 2);
}

void TestPollSession::hourlyArchiveKeepsReadingsThatLookLikeZero() {
    SimProcess sim;
    QVERIFY(sim.startTcp({"--missing", "01-01-01"}));
    Fixture f({sim.tcpText(1, false)});
    f.tables.archive.setRowCount(2); // a row from before: numbers go on from it
    QVERIFY(f.readArchive(period("01.01.24 00:00", "01.01.24 02:00", true)));
    QCOMPARE(f.rowsOf(3), (QStringList{"", "01.01.24 02:00", "01.01.24 00:00"}));
    QCOMPARE(f.rowsOf(0), (QStringList{"", "2", "3"}));
    // Hour index 0 of device 1 reads V 100.00 and T 1000.00: real readings, not missing hours.
    QCOMPARE(f.tables.archive.rowTexts(3).mid(4, 3), (QStringList{"100.00", "0", "1000.00"}));
    QCOMPARE(f.messages().count("Ответ не получен"), 1);
    const QStringList lines = sim.requestLines();
    QCOMPARE(lines.filter("cmd T").size(), 3); // one request per hour, the missing one not retried
    QCOMPARE(lines.filter("cmd q").size(), 0); // no reverse flow asked of a meter without it
}

void TestPollSession::fullProtocolAndPeriodCutAtCurrentHour() {
    SimProcess sim;
    QVERIFY(sim.startTcp());
    const QString conn = sim.tcpText(1, false);
    Fixture f({conn});
    QVERIFY(f.readArchive(period("10.03.24 11:00", "11.03.24 05:00", true)));
    QStringList m = f.messages();
    const qsizetype elapsed = m.indexOf(QRegularExpression("^Чтение данных завершенно \\(t=.*\\)$"));
    QVERIFY(elapsed > 0);
    m[elapsed] = "elapsed";
    QCOMPARE(m, (QStringList{"Получен список соединений (всего 1):", "1: " + conn, "Установка соединения",
                             "Параметры соединения: " + conn, "Связь с сервером 127.0.0.1 установлена",
                             "Запрос часового архива", "Запрос показаний на момент 10.03.24 12:00",
                             "Запрос показаний на момент 10.03.24 11:00", "elapsed", "Разрыв связи",
                             "Связь с сервером разорвана", "Бездействие"}));
}

void TestPollSession::failingLinksAndDroppedConnection() {
    SimProcess dropping, absent;
    QVERIFY(dropping.startTcp({"--drop-after", "5"}));
    QVERIFY(absent.startTcp({"--meter", "dev=4"}));
    const QString refused = QStringLiteral("TCP/IP;127.0.0.1:%1;1;0").arg(unusedLoopbackPort());
    Fixture f({refused, dropping.tcpText(1, false), absent.tcpText(1, false)});
    QVERIFY(f.readArchive(period("10.03.24 08:00", "10.03.24 10:00", true)));
    const QStringList m = f.messages();
    QVERIFY(m.contains("Связь с сервером 127.0.0.1 не установлена"));
    // Identity, select, T and Q of the first hour make five requests; then the line drops.
    QCOMPARE(f.rowsOf(3), (QStringList{"10.03.24 10:00"}));
    QCOMPARE(m.count("Ответ не получен"), 2);
    const qsizetype silent = m.indexOf("Отсутствует связь с прибором учета");
    QVERIFY(silent > 0);
    QVERIFY(m[silent + 1].startsWith("Чтение данных завершенно (t="));
    QCOMPARE(m.last(), QStringLiteral("Бездействие"));
}

void TestPollSession::silentLineEndsTheLink_data() {
    QTest::addColumn<bool>("serial");
    QTest::addColumn<bool>("hourly");
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QStringList>("moments"); // read from the first link
    QTest::addColumn<int>("unanswered");
    QTest::addColumn<QString>("result");
    // Identity (2 requests) and two hours (select, T, Q), then silence: three selects and the link is given
    // up, without asking T, Q or q of a silent hour.
    QTest::newRow("tcp, hourly") << false << true << QStringList{"--silent-after", "8"}
                                 << QStringList{"10.03.24 10:00", "10.03.24 09:00"} << 3 << "silent";
    // A day's tries stop at the third silent hour.
    QTest::newRow("pty, daily") << true << false << QStringList{"--silent-after", "5"}
                                << QStringList{"10.03.24 10:00"} << 3 << "silent";
    // "0.00" is an answer: a day with no record at any hour tries all 24 hours, and the run goes on.
    QStringList everyHour;
    for (int h = 0; h < 24; ++h)
        everyHour << QString::number(h);
    QTest::newRow("tcp, daily, no records") << false << false << QStringList{"--missing", everyHour.join(',')}
                                            << QStringList{} << 3 * 24 << "read";
}

void TestPollSession::silentLineEndsTheLink() {
    QFETCH(bool, serial);
    QFETCH(bool, hourly);
    QFETCH(QStringList, simArgs);
    QTemporaryDir dir;
    SimProcess sim, next;
    QVERIFY(serial ? sim.startPty(dir.path(), simArgs) : sim.startTcp(simArgs));
    QVERIFY(next.startTcp());
    const QString conn = serial ? QStringLiteral("COM1;;1;0") : sim.tcpText(1, false);
    Fixture f({conn, next.tcpText(1, false)}, dir.path());
    f.shortWaits();
    QVERIFY(f.readArchive(period("08.03.24 00:00", "10.03.24 10:00", hourly)));

    QStringList firstLink;
    for (int r = 1; r < f.tables.archive.rows(); ++r)
        if (f.tables.archive.cell(8, r) == DescribeConnection(f.links[0]))
            firstLink << f.tables.archive.cell(3, r);
    QTEST(firstLink, "moments");
    const QStringList m = f.messages();
    QTEST(int(m.count("Ответ не получен")), "unanswered");
    QFETCH(QString, result);
    QCOMPARE(f.tables.results, (QStringList{"0: " + result, "1: read"}));
    if (result == "silent") {
        const qsizetype silent = m.indexOf("Отсутствует связь с прибором учета");
        QVERIFY(silent > 0);
        QCOMPARE(m[silent - 1], QStringLiteral("Ответ не получен"));
        QVERIFY(m[silent + 1].startsWith("Чтение данных завершенно (t="));
        QCOMPARE(m[silent + 2], QStringLiteral("Разрыв связи"));
        // Only the selects went unanswered.
        const QStringList lines = sim.requestLines();
        QCOMPARE(lines.filter("silent, no answer").size(), 3);
    }
    // The next link is read whole.
    QCOMPARE(m.count("Установка соединения"), 2);
    QVERIFY(f.tables.archive.rows() - 1 - firstLink.size() > 0);
}

void TestPollSession::eachLinkEndsWithAResult() {
    SimProcess absent, dropping, good;
    QVERIFY(absent.startTcp({"--meter", "dev=4"}));
    QVERIFY(dropping.startTcp({"--drop-after", "5"})); // identity and the first hour
    QVERIFY(good.startTcp());
    Fixture f({"TCP/IP;0.0.0.0:4001;1;0", QStringLiteral("TCP/IP;127.0.0.1:%1;1;0").arg(unusedLoopbackPort()),
               absent.tcpText(1, false), dropping.tcpText(1, false), good.tcpText(1, false)});
    f.shortWaits();
    QVERIFY(f.readArchive(period("10.03.24 08:00", "10.03.24 10:00", true)));
    QCOMPARE(f.tables.results,
             (QStringList{"0: refused", "1: not connected", "2: silent", "3: dropped", "4: read"}));
    // The list names the usable links only.
    QVERIFY(f.messages().contains("Получен список соединений (всего 4):"));

    // No usable link at all: each is refused.
    f.tables.results.clear();
    f.links = {*ParseConnection("TCP/IP;0.0.0.0:4001;1;0"), *ParseConnection("TCP/IP;10.0.0.1:0;1;0")};
    QVERIFY(!f.readArchive(period("10.03.24 08:00", "10.03.24 10:00", true)));
    QCOMPARE(f.tables.results, (QStringList{"0: refused", "1: refused"}));
}

void TestPollSession::stopEndsTheRunAfterTheCurrentMoment() {
    SimProcess sim1, sim2;
    QVERIFY(sim1.startTcp());
    QVERIFY(sim2.startTcp());
    Fixture f({sim1.tcpText(), sim2.tcpText()});
    // Stop as the second moment is read: it is finished, no further moment or link is asked.
    f.tables.onProgress = [&](const RunProgress& p) {
        if (p.momentsDone == 2) f.session.requestStop();
    };
    QVERIFY(f.readArchive(period("01.03.24 00:00", "09.03.24 23:00", false)));
    QCOMPARE(f.rowsOf(3), (QStringList{"09.03.24 23:00", "08.03.24 23:00"}));
    const QStringList m = f.messages();
    QVERIFY(m.contains("Остановка процесса"));
    QCOMPARE(m.count("Установка соединения"), 1); // the second link is not opened
    QCOMPARE(m.mid(m.size() - 3), (QStringList{"Разрыв связи", "Связь с сервером разорвана", "Бездействие"}));
    QCOMPARE(f.tables.results, (QStringList{"0: stopped", "1: stopped"}));
}

void TestPollSession::currentValuesAndDeviceInfo() {
    SimProcess sim;
    QVERIFY(sim.startTcp());
    Fixture f({sim.tcpText()});
    QVERIFY(f.session.ReadCurrentValues(f.links));
    const QStringList m = f.messages();
    QVERIFY(m.contains("Запрос параметров прибора №1"));
    QVERIFY(m.contains("Параметры получены (N=00012345;d=50;A=1)"));
    QVERIFY(m.contains("Показания получены (V=100.50;Vрев=0.25;T=1234:45;Q=3.125)"));
    QCOMPARE(m.last(), QStringLiteral("Бездействие"));
    QCOMPARE(f.tables.current.cell(1, 4), QStringLiteral("1234:45"));
    QCOMPARE(f.tables.device.cell(1, 4), QStringLiteral("12:30:00"));

    // Identity into the selected client row.
    f.session.ReadMeterIdentity(f.links, 1);
    QCOMPARE(f.tables.clients.rowTexts(1).mid(2), (QStringList{"00012345", "50"}));

    // No link: nothing to poll.
    QVERIFY(!f.session.ReadCurrentValues({}));
    QCOMPARE(f.messages(),
             (QStringList{"Не определены параметры соединения, либо они ошибочны", "Бездействие"}));
}

void TestPollSession::validateConnection_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("address") << "TCP/IP;192.168.100.200:4001;1" << true;
    QTest::newRow("all zeros") << "TCP/IP;0.0.0.0:4001;1" << false;
    QTest::newRow("empty address") << "TCP/IP;:4001;1" << false;
    QTest::newRow("letters") << "TCP/IP;host.local:4001;1" << false;
    QTest::newRow("port 0") << "TCP/IP;10.0.0.1:0;1" << false;
    QTest::newRow("port 65536") << "TCP/IP;10.0.0.1:65536;1" << false;
    QTest::newRow("port 65535") << "TCP/IP;10.0.0.1:65535;1" << true;
    QTest::newRow("serial port missing") << "COM7;;1" << false;
    QTest::newRow("not a port name") << "com../../x;;1" << false;
}

void TestPollSession::validateConnection() {
    QFETCH(QString, text);
    QTemporaryDir dir;
    Fixture f({}, dir.path());
    QTEST(f.session.ValidateConnection(*ParseConnection(text)), "valid");
}

void TestPollSession::rereadArchiveRow() {
    SimProcess sim;
    QVERIFY(sim.startTcp());
    Fixture f({sim.tcpText()});
    QVERIFY(f.readArchive(period("10.03.24 10:00", "10.03.24 10:00", true)));
    TextTable& a = f.tables.archive;
    const QStringList row = a.rowTexts(1);
    a.setCell(4, 1, "x");
    a.setCell(7, 1, "note");
    f.tables.protocol.clear();
    f.session.RereadArchiveRow(1, a.cell(3, 1), a.cell(8, 1));
    QCOMPARE(a.cell(4, 1), row[4]);
    QCOMPARE(a.cell(7, 1), QStringLiteral("note"));
    QVERIFY(f.messages().contains("Показания получены"));
    // A row without a moment, and no row at all.
    for (const QString& moment : {QStringLiteral("10.03.24"), QString()}) {
        f.tables.protocol.clear();
        f.session.RereadArchiveRow(1, moment, a.cell(8, 1));
        QCOMPARE(f.messages(), (QStringList{"Запрос показаний текущего прибора для текущей даты",
                                            "Запрос показаний не возможен", "Бездействие"}));
    }
}

void TestPollSession::elapsedText_data() {
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("under a second") << qint64(999) << "";
    QTest::newRow("2 min 5 s") << qint64(125000) << "2мин. 5c. ";
    QTest::newRow("1 h 0 min 7 s") << qint64(3607000) << "1ч. 7c. ";
    QTest::newRow("days dropped") << qint64((86400 + 3600) * 1000LL) << "1ч. ";
}

void TestPollSession::elapsedText() {
    QFETCH(qint64, ms);
    QTEST(ElapsedText(ms), "text");
}

void TestPollSession::modemDialogue() {
    QTemporaryDir dir;
    SimProcess sim;
    QVERIFY(sim.startPty(dir.path(), {"--modem"}));
    Fixture f({"COM1;+7-922-555-0147;1;0"}, dir.path());
    QVERIFY(f.readArchive(period("10.03.24 10:00", "10.03.24 10:00", true)));
    QCOMPARE(f.rowsOf(4), (QStringList{"2242.50"})); // hour index 1714
    const QStringList m = f.messages();
    for (const char* line :
         {"Связь с портом com1 установлена", "Установка модемного соединения (тел.+7-922-555-0147)",
          "Модемное соединение установлено", "Связь через COM порт с использованием модема установлена",
          "Связь с модемом разорвана", "Связь с COM-портом разорвана"})
        QVERIFY2(m.contains(QString::fromUtf8(line)), line);
    const QStringList sims = sim.requestLines();
    QVERIFY(sims.contains("modem ATDT+79225550147"));
    QVERIFY(sims.contains("modem escape -> OK"));
    QVERIFY(sims.contains("modem ATH"));
}

void TestPollSession::modemFailures() {
    QTemporaryDir dir;
    SimProcess sim;
    QVERIFY(sim.startPty(dir.path(), {"--modem", "--modem-silent"}));
    Fixture f({"COM1;+7-922-555-0147;1;0", "COM1;12atz;1;0"}, dir.path());
    f.session.link().clocks().dialSlots = 2; // the full 10 x 2 s is the same loop, only longer
    f.session.link().clocks().dialSlot = 300;
    QVERIFY(f.readArchive(period("10.03.24 10:00", "10.03.24 10:00", true)));
    const QStringList m = f.messages();
    QCOMPARE(m.count("Модемное соединение не установлено"), 2);
    QCOMPARE(m.count("Связь через COM порт с использованием модема не установлена"), 2);
    QCOMPARE(m.count("Номер телефона содержит недопустимые символы, набор не выполнен"), 1);
    QVERIFY(!f.session.link().serialOpen());
    QCOMPARE(sim.requestLines().filter("ATD").size(), 1); // the refused number never reached the modem
}

void TestPollSession::serialPortDisappears() {
    QTemporaryDir dir;
    SimProcess sim;
    QVERIFY(sim.startPty(dir.path(), {"--drop-after", "5"}));
    Fixture f({"COM1;;1;1"}, dir.path());
    QVERIFY(f.readArchive(period("10.03.24 08:00", "10.03.24 10:00", true)));
    QCOMPARE(f.rowsOf(3), QStringList{}); // the first hour needs six requests with reverse flow
    QCOMPARE(f.messages().count("Ответ не получен"), 3);
    QCOMPARE(f.messages().last(), QStringLiteral("Бездействие"));
}

void TestPollSession::stopAbandonsSilentDial() {
    // A modem that never answers the dial (20 s of dial slots), then a TCP link that must not be contacted.
    QTemporaryDir dir;
    SimProcess modem, next;
    QVERIFY(modem.startPty(dir.path(), {"--modem", "--modem-silent"}));
    QVERIFY(next.startTcp());
    FixedClock clock(QDateTime(QDate(2024, 3, 10), QTime(12, 30)));
    LockedLines sink;
    MeterRun run(clock);
    MeterRun::Setup setup;
    setup.programFolder = dir.path();
    const QList<MeterConnection> links{*ParseConnection("COM1;+7-922-555-0147;1;0"),
                                       *ParseConnection(next.tcpText())};
    QVERIFY(run.start(sink, setup, [&](MeterSession& s) {
        s.ReadArchive(links, period("10.03.24 10:00", "10.03.24 10:00", true));
    }));
    QTRY_VERIFY(sink.lines().contains("Установка модемного соединения (тел.+7-922-555-0147)"));
    QTest::qWait(300); // the dial is under way
    QElapsedTimer t;
    t.start();
    run.requestStop();
    QVERIFY(run.wait(5000));
    // The slices of the waits make it tens of milliseconds; the bound leaves room for a loaded machine and
    // is still far below the 20 s the dial would have taken.
    qInfo("stop took %lld ms", qint64(t.elapsed()));
    QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
    const QStringList m = sink.lines();
    QVERIFY(m.contains("Модемное соединение не установлено"));
    QVERIFY(m.contains("Остановка процесса"));
    QCOMPARE(m.count("Установка соединения"), 1);
    QCOMPARE(m.last(), QStringLiteral("Бездействие"));
    QVERIFY(next.requestLines().filter("client").isEmpty()); // no link contacted after Stop
}

QTEST_GUILESS_MAIN(TestPollSession)
#include "tst_pollsession.moc"
