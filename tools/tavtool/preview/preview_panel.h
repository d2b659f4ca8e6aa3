// The CPU side of drawing the studio's panels: every frame the timeline
// (ruler, waveform, rows, bars and their labels, loop, markers, playhead)
// and the statistics (frame-time graph and counters) are written as coloured
// quads and text runs into buffers made once, so that the drawing side only
// uploads and draws them. Window pixels, y down; nothing allocates.
// Depends on the studio's timeline, waveform and statistics modules.
#pragma once
#include <cstdint>

#include "preview/preview_stats.h"
#include "preview/preview_timeline.h"
#include "preview/preview_waveform.h"

// Room for the widest panel (PANEL_MAX_COLUMNS) with every clip a track can
// hold in view: bars with their strips and labels, waveform columns, ruler.
constexpr uint32_t PANEL_MAX_QUADS = 40960;
constexpr uint32_t PANEL_VERTICES_PER_QUAD = 4;
constexpr uint32_t PANEL_MAX_TEXTS = 8192;
constexpr uint32_t PANEL_TEXT_BYTES = 32768;
constexpr int32_t PANEL_MAX_COLUMNS = 8192;   // widest panel the scratch columns cover
// The font the drawing side writes text runs with: the overlay's 3 x 5
// glyphs at twice their size in 4 x 8 cells.
constexpr int32_t PANEL_CHAR_ADVANCE = 8;
constexpr int32_t PANEL_CHAR_HEIGHT = 10;

struct PanelVertex {
    float x, y;
    uint8_t rgba[4];
};

// A run of text; `text` points into the list's own bytes or into a bar's label.
struct PanelText {
    float x, y;   // top left of the first character
    uint8_t rgba[4];
    const char* text;
    uint32_t length;
};

struct PanelDrawList {
    PanelVertex vertices[PANEL_MAX_QUADS * PANEL_VERTICES_PER_QUAD];   // quads: top left, top right,
    uint32_t quad_count;                                               // bottom right, bottom left
    PanelText texts[PANEL_MAX_TEXTS];
    uint32_t text_count;
    char bytes[PANEL_TEXT_BYTES];
    uint32_t bytes_used;
    uint32_t dropped;   // quads and runs that did not fit (the list is then cut, never overrun)
};

// The list and the per-frame scratch: about 2.5 MB, made once.
struct PanelBuffers {
    PanelDrawList list;
    WaveColumn wave[PANEL_MAX_COLUMNS];
    float graph[PANEL_MAX_COLUMNS];
};

// What the timeline panel shows this frame.
struct PanelFrame {
    const TimelineLayout* timeline;
    const Waveform* waveform;   // null or empty: the strip stays empty
    int32_t music_offset_ms;
    const TimelineView* view;
    const PanelGeometry* geometry;
    int64_t playhead;           // the transport's time
    bool looping;
    int64_t loop_in;
    int64_t loop_out;
    int32_t selected_bar;       // -1: none
};

void panel_list_clear(PanelDrawList* list);
// Appends a run of `length` characters of `s`, copied into the list's own
// bytes (cut when they are full).
void panel_add_text(PanelDrawList* list, int32_t x, int32_t y, const uint8_t rgba[4], const char* s,
                    uint32_t length);
// Appends a box of one colour (none when empty; counted in `dropped` when full).
void panel_add_box(PanelDrawList* list, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t rgba[4]);
// Appends the timeline panel.
void panel_build_timeline(PanelBuffers* panel, const PanelFrame* frame);
// Appends the statistics panel in the rectangle (x, y, width, height): the
// graph of the last frames, then the counters and load times as text.
void panel_build_stats(PanelBuffers* panel, const FrameStats* stats, double now_ms, int32_t x, int32_t y,
                       int32_t width, int32_t height);

// The ruler's labelled step (hundredths) for a view: the smallest of
// 1, 2, 5 x 10^k whose ticks lie at least PANEL_TICK_SPACING pixels apart.
constexpr int32_t PANEL_TICK_SPACING = 80;
int64_t panel_ruler_step(const TimelineView* view);
// "12", "12.5" or "12.34": seconds of `time` with as many decimals as
// `step` needs; returns the length written (no terminator).
uint32_t panel_time_text(int64_t time, int64_t step, char* out);
