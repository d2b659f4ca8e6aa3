// Signal handling of the tool: SDL's handlers off; a temporary file removed
// on SIGINT/SIGTERM before the signal's default action ends the process; or,
// while caught, a flag the run polls. Depends on SDL (the hint) and the C
// library's signals and unlink.
#include "core/interrupt.h"

#include <SDL.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace {

constexpr size_t GUARDED_PATH_SIZE = 4096;
// The handler reads the name only while the flag is set; the name is
// written before the flag is set again.
char guarded_path[GUARDED_PATH_SIZE];
volatile std::sig_atomic_t guarded = 0;

extern "C" void on_signal(int signal_number) {
    if (guarded) unlink(guarded_path);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

#ifndef _WIN32
volatile std::sig_atomic_t requested = 0;
extern "C" void on_caught_signal(int) { requested = 1; }
#endif

}  // namespace

void interrupt_init() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A run started with Ctrl-C ignored (in the background of a script) keeps it so.
    if (std::signal(SIGINT, on_signal) == SIG_IGN) std::signal(SIGINT, SIG_IGN);
    std::signal(SIGTERM, on_signal);
}

void interrupt_guard_temp(const char* path) {
    guarded = 0;
    if (!path || std::strlen(path) >= GUARDED_PATH_SIZE) return;
    std::memcpy(guarded_path, path, std::strlen(path) + 1);
    guarded = 1;
}

#ifndef _WIN32
void interrupt_catch(InterruptCatch* saved) {
    requested = 0;
    struct sigaction action {};
    action.sa_handler = on_caught_signal;   // no SA_RESTART: a blocked write or wait returns
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &saved->old_int);
    sigaction(SIGTERM, &action, &saved->old_term);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &saved->old_pipe);
}

void interrupt_release(const InterruptCatch* saved) {
    sigaction(SIGINT, &saved->old_int, nullptr);
    sigaction(SIGTERM, &saved->old_term, nullptr);
    sigaction(SIGPIPE, &saved->old_pipe, nullptr);
}

bool interrupt_requested() { return requested != 0; }
#endif
