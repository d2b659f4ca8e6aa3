// The studio's timeline panel without a window: the tracks that hold clips
// laid out as rows of bars (built once per load), the view that maps window
// x to demo time and back exactly at every zoom, the panel's regions, the
// pointer (seek, scrub, loop drag on the ruler, double click on a clip) as
// actions for the preview to apply, and the document line of a clip.
// Depends on the timeline, scene and XML records of the player.
#pragma once
#include <cstddef>
#include <cstdint>

#include "demo/timeline.h"
#include "storage/pool.h"

struct Demo;
struct XmlNode;

constexpr uint32_t TIMELINE_LABEL_SIZE = 48;
constexpr uint32_t TIMELINE_MAX_BARS = TRACK_COUNT * SMALL_POOL_CAPACITY;

// TimelineBar::flags
enum : uint8_t {
    BAR_OVERLAP = 0x01,      // shares time with another clip of its track
    BAR_ZERO_LENGTH = 0x02,  // length 0: drawn as a marker
    BAR_REVERSED = 0x04,     // negative length: end before start
    BAR_PAST_MUSIC = 0x08,   // ends after the music does
    BAR_PAST_INDEX = 0x10,   // ends at or after 720 s, which the player never shows
    BAR_NO_SCENE = 0x20,     // scene 0, or a handle no Scene has
};

// One clip as the panel shows it. Times are hundredths as the document lays
// them out: `start` after the gap, `end` the clip's end on its track.
struct TimelineBar {
    int64_t start;
    int64_t end;      // below start only for BAR_REVERSED
    uint16_t track;   // 0..23
    uint16_t clip;    // 1-based position in its track: "clip K"
    uint16_t scene_id;
    uint8_t kind;     // CLIP_*
    uint8_t flags;    // BAR_*
    uint8_t label_length;
    char label[TIMELINE_LABEL_SIZE];   // scene name and kind, terminated
};

// A track with at least one clip: its bars are bars[first_bar ..].
struct TimelineRow {
    uint16_t track;
    uint32_t first_bar;
    uint32_t bar_count;
};

constexpr int64_t TIMELINE_NO_TIME = -1;

// Heavy (about 500 KB): made once and kept, rebuilt on every load.
struct TimelineLayout {
    TimelineRow rows[TRACK_COUNT];
    uint32_t row_count;
    TimelineBar bars[TIMELINE_MAX_BARS];
    uint32_t bar_count;
    int64_t end;           // end of the latest clip (0 without clips)
    int64_t loading_end;   // end of the loading screen's latest clip, TIMELINE_NO_TIME without one
    int64_t music_end;     // TIMELINE_NO_TIME when the music's length is not known
};

// Lays out `demo`'s clips; `loading` is the loading screen's Demo (null: none)
// and `music_end` the music's end in demo time (TIMELINE_NO_TIME: unknown).
void timeline_layout_build(TimelineLayout* layout, const Demo* demo, const Demo* loading, int64_t music_end);
// "screen", "texture 2", "cube map 1", ...: a clip kind with its target.
void clip_kind_text(uint8_t kind, uint16_t rtex, char* out, size_t size);

// --- view -------------------------------------------------------------------
// Time is kept in subunits of a hundredth so that every zoom is exact integer
// arithmetic: pixel x (counted from `left`) begins at origin + x * scale.
constexpr int64_t VIEW_SUBUNITS = int64_t{1} << 16;
constexpr int64_t VIEW_MIN_SCALE = VIEW_SUBUNITS / 64;     // 64 pixels a hundredth
constexpr int64_t VIEW_MAX_SCALE = VIEW_SUBUNITS * 4096;   // 41 seconds a pixel

struct TimelineView {
    int64_t origin;   // subunits at the left edge of pixel `left`; may be negative
    int64_t scale;    // subunits a pixel, VIEW_MIN_SCALE..VIEW_MAX_SCALE
    int32_t left;     // window x of the time area's first pixel
    int32_t width;    // pixels of the time area
};

// The hundredth under pixel x: the one holding the pixel's left edge.
int64_t view_time_at_x(const TimelineView* view, int32_t x);
// The first pixel whose left edge lies in hundredth `time` or after its start.
// Zoomed out (scale >= VIEW_SUBUNITS) x -> time -> x gives x back; zoomed in
// time -> x -> time gives the time back.
int32_t view_x_of_time(const TimelineView* view, int64_t time);
// Shows `first` .. `last` across the width (at least one hundredth).
void view_fit(TimelineView* view, int32_t left, int32_t width, int64_t first, int64_t last);
// The wheel: `steps` > 0 zooms in, < 0 out, by a fifth a step, around pixel
// x: the subunit at x's left edge (so the time under the pointer) stays.
void view_zoom(TimelineView* view, int32_t x, int32_t steps);
// Moves the view by `pixels` (positive: later times come into view).
void view_pan(TimelineView* view, int32_t pixels);

