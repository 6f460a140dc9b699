#pragma once

#include <QByteArrayView>
#include <QString>
#include <functional>

// What a connection string says, by libpq's own parse of it (nothing is connected).

// Whether a keyword names a secret: password, and sslpassword (of a client key).
bool IsSecretConninfoKeyword(QByteArrayView keyword);
// Calls `option` with every keyword libpq knows and its value (nullptr when not given). False, with libpq's
// reason in `error`, when libpq cannot read the string.
bool ForEachConninfoOption(const QString& conninfo, QString& error,
                           const std::function<void(const char* keyword, const char* value)>& option);
// Whether it holds a secret (a secret keyword, or a URI's user:password@); a string libpq cannot parse is
// judged by its text.
bool ConninfoHasPassword(const QString& conninfo);
// Whether libpq takes it at all; `error` gets libpq's reason when not.
bool ConninfoIsValid(const QString& conninfo, QString& error);
