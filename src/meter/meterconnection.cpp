/*
 * Translates between the text of a connection and its fields, in the order address, phone or
 * server, device number, reverse flag, separated by semicolons. ParseConnection() reads the text
 * and fails only on a number that does not convert; DescribeConnection() writes the same order
 * back.
 */
#include "meterconnection.h"

#include "textutil.h"

#include <limits>

namespace {

QString withoutSpaces(QString text) {
    return text.remove(u' ');
}

QString lowerAsciiWithoutSpaces(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar ch : text) {
        if (ch == u' ') continue;
        // Only the letters A to Z are lowered, by their distance of 32 from the small ones; other
        // letters, such as Cyrillic, pass unchanged.
        if (ch >= u'A' && ch <= u'Z') ch = QChar(ch.unicode() + 32);
        out.append(ch);
    }
    return out;
}

} // namespace

std::optional<qint32> connectionTextToInt(const QString& text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    // Rejects an empty text as well as a sign with no digits after it.
    if (i >= text.size()) return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch < u'0' || ch > u'9') return std::nullopt;
        value = value * 10 + (ch.unicode() - u'0');
        // The limit is 2147483648, one above the largest qint32, so that "-2147483648" can pass;
        // without the minus the later range check rejects it. Stopping here also keeps a long run
        // of digits from overflowing the qint64.
        if (value > qint64(1) << 31) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<qint32>::max() || value < std::numeric_limits<qint32>::min())
        return std::nullopt;
    return qint32(value);
}

QString conversionErrorText(const QString& text) {
    return QStringLiteral("\"%1\" не является целым числом").arg(text);
}

std::optional<MeterConnection> ParseConnection(const QString& text, QString* error) {
    const QString t = lowerAsciiWithoutSpaces(text);
    const QString f1 = ExtractField(t, 1, u';');
    const QString f2 = ExtractField(t, 2, u';');
    const QString f3 = ExtractField(t, 3, u';');
    const QString f4 = ExtractField(t, 4, u';');

    MeterConnection c;
    // A serial device named by its path ("/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI_...") keeps the case
    // the operator wrote it in: the system's device names are case-sensitive. Nothing else of the text is
    // read differently.
    const QString device = ExtractField(withoutSpaces(text), 1, u';');
    const bool isPath = device.startsWith(u'/');
    auto number = [error](const QString& s) {
        const auto v = connectionTextToInt(s);
        if (!v && error) *error = conversionErrorText(s);
        return v;
    };
    // "/dev/ttyUSB0;;5;1" has an empty second field, so it is a direct link to device 5. A text
    // that is no path and names neither com nor tcp still returns a connection, with both link
    // flags unset.
    if (isPath || f1.contains(u"com")) {
        c.IsSerial = true;
        c.ComPort = isPath ? device : f1;
        c.ViaModem = !f2.isEmpty();
        if (c.ViaModem) c.Phone = f2;
        const auto dev = number(f3);
        if (!dev) return std::nullopt;
        // Only the low byte is kept, so 257 becomes 1.
        c.DeviceNumber = quint8(*dev & 0xFF);
    }
    if (!isPath && f1.contains(u"tcp")) {
        c.IsTcp = true;
        c.IpAddress = ExtractField(f2, 1, u':');
        const auto port = number(ExtractField(f2, 2, u':'));
        if (!port) return std::nullopt;
        c.TcpPort = *port;
        const auto dev = number(f3);
        if (!dev) return std::nullopt;
        c.DeviceNumber = quint8(*dev & 0xFF);
    }
    c.Reverse = TextToBool(f4);
    return c;
}

QString DescribeConnection(const MeterConnection& c) {
    const QString tail = QString::number(c.DeviceNumber) + u';' + BoolToText(c.Reverse, BoolStyle::Digit);
    // An empty phone still keeps its semicolon, as in "com3;;5;", so the device number stays the
    // third field for ParseConnection().
    if (c.IsSerial) return c.ComPort + u';' + (c.ViaModem ? c.Phone : QString()) + u';' + tail;
    if (c.IsTcp)
        return QStringLiteral("TCP/IP;") + c.IpAddress + u':' + QString::number(c.TcpPort) + u';' + tail;
    return {};
}
