/*
 * Checks the editable list of device connections: tidying of typed cells, the row commands, the
 * compact text of a row, and saving and loading the list as a file. LayoutConnectionList comes
 * first in each test, as it sets the titles, the widths and a default first row that the other
 * calls work on. Row 0 holds the titles, so data starts at row 1 and the row count is one more
 * than the number of devices. Typed text goes through NormalizeConnectionCell, while text loaded
 * from a file is stored as it stands. Dialog answers come from a queue, and an empty queue means a
 * cancelled file dialog.
 */
#include "connectionlist.h"
#include "savefile.h"
#include "scripteddialogs.h"
#include "testfiles.h"
#include "texttable.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Skips the title row, so item 0 of the result belongs to table row 1.
QStringList column(const TextTable& t, int col) {
    QStringList out;
    for (int r = 1; r < t.rows(); ++r)
        out << t.cell(col, r);
    return out;
}
// A laid-out list with `n` rows whose connection cells are "c1".."cn".
void makeList(TextTable& t, int n) {
    LayoutConnectionList(t);
    t.setRowCount(n + 1);
    for (int r = 1; r <= n; ++r)
        t.setRowTexts(r, {QString(), QString::number(r), "c" + QString::number(r), "1", "Нет"});
}
} // namespace

// The file tests share dir and use separate names in it. Tables are local to each test, so no rows
// carry over.
class TestConnectionList : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private Q_SLOTS:
    void normalize_data();
    void normalize();
    void rowToCompactText();
    void layoutAndRowCommands();
    void listFileRoundTrip();
    void listFileLoad_data();
    void listFileLoad();
    void listFileFailures();
};

