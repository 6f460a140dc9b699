#pragma once

// Connection lists for the tests of trlctl poll.

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QStringList>

// A list file as the page "Список" saves it: connection, device, reverse.
inline QByteArray listFile(const QList<QStringList>& rows) {
    QByteArray out = "Список устройств\r\n" + QByteArray::number(rows.size()) + "\r\n";
    for (int i = 0; i < rows.size(); ++i)
        out += QByteArray::number(i + 1) + '\t' + rows[i].join('\t').toUtf8() + "\r\n";
    return out;
}

inline QStringList tcpRow(int port, int device = 1) {
    return {QStringLiteral("TCP/IP; 127.0.0.1:%1").arg(port), QString::number(device), "Да"};
}

// The messages of a trlctl protocol ("dd.mm.yy hh:mm:ss: message" lines, CR LF), without their time
// stamps.
inline QStringList logMessages(const QByteArray& log) {
    static const QRegularExpression stamp(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d: "));
    QStringList out;
    for (QString line : QString::fromUtf8(log).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        out << line.remove(stamp);
    return out;
}
