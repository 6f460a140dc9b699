#pragma once

#include "pgconnection.h"
#include "pgschema.h"

#include <QTest>
#include <QUuid>

// A database of its own for one test on the test server (TRL_TEST_STORE names its database postgres):
// made fresh with a unique name, dropped when the object goes.
class PgTestDatabase {
public:
    PgTestDatabase() {
        m_server = qEnvironmentVariable("TRL_TEST_STORE");
        if (m_server.isEmpty()) qFatal("TRL_TEST_STORE is not set: the test must be added with STORE");
        m_name = QStringLiteral("trl_test_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(20));
        PgError error;
        auto admin = PgConnection::open(m_server, error);
        if (!admin) qFatal("%s", qPrintable(error.message));
        if (!admin->exec(QByteArray("CREATE DATABASE " + m_name.toLatin1()).constData(), error))
            qFatal("%s", qPrintable(error.message));
    }
    ~PgTestDatabase() {
        PgError error;
        if (auto admin = PgConnection::open(m_server, error))
            admin->exec(
                QByteArray("DROP DATABASE IF EXISTS " + m_name.toLatin1() + " WITH (FORCE)").constData(),
                error);
    }
    PgTestDatabase(const PgTestDatabase&) = delete;
    PgTestDatabase& operator=(const PgTestDatabase&) = delete;

    const QString& name() const { return m_name; }
    // The server's conninfo with this database.
    QString conninfo() const { return m_server + QStringLiteral(" dbname=") + m_name; }
    // The server's conninfo as given (database postgres, the superuser).
    const QString& serverConninfo() const { return m_server; }

    std::unique_ptr<PgConnection> connect() const {
        PgError error;
        auto c = PgConnection::open(conninfo(), error);
        if (!c) qWarning("%s", qPrintable(error.message));
        return c;
    }
    // Creates the readings schema; false (with a warning) when it could not.
    bool initSchema(Partitioning partitioning = Partitioning::None) const {
        auto c = connect();
        PgError error;
        if (c && InitSchema(*c, partitioning, error)) return true;
        qWarning("%s", qPrintable(error.message));
        return false;
    }

private:
    QString m_server;
    QString m_name;
};
