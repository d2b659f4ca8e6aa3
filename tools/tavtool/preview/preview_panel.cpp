// Writing the panels' quads and text runs. Numbers are formatted here by
// hand rather than with printf, so that a frame provably calls no
// allocator; a full list drops what does not fit and counts it.
#include "preview/preview_panel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// An RGBA colour in bytes, copied into each vertex and text run.
struct Colour {
    uint8_t r, g, b, a;
};

constexpr Colour PANEL_BACK = {16, 18, 24, 215};
constexpr Colour RULER_BACK = {34, 38, 48, 235};
constexpr Colour WAVE_BACK = {22, 26, 34, 235};
constexpr Colour ROW_BACK[2] = {{26, 30, 38, 225}, {31, 35, 44, 225}};
constexpr Colour TICK = {150, 155, 165, 255};
constexpr Colour MINOR_TICK = {90, 95, 105, 255};
constexpr Colour TEXT = {225, 228, 235, 255};
constexpr Colour DIM_TEXT = {150, 155, 165, 255};
constexpr Colour WAVE = {110, 200, 230, 255};
constexpr Colour MUSIC_END = {110, 200, 230, 160};
constexpr Colour LOADING_END = {240, 170, 60, 255};
constexpr Colour LOOP_BAND = {250, 220, 90, 45};
constexpr Colour LOOP_MARK = {250, 220, 90, 255};
constexpr Colour PLAYHEAD = {255, 255, 255, 255};
constexpr Colour SELECTED = {255, 255, 255, 255};
constexpr Colour COLOUR_SCREEN = {64, 120, 200, 255};
constexpr Colour COLOUR_TARGET = {70, 160, 100, 255};
constexpr Colour COLOUR_CUBE = {140, 95, 195, 255};
constexpr Colour COLOUR_SAME = {60, 150, 150, 255};
constexpr Colour COLOUR_OTHER = {120, 120, 120, 255};
constexpr Colour COLOUR_NO_SCENE = {85, 88, 95, 255};
// Also used for the overlap/reversed strip on bars and for the stats line when GL errors occurred.
constexpr Colour COLOUR_OVERLAP = {225, 60, 50, 255};
constexpr Colour COLOUR_ZERO = {235, 205, 60, 255};
constexpr Colour COLOUR_PAST = {240, 140, 40, 255};
constexpr Colour GRAPH_BACK = {16, 18, 24, 215};
constexpr Colour GRAPH_GOOD = {90, 190, 100, 255};
constexpr Colour GRAPH_SLOW = {230, 200, 60, 255};
constexpr Colour GRAPH_BAD = {225, 70, 55, 255};
constexpr Colour GRAPH_LINE = {200, 200, 210, 110};

constexpr int32_t TEXT_PAD = 3;
constexpr uint32_t MIN_LABEL_CHARS = 3;
constexpr int32_t FLAG_STRIP = 3;          // pixels of a bar's warning strips
constexpr int32_t PLAYHEAD_WIDTH = 2;
constexpr int32_t MARK_WIDTH = 2;
constexpr int32_t MINOR_TICK_HEIGHT = 4;
constexpr int32_t MINOR_SPACING = 8;       // fewer pixels than this between minor ticks: none
// Minor ticks try step / 5 first, then step / 2.
constexpr int64_t STEP_DIVISIONS[2] = {5, 2};
constexpr int64_t TENS = 10;
// Ruler times count hundredths: 100 is printed as "1".
constexpr int64_t HUNDREDTHS = 100;
constexpr float FRAME_60_MS = 1000.0f / 60.0f;
constexpr float FRAME_30_MS = 1000.0f / 30.0f;
constexpr int32_t STATS_LINES = 4;
// The stats block ends in four text lines, each one character tall plus 4 pixels.
constexpr int32_t STATS_LINE_HEIGHT = PANEL_CHAR_HEIGHT + 4;
constexpr int32_t STATS_MARGIN = 4;
constexpr double BYTES_PER_MB = 1024.0 * 1024.0;
// Enough for the 20 digits of the largest uint64_t.
constexpr uint32_t NUMBER_DIGITS = 24;

