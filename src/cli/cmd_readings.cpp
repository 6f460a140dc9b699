// trlctl readings: the readings table of the main window, written as its save command writes it.
#include "clidatabase.h"
#include "command.h"
#include "readingselection.h"
#include "readingstablemodel.h"
#include "tableexport.h"

namespace {

// Checks the options, loads the readings of the chosen meter and period, picks the rows and hands
// the filled table model to the common table output. Options are checked before the load, so a
// usage error costs no reading of the database. One scope serves both the load and the selection,
// which keeps the loaded readings in step with the rows asked for.
int runReadings(const QStringList& arguments) {
    QCommandLineParser p;
    p.setApplicationDescription(Cli::tr(
        "Prints the readings table: all meters unless --client and --meter name one (in any case); a period\n"
        "when both --from and --to are given and --from is earlier; every reading, or one per day with "
        "--daily."));
    addFolderOption(p);
    addMeterPeriodOptions(p, Cli::tr("One reading per day."));
    addTableOutputOptions(p);
    if (!parseOptions(p, arguments)) return p.isSet(QStringLiteral("help")) ? Exit::Ok : Exit::Usage;
    if (!p.positionalArguments().isEmpty()) {
        printErr(Cli::tr("trlctl readings: unexpected argument '%1'\n").arg(p.positionalArguments().first()));
        return Exit::Usage;
    }
    bool ok = checkTableOutputOptions(p, arguments.first());
    const ReadingPeriod period = periodOptions(p, arguments.first(), ok);
    if (!ok) return Exit::Usage;

    const ReadingScope scope{meterTextOption(p, QStringLiteral("client")),
                             meterTextOption(p, QStringLiteral("meter")), period};
    CliDatabase data(p);
    if (!data.load(LoadScope::readingsOf(scope, false))) return Exit::Failure;
    ReadingsTableModel table;
    // The model gets the address of the loaded database and a list of indexes into it. data is
    // declared before table and therefore destroyed after it, and the database must not be
    // reloaded while the table is in use.
    table.setReadings(&data.store.db, SelectReadingIndexes(data.store.db, scope.client, scope.meter,
                                                           p.isSet(QStringLiteral("daily")), period));
    table.markReadingRow(0);
    return writeTableOutput(table, QStringLiteral("Архивные показания приборов учета"), p, data.dialogs);
}

CommandRegistrar reg("readings", QT_TRANSLATE_NOOP("Cli", "print or save the readings table"), runReadings);

} // namespace
