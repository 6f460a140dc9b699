#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <utility>

// The serial ports of this computer as links name them. A link names its port "COMn" (any letter case)
// or, on Linux, by the device's own path in its place ("/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI_...").

// The device a port name opens. "COMn" (n from 1 to 255): the dev/comn link in `programFolder` when it
// exists, else /dev/ttyS(n-1) (on Windows the name itself). An absolute path under /dev: that device
// (not on Windows). Nothing for any other name, which therefore never reaches the file system.
std::optional<QString> ComPortDevice(const QString& programFolder, const QString& portName);
// Whether the port can be opened now (it is closed again at once).
bool ProbeComPort(const QString& programFolder, const QString& portName);

struct PortList {
    int count = 0;
    QString text; // "COM1;COM3;/dev/ttyUSB0"
};
// The ports that can be opened: COM1..COM10, then the serial devices of the system that no COMn of the
// list opens already, by their paths.
PortList ListComPorts(const QString& programFolder);

// One port as the operator sees it, whether or not it opens.
struct SerialPortEntry {
    QString name;   // as a link names it: "COM1" or "/dev/ttyUSB0"
    QString device; // the device it opens
    QString byId;   // its lasting name under /dev/serial/by-id (empty: none)
    bool opens = false;
    QString problem; // why it does not open, in the system's words
    QString group;   // when the permission is lacking: the device's group, when its members may open it
};
// COM1..COM10 that open or that the program folder links to a device, and every serial device of the
// system (those the serial port library finds and those under `byIdFolder`), each once.
QList<SerialPortEntry> ListSerialPorts(const QString& programFolder,
                                       const QString& byIdFolder = QStringLiteral("/dev/serial/by-id"));
// The lasting names of `byIdFolder`: the device each link points to, and the link.
QList<std::pair<QString, QString>> SerialByIdNames(const QString& byIdFolder);
