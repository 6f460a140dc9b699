// trlctl chart: the consumption chart of one meter, drawn without a display to a PNG or SVG file.
#include "chartseries.h"
#include "clidatabase.h"
#include "command.h"
#include "consumptionchart.h"
#include "readingtime.h"

#include <QApplication>
#include <QRegularExpression>

namespace {

// The chart is drawn with widgets' graphics classes, which want a GUI application; it never shows a
// window, so it needs no display either.
QCoreApplication* makeApplication(int& argc, char** argv) {
    // A platform already named in the environment is kept; only an unset or empty variable becomes
    // offscreen. This has to come before the QApplication below, whose constructor picks the
    // platform plugin from that variable.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
}

// Checks the options, loads the readings of the one meter, builds its series and renders that to
// the file. Mistakes in the option values are gathered in `ok`, so one run reports them together,
// and the database is not opened until they have passed. A failed load, an unknown meter or a
// picture that cannot be written ends in Exit::Failure.
int runChart(const QStringList& arguments) {
    QCommandLineParser p;
    p.setApplicationDescription(Cli::tr(
        "Draws the consumption chart of one meter to a PNG or SVG file: the increments as bars, the\n"
        "value as a line on the second axis, the expected hours (or dates, with --daily) without a\n"
        "reading as shaded bands. A period when both --from and --to are given and --from is earlier."));
    addFolderOption(p);
    addMeterPeriodOptions(p, Cli::tr("One reading per day, daily increments."));
    p.addOption({QStringLiteral("series"), Cli::tr("Bars: dV (default), dVrev, dQ (dV - dVrev) or dT."),
                 QStringLiteral("NAME"), QStringLiteral("dV")});
    p.addOption({QStringLiteral("out"), Cli::tr("File to write (.png or .svg)."), QStringLiteral("FILE")});
    p.addOption({QStringLiteral("size"),
                 Cli::tr("Picture size in pixels, 200x150 to 4000x4000 (default 1600x900)."),
                 QStringLiteral("WxH"), QStringLiteral("1600x900")});
    if (!parseOptions(p, arguments)) return p.isSet(QStringLiteral("help")) ? Exit::Ok : Exit::Usage;
    if (!p.positionalArguments().isEmpty()) {
        printErr(Cli::tr("trlctl chart: unexpected argument '%1'\n").arg(p.positionalArguments().first()));
        return Exit::Usage;
    }
    const QString client = meterTextOption(p, QStringLiteral("client"));
    const QString meter = meterTextOption(p, QStringLiteral("meter"));
    const QString out = p.value(QStringLiteral("out"));
    bool ok = true;
    if (client.isEmpty() || meter.isEmpty()) {
        printErr(Cli::tr("trlctl chart: --client and --meter name the meter to draw\n"));
        ok = false;
    }
    // The text after the last dot in lower case: "a/chart.PNG" gives "png". With no dot section()
    // returns the whole string, so a file called just "png" would pass the suffix test; the test
    // for a dot below refuses it.
    const QString suffix = out.section(QLatin1Char('.'), -1).toLower();
    if (out.isEmpty() || !out.contains(QLatin1Char('.')) || (suffix != u"png" && suffix != u"svg")) {
        printErr(Cli::tr("trlctl chart: --out must name a .png or .svg file\n"));
        ok = false;
    }
    const auto quantity = ChartQuantityFromName(p.value(QStringLiteral("series")));
    if (!quantity) {
        printErr(Cli::tr("trlctl chart: --series takes dV, dVrev, dQ or dT\n"));
        ok = false;
    }
    // At most five digits a side, so toInt() cannot overflow. "1600x900" gives 1600 and 900;
    // "99x900" does not match, both sides stay 0 and the range test below refuses them.
    const auto size =
        QRegularExpression(QStringLiteral("^(\\d{3,5})x(\\d{3,5})$")).match(p.value(QStringLiteral("size")));
    const int width = size.hasMatch() ? size.captured(1).toInt() : 0;
    const int height = size.hasMatch() ? size.captured(2).toInt() : 0;
    if (width < 200 || height < 150 || width > 4000 || height > 4000) {
        printErr(Cli::tr("trlctl chart: --size takes WxH between 200x150 and 4000x4000\n"));
        ok = false;
    }
    const ReadingPeriod period = periodOptions(p, QStringLiteral("trlctl chart"), ok);
    // Nothing below may run with `ok` false: `*quantity` is dereferenced without another test, and
    // it is empty when the series name was unknown.
    if (!ok) return Exit::Usage;

    CliDatabase data(p);
    if (!data.load(LoadScope::readingsOf({client, meter, period}, true, true))) return Exit::Failure;
    const TClient* entry = nullptr;
    // `entry` points into the store's own list, so that list must stay unchanged until the title
    // has taken the address from it. If two entries had the same client and number, the last would
    // win.
    for (const TClient& c : data.store.meters.Items)
        if (c.Client == client && c.MeterNumber == meter) entry = &c;
    if (!entry) {
        printErr(
            Cli::tr("trlctl chart: the database holds no meter %1 of the client %2\n").arg(meter, client));
        return Exit::Failure;
    }
    const bool byDay = p.isSet(QStringLiteral("daily"));
    const ChartSeries series =
        BuildChartSeriesUntil(data.store.db, client, meter, byDay, period, *quantity,
                              data.expectedUntil(ReadingTime::minutesOf(data.clock.now())));
    QString error;
    if (!RenderChartFile(series, ChartTitle(client, entry->Address, meter, byDay), QSize(width, height), out,
                         &error)) {
        printErr(Cli::tr("trlctl chart: cannot write %1: %2\n").arg(out, error));
        return Exit::Failure;
    }
    return Exit::Ok;
}

CommandRegistrar reg("chart",
                     QT_TRANSLATE_NOOP("Cli", "draw the consumption chart of one meter to .png or .svg"),
                     runChart);
// Registered under the same name as the command above; a rename has to change both.
ApplicationRegistrar app("chart", makeApplication);

} // namespace
