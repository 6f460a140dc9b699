#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// A cell text written as one field of a tab-separated line: tabs and line breaks, which would split
// the line or the field, become blanks.
QByteArray FieldBytes(const QString& text);
