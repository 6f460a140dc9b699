/*
 * Checks how a tab-separated archive file becomes a TextTable, how a readings table is saved, and
 * how the client-and-meter table is derived from the loaded rows. The data runs from raw bytes
 * through ParseTabSeparated to records, then through LoadArchiveFile into the table, where the
 * first line is dropped and the second becomes the title row. ScriptedDialogs stands in for the
 * user: a test queues file answers before the call and afterwards reads back what was asked and
 * shown. A refused load must leave the previous table intact, so the failure tests compare a
 * snapshot taken beforehand.
 */
#include "archivefile.h"
#include "clientfill.h"
#include "clientsfile.h"
#include "gridhelpers.h"
#include "importfixture.h"
#include "readingssave.h"
#include "scripteddialogs.h"
#include "testfiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

using namespace fixture;

// Most tests write into the one folder held by dir, which lives as long as the test object. They
// keep apart by using different file names, so a new test needs a name of its own.
class TestArchiveFile : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private Q_SLOTS:
    void parse_data();
    void parse();
    void loadShapesTable();
    void loadFailuresKeepTable();
    void refusedFiles_data();
    void refusedFiles();
    void largeFileLoads();
    void savedTableLoadsBack_data();
    void savedTableLoadsBack();
    void saveDialogName();
    void rebuildClientMeterTable();
    void fillFromDirectory();
    void columnWidths();
};

// Each row pairs raw bytes with the exact records expected, one string list per record. Together
// they fix the grammar that the loader relies on.
void TestArchiveFile::parse_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<QStringList>>("records");
    QTest::newRow("CR LF") << QByteArray("a\tb\r\nc\r\n") << QList<QStringList>{{"a", "b"}, {"c"}};
    // The last record counts even without a line end. The parser accepts such text; refusing an
    // archive file that ends this way is the job of LoadArchiveFile.
    QTest::newRow("LF, no final end") << QByteArray("a\tb\nc") << QList<QStringList>{{"a", "b"}, {"c"}};
    // A tab just before the line end still opens a field, so "b" is followed by an empty one. The
    // final CR closes that record and does not start another.
    QTest::newRow("CR") << QByteArray("a\rb\t\r") << QList<QStringList>{{"a"}, {"b", ""}};
    // An empty line is a record with one empty field, not a record with no fields. Dropping blank
    // lines is left to the loader, as loadShapesTable shows.
    QTest::newRow("empty line") << QByteArray("a\r\n\r\nb") << QList<QStringList>{{"a"}, {""}, {"b"}};
    // The enclosing quotes go away and a doubled quote inside them stands for one, so the second
    // field comes out as: say "hi".
    QTest::newRow("quoted") << QByteArray("\"ООО Ромашка\"\t\"say \"\"hi\"\"\"\t12,5")
                            << QList<QStringList>{{"ООО Ромашка", "say \"hi\"", "12,5"}};
    // Between quotes a tab and a line break are plain data, so the first record runs over two
    // lines of the file and its CR LF is kept unchanged.
    QTest::newRow("quoted tab and line break")
        << QByteArray("\"a\tb\r\nc\"\td\r\ne") << QList<QStringList>{{"a\tb\r\nc", "d"}, {"e"}};
    // A quote opens a quoted field only at the start of that field. After the 5 it is an ordinary
    // character, as in a size given in inches.
    QTest::newRow("quote inside a field") << QByteArray("5\"\tx") << QList<QStringList>{{"5\"", "x"}};
    // With no closing quote the field runs to the end of the text and takes the tab with it.
    QTest::newRow("unterminated quote") << QByteArray("\"abc\tdef") << QList<QStringList>{{"abc\tdef"}};
    // Empty input gives no records at all, unlike an empty line, which gives one.
    QTest::newRow("empty") << QByteArray() << QList<QStringList>{};
    // The byte FF cannot occur in UTF-8. It becomes the replacement character, and parsing goes on
    // with the next field.
    QTest::newRow("invalid UTF-8") << QByteArray("\xff\tb") << QList<QStringList>{{"\uFFFD", "b"}};
}

void TestArchiveFile::parse() {
    QFETCH(QByteArray, text);
    QFETCH(QList<QStringList>, records);
    QCOMPARE(ParseTabSeparated(text), records);
}

