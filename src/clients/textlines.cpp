#include "textlines.h"

#include <QFile>

QList<QByteArrayView> SplitTextLines(QByteArrayView text) {
    QList<QByteArrayView> lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') continue;
        lines.append(text.sliced(start, i - start));
        if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < n) lines.append(text.sliced(start));
    return lines;
}

bool ReadWholeFile(const QString& path, QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    bytes = f.readAll();
    return f.error() == QFileDevice::NoError;
}

QByteArray FieldBytes(const QString& text) {
    QByteArray b = text.toUtf8();
    for (char& c : b)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    return b;
}
