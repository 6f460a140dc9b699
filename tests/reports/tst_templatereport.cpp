/*
 * Checks how an HTML template becomes a report: placeholder words in its lines are replaced by a
 * meter's data, the first and last reading, their rounded differences and table rows. The filling
 * tests feed lines and a small in-memory grid straight to the filling function and compare
 * windows-1251 bytes. Others go through the whole command, with scripted dialogs, a recording
 * shell and a fixed clock, and look at the messages, the file and the document opened. The last
 * test joins the shipped templates with the real readings table. Tests that write files use a
 * temporary folder of their own.
 */
#include "templatereport.h"

#include "clock.h"
#include "database.h"
#include "readingselection.h"
#include "readingstablemodel.h"
#include "savefile.h"
#include "scripteddialogs.h"
#include "shell.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A readings table as the main window shows it: 17 columns, row 0 the titles.
class Grid : public TableSource {
public:
    // Starts with the title row alone, so an unfilled grid has one row and no readings.
    QList<QStringList> cells{QStringList(17, QStringLiteral("title"))};
    int rows() const override { return int(cells.size()); }
    int columns() const override { return 17; }
    // value() gives an empty text for a column past the end, while the row must exist.
    QString cellText(int col, int row) const override { return cells[row].value(col); }

    Grid& add(const QString& time, const QString& v, const QString& vrev, const QString& tn,
              const QString& client = QStringLiteral("Иванов")) {
        QStringList r(17);
        // The title row is already counted, so the first reading gets number 1.
        r[1] = QString::number(cells.size());
        r[2] = time;
        r[3] = v;
        r[4] = QStringLiteral("-");
        r[6] = vrev;
        r[9] = tn;
        r[12] = client;
        r[13] = QStringLiteral("ул. Мира, 5");
        r[14] = QStringLiteral("12345");
        r[15] = QStringLiteral("50");
        cells << r;
        return *this;
    }
};

// Expected texts are written in the source as Unicode and turned into the bytes the report should
// hold; fromCp1251() goes the other way where a test searches the text.
QByteArray cp1251(const QString& s) {
    return QStringEncoder("windows-1251").encode(s);
}
QString fromCp1251(const QByteArray& b) {
    return QStringDecoder("windows-1251").decode(b);
}

const ReportMeter kMeter{QStringLiteral("Иванов"), QStringLiteral("ул. Мира, 5"), QStringLiteral("12345"),
                         QStringLiteral("50")};
const QDateTime kNow(QDate(2026, 3, 5), QTime(14, 7));

// Decimal comma and point are mixed, as both must be read. From first to last the volume grows by
// 0.12 and the reverse volume by 0.25, which the reports print as 0.1 and 0.2.
Grid threeReadings() {
    Grid g;
    g.add("01.03.26 00:00", "100,04", "2.5", "1234:56")
        .add("01.03.26 01:00", "100.10", "2.5", "1235:56")
        .add("01.03.26 02:00", "100.16", "2.75", "1236:57");
    return g;
}

QList<QByteArray> fill(const QList<QByteArray>& lines, const TableSource& table,
                       const ReportMeter& meter = kMeter) {
    return FillTemplate(lines, table, meter, kNow);
}

const QByteArray kCell = "<td style=\"text-align: center;\">";

QByteArray writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(bytes);
    return bytes;
}
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestTemplateReport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void placeholders_data();
    void placeholders();
    void firstAndLastByTime();
    void tableRows_data();
    void tableRows();
    void rounding_data();
    void rounding();
    void encodings();
    void templateLines();
    void preconditions_data();
    void preconditions();
    void reportCommand();
    void cancelledOrUnwritable();
    void shippedTemplates_data();
    void shippedTemplates();
};

