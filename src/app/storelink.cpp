/*
 * Keeps one PostgreSQL connection for the program's commands, opening it on demand and replacing
 * it once it is lost. A command asks for the connection, uses it and reports a failure back, which
 * drops a dead connection so that the next request opens another. The store check works apart from
 * this, on a connection of its own that closes when the check ends.
 */
#include "storelink.h"

#include "pgschema.h"
#include "pgtransfer.h"

StoreLink::StoreLink(QString conninfo) : m_conninfo(std::move(conninfo)) {}

StoreLink::~StoreLink() = default;

QString StoreLink::displayName() const {
    return PgConnection::displayName(m_conninfo);
}

PgConnection* StoreLink::connection(PgError& error) {
    // PQstatus sends nothing to the server: it shows only a loss libpq has already noticed. A
    // connection that broke silently is handed out, and its command then fails.
    if (m_connection && PQstatus(m_connection->raw()) != CONNECTION_OK) m_connection.reset();
    if (!m_connection) {
        std::unique_ptr<PgConnection> opened = PgConnection::open(m_conninfo, error);
        // The new connection is kept only after the schema check. Otherwise it closes here and the
        // next call starts from the beginning.
        if (!opened || !CheckSchema(*opened, error)) return nullptr;
        m_connection = std::move(opened);
    }
    return m_connection.get();
}

void StoreLink::failed(const PgError& error) {
    if (error.connectionLost || (m_connection && PQstatus(m_connection->raw()) != CONNECTION_OK))
        m_connection.reset();
}

StoreCheck CheckStore(const QString& conninfo) {
    StoreCheck check;
    PgError error;
    const std::unique_ptr<PgConnection> connection = PgConnection::open(conninfo, error);
    StoreStatus status;
    // The steps stop at the first failure, so error holds the message of the step that failed.
    if (connection && CheckSchema(*connection, error) && ReadStatus(*connection, status, error)) {
        check.ok = true;
        check.server = status.server;
        check.readings = status.readings;
        check.meters = status.meters;
        check.first = status.first;
        check.last = status.last;
    } else {
        check.error = error.message;
    }
    return check;
}

bool NextReadingMinutes(PgConnection& connection, qint64 from, std::optional<qint64>& minutes,
                        PgError& error) {
    minutes.reset();
    // Minutes since 30.12.1899, as the program counts them; timestamps carry no time zone.
    const PgResultPtr result = connection.query(
        "SELECT floor(extract(epoch FROM min(time) - timestamp '1899-12-30') / 60)::bigint FROM trl_readings "
        "WHERE time >= timestamp '1899-12-30' + $1::bigint * interval '1 minute'",
        {QByteArray::number(from)}, error);
    if (!result) return false;
    // min() over no rows still returns one row, holding NULL, so that is the test for no reading.
    // For example, from = 1440 means 31.12.1899 00:00, and a first reading at 00:30 that day gives
    // 1470.
    if (PQntuples(result.get()) == 1 && !PQgetisnull(result.get(), 0, 0))
        minutes = QByteArray(PQgetvalue(result.get(), 0, 0)).toLongLong();
    // True with empty minutes means that nothing was found; false means that the query failed.
    return true;
}
