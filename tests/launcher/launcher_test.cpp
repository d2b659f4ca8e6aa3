// The launcher without a window: event handling and settings over tables of
// cases, the software drawing against its formulas on small known pictures,
// and the embedded artwork (decodable, right sizes, captions where their
// controls answer).
#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/launcher.h"
#include "launcher/launcher_art.h"
#include "launcher/launcher_state.h"

namespace {

// Checks the launcher without a window, mostly through hand-built LauncherState values that draw
// into vectors each test owns. Tables of event steps drive launcher_state_event and
// launcher_state_update side by side, comparing the action, whether a composition happened and the
// final control values. Tables of control values go through launcher_state_settings into a size,
// an aspect bit pattern and a flags byte, where UNTOUCHED_FLAGS is the byte expected from the
// initial values. Masking and control drawing are compared with hand-worked pixel arithmetic, and
// the embedded images are decoded with stb_image and compared with LAUNCHER_LAYOUT. Only the last
// test goes through launcher_load_art, launcher_handle_event, launcher_settings and
// launcher_free_art.
constexpr uint8_t UNTOUCHED_FLAGS =
    PLAYER_SHADERS | PLAYER_FULLSCREEN | PLAYER_ANTIALIAS | PLAYER_MUSIC | PLAYER_VBO;
constexpr uint8_t SCREEN_SENTINEL = 0xAB;   // background is 0, so a composition overwrites it

// A launcher on a black background whose control images are plain grey.
struct TestLauncher {
    std::vector<uint8_t> screen = std::vector<uint8_t>(LAUNCHER_SCREEN_BYTES, 0);
    std::vector<uint8_t> background = std::vector<uint8_t>(LAUNCHER_SCREEN_BYTES, 0);
    // Sized 245 x 60 like the pressed-button art, the largest control image in ART_CASES. Every
    // control reads from this one buffer. A value of 100 makes each drawn control add 70 (100 *
    // 0.7), which the composition test expects.
    std::vector<uint8_t> grey = std::vector<uint8_t>(size_t{245} * 60, 100);
    LauncherState state{};