// Loads over a table that is larger and already filled, so leftovers would show. Of the file's
// five lines the title line and the blank one vanish, which leaves the column titles and two data
// rows, three rows in all.
void TestArchiveFile::loadShapesTable() {
    // The widest line sets the column count; the title line has 10 fields, data lines 9 and fewer.
    const QString path = dir.filePath("wide.txt");
    writeFile(path, "Архивные показания приборов учета\r\n"
                    "N\t№ прибора\td, мм\tДата показаний\tV, м3\tVрев, м3\tt наработки, ч:мин\tПримечание\t"
                    "Параметры соединения\tлишний\r\n"
                    "1\t1001\t15\t01.02.24 10:00\t12,5\t0\t1234:05\t\t\"COM1;;1;0\"\r\n"
                    "\r\n"
                    "2\t1002\r\n");
    TextTable arch;
    fillArchive(arch, {goodRow(), goodRow(), goodRow()});
    // This cell lies in row 3, past the end of the new table. If the loader only overwrote cells
    // without shrinking the table, the row count below would be 4.
    arch.setCell(8, 3, "stale");
    ScriptedDialogs d;
    TextTable cp;
    fillClientMeters(cp, {{"old", "old", "9", "9"}});
    QStringList protocol;
    // An answer is the chosen path and the number of the chosen filter. It must be queued before
    // the call that opens the dialog.
    d.fileAnswers.enqueue({path, 1});
    QVERIFY(AskAndLoadArchiveFile(arch, cp, d, [&](const QString& line) { protocol << line; }));
    QCOMPARE(d.fileRequests[0].title, QStringLiteral("Открыть существующий файл данных"));
    QCOMPARE(d.fileRequests[0].filters, QStringList{"Файл данных (*.txt)"});
    QCOMPARE(protocol, QStringList{"Загружены данные из файла " + path});
    QCOMPARE(arch.columns(), 10);
    QCOMPARE(arch.rows(), 3);
    // cell() takes the column first and the row second, so this is the tenth title.
    QCOMPARE(arch.cell(9, 0), QStringLiteral("лишний"));
    QCOMPARE(arch.rowTexts(1),
             (QStringList{"1", "1001", "15", "01.02.24 10:00", "12,5", "0", "1234:05", "", "COM1;;1;0", ""}));
    // The line had two fields, and the other eight cells are filled with empty text up to the
    // table's width of ten.
    QCOMPARE(arch.rowTexts(2), (QStringList{"2", "1002", "", "", "", "", "", "", "", ""}));
    // The client-and-meter table is rebuilt from the loaded rows.
    QCOMPARE(contents(cp).mid(1),
             (QList<QStringList>{{"Н.Д.", "Н.Д.", "1001", "15"}, {"Н.Д.", "Н.Д.", "1002", ""}}));
}

namespace {
const QByteArray kArchiveHead = "Архивные показания приборов учета\r\n"
                                "N\t№ прибора\td, мм\tДата показаний\tV, м3\tVрев, м3\tt наработки, ч:мин\t"
                                "Примечание\tПараметры соединения\r\n";
// Has no line end, so that a test can append one, or cut the row at a chosen place.
const QByteArray kArchiveRow = "1\t1001\t15\t01.02.24 10:00\t12,5\t0\t9456.00\t\tCOM1;;1;0";
const QString kCut = QStringLiteral("Файл данных поврежден: последняя строка не завершена.\n"
                                    "Данные из файла не загружены.");
} // namespace

