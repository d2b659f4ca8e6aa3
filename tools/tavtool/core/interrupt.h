// The tool's one way with Ctrl-C and termination signals. SDL would turn them
// into quit events that a command-line run never reads, so SDL is told to
// leave them alone and, normally, the default action (ending the process)
// stands; while a temporary file is being written it is removed first, so an
// interrupted run leaves neither a file under the final name nor a stray
// temporary one. A long run that cleans up after itself (capture) catches
// them instead for a while and stops at its next step.
#pragma once

// Call once at start-up, before SDL is initialised.
void interrupt_init();

// Names the temporary file to remove if a signal ends the run now (null:
// none). The name is copied; at most one file is guarded at a time.
void interrupt_guard_temp(const char* path);

#ifndef _WIN32
#include <signal.h>

// The handlers in place before interrupt_catch.
struct InterruptCatch {
    struct sigaction old_int {};
    struct sigaction old_term {};
    struct sigaction old_pipe {};
};

// From here until interrupt_release, SIGINT and SIGTERM only raise the flag
// interrupt_requested reads (blocked calls return EINTR), and a write to a
// pipe whose reader has gone fails with EPIPE instead of ending the run.
void interrupt_catch(InterruptCatch* saved);
void interrupt_release(const InterruptCatch* saved);
bool interrupt_requested();
#endif
