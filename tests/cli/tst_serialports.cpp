// Serial ports named by their device paths: in connection texts, in the port list with their lasting
// by-id names and the group that may open them, and a meter read over such a link.
#include "meterconnection.h"
#include "serialports.h"
#include "simprocess.h"
#include "testfiles.h"
#include "trlctlrun.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

class TestSerialPorts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("port"); // empty: not a serial link
        QTest::addColumn<QString>("phone");
        QTest::addColumn<int>("device");
        QTest::addColumn<QString>("described");
        QTest::newRow("com") << "COM3;;2;1"
                             << "com3"
                             << "" << 2 << "com3;;2;1";
        QTest::newRow("device path") << "/dev/ttyUSB0;;1"
                                     << "/dev/ttyUSB0"
                                     << "" << 1 << "/dev/ttyUSB0;;1;0";
        QTest::newRow("by-id, modem, blanks")
            << " /dev/serial/by-id/usb-FTDI_FT232R_A6008isP-if00-port0 ; +7-922-555-0147;7;Да"
            << "/dev/serial/by-id/usb-FTDI_FT232R_A6008isP-if00-port0"
            << "+7-922-555-0147" << 7
            << "/dev/serial/by-id/usb-FTDI_FT232R_A6008isP-if00-port0;+7-922-555-0147;7;1";
        QTest::newRow("path with tcp in its name")
            << "/dev/serial/by-id/usb-Acme_TCP_Bridge-if00;;4"
            << "/dev/serial/by-id/usb-Acme_TCP_Bridge-if00"
            << "" << 4 << "/dev/serial/by-id/usb-Acme_TCP_Bridge-if00;;4;0";
        QTest::newRow("tcp") << "TCP/IP;10.0.0.5:4001;7;0"
                             << ""
                             << "" << 7 << "TCP/IP;10.0.0.5:4001;7;0";
    }
    void parse() {
        QFETCH(QString, text);
        QFETCH(QString, port);
        QFETCH(QString, phone);
        QFETCH(int, device);
        QFETCH(QString, described);
        const auto c = ParseConnection(text);
        QVERIFY(c);
        QCOMPARE(c->IsSerial, !port.isEmpty());
        QCOMPARE(c->IsTcp, port.isEmpty());
        QCOMPARE(c->ComPort, port);
        QCOMPARE(c->ViaModem, !phone.isEmpty());
        QCOMPARE(c->Phone, phone);
        QCOMPARE(int(c->DeviceNumber), device);
        QCOMPARE(DescribeConnection(*c), described);
        QVERIFY(ParseConnection(described) == c); // settings.ini and the archive table read it back
    }

    // Only COMn and paths under /dev reach the file system.
    void portDevice_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("device"); // empty: refused
        QTest::newRow("COM3") << "COM3"
                              << "/dev/ttyS2";
        QTest::newRow("device path") << "/dev/ttyUSB0"
                                     << "/dev/ttyUSB0";
        QTest::newRow("by-id path") << "/dev/serial/by-id/usb-X-if00"
                                    << "/dev/serial/by-id/usb-X-if00";
        QTest::newRow("out of /dev") << "/dev/../etc/passwd"
                                     << "";
        QTest::newRow("a file elsewhere") << "/tmp/line"
                                          << "";
        QTest::newRow("/dev itself") << "/dev/"
                                     << "";
        QTest::newRow("relative") << "dev/ttyUSB0"
                                  << "";
        QTest::newRow("COM256") << "COM256"
                                << "";
    }
    void portDevice() {
        QFETCH(QString, name);
        QFETCH(QString, device);
        QCOMPARE(ComPortDevice(QString(), name).value_or(QString()), device);
    }

    // A pseudo-terminal stands for a USB adapter: its by-id link names it, it opens; once the user may
    // not open it while its group may, the list says so and names that group.
    void listNamesByIdAndMissingPermission() {
        QTemporaryDir dir;
        SimProcess sim;
        QVERIFY(sim.startPty(dir.path()));
        const QString pty = sim.firstLine.section(u' ', 2);
        QVERIFY2(pty.startsWith("/dev/"), qPrintable(sim.firstLine));
        QVERIFY(QDir().mkpath(dir.filePath("by-id")));
        const QString byId = dir.filePath("by-id/usb-Test_Meter_Line-if00-port0");
        QVERIFY(QFile::link(pty, byId));

        // Without a program folder: its dev/com1 names the same device, which is then listed once, as COM1.
        const auto entryOf = [&]() -> SerialPortEntry {
            for (const SerialPortEntry& e : ListSerialPorts(QString(), dir.filePath("by-id")))
                if (e.device == pty) return e;
            return {};
        };
        SerialPortEntry e = entryOf();
        QCOMPARE(e.name, pty);
        QCOMPARE(e.byId, byId);
        QVERIFY2(e.opens, qPrintable(e.problem));
        const QStringList offered = ListComPorts(dir.path()).text.split(u';');
        QVERIFY(offered.contains(QStringLiteral("COM1")));
        QVERIFY(!offered.contains(pty));

        if (geteuid() == 0) QSKIP("root opens every device");
        QVERIFY(QFile::setPermissions(pty, QFile::ReadGroup | QFile::WriteGroup));
        e = entryOf();
        QFile::setPermissions(pty, QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(e.name, pty);
        QVERIFY(!e.opens);
        QVERIFY(!e.problem.isEmpty());
        QCOMPARE(e.group, QFileInfo(pty).group());
    }

    void trlctlPortsSaysWhichGroup() {
        if (geteuid() == 0) QSKIP("root opens every device");
        QTemporaryDir dir;
        SimProcess sim;
        QVERIFY(sim.startPty(dir.path()));
        const QString pty = sim.firstLine.section(u' ', 2);
        QVERIFY(QFile::setPermissions(pty, QFile::ReadGroup | QFile::WriteGroup));
        const TrlctlRun r = trlctl({"ports", "--folder", dir.path()});
        QFile::setPermissions(pty, QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(r.code, 0);
        // COM1 is the folder's dev/com1 link to the pty: listed though it does not open, with the reason.
        QVERIFY2(
            r.out.contains(QRegularExpression("^COM1 \\(.*dev/com1\\)\t-\t.+\\(group " +
                                                  QRegularExpression::escape(QFileInfo(pty).group()) + "\\)$",
                                              QRegularExpression::MultilineOption)),
            qPrintable(r.out));
        QVERIFY2(r.err.contains("sudo usermod -aG " + QFileInfo(pty).group() + " $USER"), qPrintable(r.err));
    }

    // The nightly poll reads a meter over a link that names the pseudo-terminal by its device path.
    void devicePathReadsTheMeter() {
        QTemporaryDir dir;
        SimProcess sim;
        QVERIFY(sim.startPty(dir.path(), {"--meter", "dev=2"}));
        const QString pty = sim.firstLine.section(u' ', 2);
        writeFile(dir.filePath("meters.lst"), "Список устройств\r\n1\r\n1\t" + pty.toUtf8() + "\t2\tДа\r\n");
        const TrlctlRun r =
            trlctl({"poll", "archive", "--list", dir.filePath("meters.lst"), "--folder", dir.path(),
                    "--hourly", "--from", "01.03.23 20:00", "--to", "01.03.23 22:00"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("Параметры соединения: ") + pty + ";;2;1"), qPrintable(r.err));
        const QStringList rows = r.out.split("\r\n", Qt::SkipEmptyParts).mid(2); // title, column names
        QCOMPARE(rows.size(), 3);
        for (const char* hour : {"01.03.23 20:00", "01.03.23 21:00", "01.03.23 22:00"})
            QVERIFY2(r.out.contains(hour), hour);
    }
};

QTEST_GUILESS_MAIN(TestSerialPorts)
#include "tst_serialports.moc"