// --- panel regions ----------------------------------------------------------
constexpr int32_t PANEL_LABEL_WIDTH = 40;     // track numbers left of the time area
constexpr int32_t PANEL_RULER_HEIGHT = 16;
constexpr int32_t PANEL_WAVE_HEIGHT = 40;
constexpr int32_t PANEL_MIN_ROW_HEIGHT = 6;
constexpr int32_t PANEL_MAX_ROW_HEIGHT = 18;
constexpr int32_t PANEL_MIN_BAR_WIDTH = 3;    // zero-length clips still take this much

// The panel in window pixels, y growing downwards (SDL's mouse coordinates).
struct PanelGeometry {
    int32_t x, y, width, height;
    int32_t time_left;     // first pixel of the time area
    int32_t time_width;
    int32_t ruler_top;
    int32_t wave_top;
    int32_t rows_top;
    int32_t row_height;
    uint32_t visible_rows;   // rows that fit; the rest are cut
};
void panel_geometry_fit(PanelGeometry* panel, int32_t x, int32_t y, int32_t width, int32_t height,
                        uint32_t row_count);

enum PanelRegion : uint8_t {
    REGION_OUTSIDE = 0,
    REGION_LABELS = 1,
    REGION_RULER = 2,
    REGION_WAVE = 3,
    REGION_ROWS = 4,
};
// The region under (x, y) and, for REGION_ROWS, the row index (else -1).
PanelRegion panel_region_at(const PanelGeometry* panel, int32_t x, int32_t y, int32_t* row);
// The bar under (x, y), -1 for none; of overlapping bars the one drawn last.
int32_t timeline_bar_at(const TimelineLayout* layout, const PanelGeometry* panel, const TimelineView* view, int32_t x,
                        int32_t y);
// Window x span of a bar: [x0, x1), at least PANEL_MIN_BAR_WIDTH wide.
void timeline_bar_span(const TimelineBar* bar, const TimelineView* view, int32_t* x0, int32_t* x1);

// --- pointer ----------------------------------------------------------------
enum TimelineDrag : uint8_t { DRAG_NONE = 0, DRAG_SCRUB = 1, DRAG_LOOP = 2 };

struct TimelinePointer {
    uint8_t drag;           // TimelineDrag
    int64_t anchor_time;    // where a loop drag began
    int32_t anchor_x;
};

enum TimelineActionKind : uint8_t {
    ACTION_NONE = 0,
    ACTION_SEEK = 1,          // go to `time` (the picture follows while scrubbing)
    ACTION_LOOP = 2,          // loop `loop_in` .. `loop_out` and turn looping on
    ACTION_SELECT_CLIP = 3,   // bar `bar` (track, clip) was double-clicked
};

struct TimelineAction {
    uint8_t kind;   // TimelineActionKind
    int64_t time;
    int64_t loop_in;
    int64_t loop_out;
    int32_t bar;
    uint16_t track;   // 1-based, as documents number them
    uint16_t clip;    // 1-based
};

// A button press with `clicks` (2: double click) at (x, y). In the rows or
// the waveform: seek there and scrub while the button is held; a double click
// on a bar also selects its clip. On the ruler: a loop drag begins.
TimelineAction timeline_pointer_press(TimelinePointer* pointer, const TimelineLayout* layout,
                                      const PanelGeometry* panel, const TimelineView* view, int32_t x, int32_t y,
                                      uint8_t clicks);
// Pointer motion with the button held.
TimelineAction timeline_pointer_motion(TimelinePointer* pointer, const TimelineLayout* layout,
                                       const TimelineView* view, int32_t x);
// The button released: a loop drag that never left its first pixel seeks
// there instead.
TimelineAction timeline_pointer_release(TimelinePointer* pointer, const TimelineLayout* layout,
                                        const TimelineView* view, int32_t x);

// --- the clip's place in the document ---------------------------------------
// 1-based line of the K-th clip (`clip`) of track `track` (1..24) in the
// document `text` (size bytes, the text `root` was parsed from by the
// player's parser), counting clips over every element the loader dispatches
// as that track, as the loader does. False when there is no such clip.
bool clip_document_line(const char* text, size_t size, const XmlNode* root, uint32_t track, uint32_t clip,
                        uint32_t* line);
// The element after `node` in document order (the order the parser opened
// them in) below `root`; null after the last. From root: the first element.
const XmlNode* document_order_next(const XmlNode* root, const XmlNode* node);
// Byte offset of the n-th element (0-based, document order) that the
// player's parser opens in `text`; false past the last one.
bool element_offset(const char* text, size_t size, uint32_t n, size_t* offset);
// "FILE:LINE: Track N clip K" into out (always terminated); its length.
size_t clip_location_format(char* out, size_t size, const char* file, uint32_t line, uint32_t track, uint32_t clip);
