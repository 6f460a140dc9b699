// Panning the chart window of one meter with a year of hourly readings: the time of one step (a tenth of
// the span) including the repaint of the view, offscreen, beside the time of a repaint alone.
#include "chartwindow.h"
#include "clock.h"
#include "demodata.h"
#include "scripteddialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int hours = argc > 1 ? atoi(argv[1]) : 8760;
    SystemClock clock;
    ScriptedDialogs dialogs;
    TDataBD db = GenerateDatabase(hours, 1, 1, clock.now());
    SortByTime(db);
    ComputeIncrements(db);
    const TDataRecord& r = db.Records.front();

    QElapsedTimer t;
    t.start();
    ChartWindow w(db, clock, dialogs);
    w.resize(1200, 600);
    w.showMeter(r.text(Field::Client), r.text(Field::Address), r.text(Field::MeterNumber), {}, false);
    w.show();
    (void)w.view()->grab();
    const double open = double(t.nsecsElapsed()) / 1e6;

    auto frames = [&](int n, bool pan) {
        QElapsedTimer e;
        e.start();
        for (int i = 0; i < n; ++i) {
            if (pan) w.view()->panTime(i % 20 < 10 ? 0.1 : -0.1);
            // Drawn for real: an offscreen window's repaint may be skipped.
            (void)w.view()->grab();
        }
        return double(e.nsecsElapsed()) / 1e6 / n;
    };
    const double whole = frames(20, false);
    w.view()->zoomTime(w.series().points[w.series().points.size() / 2].minutes, 0.1);
    const double zoomedRepaint = frames(20, false);
    const double zoomedPan = frames(40, true);
    w.view()->resetZoom();
    const double wholePan = frames(40, true); // at the whole span a pan stops at the edges: a repaint
    std::printf("points %zu: window open %.1f ms; repaint of the whole year %.1f ms, after a pan %.1f ms; "
                "zoomed to a tenth: repaint %.1f ms, pan step with repaint %.1f ms (ratio %.2f)\n",
                w.series().points.size(), open, whole, wholePan, zoomedRepaint, zoomedPan,
                zoomedPan / zoomedRepaint);
    return 0;
}
