// trlctl ports: the serial ports of this computer, whether they open, and why not.

#include "command.h"
#include "serialports.h"

#include <QCommandLineParser>
#include <QDir>
#include <QSet>

namespace {

// Prints one line of three tab-separated fields for each serial port that ListSerialPorts finds
// for the program folder: name, lasting name and state. While the lines go out, the loop counts
// the ports that open and gathers the groups that keep others closed. The count and the advice on
// groups follow through printErr, so whatever reads the port lines gets nothing else mixed in.
int runPorts(const QStringList& arguments) {
    QCommandLineParser p;
    p.setApplicationDescription(Cli::tr(
        "Lists the serial ports, one a line: the name a link gives it (COMn, the dev/comn link of the\n"
        "program folder, else /dev/ttyS(n-1); or the device's path, such as /dev/ttyUSB0), its lasting name\n"
        "under /dev/serial/by-id (- when there is none), and \"ok\" or why it does not open. Fields are\n"
        "separated by a TAB. A connection list may name a port either way: /dev/ttyUSB0;;1 or\n"
        "/dev/serial/by-id/...;;1 in place of COM1;;1."));
    addFolderOption(p);
    if (!parseOptions(p, arguments)) return p.isSet(QStringLiteral("help")) ? Exit::Ok : Exit::Usage;
    if (!p.positionalArguments().isEmpty()) {
        printErr(Cli::tr("trlctl ports: unexpected argument '%1'\n").arg(p.positionalArguments().first()));
        return Exit::Usage;
    }
    const QList<SerialPortEntry> ports = ListSerialPorts(programFolderOption(p));
    int opening = 0;
    // A set, because several ports often belong to one group: two closed ports of the same group
    // give one piece of advice, not two.
    QSet<QString> groups;
    for (const SerialPortEntry& e : ports) {
        QString state = QStringLiteral("ok");
        if (e.opens) {
            ++opening;
        } else {
            state = e.problem.isEmpty() ? Cli::tr("does not open") : e.problem;
            if (!e.group.isEmpty()) {
                state += Cli::tr(" (group %1)").arg(e.group);
                groups.insert(e.group);
            }
        }
        // The device path is added only where it differs from the name: a port named COM1 on
        // /dev/ttyS0 prints as "COM1 (/dev/ttyS0)", while /dev/ttyUSB0 stands alone.
        const QString name = e.name == e.device
                                 ? e.name
                                 : QStringLiteral("%1 (%2)").arg(e.name, QDir::toNativeSeparators(e.device));
        printOut(
            QStringLiteral("%1\t%2\t%3\n").arg(name, e.byId.isEmpty() ? QStringLiteral("-") : e.byId, state));
    }
    printErr(Cli::tr("%1 ports, %2 of them can be opened\n").arg(ports.size()).arg(opening));
    for (const QString& group : groups)
        printErr(Cli::tr("You may not open the ports of the group %1. Add yourself to it:\n"
                         "  sudo usermod -aG %1 $USER\n"
                         "then log out and in again.\n")
                     .arg(group));
    // Ports that do not open are part of the answer, not a failure of the command, so the exit
    // code stays Ok even when none opens.
    return Exit::Ok;
}

} // namespace

static CommandRegistrar
    reg("ports", QT_TRANSLATE_NOOP("Cli", "list the serial ports, their lasting names and whether they open"),
        runPorts);
