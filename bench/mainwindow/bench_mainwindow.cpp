// Refreshing the main window's readings table on a large database, through the real widgets (run with
// QT_QPA_PLATFORM=offscreen or under Xvfb). Each figure is the best of several runs, from the handler to
// the painted table. Target: at most 100 ms for every line. The long commands (fitting, search, every
// export form) run in the background: for them the figure is the longest the window's thread went
// without answering while they ran (target 100 ms), beside the command's whole time.
//
// `bench_mainwindow startup FOLDER` is the program's start as a user starts it, for timing the whole
// process from outside (farm-bench): the window of FOLDER is shown and the process ends as soon as the
// window takes input. Compare with `trlctl meters --folder FOLDER` on the same database.
// `bench_mainwindow startup FOLDER CONNINFO` starts the same way on the readings store CONNINFO.
#include "clock.h"
#include "databasefile.h"
#include "demodata.h"
#include "mainwindow.h"
#include "readingtime.h"
#include "scripteddialogs.h"
#include "shell.h"
#include "tableexport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <ctime>

namespace {
// Processor time of this thread: steadier than wall time on a machine shared with other work.
double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double lastCpuMs = 0; // the least processor time among the runs of the last bestMs

template <typename F> double bestMs(int runs, F&& f) {
    double best = 1e18;
    lastCpuMs = 1e18;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        const double cpu = threadCpuMs();
        t.start();
        f();
        best = qMin(best, double(t.nsecsElapsed()) / 1e6);
        lastCpuMs = qMin(lastCpuMs, threadCpuMs() - cpu);
    }
    return best;
}

void line(const char* what, double ms, int target = 100) {
    std::printf("%-60s %8.1f ms (target %d; processor %.1f ms)\n", what, ms, target, lastCpuMs);
    std::fflush(stdout);
}

// The longest time the window's thread went without running its timers while `f` ran.
struct Freeze {
    double wholeMs = 0, longestMs = 0;
};
template <typename F> Freeze watchFreeze(F&& f) {
    Freeze out;
    QElapsedTimer whole, gap;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        out.longestMs = qMax(out.longestMs, double(gap.nsecsElapsed()) / 1e6);
        gap.restart();
    });
    whole.start();
    gap.start();
    tick.start();
    f();
    out.longestMs = qMax(out.longestMs, double(gap.nsecsElapsed()) / 1e6);
    out.wholeMs = double(whole.nsecsElapsed()) / 1e6;
    return out;
}

void freezeLine(const char* what, const Freeze& f) {
    std::printf("%-60s %8.1f ms longest without answer (target 100; whole %.0f ms)\n", what, f.longestMs,
                f.wholeMs);
    std::fflush(stdout);
}

