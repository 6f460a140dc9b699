#include "clidatabase.h"

#include "command.h"
#include "readingtime.h"
#include "tableexport.h"

std::optional<qint64> timeOption(const QCommandLineParser& parser, const QString& name, bool& ok) {
    if (!parser.isSet(name)) return std::nullopt;
    const QString v = parser.value(name);
    const auto m = ReadingTime::parseMinutes(v);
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

QString tableOutHelp() {
    return QStringLiteral("File to write (.txt .csv .htm .html .xls .doc .xlsx).");
}

bool tableOutAccepted(const QString& command, const QString& out) {
    if (out.isEmpty() || IsTableFileExtension(out)) return true;
    printErr(QStringLiteral("trlctl %1: --out must end in .txt, .csv, .htm, .html, .xls, .doc or .xlsx\n")
                 .arg(command));
    return false;
}
