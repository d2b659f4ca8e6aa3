// The browser build's launcher is its page: the viewer's choices (and the
// shared link's start time and hold) reach the player as one query text,
// "width=1280&height=720&aspect=16:9&antialias=1&music=1&t=12.5&paused=1".
// This record and its pure reader are compiled everywhere (and tested on the
// desktop); only the browser build's shell reads them.
// Depends on the player settings record (platform/settings.h) only.
#pragma once
#include <cstdint>

#include "platform/settings.h"

// The longest start time a link may ask for: the player's timeline ends at 720 s.
constexpr uint32_t PAGE_START_LIMIT_MS = 720000;

struct PageChoices {
    PlayerSettings settings;   // always shaders and buffer objects, never SDL's full screen
    uint32_t start_ms;         // demo time of the first frame
    bool paused;               // hold the first frame (a poster frame)
};

// Reads the query text (null or empty: the defaults). Unknown keys and
// values that do not parse are ignored, so an old link still plays:
//   width, height   the canvas size in pixels (0 or absent: the desktop size)
//   aspect          auto | 4:3 | 16:9 | 16:10 (the launcher's floats)
//   antialias, music  0 | 1 (default 1, as the launcher starts)
//   t               seconds from the start, decimals allowed, clamped to the limit
//   paused          1 holds the frame at t
// Full screen is the browser's own: the page asks for it, not the player.
PageChoices page_choices_parse(const char* text);
