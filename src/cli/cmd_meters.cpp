// trlctl meters: the clients-and-meters table of the main window.
#include "clidatabase.h"
#include "command.h"
#include "metertable.h"
#include "tableexport.h"

namespace {

// Loads the meter list without readings, fills a text table from it and hands that to the shared
// table output. The filter is given to the store before the load, the sort order to the filling
// after it. Wrong modes, sort keys and output options are refused before the database is opened.
int runMeters(const QStringList& arguments) {
    QCommandLineParser p;
    p.setApplicationDescription(Cli::tr(
        "Prints the clients-and-meters table: the all-meters row, then one row per client and meter.\n"
        "--filter switches the filter on (mode 1 client, 2 address, 3 meter number, 4 all three);\n"
        "--sort sorts by 0 client, 1 address, 2 meter number, 3 diameter."));
    addFolderOption(p);
    p.addOption({QStringLiteral("filter"), Cli::tr("Filter text."), QStringLiteral("TEXT")});
    p.addOption({QStringLiteral("mode"), Cli::tr("Filter mode 1..4 (default 1)."), QStringLiteral("N"),
                 QStringLiteral("1")});
    p.addOption({QStringLiteral("sort"), Cli::tr("Sort key 0..3."), QStringLiteral("N")});
    p.addOption({QStringLiteral("desc"), Cli::tr("Sort descending.")});
    addTableOutputOptions(p);
    if (!parseOptions(p, arguments)) return p.isSet(QStringLiteral("help")) ? Exit::Ok : Exit::Usage;
    // The two flags start differently: --mode has a default and is always converted, while --sort
    // has none and is converted only when given, so its absence must count as correct.
    bool modeOk = false, sortOk = true;
    const int mode = p.value(QStringLiteral("mode")).toInt(&modeOk);
    int sortKey = 0;
    if (p.isSet(QStringLiteral("sort"))) sortKey = p.value(QStringLiteral("sort")).toInt(&sortOk);
    if (!modeOk || mode < 1 || mode > 4 || !sortOk || sortKey < 0 || sortKey > 3 ||
        !p.positionalArguments().isEmpty()) {
        printErr(Cli::tr("trlctl meters: --mode takes 1..4 and --sort 0..3\n"));
        return Exit::Usage;
    }
    if (!checkTableOutputOptions(p, arguments.first())) return Exit::Usage;

    CliDatabase data(p);
    // Must be set before load(): FillMeterTable() below gets no filter, only the list as the store
    // holds it. The switch follows the presence of --filter, so an empty text still turns it on.
    data.store.filter =
        MeterFilter{p.isSet(QStringLiteral("filter")), p.value(QStringLiteral("filter")), mode};
    if (!data.load(LoadScope::meterListAlone())) return Exit::Failure;
    TextTable table;
    SetupMeterTable(table);
    MeterSelection selection;
    // The last sort field means ascending, hence the negated --desc: "--sort 2 --desc" gives true,
    // 2, false. With --desc alone the first field stays false.
    FillMeterTable(
        table, data.store.meters,
        MeterSortSettings{p.isSet(QStringLiteral("sort")), sortKey, !p.isSet(QStringLiteral("desc"))},
        selection);
    return writeTableOutput(table, QStringLiteral("Приборы учета абонентов"), p, data.dialogs);
}

CommandRegistrar reg("meters", QT_TRANSLATE_NOOP("Cli", "print or save the clients-and-meters table"),
                     runMeters);

} // namespace
