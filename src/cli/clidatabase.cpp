#include "clidatabase.h"

#include "readingtime.h"
#include "relativetime.h"
#include "tableexport.h"
#include "textutil.h"

std::optional<qint64> timeOption(const QCommandLineParser& parser, const QString& name, bool& ok) {
    if (!parser.isSet(name)) return std::nullopt;
    const QString v = parser.value(name);
    const auto m = parseTimeArgument(v, QDateTime::currentDateTime());
    if (!m) {
        printErr(Cli::tr("trlctl: --%1 \"%2\" is not a time of the form dd.mm.yy hh:mm\n").arg(name, v));
        ok = false;
    }
    return m;
}

void addMeterPeriodOptions(QCommandLineParser& parser, const QString& dailyHelp) {
    parser.addOption({QStringLiteral("client"), Cli::tr("Client of the meter."), QStringLiteral("TEXT")});
    parser.addOption({QStringLiteral("meter"), Cli::tr("Meter number."), QStringLiteral("TEXT")});
    const QString time = Cli::tr("\"dd.mm.yy hh:mm\", now, today, yesterday, -Nh or -Nd");
    parser.addOption({QStringLiteral("from"), Cli::tr("Start of the period: ") + time + QLatin1Char('.'),
                      QStringLiteral("TIME")});
    parser.addOption({QStringLiteral("to"), Cli::tr("End of the period: ") + time + QLatin1Char('.'),
                      QStringLiteral("TIME")});
    parser.addOption({QStringLiteral("daily"), dailyHelp});
}

ReadingPeriod periodOptions(const QCommandLineParser& parser, const QString& command, bool& ok) {
    bool timesOk = true;
    const auto from = timeOption(parser, QStringLiteral("from"), timesOk);
    const auto to = timeOption(parser, QStringLiteral("to"), timesOk);
    if (!timesOk) {
        ok = false;
        return {};
    }
    // The main window shows every reading unless the period is whole; a job that asked for a period
    // must hear that it got all readings instead.
    QString why;
    if (from && !to)
        why = Cli::tr("--from without --to");
    else if (to && !from)
        why = Cli::tr("--to without --from");
    else if (from && to && *from >= *to)
        why = Cli::tr("--from %1 is not earlier than --to %2")
                  .arg(parser.value(QStringLiteral("from")), parser.value(QStringLiteral("to")));
    if (!why.isEmpty()) {
        printErr(Cli::tr("%1: warning: %2: no period is used, all readings are taken\n").arg(command, why));
        return {};
    }
    return from ? ReadingPeriod{*from, *to} : ReadingPeriod{};
}

QString meterTextOption(const QCommandLineParser& parser, const QString& name) {
    return upperText(parser.value(name));
}

void addTableOutputOptions(QCommandLineParser& parser) {
    parser.addOption(
        {QStringLiteral("out"),
         Cli::tr("File to write, its form by its extension (.txt .csv .htm .html .xls .doc .xlsx); "
                 "- for standard output (the default)."),
         QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("form"),
                      Cli::tr("Form on standard output: txt (the default), csv, htm, html, xls or doc."),
                      QStringLiteral("FORM")});
}

bool checkTableOutputOptions(const QCommandLineParser& parser, const QString& command) {
    const QString out = parser.value(QStringLiteral("out"));
    if (!isStandardOutput(out) && !IsTableFileExtension(out)) {
        printErr(command +
                 Cli::tr(": --out must end in .txt, .csv, .htm, .html, .xls, .doc or .xlsx, or be -\n"));
        return false;
    }
    if (parser.isSet(QStringLiteral("form"))) {
        if (!isStandardOutput(out)) {
            printErr(command + Cli::tr(": --form is for standard output; a file's form is its extension\n"));
            return false;
        }
        // A workbook is a zip archive built in a file, so it has no standard-output form.
        const QString form = parser.value(QStringLiteral("form")).toLower();
        if (form == QLatin1String("xlsx") || !IsTableFileExtension(QStringLiteral("x.") + form)) {
            printErr(command + Cli::tr(": --form takes txt, csv, htm, html, xls or doc\n"));
            return false;
        }
    }
    return true;
}

namespace {
// The forms go out in pieces as they are made, so a large table never stands in memory whole.
class StdoutSink : public ByteSink {
public:
    bool write(const QByteArray& bytes) override { return printOutBytes(bytes); }
};
} // namespace

int writeTableOutput(const TableSource& table, const QString& title, const QCommandLineParser& parser,
                     Dialogs& dialogs) {
    const QString out = parser.value(QStringLiteral("out"));
    if (isStandardOutput(out)) {
        const QString form = parser.value(QStringLiteral("form")).toLower();
        StdoutSink sink;
        const bool written = WriteTableForm(
            table, form.isEmpty() ? TableForm::Text : TableFormOf(QStringLiteral("x.") + form), title, sink);
        // A failed write has been reported where it happened, and ends trlctl with exit code 1.
        return written ? Exit::Ok : Exit::Failure;
    }
    if (WriteTableFile(table, out, title, dialogs)) return Exit::Ok;
    printErr(Cli::tr("trlctl: cannot write %1\n").arg(QDir::toNativeSeparators(out)));
    return Exit::Failure;
}