// The desktop program's start on `folder` (and the store `conninfo`, when given), ended once the window
// takes input.
int startUp(const QString& folder, const QString& conninfo) {
    ScriptedDialogs dialogs;
    RecordingShell shell;
    SystemClock clock;
    MainWindow window(folder, dialogs, shell, clock);
    window.terminateRequest = [] {};
    window.useStore(conninfo);
    window.show();
    QTimer ready;
    ready.setInterval(1);
    QObject::connect(&ready, &QTimer::timeout, [&] {
        if (window.ready()) QCoreApplication::exit(0);
    });
    ready.start();
    const int code = QApplication::exec();
    window.store().DatabaseChanged = false;
    return code;
}
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc > 2 && QByteArray(argv[1]) == "startup")
        return startUp(QString::fromLocal8Bit(argv[2]),
                       argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString());
    const int readings = argc > 1 ? atoi(argv[1]) : 1000000;
    const int meters = argc > 2 ? atoi(argv[2]) : 500;
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    RecordingShell shell;
    FixedClock clock(QDateTime(QDate(2026, 12, 16), QTime(12, 0)));
    ReadingTime::setReferenceYear(2026);
    {
        const TDataBD gen = GenerateDatabase(readings, meters, 1, clock.now());
        WriteDatabaseFile(dir.filePath("data/data.dat"), gen, dialogs);
    }

    MainWindow window(dir.path(), dialogs, shell, clock);
    window.resize(1400, 900);
    window.show();
    QElapsedTimer startUp;
    startUp.start();
    window.startUp();
    std::printf("database: %d readings of %d meters; start-up with load %.0f ms\n", window.store().db.Count(),
                window.store().meters.Count(), double(startUp.nsecsElapsed()) / 1e6);
    // Show every value column, as an operator would.
    for (QCheckBox* box : window.findChildren<QCheckBox*>())
        if (box->objectName().startsWith("ColNamesCheckItem")) box->setChecked(true);

    auto* grid = window.findChild<QTableView*>("readingsView");
    auto* meterGrid = window.findChild<QTableView*>("meterView");
    auto* byDay = window.findChild<QRadioButton*>("byDay");
    auto* byHour = window.findChild<QRadioButton*>("byHour");
    auto* period = window.findChild<QCheckBox*>("periodOn");
    auto pick = [&](int gridRow) {
        meterGrid->setCurrentIndex(window.meterTable().index(gridRow - 1, 1));
        window.chooseMeterRow();
        (void)grid->viewport()->grab();
    };
    auto refresh = [&] {
        window.refreshReadingsTable();
        (void)grid->viewport()->grab();
    };

    line("all meters, hourly, no period", bestMs(5, [&] { pick(1); }));
    std::printf("  rows shown: %d\n", window.readingsModel().rows() - 1);
    int row = 2;
    line("one meter, hourly (switching meters)", bestMs(5, [&] { pick(2 + (row++ % meters)); }));
    std::printf("  rows shown: %d\n", window.readingsModel().rows() - 1);
    byDay->setChecked(true);
    line("one meter, daily", bestMs(5, [&] { pick(2 + (row++ % meters)); }));
    line("all meters, daily", bestMs(5, [&] { pick(1); }));
    std::printf("  rows shown: %d\n", window.readingsModel().rows() - 1);
    byHour->setChecked(true);
    period->setChecked(true); // the period of the date edits: today 00:00 to 23:00
    line("all meters, hourly, one-day period", bestMs(5, refresh));
    std::printf("  rows shown: %d\n", window.readingsModel().rows() - 1);
    line("all meters, scroll to the end", bestMs(5, [&] {
             grid->scrollToBottom();
             (void)grid->viewport()->grab();
             grid->scrollToTop();
             (void)grid->viewport()->grab();
         }));
    period->setChecked(false);
    auto* filterOn = window.findChild<QCheckBox*>("filterOn");
    auto* filterEdit = window.findChild<QLineEdit*>("filterText");
    filterOn->setChecked(true);
    int letter = 0;
    line("meter list filter: one letter typed (list and table)", bestMs(5, [&] {
             filterEdit->setText(QString(QChar(u'А' + (letter++ % 20))));
             (void)grid->viewport()->grab();
         }));
    filterOn->setChecked(false);

    // Whole-table commands on all readings, every column shown.
    pick(1);
    std::printf("  rows shown: %d\n", window.readingsModel().rows() - 1);
    freezeLine("fit all column widths (\"всех столбцов\")", watchFreeze([&] { window.fitAllColumns(); }));
    window.findChild<QComboBox*>("searchColumn")->setCurrentIndex(0); // "Все"
    window.findChild<QLineEdit*>("searchText")->setText(QStringLiteral("нет такого"));
    freezeLine("search all columns, no match", watchFreeze([&] { window.findNext(); }));
    // "Сохранить таблицу в файл" in every form of its dialog (1 .txt, 2 .htm, 3 .xls, 4 .doc, 5 .csv,
    // 6 .xlsx), as the operator chooses it.
    const char* const forms[] = {"txt", "htm", "xls", "doc", "csv", "xlsx"};
    for (int form = 1; form <= 6; ++form) {
        dialogs.fileAnswers.enqueue({dir.filePath(QStringLiteral("export")), form});
        dialogs.answers.enqueue(Dialogs::Yes); // overwrite the file of an earlier run
        const QByteArray what = QByteArray("export all rows, .") + forms[form - 1];
        freezeLine(what.constData(), watchFreeze([&] { window.saveReadingsTable(); }));
        dialogs.answers.clear();
    }
    window.store().DatabaseChanged = false;
    return 0;
}
