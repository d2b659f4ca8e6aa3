// Draws the launcher's artwork: a blurred backdrop (written as PPM, turned into
// a progressive JPEG by scripts/make-launcher-art), the multiply mask with the
// panels, the add mask with the captions, the three option highlights, the
// check mark and the pressed-button frame (8-bit greyscale PNGs). Panels and
// captions are placed from the launcher's own control layout.
// Depends on stb_truetype, stb_image_write and a DejaVu font file.
// Usage: launcher_art OUTDIR [FONT.ttf]
#include <stb_image_write.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "launcher/launcher_state.h"

namespace {

// Used when no second argument names a font.
constexpr const char* DEFAULT_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf";
constexpr uint8_t WHITE = 255;
constexpr uint8_t PANEL_GREY = 128;   // halves what lies beneath
// Lighter than PANEL_GREY, so in the multiply mask the joining lines darken less than the panels.
constexpr uint8_t LINE_GREY = 176;
// Added on every side of the selector columns and the start button; the switches panel takes its
// own offsets in switches_box.
constexpr float PANEL_MARGIN = 4.0f;
constexpr float PANEL_RADIUS = 8.0f;
constexpr float CAPTION_PX = 11.0f;
constexpr float START_CAPTION_PX = 22.0f;
constexpr float SWITCH_CIRCLE_RADIUS = 9.0f;
constexpr float SWITCH_CAPTION_GAP = 16.0f;   // from the box's centre to the caption

// One grey byte per pixel, row by row, width * height bytes.
struct Canvas {
    int width;
    int height;
    std::vector<uint8_t> pixels;
    Canvas(int w, int h, uint8_t fill) : width(w), height(h), pixels(size_t(w) * h, fill) {}
    // Blends value in with coverage 0..1.
    void blend(int x, int y, float coverage, uint8_t value) {
        // Points off the canvas are dropped, so shapes may reach past its edges. Zero or negative
        // coverage leaves the pixel as it is.
        if (x < 0 || y < 0 || x >= width || y >= height || coverage <= 0.0f) return;
        uint8_t& p = pixels[size_t(y) * width + x];
        // Coverage is capped at 1. For example, p = 0, value 255 and coverage 0.5 give
        // lround(127.5) = 128.
        coverage = std::min(coverage, 1.0f);
        p = uint8_t(std::lround(p * (1.0f - coverage) + value * coverage));
    }
};

// Corners in pixel coordinates, y growing downward.
struct Box {
    float x0, y0, x1, y1;
};

float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// Signed distance from a pixel centre to a rounded rectangle (negative inside).
float rounded_box_distance(const Box& box, float radius, float px, float py) {
    // The half extents are shrunk by the radius, and q is how far the point lies past that inner
    // rectangle on each axis. For a 0..20 by 0..10 box with radius 2, pixel (10.5, 0.5) gives qx =
    // -7.5 and qy = 1.5, so d = 1.5 + 0 - 2 = -0.5, just inside.
    const float cx = (box.x0 + box.x1) * 0.5f, cy = (box.y0 + box.y1) * 0.5f;
    const float hx = (box.x1 - box.x0) * 0.5f - radius, hy = (box.y1 - box.y0) * 0.5f - radius;
    const float qx = std::fabs(px - cx) - hx, qy = std::fabs(py - cy) - hy;
    const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

void fill_rounded_box(Canvas& canvas, const Box& box, float radius, uint8_t value) {
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            // The coverage 0.5 - d makes a one-pixel antialiased edge: d = -0.5 is fully covered,
            // d = 0 half, and d = 0.5 not at all.
            const float d = rounded_box_distance(box, radius, x + 0.5f, y + 0.5f);
            canvas.blend(x, y, clamp01(0.5f - d), value);
        }
    }
}

// A band of the given thickness just inside the box's edge.
void outline_rounded_box(Canvas& canvas, const Box& box, float radius, float thickness,
                         uint8_t value) {
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            const float d = rounded_box_distance(box, radius, x + 0.5f, y + 0.5f);
            // Coverage peaks where d = -thickness / 2, the middle of the band. With thickness 2, d
            // = -1 is fully covered, d = 0 and d = -2 are half covered, and d = 0.5 and d = -2.5
            // are not covered.
            canvas.blend(x, y, clamp01(thickness * 0.5f + 0.5f - std::fabs(d + thickness * 0.5f)),
                         value);
        }
    }
}

