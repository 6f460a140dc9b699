/*
 * Wraps one libpq connection: opening it, running statements, streaming COPY data both ways and
 * ending transactions. Failing calls pass through setError, which turns libpq's state into a
 * PgError, except where opening or a commit words its own message. A COPY runs in three steps that
 * must stay in order: startCopy, the transfer, then finishCopy, which reads the remaining results
 * so that the connection can take its next command. The COPY field helpers at the end work on
 * bytes alone and need no connection.
 */
#include "pgconnection.h"

#include "pgconninfo.h"

#include <QStringList>

namespace {

// libpq's messages end with a line end and may hold a second line of advice; the first line says it.
QString firstLine(const char* text) {
    // Trimming comes before the cut: a text beginning with a line end would otherwise be cut to
    // nothing. A null text gives an empty string.
    QString s = QString::fromUtf8(text ? text : "").trimmed();
    const qsizetype end = s.indexOf(QLatin1Char('\n'));
    if (end >= 0) s.truncate(end);
    s = s.trimmed();
    // The server's "ERROR:  " prefix adds nothing to a message of ours.
    for (const char* prefix : {"ERROR:", "FATAL:"})
        if (s.startsWith(QLatin1String(prefix))) s = s.mid(qsizetype(strlen(prefix))).trimmed();
    return s;
}

// A conninfo value as libpq reads it back: quoted when it holds blanks, quotes or backslashes, or is empty.
QString quotedValue(const QString& v) {
    bool plain = !v.isEmpty();
    for (QChar c : v)
        if (c.isSpace() || c == QLatin1Char('\'') || c == QLatin1Char('\\')) plain = false;
    if (plain) return v;
    // For example, a b becomes 'a b', it's becomes 'it\'s', and an empty value becomes ''.
    QString out = QStringLiteral("'");
    for (QChar c : v) {
        if (c == QLatin1Char('\'') || c == QLatin1Char('\\')) out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('\'');
}

// The server's notices ("already exists, skipping") are no concern of the operator's.
void ignoreNotice(void*, const char*) {}

} // namespace

PgConnection::PgConnection(PGconn* conn, QString name) : m_conn(conn), m_name(std::move(name)) {}

PgConnection::~PgConnection() {
    // The object owns the connection handed to its constructor and closes it here; copying is
    // deleted, so this happens once.
    PQfinish(m_conn);
}

QString PgConnection::displayName(const QString& conninfo) {
    QStringList parts;
    QString error;
    const bool read = ForEachConninfoOption(conninfo, error, [&](const char* keyword, const char* value) {
        // An option that was not given is skipped, while one given as empty is shown with ''.
        if (value && !IsSecretConninfoKeyword(keyword))
            parts << QString::fromUtf8(keyword) + QLatin1Char('=') + quotedValue(QString::fromUtf8(value));
    });
    // Neither the string nor libpq's reason is repeated here, as either could show a password.
    return read ? parts.join(QLatin1Char(' ')) : QStringLiteral("(a connection string that cannot be read)");
}

std::unique_ptr<PgConnection> PgConnection::open(const QString& conninfo, PgError& error) {
    error = {};
    const QString name = displayName(conninfo);
    const QByteArray info = conninfo.toUtf8();
    // The texts go both ways as UTF-8, whatever the server's or the user's default.
    const char* keywords[] = {"dbname", "client_encoding", "fallback_application_name", nullptr};
    const char* values[] = {info.constData(), "UTF8", "trl", nullptr};
    // The last argument lets libpq expand dbname as a whole conninfo string. Later keywords win
    // over earlier ones, so client_encoding, standing after dbname, overrides one in the string;
    // the fallback name counts only when no application_name is given.
    PGconn* conn = PQconnectdbParams(keywords, values, 1);
    if (!conn) {
        error.message = QStringLiteral("cannot connect to the store %1: out of memory").arg(name);
        return nullptr;
    }
    if (PQstatus(conn) != CONNECTION_OK) {
        // A failed attempt still returns a connection object, which holds the reason. The text
        // must be copied out before PQfinish frees it.
        QString reason = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        reason.replace(QLatin1Char('\n'), QLatin1String("; "));
        error.message = QStringLiteral("cannot connect to the store %1: %2").arg(name, reason);
        error.sqlState = QStringLiteral("08001");
        error.connectionLost = true;
        PQfinish(conn);
        return nullptr;
    }
    PQsetNoticeProcessor(conn, ignoreNotice, nullptr);
    // From here the pointer owns the connection, so a failing SET below also closes it. The
    // constructor is private, which rules out make_unique.
    std::unique_ptr<PgConnection> c(new PgConnection(conn, name));
    // Times are read back as ISO texts.
    if (!c->exec("SET datestyle TO ISO, YMD", error)) return nullptr;
    return c;
}

// Starts from an empty error, so nothing of an earlier failure remains. The result's own message
// is preferred; without a result, or when it has no text, the connection's message serves. The
// SQLSTATE must be read before the tests below: 57P01 counts as a lost connection, while 57014, a
// cancelled statement, does not.
void PgConnection::setError(PgError& error, const PGresult* result) {
    error = {};
    if (result) {
        error.sqlState = QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE));
        error.message = firstLine(PQresultErrorMessage(result));
    }
    if (error.message.isEmpty()) error.message = firstLine(PQerrorMessage(m_conn));
    // A connection that broke, or that the server ended (shut down, terminated by an administrator), is
    // lost even before libpq has seen it close.
    if (PQstatus(m_conn) == CONNECTION_BAD || error.sqlState.startsWith(QLatin1String("08")) ||
        error.sqlState.startsWith(QLatin1String("57P"))) {
        error.connectionLost = true;
        error.message = QStringLiteral("the connection to the store was lost (%1)").arg(error.message);
    }
    // read_only_sql_transaction: a hot standby or a read-only default.
    if (error.sqlState == QLatin1String("25006")) error.readOnly = true;
}

