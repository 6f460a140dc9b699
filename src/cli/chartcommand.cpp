// trlctl chart: runs the chart program, trlctl-chart, in trlctl's place. The chart is drawn with Qt's
// widgets and charts; trlctl-chart comes with the desktop program, so that trlctl on a server that only
// polls needs no GUI library.
#include "command.h"
#include "programpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

// Beside trlctl in a build tree or an unpacked copy; in the package's folder for helper programs when
// installed.
QString chartProgram() {
    const QDir bin(ProgramPaths::executableFolder());
    for (const QString& path : {bin.filePath(QStringLiteral("trlctl-chart")),
                                bin.filePath(QStringLiteral(TRL_CHART_FROM_BIN "/trlctl-chart"))}) {
        const QFileInfo info(path);
        if (info.isFile() && info.isExecutable()) return QDir::cleanPath(info.absoluteFilePath());
    }
    return {};
}

bool givesFolder(const QStringList& arguments) {
    for (const QString& a : arguments)
        if (a == u"--folder" || a.startsWith(u"--folder=")) return true;
    return false;
}

int runChart(const QStringList& arguments) {
    const QString program = chartProgram();
    if (program.isEmpty()) {
        printErr(Cli::tr("trlctl chart: the chart is drawn by trlctl-chart, which comes with the desktop "
                         "program (the package trl); it is not installed\n"));
        return Exit::Failure;
    }
    QStringList forwarded = arguments.mid(1);
    // trlctl-chart lies elsewhere than trlctl, so it is told the folder trlctl would use.
    if (!givesFolder(forwarded)) {
        QCommandLineParser defaults;
        addFolderOption(defaults);
        defaults.parse({arguments.first()});
        forwarded = QStringList{QStringLiteral("--folder"), programFolderOption(defaults)} + forwarded;
    }
    forwarded.prepend(QStringLiteral("chart"));
    forwarded.prepend(program);
    std::vector<QByteArray> bytes;
    bytes.reserve(forwarded.size());
    for (const QString& a : forwarded)
        bytes.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    argv.reserve(bytes.size() + 1);
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    ::execv(argv[0], argv.data());
    printErr(Cli::tr("trlctl chart: cannot run %1: %2\n")
                 .arg(program, QString::fromLocal8Bit(std::strerror(errno))));
    return Exit::Failure;
}

CommandRegistrar reg("chart",
                     QT_TRANSLATE_NOOP("Cli", "draw the consumption chart of one meter to .png or .svg"),
                     runChart);

} // namespace
