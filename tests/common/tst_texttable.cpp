// The string grid keeps its rows packed; whatever sequence of edits it gets, it must read back exactly
// as a plain grid of strings that got the same edits.
#include "texttable.h"

#include <QRandomGenerator>
#include <QTest>

class TextTableTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each of the 3000 random edits goes to both the table and the plain model, and the full
    // contents are compared after it, so a failure points at the edit that caused it. The seed is
    // fixed, which makes a failing step repeatable.
    void editsReadBackAsAPlainGrid() {
        TextTable table;
        QList<QStringList> plain; // the same grid, one QString per cell
        int cols = 0;
        // 127 and 128 characters lie on both sides of the largest number seven bits hold, and 300
        // Cyrillic letters take 600 bytes in UTF-8.
        const QStringList texts{"",
                                "1001",
                                "01.02.24 10:00",
                                "ООО Ромашка",
                                QString(127, 'x'),
                                QString(128, 'y'),
                                QString(300, u'ж'),
                                QStringLiteral("a\tb\r\nc"),
                                QString(QChar(0)) + "z"};
        QRandomGenerator random(20241215);
        const auto check = [&](int step) {
            QCOMPARE(table.rows(), int(plain.size()));
            QCOMPARE(table.columns(), cols);
            for (int r = 0; r < plain.size(); ++r) {
                QCOMPARE(table.rowTexts(r), plain[r]);
                for (int c = 0; c < cols; ++c)
                    if (table.cell(c, r) != plain[r][c]) QFAIL(qPrintable(QString("step %1").arg(step)));
            }
            QCOMPARE(table.cell(cols, 0), QString());
            QCOMPARE(table.cell(0, int(plain.size())), QString());
        };
        for (int step = 0; step < 3000; ++step) {
            const int op = random.bounded(100);
            // Both positions may pass the end: with 3 rows, row runs from 0 to 4, where 3 appends
            // a row and 4 also leaves an empty one before it.
            const int row = random.bounded(int(plain.size()) + 2);
            const int col = random.bounded(cols + 2);
            if (op < 70) { // a cell, growing the grid when it lies outside
                const QString text = texts[random.bounded(int(texts.size()))];
                table.setCell(col, row, text);
                cols = qMax(cols, col + 1);
                // cols is already updated here. With 1 row and 2 columns, a write to column 3 of
                // row 2 gives 3 rows of 4 cells, the new ones empty except the one written.
                while (plain.size() <= row)
                    plain.append(QStringList());
                for (QStringList& r : plain)
                    r.resize(cols);
                plain[row][col] = text;
            } else if (op < 78) { // fewer or more columns: dropped cells do not come back
                const int n = random.bounded(12);
                table.setColCount(n);
                cols = n;
                for (QStringList& r : plain)
                    r.resize(cols);
            } else if (op < 86) {
                const int at = qMin(row, int(plain.size()));
                table.insertGridRow(at);
                plain.insert(at, QStringList(QList<QString>(cols)));
            } else if (op < 94) {
                // Unlike the insertion, the row is not clamped: a removal at or past the end must
                // change nothing.
                table.removeGridRow(row);
                if (row < plain.size()) plain.removeAt(row);
            } else {
                const int n = random.bounded(8);
                table.setRowCount(n);
                plain.resize(qMin(n, int(plain.size())));
                while (plain.size() < n)
                    plain.append(QStringList(QList<QString>(cols)));
            }
            check(step);
            // QCOMPARE and QFAIL inside the lambda return only from the lambda, so the loop has to
            // stop itself.
            if (QTest::currentTestFailed()) return;
        }
    }

    void packedRows() {
        // Rows packed by a reader: shorter rows read as empty cells, texts of any length round-trip.
        QList<QByteArray> rows(3);
        for (const QByteArray& text : {QByteArray("N"), QByteArray(), QByteArray(200, 'd')})
            TextTable::appendPackedCell(rows[0], text);
        TextTable::appendPackedCell(rows[1], "ООО Ромашка");
        QCOMPARE(TextTable::unpackRow(rows[0]), (QStringList{"N", "", QString(200, 'd')}));
        TextTable table;
        table.setPackedRows(3, rows);
        QCOMPARE(table.rowTexts(1), (QStringList{"ООО Ромашка", "", ""}));
        QCOMPARE(table.rowTexts(2), (QStringList{"", "", ""}));
        // Three rows were set but the count is 2: row 0 serves as the header, which is why its
        // third text comes back from headerData.
        QCOMPARE(table.rowCount(), 2);
        QCOMPARE(table.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QString(200, 'd'));
    }
};

QTEST_GUILESS_MAIN(TextTableTest)
#include "tst_texttable.moc"
