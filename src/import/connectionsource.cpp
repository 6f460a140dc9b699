/*
 * Turns the chosen source page into a list of links to poll. The COM and TCP/IP pages give one
 * link each, the list page one per accepted row, and the settings page none. An empty list is
 * therefore a valid result, distinct from nullopt, which means a text could not be converted.
 */
#include "connectionsource.h"

#include "connectionlist.h"
#include "texttable.h"

std::optional<QList<MeterConnection>> ConnectionsOfSource(const ConnectionSource& source, bool onlyMarked,
                                                          QString* error) {
    // Clears a message left from an earlier call, so text found afterwards belongs to this one.
    if (error) error->clear();
    QList<MeterConnection> out;
    switch (source.page) {
    case ConnectionSource::ComPortPage: {
        MeterConnection c;
        c.IsSerial = true;
        c.ComPort = source.comPort;
        c.DeviceNumber = quint8(source.deviceNumber);
        c.ViaModem = source.viaModem;
        c.Phone = source.phone;
        c.Reverse = source.comReverse;
        out.append(c);
        break;
    }
    case ConnectionSource::TcpIpPage: {
        const auto port = connectionTextToInt(source.serverPort);
        if (!port) {
            if (error) *error = conversionErrorText(source.serverPort);
            return std::nullopt;
        }
        MeterConnection c;
        c.IsTcp = true;
        c.IpAddress = source.serverIp;
        c.TcpPort = *port;
        c.DeviceNumber = quint8(source.tcpDeviceNumber);
        c.Reverse = source.tcpReverse;
        out.append(c);
        break;
    }
    case ConnectionSource::ListPage: {
        // Without a table the result is an empty list, not an error.
        if (!source.list) break;
        const TextTable& g = *source.list;
        for (int r = 1; r < g.rows(); ++r) {
            if (onlyMarked && cellAt(g, ConnectionColumn::Mark, r) != QStringLiteral("->")) continue;
            const auto c = ParseConnection(ConnectionRowText(g, r), error);
            // One unreadable row discards the links already collected.
            if (!c) return std::nullopt;
            out.append(*c);
        }
        break;
    }
    case ConnectionSource::SettingsPage:
        break;
    }
    return out;
}
