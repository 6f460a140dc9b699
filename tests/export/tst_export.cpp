/*
 * Checks what a table becomes when it is saved or copied: the exact bytes of the text, CSV and
 * HTML forms, the guard on formula-like cells, the size of the pieces written, the clipboard text,
 * file extensions and failed saves. WriteTableFile() picks the form by the file's extension and
 * reports a failure through the dialogs; TableToText(), TableToCsv() and TableToHtml() return a
 * form in memory, and WriteTableForm() sends it to a sink. init() refills the shared table and
 * empties the recorded dialogs before each case.
 */
#include "scripteddialogs.h"
#include "tableexport.h"
#include "testfiles.h"
#include "texttable.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// tmp lasts for all cases while table and dialogs are set up anew, so a case may rely on the
// table's texts and on message number 0 being its own.
class ExportTest : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    TextTable table;
    // Takes the place of message boxes: what would be shown is kept in shown, and texts() gives
    // the messages alone.
    ScriptedDialogs dialogs;

private Q_SLOTS:
    // Qt Test calls this before each case and before each row of a data-driven one.
    void init() {
        table.setSize(3, 3);
        table.setRowTexts(0, {"", "Клиент", "V,м3"});
        table.setRowTexts(1, {"->", "ООО Ромашка", "12,5"});
        // Quotes are what the CSV form must double, and <, & and quotes are what the HTML form
        // must escape.
        table.setRowTexts(2, {"", "say \"hi\"", "a<b&c"});
        dialogs.clear();
    }

    // The text form has a title line and quotes nothing. The extension is in upper case here, so
    // it is recognised in any case.
    void textForm() {
        QVERIFY(WriteTableFile(table, tmp.filePath("t.TXT"), "Заголовок", dialogs));
        QCOMPARE(
            readFile(tmp.filePath("t.TXT")),
            QByteArray("Заголовок\r\n\tКлиент\tV,м3\r\n->\tООО Ромашка\t12,5\r\n\tsay \"hi\"\ta<b&c\r\n"));
    }

    // No title line, and TAB as separator in spite of the extension, which is why the comma in
    // 12,5 needs no quotes. A blank or a quote makes a cell quoted, with its quotes doubled: say
    // "hi" becomes "say ""hi""".
    void csvForm() {
        QVERIFY(WriteTableFile(table, tmp.filePath("t.csv"), "Заголовок", dialogs));
        QCOMPARE(
            readFile(tmp.filePath("t.csv")),
            QByteArray("\tКлиент\tV,м3\r\n->\t\"ООО Ромашка\"\t12,5\r\n\t\"say \"\"hi\"\"\"\ta<b&c\r\n"));
    }

    // The four extensions share one HTML form, so the files must be equal byte for byte and one of
    // them is enough for the line checks.
    void htmlForms() {
        for (const char* ext : {".htm", ".html", ".xls", ".doc"})
            QVERIFY(WriteTableFile(table, tmp.filePath(QStringLiteral("t") + ext), "Заголовок", dialogs));
        const QByteArray htm = readFile(tmp.filePath("t.htm"));
        QCOMPARE(readFile(tmp.filePath("t.xls")), htm);
        QCOMPARE(readFile(tmp.filePath("t.doc")), htm);
        QCOMPARE(readFile(tmp.filePath("t.html")), htm);
        // Splitting at LF leaves the CR at the end of each line, hence the \r in the expected
        // texts.
        const QList<QByteArray> lines = htm.split('\n');
        QCOMPARE(lines[0], QByteArray("<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r"));
        QCOMPARE(lines[3],
                 QByteArray("<meta content=\"text/html; charset=UTF8\" http-equiv=\"content-type\">\r"));
        QCOMPARE(lines[4], QByteArray("<title>Заголовок</title>\r"));
        QCOMPARE(lines[7], QByteArray("<TABLE BORDER=1>\r"));
        QCOMPARE(lines[8], QByteArray("<CAPTION>Заголовок</CAPTION>\r"));
        QCOMPARE(lines[10],
                 QByteArray("<TR ALIGN=CENTER><TD>-&gt;</TD><TD>ООО Ромашка</TD><TD>12,5</TD></TR>\r"));
        // Cell texts show as text: they cannot open tags.
        QCOMPARE(
            lines[11],
            QByteArray("<TR ALIGN=CENTER><TD></TD><TD>say &quot;hi&quot;</TD><TD>a&lt;b&amp;c</TD></TR>\r"));
        QCOMPARE(lines[12], QByteArray("</TABLE>\r"));
        QCOMPARE(lines[13], QByteArray("</div></body></html>\r"));
        // Fourteen lines, each ended by CRLF, and the empty rest after the last one.
        QCOMPARE(lines.size(), 15);
    }

    // A cell a spreadsheet would run as a formula gets a leading apostrophe in the .csv and HTML forms;
    // numbers and the "-" of an increment without base stay as they are, and so does the .txt form.
    void formulaCells_data() {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QByteArray>("html");
        QTest::newRow("=") << "=1+2" << QByteArray("'=1+2") << QByteArray("'=1+2");
        QTest::newRow("@") << "@A1" << QByteArray("'@A1") << QByteArray("'@A1");
        QTest::newRow("+ text") << "+x" << QByteArray("'+x") << QByteArray("'+x");
        // The apostrophe is put in first and the quoting goes around it, so it ends up inside the
        // quotes.
        QTest::newRow("- text, quoted") << "-cmd |x" << QByteArray("\"'-cmd |x\"") << QByteArray("'-cmd |x");
        QTest::newRow("formula with quotes")
            << "=HYPERLINK(\"http://e/\")" << QByteArray("\"'=HYPERLINK(\"\"http://e/\"\")\"")
            << QByteArray("'=HYPERLINK(&quot;http://e/&quot;)");
        QTest::newRow("negative number") << "-0.5" << QByteArray("-0.5") << QByteArray("-0.5");
        QTest::newRow("number with comma") << "+12,5" << QByteArray("+12,5") << QByteArray("+12,5");
        QTest::newRow("hours and minutes") << "-12:30" << QByteArray("-12:30") << QByteArray("-12:30");
        QTest::newRow("no base") << "-" << QByteArray("-") << QByteArray("-");
        // Just the exact text "->" is let through as the row mark; one more character, as in the
        // next row, and it is treated like any other text starting with a minus.
        QTest::newRow("row mark") << "->" << QByteArray("->") << QByteArray("-&gt;");
        QTest::newRow("longer arrow") << "->x" << QByteArray("'->x") << QByteArray("'-&gt;x");
        QTest::newRow("inside") << "a=b" << QByteArray("a=b") << QByteArray("a=b");
    }
    void formulaCells() {
        QFETCH(QString, cell);
        QFETCH(QByteArray, csv);
        QFETCH(QByteArray, html);
        // Columns come first in the constructor, then rows. The second cell shows that the
        // neighbour of a guarded cell is left alone.
        TextTable t(2, 2);
        t.setRowTexts(0, {"A", "B"});
        t.setRowTexts(1, {cell, "x"});
        QCOMPARE(TableToCsv(t), "A\tB\r\n" + csv + "\tx\r\n");
        QVERIFY(TableToHtml(t, "T").contains("<TR ALIGN=CENTER><TD>" + html + "</TD><TD>x</TD></TR>\r\n"));
        QCOMPARE(TableToText(t, "T"), "T\r\nA\tB\r\n" + cell.toUtf8() + "\tx\r\n");
    }

    // The forms go to their sink in pieces of about a megabyte, never as one text of the whole table.
    void writtenAsAStream() {
        // The cells are made on request, so the case needs no table of that size in memory. A row
        // such as 12345 has three cells of 16 characters, 52 bytes with separators and CRLF, which
        // makes about 3 MB over 60000 rows in the text form. The variable table hides the member
        // of that name.
        class ManyRows : public TableSource {
        public:
            int rows() const override { return 60000; }
            int columns() const override { return 3; }
            QString cellText(int col, int row) const override {
                return row == 0 ? QStringLiteral("T%1").arg(col)
                                : QStringLiteral("row %1 cell %2").arg(row).arg(col);
            }
        } table;
        // Keeps the size of each piece and drops the bytes; true tells the writer to go on.
        class Sizes : public ByteSink {
        public:
            bool write(const QByteArray& bytes) override {
                sizes << bytes.size();
                total += bytes.size();
                return true;
            }
            QList<qsizetype> sizes;
            qsizetype total = 0;
        };
        for (TableForm form : {TableForm::Text, TableForm::Csv, TableForm::Html}) {
            Sizes sink;
            QVERIFY(WriteTableForm(table, form, "T", sink));
            QVERIFY(sink.total > 2 << 20);
            QVERIFY(sink.sizes.size() >= 2);
            // The 4096 bytes above one megabyte leave room for a piece that passes the limit
            // before it is handed over.
            for (qsizetype size : sink.sizes)
                QVERIFY(size < (qsizetype(1) << 20) + 4096);
        }
    }

    // The clipboard gets the rows as text with CRLF, without a title line.
    void clipboard() {
        TextTable t(2, 2);
        t.setRowTexts(0, {"A", "B"});
        t.setRowTexts(1, {"a", "b"});
        QCOMPARE(TableClipboardText(t), QStringLiteral("A\tB\r\na\tb\r\n"));
    }

    // Filter numbers start at 1: here 2 is .htm, 3 is .xls and 5 is .csv, and a number without an
    // entry falls back to .txt.
    void extensions_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("result");
        QTest::newRow("added") << "Отчет" << 2 << "Отчет.htm";
        QTest::newRow("upper case kept") << "Отчет.HTM" << 2 << "Отчет.HTM";
        // A different extension counts as part of the name, so the chosen one is added after it.
        QTest::newRow("another extension") << "Отчет.txt" << 2 << "Отчет.txt.htm";
        QTest::newRow("csv") << "Данные_таблицы" << 5 << "Данные_таблицы.csv";
        QTest::newRow("unknown entry") << "x" << 9 << "x.txt";
        QTest::newRow("dot in folder") << "/a.b/x" << 3 << "/a.b/x.xls";
    }
    void extensions() {
        QFETCH(QString, name);
        QFETCH(int, filter);
        QFETCH(QString, result);
        QCOMPARE(AddExtensionIfMissing(name, ExtensionForFilterIndex(filter)), result);
    }

    // A plain file stands where the path needs a folder, so opening fails whatever rights the user
    // of the test run has.
    void unwritable() {
        QFile blocker(tmp.filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!WriteTableFile(table, tmp.filePath("blocker/t.txt"), "T", dialogs));
        QCOMPARE(dialogs.texts(), QStringList{"Ошибка доступа к файлу !"});
        // A failed .txt save shows a plain message, a failed .csv save an error. The dialogs are
        // not cleared in between, so the second message is at index 1.
        QCOMPARE(dialogs.shown[0].kind, Dialogs::Kind::Plain);
        QVERIFY(!WriteTableFile(table, tmp.filePath("blocker/t.csv"), "T", dialogs));
        QCOMPARE(dialogs.shown[1].kind, Dialogs::Kind::Error);
    }
};

QTEST_GUILESS_MAIN(ExportTest)
#include "tst_export.moc"
