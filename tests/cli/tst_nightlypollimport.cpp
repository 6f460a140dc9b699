// The nightly poll's import leaves out the readings of meters the hand-over cannot tie to a client, and
// only those.

#include "importtables.h"
#include "testfiles.h"
#include "texttable.h"
#include "untiedmeters.h"

#include <QTemporaryDir>
#include <QTest>

// The data table stores a column by its meta-type, so the untied column needs this to pass from
// addColumn to QFETCH.
Q_DECLARE_METATYPE(QList<UntiedMeter>)

bool operator==(const UntiedMeter& a, const UntiedMeter& b) {
    // QCOMPARE on the two lists compares element by element with this operator, so a right meter
    // with a wrong reason still fails.
    return a.meter == b.meter && a.reason == b.reason;
}
char* toString(const UntiedMeter& m) {
    // QTest prints this text for a mismatch and frees it with delete[], which is why it comes from
    // QTest::toString and not from a local string.
    return QTest::toString(m.meter + ": " + m.reason);
}

class TestNightlyPollImport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keepTiedReadings_data();
    void keepTiedReadings();
};

void TestNightlyPollImport::keepTiedReadings_data() {
    QTest::addColumn<QByteArray>("clientsFile"); // "-": none, "/": a folder in its place
    QTest::addColumn<QStringList>("kept");       // meter numbers of the rows kept, in order
    QTest::addColumn<QList<UntiedMeter>>("untied");
    // Only A and C belong to a client here. B is left out as unknown, while C is left out although
    // it is listed, because its row has an empty diameter.
    const QByteArray knowsAandC = "Перечень клиентов\r\nООО Ромашка\tул. Мира, 1\tA;C\r\n";
    QTest::newRow("unknown meter and a meter without diameter")
        << knowsAandC << QStringList{"A", "A"}
        << QList<UntiedMeter>{{"B", "прибора нет в перечне клиентов (clients.ini)"},
                              {"C", "прибор не сообщил диаметр"}};
    // A has two rows in the archive but appears once in the expected list: one entry for each
    // meter, in the order the meters first occur.
    QTest::newRow("no clients directory")
        << QByteArray("-") << QStringList{}
        << QList<UntiedMeter>{{"A", "перечень клиентов clients.ini не найден"},
                              {"B", "перечень клиентов clients.ini не найден"},
                              {"C", "перечень клиентов clients.ini не найден"}};
    // The hand-over refuses the whole table then, with the directory's own message.
    QTest::newRow("directory that cannot be read")
        << QByteArray("/") << QStringList{"A", "B", "A", "C"} << QList<UntiedMeter>{};
}

void TestNightlyPollImport::keepTiedReadings() {
    QFETCH(QByteArray, clientsFile);
    QTemporaryDir dir;
    const QString clients = dir.filePath("clients.ini");
    // For "-" neither branch runs, so nothing exists at the path.
    if (clientsFile == "/")
        QVERIFY(QDir().mkdir(clients));
    else if (clientsFile != "-")
        writeFile(clients, clientsFile);
    TextTable archive;
    LayOutArchiveTable(archive);
    const QList<QStringList> rows{{"1", "A", "50", "01.03.23 23:00", "2.5", "0", "10", "", "COM1;;1;0"},
                                  {"2", "B", "50", "01.03.23 23:00", "3.5", "0", "10", "", "COM1;;2;0"},
                                  {"3", "A", "50", "01.03.23 22:00", "1.5", "0", "9", "", "COM1;;1;0"},
                                  {"4", "C", "", "01.03.23 23:00", "4.5", "0", "10", "", "COM1;;3;0"}};
    // Row 0 holds the column headings, so the four readings take rows 1 to 4.
    archive.setRowCount(int(rows.size()) + 1);
    for (int r = 0; r < rows.size(); ++r)
        archive.setRowTexts(r + 1, rows[r]);

    TextTable tied;
    const QList<UntiedMeter> left = KeepTiedReadings(archive, clients, tied);
    QFETCH(QList<UntiedMeter>, untied);
    QCOMPARE(left, untied);
    QFETCH(QStringList, kept);
    // The headings must be there even when no reading is kept.
    QCOMPARE(tied.rowTexts(0), archive.rowTexts(0));
    QStringList meters;
    for (int r = 1; r < tied.rows(); ++r) {
        // The column comes first, then the row; column 1 is the meter number.
        meters << tied.cell(1, r);
        // The row numbers in column 0 stay as they were: the first case keeps rows 1 and 3, not 1
        // and 2.
        QVERIFY(rows.contains(tied.rowTexts(r))); // whole rows, unchanged
    }
    QCOMPARE(meters, kept);
}

QTEST_GUILESS_MAIN(TestNightlyPollImport)
#include "tst_nightlypollimport.moc"