void draw_line(Canvas& canvas, float ax, float ay, float bx, float by, float thickness,
               uint8_t value) {
    const float dx = bx - ax, dy = by - ay;
    const float length2 = dx * dx + dy * dy;
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            const float px = x + 0.5f - ax, py = y + 0.5f - ay;
            // Clamping the projection to 0..1 measures the distance to the nearest endpoint beyond
            // the segment, which gives round caps.
            const float t = std::clamp((px * dx + py * dy) / length2, 0.0f, 1.0f);
            const float d = std::hypot(px - t * dx, py - t * dy);
            canvas.blend(x, y, clamp01(thickness * 0.5f + 0.5f - d), value);
        }
    }
}

void draw_ring(Canvas& canvas, float cx, float cy, float radius, float thickness, uint8_t value) {
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            // Distance from the circle itself, so the stroke is centred on the radius.
            const float d = std::fabs(std::hypot(x + 0.5f - cx, y + 0.5f - cy) - radius);
            canvas.blend(x, y, clamp01(thickness * 0.5f + 0.5f - d), value);
        }
    }
}

// stbtt_fontinfo points into data, so data must not be changed or moved after loading.
struct Font {
    std::vector<unsigned char> data;
    stbtt_fontinfo info;
};

bool font_load(Font& font, const char* path) {
    std::ifstream in(path, std::ios::binary);
    font.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // An unreadable path gives an empty buffer, which fails before stb_truetype is asked. Only the
    // first font in the file is used.
    return !font.data.empty() &&
           stbtt_InitFont(&font.info, font.data.data(), stbtt_GetFontOffsetForIndex(font.data.data(), 0));
}

// Sums the same advances and pair kerning that draw_text steps by, so a measured width matches the
// drawn one. Each byte is taken as a codepoint, which holds for the ASCII captions here.
float text_width(const Font& font, const std::string& text, float scale) {
    float width = 0.0f;
    for (size_t i = 0; i < text.size(); ++i) {
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&font.info, text[i], &advance, &bearing);
        width += advance * scale;
        if (i + 1 < text.size()) {
            width += stbtt_GetCodepointKernAdvance(&font.info, text[i], text[i + 1]) * scale;
        }
    }
    return width;
}

// White text whose left end is at x and whose capital letters are centred on cy.
void draw_text(Canvas& canvas, const Font& font, const std::string& text, float pixel_height,
               float x, float cy) {
    const float scale = stbtt_ScaleForPixelHeight(&font.info, pixel_height);
    int cap_x0 = 0, cap_y0 = 0, cap_x1 = 0, cap_y1 = 0;
    // The height of 'H' above the baseline, in font units, stands for the capital height.
    stbtt_GetCodepointBox(&font.info, 'H', &cap_x0, &cap_y0, &cap_x1, &cap_y1);
    // Screen y grows downward, so capitals span from baseline minus the cap height up to the
    // baseline. If the cap height scales to 8 px, the baseline is at cy + 4 and the capitals run
    // from cy - 4 to cy + 4.
    const float baseline = std::round(cy + cap_y1 * scale * 0.5f);
    for (size_t i = 0; i < text.size(); ++i) {
        // The glyph is drawn at floor(x) with the fraction as a subpixel shift. For x = 10.3, it
        // is drawn at 10 with a shift of 0.3.
        const float shift = x - std::floor(x);
        int w = 0, h = 0, xoff = 0, yoff = 0;
        unsigned char* glyph = stbtt_GetCodepointBitmapSubpixel(&font.info, scale, scale, shift, 0.0f,
                                                                text[i], &w, &h, &xoff, &yoff);
        for (int gy = 0; gy < h; ++gy) {
            for (int gx = 0; gx < w; ++gx) {
                // yoff is negative for parts above the baseline.
                canvas.blend(int(std::floor(x)) + xoff + gx, int(baseline) + yoff + gy,
                             glyph[gy * w + gx] / 255.0f, WHITE);
            }
        }
        stbtt_FreeBitmap(glyph, nullptr);
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&font.info, text[i], &advance, &bearing);
        x += advance * scale;
        if (i + 1 < text.size()) x += stbtt_GetCodepointKernAdvance(&font.info, text[i], text[i + 1]) * scale;
    }
}

void draw_text_centred(Canvas& canvas, const Font& font, const std::string& text, float pixel_height,
                       float cx, float cy) {
    const float scale = stbtt_ScaleForPixelHeight(&font.info, pixel_height);
    // The left edge is rounded to a whole pixel, so the first glyph gets no shift; later glyphs
    // take fractional advances.
    draw_text(canvas, font, text, pixel_height, std::round(cx - text_width(font, text, scale) * 0.5f), cy);
}