// The col value picks the rule: 2 is the connection, 3 the device number and 4 the reverse word.
// Input that cannot be understood is not rejected; it turns into a template or a default.
void TestConnectionList::normalize_data() {
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // Serial ports and phones.
    QTest::newRow("5") << 2 << "5"
                       << "COM5";
    QTest::newRow("com05") << 2 << "com05"
                           << "COM5";
    // A port number that is too high is brought down to 255, and a negative one up to 0 in the
    // next case.
    QTest::newRow("COM300") << 2 << "COM300"
                            << "COM255";
    QTest::newRow("com-3") << 2 << "com-3"
                           << "COM0";
    // Text without a number gives the template, which shows the user what to fill in.
    QTest::newRow("abc") << 2 << "abc"
                         << "COM<номер>";
    // This number does not fit in 32 bits, so it counts as unreadable and gives the template, not
    // 255 as COM300 does.
    QTest::newRow("huge number") << 2 << "COM99999999999"
                                 << "COM<номер>";
    QTest::newRow("hex is not a number") << 2 << "0x10"
                                         << "COM<номер>";
    QTest::newRow("empty") << 2 << ""
                           << "COM<номер>";
    // Blanks and hyphens are taken out of the phone and brackets stay, so "8 (922) 555-01-47"
    // becomes "8(922)5550147".
    QTest::newRow("phone") << 2 << "com 3; 8 (922) 555-01-47"
                           << "COM3; 8(922)5550147";
    // Once the blanks and the hyphen are gone no phone is left, and the semicolon goes with it.
    QTest::newRow("empty phone") << 2 << "COM3;  - "
                                 << "COM3";
    // The template passes through the same removal of blanks as a real phone, so it loses the one
    // before "тел.". It must still come out as a template.
    QTest::newRow("modem template") << 2 << "COM<номер>; <номер. тел.>"
                                    << "COM<номер>; <номер.тел.>";
    QTest::newRow("direct template") << 2 << "COM<номер>"
                                     << "COM<номер>";
    // TCP forms.
    QTest::newRow("tcp without semicolon") << 2 << "tcp 192.168.1.10:05555"
                                           << "TCP/IP; tcp192.168.1.10:5555";
    QTest::newRow("tcp/ip; leading zeros") << 2 << "tcp/ip; 192.168.1.10:05555"
                                           << "TCP/IP; 192.168.1.10:5555";
    // An address without a port is kept, and only the missing part is shown as a placeholder.
    QTest::newRow("no port") << 2 << "TCP/IP; 10.0.0.1"
                             << "TCP/IP; 10.0.0.1:<порт>";
    QTest::newRow("empty port") << 2 << "TCP/IP; 10.0.0.1:"
                                << "TCP/IP; 10.0.0.1:<порт>";
    // Three groups of digits are neither a full IP address nor taken as a host name, so the
    // address becomes a placeholder while port 77 survives.
    QTest::newRow("short address") << 2 << "TCP/IP; 1.2.3:77"
                                   << "TCP/IP; <IP_адрес>:77";
    QTest::newRow("tcp template") << 2 << "TCP/IP; <IP_адрес>:<порт>"
                                  << "TCP/IP; <IP_адрес>:<порт>";
    // The port has to be a number as a whole; "80a" is not cut down to 80.
    QTest::newRow("bad port") << 2 << "TCP/IP; host.example:80a"
                              << "TCP/IP; host.example:<порт>";
    // Host names are put in lower case and the blanks around the port go. Device paths must not be
    // treated like this, as the cases below show.
    QTest::newRow("upper-case host") << 2 << "TCP/IP; HOST.LAN:  4001 "
                                     << "TCP/IP; host.lan:4001";
    QTest::newRow("ip word alone") << 2 << "IP;10.0.0.5:4001"
                                   << "TCP/IP; 10.0.0.5:4001";
    // A serial device by its path keeps its case, even when its name holds "tcp" or "ip".
    QTest::newRow("device path") << 2 << " /dev/ttyUSB0 "
                                 << "/dev/ttyUSB0";
    QTest::newRow("by-id path with ip in it")
        << 2 << "/dev/serial/by-id/usb-Silicon_Labs_CP2102_chip-if00-port0"
        << "/dev/serial/by-id/usb-Silicon_Labs_CP2102_chip-if00-port0";
    // The path is left alone, but the phone after the semicolon is still tidied: "+7 922-555"
    // becomes "+7922555".
    QTest::newRow("device path, modem") << 2 << "/dev/ttyACM0;+7 922-555"
                                        << "/dev/ttyACM0; +7922555";
    // Device numbers.
    QTest::newRow("device 40") << 3 << "40"
                               << "31";
    // Together with the case above this sets the range of device numbers at 0 to 31, with values
    // outside it moved to the nearer end.
    QTest::newRow("device -2") << 3 << "-2"
                               << "0";
    QTest::newRow("device abc") << 3 << "abc"
                                << "0";
    // Blanks are removed before the number is read, so the two digits join into 12.
    QTest::newRow("device 1 2") << 3 << " 1 2"
                                << "12";
    QTest::newRow("device empty") << 3 << ""
                                  << "0";
    // Reverse words.
    QTest::newRow("yes") << 4 << "yes"
                         << "Да";
    QTest::newRow("Нет") << 4 << "Нет"
                         << "Нет";
    // Blanks around the word and its letter case do not matter.
    QTest::newRow("да lower") << 4 << " да"
                              << "Да";
    QTest::newRow("1") << 4 << "1"
                       << "Да";
    QTest::newRow("reverse empty") << 4 << ""
                                   << "Нет";
    // Whatever is not recognised as a yes means no, the same as an empty cell.
    QTest::newRow("other") << 4 << "maybe"
                           << "Нет";
}

void TestConnectionList::normalize() {
    QFETCH(int, col);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    TextTable t;
    LayoutConnectionList(t);
    const QStringList before = t.rowTexts(1);
    t.setCell(col, 1, typed);
    NormalizeConnectionCell(t, col, 1);
    QCOMPARE(t.cell(col, 1), shown);
    // Tidying one cell must not disturb its neighbours, so the rest of the row is compared with
    // the copy taken before.
    for (int c = 0; c < ConnectionList::Columns; ++c)
        if (c != col) QCOMPARE(t.cell(c, 1), before[c]);
}

