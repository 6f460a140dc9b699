// trlctl readings: the readings table of the main window, written as its save command writes it.
#include "clidatabase.h"
#include "command.h"
#include "readingselection.h"
#include "readingstablemodel.h"
#include "tableexport.h"

namespace {

int runReadings(const QStringList& arguments) {
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Prints the readings table: all meters unless --client and --meter name one; a period when both\n"
        "--from and --to are given and --from is earlier; every reading, or one per day with --daily."));
    addFolderOption(p);
    p.addOption({QStringLiteral("client"), QStringLiteral("Client of the meter."), QStringLiteral("TEXT")});
    p.addOption({QStringLiteral("meter"), QStringLiteral("Meter number."), QStringLiteral("TEXT")});
    p.addOption(
        {QStringLiteral("from"), QStringLiteral("Start of the period."), QStringLiteral("dd.mm.yy hh:mm")});
    p.addOption(
        {QStringLiteral("to"), QStringLiteral("End of the period."), QStringLiteral("dd.mm.yy hh:mm")});
    p.addOption({QStringLiteral("daily"), QStringLiteral("One reading per day.")});
    p.addOption({QStringLiteral("out"), tableOutHelp(), QStringLiteral("FILE")});
    if (!parseOptions(p, arguments)) return p.isSet(QStringLiteral("help")) ? Exit::Ok : Exit::Usage;
    if (!p.positionalArguments().isEmpty()) {
        printErr(QStringLiteral("trlctl readings: unexpected argument '%1'\n")
                     .arg(p.positionalArguments().first()));
        return Exit::Usage;
    }
    bool ok = true;
    const auto from = timeOption(p, QStringLiteral("from"), ok);
    const auto to = timeOption(p, QStringLiteral("to"), ok);
    const QString out = p.value(QStringLiteral("out"));
    if (!tableOutAccepted(QStringLiteral("readings"), out)) return Exit::Usage;
    if (!ok) return Exit::Usage;

    CliDatabase data(programFolderOption(p));
    if (!data.load()) return Exit::Failure;
    ReadingPeriod period;
    if (from && to) period = {*from, *to};
    ReadingsTableModel table;
    table.setReadings(&data.store.db, SelectReadingIndexes(data.store.db, p.value(QStringLiteral("client")),
                                                           p.value(QStringLiteral("meter")),
                                                           p.isSet(QStringLiteral("daily")), period));
    table.markReadingRow(0);
    return writeTableOutput(table, QStringLiteral("Архивные показания приборов учета"), out, data.dialogs);
}

CommandRegistrar reg("readings", "print or save the readings table", runReadings);

} // namespace