    TestLauncher() {
        // All five control image slots point at the same grey buffer.
        const LauncherImages images{grey.data(), grey.data(), grey.data(), grey.data(), grey.data()};
        state.screen = screen.data();
        state.background = background.data();
        // After this the controls hold their initial values: resolution 0, aspect 0, renderer 1,
        // the four switches 1 and start 0. These are the values the untouched rows of both tables
        // expect.
        launcher_controls_init(state.controls, &images);
    }
    uint8_t value(LauncherControlIndex index) const { return state.controls[index].value; }
};

InputEvent held(int32_t x, int32_t y) {
    return {EVENT_BUTTON_HELD, x, y};
}
InputEvent released(int32_t x = 0, int32_t y = 0) {
    return {EVENT_BUTTON_RELEASED, x, y};
}
// Builds an event that carries only a type, at (0, 0), for events whose position is not looked at.
InputEvent code(uint8_t c) {
    return {c, 0, 0};
}

// ---- launcher_handle_event -------------------------------------------------

struct Step {
    InputEvent event;
    LauncherAction action;
    // True when the step should redraw the screen through launcher_state_event, and set recompose
    // through launcher_state_update.
    bool composes;
};

struct EventCase {
    const char* name;
    // Applied in order to a fresh launcher.
    std::vector<Step> steps;
    // Final values: resolution, aspect, renderer, full screen, antialias, music, vbo, start.
    uint8_t values[LAUNCHER_CONTROL_COUNT];
};

// Inside the music box. The cases below show its far corner answering at (298, 90) and x 299
// missing.
constexpr InputEvent ON_MUSIC = {EVENT_BUTTON_HELD, 290, 80};
// Inside the start button, whose far corner (442, 248) still answers.
constexpr InputEvent ON_START = {EVENT_BUTTON_HELD, 300, 210};
constexpr InputEvent OFF_START = {EVENT_BUTTON_HELD, 300, 260};   // between start and renderer

// A held event toggles a box once per press; further held events before a release are idle. Start
// shows its frame (value 1) on press, and a release starts only if the pointer has not been
// dragged off. A selector picks the option under the pointer and is idle when that option is
// already chosen or the pointer lies outside the list.
const EventCase EVENT_CASES[] = {
    {"first picture composes", {{code(EVENT_COMPOSE), LAUNCHER_PRESENT, true}}, {0, 0, 1, 1, 1, 1, 1, 0}},
    {"exposed re-presents without composing", {{code(EVENT_EXPOSED), LAUNCHER_PRESENT, false}},
     {0, 0, 1, 1, 1, 1, 1, 0}},
    {"quit", {{code(EVENT_QUIT), LAUNCHER_QUIT, false}}, {0, 0, 1, 1, 1, 1, 1, 0}},
    {"nothing happening", {{code(EVENT_NONE), LAUNCHER_IDLE, false}}, {0, 0, 1, 1, 1, 1, 1, 0}},
    {"music box toggles once per press, not while held",
     {{ON_MUSIC, LAUNCHER_PRESENT, true}, {ON_MUSIC, LAUNCHER_IDLE, false}, {ON_MUSIC, LAUNCHER_IDLE, false}},
     {0, 0, 1, 1, 1, 0, 1, 0}},
    {"a second press toggles the music box back",
     {{ON_MUSIC, LAUNCHER_PRESENT, true}, {released(), LAUNCHER_IDLE, false}, {ON_MUSIC, LAUNCHER_PRESENT, true}},
     {0, 0, 1, 1, 1, 1, 1, 0}},
    {"box answers on both far edges", {{held(298, 90), LAUNCHER_PRESENT, true}}, {0, 0, 1, 1, 1, 0, 1, 0}},
    {"one pixel past the box misses", {{held(299, 80), LAUNCHER_IDLE, false}}, {0, 0, 1, 1, 1, 1, 1, 0}},
    {"full screen and buffer-object boxes",
     {{held(282, 13), LAUNCHER_PRESENT, true}, {released(), LAUNCHER_IDLE, false},
      {held(283, 106), LAUNCHER_PRESENT, true}},
     {0, 0, 1, 0, 1, 1, 0, 0}},
    {"pressing start shows the frame", {{ON_START, LAUNCHER_PRESENT, true}, {ON_START, LAUNCHER_IDLE, false}},
     {0, 0, 1, 1, 1, 1, 1, 1}},
    {"dragging off start removes the frame and the release does not start",
     {{ON_START, LAUNCHER_PRESENT, true}, {OFF_START, LAUNCHER_PRESENT, true}, {released(), LAUNCHER_IDLE, false}},
     {0, 0, 1, 1, 1, 1, 1, 0}},
    {"dragging back onto start does not press it again",
     {{ON_START, LAUNCHER_PRESENT, true}, {OFF_START, LAUNCHER_PRESENT, true}, {ON_START, LAUNCHER_IDLE, false},
      {released(300, 210), LAUNCHER_IDLE, false}},
     {0, 0, 1, 1, 1, 1, 1, 0}},
    {"press and release inside starts",
     {{ON_START, LAUNCHER_PRESENT, true}, {ON_START, LAUNCHER_IDLE, false}, {released(300, 210), LAUNCHER_START, false}},
     {0, 0, 1, 1, 1, 1, 1, 1}},
    {"a release before any held event off the button still starts",
     {{ON_START, LAUNCHER_PRESENT, true}, {released(5, 5), LAUNCHER_START, false}},
     {0, 0, 1, 1, 1, 1, 1, 1}},
    {"start corners answer", {{held(442, 248), LAUNCHER_PRESENT, true}}, {0, 0, 1, 1, 1, 1, 1, 1}},
    {"held on the selected option changes nothing", {{held(10, 30), LAUNCHER_IDLE, false}},
     {0, 0, 1, 1, 1, 1, 1, 0}},
    {"(10, 35) chooses the second resolution", {{held(10, 35), LAUNCHER_PRESENT, true}},
     {1, 0, 1, 1, 1, 1, 1, 0}},
    {"(10, 30) chooses the first resolution, (10, 8) nothing",
     {{held(10, 35), LAUNCHER_PRESENT, true}, {held(10, 30), LAUNCHER_PRESENT, true},
      {held(10, 35), LAUNCHER_PRESENT, true}, {held(10, 8), LAUNCHER_IDLE, false}},
     {1, 0, 1, 1, 1, 1, 1, 0}},
    {"dragging down the list steps through the options, one composition per change",
     {{held(10, 35), LAUNCHER_PRESENT, true}, {held(10, 40), LAUNCHER_IDLE, false},
      {held(10, 70), LAUNCHER_PRESENT, true}, {held(10, 90), LAUNCHER_IDLE, false},
      {held(10, 97), LAUNCHER_PRESENT, true}},
     {3, 0, 1, 1, 1, 1, 1, 0}},
    {"selector corners: right edge and bottom row answer",
     {{held(169, 375), LAUNCHER_PRESENT, true}, {held(170, 200), LAUNCHER_IDLE, false},
      {held(100, 376), LAUNCHER_IDLE, false}},
     {11, 0, 1, 1, 1, 1, 1, 0}},
    {"aspect: exactly on an option's top row keeps the one above",
     {{held(190, 38), LAUNCHER_IDLE, false}, {held(190, 39), LAUNCHER_PRESENT, true},
      {held(263, 128), LAUNCHER_PRESENT, true}},
     {0, 3, 1, 1, 1, 1, 1, 0}},
    {"renderer: texture combiners then back to shaders",
     {{held(210, 330), LAUNCHER_PRESENT, true}, {held(436, 347), LAUNCHER_PRESENT, true}},
     {0, 0, 1, 1, 1, 1, 1, 0}},
    {"a drag from a box onto a selector follows the selector",
     {{ON_MUSIC, LAUNCHER_PRESENT, true}, {held(190, 70), LAUNCHER_PRESENT, true}},
     {0, 2, 1, 1, 1, 0, 1, 0}},
};

// launcher_state_event, and launcher_state_update on a second launcher: the
// same actions and values, the composition asked for instead of drawn.
TEST(LauncherHandleEvent, ClicksAndDragsActOnBoxesListsAndStart) {
    // Each case gets two fresh launchers, so no values carry over from one case to the next.
    for (const EventCase& c : EVENT_CASES) {
        SCOPED_TRACE(c.name);
        TestLauncher launcher, updated;
        // Set once only: launcher_state_update must never draw, so this byte has to survive every
        // step.
        updated.screen[0] = SCREEN_SENTINEL;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const Step& step = c.steps[i];
            // Reset before each step, so a changed byte means this step composed. The background
            // is zero and no control covers (0, 0), so a composition always overwrites the
            // sentinel.
            launcher.screen[0] = SCREEN_SENTINEL;
            EXPECT_EQ(launcher_state_event(&launcher.state, step.event), step.action);
            EXPECT_EQ(launcher.screen[0] != SCREEN_SENTINEL, step.composes);
            // Starts at the opposite of the expected answer, so the check after the call passes
            // only if launcher_state_update writes recompose whichever way it goes.
            bool recompose = !step.composes;
            EXPECT_EQ(launcher_state_update(&updated.state, step.event, &recompose), step.action);
            EXPECT_EQ(recompose, step.composes);
            EXPECT_EQ(updated.screen[0], SCREEN_SENTINEL);   // nothing drawn
        }
        for (int i = 0; i < LAUNCHER_CONTROL_COUNT; ++i) {
            // Both launchers must end with identical values, proving the two entry points keep the
            // same state.
            EXPECT_EQ(launcher.value(LauncherControlIndex(i)), c.values[i]) << "control " << i;
            EXPECT_EQ(updated.value(LauncherControlIndex(i)), c.values[i]) << "control " << i;
        }
    }
}