// Files that are refused whole, leaving the table as it was: a file cut short (its last line has no line
// end, so its last value may have lost digits), a line of far too many fields, and anything that is not
// a regular file.
void TestArchiveFile::refusedFiles_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    const QString access = QStringLiteral("Ошибка доступа к файлу !");
    // The cut leaves the run hours 9456.00 as 94, which is still a valid number. Nothing in the
    // values gives the damage away, so the missing line end has to.
    QTest::newRow("cut in run hours")
        << "file" << kArchiveHead + kArchiveRow.left(kArchiveRow.indexOf("56.00")) << kCut;
    QTest::newRow("cut after the last field") << "file" << kArchiveHead + kArchiveRow << kCut;
    // The first row is complete and the text stops inside an open quote in the second. One good
    // row does not save the file; it is refused whole.
    QTest::newRow("cut in a quoted field")
        << "file" << kArchiveHead + kArchiveRow + "\r\n2\t\"ООО Ро" << kCut;
    // left() counts bytes and a Cyrillic letter takes two in UTF-8, so 50 bytes end within the
    // title line, before its line end.
    QTest::newRow("cut in the title line") << "file" << kArchiveHead.left(50) << kCut;
    // A hundred tabs make 101 fields, over the limit of 64. The line end is present, so the
    // message is about the width and not about a cut file.
    QTest::newRow("too many fields") << "file" << kArchiveHead + QByteArray(100, '\t') + "\r\n"
                                     << QStringLiteral(
                                            "Файл не является таблицей показаний: в строке больше 64 полей.\n"
                                            "Данные из файла не загружены.");
    // Each row costs its list and texts however short it is: memory stays within three times the file
    // plus a fixed allowance, so a file of millions of tiny rows is refused, never an abort.
    QTest::newRow("millions of tiny rows")
        << "file" << kArchiveHead + QByteArray("1\r\n").repeated(3 << 20) << access;
    // Reading from this device never reaches an end, so a loader that read until the end of the
    // file would not return.
    QTest::newRow("link to /dev/zero") << "zero" << QByteArray() << access;
    // An ordinary open of a FIFO for reading waits until somebody opens it for writing. A loader
    // that opened it that way would hang here instead of showing the message.
    QTest::newRow("FIFO") << "fifo" << QByteArray() << access;
    QTest::newRow("folder") << "folder" << QByteArray() << access;
}

void TestArchiveFile::refusedFiles() {
    QFETCH(QString, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    // A folder for each data row, because the same name is in turn a file, a link, a FIFO and a
    // folder.
    QTemporaryDir here;
    const QString path = here.filePath("arch.txt");
    if (kind == "file") writeFile(path, bytes);
    if (kind == "zero") QVERIFY(QFile::link("/dev/zero", path));
    if (kind == "fifo") QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0); // nobody writes
    if (kind == "folder") QVERIFY(QDir().mkdir(path));
    TextTable arch;
    fillArchive(arch, {goodRow()});
    const auto before = contents(arch);
    ScriptedDialogs d;
    QVERIFY(!LoadArchiveFile(arch, path, d));
    // Comparing the whole list also proves that exactly one message was shown.
    QCOMPARE(d.texts(), QStringList{message});
    QCOMPARE(contents(arch), before);
}

// A file of ordinary rows loads whatever its size: the table costs about twice its text, well within what
// the file may cost.
void TestArchiveFile::largeFileLoads() {
    QByteArray bytes = kArchiveHead;
    const int rows = 80000; // 4.3 MB
    // The last pass has i = 79999, which gives row number 80000 and meter 1000 + 79999 % 500 =
    // 1499. Those are the values checked at the end.
    for (int i = 0; i < rows; ++i)
        bytes += QByteArray::number(i + 1) + '\t' + QByteArray::number(1000 + i % 500) +
                 "\t15\t01.02.24 10:00\t12,5\t0\t1234:05\t\tCOM1;;1;0\r\n";
    const QString path = dir.filePath("large.txt");
    writeFile(path, bytes);
    TextTable arch;
    ScriptedDialogs d;
    QVERIFY(LoadArchiveFile(arch, path, d));
    QVERIFY(d.shown.isEmpty());
    // One more than the data rows, since row 0 holds the column titles.
    QCOMPARE(arch.rows(), rows + 1);
    QCOMPARE(arch.columns(), 9);
    QCOMPARE(arch.cell(1, 0), QStringLiteral("№ прибора"));
    QCOMPARE(arch.rowTexts(rows),
             (QStringList{"80000", "1499", "15", "01.02.24 10:00", "12,5", "0", "1234:05", "", "COM1;;1;0"}));
}

