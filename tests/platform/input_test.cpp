// poll_input against a real window on the test display. Pointer and button
// state come from the X server (driven with xdotool), queued events from
// SDL_PushEvent, so both halves of the poller are exercised.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "private_display.h"
#include "platform/input.h"
#include "temp_dir.h"

namespace {

constexpr int WINDOW_SIZE = 200;
constexpr int POINTER_X = 50;
constexpr int POINTER_Y = 60;
constexpr int SETTLE_TRIES = 200;
constexpr Uint32 SETTLE_STEP_MS = 10;
constexpr Uint32 QUIET_MS = 50;

bool xdotool(const std::string& args) {
    return run_command("xdotool " + args, nullptr) == 0;
}

void drain_events() {
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

// Pumps until SDL's view of the input state satisfies the test, or gives up.
template <typename Ready>
bool settle(Ready ready) {
    for (int i = 0; i < SETTLE_TRIES; ++i) {
        SDL_PumpEvents();
        if (ready()) return true;
        SDL_Delay(SETTLE_STEP_MS);
    }
    return false;
}

// SDL's X11 backend drops a button press that it handles within 10 ms of
// handling a focus-in: it takes it for the click that activated the window.
// A new window's focus-in can still be on its way when EXPOSED is seen; it is
// then handled in the same pump as the pointer's arrival, and a press that
// follows at once (xdotool needs only a few ms on a fast machine) is lost. So
// the window has settled only once it holds the keyboard focus and no window
// event has come for QUIET_MS.
bool settle_window(SDL_Window* window) {
    Uint32 quiet_since = SDL_GetTicks();
    for (int i = 0; i < SETTLE_TRIES; ++i) {
        SDL_PumpEvents();
        if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT) > 0) {
            SDL_FlushEvent(SDL_WINDOWEVENT);
            quiet_since = SDL_GetTicks();
        }
        if (SDL_GetKeyboardFocus() == window && SDL_GetTicks() - quiet_since >= QUIET_MS) return true;
        SDL_Delay(SETTLE_STEP_MS);
    }
    return false;
}

// Late X events (pointer crossings, focus) must not queue ahead of the pushed
// one, so every push starts from an empty queue.
void push_alone(SDL_Event* event) {
    drain_events();
    SDL_PushEvent(event);
}

void push_window_event(SDL_Window* window, Uint8 kind) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(window);
    event.window.event = kind;
    push_alone(&event);
}

void push_button_up(SDL_Window* window, Uint8 button, int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEBUTTONUP;
    event.button.windowID = SDL_GetWindowID(window);
    event.button.button = button;
    event.button.state = SDL_RELEASED;
    event.button.x = x;
    event.button.y = y;
    push_alone(&event);
}

void push_type(Uint32 type) {
    SDL_Event event{};
    event.type = type;
    push_alone(&event);
}

void push_key_down(SDL_Scancode scancode) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = scancode;
    push_alone(&event);
}

void expect_event(InputEvent event, uint8_t code, int32_t x, int32_t y) {
    EXPECT_EQ(event.code, code);
    EXPECT_EQ(event.x, x);
    EXPECT_EQ(event.y, y);
}

class PollInput : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        display = new PrivateDisplay;   // the pointer and keys are ours alone
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("poll_input test", 0, 0, WINDOW_SIZE, WINDOW_SIZE, SDL_WINDOW_SHOWN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        // Wait for the window to be mapped before moving the pointer into it.
        settle([] {
            SDL_Event event;
            while (SDL_PollEvent(&event)) {
                if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) return true;
            }
            return false;
        });
        int wx = 0, wy = 0;
        SDL_GetWindowPosition(window, &wx, &wy);
        ASSERT_TRUE(xdotool("mousemove " + std::to_string(wx + POINTER_X) + " " +
                            std::to_string(wy + POINTER_Y)));
        ASSERT_TRUE(settle([] {
            int x = 0, y = 0;
            SDL_GetMouseState(&x, &y);
            return SDL_GetMouseFocus() == window && x == POINTER_X && y == POINTER_Y;
        })) << "pointer never reached the test window";
        ASSERT_TRUE(settle_window(window)) << "the test window never settled";
    }
    static void TearDownTestSuite() {
        xdotool("mouseup 1");
        xdotool("keyup Escape");
        if (window) SDL_DestroyWindow(window);
        window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        delete display;
        display = nullptr;
    }
    void SetUp() override { drain_events(); }

    void hold_left_button() {
        ASSERT_TRUE(xdotool("mousedown 1"));
        ASSERT_TRUE(settle([] { return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0; }));
        drain_events();
    }
    void release_left_button() {
        xdotool("mouseup 1");
        settle([] { return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) == 0; });
        drain_events();
    }

    static SDL_Window* window;
    static PrivateDisplay* display;
};
SDL_Window* PollInput::window = nullptr;
PrivateDisplay* PollInput::display = nullptr;

