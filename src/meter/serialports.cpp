#include "serialports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QSet>
#ifdef Q_OS_UNIX
#include <grp.h>
#include <sys/stat.h>
#endif

std::optional<QString> ComPortDevice(const QString& programFolder, const QString& portName) {
#ifndef Q_OS_WIN
    if (portName.startsWith(u'/')) {
        // Only a device: a connection list from elsewhere must not open (and block on) any file it names.
        const QString path = QDir::cleanPath(portName);
        if (!path.startsWith(QStringLiteral("/dev/")) || path.size() <= 5) return std::nullopt;
        return path;
    }
#endif
    static const QRegularExpression re(QStringLiteral("^[Cc][Oo][Mm]([0-9]{1,3})$"));
    const auto m = re.match(portName);
    if (!m.hasMatch()) return std::nullopt;
    const int n = m.captured(1).toInt();
    if (n < 1 || n > 255) return std::nullopt;
#ifdef Q_OS_WIN
    Q_UNUSED(programFolder);
    return QStringLiteral("COM%1").arg(n);
#else
    if (!programFolder.isEmpty()) {
        const QDir dev(QDir(programFolder).filePath(QStringLiteral("dev")));
        for (const QString& name : {QStringLiteral("com%1").arg(n), QStringLiteral("COM%1").arg(n)}) {
            const QFileInfo link(dev.filePath(name));
            if (link.isSymLink() || link.exists()) return link.absoluteFilePath();
        }
    }
    return QStringLiteral("/dev/ttyS%1").arg(n - 1);
#endif
}

namespace {

struct OpenResult {
    bool opens = false;
    QString problem;
    bool permission = false;
};

OpenResult tryOpen(const QString& device) {
    QSerialPort port(device);
    if (port.open(QIODevice::ReadWrite)) return {true, {}, false};
    return {false, port.errorString(), port.error() == QSerialPort::PermissionError};
}

// The device a name leads to in the end, so that a link and its target count as one port.
QString finalDevice(const QString& path) {
    const QString target = QFileInfo(path).canonicalFilePath();
    return target.isEmpty() ? path : target;
}

QString groupOf(const QString& device) {
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::stat(QFile::encodeName(device).constData(), &st) != 0) return {};
    // Joining the group helps only when the group may read and write the device.
    if ((st.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP)) return {};
    if (const group* g = ::getgrgid(st.st_gid)) return QString::fromLocal8Bit(g->gr_name);
#else
    Q_UNUSED(device);
#endif
    return {};
}

} // namespace

bool ProbeComPort(const QString& programFolder, const QString& portName) {
    const auto device = ComPortDevice(programFolder, portName);
    return device && tryOpen(*device).opens;
}

QList<std::pair<QString, QString>> SerialByIdNames(const QString& byIdFolder) {
    QList<std::pair<QString, QString>> names;
    const QDir dir(byIdFolder);
    for (const QFileInfo& link : dir.entryInfoList(QDir::System | QDir::Files, QDir::Name))
        if (link.isSymLink() && link.exists()) names.append({finalDevice(link.filePath()), link.filePath()});
    return names;
}

QList<SerialPortEntry> ListSerialPorts(const QString& programFolder, const QString& byIdFolder) {
    QHash<QString, QString> byId; // final device -> by-id link
    QStringList devices;
    for (const auto& [device, link] : SerialByIdNames(byIdFolder)) {
        byId.insert(device, link);
        devices << device;
    }
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        devices << finalDevice(info.systemLocation());
    devices.sort();

    QList<SerialPortEntry> list;
    QSet<QString> listed;
    const auto add = [&](const QString& name, const QString& device, const OpenResult& r) {
        SerialPortEntry e{name, device, byId.value(finalDevice(device)), r.opens, r.problem, {}};
        if (r.permission) e.group = groupOf(device);
        listed.insert(finalDevice(device));
        list.append(e);
    };
    for (int n = 1; n <= 10; ++n) {
        const QString name = QStringLiteral("COM%1").arg(n);
        const auto device = ComPortDevice(programFolder, name);
        if (!device) continue;
            // COMn without a link of the operator's stands for a port that may not exist: it is listed only
            // when it opens, as the port choice of the import window lists it.
#ifdef Q_OS_WIN
        const bool linked = false;
#else
        const bool linked = !device->startsWith(QStringLiteral("/dev/"));
#endif
        const OpenResult r = tryOpen(*device);
        if (r.opens || linked) add(name, *device, r);
    }
    for (const QString& device : devices)
        if (!listed.contains(device)) add(device, device, tryOpen(device));
    return list;
}

PortList ListComPorts(const QString& programFolder) {
    PortList list;
    for (const SerialPortEntry& e : ListSerialPorts(programFolder)) {
        if (!e.opens) continue;
        if (!list.text.isEmpty()) list.text += u';';
        list.text += e.name;
        ++list.count;
    }
    return list;
}
