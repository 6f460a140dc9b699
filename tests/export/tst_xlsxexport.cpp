// The .xlsx form, read back as a spreadsheet program reads it: the workbook is unpacked and its XML
// parsed by xlsxcells.py, whose JSON the cases check.
#include "readingtime.h"
#include "savefile.h"
#include "scripteddialogs.h"
#include "tableexport.h"
#include "testfiles.h"
#include "texttable.h"
#include "xlsxexport.h"
#include "zipwriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

// The workbook as JSON, or an empty object (the reason logged) when it cannot be read.
QJsonObject readWorkbook(const QString& path) {
    // Needs python3 on the search path and TRL_SOURCE_DIR set to the source tree; without either
    // the result is the empty object.
    QProcess py;
    py.start(QStringLiteral("python3"),
             {qEnvironmentVariable("TRL_SOURCE_DIR") + QStringLiteral("/tests/export/xlsxcells.py"), path});
    // waitForFinished() also returns false if python3 could not be started. The limit is a minute,
    // above Qt's default of 30 seconds, as the large workbook is read through here too.
    if (!py.waitForFinished(60000) || py.exitCode() != 0) {
        qWarning() << py.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(py.readAllStandardOutput()).object();
}

// An unreadable workbook gives an empty array, so a check of the number of sheets fails after the
// reason has been logged.
QJsonArray sheetsOf(const QString& path) {
    return readWorkbook(path).value(QStringLiteral("sheets")).toArray();
}

// The value goes through QVariant, so a number comes out as text as well: the cell 2 gives "2".
QStringList rowTexts(const QJsonArray& cells) {
    QStringList out;
    for (const auto& c : cells)
        out << c.toObject().value(QStringLiteral("value")).toVariant().toString();
    return out;
}

// The date as a spreadsheet stores it, in days since 30.12.1899 with the time as a fraction.
// 01.02.23 04:05 is day 44958 plus 245 / 1440, about 44958.1701.
double daysOf(int y, int m, int d, int h, int min) {
    return QDate(1899, 12, 30).daysTo(QDate(y, m, d)) + (h * 60 + min) / 1440.0;
}

} // namespace

// initTestCase() writes one workbook with all kinds of cells and reads it back once; cells() then
// checks one cell per data row without running Python again. The other cases write small workbooks
// of their own under tmp.
class XlsxExportTest : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    // Filled at the end of initTestCase() and read by cells(). Index 0 is the title row, so case i
    // is found at i + 1.
    QJsonArray cellCases; // row 1.. of the cells workbook: [case name, cell]
    ScriptedDialogs dialogs;

    // One table of every kind of cell: column 0 names the case, column 1 holds the cell, column 2 is
    // hidden in the view.
    static QList<QPair<QString, QString>> cellTexts() {
        // The names are the link to cells_data(): a case added here needs a row of the same name
        // there, or it is written but not checked. The literal with \x01 is split because the c
        // after it is a hexadecimal digit and would be taken into the escape.
        return {
            {"point decimals", "12.5"},
            {"comma decimals", "12,50"},
            {"negative integer", "-3"},
            {"zero", "0"},
            {"thousands", "1234567.125"},
            {"date", "01.02.23 04:05"},
            {"increment without base", "-"},
            {"not entered", "Н.Д."},
            {"run hours", "12:30"},
            {"leading zeros", "007"},
            {"formula", "=1+2"},
            {"plus", "+5"},
            {"minus formula", "-1-1"},
            {"at", "@SUM(A1)"},
            {"cyrillic", "ООО \"Ромашка\" <ул. Мира, 5>"},
            {"impossible date", "31.02.23 04:05"},
            {"exponent", "1e5"},
            {"sixteen digits", "1234567890123456"},
            {"negative zero", "-0"},
            {"control characters", QStringLiteral("a\tb\x01"
                                                  "c\r\nd")},
            {"escape-like text", "_x0041_"},
            // The two characters above U+FFFD that XML 1.0 has no place for (an imported note can hold
            // them), and their escaped form as a literal text.
            {"noncharacters", QStringLiteral("a\uFFFEb\uFFFF")},
            {"escape-like noncharacter", "_xFFFE__xffff_"},
            {"longer than a cell holds", QString(40000, QChar(u'я'))},
            // Long texts are written in their cells rather than in the table of texts.
            {"long text with markup", QString(5000, QChar(u'ж')) + QStringLiteral("<&> \x01_x0041_\uFFFF ")}};
    }