// With a null screen, every event type answers LAUNCHER_NO_SCREEN. launcher_state_update also
// clears a recompose flag that starts true.
TEST(LauncherHandleEvent, NoScreenAnswersZero) {
    TestLauncher launcher;
    launcher.state.screen = nullptr;
    for (uint8_t c : {EVENT_COMPOSE, EVENT_BUTTON_HELD, EVENT_BUTTON_RELEASED, EVENT_QUIT, EVENT_EXPOSED,
                      EVENT_NONE}) {
        EXPECT_EQ(launcher_state_event(&launcher.state, code(c)), LAUNCHER_NO_SCREEN);
        bool recompose = true;
        EXPECT_EQ(launcher_state_update(&launcher.state, code(c), &recompose), LAUNCHER_NO_SCREEN);
        EXPECT_FALSE(recompose);
    }
}

// ---- launcher_settings -----------------------------------------------------

struct SettingsCase {
    const char* name;
    uint8_t resolution, aspect, renderer, fullscreen, antialias, music, vbo;
    uint32_t width, height;
    uint32_t aspect_bits;
    uint8_t flags;
};

// Resolution 0 with aspect 0 gives zero width, height and aspect bits. With a resolution and
// aspect 0, the aspect is derived from the size, for example 1280 / 1024 = 1.25. A nonzero aspect
// gives the same bits whatever the size: 1280x720 with aspect 3 matches 1440x900 derived. Each
// single-switch row expects its own flags byte, and everything off gives 0.
const SettingsCase SETTINGS_CASES[] = {
    {"untouched", 0, 0, 1, 1, 1, 1, 1, 0, 0, 0x00000000, UNTOUCHED_FLAGS},
    {"1280x1024 with AUTO", 5, 0, 1, 1, 1, 1, 1, 1280, 1024, std::bit_cast<uint32_t>(1.25f), UNTOUCHED_FLAGS},
    {"640x480 with AUTO", 1, 0, 1, 1, 1, 1, 1, 640, 480, 0x3FAAAAAB, UNTOUCHED_FLAGS},
    {"3840x2160 with AUTO", 11, 0, 1, 1, 1, 1, 1, 3840, 2160, 0x3FE38E39, UNTOUCHED_FLAGS},
    {"1600x1200", 8, 0, 1, 1, 1, 1, 1, 1600, 1200, 0x3FAAAAAB, UNTOUCHED_FLAGS},
    {"1440x900", 6, 0, 1, 1, 1, 1, 1, 1440, 900, 0x3FCCCCCD, UNTOUCHED_FLAGS},
    {"desktop size with 4:3", 0, 1, 1, 1, 1, 1, 1, 0, 0, 0x3FAAAAAB, UNTOUCHED_FLAGS},
    {"desktop size with 16:9", 0, 2, 1, 1, 1, 1, 1, 0, 0, 0x3FE38E39, UNTOUCHED_FLAGS},
    {"1280x720 with 16:10", 4, 3, 1, 1, 1, 1, 1, 1280, 720, 0x3FCCCCCD, UNTOUCHED_FLAGS},
    {"texture combiners", 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0x1E},
    {"windowed", 0, 0, 1, 0, 1, 1, 1, 0, 0, 0, 0x1D},
    {"no antialiasing", 0, 0, 1, 1, 0, 1, 1, 0, 0, 0, 0x1B},
    {"no music", 0, 0, 1, 1, 1, 0, 1, 0, 0, 0, 0x17},
    {"no buffer objects", 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0x0F},
    {"everything off", 2, 0, 0, 0, 0, 0, 0, 800, 600, 0x3FAAAAAB, 0x00},
};