bool PgConnection::exec(const char* sql, PgError& error) {
    PgResultPtr r(PQexec(m_conn, sql));
    // PQexec returns null when it is out of memory or could not send the command; that counts as a
    // fatal error, and setError then turns to the connection's message.
    const ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) return true;
    setError(error, r.get());
    return false;
}

PgResultPtr PgConnection::query(const char* sql, const QList<QByteArray>& params, PgError& error) {
    std::vector<const char*> values;
    values.reserve(size_t(params.size()));
    // A null QByteArray is sent as SQL NULL, an empty one as an empty text. The pointers refer to
    // the bytes in params, and libpq reads each value up to its zero byte because no lengths are
    // passed.
    for (const QByteArray& p : params)
        values.push_back(p.isNull() ? nullptr : p.constData());
    PgResultPtr r(PQexecParams(m_conn, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0));
    const ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) return r;
    setError(error, r.get());
    return nullptr;
}

bool PgConnection::copyIn(const char* copySql, const std::function<bool(QByteArray& buffer)>& produce,
                          PgError& error) {
    if (!startCopy(copySql, PGRES_COPY_IN, error)) return false;
    constexpr qsizetype kChunk = 1 << 20;
    QByteArray buffer;
    // The extra 64 KiB takes the rows that carry the buffer past the limit. A buffer of 1,000,000
    // bytes is not sent yet; 60,000 more bring it over 1,048,576, and it goes out whole.
    buffer.reserve(kChunk + (64 << 10));
    bool sent = true;
    for (bool more = true; more && sent;) {
        more = produce(buffer);
        // Rows gather over several calls of produce until a chunk is full; whatever is left goes
        // out when produce returns false.
        if (buffer.size() >= kChunk || (!more && !buffer.isEmpty())) {
            sent = PQputCopyData(m_conn, buffer.constData(), int(buffer.size())) == 1;
            buffer.clear();
        }
    }
    // This ends the data normally, so a false from produce means "no more rows" and does not
    // cancel the COPY. It is also tried after a failed send, before the results are read.
    if (PQputCopyEnd(m_conn, nullptr) != 1) sent = false;
    if (!sent) setError(error);
    return finishCopy(sent, error);
}

bool PgConnection::copyOut(const char* copySql, const std::function<void(QByteArrayView row)>& consume,
                           PgError& error) {
    if (!startCopy(copySql, PGRES_COPY_OUT, error)) return false;
    char* row = nullptr;
    int len = 0;
    // A positive length is a row, -1 the regular end and -2 an error. Each row is freed right
    // after consume, which must copy what it wants to keep.
    while ((len = PQgetCopyData(m_conn, &row, 0)) > 0) {
        qsizetype n = len;
        if (n > 0 && row[n - 1] == '\n') --n;
        consume(QByteArrayView(row, n));
        PQfreemem(row);
    }
    if (len != -1) setError(error);
    return finishCopy(len == -1, error);
}

