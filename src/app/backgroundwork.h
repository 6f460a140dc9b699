#pragma once

#include "tablesource.h"

#include <QtGlobal>
#include <atomic>
#include <functional>

// How far a long piece of work has come and whether the operator asked it to stop; shared by the
// window's thread, which shows it, and the worker, which does the work.
struct WorkProgress {
    std::atomic<bool> stop{false};
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0}; // 0 while not known
};

// Runs `work` on a thread of the short-work pool and returns when it has ended; meanwhile the calling
// (window) thread keeps handling its events, so the windows paint and answer. A WorkStopped thrown by the
// work ends it quietly.
void RunWhileAnswering(const std::function<void()>& work);

// Thrown out of a WatchedTable's reader once the operator stopped the pass that reads it.
struct WorkStopped {};

// A table whose passes are counted and can be stopped: each row a reader of it reaches counts as one
// done, and once `progress.stop` is set the reader throws WorkStopped at the next row, so an export or
// a search ends at once (a file being written is then dropped by its writer, the old one stays).
class WatchedTable : public TableSource {
public:
    WatchedTable(const TableSource& table, WorkProgress& progress) : m_table(table), m_progress(progress) {}
    int rows() const override { return m_table.rows(); }
    int columns() const override { return m_table.columns(); }
    QString cellText(int col, int row) const override { return m_table.cellText(col, row); }
    int columnWidth(int col) const override { return m_table.columnWidth(col); }
    std::unique_ptr<CellReader> cellReader() const override;

private:
    const TableSource& m_table;
    WorkProgress& m_progress;
};
