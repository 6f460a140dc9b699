// trlctl report: a report from an HTML template, as the main window's report menu writes it.
#include "clidatabase.h"
#include "command.h"
#include "meterlist.h"
#include "readingselection.h"
#include "readingstablemodel.h"
#include "templatereport.h"

namespace {

// Takes one meter's readings through the same selection and table model as the readings command,
// then fills an HTML template from that table and the meter's details. The order matters: options
// are checked first, then the database is loaded, the meter's entry looked up, the table filled,
// and only then are the preconditions tested and the template read. The output is written last, so
// a failure in an earlier step leaves the report file untouched.
int runReport(const QStringList& arguments) {
    QCommandLineParser p;
    p.setApplicationDescription(Cli::tr(
        "Writes a report for one meter from an HTML template to FILE, with the readings the main window\n"
        "shows for that meter: a period when both --from and --to are given and --from is earlier; every\n"
        "reading, or one per day with --daily. The address and diameter are those of the meter's entry in\n"
        "the list of meters. The report is not opened."));
    addFolderOption(p);
    p.addOption({QStringLiteral("template"),
                 Cli::tr("1 or 2 for template/report1.htm or template/report2.htm of the program folder, "
                         "or a template file."),
                 QStringLiteral("1|2|FILE")});
    addMeterPeriodOptions(p, Cli::tr("One reading per day."));
    p.addOption({QStringLiteral("out"), Cli::tr("Report file to write; - for standard output."),
                 QStringLiteral("FILE")});
    if (!parseOptions(p, arguments)) return p.isSet(QStringLiteral("help")) ? Exit::Ok : Exit::Usage;
    if (!p.positionalArguments().isEmpty()) {
        printErr(Cli::tr("trlctl report: unexpected argument '%1'\n").arg(p.positionalArguments().first()));
        return Exit::Usage;
    }
    const QString templateOption = p.value(QStringLiteral("template"));
    const QString out = p.value(QStringLiteral("out"));
    // parseOptions does not know that these two are required; an option left out and one given an
    // empty value both arrive here as an empty string.
    if (templateOption.isEmpty() || out.isEmpty()) {
        printErr(Cli::tr("trlctl report: --template and --out are needed\n"));
        return Exit::Usage;
    }
    bool ok = true;
    const ReadingPeriod period = periodOptions(p, arguments.first(), ok);
    if (!ok) return Exit::Usage;

    const QString client = meterTextOption(p, QStringLiteral("client"));
    const QString meterNumber = meterTextOption(p, QStringLiteral("meter"));
    CliDatabase data(p);
    // Only the exact texts 1 and 2 choose the program folder's templates. Any other value is taken
    // as a path, so a template file that is itself named 1 has to be given as ./1.
    const QString templatePath = templateOption == QLatin1String("1")   ? data.paths.report1Template
                                 : templateOption == QLatin1String("2") ? data.paths.report2Template
                                                                        : templateOption;
    if (!data.load(LoadScope::readingsOf({client, meterNumber, period}))) return Exit::Failure;

    // The meter as the clients-and-meters list shows it: its address and diameter come from its entry.
    ReportMeter meter{client, {}, meterNumber, {}};
    // Client and meter number must both match, and the first such entry wins. With no match the
    // address and diameter stay empty and the report goes on to the precondition check.
    for (const TClient& c : data.store.meters.Items)
        if (c.Client == meter.client && c.MeterNumber == meter.meter) {
            meter.address = c.Address;
            meter.diameter = c.Diameter;
            break;
        }

    ReadingsTableModel table;
    // The rows are indexes into data.store.db, so that database has to stay loaded and unchanged
    // until the report is filled.
    table.setReadings(&data.store.db, SelectReadingIndexes(data.store.db, meter.client, meter.meter,
                                                           p.isSet(QStringLiteral("daily")), period));
    table.markReadingRow(0);
    // The steps of the report, so that a file failure names its file: the boxes do not, and the
    // operator of a script must know which one failed.
    if (!CheckReportPreconditions(table, meter, templatePath, data.dialogs)) return Exit::Failure;
    // An empty result means the template could not be read; it is told apart from a template that
    // was read but holds no lines.
    const auto lines = ReadTemplateLines(templatePath, data.dialogs);
    if (!lines) {
        printErr(Cli::tr("trlctl report: template %1\n").arg(QDir::toNativeSeparators(templatePath)));
        return Exit::Failure;
    }
    const QList<QByteArray> report = FillTemplate(*lines, table, meter, data.clock.now());
    if (out == QLatin1String("-")) {
        // The report lines carry no line ends of their own here, so each gets CR LF, whatever the
        // platform. The result of the print is not part of the exit code.
        for (const QByteArray& line : report)
            printOutBytes(line + "\r\n");
        return Exit::Ok;
    }
    if (WriteReportFile(out, report, data.dialogs)) return Exit::Ok;
    printErr(Cli::tr("trlctl report: cannot write %1\n").arg(QDir::toNativeSeparators(out)));
    return Exit::Failure;
}

CommandRegistrar reg("report", QT_TRANSLATE_NOOP("Cli", "write a report from an HTML template"), runReport);

} // namespace