// Writes a single channel, with a row stride of exactly width bytes.
bool write_png(const std::string& dir, const char* name, const Canvas& canvas) {
    const std::string path = dir + "/" + name;
    if (!stbi_write_png(path.c_str(), canvas.width, canvas.height, 1, canvas.pixels.data(), canvas.width)) {
        fprintf(stderr, "launcher_art: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// LAUNCHER_LAYOUT is indexed directly by the control index.
const LauncherControlLayout& layout(LauncherControlIndex index) {
    return LAUNCHER_LAYOUT[index];
}

// The whole column of a selector, all options.
Box selector_box(const LauncherControlLayout& s) {
    // option_offsets are relative to s.y, and each option is s.height tall. With y 100, a last
    // offset of 60 and height 20, the bottom is 180.
    const float bottom = float(s.y + s.option_offsets[s.option_count - 1] + s.height);
    return {float(s.x), float(s.y), float(s.x + s.width), bottom};
}

Box grow(const Box& b, float by) {
    return {b.x0 - by, b.y0 - by, b.x1 + by, b.y1 + by};
}

// ---- the pictures ---------------------------------------------------------

struct Rgb {
    float r, g, b;
};

// A dusk sky over dark water with out-of-focus lights, then blurred hard.
std::vector<uint8_t> backdrop() {
    const int w = LAUNCHER_WIDTH, h = LAUNCHER_HEIGHT;
    std::vector<Rgb> image(size_t(w) * h);
    const float horizon = h * 0.7f;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            Rgb& p = image[size_t(y) * w + x];
            if (y < horizon) {
                // t runs from 0 at the top to 1 at the horizon, so the sky goes from (20, 30, 80)
                // to (220, 120, 120); squaring t keeps red and green low until near the horizon.
                const float t = y / horizon;
                p = {20 + 200 * t * t, 30 + 90 * t * t, 80 + 40 * t};
            } else {
                // The water fades from (60, 40, 70) at the horizon to (10, 15, 30) at the bottom
                // row.
                const float t = (y - horizon) / (h - horizon);
                p = {60 * (1 - t) + 10 * t, 40 * (1 - t) + 15 * t, 70 * (1 - t) + 30 * t};
            }
            // A warm glow low in the sky, right of centre.
            const float glow = std::exp(-std::hypot(x - w * 0.7f, (y - horizon) * 1.6f) / 90.0f);
            p.r += 150 * glow;
            p.g += 80 * glow;
            p.b += 20 * glow;
        }
    }
    // Out-of-focus lights along the shore, reflected in the water.
    uint32_t seed = 0x7A71u;
    auto random01 = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    for (int i = 0; i < 45; ++i) {
        // Lights fall in a band from 20 px above the horizon to 14 px below it, with radii of 6 to
        // 22 px.
        const float lx = random01() * w, ly = horizon - 20 + random01() * 34;
        const float radius = 6 + random01() * 16;
        const Rgb colour = random01() < 0.6f ? Rgb{255, 190, 110} : Rgb{120, 180, 255};
        const float strength = 0.12f + random01() * 0.25f;
        for (int reflected = 0; reflected < 2; ++reflected) {
            // The reflection mirrors the light about the horizon, moves it 40 px lower, and draws
            // it at 40% strength.
            const float cy = reflected ? 2 * horizon - ly + 40 : ly;
            const float k = reflected ? strength * 0.4f : strength;
            // Only the light's bounding square, clipped to the image, is visited.
            for (int y = std::max(0, int(cy - radius - 1)); y < std::min(h, int(cy + radius + 2)); ++y) {
                for (int x = std::max(0, int(lx - radius - 1)); x < std::min(w, int(lx + radius + 2)); ++x) {
                    const float cover = clamp01(radius - std::hypot(x + 0.5f - lx, y + 0.5f - cy));
                    Rgb& p = image[size_t(y) * w + x];
                    p.r += colour.r * k * cover;
                    p.g += colour.g * k * cover;
                    p.b += colour.b * k * cover;
                }
            }
        }
    }
    // Three box-blur passes each way approximate a wide Gaussian.
    constexpr int RADIUS = 5;
    std::vector<Rgb> tmp(image.size());
    for (int pass = 0; pass < 3; ++pass) {
        for (int axis = 0; axis < 2; ++axis) {
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    Rgb sum{0, 0, 0};
                    for (int k = -RADIUS; k <= RADIUS; ++k) {
                        // Samples past an edge repeat the border pixel.
                        const int sx = axis == 0 ? std::clamp(x + k, 0, w - 1) : x;
                        const int sy = axis == 1 ? std::clamp(y + k, 0, h - 1) : y;
                        const Rgb& s = image[size_t(sy) * w + sx];
                        sum.r += s.r;
                        sum.g += s.g;
                        sum.b += s.b;
                    }
                    constexpr float n = 2 * RADIUS + 1;
                    tmp[size_t(y) * w + x] = {sum.r / n, sum.g / n, sum.b / n};
                }
            }
            // After the swap, image holds this pass's result and is what the next pass reads.
            image.swap(tmp);
        }
    }
    std::vector<uint8_t> rgb;
    rgb.reserve(image.size() * 3);
    for (const Rgb& p : image) {
        for (float v : {p.r, p.g, p.b}) rgb.push_back(uint8_t(std::clamp(std::lround(v), 0L, 255L)));
    }
    return rgb;
}

