#include "clidatabase.h"

#include "command.h"
#include "readingtime.h"
#include "relativetime.h"
#include "tableexport.h"

std::optional<qint64> timeOption(const QCommandLineParser& parser, const QString& name, bool& ok) {
    if (!parser.isSet(name)) return std::nullopt;
    const QString v = parser.value(name);
    const auto m = parseTimeArgument(v, QDateTime::currentDateTime());
    if (!m) {
        printErr(
            QStringLiteral("trlctl: --%1 \"%2\" is not a time of the form dd.mm.yy hh:mm\n").arg(name, v));
        ok = false;
    }
    return m;
}

int writeTableOutput(const TableSource& table, const QString& title, const QString& out, Dialogs& dialogs) {
    if (out.isEmpty()) {
        printOutBytes(TableToText(table, title));
        return Exit::Ok;
    }
    return WriteTableFile(table, out, title, dialogs) ? Exit::Ok : Exit::Failure;
}
