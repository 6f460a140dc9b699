// Figures of the readings database on a large generated database: load, save with backup, selections,
// memory. Prints one line per figure; the targets are in the comments next to them.
#include "clock.h"
#include "databasefile.h"
#include "demodata.h"
#include "readingselection.h"
#include "readingtime.h"
#include "scripteddialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <malloc.h>
#include <unistd.h>

namespace {
// Free heap pages go back to the system first, so blocks released earlier do not count as
// resident. The second field of statm is the resident size in pages: 25600 pages of 4096 bytes
// give 100 MiB. The result is 0 when the file cannot be opened.
double residentMiB() {
    malloc_trim(0);
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The least time is kept because other work on the machine can only lengthen a run; nanoseconds
// divided by 1e6 give milliseconds.
template <typename F> double bestMs(int runs, F&& f) {
    double best = 1e18;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        best = qMin(best, double(t.nsecsElapsed()) / 1e6);
    }
    return best;
}

void line(const char* what, double value, const char* unit, const char* target) {
    std::printf("%-58s %10.1f %-5s (target %s)\n", what, value, unit, target);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int readings = argc > 1 ? atoi(argv[1]) : 1000000;
    const int meters = argc > 2 ? atoi(argv[2]) : 500;
    QTemporaryDir dir;
    const QString path = dir.filePath("data/data.dat");
    ScriptedDialogs dialogs;
    FixedClock clock(QDateTime(QDate(2026, 12, 16), QTime(12, 0)));
    ReadingTime::setReferenceYear(2026);
    {
        // The generated database lives only in this block, so it is freed before the first memory
        // reading and the load starts from the file alone.
        TDataBD gen = GenerateDatabase(readings, meters, 1, clock.now());
        WriteDatabaseFile(path, gen, dialogs);
    }
    std::printf("database: %d readings of %d meters, file %.1f MiB\n", readings, meters,
                double(QFileInfo(path).size()) / (1024.0 * 1024.0));

    // Baseline: map the file and unscramble every line into a buffer, nothing else.
    const double plain = bestMs(3, [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        const char* p = reinterpret_cast<const char*>(f.map(0, f.size()));
        const qsizetype n = f.size();
        QByteArray l;
        qsizetype lines = 0;
        // A line is handled when its newline is reached; bytes after the last newline are not
        // unscrambled.
        for (qsizetype i = 0, start = 0; i < n; ++i)
            if (p[i] == '\n') {
                l.resize(i - start);
                char* out = l.data();
                for (qsizetype k = start; k < i; ++k)
                    *out++ = char(quint8(p[k]) - DatabaseFile::kScrambleShift);
                lines += l.size() > 0;
                start = i + 1;
            }
        // The count starts at zero and only grows, so nothing is printed; the test merely gives
        // the loop's result a use.
        if (lines < 0) std::puts("");
    });
    line("plain read and unscramble", plain, "ms", "-");

    const double before = residentMiB();
    DatabaseStore store(path, dir.filePath("BackupBD"), dialogs, clock);
    // A single run, because a second would load into a store already filled, and the memory
    // difference has to cover one load.
    const double load = bestMs(1, [&] { store.LoadDatabase(); });
    const double after = residentMiB();
    line("load (read, upper case, parse, sort, increments, meters)", load, "ms", "<= 1500, <= 4x plain");
    line("load / plain read", load / plain, "x", "<= 4");
    {
        // The steps run again on a separate database, after both memory readings, in the order
        // they depend on: the file fills `parts`, then the increments and the meter list are
        // worked out from it.
        TDataBD parts;
        line("  of which: read file (parse, upper case, sort)",
             bestMs(1, [&] { ReadDatabaseFile(path, parts, dialogs); }), "ms", "-");
        line("  of which: increments", bestMs(1, [&] { ComputeIncrements(parts); }), "ms", "-");
        TClientList list;
        line("  of which: meter list", bestMs(1, [&] { BuildMeterList(parts, list); }), "ms", "-");
    }
    // Turns MiB back into bytes and shares them among the readings: a growth of 200 MiB over
    // 1,000,000 readings is about 210 bytes each. Whatever else the load keeps, such as the meter
    // list, is included.
    line("resident memory per reading", (after - before) * 1024 * 1024 / store.db.Count(), "bytes", "<= 300");

    // Nothing has been edited since the load, so the change is declared by hand before the save is
    // timed.
    store.DatabaseChanged = true;
    const double save = bestMs(1, [&] {
        store.BackupDatabase();
        store.SaveDatabase();
    });
    line("save with backup", save, "ms", "<= 1000");

    // The middle reading supplies a client and meter sure to be present; the database must hold at
    // least one reading.
    const TDataRecord& sample = store.db.Records[size_t(store.db.Count() / 2)];
    const QString client = QString::fromUtf8(sample.Client), meter = sample.MeterNumber.toString();
    // The load sorts by time, so the last reading has the latest minute; 30 days of 1440 minutes
    // start the period 43200 minutes earlier.
    const qint64 end = store.db.Records.back().Minutes, start = end - 30 * 1440;
    const ReadingPeriod month{start, end};
    int count = 0;
    line("one meter, one month, hourly",
         bestMs(5, [&] { count = SelectReadingIndexes(store.db, client, meter, false, month).count(); }),
         "ms", "<= 50");
    line("one meter, one month, daily",
         bestMs(5, [&] { count = SelectReadingIndexes(store.db, client, meter, true, month).count(); }), "ms",
         "<= 50");
    line("one meter, no period, hourly",
         bestMs(5, [&] { count = SelectReadingIndexes(store.db, client, meter, false, {}).count(); }), "ms",
         "-");
    // Empty client and meter texts select every meter.
    line("all meters, no period, hourly",
         bestMs(5, [&] { count = SelectReadingIndexes(store.db, "", "", false, {}).count(); }), "ms",
         "<= 200");
    line("all meters, no period, daily",
         bestMs(5, [&] { count = SelectReadingIndexes(store.db, "", "", true, {}).count(); }), "ms",
         "<= 200");
    line("all meters, one month, hourly",
         bestMs(5, [&] { count = SelectReadingIndexes(store.db, "", "", false, month).count(); }), "ms", "-");
    line("recompute increments and meter list", bestMs(3, [&] { store.Rebuild(); }), "ms", "-");
    // A count is not negative, so the exit status is 0.
    return count < 0;
}