TEST(LauncherSettings, ControlValuesBecomeSizeAspectAndPlayerFlags) {
    for (const SettingsCase& c : SETTINGS_CASES) {
        SCOPED_TRACE(c.name);
        TestLauncher launcher;
        const uint8_t values[] = {c.resolution, c.aspect, c.renderer, c.fullscreen, c.antialias, c.music, c.vbo};
        // The loop runs over the seven values (`sizeof` counts uint8_t bytes) and writes them into
        // the first seven controls in table order; start keeps 0.
        for (size_t i = 0; i < sizeof values; ++i) launcher.state.controls[i].value = values[i];
        const PlayerSettings settings = launcher_state_settings(&launcher.state);
        EXPECT_EQ(settings.width, c.width);
        EXPECT_EQ(settings.height, c.height);
        // Compared by bit pattern, so every float is checked exactly, including the zero of the
        // untouched case.
        EXPECT_EQ(std::bit_cast<uint32_t>(settings.aspect), c.aspect_bits);
        EXPECT_EQ(settings.flags, c.flags);
    }
}

// ---- drawing ---------------------------------------------------------------

TEST(LauncherDrawing, MasksDarkenThenAddWithClamping) {
    // Per pixel: one RGB triple, its multiply and add bytes, the expected triple.
    std::vector<uint8_t> rgb = {200, 255, 3, 200, 10, 0, 9, 9, 9, 255, 255, 255};
    // One multiply and one add byte per pixel, applied alike to all three channels. Each channel
    // becomes min(255, channel * multiply / 256 truncated + add).
    const uint8_t multiply[] = {128, 255, 85, 255};
    const uint8_t add[] = {0, 100, 7, 0};
    // The last argument is the pixel count, four triples here.
    launcher_apply_masks(rgb.data(), multiply, add, 4);
    const std::vector<uint8_t> expected = {100, 127, 1,  // 200*128/256, 255*128/256 = 127.5, 3*128/256 = 1.5
                                           255, 109, 100,  // 199+100 clamps; 9+100; 0+100
                                           9, 9, 9,        // 2.98 truncates to 2, plus 7
                                           254, 254, 254};  // 255*255/256 = 254.0039
    EXPECT_EQ(rgb, expected);
}