void TestTemplateReport::placeholders_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("meter") << QByteArray("client|priborn|pribord|adres")
                           << cp1251("Иванов|12345|50|ул. Мира, 5");
    // "startvr" would read as "startv" followed by "r" if the shorter word were tried first.
    QTest::newRow("longer words first") << QByteArray("startvr endvr difvr / startv endv difv")
                                        << QByteArray("2.5 2.75 0.2 / 100.04 100.16 0.1");
    // 1236:57 less 1234:56 is taken as 1236.57 - 1234.56 = 2.01: hundredths, not minutes, and the
    // colon is printed as a point.
    QTest::newRow("operating time") << QByteArray("startw-stopw=difw") << QByteArray("1234.56-1236.57=2.01");
    QTest::newRow("times") << QByteArray("startperiod .. endperiod (treport)")
                           << QByteArray("01.03.26 00:00 .. 01.03.26 02:00 (05.03.26 14:07)");
    QTest::newRow("any case") << QByteArray("Client: CLIENT cLiEnT") << cp1251("Иванов: Иванов Иванов");
    // A placeholder needs no word boundary: in Clients the first six letters are replaced and the
    // s stays, and Priborname keeps its last three letters.
    QTest::newRow("inside words") << QByteArray("<b>Clients</b> xadresx Priborname")
                                  << cp1251("<b>Ивановs</b> xул. Мира, 5x 12345ame");
    QTest::newRow("template bytes kept") << cp1251("Клиент: client, «ёЁ»") << cp1251("Клиент: Иванов, «ёЁ»");
    QTest::newRow("no placeholder") << QByteArray("<p class=\"x\">plain</p>")
                                    << QByteArray("<p class=\"x\">plain</p>");
}

void TestTemplateReport::placeholders() {
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, expected);
    QCOMPARE(fill({line}, threeReadings()), QList<QByteArray>{expected});
}

void TestTemplateReport::firstAndLastByTime() {
    // Rows out of time order, two rows with the latest time: the upper of them is the last reading.
    Grid g;
    // By time the first reading is the second one added, 10, and the last is the third, 30. Taking
    // the bottom row as the last would give 31, a difference of 21 and hours of 3 instead of 20
    // and 2.
    g.add("02.03.26 00:00", "20", "0", "2")
        .add("01.03.26 00:00", "10", "0", "1")
        .add("03.03.26 00:00", "30", "0", "3")
        .add("03.03.26 00:00", "31", "0", "4");
    QCOMPARE(fill({"startperiod/endperiod startv/endv difv difw"}, g),
             QList<QByteArray>{"01.03.26 00:00/03.03.26 00:00 10/30 20 2"});

    // Cells that are not numbers are printed as they stand and leave no difference.
    Grid h;
    // The empty cell prints as nothing, the one in angle brackets is escaped for HTML, and the
    // difference becomes a dash.
    h.add("01.03.26 00:00", "", "1", "1").add("01.03.26 01:00", "<x>", "1", "1");
    QCOMPARE(fill({"startv|endv|difv"}, h), QList<QByteArray>{"|&lt;x&gt;|-"});
}

