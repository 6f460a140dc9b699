// The consumption chart drawn offscreen, its window (zoom, hover, save) and the main window's chart and
// gaps commands.
#include "chartwindow.h"
#include "clock.h"
#include "consumptionchart.h"
#include "databasefile.h"
#include "gapfixture.h"
#include "gapswindow.h"
#include "mainwindow.h"
#include "scripteddialogs.h"
#include "shell.h"
#include "testfiles.h"

#include <QAction>
#include <QApplication>
#include <QAreaSeries>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QImage>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>
#include <memory>

namespace {
// Six days after the last reading of the fixture, so a result that wrongly ran up to the present
// would differ from one that ends with the data.
const QDateTime kNow(QDate(2026, 3, 20), QTime(12, 0));
// A function, not a constant: the time helpers' own statics may not be set up before this file's.
ReadingPeriod fortnight() {
    // From the first to the last hour of the fixture, both included: 14 * 24 = 336 hourly places,
    // of which the fixture leaves some empty.
    return {ReadingTime::minutesOf(QDate(2026, 3, 1), 0), ReadingTime::minutesOf(QDate(2026, 3, 14), 23)};
}

// Share of the pixels of a kind.
template <class Pred> double shareOf(const QImage& image, Pred kind) {
    // The predicate's true or false is added as 1 or 0. The image must not be empty, since its
    // area is the divisor; the caller compares its size first.
    qint64 hits = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            hits += kind(image.pixelColor(x, y));
    return double(hits) / double(image.width() * image.height());
}
} // namespace

// The fixture's database is built once and shared. Chart windows work on it directly, while the
// main window tests write it to a file and let the window load it from there.
class ChartWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        // Set before a window exists, so that texts formatted through the default locale don't
        // depend on the machine. The reference year likewise comes before the fixture, which goes
        // through ReadingTime for its times.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        ReadingTime::setReferenceYear(2026);
        m_db = gapFixture();
    }
    void timeTicks_data();
    void timeTicks();
    void barLevels_data();
    void barLevels();
    void renderToFile_data();
    void renderToFile();
    void wheelZoomsAndPansWithinTheData();
    void hoverNamesTheTimeAndValuesOrTheGap();
    void barsFollowTheChosenSeries();
    void saveAsPicksTheFormAndReportsFailure();
    void chartCommandWantsOneMeter();
    void chartFollowsTheMainWindowsMeterAndMode();
    void gapsTableChoosesAndSaves();

private:
    TDataBD m_db;
    // Shared by the tests that write files, so each needs names of its own.
    QTemporaryDir m_dir;
};

// Ticks stand at whole hours, days or months, as many as the labels leave room for.
void ChartWindowTest::timeTicks_data() {
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<QStringList>("labels");
    const QDateTime march(QDate(2026, 3, 1), QTime(0, 0));
    // Steps of three hours split 800 pixels into eight parts of 100. Both ends fall on a step, so
    // both have a tick.
    QTest::newRow("a day: every three hours")
        << march << march.addDays(1) << 800
        << QStringList{"01.03 00:00", "01.03 03:00", "01.03 06:00", "01.03 09:00", "01.03 12:00",
                       "01.03 15:00", "01.03 18:00", "01.03 21:00", "02.03 00:00"};
    // From 04:40 to 09:20 the first whole hour is 05:00 and the last 09:00; the ends themselves
    // get no tick.
    QTest::newRow("odd ends: whole hours inside")
        << march.addSecs(4 * 3600 + 40 * 60) << march.addSecs(9 * 3600 + 20 * 60) << 600
        << QStringList{"01.03 05:00", "01.03 06:00", "01.03 07:00", "01.03 08:00", "01.03 09:00"};
    // From steps of a day upwards the label drops the hour. The tick after 13.03.26 would be
    // 15.03.26, past the end.
    QTest::newRow("two weeks: every other day")
        << march << QDateTime(QDate(2026, 3, 14), QTime(23, 0)) << 900
        << QStringList{"01.03.26", "03.03.26", "05.03.26", "07.03.26", "09.03.26", "11.03.26", "13.03.26"};
    // 01.03.26 is a Sunday, so the first tick is a day after the start, on Monday 02.03.26.
    QTest::newRow("two months: weeks from Mondays")
        << march << QDateTime(QDate(2026, 4, 30), QTime(23, 0)) << 900
        << QStringList{"02.03.26", "09.03.26", "16.03.26", "23.03.26", "30.03.26",
                       "06.04.26", "13.04.26", "20.04.26", "27.04.26"};
    // The span starts on 20 December, so the first month to begin inside it is January 2026; the
    // next tick after November would be January 2027, past the end.
    QTest::newRow("a year: every other month")
        << QDateTime(QDate(2025, 12, 20), QTime(0, 0)) << QDateTime(QDate(2026, 12, 20), QTime(0, 0)) << 800
        << QStringList{"01.2026", "03.2026", "05.2026", "07.2026", "09.2026", "11.2026"};
    QTest::newRow("ten years: by years")
        << QDateTime(QDate(2020, 6, 1), QTime(0, 0)) << QDateTime(QDate(2030, 6, 1), QTime(0, 0)) << 1000
        << QStringList{"2021", "2022", "2023", "2024", "2025", "2026", "2027", "2028", "2029", "2030"};
    // Equal ends leave no span to divide, and the result is an empty list.
    QTest::newRow("no span") << march << march << 800 << QStringList{};
}

