/*
 * Divides work into numbered parts, runs them side by side and waits for them all. forRange turns
 * a number of items into parts, bounded by threads(), and leaves threads and exceptions to run.
 * The test setting is one atomic that threads() and grain() read afresh at each call.
 */
#include "parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace Parallel {

namespace {
std::atomic<int> g_testThreads{0};
}

int threads() {
    // hardware_concurrency() may return 0 when the number is unknown; the clamp makes that 1.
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
    std::vector<std::exception_ptr> errors(static_cast<size_t>(parts));
    // An exception leaving a thread's function would end the program, so it is stored instead.
    // Each part writes only its own slot, which needs no lock.
    const auto guarded = [&](int part) {
        try {
            fn(part);
        } catch (...) {
            errors[size_t(part)] = std::current_exception();
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(size_t(parts - 1));
    for (int part = 1; part < parts; ++part)
        workers.emplace_back(guarded, part);
    // Part 0 is guarded too: an exception here would otherwise destroy threads not yet joined,
    // which also ends the program.
    guarded(0);
    for (std::thread& t : workers)
        t.join();
    // When several parts failed, the lowest-numbered one's exception is thrown and the others are
    // dropped.
    for (const std::exception_ptr& e : errors)
        if (e) std::rethrow_exception(e);
}

void forRange(std::size_t n, std::size_t grain, const std::function<void(std::size_t, std::size_t)>& fn) {
    const std::size_t byGrain = grain ? n / grain : n;
    const int parts = int(std::clamp<std::size_t>(byGrain, 1, std::size_t(threads())));
    run(parts, [&](int part) {
        // Neighbouring ranges share a border, so no item is missed or done twice: 10 items in 3
        // parts give [0, 3), [3, 6) and [6, 10). With n = 0 the one range is empty and fn is not
        // called.
        const std::size_t begin = n * std::size_t(part) / std::size_t(parts);
        const std::size_t end = n * std::size_t(part + 1) / std::size_t(parts);
        if (begin < end) fn(begin, end);
    });
}

} // namespace Parallel
