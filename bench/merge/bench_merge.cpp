// Merging imported readings into a large database: 10,000 archive rows of which 1,000 are already in a
// database of 1,000,000 readings, with each of the three answers to the question. Prints one line per
// figure; the target is the whole merge (match lookup, outcome, re-sort, increments, meter list).
#include "clock.h"
#include "databasefile.h"
#include "demodata.h"
#include "importmerge.h"
#include "readingtime.h"
#include "scripteddialogs.h"
#include "texttable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>

namespace {

void line(const char* what, double value, const char* unit, const char* target) {
    std::printf("%-58s %10.1f %-5s (target %s)\n", what, value, unit, target);
    std::fflush(stdout);
}

double ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int readings = argc > 1 ? atoi(argv[1]) : 1000000;
    const int imported = argc > 2 ? atoi(argv[2]) : 10000;
    const int matches = argc > 3 ? atoi(argv[3]) : 1000;
    const int meters = 500;
    FixedClock clock(QDateTime(QDate(2026, 12, 16), QTime(12, 0)));
    ReadingTime::setReferenceYear(2026);
    TDataBD base = GenerateDatabase(readings, meters, 1, clock.now());
    SortByTime(base); // as the database file is read
    TClientList list;
    BuildMeterList(base, list);

    // The archive table: `matches` rows naming existing readings, the rest new hours of the same meters
    // after the end of the database.
    TextTable archive(9, 1), clients(4, 1);
    QRandomGenerator rng(7);
    QSet<int> picked;
    while (picked.size() < qMin(matches, base.Count()))
        picked.insert(int(rng.bounded(base.Count())));
    auto addRow = [&](const QString& meter, const QString& time) {
        const int r = archive.rows();
        archive.insertGridRow(r);
        archive.setRowTexts(r, {QString::number(r), meter, "15", time, QString::number(100000 + r), "0",
                                QString::number(5000 + r), "", "TCP/IP;127.0.0.1:5555;1;0"});
    };
    for (int i : picked)
        addRow(base.Records[size_t(i)].text(Field::MeterNumber),
               base.Records[size_t(i)].text(Field::ReadingTime));
    const qint64 end = ReadingTime::minutesOf(clock.now());
    for (int k = 0; archive.rows() - 1 < imported; ++k)
        for (int m = 0; m < list.Count() && archive.rows() - 1 < imported; ++m)
            addRow(list.Items[m].MeterNumber, ReadingTime::format(end + qint64(k) * 60));
    for (const TClient& c : list.Items) {
        const int r = clients.rows();
        clients.insertGridRow(r);
        clients.setRowTexts(r, {c.Client, c.Address, c.MeterNumber, c.Diameter});
    }
    std::printf("database: %d readings of %d meters; import: %d rows, %d of them already present\n",
                base.Count(), list.Count(), archive.rows() - 1, int(picked.size()));

    QTemporaryDir dir;
    for (const auto& [answer, name] :
         {std::pair{Dialogs::Yes, "Yes (replace)"}, std::pair{Dialogs::No, "No (keep)"},
          std::pair{Dialogs::Cancel, "Cancel"}}) {
        ScriptedDialogs dialogs;
        DatabaseStore store(dir.filePath("data.dat"), dir.path(), dialogs, clock);
        store.db = base;
        store.Rebuild();
        if (!store.db.Sorted) return 1;
        dialogs.answers.enqueue(answer);

        // The parts, on copies, to show where the time goes.
        QElapsedTimer t;
        TDataBD tmp;
        t.start();
        ReadImportTables(archive, clients, tmp);
        const double readMs = ms(t);
        t.restart();
        const std::vector<int> found = FindMatches(store.db, tmp);
        const double findMs = ms(t);

        t.restart();
        const MergeOutcome m = MergeImportTables(store, archive, clients, MergePolicy::Ask, dialogs);
        const double total = ms(t);
        std::printf("answer %-14s: %d matches, %d added, %d replaced, database %d readings\n", name,
                    m.matches, m.appended, m.replaced, store.db.Count());
        line("  read the archive table into readings", readMs, "ms", "-");
        line("  match lookup (index)", findMs, "ms", "-");
        line("  whole merge: lookup, outcome, sort, increments, meter list", total, "ms", "<= 1500 ms");
        if (int(found.size()) != m.imported) return 1;
    }
    return 0;
}
