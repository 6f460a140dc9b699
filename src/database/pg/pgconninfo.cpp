/*
 * Answers questions about a connection string through libpq's parser. Every parse goes through one
 * helper whose result frees itself, and the walk over the options is built on it. The password
 * check uses that walk and falls back to searching the text when the parse fails.
 */
#include "pgconninfo.h"

#include <libpq-fe.h>
#include <memory>

namespace {

struct ConninfoOptionsDeleter {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};
using ConninfoOptions = std::unique_ptr<PQconninfoOption, ConninfoOptionsDeleter>;

// libpq's parse of the string; nullptr with libpq's reason in `error` when it does not take it.
ConninfoOptions parse(const QString& conninfo, QString& error) {
    char* message = nullptr;
    ConninfoOptions options(PQconninfoParse(conninfo.toUtf8().constData(), &message));
    if (!options) {
        // libpq leaves the message null when memory ran out. On success `error` is not touched.
        error = message ? QString::fromUtf8(message).trimmed() : QStringLiteral("out of memory");
        PQfreemem(message);
    }
    return options;
}

} // namespace

bool ConninfoIsValid(const QString& conninfo, QString& error) {
    return bool(parse(conninfo, error));
}

bool IsSecretConninfoKeyword(QByteArrayView keyword) {
    // The test is on the ending and minds case: sslpassword matches, passfile does not.
    return keyword.endsWith("password");
}

bool ForEachConninfoOption(const QString& conninfo, QString& error,
                           const std::function<void(const char* keyword, const char* value)>& option) {
    const ConninfoOptions options = parse(conninfo, error);
    if (!options) return false;
    // The array ends with an entry whose keyword is null. Keyword and value are freed when this
    // function returns, so the callback must copy what it keeps.
    for (const PQconninfoOption* o = options.get(); o->keyword; ++o)
        option(o->keyword, o->val);
    return true;
}

bool ConninfoHasPassword(const QString& conninfo) {
    QString error;
    bool secret = false;
    const bool read = ForEachConninfoOption(conninfo, error, [&](const char* keyword, const char* value) {
        if (value && *value && IsSecretConninfoKeyword(keyword)) secret = true;
    });
    if (read) return secret;
    const QString lower = conninfo.toLower();
    // A URI's scheme brings one colon, so a second one before the first @ is taken for the one
    // between user and password.
    return lower.contains(QStringLiteral("password")) ||
           (lower.contains(QStringLiteral("://")) && lower.section(u'@', 0, 0).count(u':') > 1);
}