TEST(LauncherDrawing, ControlAddsSevenTenthsOfItsImageWithoutClipping) {
    // A 4 x 4 screen; a 2 x 2 control at (1, 0) drawn one row below its y.
    constexpr int W = 4, H = 4, PITCH = W * 3;
    // Every byte starts at 50, so any pixel the control touches shows a change from 50.
    std::vector<uint8_t> screen(size_t{PITCH} * H, 50);
    const uint8_t image[] = {100, 255, 1, 200};
    const LauncherControl control{image, 1, 0, 2, 2, 0, 0, nullptr};
    screen[(1 * W + 2) * 3 + 1] = 100;   // under the 255: clamps
    screen[(2 * W + 1) * 3 + 2] = 0;     // under the 1: 0.7 truncates away
    launcher_draw_control(screen.data(), PITCH, &control, 1);
    // Reads channel c of pixel (x, y) from packed RGB rows of W * 3 bytes.
    auto at = [&](int x, int y, int c) { return int(screen[size_t(y * W + x) * 3 + c]); };
    EXPECT_EQ(at(1, 1, 0), 120);   // 70 + 50
    EXPECT_EQ(at(2, 1, 0), 228);   // 178.5 + 50
    EXPECT_EQ(at(2, 1, 1), 255);   // 178.5 + 100
    EXPECT_EQ(at(1, 2, 0), 50);
    EXPECT_EQ(at(1, 2, 2), 0);
    EXPECT_EQ(at(2, 2, 0), 190);   // 140 + 50
    // Outside the control nothing changes.
    EXPECT_EQ(at(0, 1, 0), 50);
    EXPECT_EQ(at(3, 2, 0), 50);
    EXPECT_EQ(at(1, 0, 0), 50);
    EXPECT_EQ(at(1, 3, 0), 50);
}