void ChartWindowTest::timeTicks() {
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    QFETCH(int, pixels);
    QFETCH(QStringList, labels);
    QStringList got;
    for (const TimeTick& t : TimeTicks(ReadingTime::minutesOf(from), ReadingTime::minutesOf(to), pixels)) {
        got << t.label;
        // A label that shows only a date or a year would hide a tick standing some minutes off, so
        // the time itself is checked too.
        QCOMPARE(t.minutes % 60, 0);
    }
    QCOMPARE(got, labels);
}

// A bar never narrower than two pixels: each bar, else the sums by day (hourly only), else the line.
void ChartWindowTest::barLevels_data() {
    QTest::addColumn<int>("bars");
    QTest::addColumn<int>("days");
    QTest::addColumn<bool>("hourly");
    QTest::addColumn<int>("level");
    QTest::newRow("a day of hours") << 24 << 1 << true << int(BarLevel::Each);
    // Over 800 pixels 744 bars would be about 1.1 pixels wide, under the limit of two, while 31
    // day sums get about 26 each.
    QTest::newRow("a month of hours") << 744 << 31 << true << int(BarLevel::DaySums);
    // Neither fits: 26280 hours get 0.03 of a pixel each and 1095 days about 0.7.
    QTest::newRow("three years of hours") << 26280 << 1095 << true << int(BarLevel::LineOnly);
    // 365 bars are about 2.2 pixels wide, just enough. Readings by day have no day sums to fall
    // back on, so the count of days is 0 in these rows.
    QTest::newRow("a year of days") << 365 << 0 << false << int(BarLevel::Each);
    QTest::newRow("three years of days") << 1095 << 0 << false << int(BarLevel::LineOnly);
}

void ChartWindowTest::barLevels() {
    QFETCH(int, bars);
    QFETCH(int, days);
    QFETCH(bool, hourly);
    QFETCH(int, level);
    QCOMPARE(int(BarLevelFor(bars, days, hourly, 800)), level);
}

void ChartWindowTest::renderToFile_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("png") << "chart.png";
    // The suffix is in capitals to check that the form is recognised in any case.
    QTest::newRow("svg") << "chart.SVG";
}

