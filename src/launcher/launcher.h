// The launcher dialog: the start-up window in which the user picks the
// resolution, aspect, renderer and options. Depends on SDL2, the shared
// window handles and desktop size (platform/video.h), input events
// (platform/input.h) and PlayerSettings (platform/settings.h).
#pragma once
#include <cstdint>

#include "platform/input.h"
#include "platform/settings.h"

constexpr int LAUNCHER_WIDTH = 460;
constexpr int LAUNCHER_HEIGHT = 384;

enum LauncherAction : uint8_t {
    LAUNCHER_NO_SCREEN = 0,
    LAUNCHER_IDLE = 1,
    LAUNCHER_PRESENT = 2,
    LAUNCHER_START = 3,
    LAUNCHER_QUIT = 4,
};

// 0 = window ready, 1 = failed (reported here when the window cannot be made).
int launcher_open(int width, int height);
void launcher_load_art(uint8_t* screen);
LauncherAction launcher_handle_event(InputEvent event);
void launcher_present();
PlayerSettings launcher_settings();
void launcher_free_art();
