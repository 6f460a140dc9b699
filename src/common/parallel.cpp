#include "parallel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace Parallel {

namespace {

std::atomic<int> g_testThreads{0};

// A meter line per thread: a run may read this many lines at the same time.
constexpr int kMostWaitingThreads = 256;

// Qt hands a task to a pool thread, and an event to its thread, under locks ThreadSanitizer cannot see
// (Qt is not built with it): what the sender wrote before handing over is ordered before what the
// receiver does, through the object handed over.
void handedOver([[maybe_unused]] void* what) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(what);
#endif
}
void takenOver([[maybe_unused]] void* what) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(what);
#endif
}

class PoolTask : public QRunnable {
public:
    explicit PoolTask(std::function<void()> work) : m_work(std::move(work)) { handedOver(this); }
    void run() override {
        takenOver(this);
        m_work();
    }

private:
    std::function<void()> m_work;
};

class CallEvent : public QEvent {
public:
    static QEvent::Type type() {
        static const auto registered = QEvent::Type(QEvent::registerEventType());
        return registered;
    }
    explicit CallEvent(std::function<void()> call) : QEvent(type()), call(std::move(call)) {}
    std::function<void()> call;
};

} // namespace

// Parts of one piece of work that whichever thread comes first takes: threads of the pool and the
// thread that waits for the end. Shared with the pool's tasks, which may start after the end (they then
// find nothing left to take).
struct Task::Parts : std::enable_shared_from_this<Task::Parts> {
    // The check takes the list of the parts' errors for an error object left unthrown.
    Parts(int count, std::function<void(int)> fn)
        : count(count), fn(std::move(fn)), errors(size_t(count)) {} // NOLINT(bugprone-throw-keyword-missing)

    // Takes parts and does them until none is left.
    void take() {
        // Orders what the starter wrote before handing the work out before any part of it, for
        // ThreadSanitizer too, which cannot see the pool's own locks.
        if (!published.load(std::memory_order_acquire)) return;
        for (int part; (part = next.fetch_add(1)) < count;) {
            try {
                fn(part);
            } catch (...) {
                errors[size_t(part)] = std::current_exception();
            }
            std::lock_guard lock(mutex);
            if (++ended == count) allEnded.notify_all();
        }
    }

    // Hands the parts after the first to `helpers` tasks of the pool.
    void handOut(int helpers) {
        published.store(true, std::memory_order_release);
        for (int k = 0; k < helpers; ++k)
            start(pool(), [self = shared_from_this()] { self->take(); });
    }

    // Takes what is left, then waits for the parts other threads took.
    std::exception_ptr finish() {
        take();
        std::unique_lock lock(mutex);
        allEnded.wait(lock, [&] { return ended == count; });
        for (const std::exception_ptr& e : errors)
            if (e) return e;
        return nullptr;
    }

    const int count;
    const std::function<void(int)> fn;
    std::atomic<bool> published{false};
    std::atomic<int> next{0};
    std::mutex mutex;
    std::condition_variable allEnded;
    int ended = 0;
    std::vector<std::exception_ptr> errors;
};

void start(QThreadPool& pool, std::function<void()> work) {
    pool.start(new PoolTask(std::move(work)));
}

void CallReceiver::post(std::function<void()> call) {
    auto* e = new CallEvent(std::move(call));
    handedOver(e);
    QCoreApplication::postEvent(this, e);
}

bool CallReceiver::event(QEvent* e) {
    takenOver(e); // before the first read of the event: its type was written on the sender's thread
    if (e->type() != CallEvent::type()) return QObject::event(e);
    static_cast<CallEvent*>(e)->call();
    return true;
}

QThreadPool& pool() {
    // Not Qt's global pool: Qt's raster painting splits large fills over that pool and waits for them,
    // so a window painting while our work filled it would stall until the work ended.
    static QThreadPool* const ours = [] {
        auto* p = new QThreadPool; // lives as long as the process: its threads may outlive main()'s objects
        p->setMaxThreadCount(QThread::idealThreadCount());
        return p;
    }();
    return *ours;
}

QThreadPool& waitingPool() {
    static QThreadPool* const waiting = [] {
        auto* p = new QThreadPool; // lives as long as the process: its threads may outlive main()'s objects
        p->setMaxThreadCount(kMostWaitingThreads);
        return p;
    }();
    return *waiting;
}

int threads() {
    static const int n = std::clamp(int(std::thread::hardware_concurrency()), 1, 8);
    const int set = g_testThreads.load();
    return set > 0 ? set : n;
}

std::size_t grain(std::size_t normal) {
    return g_testThreads.load() > 0 ? 1 : normal;
}

void setTestThreads(int n) {
    g_testThreads = n;
}

void run(int parts, const std::function<void(int)>& fn) {
    if (parts <= 1) {
        fn(0);
        return;
    }
    // `fn` is only called for parts taken before finish() returns: a reference to it is enough.
    const auto work = std::make_shared<Task::Parts>(parts, [&fn](int part) { fn(part); });
    work->handOut(parts - 1);
    if (const std::exception_ptr e = work->finish()) std::rethrow_exception(e);
}

void forRange(std::size_t n, std::size_t grain, const std::function<void(std::size_t, std::size_t)>& fn) {
    const std::size_t byGrain = grain ? n / grain : n;
    const int parts = int(std::clamp<std::size_t>(byGrain, 1, std::size_t(threads())));
    run(parts, [&](int part) {
        const std::size_t begin = n * std::size_t(part) / std::size_t(parts);
        const std::size_t end = n * std::size_t(part + 1) / std::size_t(parts);
        if (begin < end) fn(begin, end);
    });
}

Task::Task(std::function<void()> work)
    : m_parts(std::make_shared<Parts>(1, [work = std::move(work)](int) { work(); })) {
    m_parts->handOut(1);
}

Task::~Task() {
    if (m_parts) m_parts->finish();
}

void Task::wait() {
    const std::exception_ptr e = m_parts->finish();
    if (e) std::rethrow_exception(e);
}

} // namespace Parallel
