// The launcher dialog: the start-up window in which the user picks the
// resolution, aspect, renderer and options. The window, its renderer and
// texture are the shared handles of platform/video.h; the state machine and
// the drawing are launcher_state.h. Depends on SDL2, stb_image, input events
// (platform/input.h) and PlayerSettings (platform/settings.h).
#pragma once
#include <cstdint>

#include "launcher/launcher_state.h"
#include "platform/input.h"
#include "platform/settings.h"

// 0 = window ready, 1 = failed (reported here when the window cannot be made),
// LAUNCHER_NO_DISPLAY = no display could be opened (reported here).
constexpr int LAUNCHER_NO_DISPLAY = 2;
int launcher_open(int width, int height);
// Decodes the artwork, builds the background and sets the controls to their
// initial values; the screen is where later compositions go.
void launcher_load_art(uint8_t* screen);
LauncherAction launcher_handle_event(InputEvent event);
// 0 = shown; 1 = no renderer, texture or screen.
int launcher_present();
PlayerSettings launcher_settings();
void launcher_free_art();