void quad(PanelDrawList* list, float x0, float y0, float x1, float y1, Colour c) {
    // Empty or inverted rectangles are skipped without counting; a full list counts each quad it
    // cannot take in `dropped`.
    if (x1 <= x0 || y1 <= y0) return;
    if (list->quad_count >= PANEL_MAX_QUADS) {
        ++list->dropped;
        return;
    }
    PanelVertex* v = list->vertices + list->quad_count * PANEL_VERTICES_PER_QUAD;
    const float xs[PANEL_VERTICES_PER_QUAD] = {x0, x1, x1, x0};
    // Corners go top-left, top-right, bottom-right, bottom-left in y-down pixels.
    const float ys[PANEL_VERTICES_PER_QUAD] = {y0, y0, y1, y1};
    for (uint32_t i = 0; i < PANEL_VERTICES_PER_QUAD; ++i) v[i] = {xs[i], ys[i], {c.r, c.g, c.b, c.a}};
    ++list->quad_count;
}

// A quad cut to the horizontal span [left, right).
void quad_in(PanelDrawList* list, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t left, int32_t right,
             Colour c) {
    // Clipping is horizontal only; a bar wholly outside the span clips to x1 <= x0 and quad drops
    // it.
    quad(list, float(std::max(x0, left)), float(y0), float(std::min(x1, right)), float(y1), c);
}

void text(PanelDrawList* list, int32_t x, int32_t y, Colour c, const char* s, uint32_t length) {
    if (length == 0) return;
    if (list->text_count >= PANEL_MAX_TEXTS) {
        ++list->dropped;
        return;
    }
    // The run stores the pointer `s`, not its characters, so `s` must stay valid while the list is
    // in use.
    list->texts[list->text_count++] = {float(x), float(y), {c.r, c.g, c.b, c.a}, s, length};
}

// Text composed in the list's own bytes.
struct TextWriter {
    // `start` is where this text's bytes begin in list->bytes; `fits` turns false at the first
    // overflow and stays false, so later puts add nothing.
    PanelDrawList* list;
    uint32_t start;
    bool fits;
};

TextWriter text_begin(PanelDrawList* list) { return {list, list->bytes_used, true}; }

void put(TextWriter* w, const char* s, uint32_t n) {
    // All or nothing per put: a piece that would pass PANEL_TEXT_BYTES is not partly copied.
    if (!w->fits || w->list->bytes_used + n > PANEL_TEXT_BYTES) {
        w->fits = false;
        return;
    }
    std::memcpy(w->list->bytes + w->list->bytes_used, s, n);
    w->list->bytes_used += n;
}
void put(TextWriter* w, const char* s) { put(w, s, uint32_t(std::strlen(s))); }

