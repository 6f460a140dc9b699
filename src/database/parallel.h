#pragma once

#include <cstddef>
#include <functional>

// The long passes over a whole database (load, increments) split their work over the machine's cores.
namespace Parallel {

// Threads a pass may use: the machine's cores, at most eight.
int threads();

// The least number of items worth a thread of its own: `normal`, or 1 under the test hook below.
std::size_t grain(std::size_t normal);

// Test hook: pretend the machine has `n` cores and split even the smallest work (0: as the machine is).
void setTestThreads(int n);

// Runs fn(part) for part 0 .. parts-1, each on its own thread (part 0 on the calling one), and returns
// when all have ended. An exception thrown by a part is thrown again here after all have ended.
void run(int parts, const std::function<void(int part)>& fn);

// Splits [0, n) into at most threads() ranges of at least `grain` items and runs fn(begin, end) on each.
void forRange(std::size_t n, std::size_t grain, const std::function<void(std::size_t, std::size_t)>& fn);

} // namespace Parallel
