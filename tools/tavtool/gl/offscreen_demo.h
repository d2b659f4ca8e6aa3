// A package drawn offscreen exactly as the player's window would show it, for
// the tools that write frames (`render`, `capture`): the hidden context and
// the capabilities the player would probe, the offscreen window, what the
// player does between opening its window and loading (a black window, the
// letterbox, the tables, the default state), the package loaded, frames drawn
// on a fresh window, and everything released in the player's order.
// Depends on the tool context, the offscreen frame, the player's loader,
// tables, video state and frame compositor.
#pragma once
#include <cstdint>
#include <string>

#include "gl/offscreen_frame.h"
#include "loader/loader.h"
#include "platform/caps.h"
#include "platform/video.h"

struct Demo;

struct OffscreenDemo {
    OffscreenFrame screen{};
    bool started = false;   // the context exists: offscreen_demo_close releases it
    DemoPackage package{};
    bool loaded = false;
    RenderCaps caps{};
    ViewportRect viewport{};
    bool use_shaders = true;
};

// The hidden context of the frame's size and the capabilities the player
// would probe with every option on (the caller may narrow them before
// loading). False with a message when there is no context.
bool offscreen_demo_start(OffscreenDemo* d, uint16_t width, uint16_t height, bool use_shaders, std::string* error);

enum OffscreenLoad : uint8_t {
    OFFSCREEN_LOADED = 0,
    OFFSCREEN_NO_FRAMEBUFFER = 1,   // the window of that size cannot be made
    OFFSCREEN_NOT_LOADED = 2,       // the package failed its check or cannot be opened: `error` says why
};
// The offscreen window, the player's start-up state and the package at `path`.
OffscreenLoad offscreen_demo_load(OffscreenDemo* d, const std::string& path, std::string* error);

// Draws `demo` at `time` on a fresh black window; the tracks drawn (0: the
// demo has ended).
uint32_t offscreen_demo_draw(OffscreenDemo* d, Demo* demo, uint32_t time);

// Releases what was made, the context last; safe after any failure.
void offscreen_demo_close(OffscreenDemo* d);