uint32_t uint_text(uint64_t value, char* out) {
    char digits[NUMBER_DIGITS];
    uint32_t n = 0;
    // The do-while writes "0" for zero; digits come out lowest first, so 305 gives '5','0','3' and
    // is reversed into "305".
    do {
        digits[n++] = char('0' + value % TENS);
        value /= TENS;
    } while (value > 0);
    for (uint32_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
    return n;
}

void put_uint(TextWriter* w, uint64_t value) {
    char digits[NUMBER_DIGITS];
    put(w, digits, uint_text(value, digits));
}

// A non-negative number with one decimal, rounded.
void put_tenths(TextWriter* w, double value) {
    // Example: 12.34 rounds to 123 tenths and prints "12.3". Zero, negative values and NaN (which
    // fails `> 0`) all print "0.0".
    const uint64_t tenths = value > 0 ? uint64_t(std::llround(value * double(TENS))) : 0;
    put_uint(w, tenths / TENS);
    const char decimal[2] = {'.', char('0' + tenths % TENS)};
    put(w, decimal, sizeof decimal);
}

void text_end(TextWriter* w, int32_t x, int32_t y, Colour c) {
    // A text that did not fit gives back the bytes it took and counts one drop, so a partial
    // string is never shown.
    if (!w->fits) {
        w->list->bytes_used = w->start;
        ++w->list->dropped;
        return;
    }
    text(w->list, x, y, c, w->list->bytes + w->start, w->list->bytes_used - w->start);
}

Colour bar_colour(const TimelineBar* bar) {
    // A bar without a scene keeps its grey whatever its kind; build_bar puts the zero-length
    // colour above both.
    if (bar->flags & BAR_NO_SCENE) return COLOUR_NO_SCENE;
    switch (bar->kind) {
        case CLIP_SCREEN: return COLOUR_SCREEN;
        case CLIP_TEXTURE:
        case CLIP_HALF_TEXTURE:
        case CLIP_CUBE_CROSS: return COLOUR_TARGET;
        case CLIP_CUBEMAP: return COLOUR_CUBE;
        case CLIP_SAME_TARGET: return COLOUR_SAME;
        default: return COLOUR_OTHER;
    }
}

void outline(PanelDrawList* list, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t left, int32_t right,
             Colour c) {
    // Four 1-pixel edges inside the rectangle, each clipped to the time area.
    quad_in(list, x0, y0, x1, y0 + 1, left, right, c);
    quad_in(list, x0, y1 - 1, x1, y1, left, right, c);
    quad_in(list, x0, y0, x0 + 1, y1, left, right, c);
    quad_in(list, x1 - 1, y0, x1, y1, left, right, c);
}

// A vertical line at time `time` from y0 to y1, when it is in view.
void time_line(PanelDrawList* list, const PanelGeometry* g, const TimelineView* view, int64_t time, int32_t width,
               int32_t y0, int32_t y1, Colour c) {
    const int32_t x = view_x_of_time(view, time);
    const int32_t right = g->time_left + g->time_width;
    // A line wholly outside the time area adds nothing; one that straddles an edge is clipped by
    // quad_in.
    if (x + width <= g->time_left || x >= right) return;
    quad_in(list, x, y0, x + width, y1, g->time_left, right, c);
}

void build_ruler(PanelDrawList* list, const PanelGeometry* g, const TimelineView* view) {
    const int32_t right = g->time_left + g->time_width;
    quad(list, float(g->x), float(g->ruler_top), float(g->x + g->width), float(g->wave_top), RULER_BACK);
    const int64_t step = panel_ruler_step(view);
    // Clamping to 0 keeps the round-up below correct, since integer division rounds toward zero,
    // and means no negative times are marked.
    const int64_t first = std::max<int64_t>(view_time_at_x(view, g->time_left), 0);
    const int64_t last = view_time_at_x(view, right - 1);
    int64_t minor = 0;
    // The first division that splits the step evenly and leaves at least 8 pixels between ticks
    // wins; for a step of 50 that is 10 when it is wide enough, else 25, else no minor ticks.
    for (int64_t d : STEP_DIVISIONS)
        if (minor == 0 && step % d == 0 && view_x_of_time(view, step / d) - view_x_of_time(view, 0) >= MINOR_SPACING)
            minor = step / d;
    if (minor > 0)
        for (int64_t t = (first + minor - 1) / minor * minor; t <= last; t += minor) {
            const int32_t x = view_x_of_time(view, t);
            quad_in(list, x, g->wave_top - MINOR_TICK_HEIGHT, x + 1, g->wave_top, g->time_left, right, MINOR_TICK);
        }
    for (int64_t t = (first + step - 1) / step * step; t <= last; t += step) {
        const int32_t x = view_x_of_time(view, t);
        quad_in(list, x, g->ruler_top, x + 1, g->wave_top, g->time_left, right, TICK);
        TextWriter w = text_begin(list);
        // Room for a sign, up to 20 digits, a point and two decimals.
        char label[NUMBER_DIGITS + 2];
        put(&w, label, panel_time_text(t, step, label));
        text_end(&w, x + TEXT_PAD, g->ruler_top + (PANEL_RULER_HEIGHT - PANEL_CHAR_HEIGHT) / 2, DIM_TEXT);
    }
}

void build_wave(PanelBuffers* panel, const PanelFrame* f) {
    PanelDrawList* list = &panel->list;
    const PanelGeometry* g = f->geometry;
    quad(list, float(g->x), float(g->wave_top), float(g->x + g->width), float(g->rows_top), WAVE_BACK);
    // The background is drawn even when there is no waveform data.
    if (!f->waveform || f->waveform->levels == 0) return;
    // One column per pixel of the time area, capped at PANEL_MAX_COLUMNS.
    const uint32_t columns = uint32_t(std::min(g->time_width, PANEL_MAX_COLUMNS));
    waveform_columns(f->waveform, f->music_offset_ms, f->view, columns, panel->wave);
    const float middle = float(g->wave_top) + float(PANEL_WAVE_HEIGHT) * 0.5f;
    // One pixel less than half the strip keeps full-scale peaks inside it.
    const float half = float(PANEL_WAVE_HEIGHT) * 0.5f - 1.0f;
    for (uint32_t c = 0; c < columns; ++c) {
        const WaveColumn& w = panel->wave[c];
        // A column with low above high has nothing to draw.
        if (w.low > w.high) continue;
        const float x = float(g->time_left) + float(c);
        // At least one pixel tall, so silence still shows as a line.
        quad(list, x, std::floor(middle - w.high * half), x + 1.0f, std::floor(middle - w.low * half) + 1.0f, WAVE);
    }
    const int64_t end = waveform_end_time(f->waveform, f->music_offset_ms);
    time_line(list, g, f->view, end, 1, g->wave_top, g->rows_top, MUSIC_END);
}

// `covered` is the span of the row's last bar drawn.
void build_bar(PanelDrawList* list, const PanelGeometry* g, const TimelineView* view, const TimelineBar* bar,
               int32_t y0, int32_t y1, bool labels, bool selected, int32_t covered[2]) {
    const int32_t right = g->time_left + g->time_width;
    int32_t x0 = 0, x1 = 0;
    timeline_bar_span(bar, view, &x0, &x1);
    if (x1 <= g->time_left || x0 >= right) return;
    // Zoomed out, many bars share a few pixels: the last one drawn covers this one.
    if (x0 >= covered[0] && x1 <= covered[1] && !(bar->flags & (BAR_OVERLAP | BAR_ZERO_LENGTH)) && !selected) return;
    covered[0] = x0;
    covered[1] = x1;
    const Colour colour = (bar->flags & BAR_ZERO_LENGTH) ? COLOUR_ZERO : bar_colour(bar);
    quad_in(list, x0, y0, x1, y1, g->time_left, right, colour);
    // Overlap or reversal marks a strip along the top edge, and running past the music or index
    // marks one along the bottom, so a bar can show both.
    if (bar->flags & (BAR_OVERLAP | BAR_REVERSED)) quad_in(list, x0, y0, x1, y0 + FLAG_STRIP, g->time_left, right, COLOUR_OVERLAP);
    if (bar->flags & (BAR_PAST_MUSIC | BAR_PAST_INDEX)) quad_in(list, x0, y1 - FLAG_STRIP, x1, y1, g->time_left, right, COLOUR_PAST);
    if (selected) outline(list, x0, y0, x1, y1, g->time_left, right, SELECTED);
    if (!labels) return;
    const int32_t visible0 = std::max(x0, g->time_left);
    // Labels use only the visible part of the bar, less padding on both sides, and are cut to the
    // characters that fit.
    const int32_t room = std::min(x1, right) - visible0 - 2 * TEXT_PAD;
    const uint32_t fit = room > 0 ? uint32_t(room / PANEL_CHAR_ADVANCE) : 0;
    // Under three characters of room the label is left out entirely.
    if (fit < MIN_LABEL_CHARS) return;
    text(list, visible0 + TEXT_PAD, y0 + (y1 - y0 - PANEL_CHAR_HEIGHT) / 2, TEXT, bar->label,
         std::min<uint32_t>(bar->label_length, fit));
}

void build_rows(PanelDrawList* list, const PanelFrame* f) {
    const PanelGeometry* g = f->geometry;
    const TimelineLayout* t = f->timeline;
    // Track numbers and bar labels appear only when a row is at least a character tall plus two
    // pixels.
    const bool labels = g->row_height >= PANEL_CHAR_HEIGHT + 2;
    for (uint32_t r = 0; r < g->visible_rows && r < t->row_count; ++r) {
        const int32_t top = g->rows_top + int32_t(r) * g->row_height;
        quad(list, float(g->x), float(top), float(g->x + g->width), float(top + g->row_height), ROW_BACK[r % 2]);
        const TimelineRow& row = t->rows[r];
        if (labels) {
            TextWriter w = text_begin(list);
            // Track numbers are shown counting from 1.
            put_uint(&w, uint64_t(row.track) + 1);
            text_end(&w, g->x + TEXT_PAD, top + (g->row_height - PANEL_CHAR_HEIGHT) / 2, DIM_TEXT);
        }
        // Reset per row, so covering only hides bars within the same row.
        int32_t covered[2] = {0, 0};
        for (uint32_t i = 0; i < row.bar_count; ++i) {
            const uint32_t b = row.first_bar + i;
            // Bars are inset one pixel top and bottom, leaving a line of row background between
            // rows; selection compares the bar's index in t->bars.
            build_bar(list, g, f->view, &t->bars[b], top + 1, top + g->row_height - 1, labels,
                      int32_t(b) == f->selected_bar, covered);
        }
    }
}

}  // namespace