// The panel runs from 8 px left of FULLSCREEN to 8 px short of the window's right edge, and from 7
// px above FULLSCREEN to 7 px below VBO.
Box switches_box() {
    const LauncherControlLayout& first = layout(CONTROL_FULLSCREEN);
    const LauncherControlLayout& last = layout(CONTROL_VBO);
    return {float(first.x - 8), float(first.y - 7), float(LAUNCHER_WIDTH - 8),
            float(last.y + last.height + 7)};
}

Box start_box() {
    const LauncherControlLayout& s = layout(CONTROL_START);
    return {float(s.x), float(s.y), float(s.x + s.width), float(s.y + s.height)};
}

// Starts white everywhere, and only the lines and panels are drawn darker.
Canvas multiply_mask() {
    Canvas mask(LAUNCHER_WIDTH, LAUNCHER_HEIGHT, WHITE);
    const Box resolution = grow(selector_box(layout(CONTROL_RESOLUTION)), PANEL_MARGIN);
    const Box aspect = grow(selector_box(layout(CONTROL_ASPECT)), PANEL_MARGIN);
    const Box renderer = grow(selector_box(layout(CONTROL_RENDERER)), PANEL_MARGIN);
    const Box switches = switches_box();
    const Box start = grow(start_box(), PANEL_MARGIN);
    // Thin lines join the panels first, so the panels cover their ends.
    const float middle_y = (switches.y0 + switches.y1) * 0.5f;
    draw_line(mask, resolution.x1, middle_y, switches.x0, middle_y, 1.5f, LINE_GREY);
    const float start_mid_x = (start.x0 + start.x1) * 0.5f;
    draw_line(mask, start_mid_x, switches.y1, start_mid_x, start.y0, 1.5f, LINE_GREY);
    draw_line(mask, start_mid_x, start.y1, start_mid_x, renderer.y0, 1.5f, LINE_GREY);
    const float start_mid_y = (start.y0 + start.y1) * 0.5f;
    draw_line(mask, resolution.x1, start_mid_y, start.x0, start_mid_y, 1.5f, LINE_GREY);
    for (const Box& panel : {resolution, aspect, renderer, switches, start}) {
        fill_rounded_box(mask, panel, PANEL_RADIUS, PANEL_GREY);
    }
    return mask;
}

// selector_captions reads captions[0] to captions[option_count - 1], so each array must hold at
// least as many entries as its control has options.
const char* const RESOLUTION_CAPTIONS[12] = {
    "CURRENT RESOLUTION", "640x480",   "800x600",   "1024x768",  "1280x720",  "1280x1024",
    "1440x900",           "1600x900",  "1600x1200", "1920x1080", "2560x1440", "3840x2160",
};
const char* const ASPECT_CAPTIONS[4] = {"AUTO", "4:3", "16:9", "16:10"};
const char* const RENDERER_CAPTIONS[2] = {"TEXTURE COMBINERS", "GLSL SHADERS"};
const char* const SWITCH_CAPTIONS[4] = {"FULLSCREEN", "ANTIALIASING", "MUSIC", "VBO SUPPORT"};

void selector_captions(Canvas& canvas, const Font& font, LauncherControlIndex index,
                       const char* const* captions) {
    const LauncherControlLayout& s = layout(index);
    // Each caption is centred on its own option's row.
    for (int i = 0; i < s.option_count; ++i) {
        draw_text_centred(canvas, font, captions[i], CAPTION_PX, s.x + s.width * 0.5f,
                          s.y + s.option_offsets[i] + s.height * 0.5f);
    }
}