private Q_SLOTS:
    // If a check fails in here, Qt Test runs none of the cases, so cells() can rely on cellCases
    // being filled.
    void initTestCase() {
        QLocale::setDefault(QLocale::c());
        // Must come before the table is written: the dates in the cells have two-digit years, and
        // a fixed reference year keeps 23 meaning 2023 whenever the test is run.
        ReadingTime::setReferenceYear(2026);
        const auto cases = cellTexts();
        TextTable t(3, int(cases.size()) + 1);
        t.setRowTexts(0, {"Случай", "V,м3", "Скрыт"});
        for (int r = 0; r < cases.size(); ++r)
            t.setRowTexts(r + 1, {cases[r].first, cases[r].second, "x"});
        // Only the relation of the two widths is checked, 140 giving a wider column than 70. Width
        // 0 is how the view hides a column.
        t.setColWidth(0, 140);
        t.setColWidth(1, 70);
        t.setColWidth(2, 0);
        const QString path = tmp.filePath("cells.xlsx");
        QVERIFY(WriteTableFile(t, path, "Архивные показания приборов учета", dialogs));
        const QJsonArray sheets = sheetsOf(path);
        QCOMPARE(sheets.size(), 1);
        const QJsonObject sheet = sheets[0].toObject();
        // The title is cut to the 31 characters a sheet name may have.
        QCOMPARE(sheet["name"].toString(), QStringLiteral("Архивные показания приборов уче"));
        // A2 is the first cell that scrolls, so the title row stays in sight.
        QCOMPARE(sheet["frozen"].toString(), QStringLiteral("A2"));
        // The filter covers the title row and all cases: 25 cases give A1:C26.
        QCOMPARE(sheet["autofilter"].toString(), QStringLiteral("A1:C%1").arg(cases.size() + 1));
        const QJsonArray cols = sheet["cols"].toArray();
        QCOMPARE(cols.size(), 3);
        QVERIFY(!cols[0].toObject()["hidden"].toBool());
        QVERIFY(cols[0].toObject()["width"].toDouble() > cols[1].toObject()["width"].toDouble());
        // The hidden column is written and marked hidden, not left out; cells() still finds three
        // cells in each row.
        QVERIFY(cols[2].toObject()["hidden"].toBool());
        const QJsonArray rows = sheet["rows"].toArray();
        QCOMPARE(rows.size(), cases.size() + 1);
        // The titles are bold texts, which sets them apart from the cells below.
        for (const auto& title : rows[0].toArray()) {
            QVERIFY(title.toObject()["bold"].toBool());
            QCOMPARE(title.toObject()["type"].toString(), QStringLiteral("s"));
        }
        QCOMPARE(rowTexts(rows[0].toArray()), (QStringList{"Случай", "V,м3", "Скрыт"}));
        cellCases = rows;
    }

    // Decides which texts become numbers. The format keeps the decimals as written: 12.5 gets 0.0
    // and 12,50 gets 0.00 for the same value.
    void cells_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("format");
        const QString text = QStringLiteral("s");
        const QString number = QStringLiteral("n");
        QTest::newRow("point decimals") << number << QVariant(12.5) << "0.0";
        QTest::newRow("comma decimals") << number << QVariant(12.5) << "0.00";
        QTest::newRow("negative integer") << number << QVariant(-3.0) << "0";
        QTest::newRow("zero") << number << QVariant(0.0) << "0";
        QTest::newRow("thousands") << number << QVariant(1234567.125) << "0.000";
        QTest::newRow("date") << number << QVariant(daysOf(2023, 2, 1, 4, 5)) << "dd.mm.yy hh:mm";
        // These must stay texts, because as numbers, dates or formulas they would change: 007
        // would lose its zeros, sixteen digits are more than a spreadsheet keeps, and 31.02 is no
        // date. The value is left empty since cells() compares with the text that was written.
        for (const char* name :
             {"increment without base", "not entered", "run hours", "leading zeros", "formula", "plus",
              "minus formula", "at", "cyrillic", "impossible date", "exponent", "sixteen digits",
              "negative zero", "control characters", "escape-like text", "noncharacters",
              "escape-like noncharacter", "longer than a cell holds", "long text with markup"})
            QTest::newRow(name) << text << QVariant() << "General";
    }
    void cells() {
        QFETCH(QString, type);
        QFETCH(QVariant, value);
        QFETCH(QString, format);
        const auto cases = cellTexts();
        // Finds the case by the name of the data row. A name that is not in cellTexts() gives i
        // equal to the size, which the next check catches.
        const qsizetype i = std::find_if(cases.begin(), cases.end(),
                                         [](const auto& c) { return c.first == QTest::currentDataTag(); }) -
                            cases.begin();
        QVERIFY(i < cases.size());
        const QJsonArray row = cellCases.at(i + 1).toArray();
        QCOMPARE(row.size(), 3);
        const QJsonObject cell = row[1].toObject();
        // Sheet rows count from 1 and the first holds the titles, so case 0 is in B2.
        QCOMPARE(cell["ref"].toString(), QStringLiteral("B%1").arg(i + 2));
        QCOMPARE(cell["type"].toString(), type);
        QCOMPARE(cell["format"].toString(), format);
        QVERIFY(!cell["bold"].toBool());
        // Numbers are compared by value, since their written look is covered by the format.
        if (type == u"n")
            QCOMPARE(cell["value"].toDouble(), value.toDouble());
        else // texts come back as they were (up to the 32767 characters a cell holds), never as formulas
            QCOMPARE(cell["value"].toString(), cases[i].second.left(32767));
    }

    // A table with titles and no rows is still saved, with a filter over the title row alone.
    void emptyTable() {
        TextTable t(2, 1);
        t.setRowTexts(0, {"Клиент", "V,м3"});
        const QString path = tmp.filePath("empty.xlsx");
        QVERIFY(WriteTableFile(t, path, "Приборы учета абонентов", dialogs));
        const QJsonArray sheets = sheetsOf(path);
        QCOMPARE(sheets.size(), 1);
        const QJsonObject sheet = sheets[0].toObject();
        QCOMPARE(sheet["name"].toString(), QStringLiteral("Приборы учета абонентов"));
        QCOMPARE(sheet["autofilter"].toString(), QStringLiteral("A1:B1"));
        const QJsonArray rows = sheet["rows"].toArray();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rowTexts(rows[0].toArray()), (QStringList{"Клиент", "V,м3"}));

        // Not even a title row: still a workbook a spreadsheet opens.
        QVERIFY(WriteTableFile(TextTable(), path, "T", dialogs));
        // The second save goes to the same path, so it also replaces an existing workbook.
        QCOMPARE(sheetsOf(path).size(), 1);
        // The dialogs are not cleared first, so this covers the save in initTestCase() too.
        // failedSaveKeepsOldFile(), which leaves a message behind, has to stay after this case.
        QVERIFY(dialogs.shown.isEmpty());
    }

    // Beyond the rows a sheet holds, the table goes on on the next sheet under its title row again.
    void continuationSheets() {
        TextTable t(2, 8);
        t.setRowTexts(0, {"N", "V"});
        for (int r = 1; r < 8; ++r)
            t.setRowTexts(r, {QString::number(r), "x"});
        const QString path = tmp.filePath("split.xlsx");
        QString error;
        // The last argument lowers the rows per sheet to 4, the title row included. Seven rows of
        // data then need three sheets with 3, 3 and 1 of them.
        QVERIFY2(WriteXlsxFile(t, path, "Т", &error, 4), qPrintable(error));
        const QJsonArray sheets = sheetsOf(path);
        QCOMPARE(sheets.size(), 3);
        const QStringList names{"Т", "Т (2)", "Т (3)"};
        const QList<QStringList> firsts{{"1", "2", "3"}, {"4", "5", "6"}, {"7"}};
        for (int s = 0; s < 3; ++s) {
            const QJsonObject sheet = sheets[s].toObject();
            QCOMPARE(sheet["name"].toString(), names[s]);
            QCOMPARE(sheet["frozen"].toString(), QStringLiteral("A2"));
            const QJsonArray rows = sheet["rows"].toArray();
            QCOMPARE(rows.size(), firsts[s].size() + 1);
            QCOMPARE(rowTexts(rows[0].toArray()), (QStringList{"N", "V"}));
            // Each sheet has a filter over its own rows: A1:B4 on the first two, A1:B2 on the
            // last.
            QCOMPARE(sheet["autofilter"].toString(), QStringLiteral("A1:B%1").arg(rows.size()));
            QStringList numbers;
            for (int r = 1; r < rows.size(); ++r)
                numbers << QString::number(rows[r].toArray()[0].toObject()["value"].toDouble());
            QCOMPARE(numbers, firsts[s]);
        }
    }

    // Empty cells are left out, so the cells after them must still land in their own columns.
    void cellsAfterEmptyCells() {
        TextTable t(4, 3);
        t.setRowTexts(0, {"A", "B", "C", "D"});
        t.setRowTexts(1, {"", "1", "", "x"});
        t.setRowTexts(2, {"a", "", "", "2,5"});
        const QString path = tmp.filePath("gaps.xlsx");
        QString error;
        QVERIFY2(WriteXlsxFile(t, path, "T", &error), qPrintable(error));
        const QJsonArray rows = sheetsOf(path)[0].toObject()["rows"].toArray();
        QStringList refs;
        for (const auto& row : rows)
            for (const auto& cell : row.toArray())
                refs << cell.toObject()["ref"].toString() + "=" +
                            cell.toObject()["value"].toVariant().toString();
        QCOMPARE(refs, (QStringList{"A1=A", "B1=B", "C1=C", "D1=D", "B2=1", "D2=x", "A3=a", "D3=2.5"}));
    }

    // A sheet of many deflate pieces, and the same workbook with every size and offset in the archive's
    // 64-bit form: the reader inflates each entry and checks its CRC, and every row comes back in order.
    void largeSheetAndZip64_data() {
        QTest::addColumn<quint64>("zip64Limit");
        // The largest value a 32-bit field of a zip archive can hold, and the setting that is put
        // back after each save. A limit of 1 drives a small archive into the 64-bit form that
        // otherwise takes gigabytes.
        QTest::newRow("plain") << quint64(0xFFFFFFFF);
        QTest::newRow("zip64") << quint64(1);
    }
    void largeSheetAndZip64() {
        QFETCH(quint64, zip64Limit);
        const int rows = 25000; // about 3 MB of sheet: several pieces
        TextTable t(3, rows + 1);
        t.setRowTexts(0, {"N", "Текст", "V"});
        // The text has & and < in each row, so escaping is tested across the borders between
        // pieces. The third column repeats after 97 rows: row 98 holds "1,5" and must come back as
        // 1.5.
        for (int r = 1; r <= rows; ++r)
            t.setRowTexts(r, {QString::number(r), QStringLiteral("строка & <%1> с текстом подлиннее").arg(r),
                              QString::number(r % 97) + ",5"});
        const QString path = tmp.filePath("large.xlsx");
        ZipWriter::setZip64Limit(zip64Limit);
        QString error;
        const bool written = WriteXlsxFile(t, path, "T", &error);
        // The limit is shared by all archives of the process. It is put back before the result is
        // checked, because a failing QVERIFY2 leaves the function and the cases after it would run
        // with the low limit.
        ZipWriter::setZip64Limit(0xFFFFFFFF);
        QVERIFY2(written, qPrintable(error));
        const QJsonArray sheets = sheetsOf(path);
        QCOMPARE(sheets.size(), 1);
        const QJsonArray back = sheets[0].toObject()["rows"].toArray();
        QCOMPARE(back.size(), rows + 1);
        for (int r = 1; r <= rows; ++r) {
            const QJsonArray cells = back[r].toArray();
            QCOMPARE(cells.size(), 3);
            // One comparison per row, and a failure that names the first row that differs, rather
            // than a check for each of 75000 cells.
            if (cells[0].toObject()["value"].toDouble() != r ||
                cells[1].toObject()["value"].toString() !=
                    QStringLiteral("строка & <%1> с текстом подлиннее").arg(r) ||
                cells[2].toObject()["value"].toDouble() != r % 97 + 0.5)
                QFAIL(qPrintable(QStringLiteral("row %1 differs").arg(r)));
        }
    }

    // The archive is written front to back: a pipe or a device takes it as a file does.
    void unseekableOutputs() {
        TextTable t(2, 3);
        t.setRowTexts(0, {"A", "B"});
        t.setRowTexts(1, {"1", "x"});
        t.setRowTexts(2, {"2", "y"});
        QString error;
        // A device cannot be replaced by a finished temporary file, so the bytes have to go
        // straight into it.
        QVERIFY2(WriteXlsxFile(t, "/dev/null", "T", &error), qPrintable(error));

        const QString fifo = tmp.filePath("pipe.xlsx");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QProcess reader;
        // cat copies what comes through the pipe into an ordinary file, which can then be checked
        // like any other workbook.
        reader.setStandardOutputFile(tmp.filePath("from-pipe.xlsx"));
        reader.start("cat", {fifo});
        QVERIFY(reader.waitForStarted());
        // The reader opens the pipe in its own time; a pipe without one refuses the save at once.
        bool written = false;
        // Up to 200 tries with 10 ms between them, so about two seconds for cat to open its end. A
        // try that is refused has to leave the pipe usable for the next one.
        for (int i = 0; i < 200 && !written; ++i) {
            written = WriteXlsxFile(t, fifo, "T", &error);
            if (!written) QTest::qWait(10);
        }
        QVERIFY2(written, qPrintable(error));
        // cat ends when the writing side is closed. Until then the copy may be incomplete, so it
        // is not read before this.
        QVERIFY(reader.waitForFinished());
        const QJsonArray rows = sheetsOf(tmp.filePath("from-pipe.xlsx"))[0].toObject()["rows"].toArray();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rowTexts(rows[2].toArray()), (QStringList{"2", "y"}));
    }

    // Bytes that are no UTF-8 (a damaged record) must not make the whole workbook unreadable.
    void bytesThatAreNoUtf8() {
        // A QString cannot carry broken UTF-8, so this table overrides cellReader() and hands out
        // the bytes itself. Three rows are set up by the constructor, while the texts of rows 1
        // and 2 come from the reader.
        class RawCells : public TextTable {
        public:
            RawCells() : TextTable(1, 3) { setRowTexts(0, {"A"}); }
            std::unique_ptr<CellReader> cellReader() const override {
                struct Reader : CellReader {
                    // Appends to out and leaves what is already there. Column and flag do not
                    // matter, as there is one column and the bytes are the same either way.
                    void append(int, int row, QByteArray& out, bool) override {
                        out += row == 0   ? QByteArray("A")
                               : row == 1 ? QByteArray("\xff\xfe<b>")
                                          : QByteArray("\xc3");
                    }
                };
                return std::make_unique<Reader>();
            }
        };
        const QString path = tmp.filePath("raw.xlsx");
        QString error;
        QVERIFY2(WriteXlsxFile(RawCells(), path, "T", &error), qPrintable(error));
        const QJsonArray rows = sheetsOf(path)[0].toObject()["rows"].toArray();
        QCOMPARE(rows.size(), 3);
        // The two bytes 0xFF and 0xFE give one replacement character each, and the <b> after them
        // must survive as text.
        QCOMPARE(rowTexts(rows[1].toArray()), QStringList{QStringLiteral("\uFFFD\uFFFD<b>")});
        // 0xC3 opens a two-byte character that never ends; at the end of the cell it gives one
        // replacement character.
        QCOMPARE(rowTexts(rows[2].toArray()), QStringList{QStringLiteral("\uFFFD")});
    }

    // The part is the number of the sheet a long table has reached; part 1 gets no suffix.
    void sheetNames_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("part");
        QTest::addColumn<QString>("name");
        QTest::newRow("short") << "Текущие показания" << 1 << "Текущие показания";
        QTest::newRow("cut at 31") << QString(40, QChar(u'Ж')) << 1 << QString(31, QChar(u'Ж'));
        // The suffix " (12)" takes 5 of the 31 characters, so the title is cut to 26. Cutting
        // after adding it would lose the number and make the names of two sheets equal.
        QTest::newRow("cut for the part")
            << QString(40, QChar(u'Ж')) << 12 << QString(26, QChar(u'Ж')) + " (12)";
        // Characters a sheet name may not have are dropped, not replaced.
        QTest::newRow("forbidden characters") << "a[b]:c*d?e/f\\g" << 1 << "abcdefg";
        QTest::newRow("apostrophes at the ends") << "'Итог'" << 1 << "Итог";
        // Thirty letters and the blank fill the 31 characters; the blank is then dropped because
        // it would end the name.
        QTest::newRow("blank at the cut") << QString(30, QChar(u'a')) + " b" << 1 << QString(30, QChar(u'a'));
        // A sheet must have a name, so a title with nothing usable in it gets a fixed one.
        QTest::newRow("nothing left") << "[]" << 1 << "Лист";
        // Excel keeps the name History for itself, so the title is changed by an added underscore.
        QTest::newRow("reserved") << "History" << 1 << "History_";
    }
    void sheetNames() {
        QFETCH(QString, title);
        QFETCH(int, part);
        QFETCH(QString, name);
        QCOMPARE(XlsxSheetName(title, part), name);
    }

    // Filter numbers count from 1 and the list from 0, so the entry at index 5 is filter 6. The
    // position matters: moving the entry would give the operator's choice another extension.
    void saveDialogEntry() {
        const QStringList filters = TableSaveFilters();
        QCOMPARE(filters.size(), 6);
        QCOMPARE(filters[5], QStringLiteral("Книга Excel (*.xlsx)"));
        QCOMPARE(AddExtensionIfMissing("Отчет", ExtensionForFilterIndex(6)), QStringLiteral("Отчет.xlsx"));
        QCOMPARE(AddExtensionIfMissing("Отчет.XLSX", ExtensionForFilterIndex(6)),
                 QStringLiteral("Отчет.XLSX"));
        QVERIFY(IsTableFileExtension("a.Xlsx"));
    }

    // A failed save shows the export's message and leaves the file the operator had.
    void failedSaveKeepsOldFile() {
        TextTable t(1, 2);
        t.setRowTexts(0, {"A"});
        t.setRowTexts(1, {"1"});
        const QString path = tmp.filePath("old.xlsx");
        writeFile(path, "old bytes");
        // Makes just the next commit fail. It is set right before the save under test, so that
        // this save is the one that uses it up.
        SafeWriter::failNextCommits(1);
        dialogs.clear();
        QVERIFY(!WriteTableFile(t, path, "T", dialogs));
        QCOMPARE(dialogs.texts(), QStringList{"Ошибка доступа к файлу !"});
        QCOMPARE(dialogs.shown[0].kind, Dialogs::Kind::Plain);
        QCOMPARE(readFile(path), QByteArray("old bytes"));
        // The failed save must also remove the temporary file it had written beside the old one.
        QVERIFY(SafeWriter::strayTemporaryFiles(path).isEmpty());

        // Emptied again so that texts() holds the message of the second save alone.
        dialogs.clear();
        QVERIFY(!WriteTableFile(t, tmp.filePath("missing/t.xlsx"), "T", dialogs));
        QCOMPARE(dialogs.texts(), QStringList{"Ошибка доступа к файлу !"});
    }
};

// Runs without a display, like the other export cases; Python and cat are started as child
// processes.
QTEST_GUILESS_MAIN(XlsxExportTest)
#include "tst_xlsxexport.moc"