int64_t panel_ruler_step(const TimelineView* view) {
    // Pixels for `step` hundredths: step * VIEW_SUBUNITS / scale.
    const int64_t bases[3] = {1, 2, 5};
    // Tries 1, 2, 5, 10, 20, 50, ... and returns the first step whose on-screen width reaches
    // PANEL_TICK_SPACING; if 37 hundredths were needed, 50 is returned.
    for (int64_t power = 1;; power *= TENS)
        for (int64_t base : bases) {
            const int64_t step = base * power;
            if (step * VIEW_SUBUNITS >= int64_t{PANEL_TICK_SPACING} * view->scale) return step;
        }
}

// Shows only the decimals the step can reach. Time 1234 prints "12" at step 100, "12.3" at step 50
// and "12.34" at step 5; -150 at step 50 prints "-1.5".
uint32_t panel_time_text(int64_t time, int64_t step, char* out) {
    uint32_t n = 0;
    if (time < 0) {
        out[n++] = '-';
        time = -time;
    }
    n += uint_text(uint64_t(time / HUNDREDTHS), out + n);
    const int64_t part = time % HUNDREDTHS;
    if (step % HUNDREDTHS == 0) return n;
    out[n++] = '.';
    out[n++] = char('0' + part / TENS);
    if (step % TENS != 0) out[n++] = char('0' + part % TENS);
    return n;
}