TEST(LauncherDrawing, CompositionDrawsWhatIsOnAndStartsFromTheBackground) {
    TestLauncher launcher;
    // A repeating 0..6 pattern, so a copy of the background is distinguishable from a zeroed or
    // leftover screen.
    for (size_t i = 0; i < LAUNCHER_SCREEN_BYTES; ++i) launcher.background[i] = uint8_t(i % 7);
    // Kept to check that composing never writes into the background.
    const std::vector<uint8_t> background = launcher.background;
    launcher.state.controls[CONTROL_MUSIC].value = 0;
    launcher.state.controls[CONTROL_ASPECT].value = 2;
    launcher_compose(&launcher.state);
    // Each composition restarts from the background, so drawn pixels exceed it by exactly 70, not
    // 140.
    launcher_compose(&launcher.state);   // composing twice adds nothing twice

    // Byte offset of pixel (x, y) in a screen of LAUNCHER_PITCH bytes per row.
    auto pixel = [&](int x, int y) { return size_t(y) * LAUNCHER_PITCH + size_t(x) * 3; };
    auto expect_added = [&](int x, int y, bool drawn) {
        const size_t at = pixel(x, y);
        EXPECT_EQ(launcher.screen[at], background[at] + (drawn ? 70 : 0)) << x << ", " << y;
    };
    // The resolution option at y 8 is drawn. y 37 is not, since the highlight is 29 rows tall (8 +
    // 29 = 37).
    expect_added(8, 8, true);             // resolution option 0
    expect_added(8, 37, false);           // just below it
    // Aspect value 2 draws its option 61 rows below the selector top, and nothing is drawn at the
    // top.
    expect_added(182, 8 + 61, true);      // aspect option 2
    expect_added(182, 8, false);
    expect_added(206, 315 + 31, true);    // renderer option 1
    expect_added(206, 315, false);
    // Switches still at their initial value 1 are drawn; music, set to 0, is not.
    expect_added(282, 13, true);          // full-screen box on
    expect_added(283, 75, false);         // music box off
    expect_added(300, 210, false);        // start not pressed
    expect_added(0, 0, false);
    // The composition left the background buffer as it was.
    EXPECT_EQ(launcher.background, background);
}

TEST(LauncherDrawing, PicturesThatDidNotDecodeDrawNothing) {
    TestLauncher launcher;
    const LauncherImages none{};
    // With every image pointer null, the controls keep their places but have nothing to draw.
    launcher_controls_init(launcher.state.controls, &none);
    launcher.state.background = nullptr;
    launcher.screen.assign(LAUNCHER_SCREEN_BYTES, SCREEN_SENTINEL);
    launcher.state.screen = launcher.screen.data();
    // A press on start still changes state and asks for presentation.
    EXPECT_EQ(launcher_state_event(&launcher.state, held(300, 210)), LAUNCHER_PRESENT);
    // Without a background the screen is cleared to zero, and with null images nothing is added,
    // so the sentinel is gone everywhere.
    EXPECT_EQ(launcher.screen, std::vector<uint8_t>(LAUNCHER_SCREEN_BYTES, 0));
    EXPECT_EQ(launcher.value(CONTROL_START), 1);
}

// ---- the embedded artwork --------------------------------------------------

struct ArtCase {
    const char* name;
    const EmbeddedFile* file;
    int width, height, channels;
};

