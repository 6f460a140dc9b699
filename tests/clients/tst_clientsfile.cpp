/*
 * Checks how the client directory moves between clients.ini and a TextTable, and what is done to
 * the table in between. A test writes bytes to one shared path or fills a table through fill(),
 * calls the load, save, sort or row function, and compares the rows as joined text, the file as
 * bytes and the messages caught by ScriptedDialogs. Row 0 of the table holds the titles and column
 * 0 the row numbers, so the data start at row 1, column 1. All tests share the folder, so each
 * sets up the file it depends on.
 */
#include "clientsfile.h"
#include "savefile.h"
#include "scripteddialogs.h"
#include "testfiles.h"
#include "texttable.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// No line end here: the tests add the one they need, or leave it out to make a file cut off after
// the header.
const QByteArray kHeader = "Перечень клиентов";

// Data rows as "client|address|meters".
QStringList dataRows(const TextTable& t) {
    QStringList out;
    for (int r = 1; r < t.rows(); ++r)
        out << t.rowTexts(r).mid(1).join(QLatin1Char('|'));
    return out;
}
QStringList numbers(const TextTable& t) {
    QStringList out;
    for (int r = 1; r < t.rows(); ++r)
        out << t.cell(0, r);
    return out;
}
// Each inner list gives columns 1 to 3: name, address, meters. Entry i lands in table row i + 1,
// below the titles, and is numbered i + 1.
void fill(TextTable& t, const QList<QStringList>& rows) {
    InitClientsTable(t);
    t.setRowCount(int(rows.size()) + 1);
    for (int i = 0; i < int(rows.size()); ++i)
        t.setRowTexts(i + 1, QStringList{QString::number(i + 1)} + rows[i]);
}

} // namespace

class TestClientsFile : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("clients.ini")); }

private Q_SLOTS:
    void loadLineEnds_data();
    void loadLineEnds();
    void loadPassesOverEmptyAndIncompleteLines();
    void loadCutsAtLimitsAndKeepsLongMeterLists();
    void loadFailuresKeepTable();
    void saveWritesTheFileForm();
    void saveFailureKeepsOldFile();
    void savingStartRowsIsRefused();
    void duplicates_data();
    void duplicates();
    void sortIsStableByteOrder();
    void rowCommandsAndChoice();
};

void TestClientsFile::loadLineEnds_data() {
    QTest::addColumn<QByteArray>("eol");
    QTest::newRow("CR LF") << QByteArray("\r\n");
    QTest::newRow("LF") << QByteArray("\n");
    QTest::newRow("CR") << QByteArray("\r");
}

void TestClientsFile::loadLineEnds() {
    QFETCH(QByteArray, eol);
    writeFile(path(),
              kHeader + eol + "ООО Ромашка\tул. Мира, 1\t1001;1002" + eol + "Ivanov\tLenina 5\t7" + eol);
    ScriptedDialogs d;
    TextTable t;
    InitClientsTable(t);
    QVERIFY(LoadClientsFile(t, path(), d));
    QVERIFY(d.shown.isEmpty());
    QCOMPARE(dataRows(t), (QStringList{"ООО Ромашка|ул. Мира, 1|1001;1002", "Ivanov|Lenina 5|7"}));
    QCOMPARE(numbers(t), (QStringList{"1", "2"}));
    QCOMPARE(t.cell(1, 0), QStringLiteral("Клиент"));
}

void TestClientsFile::loadPassesOverEmptyAndIncompleteLines() {
    // An empty line does not end the file: the clients below it must survive the next save.
    writeFile(path(), kHeader + "\r\nA\taddr A\t1\r\n\r\nNoAddress\t\t2\r\n\tno name\t3\r\nno tabs at all\r\n"
                                "B\taddr B\r\n");
    ScriptedDialogs d;
    TextTable t;
    InitClientsTable(t);
    QVERIFY(LoadClientsFile(t, path(), d));
    // "no tabs at all" has no tab: ExtractField gives the whole line as every field.
    QCOMPARE(dataRows(t),
             (QStringList{"A|addr A|1", "no tabs at all|no tabs at all|no tabs at all", "B|addr B|"}));
    // Numbers count the accepted clients, not the file's lines: B is on the seventh line and gets
    // 3.
    QCOMPARE(numbers(t), (QStringList{"1", "2", "3"}));
}