void panel_list_clear(PanelDrawList* list) {
    // Only counts are reset; the vertex, run and byte arrays are reused, so a frame allocates
    // nothing.
    list->quad_count = 0;
    list->text_count = 0;
    list->bytes_used = 0;
    list->dropped = 0;
}

void panel_add_box(PanelDrawList* list, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t rgba[4]) {
    quad(list, float(x0), float(y0), float(x1), float(y1), {rgba[0], rgba[1], rgba[2], rgba[3]});
}

void panel_add_text(PanelDrawList* list, int32_t x, int32_t y, const uint8_t rgba[4], const char* s,
                    uint32_t length) {
    // Clamping to the bytes left cuts an over-long string short instead of letting the writer drop
    // it whole.
    length = std::min(length, PANEL_TEXT_BYTES - list->bytes_used);
    TextWriter w = text_begin(list);
    put(&w, s, length);
    text_end(&w, x, y, {rgba[0], rgba[1], rgba[2], rgba[3]});
}

void panel_build_timeline(PanelBuffers* panel, const PanelFrame* f) {
    PanelDrawList* list = &panel->list;
    const PanelGeometry* g = f->geometry;
    const TimelineView* view = f->view;
    const int32_t right = g->time_left + g->time_width;
    const int32_t bottom = g->y + g->height;
    // Quads are appended in drawing order: background, ruler, wave, rows, then loop band and
    // marks, with the playhead appended last.
    quad(list, float(g->x), float(g->y), float(g->x + g->width), float(bottom), PANEL_BACK);
    build_ruler(list, g, view);
    build_wave(panel, f);
    build_rows(list, f);

    if (f->looping) {
        const int32_t x0 = view_x_of_time(view, f->loop_in), x1 = view_x_of_time(view, f->loop_out);
        // The loop band is translucent and spans ruler, wave and rows; it is drawn only while
        // looping.
        quad_in(list, x0, g->ruler_top, x1, bottom, g->time_left, right, LOOP_BAND);
    }
    // The in and out marks show in the ruler even when not looping.
    time_line(list, g, view, f->loop_in, MARK_WIDTH, g->ruler_top, g->wave_top, LOOP_MARK);
    time_line(list, g, view, f->loop_out, MARK_WIDTH, g->ruler_top, g->wave_top, LOOP_MARK);
    // The loading-end line appears only when the timeline has that time.
    if (f->timeline->loading_end != TIMELINE_NO_TIME)
        time_line(list, g, view, f->timeline->loading_end, MARK_WIDTH, g->ruler_top, bottom, LOADING_END);
    time_line(list, g, view, f->playhead, PLAYHEAD_WIDTH, g->ruler_top, bottom, PLAYHEAD);
}

