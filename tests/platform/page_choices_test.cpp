// The browser page's query text read into the run's choices: defaults, every
// key, the launcher's aspect floats, start times and text that must not parse.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

#include "launcher/launcher_state.h"
#include "platform/page_choices.h"

namespace {

// Shaders and buffer objects stay set whatever the text says; shaders=0 and vbo=0 do not clear
// them, and fullscreen=1 does not set fullscreen.
constexpr uint8_t ALWAYS = PLAYER_SHADERS | PLAYER_VBO;
// Antialiasing and music are on by default, and their keys can switch them off.
constexpr uint8_t DEFAULTS = ALWAYS | PLAYER_ANTIALIAS | PLAYER_MUSIC;

// Each case pairs one query text with the choices it must give; the aspect is compared bit for
// bit.
struct Case {
    const char* name;
    const char* text;
    uint32_t width, height;
    float aspect;
    uint8_t flags;
    uint32_t start_ms;
    bool paused;
};

// A width alone gives no size, and a width and height without an aspect give their own ratio, such
// as 640 / 360. Start times truncate to milliseconds, so 1.23456 s becomes 1234 ms. Anything above
// PAGE_START_LIMIT_MS clamps to it, even digits past any integer. For a repeated key the last one
// wins.
const Case CASES[] = {
    {"null-like empty", "", 0, 0, 0.0f, DEFAULTS, 0, false},
    {"size takes its own shape", "width=640&height=360", 640, 360, 640.0f / 360.0f, DEFAULTS, 0, false},
    {"chosen shape kept", "width=640&height=480&aspect=16:9", 640, 480, 16.0f / 9.0f, DEFAULTS, 0, false},
    {"shape without size", "aspect=4:3", 0, 0, 4.0f / 3.0f, DEFAULTS, 0, false},
    {"sixteen tenths", "aspect=16:10", 0, 0, 1.6f, DEFAULTS, 0, false},
    {"half a size is none", "width=800", 0, 0, 0.0f, DEFAULTS, 0, false},
    {"switches off", "antialias=0&music=0", 0, 0, 0.0f, ALWAYS, 0, false},
    {"switches on again", "music=0&music=1", 0, 0, 0.0f, DEFAULTS, 0, false},
    {"renderer and buffers stay", "shaders=0&vbo=0&fullscreen=1", 0, 0, 0.0f, DEFAULTS, 0, false},
    {"start and hold", "t=3&paused=1", 0, 0, 0.0f, DEFAULTS, 3000, true},
    {"decimal start", "t=12.25", 0, 0, 0.0f, DEFAULTS, 12250, false},
    {"leading dot", "t=.5", 0, 0, 0.0f, DEFAULTS, 500, false},
    {"decimals past milliseconds", "t=1.23456", 0, 0, 0.0f, DEFAULTS, 1234, false},
    {"past the end clamps", "t=100000", 0, 0, 0.0f, DEFAULTS, PAGE_START_LIMIT_MS, false},
    {"overflowing digits clamp", "t=99999999999999999999", 0, 0, 0.0f, DEFAULTS, PAGE_START_LIMIT_MS, false},
    {"order of keys free", "paused=1&t=10&height=200&width=320", 320, 200, 1.6f, DEFAULTS, 10000, true},
};

TEST(PageChoices, ReadsEveryKey) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        const PageChoices got = page_choices_parse(c.text);
        EXPECT_EQ(got.settings.width, c.width);
        EXPECT_EQ(got.settings.height, c.height);
        // bit_cast compares the exact float, so 1.6f must come out as that very float, not just a
        // close one.
        EXPECT_EQ(std::bit_cast<uint32_t>(got.settings.aspect), std::bit_cast<uint32_t>(c.aspect));
        EXPECT_EQ(got.settings.flags, c.flags);
        EXPECT_EQ(got.start_ms, c.start_ms);
        EXPECT_EQ(got.paused, c.paused);
    }
    // A null text reads like an empty one: default flags and no start time.
    const PageChoices none = page_choices_parse(nullptr);
    EXPECT_EQ(none.settings.flags, DEFAULTS);
    EXPECT_EQ(none.start_ms, 0u);
}

// Text that does not parse leaves the value as it was: an old or mistyped
// link still plays.
TEST(PageChoices, IgnoresWhatDoesNotParse) {
    // Each text fails on one value: a sign, a unit, an empty or extra dot, a shape not offered, or
    // a word instead of 0 or 1. A bad width also drops its height, since half a size is none.
    const char* texts[] = {
        "t=-3",        "t=3s",        "t=",           "t=.",           "t=1.2.3",      "width=64x&height=480",
        "width=-640&height=480",      "width=99999&height=480",        "aspect=21:9",  "paused=yes",
        "music=off",   "=1&&&",       "t",            "&t=&=",         "antialias=10", "width=&height=",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const PageChoices got = page_choices_parse(text);
        EXPECT_EQ(got.settings.width, 0u);
        EXPECT_EQ(got.settings.height, 0u);
        EXPECT_EQ(got.settings.aspect, 0.0f);
        EXPECT_EQ(got.settings.flags, DEFAULTS);
        EXPECT_EQ(got.start_ms, 0u);
        EXPECT_FALSE(got.paused);
    }
}

// The page offers the launcher's shapes: the same floats, bit for bit, so a
// demo is framed alike in both.
TEST(PageChoices, AspectsAreTheLaunchersFloats) {
    const char* names[] = {"4:3", "16:9", "16:10"};
    // Launcher aspect values 1 to 3 match these names in order; the rest of the launcher state is
    // zero.
    for (uint8_t shape = 1; shape <= 3; ++shape) {
        LauncherState state{};
        state.controls[CONTROL_ASPECT].value = shape;
        const float launcher_aspect = launcher_state_settings(&state).aspect;
        const PageChoices page = page_choices_parse((std::string("aspect=") + names[shape - 1]).c_str());
        EXPECT_EQ(std::bit_cast<uint32_t>(page.settings.aspect), std::bit_cast<uint32_t>(launcher_aspect))
            << names[shape - 1];
    }
}

}  // namespace