void ChartWindowTest::renderToFile() {
    QFETCH(QString, name);
    const ChartSeries s = BuildChartSeries(m_db, "Ромашка", "7001", false, fortnight(), ChartQuantity::Volume,
                                           ReadingTime::minutesOf(kNow));
    // 03.03.26 lacks the five hours from 05:00 to 09:00, 06.03.26 all 24 and 10.03.26 one: 5 + 24
    // + 1 = 30.
    QCOMPARE(s.gaps.missing, 30);
    const QString path = m_dir.filePath(name);
    QString error;
    QVERIFY2(RenderChartFile(s, ChartTitle("Ромашка", "ул. Мира, 1", "7001", false), QSize(900, 450), path,
                             &error),
             qPrintable(error));
    const QByteArray bytes = readFile(path);
    if (IsSvgName(name)) {
        QVERIFY(bytes.contains("<svg"));
        QVERIFY(bytes.contains("viewBox=\"0 0 900 450\"")); // the size asked for
        QVERIFY2(bytes.size() > 20000, QByteArray::number(bytes.size()));
        // Reading SVG through QImage needs Qt's SVG image plugin; without it the picture is null.
        QVERIFY(!QImage::fromData(bytes, "SVG").isNull()); // it reads back as a picture
    } else {
        const QImage image = QImage::fromData(bytes, "PNG");
        QCOMPARE(image.size(), QSize(900, 450));
        // Not blank: bars, the value line and the gap bands are all there in their colours.
        const double bars = shareOf(image, [](QColor c) { return c.blue() > c.red() + 60; });
        const double line =
            shareOf(image, [](QColor c) { return c.red() > c.blue() + 120 && c.green() > 90; });
        // The three kinds must not take in the background: white has equal red and blue, which
        // fails the tests for bars and line, and its green of 255 is above the limit for the
        // bands.
        const double bands = shareOf(image, [](QColor c) {
            return c.red() > 235 && c.green() > 190 && c.green() < 225 && c.blue() < 225 && c.blue() > 180;
        });
        // Of 405000 pixels the bars and the bands must each cover more than 4050, the thin line
        // only more than 810.
        QVERIFY2(bars > 0.01, qPrintable(QString::number(bars)));
        QVERIFY2(line > 0.002, qPrintable(QString::number(line)));
        QVERIFY2(bands > 0.01, qPrintable(QString::number(bands)));
    }
    // A folder in place of the file: nothing is written, the reason is given.
    QVERIFY(QDir(m_dir.path()).mkpath("taken.png"));
    // This part runs for both data rows. The second time the folder is already there, which mkpath
    // also reports as success.
    QVERIFY(!RenderChartFile(s, "x", QSize(300, 200), m_dir.filePath("taken.png"), &error));
    QVERIFY(!error.isEmpty());
}

// A chart window of one meter over the fortnight, hourly, on the screen.
struct ShownChart {
    // The clock and the dialogs are declared before the window that uses them, so they are built
    // first and destroyed last. The database comes from outside and must outlive the whole struct.
    FixedClock clock{kNow};
    ScriptedDialogs dialogs;
    ChartWindow w;
    explicit ShownChart(const TDataBD& db) : w(db, clock, dialogs) {
        w.showMeter("Ромашка", "ул. Мира, 1", "7001", fortnight(), false);
        w.show();
    }
};

void ChartWindowTest::wheelZoomsAndPansWithinTheData() {
    ShownChart shown(m_db);
    ChartWindow& w = shown.w;
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // 336 hours less the 30 missing: a gap gives no point to the series, not a point of zero.
    QCOMPARE(int(w.series().points.size()), 14 * 24 - 30);
    ConsumptionChartView* view = w.view();
    const auto full = view->shownSpan();

    // The wheel zooms around the mouse; the span never leaves the data.
    view->zoomTime(ReadingTime::minutesOf(QDate(2026, 3, 6), 12), 0.1);
    const auto zoomed = view->shownSpan();
    // A factor of 0.1 should leave about a tenth of the span; the bound of a fifth leaves room for
    // rounding.
    QVERIFY(zoomed.second - zoomed.first < (full.second - full.first) / 5);
    // The time under the mouse stays in view. It lies in the day without readings, so zooming goes
    // by time and needs no reading there.
    QVERIFY(zoomed.first <= ReadingTime::minutesOf(QDate(2026, 3, 6), 12));
    QVERIFY(zoomed.second >= ReadingTime::minutesOf(QDate(2026, 3, 6), 12));
    // The pan would go past the first reading, so it stops at the start of the data.
    view->panTime(-100);
    QCOMPARE(view->shownSpan().first, full.first);
    // A double-click brings the whole span back, whatever the zoom and pan before it.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->viewport()->rect().center());
    QCOMPARE(view->shownSpan(), full);
}

// Hovering names the time and the values, or the gap.
void ChartWindowTest::hoverNamesTheTimeAndValuesOrTheGap() {
    ShownChart shown(m_db);
    // Positions are mapped to pixels below, which needs the window laid out at its real size
    // first.
    QVERIFY(QTest::qWaitForWindowExposed(&shown.w));
    ConsumptionChartView* view = shown.w.view();
    const ConsumptionChart& c = view->consumptionChart();
    // Gives the viewport pixel over the reading of an hour. Half an hour is added to aim at the
    // middle of the hour and not at its edge, where rounding could land in the neighbour. The
    // point goes from axis values to the chart, then to the scene, then to the view.
    auto posOf = [&](const QDateTime& t) {
        const QPointF inChart =
            c.chart->mapToPosition(QPointF(c.toAxis(double(ReadingTime::minutesOf(t) + 30)), 0.5), c.bars);
        return view->mapFromScene(c.chart->mapToScene(inChart));
    };
    QVERIFY(view->hoverText(posOf(QDateTime(QDate(2026, 3, 6), QTime(10, 0)))).contains("пропуск"));
    const QString at = view->hoverText(posOf(QDateTime(QDate(2026, 3, 8), QTime(14, 0))));
    QVERIFY2(at.startsWith("08.03.26 14:00\ndVчас,м3: ") && at.contains("V,м3: "), qPrintable(at));
    // The corner of the view lies outside the plot, where there is nothing to name.
    QVERIFY(view->hoverText(QPoint(1, 1)).isEmpty());
}

