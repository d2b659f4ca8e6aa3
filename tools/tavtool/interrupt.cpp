// Signal handling of the tool: SDL's handlers off, a temporary file removed
// on SIGINT/SIGTERM before the signal's default action ends the process.
// Depends on SDL (the hint) and the C library's signal and unlink.
#include "interrupt.h"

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
