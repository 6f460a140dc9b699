/*
 * Loads what a command needs, from the folder's database file or from a PostgreSQL store, and
 * holds the option parsing and table output that commands share. On a store, load() has to run
 * before expectedUntil(), which uses the newest reading that load() fetched. The option helpers
 * print their own messages and report failure through `ok` or their return value, so a caller only
 * has to stop. checkTableOutputOptions() goes before writeTableOutput(), which picks the form
 * without checking it again.
 */
#include "clidatabase.h"
#include "importcolumns.h"

#include "gaps.h"
#include "pgconnection.h"
#include "pgschema.h"
#include "readingtime.h"
#include "relativetime.h"
#include "tableexport.h"
#include "textutil.h"

bool CliDatabase::load(const LoadScope& what) {
    if (onStore()) return loadStore(what);
    const QFileInfo file(paths.databasePath);
    // exists() follows links, so it is also false for a link whose target is gone. The isSymLink()
    // test keeps such a link from passing as a folder with no database yet; it goes on to
    // LoadDatabase() instead.
    if (QFileInfo(paths.programFolder).isDir() && !file.exists() && !file.isSymLink()) return true;
    // A file read with a warning (a last line cut short, left out) still counts as read.
    if (store.LoadDatabase() && store.LoadResult == FileResult::Ok) return true;
    printErr(Cli::tr("trlctl: database %1\n").arg(QDir::toNativeSeparators(paths.databasePath)));
    return false;
}

// Reads the requested parts over one connection and stops at the first that fails. Parts read
// before the failure stay in the members, so a caller must not use them after false.
bool CliDatabase::loadStore(const LoadScope& what) {
    PgError error;
    // Holds `error` by reference, so it prints the message of whichever call failed last.
    const auto fail = [&] {
        printErr(QStringLiteral("trlctl: %1\n").arg(error.message));
        return false;
    };
    const std::unique_ptr<PgConnection> conn = PgConnection::open(conninfo, error);
    // The null test comes first, so the schema check never dereferences a connection that did not
    // open.
    if (!conn || !CheckSchema(*conn, error)) return fail();
    if (what.meterList && !LoadMeterList(*conn, store.filter, store.meters, error)) return fail();
    // gapMoments is looked at only when `readings` is set as well. With it the result goes to the
    // gapMoments member and store.db is not filled here.
    if (what.readings) {
        QStringList warnings;
        const bool read = what.gapMoments
                              ? LoadGapMoments(*conn, what.scope, what.gapsByDay, gapMoments, warnings, error)
                              : LoadReadings(*conn, what.scope, store.db, warnings, error);
        // Warnings are printed before the result is tested, so they appear even when the read then
        // fails.
        for (const QString& w : warnings)
            printErr(QStringLiteral("trlctl: %1\n").arg(w));
        if (!read) return fail();
    }
    if (what.newest && !NewestReadingMinutes(*conn, m_storeNewest, error)) return fail();
    return true;
}

// On a store, m_storeNewest has a value only if load() was asked for `newest`; the file's readings
// are in store.db after any successful load.
qint64 CliDatabase::expectedUntil(qint64 now) const {
    return onStore() ? ExpectedUntil(m_storeNewest, now) : ExpectedUntil(store.db, now);
}

// `ok` is only ever set to false, so the caller starts it at true and can pass one flag through
// several options. An option that was not given also returns nothing, but leaves `ok` alone.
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

// A text that is not a time is an error and clears `ok`. A half-given or reversed period is only a
// warning: `ok` stays as it was and the empty period comes back.
ReadingPeriod periodOptions(const QCommandLineParser& parser, const QString& command, bool& ok) {
    // A flag of its own, so that an `ok` already false on entry is not taken for a bad time here.
    // Both options are parsed before it is tested, so two bad times are both reported.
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
    // Equal ends count as no period too: --from and --to both at 01.02.24 00:00 give the warning.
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
    // Here both times are set or neither is, so testing `from` is enough before reading `to`.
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
    parser.addOption(
        {QStringLiteral("form"),
         Cli::tr("Form on standard output: txt (the default), csv, htm, html, xls or doc; or tsv for "
                 "pipelines: the column names, then one line per row, fields separated by a TAB, "
                 "LF line ends, without the table's title and the \"->\" mark column."),
         QStringLiteral("FORM")});
}