void TestTemplateReport::tableRows_data() {
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<QList<QByteArray>>("expected");

    const Grid g = threeReadings();
    // Builds the expected table from the grid. It opens with closing tags because the placeholder
    // stands inside a cell of a template row: that row is ended first, then one row follows per
    // reading, from row 1 on to leave out the titles.
    auto rows = [&](const QList<int>& cols) {
        QByteArray out = "</td></tr>";
        for (int r = 1; r < g.rows(); ++r) {
            out += "<tr>";
            for (int c : cols)
                out += kCell + cp1251(g.cellText(c, r)) + "</td>";
            out += "</tr>";
        }
        return out;
    };

    QTest::newRow("two columns") << QList<QByteArray>{"<td>tablev(2,3)</td>"}
                                 << QList<QByteArray>{"<td>" + rows({2, 3}) + "</td>"};
    QTest::newRow("one column") << QList<QByteArray>{"tablev(3)"} << QList<QByteArray>{rows({3})};
    // An empty element stops the reading of the list: column 4 after it is not shown.
    QTest::newRow("empty element ends the list")
        << QList<QByteArray>{"tablev(3,,4)"} << QList<QByteArray>{rows({3})};
    // Unlike an empty element, a number outside the range or a text that is no number is passed
    // over, and the 3 among them still counts.
    QTest::newRow("outside 1 to 14") << QList<QByteArray>{"tablev(0,15,3,-1,x)"}
                                     << QList<QByteArray>{rows({3})};
    // Fifteen elements: thirteen times 1, then 2 and 3. The limit of 14 keeps the 2 and cuts the
    // 3.
    QTest::newRow("first 14 only") << QList<QByteArray>{"tablev(1,1,1,1,1,1,1,1,1,1,1,1,1,2,3)"}
                                   << QList<QByteArray>{rows({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2})};
    QTest::newRow("blanks around numbers")
        << QList<QByteArray>{"tablev( 2 , 12 )"} << QList<QByteArray>{rows({2, 12})};
    // The first line that holds the word decides: its list is empty, so nothing is replaced, not
    // even the good list on the next line.
    QTest::newRow("empty list stays")
        << QList<QByteArray>{"a tablev() b", "tablev(2)"} << QList<QByteArray>{"a tablev() b", "tablev(2)"};
    // Only the list found first, tablev(2,3), is replaced, on both lines where it occurs;
    // tablev(4) names other columns and stays as text.
    QTest::newRow("same list on two lines, another list kept")
        << QList<QByteArray>{"x", "tablev(2,3)", "TableV(2,3) and tablev(4)"}
        << QList<QByteArray>{"x", rows({2, 3}), rows({2, 3}) + " and tablev(4)"};
    // The line that gives the list is found case-sensitively; the replacement ignores case.
    QTest::newRow("list word is case-sensitive") << QList<QByteArray>{"TABLEV(2)", "tablev(3)", "TABLEV(3)"}
                                                 << QList<QByteArray>{"TABLEV(2)", rows({3}), rows({3})};
    QTest::newRow("bracket after other text")
        << QList<QByteArray>{"tablev (2)"} << QList<QByteArray>{"tablev (2)"};
    // The first line does not close its bracket and stays. In the second the unclosed start stays
    // too, and the complete tablev(2,3) after it is replaced.
    QTest::newRow("no closing bracket") << QList<QByteArray>{"tablev(2,3", "tablev(2,3 tablev(2,3)"}
                                        << QList<QByteArray>{"tablev(2,3", "tablev(2,3 " + rows({2, 3})};
}

void TestTemplateReport::tableRows() {
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QList<QByteArray>, expected);
    QCOMPARE(fill(lines, threeReadings()), expected);
}

// Halves go to the even digit, judged by the decimal value although a double seldom holds it
// exactly; the result is printed without trailing zeros. Each row gives two readings and the
// number of decimals to keep: 1 as for volumes, 2 as for hours.
void TestTemplateReport::rounding_data() {
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");
    QTest::newRow("0.12 to 0.1") << 100.04 << 100.16 << 1 << "0.1";
    QTest::newRow("half to even, up") << 100.0 << 100.15 << 1 << "0.2";
    QTest::newRow("half to even, down") << 100.0 << 100.25 << 1 << "0.2";
    QTest::newRow("half to zero") << 100.0 << 100.05 << 1 << "0";
    // -0.15 goes to -0.2, the even neighbour, just as 0.15 goes to 0.2.
    QTest::newRow("negative half") << 100.15 << 100.0 << 1 << "-0.2";
    // -0.04 rounds to a negative zero in floating point; it must print as 0, without the sign.
    QTest::newRow("no minus zero") << 100.04 << 100.0 << 1 << "0";
    // 1236.565 - 1234.56 = 2.005, halfway between 2.00 and 2.01: the even 2.00 wins and is printed
    // as 2.
    QTest::newRow("hours to 0.01") << 1234.56 << 1236.565 << 2 << "2";
    QTest::newRow("hours half up") << 1.0 << 1.135 << 2 << "0.14";
    QTest::newRow("hours half down") << 1.0 << 1.125 << 2 << "0.12";
    // At this size doubles lie about two billionths apart, so the difference is not exactly
    // 123.55; it must still come out as 123.6.
    QTest::newRow("large volume") << 9999999.9 << 10000123.45 << 1 << "123.6";
}

