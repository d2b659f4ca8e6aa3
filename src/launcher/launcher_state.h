// The launcher's controls, pixel work and event handling on plain buffers: no
// window system here, so everything is testable without a display. The thin
// SDL part (launcher.cpp) owns the window, the decoded artwork and one
// LauncherState for the run. Depends on input events (platform/input.h) and
// PlayerSettings (platform/settings.h).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/input.h"
#include "platform/settings.h"

constexpr int LAUNCHER_WIDTH = 460;
constexpr int LAUNCHER_HEIGHT = 384;
constexpr int LAUNCHER_CHANNELS = 3;
constexpr int LAUNCHER_PITCH = LAUNCHER_WIDTH * LAUNCHER_CHANNELS;
constexpr size_t LAUNCHER_PIXELS = size_t{LAUNCHER_WIDTH} * LAUNCHER_HEIGHT;
constexpr size_t LAUNCHER_SCREEN_BYTES = LAUNCHER_PIXELS * LAUNCHER_CHANNELS;

enum LauncherAction : uint8_t {
    LAUNCHER_NO_SCREEN = 0,
    LAUNCHER_IDLE = 1,
    LAUNCHER_PRESENT = 2,
    LAUNCHER_START = 3,
    LAUNCHER_QUIT = 4,
};

// Indices into LauncherState::controls; the check boxes are tested and drawn
// in this order.
enum LauncherControlIndex : uint8_t {
    CONTROL_RESOLUTION = 0,
    CONTROL_ASPECT = 1,
    CONTROL_RENDERER = 2,
    CONTROL_FULLSCREEN = 3,
    CONTROL_ANTIALIAS = 4,
    CONTROL_MUSIC = 5,
    CONTROL_VBO = 6,
    CONTROL_START = 7,
    LAUNCHER_CONTROL_COUNT = 8,
};

struct LauncherControl {
    const uint8_t* image;            // greyscale, width x height; owned by the artwork
    uint16_t x;
    uint16_t y;
    int32_t width;
    int32_t height;
    uint8_t value;                   // box: on; start: pressed; selector: option index
    uint8_t option_count;            // selectors only
    const uint16_t* option_offsets;  // selectors only: row offset of each option from y
};

// Where each control sits and how it starts. The artwork generator places its
// captions and panels from the same table.
struct LauncherControlLayout {
    uint16_t x;
    uint16_t y;
    int32_t width;
    int32_t height;
    uint8_t initial_value;
    uint8_t option_count;
    const uint16_t* option_offsets;
};

inline constexpr uint16_t RESOLUTION_OFFSETS[12] = {0,   26,  57,  88,  120, 151,
                                                    181, 213, 244, 275, 306, 338};
inline constexpr uint16_t ASPECT_OFFSETS[4] = {0, 30, 61, 92};
inline constexpr uint16_t RENDERER_OFFSETS[2] = {0, 31};

inline constexpr LauncherControlLayout LAUNCHER_LAYOUT[LAUNCHER_CONTROL_COUNT] = {
    {8, 8, 161, 29, 0, 12, RESOLUTION_OFFSETS},
    {182, 8, 81, 28, 0, 4, ASPECT_OFFSETS},
    {206, 315, 230, 29, 1, 2, RENDERER_OFFSETS},
    {282, 13, 15, 15, 1, 0, nullptr},
    {282, 44, 15, 15, 1, 0, nullptr},
    {283, 75, 15, 15, 1, 0, nullptr},
    {283, 106, 15, 15, 1, 0, nullptr},
    {197, 188, 245, 60, 0, 0, nullptr},
};

// Resolution options 1..11 choose these sizes; option 0 is the desktop size.
inline constexpr int LAUNCHER_SIZE_COUNT = 11;
inline constexpr uint32_t LAUNCHER_SIZE_WIDTHS[16] = {640,  800,  1024, 1280, 1280, 1440,
                                                      1600, 1600, 1920, 2560, 3840};
inline constexpr uint32_t LAUNCHER_SIZE_HEIGHTS[16] = {480, 600,  768,  720,  1024, 900,
                                                       900, 1200, 1080, 1440, 2160};

// The decoded control images: three highlights, one check mark shared by the
// four boxes, the pressed-button frame.
struct LauncherImages {
    const uint8_t* resolution_highlight;
    const uint8_t* aspect_highlight;
    const uint8_t* renderer_highlight;
    const uint8_t* check_mark;
    const uint8_t* pressed_button;
};

struct LauncherState {
    uint8_t* screen;            // LAUNCHER_SCREEN_BYTES RGB, top row first; null = none
    const uint8_t* background;  // LAUNCHER_SCREEN_BYTES RGB, masks already applied
    LauncherControl controls[LAUNCHER_CONTROL_COUNT];
    bool button_held;
};

// c = min(255, trunc(c * m / 256) + a) for every channel of every pixel.
void launcher_apply_masks(uint8_t* rgb, const uint8_t* multiply, const uint8_t* add,
                          size_t pixels);
// Adds 0.7 x the control's image to an RGB screen of the given pitch, row
// offset r below the control's y. No clipping: controls lie inside the screen.
void launcher_draw_control(uint8_t* screen, int pitch, const LauncherControl* control,
                           int row_offset);
// Controls at their initial values with the given images.
void launcher_controls_init(LauncherControl* controls, const LauncherImages* images);
// Background, selectors, boxes that are on, the start button if pressed.
void launcher_compose(LauncherState* state);
// One input event's effect on the controls without drawing; `recompose` says
// whether the picture changed and must be composed before it is presented.
LauncherAction launcher_state_update(LauncherState* state, InputEvent event, bool* recompose);
// One input event; recomposes the screen when something changed.
LauncherAction launcher_state_event(LauncherState* state, InputEvent event);
PlayerSettings launcher_state_settings(const LauncherState* state);
// Both ends included: a 15 x 15 box answers on 16 x 16 pixels.
bool launcher_control_contains(const LauncherControl* control, int32_t x, int32_t y);
