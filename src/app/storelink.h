#pragma once

#include "pgconnection.h"

#include <QString>
#include <memory>
#include <optional>

// The desktop program's link to a PostgreSQL readings store: the connection string and the connection,
// opened (and its schema checked) when a command first needs it and opened again after it was lost. One
// command uses it at a time, on whichever thread runs that command.
class StoreLink {
public:
    explicit StoreLink(QString conninfo);
    ~StoreLink();

    const QString& conninfo() const { return m_conninfo; }
    // The connection string as shown to the operator (no password).
    QString displayName() const;

    // The open connection; nullptr with `error` set when it cannot be opened or the store has no usable
    // schema.
    PgConnection* connection(PgError& error);
    // After a command failed: a connection that was lost is let go, so the next command opens a new one.
    void failed(const PgError& error);

private:
    QString m_conninfo;
    std::unique_ptr<PgConnection> m_connection;
};

// What "Проверить" found: the server and the readings, or the error (English, from the store's side).
struct StoreCheck {
    bool ok = false;
    QString server;
    qint64 readings = 0;
    qint64 meters = 0;
    QString first, last;
    QString error;
};
// Connects, checks the schema and reads the store's status.
StoreCheck CheckStore(const QString& conninfo);

// The time (minutes) of the earliest reading at or after `from` with a real time, nothing when there is
// none; the paging of the all-meters table jumps over the days without readings with it.
bool NextReadingMinutes(PgConnection& connection, qint64 from, std::optional<qint64>& minutes,
                        PgError& error);
