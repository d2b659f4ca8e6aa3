// The launcher's event handling on any sequence of input events (code and
// pointer position, five bytes each): presses, drags and releases anywhere,
// including off the window and with codes no poll produces. Every picture is
// exactly its control's size, so drawing outside one is caught; after each
// event the controls hold valid values and the settings a valid choice.
#include <cstdint>
#include <cstring>
#include <vector>

#include "launcher/launcher_state.h"

namespace {

std::vector<uint8_t> picture(LauncherControlIndex index) {
    const LauncherControlLayout& layout = LAUNCHER_LAYOUT[index];
    return std::vector<uint8_t>(size_t(layout.width) * size_t(layout.height), 200);
}

int16_t read16(const uint8_t* bytes) { return int16_t(uint16_t(bytes[0] | (bytes[1] << 8))); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> resolution = picture(CONTROL_RESOLUTION);
    const std::vector<uint8_t> aspect = picture(CONTROL_ASPECT);
    const std::vector<uint8_t> renderer = picture(CONTROL_RENDERER);
    const std::vector<uint8_t> check = picture(CONTROL_FULLSCREEN);
    const std::vector<uint8_t> pressed = picture(CONTROL_START);
    const LauncherImages images{resolution.data(), aspect.data(), renderer.data(), check.data(), pressed.data()};
    std::vector<uint8_t> screen(LAUNCHER_SCREEN_BYTES);
    const std::vector<uint8_t> background(LAUNCHER_SCREEN_BYTES, 60);

    LauncherState state{};
    state.screen = screen.data();
    state.background = background.data();
    launcher_controls_init(state.controls, &images);
    (void)launcher_state_event(&state, InputEvent{EVENT_COMPOSE, 0, 0});

    constexpr size_t EVENT_BYTES = 5;
    for (size_t at = 0; at + EVENT_BYTES <= size; at += EVENT_BYTES) {
        const InputEvent event{uint8_t(data[at] % 8), read16(data + at + 1), read16(data + at + 3)};
        const LauncherAction action = launcher_state_event(&state, event);
        if (action < LAUNCHER_IDLE || action > LAUNCHER_QUIT) __builtin_trap();
        for (int i = 0; i < LAUNCHER_CONTROL_COUNT; ++i) {
            const LauncherControl& control = state.controls[i];
            if (control.option_count ? control.value >= control.option_count : control.value > 1) __builtin_trap();
        }
        const PlayerSettings settings = launcher_state_settings(&state);
        if ((settings.width == 0) != (settings.height == 0)) __builtin_trap();
        if (action == LAUNCHER_QUIT || action == LAUNCHER_START) break;   // the launcher is over
    }
    return 0;
}
