// Input events: turns the window system's queue and input state into one of
// five codes, one call per launcher pass or playback frame. Also the switch
// that starts the (paused) audio device. Sits on SDL2.
#pragma once
#include <cstdint>

enum InputCode : uint8_t {
    EVENT_COMPOSE = 0,          // never polled; sent once to the launcher by main
    EVENT_BUTTON_HELD = 1,      // left mouse button is down (state)
    EVENT_BUTTON_RELEASED = 2,  // a button-up event of any button
    EVENT_QUIT = 3,             // window closed, or Escape held
    EVENT_EXPOSED = 4,          // window needs repainting
    EVENT_NONE = 5,
};

struct InputEvent {
    uint8_t code;
    int32_t x;   // pointer position where the code carries one, else 0
    int32_t y;
};

// Takes at most one queued event; never blocks.
InputEvent poll_input();
// True once the viewer has asked to quit: the window closed (or a termination
// signal SDL turned into a quit event) or Escape pressed. For the renderer,
// which asks during a frame that runs long so that a heavy frame cannot keep
// the viewer from leaving. Pumps the queue but leaves the events in it; from
// then on poll_input reports EVENT_QUIT.
bool input_quit_requested();
// Starts playback of the audio device, which music start-up opens paused.
void audio_unpause();
