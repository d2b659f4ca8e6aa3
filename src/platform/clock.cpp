// FrameClock on SDL's millisecond tick counter. Depends on SDL2 only.
#include "platform/clock.h"

#include <SDL.h>

FrameClock* clock_create() {
    FrameClock* clock = new FrameClock;
    clock->start = SDL_GetTicks();
    return clock;
}

void clock_free(FrameClock* clock) {
    delete clock;
}

void clock_reset(FrameClock* clock) {
    clock->start = SDL_GetTicks();
}

uint32_t clock_elapsed_ms(const FrameClock* clock) {
    // Unsigned subtraction keeps the difference right across a wrap of the 32-bit tick counter:
    // start 4294967000 and now 200 read 496.
    return static_cast<uint32_t>(SDL_GetTicks()) - clock->start;
}

// Adding to start lowers every later reading by ms.
void clock_shift(FrameClock* clock, uint32_t ms) {
    clock->start += ms;
}
