// The launcher's state machine and software drawing. Depends on nothing but
// the records of launcher_state.h.
#include "launcher/launcher_state.h"

#include <bit>
#include <cstring>

namespace {

// A multiply-mask byte m scales a channel by m/256, so even 255 darkens slightly; for example,
// channel 200 with m 128 becomes 100 before the add mask.
constexpr double MASK_SCALE = 0.00390625;   // 1/256
// A control image is added at 70% strength: a source byte of 200 adds 140 to each channel.
constexpr double CONTROL_WEIGHT = 0.7;
constexpr int CHANNEL_MAX = 255;

constexpr uint32_t ASPECT_4_3_BITS = 0x3FAAAAAB;
constexpr uint32_t ASPECT_16_9_BITS = 0x3FE38E39;
constexpr uint32_t ASPECT_16_10_BITS = 0x3FCCCCCD;

// Order matters: button_held acts on the first selector whose area the pointer is in.
constexpr LauncherControlIndex SELECTORS[] = {CONTROL_RESOLUTION, CONTROL_ASPECT,
                                              CONTROL_RENDERER};
constexpr LauncherControlIndex CHECK_BOXES[] = {CONTROL_FULLSCREEN, CONTROL_ANTIALIAS,
                                                CONTROL_MUSIC, CONTROL_VBO};
// Parallel to CHECK_BOXES by position: the flag at index i belongs to the box at index i.
constexpr uint8_t CHECK_BOX_FLAGS[] = {PLAYER_FULLSCREEN, PLAYER_ANTIALIAS, PLAYER_MUSIC,
                                       PLAYER_VBO};

// Only the top is clamped; every caller passes a sum of non-negative terms.
uint8_t clamp_channel(int value) {
    return static_cast<uint8_t>(value > CHANNEL_MAX ? CHANNEL_MAX : value);
}

// A change that shows: the picture is composed again before it is presented.
LauncherAction changed(bool* recompose) {
    *recompose = true;
    return LAUNCHER_PRESENT;
}

// The option a held pointer chooses on a selector: the last one whose top row
// lies strictly above the pointer; -1 when the selector is missed.
int selector_option_at(const LauncherControl* selector, int32_t x, int32_t y) {
    const int32_t top = selector->y;
    const int32_t last = selector->option_offsets[selector->option_count - 1];
    if (x < selector->x || x > selector->x + selector->width) return -1;
    if (y < top || y > top + last + selector->height) return -1;
    int chosen = -1;
    for (int i = 0; i < selector->option_count; ++i) {
        if (y > top + selector->option_offsets[i]) chosen = i;
    }
    return chosen;
}

LauncherAction button_held(LauncherState* state, int32_t x, int32_t y, bool* recompose) {
    LauncherControl* start = &state->controls[CONTROL_START];
    // Only the first held event after a release is a press; later held events are drags.
    if (!state->button_held) {
        // The press: boxes toggle and the start button goes down only here.
        state->button_held = true;
        for (LauncherControlIndex index : CHECK_BOXES) {
            LauncherControl* box = &state->controls[index];
            if (launcher_control_contains(box, x, y)) {
                box->value = box->value ? 0 : 1;
                // A press changes one thing at most: the first box hit wins and nothing else is
                // tested.
                return changed(recompose);
            }
        }
        if (launcher_control_contains(start, x, y) && start->value == 0) {
            start->value = 1;
            return changed(recompose);
        }
    }
    // This runs on every held event, press included. Once dragged off, start stays up until the
    // next press, so the release yields LAUNCHER_IDLE.
    if (start->value == 1 && !launcher_control_contains(start, x, y)) {
        start->value = 0;   // dragged off: released for good
        return changed(recompose);
    }
    // Selectors follow drags, so sliding the pointer down a selector walks through its options.
    for (LauncherControlIndex index : SELECTORS) {
        LauncherControl* selector = &state->controls[index];
        const int option = selector_option_at(selector, x, y);
        if (option < 0) continue;
        // Staying on the current option asks for no recompose.
        if (option == selector->value) return LAUNCHER_IDLE;
        selector->value = static_cast<uint8_t>(option);
        return changed(recompose);
    }
    return LAUNCHER_IDLE;
}

}  // namespace

// multiply and add hold one grey byte per pixel, and rgb holds LAUNCHER_CHANNELS bytes per pixel,
// all for `pixels` pixels.
void launcher_apply_masks(uint8_t* rgb, const uint8_t* multiply, const uint8_t* add,
                          size_t pixels) {
    for (size_t p = 0; p < pixels; ++p) {
        const double m = multiply[p];
        for (int c = 0; c < LAUNCHER_CHANNELS; ++c) {
            uint8_t* channel = &rgb[p * LAUNCHER_CHANNELS + c];
            const int darkened = static_cast<int>(*channel * m * MASK_SCALE);
            *channel = clamp_channel(darkened + add[p]);
        }
    }
}

// image holds width*height grey bytes. The control, moved down by row_offset, must lie within the
// screen. Each byte is added to all channels of the pixel under it.
void launcher_draw_control(uint8_t* screen, int pitch, const LauncherControl* control,
                           int row_offset) {
    if (!control->image) return;   // a picture that did not decode shows nothing
    for (int32_t i = 0; i < control->height; ++i) {
        const uint8_t* source = control->image + static_cast<size_t>(i) * control->width;
        uint8_t* row = screen + static_cast<size_t>(control->y + row_offset + i) * pitch +
                       static_cast<size_t>(control->x) * LAUNCHER_CHANNELS;
        for (int32_t j = 0; j < control->width; ++j) {
            const double added = source[j] * CONTROL_WEIGHT;
            for (int c = 0; c < LAUNCHER_CHANNELS; ++c) {
                uint8_t* channel = &row[j * LAUNCHER_CHANNELS + c];
                *channel = clamp_channel(static_cast<int>(added + *channel));
            }
        }
    }
}

