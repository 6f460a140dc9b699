#include "stopsignals.h"

#include <QtGlobal>
#include <csignal>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {
volatile std::sig_atomic_t g_received = 0;

#ifdef Q_OS_UNIX
void onSignal(int sig) {
    // A second signal means the operator (or systemd after its stop timeout) will not wait any longer.
    if (g_received) ::_exit(128 + sig);
    g_received = sig;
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

void restore() {
#ifdef Q_OS_UNIX
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
#endif
}

int received() {
    return g_received;
}

int exitCode() {
    return g_received ? 128 + g_received : 0;
}

} // namespace StopSignals