void TestConnectionList::rowToCompactText() {
    TextTable t;
    LayoutConnectionList(t);
    t.setRowCount(4);
    t.setRowTexts(1, {"", "1", "COM5", "1", "Да"});
    t.setRowTexts(2, {"", "2", "COM1; +79225550147", "3", "Нет"});
    t.setRowTexts(3, {"", "3", "TCP/IP; 10.0.0.5:4001", "7", "Нет"});
    // A port without a phone leaves an empty second field. That keeps the text at four fields, so
    // the device number is third and the reverse word fourth, as in the modem row.
    QCOMPARE(ConnectionRowText(t, 1), QStringLiteral("COM5;;1;Да"));
    QCOMPARE(ConnectionRowText(t, 2), QStringLiteral("COM1; +79225550147;3;Нет"));
    // A TCP connection brings its own semicolon, which already makes the four fields, so no empty
    // one is added.
    QCOMPARE(ConnectionRowText(t, 3), QStringLiteral("TCP/IP; 10.0.0.5:4001;7;Нет"));
}

void TestConnectionList::layoutAndRowCommands() {
    TextTable t;
    makeList(t, 5);
    LayoutConnectionList(t); // a new opening: row 1 reset, the rest kept
    QCOMPARE(t.rowTexts(0), ConnectionList::titles());
    QCOMPARE(t.colWidths(), (QList<int>{20, 30, 140, 50, 50}));
    // Opening the list resets row 1 to the defaults and puts the arrow on it; "c1" is gone.
    QCOMPARE(t.rowTexts(1), (QStringList{"->", "1", "COM1", "1", "Нет"}));
    QCOMPARE(column(t, 2).mid(1), (QStringList{"c2", "c3", "c4", "c5"}));

    MarkConnectionRow(t, 3);
    // There is one arrow at a time: marking row 3 clears it from row 1.
    QCOMPARE(column(t, 0), (QStringList{"", "", "->", "", ""}));
    QVERIFY(DeleteConnectionRow(t, 2));
    // The rows after the deleted one are renumbered, so the numbers stay 1 to 4 without a gap.
    QCOMPARE(column(t, 1), (QStringList{"1", "2", "3", "4"}));
    QCOMPARE(column(t, 2), (QStringList{"COM1", "c3", "c4", "c5"}));
    QVERIFY(AddConnectionRow(t));
    QCOMPARE(column(t, 1), (QStringList{"1", "2", "3", "4", "5"}));
    PutConnectionTemplate(t, 5, ConnectionTemplate::ComModem);
    // The template is put in as it is, with the blank before "тел.". Only NormalizeConnectionCell
    // would remove it.
    QCOMPARE(t.cell(2, 5), QStringLiteral("COM<номер>; <номер. тел.>"));
    PutConnectionTemplate(t, 5, ConnectionTemplate::Tcp);
    QCOMPARE(t.cell(2, 5), QStringLiteral("TCP/IP; <IP_адрес>:<порт>"));

    QVERIFY(ConnectionListMenuState(t, 2).valueVisible);
    QVERIFY(!ConnectionListMenuState(t, 3).valueVisible);

    ScriptedDialogs d;
    // Just one answer is queued. It makes the first call give up, and the second call gets the
    // default answer of ScriptedDialogs, which lets the deletion go ahead.
    d.answers.enqueue(Dialogs::Cancel);
    QVERIFY(!DeleteAllConnectionRows(t, d));
    QCOMPARE(t.rows(), 6);
    QVERIFY(DeleteAllConnectionRows(t, d));
    QCOMPARE(d.texts().last(), QStringLiteral("Действительно требуется удалить все строки ?"));
    QCOMPARE(d.shown.last().buttons, Dialogs::Buttons(Dialogs::Yes) | Dialogs::Cancel);
    // The title row and one data row remain. The list is never emptied; its last row goes back to
    // the default COM1.
    QCOMPARE(t.rows(), 2);
    QCOMPARE(t.cell(2, 1), QStringLiteral("COM1"));
    // One row left: nothing to delete.
    QVERIFY(!ConnectionListMenuState(t, 1).deleteEnabled);
    QVERIFY(!DeleteConnectionRow(t, 1));
    QVERIFY(!DeleteAllConnectionRows(t, d));

    // At most 1000 rows.
    makeList(t, 999);
    // With 999 rows there is room for one more. The command and its menu item must agree on the
    // limit, so both are checked on either side of it.
    QVERIFY(ConnectionListMenuState(t, 1).addEnabled);
    QVERIFY(AddConnectionRow(t));
    QVERIFY(!ConnectionListMenuState(t, 1).addEnabled);
    QVERIFY(!AddConnectionRow(t));
    // A thousand data rows and the title row; the refused call added nothing.
    QCOMPARE(t.rows(), 1001);
}

