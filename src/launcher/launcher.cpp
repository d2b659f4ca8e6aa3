// ---------------------------------------------------------------------------
// Stand-in launcher: there is no dialog yet, so the demo STARTS AT ONCE with
// the settings of an untouched launcher (desktop size, automatic aspect,
// shaders, full screen, antialiasing, music and buffer objects all on).
// It starts SDL video and records the desktop size, but opens no window.
// The real dialog replaces these bodies behind the same interface.
// ---------------------------------------------------------------------------
// Depends on SDL2 and the desktop size record of platform/video.h.
#include "launcher/launcher.h"

#include <SDL.h>

#include "platform/video.h"

namespace {
constexpr uint8_t LAUNCHER_INITIAL_FLAGS =
    PLAYER_SHADERS | PLAYER_FULLSCREEN | PLAYER_ANTIALIAS | PLAYER_MUSIC | PLAYER_VBO;
constexpr int PRIMARY_DISPLAY = 0;
}

int launcher_open(int width, int height) {
    (void)width;
    (void)height;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(PRIMARY_DISPLAY, &mode) == 0) {
        desktop_size.width = static_cast<uint32_t>(mode.w);
        desktop_size.height = static_cast<uint32_t>(mode.h);
    }
    return 0;
}

void launcher_load_art(uint8_t* screen) {
    (void)screen;
}

LauncherAction launcher_handle_event(InputEvent event) {
    (void)event;
    return LAUNCHER_START;
}

void launcher_present() {}

PlayerSettings launcher_settings() {
    return PlayerSettings{0, 0, 0.0f, LAUNCHER_INITIAL_FLAGS};
}

void launcher_free_art() {}