void TestTemplateReport::rounding() {
    QFETCH(double, start);
    QFETCH(double, end);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromLatin1(numberToUtf8(RoundDifference(end - start, decimals))), expected);
}

void TestTemplateReport::encodings() {
    QCOMPARE(ReportText(QStringLiteral("Ёлкин Я.Ю. №7")), cp1251("Ёлкин Я.Ю. №7"));
    // Characters windows-1251 lacks are written so that a browser still shows them.
    QCOMPARE(ReportText(QStringLiteral("ТЦ «日本» €")), cp1251("ТЦ «") + "&#26085;&#26412;" + cp1251("» €"));
    QCOMPARE(ReportText(QStringLiteral("A&B <b>\"x\"</b>")),
             QByteArray("A&amp;B &lt;b&gt;&quot;x&quot;&lt;/b&gt;"));

    // Inserted texts show as text: no markup, and no placeholder inside them is replaced.
    Grid g;
    g.add("01.03.26 00:00", "1", "0", "1", QStringLiteral("<script>difv</script>"))
        .add("01.03.26 01:00", "2", "0", "1", QStringLiteral("Ёж & Co tablev(12)"));
    // The meter's texts hold placeholder words themselves. Were the words replaced one after
    // another over the whole line, the treport in the address could turn into a date.
    const ReportMeter meter{QStringLiteral("ООО \"Startv & Difv\" <i>"), QStringLiteral("treport ул. Мира"),
                            QStringLiteral("adres"), QStringLiteral("d<50>")};
    QCOMPARE(fill({"client|adres|priborn|pribord"}, g, meter),
             QList<QByteArray>{
                 cp1251("ООО &quot;Startv &amp; Difv&quot; &lt;i&gt;|treport ул. Мира|adres|d&lt;50&gt;")});
    // The cells of column 12 carry difv and tablev(12) as data: text that came in with the rows
    // must not be searched again.
    QCOMPARE(fill({"tablev(12)"}, g, meter),
             QList<QByteArray>{"</td></tr><tr>" + kCell + "&lt;script&gt;difv&lt;/script&gt;</td></tr><tr>" +
                               kCell + cp1251("Ёж &amp; Co tablev(12)") + "</td></tr>"});
}

