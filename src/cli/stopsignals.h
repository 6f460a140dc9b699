#pragma once

// SIGINT and SIGTERM during a long command (trlctl poll archive): the first one asks the command to stop
// as the Stop button does, so what was read is still written; a second one ends the process at once with
// 128 + its number. On systems without POSIX signals (Windows) install() does nothing: there Ctrl-C ends
// the process as the system does by default.
namespace StopSignals {
// Called by main() before anything else for the commands that stop this way (StopSignalsRegistrar).
void install();
// The signal received so far, 0 when none.
int received();
// The exit code for the signal received (130 SIGINT, 143 SIGTERM), 0 when none.
int exitCode();
} // namespace StopSignals
