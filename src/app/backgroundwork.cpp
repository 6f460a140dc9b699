/*
 * Runs long work on a pool thread while the caller handles events, and lets a pass over a table be
 * counted and stopped. The reader throws WorkStopped through the work into the pool task, which
 * catches it, so a stopped run returns just like a finished one.
 */
#include "backgroundwork.h"

#include "parallel.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <memory>

namespace {

class WatchedReader : public CellReader {
public:
    WatchedReader(std::unique_ptr<CellReader> inner, WorkProgress& progress)
        : m_inner(std::move(inner)), m_progress(progress) {}
    void append(int col, int row, QByteArray& out, bool upper) override {
        reach(row);
        m_inner->append(col, row, out, upper);
    }
    void appendRow(int first, int last, int row, QByteArray& out, bool upper) override {
        reach(row);
        m_inner->appendRow(first, last, row, out, upper);
    }

private:
    // Cells of one row read in succession count once: rows 0, 0, 1 add 2. The stop is checked
    // before counting, so the refused row is not counted.
    void reach(int row) {
        if (row == m_row) return;
        m_row = row;
        if (m_progress.stop.load(std::memory_order_relaxed)) throw WorkStopped{};
        m_progress.done.fetch_add(1, std::memory_order_relaxed);
    }
    std::unique_ptr<CellReader> m_inner;
    WorkProgress& m_progress;
    int m_row = -1;
};

} // namespace

std::unique_ptr<CellReader> WatchedTable::cellReader() const {
    return std::make_unique<WatchedReader>(m_table.cellReader(), m_progress);
}

void RunWhileAnswering(const std::function<void()>& work) {
    // The flag is shared, so the worker may set it however late the window looks at it; the posted
    // call only wakes the window's thread.
    const auto ended = std::make_shared<std::atomic<bool>>(false);
    Parallel::start(Parallel::pool(), [ended, &work] {
        try {
            work();
        } catch (const WorkStopped&) {
        }
        // The flag is set before the wake-up call is posted; the other way round, the woken thread
        // could still read false and wait again with no event to come.
        ended->store(true);
        QMetaObject::invokeMethod(
            qApp, [] {}, Qt::QueuedConnection);
    });
    while (!ended->load())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
