#include "parallel.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <stdexcept>
#include <vector>

// Holds every thread of the short-work pool until released, so what is handed to it meanwhile can only
// run on the thread that waits for it.
class PoolBlocker {
public:
    PoolBlocker() : m_threads(Parallel::pool().maxThreadCount()) {
        for (int k = 0; k < m_threads; ++k)
            Parallel::start(Parallel::pool(), [this] {
                m_started.release();
                // Released by the destructor; the time limit only ends a test that hangs.
                m_release.tryAcquire(1, 20000);
            });
        m_started.acquire(m_threads);
    }
    ~PoolBlocker() {
        m_release.release(m_threads);
        Parallel::pool().waitForDone();
    }

private:
    int m_threads;
    QSemaphore m_started, m_release;
};

class TestParallel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyPartRunsOnceAndErrorsComeBack();
    void waiterDoesTheWorkOfAFullPool();
    void nestedRunsInPoolThreadsEnd();
    void taskEndsBeforeItsOwnerGoes();
    void paintingDoesNotWaitForAFullPool();
};

void TestParallel::everyPartRunsOnceAndErrorsComeBack() {
    for (const int parts : {1, 2, 7, 64}) {
        std::vector<std::atomic<int>> runs(static_cast<size_t>(parts));
        Parallel::run(parts, [&](int part) { runs[size_t(part)].fetch_add(1); });
        for (int k = 0; k < parts; ++k)
            QCOMPARE(runs[size_t(k)].load(), 1);
    }
    // Every part still runs when one throws; the error comes back once all have ended.
    std::atomic<int> ran{0};
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, Parallel::run(5, [&](int part) {
                                 ran.fetch_add(1);
                                 if (part == 3) throw std::runtime_error("part 3");
                             }));
    QCOMPARE(ran.load(), 5);

    Parallel::Task failing([] { throw std::runtime_error("task"); });
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, failing.wait());
}

void TestParallel::waiterDoesTheWorkOfAFullPool() {
    PoolBlocker blocker;
    std::atomic<int> sum{0};
    Parallel::run(4, [&](int part) { sum.fetch_add(part + 1); });
    QCOMPARE(sum.load(), 10);
    int done = 0;
    Parallel::Task task([&done] { done = 42; });
    task.wait();
    QCOMPARE(done, 42);
}

void TestParallel::nestedRunsInPoolThreadsEnd() {
    // Each part of the outer pass runs a pass of its own, as a load inside a window's command does.
    std::atomic<int> inner{0};
    Parallel::run(8, [&](int) { Parallel::run(8, [&](int) { inner.fetch_add(1); }); });
    QCOMPARE(inner.load(), 64);
}

void TestParallel::taskEndsBeforeItsOwnerGoes() {
    std::atomic<bool> done{false};
    {
        Parallel::Task task([&done] {
            QThread::msleep(50);
            done.store(true);
        });
    }
    QVERIFY(done.load());
}

void TestParallel::paintingDoesNotWaitForAFullPool() {
    // Qt splits the filling of a large picture over its own thread pool and waits for the parts: a
    // window painted while our work fills the pool must not wait for that work to end.
    PoolBlocker blocker;
    QImage picture(1920, 1200, QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer clock;
    clock.start();
    {
        // A tiled picture, as a scroll bar's groove: filled line by line, the lines shared out.
        QImage tile(16, 16, QImage::Format_ARGB32_Premultiplied);
        tile.fill(QColor(10, 20, 30));
        QPainter painter(&picture);
        painter.fillRect(picture.rect(), QBrush(tile));
    }
    QVERIFY2(clock.elapsed() < 5000, "the fill waited for the work of the pool");
    QCOMPARE(picture.pixelColor(1919, 1199), QColor(10, 20, 30));
}

QTEST_MAIN(TestParallel)
#include "tst_parallel.moc"