void panel_build_stats(PanelBuffers* panel, const FrameStats* stats, double now_ms, int32_t x, int32_t y,
                       int32_t width, int32_t height) {
    PanelDrawList* list = &panel->list;
    quad(list, float(x), float(y), float(x + width), float(y + height), GRAPH_BACK);
    // The text lines sit at the bottom of the block; the graph fills the space above them.
    const int32_t text_top = y + height - STATS_LINES * STATS_LINE_HEIGHT - STATS_MARGIN;
    const int32_t graph_left = x + STATS_MARGIN;
    const int32_t graph_top = y + STATS_MARGIN;
    const int32_t graph_bottom = text_top - STATS_MARGIN;
    const int32_t columns = std::min(width - 2 * STATS_MARGIN, PANEL_MAX_COLUMNS);
    float longest = 0.0f;
    if (columns > 0 && graph_bottom > graph_top) {
        longest = frame_history_graph(&stats->history, now_ms, uint32_t(columns), panel->graph);
        // The scale tops out at the longest frame but never below 1.5 frames at 30 per second, 50
        // ms. Example: 100 pixels of graph over 50 ms gives 2 pixels per ms, so a 16.7 ms frame
        // stands 33 pixels tall.
        const float top_ms = std::max(longest, FRAME_30_MS * 1.5f);
        const float pixels_per_ms = float(graph_bottom - graph_top) / top_ms;
        for (int32_t c = 0; c < columns; ++c) {
            const float ms = panel->graph[c];
            // Columns with no frame time are left empty.
            if (ms <= 0.0f) continue;
            // Green up to one 60 Hz frame, yellow up to one 30 Hz frame, red beyond.
            const Colour colour = ms <= FRAME_60_MS ? GRAPH_GOOD : ms <= FRAME_30_MS ? GRAPH_SLOW : GRAPH_BAD;
            // Frames longer than the scale are cut at the graph's top.
            const float bar_top = std::max(float(graph_bottom) - ms * pixels_per_ms, float(graph_top));
            quad(list, float(graph_left + c), std::floor(bar_top), float(graph_left + c + 1), float(graph_bottom), colour);
        }
        // Reference lines at the 60 and 30 per second frame times.
        for (float line : {FRAME_60_MS, FRAME_30_MS}) {
            const float ly = std::floor(float(graph_bottom) - line * pixels_per_ms);
            quad(list, float(graph_left), ly, float(graph_left + columns), ly + 1.0f, GRAPH_LINE);
        }
    }

    double last_end = 0;
    // `longest` stays 0 when the graph has no room.
    float last_ms = 0;
    frame_history_get(&stats->history, 0, &last_end, &last_ms);
    int32_t line_y = text_top;
    TextWriter w = text_begin(list);
    put(&w, "frame ");
    put_tenths(&w, last_ms);
    put(&w, " ms, longest ");
    put_tenths(&w, longest);
    put(&w, " ms");
    text_end(&w, x + STATS_MARGIN, line_y, TEXT);
    line_y += STATS_LINE_HEIGHT;

    w = text_begin(list);
    put(&w, "draw calls ");
    put_uint(&w, stats->counters.draw_calls);
    put(&w, ", triangles ");
    put_uint(&w, stats->counters.triangles);
    text_end(&w, x + STATS_MARGIN, line_y, TEXT);
    line_y += STATS_LINE_HEIGHT;

    w = text_begin(list);
    put(&w, "textures ");
    // Bytes shown in MB: 3,145,728 bytes prints "3.0".
    put_tenths(&w, double(stats->counters.texture_bytes) / BYTES_PER_MB);
    put(&w, " MB, GL errors ");
    put_uint(&w, stats->counters.gl_errors);
    text_end(&w, x + STATS_MARGIN, line_y, stats->counters.gl_errors ? COLOUR_OVERLAP : TEXT);
    line_y += STATS_LINE_HEIGHT;

    w = text_begin(list);
    for (uint32_t d = 0; d < stats->document_count && d < LOAD_DOCUMENTS; ++d) {
        if (d > 0) put(&w, ", ");
        const DocumentLoadTime& doc = stats->documents[d];
        // strnlen bounded by the field size covers names that fill it without a terminator; if the
        // whole line overflows the byte buffer it is dropped and counted.
        put(&w, doc.name, uint32_t(strnlen(doc.name, sizeof doc.name)));
        put(&w, " ");
        put_tenths(&w, doc.ms);
        put(&w, " ms");
    }
    text_end(&w, x + STATS_MARGIN, line_y, DIM_TEXT);
}