// Widths, heights and stb channel counts each file must decode to; the three full-screen images
// are 460 x 384.
const ArtCase ART_CASES[] = {
    {"background", &launcher_art_background_jpg, 460, 384, 3},
    {"multiply mask", &launcher_art_multiply_mask_png, 460, 384, 1},
    {"add mask", &launcher_art_add_mask_png, 460, 384, 1},
    {"resolution highlight", &launcher_art_resolution_highlight_png, 161, 29, 1},
    {"aspect highlight", &launcher_art_aspect_highlight_png, 81, 28, 1},
    {"renderer highlight", &launcher_art_renderer_highlight_png, 230, 29, 1},
    {"check mark", &launcher_art_check_mark_png, 15, 15, 1},
    {"pressed button", &launcher_art_pressed_button_png, 245, 60, 1},
};

struct Decoded {
    int width = 0, height = 0, channels = 0;
    std::vector<uint8_t> pixels;
};

// Asking for 0 channels keeps the file's own channel count. On failure the pixels stay empty and
// the sizes stay 0. The pixels are copied into the vector so stb's buffer can be freed at once.
Decoded decode(const EmbeddedFile& file) {
    Decoded d;
    uint8_t* pixels =
        stbi_load_from_memory(file.data, int(file.size), &d.width, &d.height, &d.channels, 0);
    if (pixels) {
        d.pixels.assign(pixels, pixels + size_t(d.width) * d.height * d.channels);
        stbi_image_free(pixels);
    }
    return d;
}

TEST(LauncherArt, EveryImageDecodesWithItsSizeAndChannels) {
    for (const ArtCase& c : ART_CASES) {
        SCOPED_TRACE(c.name);
        const Decoded d = decode(*c.file);
        // An empty result means decoding failed; stbi_failure_reason tells why.
        ASSERT_FALSE(d.pixels.empty()) << stbi_failure_reason();
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
        EXPECT_EQ(d.channels, c.channels);
    }
    // The backdrop is a progressive JPEG: its frame header is SOF2.
    const std::string jpeg(reinterpret_cast<const char*>(launcher_art_background_jpg.data),
                           launcher_art_background_jpg.size);
    // Searches the whole file for the two-byte marker.
    EXPECT_NE(jpeg.find("\xFF\xC2"), std::string::npos);
}

struct Area {
    std::string name;
    int x0, y0, x1, y1;   // inclusive
};

// Where captions may be: every option of the selectors, the row of each switch
// (its circle and the caption after it) and the start button.
std::vector<Area> caption_areas() {
    std::vector<Area> areas;
    for (LauncherControlIndex index : {CONTROL_RESOLUTION, CONTROL_ASPECT, CONTROL_RENDERER}) {
        const LauncherControlLayout& s = LAUNCHER_LAYOUT[index];
        for (int i = 0; i < s.option_count; ++i) {
            const int top = s.y + s.option_offsets[i];
            areas.push_back({"selector " + std::to_string(index) + " option " + std::to_string(i), s.x, top,
                             s.x + s.width - 1, top + s.height - 1});
        }
    }
    for (LauncherControlIndex index : {CONTROL_FULLSCREEN, CONTROL_ANTIALIAS, CONTROL_MUSIC, CONTROL_VBO}) {
        const LauncherControlLayout& b = LAUNCHER_LAYOUT[index];
        areas.push_back({"switch " + std::to_string(index), b.x - 4, b.y - 4, LAUNCHER_WIDTH - 1,
                         b.y + b.height + 4});
    }
    const LauncherControlLayout& start = LAUNCHER_LAYOUT[CONTROL_START];
    areas.push_back({"start", start.x, start.y, start.x + start.width, start.y + start.height});
    return areas;
}

