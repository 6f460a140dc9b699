#pragma once

#include <QObject>
#include <cstddef>
#include <functional>
#include <memory>

class QEvent;
class QThreadPool;

// Every piece of work off the calling thread runs on a QThreadPool: the long passes over a whole
// database (load, increments), the save's backup copy, the workbook's compression and the window's long
// commands on pool(); meter lines, which mostly wait for answers, on waitingPool(). A thread waiting for
// work it handed out does its share itself (run(), Task::wait()), so a task nested in a pool thread
// cannot deadlock, however busy the pool is.
namespace Parallel {

// The pool of short work, as many threads as the machine has cores (not Qt's global pool, which Qt
// itself uses to paint).
QThreadPool& pool();
// The pool of work that mostly waits (a meter line waits seconds for each answer): it never takes a
// thread from pool() and starts a thread for every piece handed to it.
QThreadPool& waitingPool();

// Starts `work` on `pool`. Everything hands its work to a pool this way: the hand-over is also told to
// ThreadSanitizer, which cannot see the pool's own locks.
void start(QThreadPool& pool, std::function<void()> work);

// Runs calls handed over from any thread on the thread it lives on, through that thread's event queue, in
// the order they were handed over (and in order with everything else posted to that thread). Calls still
// queued when it is deleted are dropped.
class CallReceiver : public QObject {
public:
    explicit CallReceiver(QObject* parent = nullptr) : QObject(parent) {}
    // Any thread.
    void post(std::function<void()> call);

protected:
    bool event(QEvent* e) override;
};

// Threads a pass may use: the machine's cores, at most eight.
int threads();

// The least number of items worth a thread of its own: `normal`, or 1 under the test hook below.
std::size_t grain(std::size_t normal);

// Test hook: pretend the machine has `n` cores and split even the smallest work (0: as the machine is).
void setTestThreads(int n);

// Runs fn(part) for part 0 .. parts-1 on pool() and on the calling thread, which takes parts until none
// is left, and returns when all have ended. An exception thrown by a part is thrown again here after all
// have ended.
void run(int parts, const std::function<void(int part)>& fn);

// Splits [0, n) into at most threads() ranges of at least `grain` items and runs fn(begin, end) on each.
void forRange(std::size_t n, std::size_t grain, const std::function<void(std::size_t, std::size_t)>& fn);

// A piece of work started on pool() at once, whose end its starter waits for later. If no thread of the
// pool has taken it up by then, the waiting thread does it itself.
class Task {
public:
    explicit Task(std::function<void()> work);
    // Waits for the work's end (an exception it threw is dropped).
    ~Task();
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    // Waits for the work's end; an exception it threw is thrown again here.
    void wait();

    struct Parts;

private:
    std::shared_ptr<Parts> m_parts;
};

} // namespace Parallel