void ChartWindowTest::barsFollowTheChosenSeries() {
    ShownChart shown(m_db);
    // Changing the box is enough: both the series and the axis title of the drawn chart must
    // follow without another call.
    shown.w.seriesBox()->setCurrentIndex(3);
    QCOMPARE(shown.w.series().quantity, ChartQuantity::RunHours);
    QCOMPARE(shown.w.view()->consumptionChart().barAxis->titleText(), QString("dTчас,ч"));
}

// "Сохранить как...": the form follows the name, else the chosen filter; a failure is reported.
void ChartWindowTest::saveAsPicksTheFormAndReportsFailure() {
    ShownChart shown(m_db);
    QVERIFY(QTest::qWaitForWindowExposed(&shown.w));
    // Each answer is a path and the number of the chosen filter, and the three calls below take
    // them in turn. "saved" has no suffix, so filter 2 makes it SVG; "saved.png" keeps its own
    // form against the same filter; the last folder doesn't exist, so the write fails.
    shown.dialogs.fileAnswers.enqueue({m_dir.filePath("saved"), 2});
    shown.dialogs.fileAnswers.enqueue({m_dir.filePath("saved.png"), 2});
    shown.dialogs.fileAnswers.enqueue({m_dir.filePath("no/such/folder/x.png"), 1});
    for (int i = 0; i < 3; ++i)
        shown.w.saveChartAs();
    QVERIFY(readFile(m_dir.filePath("saved.svg")).contains("<svg"));
    // However small the window, the picture is at least 1600x900.
    const QSize saved = QImage(m_dir.filePath("saved.png")).size();
    QVERIFY2(saved.width() >= 1600 && saved.height() >= 900,
             qPrintable(QString("%1x%2").arg(saved.width()).arg(saved.height())));
    // Exactly one message: the two successful saves say nothing.
    QCOMPARE(shown.dialogs.texts(), QStringList{"Ошибка доступа к файлу !"});
}

// The main window started on the fixture's database, every column shown, no clients.
struct StartedMainWindow {
    QTemporaryDir folder;
    ScriptedDialogs dialogs;
    RecordingShell shell;
    FixedClock clock{kNow};
    // Declared last so that the window is destroyed first, while the folder, dialogs, shell and
    // clock it was given still exist.
    std::unique_ptr<MainWindow> w;
    QAction* action(const char* name) { return w->findChild<QAction*>(name); }
    // The order matters: the folder, the database and both ini files must be in place before the
    // window is made and started on them.
    void start(const TDataBD& db) {
        QDir(folder.path()).mkpath("data");
        QCOMPARE(WriteDatabaseFile(folder.filePath("data/data.dat"), db, dialogs), FileResult::Ok);
        writeFile(folder.filePath("settings.ini"), "**************** Файл настроек ****************\r\n"
                                                   "1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;\r\n");
        writeFile(folder.filePath("clients.ini"), "Перечень клиентов\r\n");
        w = std::make_unique<MainWindow>(folder.path(), dialogs, shell, clock);
        // A request to end the program does nothing here, so it can't stop the test run.
        w->terminateRequest = [] {};
        w->show();
        QApplication::setActiveWindow(w.get());
        w->startUp();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        // Forgets what was shown during the start, so that the tests count only the dialogs they
        // cause themselves.
        dialogs.clear();
    }
};

// On the all-meters row the chart command asks for a meter to be chosen.
void ChartWindowTest::chartCommandWantsOneMeter() {
    StartedMainWindow main;
    main.start(m_db);
    QVERIFY(main.action("readingsChart"));
    // No meter has been chosen since the start, so the command has none to draw: it shows one
    // information message and opens no window.
    main.action("showChart")->trigger();
    QCOMPARE(main.dialogs.shown.size(), 1);
    QCOMPARE(main.dialogs.shown[0].kind, Dialogs::Kind::Information);
    QVERIFY(main.w->chartWindows().isEmpty());
}

