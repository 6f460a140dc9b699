// trlctl ports: the serial ports COM1..COM10 that can be opened.

#include "command.h"
#include "meterlink.h"

#include <QCommandLineParser>

namespace {

int runPorts(const QStringList& arguments) {
    QCommandLineParser p;
    p.setApplicationDescription(Cli::tr(
        "Lists the ports COM1..COM10 that can be opened (COMn is the dev/comn link of the program folder, "
        "else /dev/ttyS(n-1)), separated by \";\", and their count."));
    addFolderOption(p);
    if (!parseOptions(p, arguments)) return p.isSet(QStringLiteral("help")) ? Exit::Ok : Exit::Usage;
    const PortList list = ListComPorts(programFolderOption(p));
    printOut(list.text + u'\n');
    printErr(Cli::tr("%1 ports\n").arg(list.count));
    return Exit::Ok;
}

} // namespace

static CommandRegistrar reg("ports", QT_TRANSLATE_NOOP("Cli", "list the serial ports that can be opened"),
                            runPorts);
