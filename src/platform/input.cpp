// Input polling and the audio unpause switch. Depends on SDL2 (events,
// keyboard and mouse state, audio).
#include "platform/input.h"

#include <SDL.h>

namespace {
constexpr int PEEKED_KEY_EVENTS = 64;
bool quit_requested = false;
}  // namespace

InputEvent poll_input() {
    InputEvent result{EVENT_NONE, 0, 0};
    if (quit_requested) {
        result.code = EVENT_QUIT;
        return result;
    }
    SDL_Event event;
    if (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            result.code = EVENT_QUIT;
            return result;
        case SDL_MOUSEBUTTONUP:
            // The current pointer position, not the event's own coordinates.
            result.code = EVENT_BUTTON_RELEASED;
            SDL_GetMouseState(&result.x, &result.y);
            return result;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
                result.code = EVENT_EXPOSED;
                return result;
            }
            break;
        default:
            break;   // dropped; the state test decides
        }
    }
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    if (keys[SDL_SCANCODE_ESCAPE]) {
        result.code = EVENT_QUIT;
        return result;
    }
    uint32_t buttons = SDL_GetMouseState(&result.x, &result.y);
    if (buttons & SDL_BUTTON_LMASK) result.code = EVENT_BUTTON_HELD;
    return result;
}

bool input_quit_requested() {
    if (quit_requested) return true;
    SDL_PumpEvents();
    SDL_Event events[PEEKED_KEY_EVENTS];
    if (SDL_PeepEvents(events, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0) quit_requested = true;
    // A press released again within the frame is seen in the queue, a held key in the state.
    const int keys = SDL_PeepEvents(events, PEEKED_KEY_EVENTS, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYDOWN);
    for (int i = 0; i < keys; ++i)
        if (events[i].key.keysym.scancode == SDL_SCANCODE_ESCAPE) quit_requested = true;
    if (SDL_GetKeyboardState(nullptr)[SDL_SCANCODE_ESCAPE]) quit_requested = true;
    return quit_requested;
}

void audio_unpause() {
    SDL_PauseAudio(0);
}
