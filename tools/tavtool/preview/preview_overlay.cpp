// The overlay's font and drawing. Each glyph of ASCII 32..95 is 3 x 5 pixels,
// written as five octal digits (one per row, top first, 4 = left column);
// the font texture holds them side by side in 4 x 8 cells. Drawing saves the
// state the demo left (attributes, matrices, program), draws one quad per
// character in immediate mode and puts everything back.
#include "preview/preview_overlay.h"

#include "platform/gl.h"

#include <algorithm>
#include <iterator>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/gl_release.h"

namespace {

constexpr int GLYPH_WIDTH = 3;
constexpr int GLYPH_HEIGHT = 5;
constexpr int CELL_WIDTH = 4;
constexpr int CELL_HEIGHT = 8;
constexpr int FIRST_GLYPH = 32;
constexpr int GLYPH_COUNT = 64;
// The font holds one glyph for each of the 64 character codes from 32 to 95, so the atlas is 64
// cells of 4 x 8 texels in a row: 256 x 8.
constexpr int ATLAS_WIDTH = CELL_WIDTH * GLYPH_COUNT;   // 256
constexpr int ATLAS_HEIGHT = CELL_HEIGHT;
constexpr int SCALE = 2;                                // screen pixels per font pixel
constexpr int ADVANCE = CELL_WIDTH * SCALE;             // 8
constexpr int LINE_HEIGHT = (GLYPH_HEIGHT + 2) * SCALE; // 14
constexpr int MARGIN = 6;
constexpr float BACKDROP_ALPHA = 0.6f;
// Keeps the header's public glyph sizes equal to the values derived here, for code that places
// text with overlay_glyph_uv.
static_assert(ADVANCE == OVERLAY_ADVANCE && GLYPH_WIDTH * SCALE == OVERLAY_GLYPH_WIDTH &&
              GLYPH_HEIGHT * SCALE == OVERLAY_GLYPH_HEIGHT);
// Number of fixed-function texture units that overlay_gl_begin resets and overlay_gl_end restores;
// units past what the driver reports are skipped.
constexpr uint32_t FIXED_UNITS = 4;

// ' ' .. '_' in ASCII order.
constexpr const char* GLYPHS[GLYPH_COUNT] = {
    "00000", "22202", "55000", "57575", "36236", "51245", "25253", "22000",   //  !"#$%&'
    "12221", "42224", "05250", "02720", "00024", "00700", "00002", "11244",   // ()*+,-./
    "75557", "26227", "71747", "71317", "55711", "74717", "74757", "71122",   // 01234567
    "75757", "75717", "02020", "02024", "12421", "07070", "42124", "71302",   // 89:;<=>?
    "75747", "25755", "65656", "34443", "65556", "74647", "74644", "34553",   // @ABCDEFG
    "55755", "72227", "11152", "55655", "44447", "57755", "65555", "25552",   // HIJKLMNO
    "65644", "25563", "65655", "34216", "72222", "55557", "55552", "55775",   // PQRSTUVW
    "55255", "55222", "71247", "64446", "44211", "31113", "25000", "00007",   // XYZ[\]^_
};

// Indexed by OverlayColour, in order: white, grey, yellow, red.
constexpr float COLOURS[][3] = {{1.0f, 1.0f, 1.0f}, {0.7f, 0.7f, 0.7f}, {1.0f, 0.9f, 0.3f}, {1.0f, 0.35f, 0.3f}};

// The glyph drawn for a character: capitals for lower case, near shapes
// for the few others, '?' outside ASCII.
int glyph_of(unsigned char c) {
    // Lower case maps to capitals, so 'a' (97) becomes 'A' (65) and then glyph index 33.
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    switch (c) {
        case '`': c = '\''; break;
        case '{': c = '('; break;
        case '}': c = ')'; break;
        case '|': c = '!'; break;
        case '~': c = '-'; break;
        default: break;
    }
    // Anything else outside 32..95 falls back to '?', including DEL and every byte of 128 or more;
    // the result is always 0..63.
    if (c < FIRST_GLYPH || c >= FIRST_GLYPH + GLYPH_COUNT) c = '?';
    return c - FIRST_GLYPH;
}

}  // namespace

// Only the count is reset; old characters stay in the buffers and are overwritten by later adds.
void overlay_clear(OverlayText* text) { text->count = 0; }

void overlay_add(OverlayText* text, OverlayColour colour, const char* format, ...) {
    // A full overlay drops the line silently.
    if (text->count >= OVERLAY_LINES) return;
    va_list args;
    va_start(args, format);
    // vsnprintf cuts the line at 127 characters and always terminates it within the 128-byte
    // buffer.
    std::vsnprintf(text->lines[text->count], OVERLAY_LINE_CHARS, format, args);
    va_end(args);
    text->colours[text->count] = colour;
    ++text->count;
}

