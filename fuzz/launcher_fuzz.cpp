// The launcher's event handling on any sequence of input events (code and
// pointer position, five bytes each): presses, drags and releases anywhere,
// including off the window and with codes no poll produces. After each event
// the controls hold valid values and the settings a valid choice. Every
// picture is exactly its control's size, so drawing outside one is caught:
// the events go through launcher_state_update, and a composition it asks for
// is drawn when the controls show a combination not drawn before in this
// process (drawing depends on nothing else, so a repeat would test nothing
// new and cost most of the time). The buffers are made once.
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "launcher/launcher_state.h"

namespace {

std::vector<uint8_t> picture(LauncherControlIndex index) {
    const LauncherControlLayout& layout = LAUNCHER_LAYOUT[index];
    return std::vector<uint8_t>(size_t(layout.width) * size_t(layout.height), 200);
}

int16_t read16(const uint8_t* bytes) { return int16_t(uint16_t(bytes[0] | (bytes[1] << 8))); }

struct Pictures {
    std::vector<uint8_t> resolution = picture(CONTROL_RESOLUTION);
    std::vector<uint8_t> aspect = picture(CONTROL_ASPECT);
    std::vector<uint8_t> renderer = picture(CONTROL_RENDERER);
    std::vector<uint8_t> check = picture(CONTROL_FULLSCREEN);
    std::vector<uint8_t> pressed = picture(CONTROL_START);
    std::vector<uint8_t> screen = std::vector<uint8_t>(LAUNCHER_SCREEN_BYTES);
    std::vector<uint8_t> background = std::vector<uint8_t>(LAUNCHER_SCREEN_BYTES, 60);
    LauncherImages images{resolution.data(), aspect.data(), renderer.data(), check.data(), pressed.data()};
};

// The controls' values, which are all a composition depends on.
uint64_t shown(const LauncherState& state) {
    uint64_t key = 0;
    for (const LauncherControl& control : state.controls) key = key << 8 | control.value;
    return key;
}

void compose_if_new(LauncherState* state) {
    static std::set<uint64_t> drawn;
    if (drawn.insert(shown(*state)).second) launcher_compose(state);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Pictures pictures;
    LauncherState state{};
    state.screen = pictures.screen.data();
    state.background = pictures.background.data();
    launcher_controls_init(state.controls, &pictures.images);
    bool recompose = false;
    if (launcher_state_update(&state, InputEvent{EVENT_COMPOSE, 0, 0}, &recompose) != LAUNCHER_PRESENT || !recompose)
        __builtin_trap();
    compose_if_new(&state);

    constexpr size_t EVENT_BYTES = 5;
    for (size_t at = 0; at + EVENT_BYTES <= size; at += EVENT_BYTES) {
        const InputEvent event{uint8_t(data[at] % 8), read16(data + at + 1), read16(data + at + 3)};
        const LauncherAction action = launcher_state_update(&state, event, &recompose);
        if (action < LAUNCHER_IDLE || action > LAUNCHER_QUIT) __builtin_trap();
        if (recompose && action != LAUNCHER_PRESENT) __builtin_trap();   // a new picture is presented
        for (int i = 0; i < LAUNCHER_CONTROL_COUNT; ++i) {
            const LauncherControl& control = state.controls[i];
            if (control.option_count ? control.value >= control.option_count : control.value > 1) __builtin_trap();
        }
        if (recompose) compose_if_new(&state);
        const PlayerSettings settings = launcher_state_settings(&state);
        if ((settings.width == 0) != (settings.height == 0)) __builtin_trap();
        if (action == LAUNCHER_QUIT || action == LAUNCHER_START) break;   // the launcher is over
    }
    return 0;
}