void launcher_controls_init(LauncherControl* controls, const LauncherImages* images) {
    // Matched to LAUNCHER_LAYOUT by position: the four check boxes share the check-mark image, and
    // the start button comes last.
    const uint8_t* control_images[LAUNCHER_CONTROL_COUNT] = {
        images->resolution_highlight, images->aspect_highlight, images->renderer_highlight,
        images->check_mark,           images->check_mark,       images->check_mark,
        images->check_mark,           images->pressed_button,
    };
    for (int i = 0; i < LAUNCHER_CONTROL_COUNT; ++i) {
        const LauncherControlLayout& layout = LAUNCHER_LAYOUT[i];
        controls[i] = LauncherControl{control_images[i], layout.x,     layout.y,
                                      layout.width,      layout.height, layout.initial_value,
                                      layout.option_count, layout.option_offsets};
    }
}

// The screen is rebuilt from scratch each time: background or black, then every selector highlight
// at its chosen option's offset, then the boxes and start button only when their value is 1.
void launcher_compose(LauncherState* state) {
    uint8_t* screen = state->screen;
    if (state->background) std::memcpy(screen, state->background, LAUNCHER_SCREEN_BYTES);
    else std::memset(screen, 0, LAUNCHER_SCREEN_BYTES);
    for (LauncherControlIndex index : SELECTORS) {
        const LauncherControl* selector = &state->controls[index];
        launcher_draw_control(screen, LAUNCHER_PITCH, selector,
                              selector->option_offsets[selector->value]);
    }
    for (LauncherControlIndex index : CHECK_BOXES) {
        const LauncherControl* box = &state->controls[index];
        if (box->value == 1) launcher_draw_control(screen, LAUNCHER_PITCH, box, 0);
    }
    const LauncherControl* start = &state->controls[CONTROL_START];
    if (start->value == 1) launcher_draw_control(screen, LAUNCHER_PITCH, start, 0);
}

// Edges count: a control at x 5 with width 10 covers x 5 through 15.
bool launcher_control_contains(const LauncherControl* control, int32_t x, int32_t y) {
    return x >= control->x && x <= control->x + control->width && y >= control->y &&
           y <= control->y + control->height;
}

// recompose is cleared first, so only changed() sets it. An exposed window is presented again
// without composing, since the screen has not changed.
LauncherAction launcher_state_update(LauncherState* state, InputEvent event, bool* recompose) {
    *recompose = false;
    if (!state->screen) return LAUNCHER_NO_SCREEN;
    switch (event.code) {
    case EVENT_COMPOSE:
        return changed(recompose);
    case EVENT_EXPOSED:
        return LAUNCHER_PRESENT;
    case EVENT_QUIT:
        return LAUNCHER_QUIT;
    case EVENT_BUTTON_RELEASED:
        // The start button keeps its value: a release while it is down starts.
        state->button_held = false;
        // A release over a pressed start button starts; if it was dragged off, the value is
        // already 0.
        return state->controls[CONTROL_START].value == 1 ? LAUNCHER_START : LAUNCHER_IDLE;
    case EVENT_BUTTON_HELD:
        return button_held(state, event.x, event.y, recompose);
    default:
        return LAUNCHER_IDLE;
    }
}

// Composes only after the state has been updated, so the picture shows the new values.
LauncherAction launcher_state_event(LauncherState* state, InputEvent event) {
    bool recompose = false;
    const LauncherAction action = launcher_state_update(state, event, &recompose);
    if (recompose) launcher_compose(state);
    return action;
}

// Resolution 0, or any value beyond the size tables, leaves width and height at 0.
PlayerSettings launcher_state_settings(const LauncherState* state) {
    PlayerSettings settings{0, 0, 0.0f, 0};
    const uint8_t resolution = state->controls[CONTROL_RESOLUTION].value;
    if (resolution >= 1 && resolution <= LAUNCHER_SIZE_COUNT) {
        settings.width = LAUNCHER_SIZE_WIDTHS[resolution - 1];
        settings.height = LAUNCHER_SIZE_HEIGHTS[resolution - 1];
    }
    switch (state->controls[CONTROL_ASPECT].value) {
    case 1:
        settings.aspect = std::bit_cast<float>(ASPECT_4_3_BITS);
        break;
    case 2:
        settings.aspect = std::bit_cast<float>(ASPECT_16_9_BITS);
        break;
    case 3:
        settings.aspect = std::bit_cast<float>(ASPECT_16_10_BITS);
        break;
    // Aspect 0 takes the chosen size's own ratio: 1280 x 1024 gives 1.25. Without a size the
    // aspect stays 0.
    default:
        // Without a chosen size video start-up derives it from the desktop.
        if (settings.width != 0) {
            settings.aspect =
                static_cast<float>(settings.width) / static_cast<float>(settings.height);
        }
        break;
    }
    // Any renderer option but 0 turns on shaders.
    if (state->controls[CONTROL_RENDERER].value != 0) settings.flags |= PLAYER_SHADERS;
    for (size_t i = 0; i < sizeof CHECK_BOXES; ++i) {
        if (state->controls[CHECK_BOXES[i]].value == 1) settings.flags |= CHECK_BOX_FLAGS[i];
    }
    return settings;
}
