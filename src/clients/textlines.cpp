/*
 * Blanks separators in the UTF-8 bytes; multibyte characters never contain them.
 */
#include "textlines.h"

QByteArray FieldBytes(const QString& text) {
    QByteArray b = text.toUtf8();
    for (char& c : b)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    return b;
}