void TestConnectionList::listFileRoundTrip() {
    TextTable t;
    LayoutConnectionList(t);
    t.setRowCount(4);
    t.setRowTexts(2, {"", "2", "COM1; +79225550147", "3", "Да"});
    t.setRowTexts(3, {"", "3", "TCP/IP; 10.0.0.5:4001", "7", "Нет"});
    const QString path = dir.filePath("list.lst");
    ScriptedDialogs d;
    d.fileAnswers.enqueue({path, 1});
    QVERIFY(SaveConnectionList(t, d));
    QCOMPARE(d.fileRequests[0].fileName, QStringLiteral("Список_устройств.lst"));
    QCOMPARE(d.fileRequests[0].filters, QStringList{"Список устройств (*.lst)"});
    // A title line, the number of rows, then one line per row with its fields split by tabs. The
    // arrow in column 0 belongs to the screen and is not written.
    QCOMPARE(readFile(path),
             QByteArray("Список устройств\r\n3\r\n1\tCOM1\t1\tНет\r\n2\tCOM1; +79225550147\t3\tДа\r\n"
                        "3\tTCP/IP; 10.0.0.5:4001\t7\tНет\r\n"));
    TextTable back;
    LayoutConnectionList(back);
    // Sets the arrow so that the check after loading can show that the file did not replace it.
    back.setCell(0, 1, "->");
    d.fileAnswers.enqueue({path, 1});
    QVERIFY(LoadConnectionList(back, d));
    // mid(1) leaves out column 0, which is not part of the file.
    for (int r = 1; r < 4; ++r)
        QCOMPARE(back.rowTexts(r).mid(1), t.rowTexts(r).mid(1));
    QCOMPARE(back.cell(0, 1), QStringLiteral("->")); // column 0 is not touched
    QVERIFY(d.shown.isEmpty());
    // Cancelled dialogs do nothing.
    QVERIFY(!LoadConnectionList(back, d));
    QVERIFY(!SaveConnectionList(back, d));
}

