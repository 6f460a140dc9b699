#pragma once

#include <libpq-fe.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

// The connection to a PostgreSQL readings store (libpq). Every failure fills a PgError whose message says
// what failed and never holds a password.

struct PgError {
    QString message;
    QString sqlState;
    bool connectionLost = false;
    bool readOnly = false;
};

struct PgResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using PgResultPtr = std::unique_ptr<PGresult, PgResultDeleter>;

class PgConnection {
public:
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Opens; on failure nullptr and `error` holds a message that never contains a password
    // (e.g. "cannot connect to the store host=/tmp/x dbname=trl: <libpq's reason>").
    static std::unique_ptr<PgConnection> open(const QString& conninfo, PgError& error);
    // The conninfo as shown to the operator: libpq's parse of it with any password left out.
    static QString displayName(const QString& conninfo);

    PGconn* raw() { return m_conn; }
    // This connection's displayName.
    const QString& name() const { return m_name; }

    bool exec(const char* sql, PgError& error); // no result rows wanted
    // Runs with text parameters; returns the result or nullptr (error set). Results free themselves.
    PgResultPtr query(const char* sql, const QList<QByteArray>& params, PgError& error);
    // COPY ... FROM STDIN: `produce` is called until it returns false; it appends text-format rows to the
    // buffer.
    bool copyIn(const char* copySql, const std::function<bool(QByteArray& buffer)>& produce, PgError& error);
    // COPY ... TO STDOUT: `consume` gets each text-format row (without its line end).
    bool copyOut(const char* copySql, const std::function<void(QByteArrayView row)>& consume, PgError& error);

    bool begin(PgError& error);
    bool commit(PgError& error);
    void rollback();
    bool isReadOnly(); // hot standby (pg_is_in_recovery) or default_transaction_read_only

    // Fills `error` from the connection's last failure (or from `result`, when given).
    void setError(PgError& error, const PGresult* result = nullptr);

private:
    PgConnection(PGconn* conn, QString name);
    bool startCopy(const char* copySql, int expectedStatus, PgError& error);
    bool finishCopy(bool ok, PgError& error);
    PGconn* m_conn;
    QString m_name;
};

// Escapes one field for COPY text format (backslash, tab, CR, LF).
void appendCopyField(QByteArray& out, QByteArrayView text);

// Undoes appendCopyField on one field of a COPY text row ("\N" is not expected: the store's texts are
// never NULL).
QByteArray unescapeCopyField(QByteArrayView field);

// A scope that rolls back the transaction it began unless it was committed.
class PgTransaction {
public:
    explicit PgTransaction(PgConnection& conn) : m_conn(conn) {}
    ~PgTransaction() {
        if (m_open) m_conn.rollback();
    }
    bool begin(PgError& error) { return m_open = m_conn.begin(error); }
    // A read-only snapshot: every read until commit() sees the same readings, whatever is written
    // meanwhile. Inside a transaction the caller has open already, that one serves and stays the caller's.
    bool beginSnapshot(PgError& error) {
        m_joined = PQtransactionStatus(m_conn.raw()) != PQTRANS_IDLE;
        return m_joined || (m_open = m_conn.exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", error));
    }
    bool commit(PgError& error) {
        m_open = false;
        return m_joined || m_conn.commit(error);
    }

private:
    PgConnection& m_conn;
    bool m_open = false;
    bool m_joined = false;
};