void TestTemplateReport::templateLines() {
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    const QString path = dir.filePath("t.htm");
    struct Case {
        QByteArray bytes;
        QList<QByteArray> lines;
    };
    // An empty file still gives one empty line, while a line end at the very end adds none. A lone
    // carriage return also ends a line, and a blank line in the middle is kept. The lines stay in
    // windows-1251, not decoded.
    const QList<Case> cases = {
        {"", {""}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb\r\n\r\nc", {"a", "b", "", "c"}},
        {cp1251("Отчёт\r\n"), {cp1251("Отчёт")}},
    };
    for (const Case& c : cases) {
        writeFile(path, c.bytes);
        const auto lines = ReadTemplateLines(path, dialogs);
        QVERIFY(lines);
        QCOMPARE(*lines, c.lines);
    }
    QVERIFY(dialogs.shown.isEmpty());
}

// The checks run in a fixed order: at least two readings, then the template file, then client and
// meter number. Some rows break later checks as well, to prove that the earlier one answers: one
// reading with no template and no meter still gets the message about data.
void TestTemplateReport::preconditions_data() {
    QTest::addColumn<int>("readings");
    QTest::addColumn<bool>("templateExists");
    QTest::addColumn<QString>("client");
    QTest::addColumn<QString>("meter");
    QTest::addColumn<QString>("message");

    const QString noData = QStringLiteral("Отсутствуют данные, необходимые для формирования отчета.");
    // The test puts the path in for %1, as the temporary folder does not exist yet when the rows
    // are made.
    const QString noTemplate =
        QStringLiteral("Для формирования отчета обязательно наличие файла-шаблона,\nна "
                       "основании которого формируется отчет.\nОпределено, что файл-шаблон "
                       "<%1>\nотсутствует.");
    const QString noMeter =
        QStringLiteral("Для формирования отчета предварительно\nнеобходимо выбрать клиента, для "
                       "которого\nдолжен формироваться отчет!");
    QTest::newRow("no readings") << 0 << true << "A"
                                 << "1" << noData;
    QTest::newRow("one reading, checked first") << 1 << false << ""
                                                << "" << noData;
    QTest::newRow("no template, checked second") << 2 << false << ""
                                                 << "" << noTemplate;
    // Two readings and a template are there, so only the choice is left to fail; an empty client
    // or an empty meter number alone is enough, as the next two rows show.
    QTest::newRow("all meters") << 2 << true << ""
                                << "" << noMeter;
    QTest::newRow("no meter number") << 2 << true << "A"
                                     << "" << noMeter;
    QTest::newRow("no client") << 2 << true << ""
                               << "1" << noMeter;
}

void TestTemplateReport::preconditions() {
    QFETCH(int, readings);
    QFETCH(bool, templateExists);
    QFETCH(QString, client);
    QFETCH(QString, meter);
    QFETCH(QString, message);

    QTemporaryDir dir;
    const QString templatePath = dir.filePath("template/report1.htm");
    if (templateExists) {
        QDir(dir.path()).mkpath("template");
        writeFile(templatePath, "client");
    }
    Grid g;
    for (int i = 0; i < readings; ++i)
        g.add(QStringLiteral("01.03.26 0%1:00").arg(i), "1", "0", "1");
    ScriptedDialogs dialogs;
    // An answer lies ready, so a command that wrongly went on to the file dialog could write
    // out.htm and be caught by the checks below.
    dialogs.fileAnswers.enqueue({dir.filePath("out.htm")});
    RecordingShell shell;
    const FixedClock clock(kNow);

    QVERIFY(!WriteTemplateReport(g, {client, "", meter, ""}, templatePath, dialogs, shell, clock, true));
    QCOMPARE(dialogs.shown.size(), 1);
    QCOMPARE(dialogs.shown[0].kind, Dialogs::Kind::Error);
    QCOMPARE(dialogs.shown[0].buttons, Dialogs::Buttons(Dialogs::Ok));
    message.replace("%1", QDir::toNativeSeparators(templatePath));
    QCOMPARE(dialogs.shown[0].text, message);
    // The refusal must come before the user is asked for a file name.
    QVERIFY(dialogs.fileRequests.isEmpty());
    QVERIFY(shell.documents.isEmpty());
    QVERIFY(!QFile::exists(dir.filePath("out.htm")));
}

void TestTemplateReport::reportCommand() {
    QTemporaryDir dir;
    const QString templatePath = dir.filePath("report1.htm");
    // One line ends in a bare line feed, the other in carriage return and line feed; the report
    // writes both characters after each line, the last included.
    writeFile(templatePath, cp1251("<h1>Отчёт: client</h1>\n<p>difv</p>\r\n"));
    const Grid g = threeReadings();
    const FixedClock clock(kNow);
    const QByteArray expected = cp1251("<h1>Отчёт: Иванов</h1>\r\n<p>0.1</p>\r\n");

    // The flag decides only whether the written file is handed to the shell; the report is the
    // same either way.
    for (bool open : {true, false}) {
        ScriptedDialogs dialogs;
        RecordingShell shell;
        // A name without an extension gets ".htm", as the dialog gives it.
        const QString chosen = dir.filePath(open ? "opened" : "kept.htm");
        const QString written = dir.filePath(open ? "opened.htm" : "kept.htm");
        dialogs.fileAnswers.enqueue({chosen});
        QVERIFY(WriteTemplateReport(g, kMeter, templatePath, dialogs, shell, clock, open));
        QVERIFY(dialogs.shown.isEmpty());
        QCOMPARE(dialogs.fileRequests.size(), 1);
        const Dialogs::FileRequest& r = dialogs.fileRequests[0];
        QCOMPARE(r.title, QStringLiteral("Сохранить файл отчета как"));
        QCOMPARE(r.filters, QStringList{QStringLiteral("Файл отчета HTM (*.htm)")});
        QCOMPARE(r.defaultSuffix, QStringLiteral("htm"));
        QVERIFY(r.confirmOverwrite);
        QCOMPARE(readFile(written), expected);
        QCOMPARE(shell.documents, open ? QStringList{written} : QStringList{});
    }

    // The command line's way: straight to a file, nothing opened; the same checks come first.
    ScriptedDialogs dialogs;
    QVERIFY(WriteTemplateReportTo(g, kMeter, templatePath, dir.filePath("cli.htm"), dialogs, clock));
    QCOMPARE(readFile(dir.filePath("cli.htm")), expected);
    // Grid() has no readings. The single text found below also proves that the successful call
    // before it said nothing, since both share the dialogs.
    QVERIFY(!WriteTemplateReportTo(Grid(), kMeter, templatePath, dir.filePath("none.htm"), dialogs, clock));
    QCOMPARE(dialogs.texts(),
             QStringList{QStringLiteral("Отсутствуют данные, необходимые для формирования отчета.")});
    QVERIFY(!QFile::exists(dir.filePath("none.htm")));
}

void TestTemplateReport::cancelledOrUnwritable() {
    QTemporaryDir dir;
    const QString templatePath = dir.filePath("report1.htm");
    writeFile(templatePath, "client");
    const QString existing = dir.filePath("old.htm");
    writeFile(existing, "old report");
    const FixedClock clock(kNow);

    {
        ScriptedDialogs dialogs; // no answer: the dialog is cancelled
        RecordingShell shell;
        QVERIFY(!WriteTemplateReport(threeReadings(), kMeter, templatePath, dialogs, shell, clock, true));
        QCOMPARE(dialogs.fileRequests.size(), 1);
        QVERIFY(dialogs.shown.isEmpty());
        QVERIFY(shell.documents.isEmpty());
        // Just the two files from the start: a cancelled report leaves no partial file behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), (QStringList{"old.htm", "report1.htm"}));
    }
    {
        ScriptedDialogs dialogs;
        RecordingShell shell;
        dialogs.fileAnswers.enqueue({dir.filePath("no/such/folder/r.htm")});
        QVERIFY(!WriteTemplateReport(threeReadings(), kMeter, templatePath, dialogs, shell, clock, true));
        QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("Ошибка доступа к файлу  отчета !")});
        QVERIFY(shell.documents.isEmpty());
    }
    {
        // A write that fails at the end leaves the earlier report whole.
        ScriptedDialogs dialogs;
        RecordingShell shell;
        dialogs.fileAnswers.enqueue({existing});
        SafeWriter::failNextCommits(1);
        QVERIFY(!WriteTemplateReport(threeReadings(), kMeter, templatePath, dialogs, shell, clock, true));
        QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("Ошибка доступа к файлу  отчета !")});
        QCOMPARE(readFile(existing), QByteArray("old report"));
        QVERIFY(shell.documents.isEmpty());
    }
}

