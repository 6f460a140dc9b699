#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// One link to one meter: a serial port wired to the meter line (directly or through a dial-up modem) or
// a TCP connection to a server that passes the meter line through. Exactly one of IsSerial and IsTcp is
// set in a usable record; the fields of the other kind stay empty and are never read.
struct MeterConnection {
    bool IsSerial = false;
    bool IsTcp = false;
    QString IpAddress;
    qint32 TcpPort = 0;
    QString ComPort;
    quint8 DeviceNumber = 0;
    bool ViaModem = false;
    QString Phone;
    bool Reverse = false;

    bool operator==(const MeterConnection&) const = default;
};

// Reads a compact connection text ("com3;;2;1", "com1;+7-922-555-0147;1", "TCP/IP;10.0.0.5:4001;7;0").
// The text is lower-cased (ASCII letters) and stripped of spaces first, except a serial device named by
// its path in place of the port ("/dev/ttyUSB0;;1"), which keeps its case. A device number or TCP port that
// is not a whole number is a conversion error: nothing is returned and `error` gets the message the
// operator sees.
std::optional<MeterConnection> ParseConnection(const QString& text, QString* error = nullptr);

// The compact text of a record; empty for a record that is neither serial nor TCP.
QString DescribeConnection(const MeterConnection& c);

// A whole number as the connection texts write it: optional sign and decimal digits, 32 bits.
std::optional<qint32> connectionTextToInt(const QString& text);
// The message of a conversion error for `text`.
QString conversionErrorText(const QString& text);