// An absent --out has an empty value, which counts as standard output, so --form alone is
// accepted.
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
        // The form is tested as the extension of a made-up file name: "csv" is asked about as
        // "x.csv". tsv is let through by name because it is not among the file forms.
        if (form != QLatin1String("tsv") &&
            (form == QLatin1String("xlsx") || !IsTableFileExtension(QStringLiteral("x.") + form))) {
            printErr(command + Cli::tr(": --form takes txt, csv, htm, html, xls, doc or tsv\n"));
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

bool WriteTsv(const TableSource& table, ByteSink& out) {
    constexpr qsizetype kBlock = qsizetype(1) << 20;
    // The mark column of the readings and meter tables has no title; it means nothing outside a window.
    constexpr int kMarkColumn = 0;
    // columns() is asked first, so a table without columns is never asked for a cell. An empty
    // title in column 0 makes every row start at column 1.
    const int first = table.columns() > 0 && table.cellText(kMarkColumn, 0).isEmpty() ? 1 : 0;
    const std::unique_ptr<CellReader> cells = table.cellReader();
    QByteArray block;
    for (int r = 0; r < table.rows(); ++r) {
        for (int c = first; c < table.columns(); ++c) {
            if (c > first) block += '\t';
            // Marks where this cell's bytes begin, so the loop below blanks only the cell's own
            // TABs and line ends and not the separators already in the block. Each byte is
            // replaced by one blank: CR LF inside a cell becomes two.
            const qsizetype at = block.size();
            cells->append(c, r, block);
            // A field holds no TAB and no line end: a note typed with one must not shift the columns.
            for (qsizetype i = at; i < block.size(); ++i)
                if (block[i] == '\t' || block[i] == '\n' || block[i] == '\r') block[i] = ' ';
        }
        block += '\n';
        // Tested only after a whole row, so each piece ends at a line end and may run past 1 MiB
        // by part of a row.
        if (block.size() >= kBlock) {
            if (!out.write(block)) return false;
            block.resize(0);
        }
    }
    // Writes what is left below the block size. A table without rows writes nothing and still
    // succeeds.
    return block.isEmpty() || out.write(block);
}

int writeTableOutput(const TableSource& table, const QString& title, const QCommandLineParser& parser,
                     Dialogs& dialogs) {
    const QString out = parser.value(QStringLiteral("out"));
    if (isStandardOutput(out)) {
        const QString form = parser.value(QStringLiteral("form")).toLower();
        StdoutSink sink;
        // tsv has its own writer and is taken out before TableFormOf(), which is given the
        // remaining forms as a file extension.
        if (form == QLatin1String("tsv")) return WriteTsv(table, sink) ? Exit::Ok : Exit::Failure;
        const bool written = WriteTableForm(
            table, form.isEmpty() ? TableForm::Text : TableFormOf(QStringLiteral("x.") + form), title, sink);
        // A failed write has been reported where it happened, and ends trlctl with exit code 1.
        return written ? Exit::Ok : Exit::Failure;
    }
    if (WriteTableFile(table, out, title, dialogs)) return Exit::Ok;
    printErr(Cli::tr("trlctl: cannot write %1\n").arg(QDir::toNativeSeparators(out)));
    return Exit::Failure;
}

// Row 0 holds the column titles, so the search starts at row 1. Meters are listed in table order,
// as "1001, 1002".
QString missingClientsHint(const QString& command, const QString& clientsPath,
                           const TableSource& clientMeters) {
    QStringList meters;
    for (int r = 1; r < clientMeters.rows(); ++r)
        if (cellAt(clientMeters, ClientMeterColumn::Client, r) == NotDefinedText())
            meters << cellAt(clientMeters, ClientMeterColumn::Meter, r);
    if (meters.isEmpty()) return {};
    // All three values go into one arg() call, so a "%3" inside the path stays text and is not
    // replaced by the meters.
    return Cli::tr("%1: the clients directory %2 names no client for meter %3.\n"
                   "Fill it: the first line \"Перечень клиентов\", then one line per client: name, TAB, "
                   "address, TAB,\nits meter numbers separated by \";\" (1001;1002). Or in trl: \"Импорт "
                   "данных\", menu \"Список клиентов\",\nadd the client and choose \"Сохранить "
                   "изменения\".\n")
        .arg(command, QDir::toNativeSeparators(clientsPath), meters.join(QStringLiteral(", ")));
}