TEST_F(PollInput, IdleGivesNoneWithPointerPosition) {
    expect_event(poll_input(), EVENT_NONE, POINTER_X, POINTER_Y);
}

TEST_F(PollInput, QueuedEventsOfInterestWin) {
    push_type(SDL_QUIT);
    expect_event(poll_input(), EVENT_QUIT, 0, 0);

    // Any button's release counts; the position is the pointer's, not the event's.
    push_button_up(window, SDL_BUTTON_RIGHT, 7, 8);
    expect_event(poll_input(), EVENT_BUTTON_RELEASED, POINTER_X, POINTER_Y);

    push_window_event(window, SDL_WINDOWEVENT_EXPOSED);
    expect_event(poll_input(), EVENT_EXPOSED, 0, 0);
}

TEST_F(PollInput, OneEventPerCall) {
    drain_events();
    SDL_Event exposed{};
    exposed.type = SDL_WINDOWEVENT;
    exposed.window.windowID = SDL_GetWindowID(window);
    exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
    SDL_PushEvent(&exposed);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_EQ(poll_input().code, EVENT_EXPOSED);
    EXPECT_EQ(poll_input().code, EVENT_QUIT);
    EXPECT_EQ(poll_input().code, EVENT_NONE);
}

TEST_F(PollInput, HeldLeftButtonIsStateNotEvent) {
    hold_left_button();
    expect_event(poll_input(), EVENT_BUTTON_HELD, POINTER_X, POINTER_Y);
    expect_event(poll_input(), EVENT_BUTTON_HELD, POINTER_X, POINTER_Y);

    // A quit beats the held button.
    push_type(SDL_QUIT);
    expect_event(poll_input(), EVENT_QUIT, 0, 0);

    // Other window events and key presses are dropped; the state test answers.
    push_window_event(window, SDL_WINDOWEVENT_FOCUS_GAINED);
    expect_event(poll_input(), EVENT_BUTTON_HELD, POINTER_X, POINTER_Y);
    push_key_down(SDL_SCANCODE_A);
    expect_event(poll_input(), EVENT_BUTTON_HELD, POINTER_X, POINTER_Y);

    release_left_button();
    expect_event(poll_input(), EVENT_NONE, POINTER_X, POINTER_Y);
}

TEST_F(PollInput, EscapeHeldQuitsEvenWithUnrelatedEventPending) {
    ASSERT_TRUE(xdotool("keydown Escape"));
    const bool seen = settle([] { return SDL_GetKeyboardState(nullptr)[SDL_SCANCODE_ESCAPE] != 0; });
    drain_events();
    if (seen) {
        push_key_down(SDL_SCANCODE_A);
        expect_event(poll_input(), EVENT_QUIT, 0, 0);
        expect_event(poll_input(), EVENT_QUIT, 0, 0);
    }
    xdotool("keyup Escape");
    settle([] { return SDL_GetKeyboardState(nullptr)[SDL_SCANCODE_ESCAPE] == 0; });
    drain_events();
    ASSERT_TRUE(seen) << "the Escape key never reached the test window";
    expect_event(poll_input(), EVENT_NONE, POINTER_X, POINTER_Y);
}

}  // namespace
