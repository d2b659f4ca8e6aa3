// Input polling and the audio unpause switch. Depends on SDL2 (events,
// keyboard and mouse state, audio).
#include "platform/input.h"

#include <SDL.h>

InputEvent poll_input() {
    InputEvent result{EVENT_NONE, 0, 0};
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

void audio_unpause() {
    SDL_PauseAudio(0);
}
