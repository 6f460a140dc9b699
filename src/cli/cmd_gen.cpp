// trlctl gen: a generated database for demos and benchmarks.
#include "clidatabase.h"
#include "command.h"
#include "demodata.h"

#include <QDir>

namespace {

// Generates a whole database in memory from the two counts, the seed and the current time, then
// writes it to the folder's database path in one call. The old database is never loaded, as
// nothing of it is kept. Bad numbers end in Exit::Usage before the folder is touched.
int runGen(const QStringList& arguments) {
    QCommandLineParser p;
    p.setApplicationDescription(Cli::tr(
        "Writes <folder>/data/data.dat with N hourly readings of M meters ending at the current hour,\n"
        "replacing the database that is there."));
    addFolderOption(p);
    p.addOption({QStringLiteral("readings"), Cli::tr("Number of readings."), QStringLiteral("N")});
    p.addOption({QStringLiteral("meters"), Cli::tr("Number of meters."), QStringLiteral("M")});
    p.addOption({QStringLiteral("seed"), Cli::tr("Random seed (default 1)."), QStringLiteral("S"),
                 QStringLiteral("1")});
    if (!parseOptions(p, arguments)) return p.isSet(QStringLiteral("help")) ? Exit::Ok : Exit::Usage;
    // One flag for each number. An option left out has an empty value, which toInt() refuses, and
    // that is what makes --readings and --meters required; --seed passes through its default "1".
    // A number too large for its type, such as 3000000000 readings, clears its flag too.
    bool okN = false, okM = false, okS = false;
    const int n = p.value(QStringLiteral("readings")).toInt(&okN);
    const int m = p.value(QStringLiteral("meters")).toInt(&okM);
    const uint seed = p.value(QStringLiteral("seed")).toUInt(&okS);
    if (!okN || !okM || !okS || n < 0 || m < 1) {
        printErr(Cli::tr("trlctl gen: --readings N (0 or more) and --meters M (1 or more) are needed\n"));
        return Exit::Usage;
    }
    CliDatabase data(programFolderOption(p));
    TDataBD db = GenerateDatabase(n, m, seed, data.clock.now());
    if (WriteDatabaseFile(data.paths.databasePath, db, data.dialogs) != FileResult::Ok) {
        printErr(
            Cli::tr("trlctl gen: cannot write %1\n").arg(QDir::toNativeSeparators(data.paths.databasePath)));
        return Exit::Failure;
    }
    // The path is filled in last: a folder name with a percent sign and a digit would otherwise be
    // taken for a place marker by the next arg().
    printErr(Cli::tr("%1 readings of %2 meters written to %3\n")
                 .arg(db.Count())
                 .arg(m)
                 .arg(QDir::toNativeSeparators(data.paths.databasePath)));
    return Exit::Ok;
}

CommandRegistrar reg("gen", QT_TRANSLATE_NOOP("Cli", "write a generated database for demos and benchmarks"),
                     runGen);

} // namespace