void TestConnectionList::listFileLoad_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("rows"); // data rows after loading; 1 = unchanged
    QTest::addColumn<QStringList>("connections");

    // The count and the lines agree at 1500, so it is the limit of 1000 rows, and not a lack of
    // lines, that ends the loading.
    QByteArray big = "Список устройств\r\n1500\r\n";
    for (int i = 1; i <= 1500; ++i)
        big += QByteArray::number(i) + "\tCOM" + QByteArray::number(i) + "\t1\tНет\r\n";
    QTest::newRow("count 1500") << big << 1000 << QStringList{};
    // A count below 1, or one that is not a number, leaves the list as it was even if rows follow.
    // COM1 is the default row from the layout.
    QTest::newRow("count 0") << QByteArray("x\r\n0\r\n1\tCOM5\t1\tДа\r\n") << 1 << QStringList{"COM1"};
    QTest::newRow("count not a number")
        << QByteArray("x\r\nabc\r\n1\tCOM5\t1\tДа\r\n") << 1 << QStringList{"COM1"};
    QTest::newRow("negative count") << QByteArray("x\r\n-3\r\n") << 1 << QStringList{"COM1"};
    QTest::newRow("empty file") << QByteArray() << 1 << QStringList{"COM1"};
    QTest::newRow("header only") << QByteArray("Список устройств") << 1 << QStringList{"COM1"};
    // The count decides how many rows there are. Only one line follows, so rows 2 and 3 are made
    // with an empty connection.
    QTest::newRow("missing lines give empty rows")
        << QByteArray("x\n3\n1\tCOM5\t1\tДа\n") << 3 << QStringList{"COM5", "", ""};
    // A line without tabs gives its whole text for each field asked of it, which is why the
    // connection and the device number of row 1 both hold "whole line".
    QTest::newRow("line without tabs")
        << QByteArray("x\r2\rwhole line\r2\tCOM7\r") << 2 << QStringList{"whole line", "COM7"};
    // The odd byte becomes the replacement character and a field of 5000 digits is taken without a
    // message. Loaded connections are not tidied, or this one would have turned into the COM
    // template.
    QTest::newRow("invalid UTF-8 and long field")
        << (QByteArray("x\r\n1\r\n1\tCOM\xff\t") + QByteArray(5000, '7') + "\tДа\r\n") << 1
        << QStringList{"COM\uFFFD"};
}

void TestConnectionList::listFileLoad() {
    QFETCH(QByteArray, file);
    QFETCH(int, rows);
    QFETCH(QStringList, connections);
    const QString path = dir.filePath("load.lst");
    writeFile(path, file);
    TextTable t;
    LayoutConnectionList(t);
    ScriptedDialogs d;
    // The result is not checked, because these cases judge the table and the absence of messages.
    LoadConnectionListFile(t, path, d);
    QVERIFY(d.shown.isEmpty());
    QCOMPARE(t.rows() - 1, rows);
    QCOMPARE(t.columns(), 5);
    // An empty list means that the connections are not compared; the case of 1500 lines checks its
    // last row by itself below.
    if (!connections.isEmpty()) QCOMPARE(column(t, 2), connections);
    // The last row carries its own number even where the file had no line for it, so the numbers
    // do not depend on the file.
    QCOMPARE(column(t, 1).last(), QString::number(rows));
    if (rows == 1000) QCOMPARE(t.cell(2, 1000), QStringLiteral("COM1000"));
    if (rows == 2) QCOMPARE(t.cell(3, 1), QStringLiteral("whole line"));
}

void TestConnectionList::listFileFailures() {
    TextTable t;
    LayoutConnectionList(t);
    const auto before = t.rowTexts(1);
    ScriptedDialogs d;
    QVERIFY(!LoadConnectionListFile(t, dir.filePath("missing.lst"), d));
    QCOMPARE(d.texts(), QStringList{"Ошибка доступа к файлу  к файлу !"});
    QCOMPARE(d.shown[0].kind, Dialogs::Kind::Warning);
    QCOMPARE(t.rows(), 2);
    // The failed load leaves both the row count and the default row as they were.
    QCOMPARE(t.rowTexts(1), before);

    const QString path = dir.filePath("old.lst");
    writeFile(path, "old list");
    // Makes the next commit of SafeWriter fail, as a write error would. The counter belongs to the
    // class, not to one writer, so the save must come right after it.
    SafeWriter::failNextCommits(1);
    QVERIFY(!SaveConnectionListFile(t, path, d));
    // The old file survives a failed save, since new content takes its place only when the commit
    // succeeds.
    QCOMPARE(readFile(path), QByteArray("old list"));
    QCOMPARE(d.texts().last(), QStringLiteral("Ошибка доступа к файлу  к файлу !"));
}

QTEST_GUILESS_MAIN(TestConnectionList)
#include "tst_connectionlist.moc"