void TestClientsFile::loadCutsAtLimitsAndKeepsLongMeterLists() {
    // 1 + 60 two-byte letters = 121 bytes: cut to 100 bytes would split a letter, so 99 bytes remain.
    const QString longName = QStringLiteral("a") + QString(60, QChar(0x0416));
    QStringList meters;
    for (int i = 0; i < 80; ++i)
        meters << QString::number(100000 + i);
    const QString meterList = meters.join(QLatin1Char(';')); // 559 bytes: far beyond byte 255 of the line
    // The address of 200 bytes is over its limit too and comes back as 150. The last line has
    // bytes that are not UTF-8.
    writeFile(path(), kHeader + "\r\n" + longName.toUtf8() + "\t" + QByteArray(200, 'x') + "\t" +
                          meterList.toUtf8() + "\r\nbad\xff\xfe name\taddr\t1\r\n");
    ScriptedDialogs d;
    TextTable t;
    InitClientsTable(t);
    QVERIFY(LoadClientsFile(t, path(), d));
    QCOMPARE(t.rows(), 3);
    QCOMPARE(t.cell(1, 1), longName.left(50));
    QCOMPARE(t.cell(2, 1), QString(150, QLatin1Char('x')));
    QCOMPARE(t.cell(3, 1), meterList);
    // Invalid bytes do not make the load fail; just the readable start is compared, so the test
    // does not fix what takes their place.
    QVERIFY(t.cell(1, 2).startsWith(QStringLiteral("bad")));

    // The round trip keeps the whole meter list.
    QVERIFY(SaveClientsFile(t, path(), d));
    TextTable again;
    InitClientsTable(again);
    QVERIFY(LoadClientsFile(again, path(), d));
    QCOMPARE(again.cell(3, 1), meterList);
    QVERIFY(d.shown.isEmpty());
}

void TestClientsFile::loadFailuresKeepTable() {
    TextTable t;
    fill(t, {{"A", "a", "1"}});
    const QStringList before = dataRows(t);
    ScriptedDialogs d;
    QVERIFY(!LoadClientsFile(t, dir.filePath(QStringLiteral("missing.ini")), d));
    QVERIFY(!LoadClientsFile(t, dir.path(), d)); // a folder
    QCOMPARE(d.texts(), QStringList(2, QStringLiteral("Ошибка доступа к файлу  к файлу списка клиентов!")));
    QCOMPARE(d.shown[0].kind, Dialogs::Kind::Warning);
    // Millions of tiny clients would take many times the file's size in the table: refused, as a file
    // that cannot be read, within three times the file plus a fixed allowance.
    writeFile(path(), kHeader + "\r\n" + QByteArray("a\tb\r\n").repeated(2 << 20));
    // 2 << 20 is 2,097,152 lines of 5 bytes, about 10 MB on disk. The refusal adds one more
    // message, the third.
    QVERIFY(!LoadClientsFile(t, path(), d));
    QCOMPARE(d.texts().size(), 3);
    QCOMPARE(dataRows(t), before);
    d.clear();
    // Files without a client: empty, header only, truncated in the header.
    for (const QByteArray& bytes : {QByteArray(), kHeader, kHeader + "\r\n", QByteArray("Пере\xd0")}) {
        writeFile(path(), bytes);
        // Success, unlike the cases above: a file with no client is valid, and the table keeps its
        // old row instead of becoming empty.
        QVERIFY(LoadClientsFile(t, path(), d));
        QCOMPARE(dataRows(t), before);
    }
}

// A run of blanks is shortened by pairs in one pass: two become one, three become two, four become
// two. Blanks in the meter list go altogether, a tab inside a name becomes a blank because tabs
// part the fields, and rows lacking a name or an address are left out.
void TestClientsFile::saveWritesTheFileForm() {
    TextTable t;
    fill(t, {{"Петров   А.А.", "ул.  Мира,    1", "1001; 1002"},
             {"", "no name", "1"},
             {"NoAddr", "", "2"},
             {"Tab\tname", "addr", "3"}});
    ScriptedDialogs d;
    QVERIFY(SaveClientsFile(t, path(), d));
    QCOMPARE(readFile(path()), QByteArray("Перечень клиентов\r\nПетров  А.А.\tул. Мира,  1\t1001;1002\r\n"
                                          "Tab name\taddr\t3\r\n"));
    // The table keeps what the operator typed.
    QCOMPARE(t.cell(1, 1), QStringLiteral("Петров   А.А."));
    QCOMPARE(t.cell(3, 1), QStringLiteral("1001; 1002"));
}

void TestClientsFile::saveFailureKeepsOldFile() {
    writeFile(path(), "old");
    TextTable t;
    fill(t, {{"A", "a", "1"}});
    ScriptedDialogs d;
    // The commit is forced to fail, so the old bytes can survive only if the save does not write
    // into clients.ini itself beforehand.
    SafeWriter::failNextCommits(1);
    QVERIFY(!SaveClientsFile(t, path(), d));
    QCOMPARE(readFile(path()), QByteArray("old"));
    QCOMPARE(d.texts(), QStringList{QStringLiteral("Ошибка доступа к файлу  к файлу списка клиентов!")});
    QVERIFY(!SaveClientsFile(t, dir.filePath(QStringLiteral("no/such/folder/clients.ini")), d));
}