Canvas add_mask(const Font& font) {
    // Starts black, and the captions, rings and start label are drawn in white.
    Canvas mask(LAUNCHER_WIDTH, LAUNCHER_HEIGHT, 0);
    selector_captions(mask, font, CONTROL_RESOLUTION, RESOLUTION_CAPTIONS);
    selector_captions(mask, font, CONTROL_ASPECT, ASPECT_CAPTIONS);
    selector_captions(mask, font, CONTROL_RENDERER, RENDERER_CAPTIONS);
    const LauncherControlIndex boxes[4] = {CONTROL_FULLSCREEN, CONTROL_ANTIALIAS, CONTROL_MUSIC, CONTROL_VBO};
    for (int i = 0; i < 4; ++i) {
        const LauncherControlLayout& box = layout(boxes[i]);
        const float cx = box.x + box.width * 0.5f, cy = box.y + box.height * 0.5f;
        draw_ring(mask, cx, cy, SWITCH_CIRCLE_RADIUS, 1.5f, WHITE);
        // The caption starts 16 px right of the box centre, which is 7 px beyond the 9 px ring.
        draw_text(mask, font, SWITCH_CAPTIONS[i], CAPTION_PX, std::round(cx + SWITCH_CAPTION_GAP), cy);
    }
    const Box start = start_box();
    draw_text_centred(mask, font, "START DEMO", START_CAPTION_PX, (start.x0 + start.x1) * 0.5f,
                      (start.y0 + start.y1) * 0.5f);
    return mask;
}

// A rounded frame the size of the control, with a faint fill inside.
Canvas frame(LauncherControlIndex index, float radius, float thickness) {
    const LauncherControlLayout& c = layout(index);
    Canvas canvas(c.width, c.height, 0);
    const Box box{0.5f, 0.5f, c.width - 0.5f, c.height - 0.5f};
    fill_rounded_box(canvas, box, radius, 36);
    outline_rounded_box(canvas, box, radius, thickness, WHITE);
    return canvas;
}

Canvas check_mark() {
    const LauncherControlLayout& c = layout(CONTROL_FULLSCREEN);
    Canvas canvas(c.width, c.height, 0);
    // Two diagonals form a cross, inset 3 px; both axes take their ends from the control's width.
    const float lo = 3.0f, hi = float(c.width) - 3.0f;
    draw_line(canvas, lo, lo, hi, hi, 2.2f, WHITE);
    draw_line(canvas, hi, lo, lo, hi, 2.2f, WHITE);
    return canvas;
}

// Writes a binary PPM: a P6 header with size and maximum 255, then the raw RGB bytes. It succeeds
// only if every byte was written and the file closed cleanly.
bool write_ppm(const std::string& dir, const char* name, const std::vector<uint8_t>& rgb) {
    const std::string path = dir + "/" + name;
    FILE* out = fopen(path.c_str(), "wb");
    if (!out) {
        fprintf(stderr, "launcher_art: cannot write %s\n", path.c_str());
        return false;
    }
    fprintf(out, "P6\n%d %d\n255\n", LAUNCHER_WIDTH, LAUNCHER_HEIGHT);
    const bool ok = fwrite(rgb.data(), 1, rgb.size(), out) == rgb.size();
    return fclose(out) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: launcher_art OUTDIR [FONT.ttf]\n");
        // Returns 2 for a usage error and 1 for any load or write failure.
        return 2;
    }
    const std::string dir = argv[1];
    Font font;
    const char* font_path = argc > 2 ? argv[2] : DEFAULT_FONT;
    if (!font_load(font, font_path)) {
        fprintf(stderr, "launcher_art: cannot load font %s\n", font_path);
        return 1;
    }
    // stb_image_write reads this global level on each PNG it writes, so it is set before the first
    // one.
    stbi_write_png_compression_level = 9;
    // The && chain stops at the first failed write, so later files are not written. Each writer
    // has already printed its own message.
    const bool ok = write_ppm(dir, "background.ppm", backdrop()) &&
                    write_png(dir, "multiply_mask.png", multiply_mask()) &&
                    write_png(dir, "add_mask.png", add_mask(font)) &&
                    write_png(dir, "resolution_highlight.png", frame(CONTROL_RESOLUTION, 7.0f, 2.0f)) &&
                    write_png(dir, "aspect_highlight.png", frame(CONTROL_ASPECT, 7.0f, 2.0f)) &&
                    write_png(dir, "renderer_highlight.png", frame(CONTROL_RENDERER, 7.0f, 2.0f)) &&
                    write_png(dir, "check_mark.png", check_mark()) &&
                    write_png(dir, "pressed_button.png", frame(CONTROL_START, 12.0f, 3.0f));
    return ok ? 0 : 1;
}