void TestArchiveFile::loadFailuresKeepTable() {
    TextTable arch;
    fillArchive(arch, {goodRow()});
    const auto before = contents(arch);
    ScriptedDialogs d;
    QVERIFY(!LoadArchiveFile(arch, dir.filePath("missing.txt"), d));
    QCOMPARE(d.texts(), QStringList{"Ошибка доступа к файлу !"});
    // Both inputs lack the second line, the one with the column titles, so there is no table to
    // build.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("only the title line\r\n")}) {
        const QString path = dir.filePath("short.txt");
        writeFile(path, bytes);
        QVERIFY(!LoadArchiveFile(arch, path, d));
        QCOMPARE(d.shown.last().kind, Dialogs::Kind::Warning);
    }
    // One comparison covers all three failed loads above, as none of them may change the table.
    QCOMPARE(contents(arch), before);
    // A title line alone is a table without data rows.
    const QString path = dir.filePath("titles.txt");
    // The first line is dropped whatever it says, here just "t", and the second becomes row 0.
    // Bare LF line ends are accepted too.
    writeFile(path, "t\nA\tB\n");
    QVERIFY(LoadArchiveFile(arch, path, d));
    QCOMPARE(contents(arch), (QList<QStringList>{{"A", "B"}}));
    // Cancelled dialog: nothing happens.
    TextTable cp;
    QVERIFY(!AskAndLoadArchiveFile(arch, cp, d, {}));
}

// Maps the filter number and the typed name to the name written. An extension is added when the
// typed name has none.
void TestArchiveFile::savedTableLoadsBack_data() {
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("txt") << 1 << "a"
                         << "a.txt";
    // An extension that already fits the filter is recognised in either letter case and kept as
    // typed, so the result is not c.TXT.txt.
    QTest::newRow("txt kept") << 1 << "c.TXT"
                              << "c.TXT";
    // The dialog offers six filters. A number outside them falls back to text.
    QTest::newRow("unknown filter") << 9 << "d"
                                    << "d.txt";
    QTest::newRow("htm") << 2 << "e.HTM"
                         << "e.HTM";
    QTest::newRow("csv") << 5 << "b"
                         << "b.csv";
}

void TestArchiveFile::savedTableLoadsBack() {
    // What "Сохранить архивные показания" writes as text loads back into the same table.
    QFETCH(int, filter);
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    TextTable arch;
    QStringList odd = goodRow("1002", "02.02.24 10:00");
    // Quotes in the middle of a cell check that the writer and ParseTabSeparated agree on how such
    // text is stored.
    odd[6] = "note with \"quotes\" and blanks";
    fillArchive(arch, {goodRow(), odd});
    ReadingsSaveDialog dlg;
    ScriptedDialogs d;
    d.fileAnswers.enqueue({dir.filePath(chosen), filter});
    const QString path = SaveReadingsTable(arch, ReadingsTableKind::Archive, dlg, d);
    QCOMPARE(path, dir.filePath(written));
    QCOMPARE(d.fileRequests[0].fileName, QStringLiteral("Показания_приборов_учета"));
    QCOMPARE(d.fileRequests[0].filters.size(), 6);
    // The dialog remembers the path as the user chose it, while the returned path carries the
    // added extension.
    QCOMPARE(dlg.fileName, dir.filePath(chosen));
    QVERIFY(QFile::exists(path));
    // The loader reads the text format only, so for the other formats the test stops once the file
    // exists.
    if (!written.endsWith(".txt", Qt::CaseInsensitive)) return;
    QVERIFY(readFile(path).startsWith("Архивные показания приборов учета\r\n"));
    TextTable back;
    QVERIFY(LoadArchiveFile(back, path, d));
    QCOMPARE(contents(back), contents(arch));
    QVERIFY(d.shown.isEmpty());
}

void TestArchiveFile::saveDialogName() {
    TextTable cur;
    cur.setTitles({"Параметр", "Значение"});
    ReadingsSaveDialog dlg;
    dlg.fileName.clear();
    ScriptedDialogs d;
    // No answer is queued, which ScriptedDialogs treats as a cancelled dialog. An empty path is
    // how the caller learns that nothing was saved.
    QVERIFY(SaveReadingsTable(cur, ReadingsTableKind::Current, dlg, d).isEmpty()); // cancelled
    QCOMPARE(d.fileRequests[0].fileName, QStringLiteral("Показания_приоборов_учета"));
    d.fileAnswers.enqueue({dir.filePath("cur"), 1});
    const QString path = SaveReadingsTable(cur, ReadingsTableKind::Current, dlg, d);
    QVERIFY(readFile(path).startsWith("Текущие показания приборов учета\r\n"));
}

