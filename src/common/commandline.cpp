#include "commandline.h"

#include "programpaths.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

void addHelpOption(QCommandLineParser& parser) {
    parser.addOption({{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help.")});
}

QString helpText(const QCommandLineParser& parser, const QString& command) {
    QString text = parser.helpText();
    const QString usage = QStringLiteral("Usage: ");
    if (text.startsWith(usage)) {
        // Qt names the program by its first argument, as started: the path, not the command.
        const QStringList args = QCoreApplication::arguments();
        const QString started = args.isEmpty() ? QString() : args.first();
        if (!started.isEmpty() && text.mid(usage.size()).startsWith(started))
            text.replace(usage.size(), started.size(), command);
    }
    return text;
}

QString versionText(const QString& program, const char* version, const char* build,
                    const FolderChoice* folder) {
    QString text = QStringLiteral("%1 %2 (build %3)\n")
                       .arg(program, QString::fromUtf8(version), QString::fromUtf8(build));
    text += QStringLiteral("License GPL-3.0-or-later: GNU GPL version 3 or later "
                           "<https://www.gnu.org/licenses/gpl-3.0.html>.\n"
                           "This is free software: you are free to change and redistribute it.\n"
                           "There is NO WARRANTY, to the extent permitted by law.\n");
    if (folder) {
        const char* why = folder->kind == FolderChoice::Given      ? "given by --folder"
                          : folder->kind == FolderChoice::Portable ? "the program's own folder"
                                                                   : "the user's data folder";
        text += QStringLiteral("Program folder: %1 (%2)\n")
                    .arg(QDir::toNativeSeparators(folder->folder), QString::fromLatin1(why));
    }
    return text;
}