void overlay_add_wrapped(OverlayText* text, OverlayColour colour, const char* message, uint32_t columns) {
    // The width is clamped to 8..127, so each copied piece plus its terminator fits a line buffer.
    if (columns < 8) columns = 8;
    if (columns > OVERLAY_LINE_CHARS - 1) columns = OVERLAY_LINE_CHARS - 1;
    const char* at = message;
    // Example at 8 columns: "hello world" is 11 long, the cut walks back from index 8 to the space
    // at 5, giving "hello", then the space is skipped and "world" follows.
    while (*at && text->count < OVERLAY_LINES) {
        const char* newline = std::strchr(at, '\n');
        size_t length = newline ? size_t(newline - at) : std::strlen(at);
        if (length > columns) {
            // Break at the last space that fits, else in the middle of the word.
            size_t cut = columns;
            while (cut > 0 && at[cut] != ' ') --cut;
            // A word longer than the width with no earlier space is split hard at `columns`.
            length = cut > 0 ? cut : columns;
        }
        std::memcpy(text->lines[text->count], at, length);
        text->lines[text->count][length] = 0;
        text->colours[text->count] = colour;
        ++text->count;
        at += length;
        while (*at == ' ' || *at == '\n') ++at;
    }
}

uint32_t overlay_columns(uint32_t window_width) {
    // Example: a window 800 wide gives (800 - 12) / 8 = 98 columns; windows of 12 pixels or less
    // give 0.
    return window_width > 2 * MARGIN ? (window_width - 2 * MARGIN) / ADVANCE : 0;
}

void overlay_create(Overlay* overlay) {
    // Static, so the 4 KB atlas is not built on the stack; it is cleared on each call so texels
    // outside the glyphs stay fully transparent.
    static uint8_t pixels[ATLAS_HEIGHT][ATLAS_WIDTH][2];   // luminance, alpha
    std::memset(pixels, 0, sizeof pixels);
    for (int g = 0; g < GLYPH_COUNT; ++g) {
        for (int row = 0; row < GLYPH_HEIGHT; ++row) {
            const int bits = GLYPHS[g][row] - '0';
            for (int col = 0; col < GLYPH_WIDTH; ++col) {
                // Each octal digit is a row bit mask with 4 as the left column: col 0 tests 4, col
                // 1 tests 2, col 2 tests 1, so 6 (110) lights the left two columns. The fourth
                // column and rows 5..7 of each cell stay empty and separate neighbouring glyphs.
                if (bits & (4 >> col)) {
                    pixels[row][g * CELL_WIDTH + col][0] = 255;
                    pixels[row][g * CELL_WIDTH + col][1] = 255;
                }
            }
        }
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    overlay->texture = name;
    // The texture binding and pixel-store settings are pushed so the demo's values come back after
    // the upload.
    glPushAttrib(GL_TEXTURE_BIT);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    // A bound unpack buffer would make `pixels` read as an offset into that buffer, so it is
    // unbound first.
    if (GLEW_ARB_pixel_buffer_object) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    // Rows are read tightly packed, whatever alignment the demo left set.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, ATLAS_WIDTH, ATLAS_HEIGHT, 0, GL_LUMINANCE_ALPHA,
                 GL_UNSIGNED_BYTE, pixels);
    glPopClientAttrib();
    glPopAttrib();
}

void overlay_release(Overlay* overlay) { gl_release_texture(&overlay->texture); }

OverlayGlState overlay_gl_begin(uint32_t window_width, uint32_t window_height) {
    OverlayGlState saved{};
    // The program and framebuffer bindings are not on the attribute stack, so they are read and
    // reset separately, and only when the context supports them.
    if (GLEW_VERSION_2_0) {
        glGetIntegerv(GL_CURRENT_PROGRAM, &saved.program);
        glUseProgram(0);
    }
    if (GLEW_EXT_framebuffer_object) {
        glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &saved.framebuffer);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    }
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    // The defaults stay in place if a query leaves its output untouched.
    saved.active_texture = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &saved.active_texture);
    saved.units = 1;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &saved.units);
    // Going from the highest unit down to 0 leaves unit 0 active, so the later texture enable and
    // bind in overlay_draw_glyphs act on unit 0.
    for (GLint unit = static_cast<GLint>(FIXED_UNITS) - 1; unit >= 0; --unit) {
        if (unit >= saved.units) continue;
        glActiveTexture(GL_TEXTURE0 + unit);
        // Each unit's texture matrix is pushed and set to identity, so the demo's texture
        // transforms do not move the atlas coordinates.
        glMatrixMode(GL_TEXTURE);
        glPushMatrix();
        glLoadIdentity();
        glDisable(GL_TEXTURE_1D);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_CUBE_MAP);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glDisable(GL_TEXTURE_GEN_R);
        glDisable(GL_TEXTURE_GEN_Q);
    }
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Top 0 and bottom window_height give window pixels with y growing downward.
    glOrtho(0, window_width, window_height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    // The viewport and every enable below are restored by glPopAttrib in overlay_gl_end.
    glViewport(0, 0, GLsizei(window_width), GLsizei(window_height));
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_COLOR_MATERIAL);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    return saved;
}