TEST(LauncherArt, CaptionsLieWhereTheirControlsAnswer) {
    const Decoded add = decode(launcher_art_add_mask_png);
    // The add mask has one byte per pixel, so its size must equal the launcher's pixel count.
    ASSERT_EQ(add.pixels.size(), LAUNCHER_PIXELS);
    const std::vector<Area> areas = caption_areas();
    std::vector<int> bright(areas.size(), 0);
    int stray = 0;
    for (int y = 0; y < LAUNCHER_HEIGHT; ++y) {
        for (int x = 0; x < LAUNCHER_WIDTH; ++x) {
            const uint8_t v = add.pixels[size_t(y) * LAUNCHER_WIDTH + x];
            // Only nonzero add-mask pixels count as caption ink.
            if (v == 0) continue;
            bool inside = false;
            for (size_t a = 0; a < areas.size(); ++a) {
                const Area& area = areas[a];
                // Areas may overlap, and a pixel counts toward each area that holds it.
                if (x >= area.x0 && x <= area.x1 && y >= area.y0 && y <= area.y1) {
                    inside = true;
                    if (v >= 200) ++bright[a];
                }
            }
            // Ink outside every area is stray and fails the test.
            if (!inside) ++stray;
        }
    }
    EXPECT_EQ(stray, 0);
    // Every option, switch and the start button has a caption of its own.
    for (size_t a = 0; a < areas.size(); ++a) EXPECT_GE(bright[a], 20) << areas[a].name;
}

// The whole load: masks applied once to the decoded backdrop, controls drawn
// at their initial values by the first composition.
TEST(LauncherArt, LoadedArtComposesTheBackgroundAndInitialControls) {
    std::vector<uint8_t> screen(LAUNCHER_SCREEN_BYTES, 0);
    launcher_load_art(screen.data());
    // The first composition goes through the global entry point over the loaded art.
    ASSERT_EQ(launcher_handle_event({EVENT_COMPOSE, 0, 0}), LAUNCHER_PRESENT);
    // A freshly loaded launcher has its initial control values, so its flags are the untouched
    // ones.
    EXPECT_EQ(launcher_settings().flags, UNTOUCHED_FLAGS);

    const Decoded backdrop = decode(launcher_art_background_jpg);
    const Decoded multiply = decode(launcher_art_multiply_mask_png);
    const Decoded add = decode(launcher_art_add_mask_png);
    const Decoded check = decode(launcher_art_check_mark_png);
    ASSERT_FALSE(backdrop.pixels.empty() || multiply.pixels.empty() || add.pixels.empty() || check.pixels.empty());
    auto background_at = [&](size_t p, int c) {
        // Repeats the mask formula: backdrop times multiply over 256, truncated. For example, 200
        // * 128 / 256 = 100, before the add and the clamp.
        const int darkened = backdrop.pixels[p * 3 + c] * multiply.pixels[p] / 256;
        return std::min(255, darkened + add.pixels[p]);
    };
    // Away from every control the screen is the masked backdrop.
    for (int y : {2, 200, 381}) {
        for (int x : {2, 175, 270, 455}) {
            const size_t p = size_t(y) * LAUNCHER_WIDTH + x;
            for (int c = 0; c < 3; ++c) EXPECT_EQ(screen[p * 3 + c], background_at(p, c)) << x << ", " << y;
        }
    }
    // Inside the full-screen box the check mark is added on top.
    const LauncherControlLayout& box = LAUNCHER_LAYOUT[CONTROL_FULLSCREEN];
    for (int i = 0; i < box.height; ++i) {
        for (int j = 0; j < box.width; ++j) {
            const size_t p = size_t(box.y + i) * LAUNCHER_WIDTH + box.x + j;
            // Indexes the check mark with the box's width, and checks channel 0 only. The product
            // with 0.7 is a double, truncated when converted to int, as in the drawing test.
            const int expected = std::min(255, int(check.pixels[size_t(i) * box.width + j] * 0.7 + background_at(p, 0)));
            EXPECT_EQ(screen[p * 3], expected) << j << ", " << i;
        }
    }
    // After freeing, the global launcher has no screen, so a further composition is refused.
    launcher_free_art();
    EXPECT_EQ(launcher_handle_event({EVENT_COMPOSE, 0, 0}), LAUNCHER_NO_SCREEN);
}

}  // namespace