// The number is the table rows expected: none in report1, in report2 one for each of the meter's
// three readings.
void TestTemplateReport::shippedTemplates_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("tableRows");
    QTest::newRow("report1") << "report1.htm" << 0;
    QTest::newRow("report2") << "report2.htm" << 3;
}

void TestTemplateReport::shippedTemplates() {
    QFETCH(QString, name);
    QFETCH(int, tableRows);
    const QString path = qEnvironmentVariable("TRL_SOURCE_DIR") + "/dist/template/" + name;
    QVERIFY2(QFile::exists(path), qPrintable(path));

    // The readings table itself, over a database of one meter and a reading of another. Its cells go into
    // the rows as they stand (1521,5), the numbers of the header are rewritten (1520.25).
    TDataBD db;
    auto add = [&](const char* client, const char* meter, const char* time, const char* v, const char* w) {
        TDataRecord r;
        r.setText(Field::Client, QByteArrayView(client));
        r.setText(Field::Address, "пр. Ленина, 10");
        r.setText(Field::MeterNumber, QByteArrayView(meter));
        r.setText(Field::Diameter, "80");
        r.setText(Field::ReadingTime, QByteArrayView(time));
        r.setText(Field::Volume, QByteArrayView(v));
        r.setText(Field::ReverseVolume, "0,5");
        r.setText(Field::RunHours, QByteArrayView(w));
        db.Records.push_back(r);
    };
    add("ТСЖ «Рассвет»", "20417", "01.03.26 00:00", "1520,25", "812:00");
    // Another meter's reading between the times of the first: with it in the selection, report2
    // would have four rows.
    add("Другой", "99", "01.03.26 00:30", "5", "1");
    add("ТСЖ «Рассвет»", "20417", "01.03.26 01:00", "1521,5", "813:00");
    add("ТСЖ «Рассвет»", "20417", "01.03.26 02:00", "1523,125", "814:00");
    // The order matters: the selection gives indexes into the records, so sorting must be over
    // before they are taken. The model is handed a pointer to db, which is declared before it and
    // outlives it.
    db.changed();
    SortByTime(db);
    ComputeIncrements(db);
    ReadingsTableModel table;
    table.setReadings(&db, SelectReadingIndexes(db, "ТСЖ «Рассвет»", "20417", false, {}));

    ScriptedDialogs dialogs;
    const auto lines = ReadTemplateLines(path, dialogs);
    QVERIFY(lines);
    const ReportMeter meter{"ТСЖ «Рассвет»", "пр. Ленина, 10", "20417", "80"};
    const QString report = fromCp1251(FillTemplate(*lines, table, meter, kNow).join("\r\n"));

    QVERIFY(report.contains("charset=windows-1251"));
    // The difference is 1523.125 - 1520.25 = 2.875, rounded to 2.9; the last text is the fixed
    // clock's time.
    for (const char* text : {"ТСЖ «Рассвет»", "пр. Ленина, 10", "20417", "01.03.26 00:00", "01.03.26 02:00",
                             "1520.25", "1523.125", "2.9", "05.03.26 14:07"})
        QVERIFY2(report.contains(QString::fromUtf8(text)), text);
    // Every placeholder was replaced: none of their words is left anywhere in the page.
    for (const char* word : {"client", "priborn", "pribord", "adres", "startperiod", "endperiod", "startv",
                             "endv", "difv", "startw", "stopw", "difw", "treport", "tablev"})
        QVERIFY2(!report.contains(QLatin1String(word), Qt::CaseInsensitive), word);
    // Counts the openings of rows with their first cell, so the number of columns a template lists
    // does not matter.
    QCOMPARE(report.count("<tr><td style=\"text-align: center;\">"), tableRows);
    if (tableRows) QVERIFY(report.contains(">1521,5</td>"));
}

QTEST_GUILESS_MAIN(TestTemplateReport)
#include "tst_templatereport.moc"