// One window per meter; it follows the meter and the mode of the main window.
void ChartWindowTest::chartFollowsTheMainWindowsMeterAndMode() {
    StartedMainWindow main;
    main.start(m_db);
    MainWindow& w = *main.w;
    // The name is in capitals while the fixture writes it in mixed case, and the meter is still
    // found.
    QVERIFY(w.selectMeter("РОМАШКА", "7001"));
    main.action("showChart")->trigger();
    // The second command is for the meter already shown, so it must use the open window again and
    // the count stays at one.
    main.action("readingsChart")->trigger();
    QCOMPARE(w.chartWindows().size(), 1);
    ChartWindow* chart = w.chartWindows().first();
    QCOMPARE(chart->meter(), QString("7001"));
    QCOMPARE(int(chart->series().points.size()), 14 * 24 - 30);
    QVERIFY(w.selectMeter("ЛЮТИК", "7002"));
    QCOMPARE(chart->meter(), QString("7002"));
    // The model counts its title row, hence one less; the chart has a point for each reading in
    // the table.
    QCOMPARE(chart->series().points.size(), size_t(w.readingsModel().rows() - 1));
    auto* byDay = w.findChild<QRadioButton*>("byDay");
    // A widget takes the focus only in the active window, and the chart may have become active
    // when it opened, so the main window is activated again first.
    QApplication::setActiveWindow(&w);
    byDay->setFocus();
    byDay->setChecked(true);
    // Meter 7002 has its three readings on three different dates, so the number of points is the
    // same by day as by hour; this flag is what shows that the mode changed.
    QVERIFY(chart->series().byDay);
    QCOMPARE(chart->series().points.size(), size_t(w.readingsModel().rows() - 1));
    QCOMPARE(main.dialogs.shown.size(), 0);
}

// The gaps table of the list; a double-click chooses the meter, the table saves as any other.
void ChartWindowTest::gapsTableChoosesAndSaves() {
    StartedMainWindow main;
    main.start(m_db);
    MainWindow& w = *main.w;
    QVERIFY(w.selectMeter("РОМАШКА", "7001"));
    main.action("showChart")->trigger();
    ChartWindow* chart = w.chartWindows().value(0);
    QVERIFY(chart);
    // Moves the main window and the chart away from 7001, so that choosing it in the gaps table
    // later has something to change.
    QVERIFY(w.selectMeter("ЛЮТИК", "7002"));
    auto* byDay = w.findChild<QRadioButton*>("byDay");
    byDay->setFocus();
    byDay->setChecked(true);

    main.action("showGaps")->trigger();
    GapsWindow* gaps = w.gapsWindow();
    QVERIFY(gaps && gaps->isVisible());
    // A title row and one row for each of the two meters.
    QCOMPARE(gaps->grid().rows(), 3);
    QCOMPARE(gaps->grid().rowTexts(0), GapsTable::titles());
    QCOMPARE(gaps->grid().cell(3, 1), QString("7001"));
    // By day, no period: from the first reading to the newest of the database (14.03.26), not to today.
    QCOMPARE(gaps->grid().cell(4, 1), QString("1"));
    // By day only 06.03.26 is missing, since 03.03.26 and 10.03.26 still have readings at other
    // hours.
    QCOMPARE(gaps->grid().cell(5, 1), QString("06.03.26"));
    // Every column shows its texts whole.
    auto* gapsGrid = gaps->findChild<QTableView*>("gapsView");
    // Row 0 is included, so the titles must fit too. The comparison is strict: a text exactly as
    // wide as its column would count as cut.
    for (int c = 0; c < gaps->grid().columns(); ++c)
        for (int r = 0; r < gaps->grid().rows(); ++r)
            QVERIFY(gapsGrid->fontMetrics().horizontalAdvance(gaps->grid().cell(c, r)) <
                    gapsGrid->columnWidth(c));
    // Row 1 is the first meter under the titles. The choice goes to the main window's selection,
    // and the open chart follows from there.
    gaps->chooseMeterOfRow(1);
    QCOMPARE(w.selection().meter, QString("7001"));
    QCOMPARE(chart->meter(), QString("7001")); // the chart followed
    // The name has no suffix, so filter 1 adds ".txt".
    main.dialogs.fileAnswers.enqueue({main.folder.filePath("gaps"), 1});
    gaps->saveGapsTable();
    QVERIFY(readFile(main.folder.filePath("gaps.txt")).startsWith("Пропуски показаний\r\nN\tКлиент"));
    w.close();
}

// Needs a full QApplication because the tests open windows.
QTEST_MAIN(ChartWindowTest)
#include "tst_chartwindow.moc"
