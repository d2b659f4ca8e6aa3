// FrameClock: elapsed time in wrapping 32-bit arithmetic and the shift that
// pulls playback time back.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/clock.h"

namespace {

// Generous bound for "just started": the test only needs to tell a fresh
// clock from a wrapped one.
constexpr uint32_t FRESH_BOUND_MS = 1000;

TEST(Clock, FreshClockAndResetReadNearZero) {
    FrameClock* clock = clock_create();
    EXPECT_LT(clock_elapsed_ms(clock), FRESH_BOUND_MS);
    clock->start -= 5000;   // pretend it ran for five seconds
    EXPECT_GE(clock_elapsed_ms(clock), 5000u);
    clock_reset(clock);
    EXPECT_LT(clock_elapsed_ms(clock), FRESH_BOUND_MS);
    clock_free(clock);
}

TEST(Clock, ShiftReadsLessAndWrapsBelowZero) {
    FrameClock* clock = clock_create();
    clock->start -= 5000;
    const uint32_t before = clock_elapsed_ms(clock);
    clock_shift(clock, 3000);
    const uint32_t after = clock_elapsed_ms(clock);
    EXPECT_GE(after, before - 3000);
    EXPECT_LT(after, before - 3000 + FRESH_BOUND_MS);

    // Shifting past the start wraps to a huge unsigned value rather than going negative.
    clock_shift(clock, 10000);
    const uint32_t wrapped = clock_elapsed_ms(clock);
    EXPECT_GE(wrapped, UINT32_MAX - 8000u);
    clock_free(clock);
}

TEST(Clock, StartArithmeticWrapsAt32Bits) {
    FrameClock clock{0xFFFFFFF0u};
    clock_shift(&clock, 0x20);
    EXPECT_EQ(clock.start, 0x10u);
}

}  // namespace
