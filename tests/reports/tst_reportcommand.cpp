// trlctl report against a real program folder: selection, meter entry, period, messages and exit codes.
#include "databasefile.h"
#include "scripteddialogs.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

// initTestCase() fills one folder, and report() runs trlctl on it for each row of report_data(),
// so a changed reading moves the expected numbers of several rows.
class TestReportCommand : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void report_data();
    void report();

private:
    QTemporaryDir m_dir;
    QString m_trlctl;
};

void TestReportCommand::initTestCase() {
    m_trlctl = qEnvironmentVariable("TRL_BIN_DIR") + "/trlctl";
    // A skip raised here skips every test of the class, so a build without trlctl is reported as
    // skipped, not as failed.
    if (!QFile::exists(m_trlctl)) QSKIP("trlctl is not built");
    QVERIFY(QDir(m_dir.path()).mkpath("data"));
    QVERIFY(QDir(m_dir.path()).mkpath("template"));
    QFile t(m_dir.filePath("template/report1.htm"));
    QVERIFY(t.open(QIODevice::WriteOnly));
    // One line of header words parted by bars, then a table of columns 2 and 3, time and volume.
    // These lines end in a bare line feed, while the rows below expect carriage return and line
    // feed from the report.
    t.write("client|adres|priborn|pribord|startperiod|endperiod|startv|endv|difv\n<tablev(2,3)>\n");
    t.close();

    TDataBD db;
    auto add = [&](const char* client, const char* address, const char* meter, const char* time,
                   const char* v) {
        TDataRecord r;
        r.setText(Field::Client, client);
        r.setText(Field::Address, address);
        r.setText(Field::MeterNumber, meter);
        r.setText(Field::Diameter, "32");
        r.setText(Field::ReadingTime, time);
        r.setText(Field::Volume, v);
        r.setText(Field::ReverseVolume, "0");
        r.setText(Field::RunHours, "10");
        db.Records.push_back(r);
    };
    // The meter's entry takes the address of its first reading.
    add("Ромашка", "ул. Мира, 1", "7001", "01.03.26 10:00", "100,5");
    // The address differs from the one above by a letter, so a report that took a later reading's
    // address would print the wrong one and fail.
    add("Ромашка", "ул. Мира, 1а", "7001", "01.03.26 23:00", "101");
    add("Лютик", "пер. Тихий", "7002", "01.03.26 23:00", "5");
    add("Ромашка", "ул. Мира, 1а", "7001", "02.03.26 05:00", "102,25");
    ScriptedDialogs dialogs;
    QCOMPARE(WriteDatabaseFile(m_dir.filePath("data/data.dat"), db, dialogs), FileResult::Ok);
}

void TestReportCommand::report_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("report"); // UTF-8 form of the windows-1251 report, or the message
    const QString rows = "</td></tr>";
    // The client is asked for in capitals, although it is stored in mixed case, and the header
    // prints client and address in capitals. The difference is 102.25 - 100.5 = 1.75, halfway
    // between 1.7 and 1.8, and goes to the even digit, 1.8.
    QTest::newRow("every reading")
        << QStringList{"--client", "РОМАШКА", "--meter", "7001"} << 0
        << "РОМАШКА|УЛ. МИРА, 1|7001|32|01.03.26 10:00|02.03.26 05:00|100.5|102.25|1.8\r\n<" + rows +
               "<tr><td style=\"text-align: center;\">01.03.26 10:00</td><td style=\"text-align: "
               "center;\">100,5</td></tr>"
               "<tr><td style=\"text-align: center;\">01.03.26 23:00</td><td style=\"text-align: "
               "center;\">101</td></tr>"
               "<tr><td style=\"text-align: center;\">02.03.26 05:00</td><td style=\"text-align: "
               "center;\">102,25</td></tr>>\r\n";
    // Both ends of the period belong to it: the readings at 23:00 and 05:00 are kept, the one at
    // 10:00 falls out. 102.25 - 101 = 1.25 goes to the even digit too, here down to 1.2.
    QTest::newRow("period")
        << QStringList{"--client", "РОМАШКА",        "--meter", "7001",
                       "--from",   "01.03.26 23:00", "--to",    "02.03.26 05:00"}
        << 0
        << "РОМАШКА|УЛ. МИРА, 1|7001|32|01.03.26 23:00|02.03.26 05:00|101|102.25|1.2\r\n<" + rows +
               "<tr><td style=\"text-align: center;\">01.03.26 23:00</td><td style=\"text-align: "
               "center;\">101</td></tr>"
               "<tr><td style=\"text-align: center;\">02.03.26 05:00</td><td style=\"text-align: "
               "center;\">102,25</td></tr>>\r\n";
    // The period holds two readings, 10:00 and 23:00, which would do for a report; --daily leaves
    // one of them, and a report needs at least two.
    QTest::newRow("daily keeps one of the 1st: too few")
        << QStringList{"--client", "РОМАШКА",        "--meter", "7001",          "--daily",
                       "--from",   "01.03.26 00:00", "--to",    "01.03.26 23:00"}
        << 1 << "Отсутствуют данные, необходимые для формирования отчета.\n";
    QTest::newRow("no meter chosen")
        << QStringList{} << 1
        << "Для формирования отчета предварительно\nнеобходимо выбрать клиента, для "
           "которого\nдолжен формироваться отчет!\n";
    // Neither client A nor meter 1 is in the data, yet the answer is about the time: a malformed
    // option ends with code 2, a report that cannot be made with code 1.
    QTest::newRow("bad time")
        << QStringList{"--client", "A", "--meter", "1", "--from", "32.03.26 00:00"} << 2
        << "trlctl: --from \"32.03.26 00:00\" is not a time of the form dd.mm.yy hh:mm\n";
}

void TestReportCommand::report() {
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, report);
    const QString out = m_dir.filePath("out.htm");
    // A report left by the row before would fail the check at the end that a refused report writes
    // no file.
    QFile::remove(out);
    QProcess p;
    p.start(m_trlctl,
            QStringList{"report", "--folder", m_dir.path(), "--template", "1", "--out", out} + args);
    QVERIFY(p.waitForFinished(30000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitCode(), exitCode);
    if (exitCode == 0) {
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QStringDecoder("windows-1251").decode(f.readAll()), report);
        QCOMPARE(err, QString());
    } else {
        QCOMPARE(err, report);
        QVERIFY(!QFile::exists(out));
    }
}

QTEST_GUILESS_MAIN(TestReportCommand)
#include "tst_reportcommand.moc"
