// Every write of trlctl is checked: output that cannot be written ends the run with exit code 1 and a
// message, never with 0.

#include "testfiles.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs trlctl through /bin/sh with its standard output lost, either on the always full device
// /dev/full or closed, and expects exit code 1 with a message on standard error. Each data row
// gives the arguments and the output; trlctlWithOutput() builds the shell command from them and
// returns exit code and error text. The code stays -1 when the run does not end within 60 s, so a
// hang fails the test too.
struct Run {
    int code = -1;
    QString err;
};

// trlctl with its standard output sent to `out` (a path) or closed (empty).
Run trlctlWithOutput(const QStringList& args, const QString& out) {
    QString command = QStringLiteral("\"$TRL_BIN_DIR/trlctl\"");
    // Each argument goes between single quotes, so none may contain one; `out` is not quoted and
    // may hold no space.
    for (const QString& a : args)
        command += QStringLiteral(" '") + a + QLatin1Char('\'');
    command += out.isEmpty() ? QStringLiteral(" >&-") : QStringLiteral(" > ") + out;
    QProcess p;
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    Run r;
    if (!p.waitForFinished(60000)) return r;
    r.code = p.exitCode();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

class TestCheckedWrites : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private Q_SLOTS:
    void initTestCase() {
        // A skip in initTestCase() skips the whole class, the closed output row included.
        if (!QFile::exists("/dev/full")) QSKIP("no /dev/full here");
        writeFile(
            dir.filePath("data/data.dat"),
            "Файл данных БД 1\r\n1\tООО РОМАШКА\tУЛ. МИРА, 1\t1001\t15\t1000\t01.02.24 10:00\t12.5\t0\t\r\n");
    }

    void lostStandardOutput_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("out");
        const QStringList readings{"readings", "--folder", dir.path()};
        QTest::newRow("readings to a full disk") << readings << "/dev/full";
        QTest::newRow("readings to a closed output") << readings << QString();
        QTest::newRow("meters to a full disk")
            << QStringList{"meters", "--folder", dir.path()} << "/dev/full";
        QTest::newRow("help to a full disk") << QStringList{"readings", "--help"} << "/dev/full";
    }
    void lostStandardOutput() {
        QFETCH(QStringList, args);
        QFETCH(QString, out);
        const Run r = trlctlWithOutput(args, out);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("standard output could not be written"), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(TestCheckedWrites)
#include "tst_checkedwrites.moc"