// After true the connection is in COPY mode, and the caller must go on to finishCopy before any
// other command.
bool PgConnection::startCopy(const char* copySql, int expected, PgError& error) {
    PgResultPtr r(PQexec(m_conn, copySql));
    if (r && PQresultStatus(r.get()) == expected) return true;
    setError(error, r.get());
    return false;
}

bool PgConnection::finishCopy(bool ok, PgError& error) {
    // The COPY's own result, then nothing; the first failure is the one told.
    while (PGresult* raw = PQgetResult(m_conn)) {
        PgResultPtr r(raw);
        if (PQresultStatus(raw) != PGRES_COMMAND_OK) {
            // With ok already false, the error was set by the caller or by an earlier result and
            // must not be overwritten.
            if (ok) setError(error, raw);
            ok = false;
        }
        // A lost connection has no later command to be made ready for, so the loop does not wait
        // for the closing null.
        if (PQstatus(m_conn) == CONNECTION_BAD) break;
    }
    return ok;
}

bool PgConnection::begin(PgError& error) {
    return exec("BEGIN", error);
}

bool PgConnection::commit(PgError& error) {
    // exec() would not do here: it reports success without showing the command tag, which alone
    // tells a commit from a rollback.
    PgResultPtr r(PQexec(m_conn, "COMMIT"));
    if (r && PQresultStatus(r.get()) == PGRES_COMMAND_OK) {
        // A transaction that failed earlier ends in a rollback that reports itself as done.
        if (qstrcmp(PQcmdStatus(r.get()), "ROLLBACK") != 0) return true;
        error = {};
        error.message = QStringLiteral("the transaction was rolled back");
        return false;
    }
    setError(error, r.get());
    return false;
}

void PgConnection::rollback() {
    // On a broken connection there is nothing to send; the server drops an open transaction when
    // its session ends. A failure of the ROLLBACK itself is not reported.
    if (PQstatus(m_conn) != CONNECTION_OK) return;
    PgResultPtr r(PQexec(m_conn, "ROLLBACK"));
}

bool PgConnection::isReadOnly() {
    PgError error;
    PgResultPtr r = query(
        "SELECT pg_is_in_recovery() OR current_setting('default_transaction_read_only') = 'on'", {}, error);
    // A failed query also gives false, so false does not prove that the store can be written.
    return r && PQntuples(r.get()) == 1 && PQgetvalue(r.get(), 0, 0)[0] == 't';
}

// Copies stretches without special characters in one go; `from` marks where the uncopied stretch
// begins. For a, TAB, b it appends a, then a backslash and t, then b from the final append. No
// separator is added, so the caller places the TABs and line ends.
void appendCopyField(QByteArray& out, QByteArrayView text) {
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char e = 0;
        switch (text[i]) {
        case '\\':
            e = '\\';
            break;
        case '\t':
            e = 't';
            break;
        case '\n':
            e = 'n';
            break;
        case '\r':
            e = 'r';
            break;
        default:
            continue;
        }
        out.append(text.sliced(from, i - from));
        out.append('\\');
        out.append(e);
        from = i + 1;
    }
    out.append(text.sliced(from));
}

QByteArray unescapeCopyField(QByteArrayView field) {
    if (!field.contains('\\')) return field.toByteArray();
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        char c = field[i];
        // An escape is taken as a pair and i moves past both characters, so backslash, backslash,
        // n gives a backslash and an n, not a line feed. A lone backslash at the end is kept.
        if (c == '\\' && i + 1 < field.size()) {
            switch (field[++i]) {
            case 't':
                c = '\t';
                break;
            case 'n':
                c = '\n';
                break;
            case 'r':
                c = '\r';
                break;
            case 'b':
                c = '\b';
                break;
            case 'f':
                c = '\f';
                break;
            case 'v':
                c = '\v';
                break;
            // This also covers the doubled backslash: the second character stands for itself.
            default:
                c = field[i];
                break;
            }
        }
        out.append(c);
    }
    return out;
}
