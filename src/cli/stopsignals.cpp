#include "stopsignals.h"

#include <QtGlobal>
#include <atomic>
#include <csignal>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {
// The handler may run on any thread of the process (the engines' too): a lock-free atomic is both safe in
// it and seen by the thread that asks.
std::atomic<int> g_received{0};
static_assert(std::atomic<int>::is_always_lock_free);

#ifdef Q_OS_UNIX
void onSignal(int sig) {
    // A second signal means the operator (or systemd after its stop timeout) will not wait any longer.
    if (g_received.load()) ::_exit(128 + sig);
    g_received.store(sig);
}
#endif
} // namespace

namespace StopSignals {

void install() {
#ifdef Q_OS_UNIX
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
#endif
}

int received() {
    return g_received;
}

int exitCode() {
    const int sig = g_received.load();
    return sig ? 128 + sig : 0;
}

} // namespace StopSignals
