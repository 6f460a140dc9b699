// A store that takes no writes: a hot standby, a role with only SELECT, a role whose transactions are
// read-only. Every write is refused with the server's reason and nothing changes; reading still works.

#include "pgtestdb.h"
#include "pgwrites.h"
#include "scripteddialogs.h"
#include "storewrites.h"
#include "testfiles.h"
#include "trlctlrun.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

namespace {

const QByteArray kClients = "Перечень клиентов\r\nООО Ромашка\tул. Мира, 1\t1001;1002\r\n";

bool exec(PgConnection& c, const QByteArray& sql) {
    PgError error;
    if (c.exec(sql.constData(), error)) return true;
    qWarning("%s", qPrintable(error.message));
    return false;
}

// A login role of the test server, dropped (after the databases that name it) when the object goes.
class TestRole {
public:
    explicit TestRole(const QString& server) : m_server(server) {
        m_name = "trl_ro_" + QByteArray::number(QCoreApplication::applicationPid()) + '_' +
                 QByteArray::number(QDateTime::currentMSecsSinceEpoch());
        PgError error;
        if (auto admin = PgConnection::open(m_server, error))
            exec(*admin, "CREATE ROLE " + m_name + " LOGIN");
    }
    ~TestRole() {
        PgError error;
        if (auto admin = PgConnection::open(m_server, error)) exec(*admin, "DROP ROLE IF EXISTS " + m_name);
    }
    const QByteArray& name() const { return m_name; }

private:
    QString m_server;
    QByteArray m_name;
};

// The script beside this test's source that starts a replica.
QString replicaScript() {
    return qEnvironmentVariable("TRL_SOURCE_DIR") + QStringLiteral("/tests/cli/storereplica.sh");
}

QString socketDirOf(const QString& conninfo) {
    return QRegularExpression(QStringLiteral("host=(\\S+)")).match(conninfo).captured(1);
}

} // namespace

class TestStoreWritesReadOnly : public QObject {
    Q_OBJECT

    // A store with two readings and its folder with an archive of one more.
    void prepare(PgTestDatabase& store, QTemporaryDir& dir) {
        QVERIFY(store.initSchema());
        writeFile(dir.filePath("clients.ini"), kClients);
        writeFile(dir.filePath("first.txt"),
                  archiveFile({archiveRow(1001, hourText(1), "1"), archiveRow(1002, hourText(1), "2")}));
        writeFile(dir.filePath("more.txt"), archiveFile({archiveRow(1001, hourText(2), "3")}));
        const TrlctlRun r = trlctl(
            {"import", dir.filePath("first.txt"), "--folder", dir.path(), "--store", store.conninfo()});
        QVERIFY2(r.code == 0, qPrintable(r.err));
    }

    // Every write through `conninfo` is refused with the read-only message and `reason`.
    void checkRefused(const QString& conninfo, const QString& folder, const QString& reason) {
        const QString message =
            QStringLiteral("the store is read-only: nothing was written (%1)").arg(reason);
        const TrlctlRun r = trlctl({"import", folder + "/more.txt", "--folder", folder, "--store", conninfo});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("trlctl import: " + message), qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(folder + "/data/data.dat"));

        PgError error;
        const auto c = PgConnection::open(conninfo, error);
        QVERIFY2(c, qPrintable(error.message));
        QVERIFY(!DeleteStoredReading(*c, hourText(1), "ООО РОМАШКА", "1001", error));
        QVERIFY(error.readOnly);
        QCOMPARE(error.message, message);
        QVERIFY(!DeleteStoredMeter(*c, "1002", error));
        QCOMPARE(error.message, message);
        // The merge through the window's question is refused before anything is asked.
        TDataBD imported;
        imported.Records.resize(1);
        imported.Records[0].setText(Field::MeterNumber, "1001");
        imported.Records[0].setText(Field::ReadingTime, hourText(1));
        ScriptedDialogs dialogs;
        MergeOutcome outcome;
        QVERIFY(!MergeIntoStore(*c, imported, MergePolicy::Ask, dialogs, outcome, error));
        QCOMPARE(error.message, message);
        QVERIFY(dialogs.shown.isEmpty());
        // Browsing goes on.
        QCOMPARE(scalar(*c, "SELECT count(*) FROM trl_readings"), qint64(2));
        const TrlctlRun meters = trlctl({"meters", "--folder", folder, "--store", conninfo});
        QVERIFY2(meters.code == 0 && meters.out.contains("1001") && meters.out.contains("1002"),
                 qPrintable(meters.out + meters.err));
    }

private Q_SLOTS:
    // A role granted only SELECT, and a role whose transactions are read-only by default.
    void readOnlyRolesAreRefused_data() {
        QTest::addColumn<QByteArray>("grant");
        QTest::addColumn<QString>("reason");
        QTest::newRow("only SELECT") << QByteArray("GRANT SELECT ON ALL TABLES IN SCHEMA public TO %1")
                                     << "permission denied for table trl_readings";
        QTest::newRow("read-only transactions")
            << QByteArray("GRANT ALL ON ALL TABLES IN SCHEMA public TO %1; "
                          "GRANT ALL ON ALL SEQUENCES IN SCHEMA public TO %1; "
                          "ALTER ROLE %1 SET default_transaction_read_only = on")
            << "cannot execute INSERT in a read-only transaction";
    }
    void readOnlyRolesAreRefused() {
        QFETCH(QByteArray, grant);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const TestRole role(qEnvironmentVariable("TRL_TEST_STORE")); // dropped after the database
        PgTestDatabase store;
        prepare(store, dir);
        if (QTest::currentTestFailed()) return;
        QVERIFY(exec(*store.connect(), QByteArray(grant).replace("%1", role.name())));
        checkRefused(store.conninfo() + " user=" + role.name(), dir.path(), reason);
    }

    // A streaming replica of the server: browsing works, writes are refused.
    void hotStandbyIsRefused() {
        QTemporaryDir dir;
        PgTestDatabase store;
        prepare(store, dir);
        if (QTest::currentTestFailed()) return;
        // The server's user makes the replica's folder inside.
        QTemporaryDir replicaParent;
        QVERIFY(QFile::setPermissions(replicaParent.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                                QFile::ExeOwner | QFile::ExeGroup |
                                                                QFile::ExeOther));
        const QString replicaDir = replicaParent.filePath("r");
        QProcess start;
        start.start(replicaScript(), {"start", socketDirOf(store.serverConninfo()), replicaDir});
        QVERIFY(start.waitForFinished(120000));
        const auto stop = qScopeGuard([&] { QProcess::execute(replicaScript(), {"stop", replicaDir}); });
        QVERIFY2(start.exitCode() == 0, start.readAllStandardError().constData());
        const QString replica = QString::fromUtf8(start.readAllStandardOutput())
                                    .trimmed()
                                    .replace("dbname=postgres", "dbname=" + store.name());
        PgError error;
        const auto c = PgConnection::open(replica, error);
        QVERIFY2(c, qPrintable(error.message));
        QVERIFY(c->isReadOnly());
        checkRefused(replica, dir.path(), "cannot execute INSERT in a read-only transaction");
    }
};

QTEST_GUILESS_MAIN(TestStoreWritesReadOnly)
#include "tst_storewrites_readonly.moc"