void TestClientsFile::savingStartRowsIsRefused() {
    writeFile(path(), kHeader + "\r\n");
    TextTable t;
    InitClientsTable(t);
    ScriptedDialogs d;
    // A header alone loads successfully and leaves the start rows. Their four empty names equal
    // each other, so the check names row 1 and the save stops before the file is touched.
    QVERIFY(LoadClientsFile(t, path(), d));
    QCOMPARE(t.rows(), 5); // the four empty start rows
    QVERIFY(!SaveClientsChanges(t, path(), d));
    QCOMPARE(d.texts(),
             QStringList{QStringLiteral("В столбце <Клиенты> имеются повторы (см. строку [1]).\nЭто не "
                                        "допустимо. Все значения должны быть уникальны.")});
    QCOMPARE(readFile(path()), kHeader + "\r\n");
}

// row is the table row the check must give, counted from 1 below the titles; 0 stands for no
// repeat.
void TestClientsFile::duplicates_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("row");
    QTest::newRow("Latin case") << QStringList{"Ivanov", "x", "IVANOV"} << 1;
    QTest::newRow("Cyrillic case counts") << QStringList{"Иванов", "ИВАНОВ"} << 0;
    QTest::newRow("blanks do not count") << QStringList{"a", "Петров А.А.", "ПетровА.А."} << 2;
    // b is in rows 2 and 5, c in rows 3 and 4. The c pair is complete first when reading down, yet
    // 2 is expected: the pair whose upper row is highest up wins.
    QTest::newRow("upper row of first pair") << QStringList{"a", "b", "c", "c", "b"} << 2;
    QTest::newRow("empty names") << QStringList{"a", "", ""} << 2;
    QTest::newRow("all differ") << QStringList{"a", "b", "c"} << 0;
}

void TestClientsFile::duplicates() {
    QFETCH(QStringList, names);
    QFETCH(int, row);
    TextTable t;
    QList<QStringList> rows;
    for (const QString& n : names)
        rows.append({n, "addr", ""});
    fill(t, rows);
    QCOMPARE(FindDuplicateInColumn(t, 1), row);
    ScriptedDialogs d;
    CheckClientsUnique(t, d);
    QCOMPARE(d.texts().first(),
             row ? QStringLiteral("В столбце <Клиенты> имеются повторы.\nСм. строку [%1].").arg(row)
                 : QStringLiteral("В столбце <Клиенты> повторов нет."));
    QCOMPARE(d.shown.first().kind, row ? Dialogs::Kind::Warning : Dialogs::Kind::Information);
}

void TestClientsFile::sortIsStableByteOrder() {
    TextTable t;
    // Я and a share one address, so their order after the sort shows whether equal rows keep their
    // places. Capital A sorts before small a, and both before Cyrillic.
    fill(t, {{"Я", "ул. Мира", "3"}, {"b", "Abbey Road", "1"}, {"a", "ул. Мира", "2"}, {"Б", "abbey", "4"}});
    SortClientsTable(t, 2, true);
    QCOMPARE(dataRows(t), (QStringList{"b|Abbey Road|1", "Б|abbey|4", "Я|ул. Мира|3", "a|ул. Мира|2"}));
    QCOMPARE(numbers(t), (QStringList{"1", "2", "3", "4"})); // column 0 stays in place
    SortClientsTable(t, 1, false);
    QCOMPARE(dataRows(t), (QStringList{"Я|ул. Мира|3", "Б|abbey|4", "b|Abbey Road|1", "a|ул. Мира|2"}));
    // Texts beyond 255 bytes are sorted and written back whole.
    const QString longList = QString(300, QLatin1Char('9'));
    t.setCell(3, 1, longList);
    SortClientsTable(t, 3, false);
    QCOMPARE(t.cell(3, 1), longList);
}

void TestClientsFile::rowCommandsAndChoice() {
    TextTable t;
    fill(t, {{"A", "a", "1"}, {"B", "b", "2"}, {"C", "c", "3"}, {"D", "d", "4"}});
    ScriptedDialogs d;
    // Just one answer is queued: the first call gets No and must leave the table alone, the second
    // finds the queue empty and goes through.
    d.answers.enqueue(Dialogs::No);
    QVERIFY(!DeleteClientRow(t, 2, d));
    QCOMPARE(t.rows(), 5);
    QVERIFY(DeleteClientRow(t, 2, d));
    QCOMPARE(d.texts().last(), QStringLiteral("Действительно требуется удалить выбранную строку ?"));
    QCOMPARE(numbers(t), (QStringList{"1", "3", "4"}));
    // A new number comes from the count of rows, not from the highest number in use: the new row
    // is the fourth, so 4 appears twice.
    AddClientRow(t);
    QCOMPARE(numbers(t), (QStringList{"1", "3", "4", "4"}));

    ClientChoice c;
    c.takeRow(t, 2);
    QCOMPARE(c.ClientName, QStringLiteral("C"));
    QCOMPARE(c.ClientAddress, QStringLiteral("c"));
    QVERIFY(c.accept());
    c.clear();
    c.ClientName = QStringLiteral("typed");
    QVERIFY(!c.accept()); // an empty address does nothing
    c.ClientAddress = QStringLiteral("typed address");
    QVERIFY(c.accept());
}

QTEST_GUILESS_MAIN(TestClientsFile)
#include "tst_clientsfile.moc"
