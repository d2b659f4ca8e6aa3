// FrameClock: the millisecond clock that paces the loading screen and times
// playback, and the milliseconds in a second. Sits on SDL's tick counter
// (SDL_GetTicks).
#pragma once
#include <cstdint>

// Milliseconds in a second: the one figure every layer converts time with.
constexpr int64_t MS_PER_SECOND = 1000;

struct FrameClock {
    uint32_t start;   // tick at which the clock was (re)started
};

FrameClock* clock_create();
void clock_free(FrameClock* clock);
void clock_reset(FrameClock* clock);
// Ticks since start, in unsigned 32-bit arithmetic (wraps like the tick counter).
uint32_t clock_elapsed_ms(const FrameClock* clock);
// Moves start forward by ms, so the clock reads ms less (pulls playback time
// back onto the music).
void clock_shift(FrameClock* clock, uint32_t ms);
