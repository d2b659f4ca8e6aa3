// The preview's overlay: a few lines of text drawn with plain OpenGL over
// the demo's frame, in a tiny built-in 3 x 5 pixel font (made in code as one
// texture; lower case is shown in capitals). Text lives in fixed buffers so
// that drawing allocates nothing. Depends on OpenGL (platform/gl.h).
#pragma once
#include <cstdint>

constexpr uint32_t OVERLAY_LINES = 32;
constexpr uint32_t OVERLAY_LINE_CHARS = 128;

enum OverlayColour : uint8_t { OVERLAY_WHITE = 0, OVERLAY_GREY = 1, OVERLAY_YELLOW = 2, OVERLAY_RED = 3 };

struct OverlayText {
    char lines[OVERLAY_LINES][OVERLAY_LINE_CHARS];
    uint8_t colours[OVERLAY_LINES];
    uint32_t count;
};

// Starts a new set of lines.
void overlay_clear(OverlayText* text);
// Adds a line (cut to fit); nothing when the overlay is full.
void overlay_add(OverlayText* text, OverlayColour colour, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Adds `message` wrapped at `columns` characters, each line in `colour`.
void overlay_add_wrapped(OverlayText* text, OverlayColour colour, const char* message, uint32_t columns);

// Characters that fit across a window of this width.
uint32_t overlay_columns(uint32_t window_width);

// The font texture: made once after the GL context exists.
struct Overlay {
    uint32_t texture;
};
void overlay_create(Overlay* overlay);
void overlay_release(Overlay* overlay);
// Drawing in window pixels (y down) over whatever is there: begin saves the
// state the demo left (attributes, matrices, program, framebuffer) and sets
// plain blended 2D drawing with every texture unit off; end puts it back.
struct OverlayGlState {
    int32_t program, framebuffer, active_texture, units;
};
OverlayGlState overlay_gl_begin(uint32_t window_width, uint32_t window_height);
void overlay_gl_end(const OverlayGlState* saved);
// Where the glyph drawn for `c` lies in the font texture: u0..u1 across,
// 0..v1 down. Overlay text draws it OVERLAY_GLYPH_WIDTH x OVERLAY_GLYPH_HEIGHT
// pixels large, OVERLAY_ADVANCE apart.
constexpr int32_t OVERLAY_GLYPH_WIDTH = 6;
constexpr int32_t OVERLAY_GLYPH_HEIGHT = 10;
constexpr int32_t OVERLAY_ADVANCE = 8;
void overlay_glyph_uv(char c, float* u0, float* u1, float* v1);
// Draws the lines at the window's top left over whatever is there; leaves
// every piece of OpenGL state as it found it.
void overlay_draw(const Overlay* overlay, const OverlayText* text, uint32_t window_width, uint32_t window_height);
