// trlctl gaps: the expected hours or dates without a reading, per meter.
#include "clidatabase.h"
#include "command.h"
#include "gaps.h"
#include "readingtime.h"
#include "tableexport.h"

namespace {

// Prints the gaps of one meter or of the whole meter list. After the option checks it loads the
// database, narrows a copy of the meter list when one meter is named, and builds the table from
// whichever source the load left: ready moments or the readings themselves. Usage mistakes end
// before the database is opened.
int runGaps(const QStringList& arguments) {
    QCommandLineParser p;
    p.setApplicationDescription(Cli::tr(
        "Prints the gaps table: for every meter (or the one of --client and --meter) the expected hours\n"
        "(or dates, with --daily) without a reading. With --from and --to (--from earlier) they run over\n"
        "that period, from the meter's first reading when that is later; without a period from each\n"
        "meter's first reading; never beyond the newest reading of the whole database (the last poll),\n"
        "so hours no poll has reached yet are not gaps."));
    addFolderOption(p);
    addMeterPeriodOptions(p, Cli::tr("Calendar dates instead of hours."));
    addTableOutputOptions(p);
    if (!parseOptions(p, arguments)) return p.isSet(QStringLiteral("help")) ? Exit::Ok : Exit::Usage;
    if (!p.positionalArguments().isEmpty()) {
        printErr(Cli::tr("trlctl gaps: unexpected argument '%1'\n").arg(p.positionalArguments().first()));
        return Exit::Usage;
    }
    const QString client = meterTextOption(p, QStringLiteral("client"));
    const QString meter = meterTextOption(p, QStringLiteral("meter"));
    // A failure here does not return at once: `ok` carries it on, so the pair check and the period
    // check below still print their own messages.
    bool ok = checkTableOutputOptions(p, arguments.first());
    // Both or neither. The narrowing below tests --meter alone and then compares client and
    // number, so it relies on this check; with neither given the full list stays.
    if (p.isSet(QStringLiteral("client")) != p.isSet(QStringLiteral("meter"))) {
        printErr(Cli::tr("trlctl gaps: --client and --meter go together\n"));
        ok = false;
    }
    const ReadingPeriod period = periodOptions(p, arguments.first(), ok);
    if (!ok) return Exit::Usage;

    CliDatabase data(p);
    const bool byDay = p.isSet(QStringLiteral("daily"));
    if (!data.load(LoadScope::gapsOf({client, meter, period}, byDay))) return Exit::Failure;
    // A copy, so that narrowing it leaves the store's list whole.
    TClientList meters = data.store.meters;
    if (p.isSet(QStringLiteral("meter"))) {
        // An entry stays only when both fields match: for client A and meter 7, A/8 and B/7 are
        // removed. An empty rest means an unknown meter, reported as a failure instead of an empty
        // table.
        meters.Items.removeIf([&](const TClient& c) { return c.Client != client || c.MeterNumber != meter; });
        if (meters.Items.isEmpty()) {
            printErr(
                Cli::tr("trlctl gaps: the database holds no meter %1 of the client %2\n").arg(meter, client));
            return Exit::Failure;
        }
    }
    GapsTable table;
    // Worked out once and handed to both branches, so the table ends at the same moment whichever
    // source it is built from.
    const qint64 until = data.expectedUntil(ReadingTime::minutesOf(data.clock.now()));
    if (data.onStore())
        table.buildFromMoments(data.gapMoments, meters, byDay, period, until);
    else
        table.buildUntil(data.store.db, meters, byDay, period, until);
    return writeTableOutput(table, GapsTable::title(), p, data.dialogs);
}

CommandRegistrar
    reg("gaps", QT_TRANSLATE_NOOP("Cli", "print or save the gaps table (hours or dates without a reading)"),
        runGaps);

} // namespace