void TestArchiveFile::rebuildClientMeterTable() {
    TextTable arch, cp;
    // Four readings give three meters. Numbers are compared as text, so "12" and "012" stay apart,
    // while the later reading of "12" adds no row.
    fillArchive(arch,
                {goodRow("12"), goodRow("012"), goodRow("12", "02.02.24 10:00"), goodRow(QString(300, 'x'))});
    arch.setCell(2, 2, "20");
    fillClientMeters(cp, {{"a", "b", "c", "d"}});
    RebuildClientMeterTable(arch, cp);
    QCOMPARE(cp.rows(), 4);
    QCOMPARE(cp.rowTexts(1), (QStringList{"Н.Д.", "Н.Д.", "12", "15"}));
    QCOMPARE(cp.rowTexts(2), (QStringList{"Н.Д.", "Н.Д.", "012", "20"}));
    // The 300-character meter number is cut to 255 characters.
    QCOMPARE(cp.cell(2, 3), QString(255, 'x'));
    // An empty archive table leaves an empty client-and-meter table.
    fillArchive(arch, {});
    RebuildClientMeterTable(arch, cp);
    QCOMPARE(contents(cp), (QList<QStringList>{{"Клиент", "Адрес", "№ прибора", "d, мм"}}));
}

// A meter number is looked up as a whole item between semicolons, so 12 is not found in "512;7".
// For 7 both First and Second match and the later one wins; for 12 it is Third over First. Row 555
// is in no list and keeps what was typed.
void TestArchiveFile::fillFromDirectory() {
    TextTable clients;
    InitClientsTable(clients);
    clients.setRowCount(5);
    clients.setRowTexts(1, {"1", "First", "addr 1", "5;12;7"});
    clients.setRowTexts(2, {"2", "Second", "addr 2", "512;7"});
    clients.setRowTexts(3, {"3", "Third", "addr 3", "12; 34"});
    clients.setRowTexts(4, {"4", "Fourth", "addr 4", "99"});
    TextTable cp;
    fillClientMeters(cp, {{"Н.Д.", "Н.Д.", "12", "15"},
                          {"Н.Д.", "Н.Д.", "7", "15"},
                          {"Н.Д.", "Н.Д.", "34", "15"},
                          {"typed", "kept", "555", "15"},
                          {"Н.Д.", "Н.Д.", "99", "15"},
                          {"Н.Д.", "Н.Д.", "5;12", "15"}});
    FillClientsFromDirectory(cp, clients);
    QCOMPARE(contents(cp).mid(1), (QList<QStringList>{{"Third", "addr 3", "12", "15"}, // last client wins
                                                      {"Second", "addr 2", "7", "15"}, // ";"-delimited match
                                                      {"Н.Д.", "Н.Д.", "34", "15"},    // "12; 34" has a blank
                                                      {"typed", "kept", "555", "15"},
                                                      {"Fourth", "addr 4", "99", "15"},
                                                      {"First", "addr 1", "5;12", "15"}})); // text match
}

void TestArchiveFile::columnWidths() {
    TextTable arch;
    fillArchive(arch, {});
    // Column 0 starts hidden and column 3 is almost closed, which gives ShowAllColumns one width
    // to leave alone and one to raise.
    const QList<int> widths{0, 70, 40, 3, 90, 90, 110, 200, 150};
    for (int c = 0; c < 9; ++c)
        arch.setColWidth(c, widths[c]);
    HideCurrentColumn(arch, 4);
    QCOMPARE(arch.colWidth(4), 0);
    ShowAllColumns(arch);
    // Widths 3 and 0 both come up to 30, while 40 and more stay as they are. The 90 that column 4
    // had before hiding is not remembered. Column 0 stays hidden.
    QCOMPARE(arch.colWidths(), (QList<int>{0, 70, 40, 30, 30, 90, 110, 200, 150}));
    HideCurrentColumn(arch, 42); // no such column
    QCOMPARE(arch.columns(), 9);
}

// Runs without a GUI application, since the tables and dialogs used here need no window. The moc
// include below is needed because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestArchiveFile)
#include "tst_archivefile.moc"
