#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// The lines of a text file as the program's files are read: CR LF, a lone LF and a lone CR all end a
// line, so files edited on any system read the same. A final line end adds no empty line.
QList<QByteArrayView> SplitTextLines(QByteArrayView text);

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const QString& path, QByteArray& bytes);

// A cell text written as one field of a tab-separated line: tabs and line breaks, which would split
// the line or the field, become blanks.
QByteArray FieldBytes(const QString& text);
