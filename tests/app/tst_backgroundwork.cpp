// An export stopped half-way, in every form: nothing of it is left, the file that was there stays.
#include "backgroundwork.h"
#include "savefile.h"
#include "scripteddialogs.h"
#include "tableexport.h"
#include "testfiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {
// A table of `rows` rows that asks its watcher to stop when row `stopAt` is read.
class StoppingTable : public TableSource {
public:
    StoppingTable(int rows, int stopAt, WorkProgress& progress)
        : m_rows(rows), m_stopAt(stopAt), m_progress(progress) {}
    int rows() const override { return m_rows; }
    int columns() const override { return 3; }
    QString cellText(int col, int row) const override {
        if (row == m_stopAt) m_progress.stop = true;
        return row == 0 ? QStringLiteral("T%1").arg(col) : QStringLiteral("ячейка %1.%2").arg(col).arg(row);
    }

private:
    int m_rows, m_stopAt;
    WorkProgress& m_progress;
};
} // namespace

class BackgroundWorkTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stoppedExport_data() {
        QTest::addColumn<QString>("name");
        for (const char* name : {"t.txt", "t.csv", "t.htm", "t.xls", "t.xlsx"})
            QTest::newRow(name) << name;
    }
    void stoppedExport() {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        writeFile(path, "the old file");
        WorkProgress progress;
        const StoppingTable table(200000, 150000, progress);
        const WatchedTable watched(table, progress);
        ScriptedDialogs dialogs;
        bool stopped = false;
        try {
            WriteTableFile(watched, path, "T", dialogs);
        } catch (const WorkStopped&) {
            stopped = true;
        }
        QVERIFY(stopped);
        QCOMPARE(readFile(path), QByteArray("the old file"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
        QVERIFY(dialogs.shown.isEmpty());
        // The rows read before the stop were counted.
        QVERIFY(progress.done >= 150000 && progress.done <= 150001);

        // Not stopped, the same table is written whole.
        WorkProgress whole;
        const StoppingTable small(10, -1, whole);
        QVERIFY(WriteTableFile(WatchedTable(small, whole), path, "T", dialogs));
        QVERIFY(readFile(path) != "the old file");
    }
};

QTEST_GUILESS_MAIN(BackgroundWorkTest)
#include "tst_backgroundwork.moc"
