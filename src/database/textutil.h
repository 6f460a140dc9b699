#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

// Text helpers shared by every part of the program.

// Cuts UTF-8 text to at most `maxBytes` bytes. A letter that would be split is dropped whole, so a cut
// never leaves half a letter behind.
QByteArray cutUtf8(QByteArrayView text, qsizetype maxBytes);
qsizetype utf8CutLength(QByteArrayView text, qsizetype maxBytes);
// The same for a QString: its UTF-8 form cut to `maxBytes`, returned as QString.
QString cutText(const QString& text, qsizetype maxBytes);

// Unicode upper case of UTF-8 text without language-specific rules ("i" becomes "I").
QByteArray upperUtf8(QByteArrayView text);
QString upperText(const QString& text);

// ":", "," and "." all count as the decimal point; the rest must read as a decimal number (optional sign,
// digits, at most one point, optional exponent). The empty text and "-" fail.
std::optional<double> TextToNumber(QByteArrayView text);
std::optional<double> TextToNumber(const QString& text);

// General decimal form, at most 15 significant digits, "." as the point: 12, 0, -3, 12.3, -0.5.
QString NumberToText(double x);
QByteArray numberToUtf8(double x);

// The n-th field (from 1) of a text split at `sep`; the whole text when `sep` does not occur; empty
// beyond the last field.
QString ExtractField(const QString& text, int n, QChar sep);
QByteArrayView extractField(QByteArrayView text, int n, char sep);

// Yes when the first character after removing blanks is "1", "y", "t" or "д" in either case.
bool TextToBool(const QString& text);
enum class BoolStyle { Word, Digit };
QString BoolToText(bool flag, BoolStyle style);

// Round to the nearest integer, an exact half going to the even integer.
double roundHalfEven(double x);