void overlay_gl_end(const OverlayGlState* saved) {
    // Undoes overlay_gl_begin in reverse: matrices first, then each unit's texture matrix, then
    // the attribute stack, and last the framebuffer and program that were saved outside it.
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    for (GLint unit = static_cast<GLint>(FIXED_UNITS) - 1; unit >= 0; --unit) {
        if (unit >= saved->units) continue;
        glActiveTexture(GL_TEXTURE0 + unit);
        glMatrixMode(GL_TEXTURE);
        glPopMatrix();
    }
    glActiveTexture(static_cast<GLenum>(saved->active_texture));
    glPopAttrib();
    if (GLEW_EXT_framebuffer_object) glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(saved->framebuffer));
    if (GLEW_VERSION_2_0) glUseProgram(GLuint(saved->program));
}

void overlay_glyph_uv(char c, float* u0, float* u1, float* v1) {
    *u0 = float(glyph_of(static_cast<unsigned char>(c))) * float(CELL_WIDTH) / ATLAS_WIDTH;
    *u1 = *u0 + float(GLYPH_WIDTH) / ATLAS_WIDTH;
    *v1 = float(GLYPH_HEIGHT) / ATLAS_HEIGHT;
}

namespace {

// A dark rectangle behind the lines, as wide as the widest.
void overlay_draw_backdrop(const OverlayText* text) {
    size_t widest = 0;
    for (uint32_t i = 0; i < text->count; ++i) widest = std::max(widest, std::strlen(text->lines[i]));
    // Example: 3 lines, widest 10 characters: right = 6 + 80 + 6 = 92, bottom = 6 + 42 + 3 = 51.
    const float right = float(MARGIN + widest * ADVANCE + MARGIN);
    const float bottom = float(MARGIN + text->count * LINE_HEIGHT + MARGIN / 2);
    glColor4f(0, 0, 0, BACKDROP_ALPHA);
    glBegin(GL_QUADS);
    glVertex2f(0, 0);
    glVertex2f(right, 0);
    glVertex2f(right, bottom);
    glVertex2f(0, bottom);
    glEnd();
}

// Every character a quad of the atlas, tinted by its line's colour.
void overlay_draw_glyphs(const Overlay* overlay, const OverlayText* text) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, overlay->texture);
    // MODULATE multiplies the white atlas by the line colour, and its alpha masks out the unlit
    // texels.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    const float u_cell = float(CELL_WIDTH) / ATLAS_WIDTH;
    const float v_glyph = float(GLYPH_HEIGHT) / ATLAS_HEIGHT;
    const float u_glyph = float(GLYPH_WIDTH) / ATLAS_WIDTH;
    glBegin(GL_QUADS);
    for (uint32_t i = 0; i < text->count; ++i) {
        // A colour byte outside the table falls back to white.
        const float* colour = COLOURS[text->colours[i] < std::size(COLOURS) ? text->colours[i] : 0];
        glColor4f(colour[0], colour[1], colour[2], 1.0f);
        const float top = float(MARGIN + i * LINE_HEIGHT);
        float left = float(MARGIN);
        for (const char* c = text->lines[i]; *c; ++c, left += ADVANCE) {
            // Spaces get no quad but still advance, because the step is in the loop header.
            if (*c == ' ') continue;
            const float u = float(glyph_of(static_cast<unsigned char>(*c))) * u_cell;
            // A 6 x 10 quad over 3 x 5 texels with nearest filtering draws each font pixel as a
            // crisp 2 x 2 block.
            const float w = GLYPH_WIDTH * SCALE, h = GLYPH_HEIGHT * SCALE;
            glTexCoord2f(u, 0);
            glVertex2f(left, top);
            glTexCoord2f(u + u_glyph, 0);
            glVertex2f(left + w, top);
            glTexCoord2f(u + u_glyph, v_glyph);
            glVertex2f(left + w, top + h);
            glTexCoord2f(u, v_glyph);
            glVertex2f(left, top + h);
        }
    }
    glEnd();
}

}  // namespace

void overlay_draw(const Overlay* overlay, const OverlayText* text, uint32_t window_width, uint32_t window_height) {
    // Nothing is drawn, and no GL state is touched, while there are no lines or before
    // overlay_create has made the texture.
    if (text->count == 0 || !overlay->texture) return;
    const OverlayGlState saved = overlay_gl_begin(window_width, window_height);
    overlay_draw_backdrop(text);
    overlay_draw_glyphs(overlay, text);
    overlay_gl_end(&saved);
}
