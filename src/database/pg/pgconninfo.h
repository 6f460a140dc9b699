#pragma once

#include <QString>

// What a connection string says, by libpq's own parse of it (nothing is connected).

// Whether it holds a password (a password keyword, or a URI's user:password@); a string libpq cannot
// parse is judged by its text.
bool ConninfoHasPassword(const QString& conninfo);
// Whether libpq takes it at all; `error` gets libpq's reason when not.
bool ConninfoIsValid(const QString& conninfo, QString& error);
