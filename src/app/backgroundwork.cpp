#include "backgroundwork.h"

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
