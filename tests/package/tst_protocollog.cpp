// trlctl poll's --log: appended run after run (so logrotate may simply rename it), and a device as the
// log (/dev/null to drop the protocol) written without a word from Qt about seeking.
#include "testfiles.h"
#include "trlctlrun.h"

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

class ProtocolLogTest : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    QString conn;

    TrlctlRun poll(const QString& log) {
        return trlctl({"poll", "identity", "--folder", tmp.path(), "--conn", conn, "--log", log});
    }

private Q_SLOTS:
    void initTestCase() {
        // A port nobody listens on: the link fails at once, and the protocol says so.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        conn = QStringLiteral("TCP/IP;127.0.0.1:%1;1").arg(server.serverPort());
    }

    void deviceAsLog() {
        const TrlctlRun r = poll("/dev/null");
        QCOMPARE(r.code, 3);
        QVERIFY2(!r.err.contains("QIODevice") && !r.err.contains("seek"), qPrintable(r.err));
    }

    void appendedRunAfterRun() {
        const QString log = tmp.filePath("poll.log");
        QCOMPARE(poll(log).code, 3);
        const QByteArray first = readFile(log);
        QVERIFY(!first.isEmpty());
        QCOMPARE(poll(log).code, 3);
        const QByteArray both = readFile(log);
        QVERIFY(both.size() > first.size());
        QVERIFY(both.startsWith(first));
    }
};

QTEST_GUILESS_MAIN(ProtocolLogTest)
#include "tst_protocollog.moc"
