// The timeline panel's layout, view, regions, pointer and clip lines.
// Everything here is integer arithmetic on records made once per load;
// nothing allocates.
#include "preview/preview_timeline.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "demo/demo.h"
#include "demo/scene.h"
#include "storage/xml.h"

namespace {

// The end of the seconds index in time units, multiplied as int64 so the product cannot overflow
// int. A bar gets BAR_PAST_INDEX only when its later edge is strictly past this value.
constexpr int64_t INDEX_END = int64_t{SECOND_INDEX_SIZE} * TIME_UNITS_PER_SECOND;
constexpr size_t TRACK_PREFIX_LENGTH = 5;   // "Track", as the loader reads it
// Zooming out uses the inverse ratio, scale * 5 / 4. Both truncate, so a step in followed by a
// step out need not restore the scale: 101 goes to 80, then back to 100.
constexpr int64_t ZOOM_NUMERATOR = 4;       // one wheel step in: scale * 4 / 5
constexpr int64_t ZOOM_DENOMINATOR = 5;
constexpr int BASE_TEN = 10;

// Rounds the quotient toward negative infinity, where C++ division truncates toward zero:
// floor_div(-7, 2) gives -4 where -7 / 2 gives -3. The divisor must not be zero.
int64_t floor_div(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}
// Ceiling by negating a floor: ceil_div(7, 2) is -floor_div(-7, 2), which is 4.
int64_t ceil_div(int64_t a, int64_t b) { return -floor_div(-a, b); }

// Clip times as signed values: a negative gap or length makes the loader's
// unsigned running time wrap, and a wrapped time reads back negative here.
int64_t as_time(uint32_t t) { return int64_t(int32_t(t)); }

// Null for an unknown kind, so clip_kind_text falls back to printing the number.
const char* kind_word(uint8_t kind) {
    switch (kind) {
        case CLIP_SCREEN: return "screen";
        case CLIP_TEXTURE: return "texture";
        case CLIP_HALF_TEXTURE: return "half texture";
        case CLIP_CUBEMAP: return "cube map";
        case CLIP_SAME_TARGET: return "same target";
        case CLIP_CUBE_CROSS: return "cube cross";
        default: return nullptr;
    }
}

// The kinds that read a render target, as the clip's rules say.
bool kind_has_target(uint8_t kind) { return !xml_case_number(*CLIP_ATTRIBUTES[CLIP_ATTR_RTEX].cases, kind).unused; }

// Four label forms: no scene, a scene id with no Scene behind it, a Scene without a name, and a
// named Scene. The name is printed with a length limit, so it need not be terminated within
// SCENE_NAME_SIZE.
void bar_label(TimelineBar* bar, const Demo* demo, const Clip* clip) {
    char kind[24];
    clip_kind_text(clip->kind, clip->rtex, kind, sizeof kind);
    // The pool is consulted only for a nonzero id, and a null result is treated as a missing
    // scene.
    const Scene* scene = clip->scene_id ? pool_get<Scene>(demo->scenes, clip->scene_id) : nullptr;
    int n;
    if (clip->scene_id == 0)
        n = std::snprintf(bar->label, sizeof bar->label, "no scene %s", kind);
    else if (!scene)
        n = std::snprintf(bar->label, sizeof bar->label, "scene %u missing %s", clip->scene_id, kind);
    else if (scene->name[0] == 0)
        n = std::snprintf(bar->label, sizeof bar->label, "scene %u %s", clip->scene_id, kind);
    else
        n = std::snprintf(bar->label, sizeof bar->label, "%.*s %s", int(strnlen(scene->name, SCENE_NAME_SIZE)),
                          scene->name, kind);
    // snprintf returns the length it would have written, so a long name gives n past the buffer.
    // Clamping keeps the stored length: with 48 bytes, n = 60 stores 47, and an error result
    // stores 0.
    bar->label_length = uint8_t(std::clamp(n, 0, int(sizeof bar->label) - 1));
    // scene is null both for id 0 and for a failed lookup, so both cases get the flag.
    if (!scene) bar->flags |= BAR_NO_SCENE;
}

// Overlaps share some time: zero-length clips never do (they have their flag).
void mark_overlaps(TimelineBar* bars, uint32_t count) {
    // Compares every pair within one row. Each bar is first turned into its covered span [min,
    // max], so reversed bars compare by the time they cover.
    for (uint32_t i = 0; i < count; ++i) {
        const int64_t a0 = std::min(bars[i].start, bars[i].end), a1 = std::max(bars[i].start, bars[i].end);
        for (uint32_t j = i + 1; j < count; ++j) {
            const int64_t b0 = std::min(bars[j].start, bars[j].end), b1 = std::max(bars[j].start, bars[j].end);
            // The strict test means bars that only touch do not overlap: for [0, 100] and [100,
            // 200], max(0, 100) = 100 is not below min(100, 200) = 100.
            if (std::max(a0, b0) < std::min(a1, b1)) {
                bars[i].flags |= BAR_OVERLAP;
                bars[j].flags |= BAR_OVERLAP;
            }
        }
    }
}

// Starts from TIMELINE_NO_TIME, so a timeline without clips returns it. Clip handles run from 1 to
// the track's count inclusive. Only end times are considered, read as signed.
int64_t timeline_latest_end(const Timeline* timeline) {
    int64_t end = TIMELINE_NO_TIME;
    for (uint32_t t = 0; t < TRACK_COUNT; ++t)
        for (uint32_t h = 1; h <= timeline_clip_count(timeline, t); ++h)
            end = std::max(end, as_time(small_pool_get<Clip>(timeline->tracks[t].clips, h)->end_time));
    return end;
}

// Keeps a time within 0 .. layout end. The max with 0 keeps the upper bound from falling below the
// lower one, which std::clamp requires.
int64_t clamp_time(const TimelineLayout* layout, int64_t time) {
    return std::clamp<int64_t>(time, 0, std::max<int64_t>(layout->end, 0));
}

// Value-initialised, so loop bounds, track and clip are zero. A bar of -1 means no bar.
TimelineAction action_of(uint8_t kind, int64_t time) {
    TimelineAction action{};
    action.kind = kind;
    action.time = time;
    action.bar = -1;
    return action;
}

// Orders the anchor and the current time, so loop_in <= loop_out in either drag direction: anchor
// 500 dragged to 200 gives 200 .. 500.
TimelineAction loop_action(const TimelinePointer* pointer, const TimelineLayout* layout, int64_t time) {
    TimelineAction action = action_of(ACTION_LOOP, time);
    action.loop_in = clamp_time(layout, std::min(pointer->anchor_time, time));
    action.loop_out = clamp_time(layout, std::max(pointer->anchor_time, time));
    return action;
}

// Accepts null, since the sibling walk reaches null after the last section.
bool name_is(const XmlNode* node, const char* name) {
    return node && node->name && std::strcmp(node->name, name) == 0;
}

// The loader's walk over sections (demo_document_step): the first section's
// children as they come, then each later section's, skipping a "Music"
// section and a "LoadingScreen" section right after it. Returns the next
// section whose children are dispatched.
const XmlNode* next_dispatched_section(const XmlNode* section) {
    // The two checks are independent. A LoadingScreen directly after the current section is
    // skipped even without a Music section before it. A second Music, or two LoadingScreens in a
    // row, are not skipped.
    section = section->next;
    if (name_is(section, "Music")) section = section->next;
    if (name_is(section, "LoadingScreen")) section = section->next;
    return section;
}

// Compares the first five characters, then parses the rest as a decimal number. "Track3",
// "Track03" and "Track3x" all match track 3. "Track" alone parses as 0 and so matches track 0.
bool element_is_track(const XmlNode* element, uint32_t track) {
    if (!element->name || std::strncmp(element->name, "Track", TRACK_PREFIX_LENGTH) != 0) return false;
    return std::strtol(element->name + TRACK_PREFIX_LENGTH, nullptr, BASE_TEN) == long(track);
}

// Position of `target` among the elements of the tree in document order,
// the document node not counted.
bool preorder_position(const XmlNode* root, const XmlNode* target, uint32_t* position) {
    // Starts at the first element after root, so root is never counted and the first element is
    // position 0. False when target is not below root.
    uint32_t n = 0;
    for (const XmlNode* node = document_order_next(root, root); node; node = document_order_next(root, node), ++n)
        if (node == target) {
            *position = n;
            return true;
        }
    return false;
}

}  // namespace

// A target kind with rtex 2 gives "texture 2", and an unknown kind 9 gives "kind 9". Output is cut
// to size by snprintf.
void clip_kind_text(uint8_t kind, uint16_t rtex, char* out, size_t size) {
    const char* word = kind_word(kind);
    if (!word) std::snprintf(out, size, "kind %u", kind);
    else if (kind_has_target(kind)) std::snprintf(out, size, "%s %u", word, rtex);
    else std::snprintf(out, size, "%s", word);
}

// Counts are reset first, so with no demo or timeline the layout is empty but music_end and
// loading_end are still set. Only tracks with clips get a row, so a row index is not a track
// number; row.track maps back. Each row's bars are stored together in clip order.
void timeline_layout_build(TimelineLayout* layout, const Demo* demo, const Demo* loading, int64_t music_end) {
    layout->row_count = 0;
    layout->bar_count = 0;
    layout->end = 0;
    layout->music_end = music_end;
    layout->loading_end = loading && loading->timeline ? timeline_latest_end(loading->timeline) : TIMELINE_NO_TIME;
    const Timeline* timeline = demo ? demo->timeline : nullptr;
    if (!timeline) return;
    for (uint32_t t = 0; t < TRACK_COUNT; ++t) {
        const uint32_t count = timeline_clip_count(timeline, t);
        if (count == 0) continue;
        TimelineRow& row = layout->rows[layout->row_count++];
        row.track = uint16_t(t);
        row.first_bar = layout->bar_count;
        row.bar_count = count;
        for (uint32_t h = 1; h <= count; ++h) {
            const Clip* clip = small_pool_get<Clip>(timeline->tracks[t].clips, h);
            TimelineBar* bar = &layout->bars[layout->bar_count++];
            *bar = TimelineBar{};
            bar->end = as_time(clip->end_time);
            // The start is computed in unsigned arithmetic, then read back as signed. End 300 with
            // length 100 gives start 200. Length -50 gives 300 - (2^32 - 50), which wraps to 350,
            // past the end, hence BAR_REVERSED.
            bar->start = as_time(clip->end_time - uint32_t(clip->length));
            bar->track = uint16_t(t);
            bar->clip = uint16_t(h);
            bar->scene_id = clip->scene_id;
            bar->kind = clip->kind;
            if (clip->length == 0) bar->flags |= BAR_ZERO_LENGTH;
            if (clip->length < 0) bar->flags |= BAR_REVERSED;
            // The later edge, which is start for reversed bars. It drives both range flags and the
            // layout end.
            const int64_t last = std::max(bar->start, bar->end);
            // Checked only when the music length is known. A clip ending exactly at the music's
            // end is not flagged.
            if (music_end != TIMELINE_NO_TIME && last > music_end) bar->flags |= BAR_PAST_MUSIC;
            if (last > INDEX_END) bar->flags |= BAR_PAST_INDEX;
            bar_label(bar, demo, clip);
            // The layout end starts at 0 and only grows, so it stays non-negative even when every
            // time has wrapped negative.
            layout->end = std::max(layout->end, last);
        }
        // Overlaps are marked only among the bars of this row, once all of them are written.
        mark_overlaps(&layout->bars[row.first_bar], row.bar_count);
    }
}

// Computes the subunit at the pixel's left edge and floors it to a hundredth. With VIEW_SUBUNITS
// 65536, scale 32768 (two pixels a hundredth), origin 0 and left 100, x = 103 gives 98304 / 65536,
// floored to 1. Pixels left of `left` give earlier, possibly negative, times.
int64_t view_time_at_x(const TimelineView* view, int32_t x) {
    return floor_div(view->origin + int64_t(x - view->left) * view->scale, VIEW_SUBUNITS);
}

int32_t view_x_of_time(const TimelineView* view, int64_t time) {
    // Ceiling, so the pixel's left edge is at or after the time's start. In the same view, time 1
    // gives 65536 / 32768 = 2, so x = 102.
    const int64_t x = ceil_div(time * VIEW_SUBUNITS - view->origin, view->scale);
    // Far outside the window: kept within int32 so callers can clip.
    constexpr int64_t FAR_OUTSIDE = int64_t{1} << 30;
    // Clamped before adding left, so the int32 cast stays in range for window-sized lefts.
    return int32_t(std::clamp<int64_t>(x, -FAR_OUTSIDE, FAR_OUTSIDE) + view->left);
}

// Width is at least 1 to keep the division defined. Scale is rounded up so the whole span fits:
// 6000 hundredths over 1000 pixels gives 393216 subunits, 6 hundredths a pixel. The origin puts
// `first` exactly at the left edge.
void view_fit(TimelineView* view, int32_t left, int32_t width, int64_t first, int64_t last) {
    view->left = left;
    view->width = std::max(width, 1);
    const int64_t span = std::max<int64_t>(last - first, 1);
    view->scale = std::clamp(ceil_div(span * VIEW_SUBUNITS, view->width), VIEW_MIN_SCALE, VIEW_MAX_SCALE);
    view->origin = first * VIEW_SUBUNITS;
}

void view_zoom(TimelineView* view, int32_t x, int32_t steps) {
    // Pixel is clamped into the time area, so a pointer outside it holds the nearest edge pixel
    // instead.
    const int64_t pixel = std::clamp<int64_t>(x - view->left, 0, std::max(view->width - 1, 0));
    const int64_t held = view->origin + pixel * view->scale;
    int64_t scale = view->scale;
    // Each loop stops once a bound is reached, and the remaining steps are dropped. The clamp
    // after the loops catches a last step that overshoots, such as 1024 * 4 / 5 = 819 below
    // VIEW_MIN_SCALE.
    for (; steps > 0 && scale > VIEW_MIN_SCALE; --steps) scale = scale * ZOOM_NUMERATOR / ZOOM_DENOMINATOR;
    for (; steps < 0 && scale < VIEW_MAX_SCALE; ++steps) scale = scale * ZOOM_DENOMINATOR / ZOOM_NUMERATOR;
    view->scale = std::clamp(scale, VIEW_MIN_SCALE, VIEW_MAX_SCALE);
    // Recomputes the origin so that origin + pixel * scale equals the held subunit again. At scale
    // 65536, pixel 10 and origin 0, the held subunit is 655360. One step in gives scale 52428 and
    // origin 655360 - 524280 = 131080.
    view->origin = held - pixel * view->scale;
}

// Moves by whole pixels of the current scale, so pixel boundaries stay on the same subunits.
void view_pan(TimelineView* view, int32_t pixels) { view->origin += int64_t(pixels) * view->scale; }

// Stacks ruler, waveform and rows from the top. The space left is shared among the rows, each
// 6..18 pixels high. Example: height 200 at y 0 gives rows_top 56 and room 144. With 5 rows, 28
// clamps to 18 and all 5 show. With 30 rows, 4 clamps to 6 and 24 show.
void panel_geometry_fit(PanelGeometry* panel, int32_t x, int32_t y, int32_t width, int32_t height,
                        uint32_t row_count) {
    panel->x = x;
    panel->y = y;
    panel->width = std::max(width, 1);
    panel->height = std::max(height, 1);
    panel->time_left = x + PANEL_LABEL_WIDTH;
    panel->time_width = std::max(panel->width - PANEL_LABEL_WIDTH, 1);
    panel->ruler_top = y;
    panel->wave_top = y + PANEL_RULER_HEIGHT;
    panel->rows_top = panel->wave_top + PANEL_WAVE_HEIGHT;
    const int32_t room = std::max(y + panel->height - panel->rows_top, 0);
    // A row count of 0 is divided as 1, to avoid dividing by zero, while visible_rows still comes
    // out 0.
    const int32_t rows = int32_t(std::max<uint32_t>(row_count, 1));
    panel->row_height = std::clamp(room / rows, PANEL_MIN_ROW_HEIGHT, PANEL_MAX_ROW_HEIGHT);
    panel->visible_rows = std::min<uint32_t>(row_count, uint32_t(room / panel->row_height));
}

PanelRegion panel_region_at(const PanelGeometry* panel, int32_t x, int32_t y, int32_t* row) {
    *row = -1;
    // Tests run in order: outside, then the label column over the full height (ruler included),
    // then ruler, waveform and rows.
    if (x < panel->x || x >= panel->x + panel->width || y < panel->y || y >= panel->y + panel->height)
        return REGION_OUTSIDE;
    if (x < panel->time_left) return REGION_LABELS;
    if (y < panel->wave_top) return REGION_RULER;
    if (y < panel->rows_top) return REGION_WAVE;
    // Any point below rows_top is REGION_ROWS. Past the last visible row, row stays -1.
    const int32_t r = (y - panel->rows_top) / panel->row_height;
    if (r < int32_t(panel->visible_rows)) *row = r;
    return REGION_ROWS;
}

// Min and max let reversed bars span their covered time. x1 is widened to x0 + 3, so zero-length
// and sub-pixel bars can still be hit.
void timeline_bar_span(const TimelineBar* bar, const TimelineView* view, int32_t* x0, int32_t* x1) {
    *x0 = view_x_of_time(view, std::min(bar->start, bar->end));
    *x1 = std::max(view_x_of_time(view, std::max(bar->start, bar->end)), *x0 + PANEL_MIN_BAR_WIDTH);
}

int32_t timeline_bar_at(const TimelineLayout* layout, const PanelGeometry* panel, const TimelineView* view, int32_t x,
                        int32_t y) {
    int32_t row = -1;
    if (panel_region_at(panel, x, y, &row) != REGION_ROWS || row < 0 || uint32_t(row) >= layout->row_count) return -1;
    const TimelineRow& r = layout->rows[row];
    // Walks from the last bar to the first, so a later bar drawn over an earlier one is the one
    // hit. The span is half-open.
    for (uint32_t i = r.bar_count; i-- > 0;) {
        int32_t x0 = 0, x1 = 0;
        timeline_bar_span(&layout->bars[r.first_bar + i], view, &x0, &x1);
        if (x >= x0 && x < x1) return int32_t(r.first_bar + i);
    }
    return -1;
}

// Each press clears the drag first. The label column and outside leave it at DRAG_NONE. A press on
// the ruler only records the anchor. The track is made 1-based for the action, while the clip is
// already 1-based. Times are clamped to 0 .. layout end.
TimelineAction timeline_pointer_press(TimelinePointer* pointer, const TimelineLayout* layout,
                                      const PanelGeometry* panel, const TimelineView* view, int32_t x, int32_t y,
                                      uint8_t clicks) {
    int32_t row = -1;
    const PanelRegion region = panel_region_at(panel, x, y, &row);
    const int64_t time = clamp_time(layout, view_time_at_x(view, x));
    pointer->drag = DRAG_NONE;
    if (region == REGION_RULER) {
        pointer->drag = DRAG_LOOP;
        pointer->anchor_time = time;
        pointer->anchor_x = x;
        return action_of(ACTION_NONE, time);
    }
    if (region != REGION_ROWS && region != REGION_WAVE) return action_of(ACTION_NONE, time);
    pointer->drag = DRAG_SCRUB;
    // Bars are looked up only on a double click. A single click on a bar seeks like any other
    // point in the rows.
    const int32_t bar = clicks >= 2 ? timeline_bar_at(layout, panel, view, x, y) : -1;
    if (bar < 0) return action_of(ACTION_SEEK, time);
    TimelineAction action = action_of(ACTION_SELECT_CLIP, time);
    action.bar = bar;
    action.track = uint16_t(layout->bars[bar].track + 1);
    action.clip = layout->bars[bar].clip;
    return action;
}

// While scrubbing, every motion seeks. A loop drag reports a loop only after the pointer leaves
// the anchor pixel. With no drag, the result is ACTION_NONE.
TimelineAction timeline_pointer_motion(TimelinePointer* pointer, const TimelineLayout* layout, const TimelineView* view,
                                       int32_t x) {
    const int64_t time = clamp_time(layout, view_time_at_x(view, x));
    if (pointer->drag == DRAG_SCRUB) return action_of(ACTION_SEEK, time);
    if (pointer->drag == DRAG_LOOP && x != pointer->anchor_x) return loop_action(pointer, layout, time);
    return action_of(ACTION_NONE, time);
}

TimelineAction timeline_pointer_release(TimelinePointer* pointer, const TimelineLayout* layout,
                                        const TimelineView* view, int32_t x) {
    const uint8_t drag = pointer->drag;
    // Cleared before anything is returned, so a later motion without a new press does nothing.
    pointer->drag = DRAG_NONE;
    const int64_t time = clamp_time(layout, view_time_at_x(view, x));
    if (drag == DRAG_SCRUB) return action_of(ACTION_SEEK, time);
    if (drag != DRAG_LOOP) return action_of(ACTION_NONE, time);
    // Seeks to the anchor time recorded at the press, not to a time recomputed from x.
    if (x == pointer->anchor_x) return action_of(ACTION_SEEK, pointer->anchor_time);
    return loop_action(pointer, layout, time);
}

// Preorder walk: child first, otherwise climb to the nearest ancestor with a next sibling. The
// climb stops at root, so nodes beside or above root are never reached. After the last descendant,
// it returns null.
const XmlNode* document_order_next(const XmlNode* root, const XmlNode* node) {
    if (node->first_child) return node->first_child;
    while (node != root && !node->next) node = node->parent;
    return node == root ? nullptr : node->next;
}

// Scans until size or a NUL byte, counting each element opening; the n-th opening's "<" offset is
// returned. Lookahead past size reads NUL, so it never leaves the buffer. For "<a><b/></a>" with n
// = 1 the result is 3.
bool element_offset(const char* text, size_t size, uint32_t n, size_t* offset) {
    // The parser's own rules for where an element opens: a "<" outside tags
    // and comments not followed by "/", "?" or "!"; a tag ends at the first
    // ">" or "/>" whatever the quotes; a comment at "-->" or "/>".
    enum { CONTENT, TAG, COMMENT } state = CONTENT;
    uint32_t seen = 0;
    size_t i = 0;
    auto at = [&](size_t k) { return k < size ? text[k] : '\0'; };
    while (i < size && text[i] != '\0') {
        const char c = text[i];
        // Checked first and in every state: this is how a comment may also end at "/>", and how a
        // "/>" in content is stepped over.
        if (c == '/' && at(i + 1) == '>') {
            state = CONTENT;
            i += 2;
            continue;
        }
        if (state == CONTENT && c == '<') {
            const char next = at(i + 1);
            if (next == '/' || next == '?') {
                state = TAG;
            } else if (next == '!') {
                // A "<!" without "--" changes no state.
                if (at(i + 2) == '-' && at(i + 3) == '-') state = COMMENT;
            } else {
                if (seen == n) {
                    *offset = i;
                    return true;
                }
                ++seen;
                state = TAG;
            }
        } else if (state == TAG && c == '>') {
            state = CONTENT;
        } else if (state == COMMENT && c == '-' && at(i + 1) == '-' && at(i + 2) == '>') {
            state = CONTENT;
            i += 3;
            continue;
        }
        ++i;
    }
    return false;
}

bool clip_document_line(const char* text, size_t size, const XmlNode* root, uint32_t track, uint32_t clip,
                        uint32_t* line) {
    // root's first child is the document element, and its children are the sections the loader
    // walks.
    if (!root || !root->first_child || clip == 0) return false;
    const XmlNode* target = nullptr;
    uint32_t seen = 0;
    for (const XmlNode* section = root->first_child->first_child; section && !target;
         section = next_dispatched_section(section)) {
        for (const XmlNode* element = section->first_child; element && !target; element = element->next) {
            if (!element_is_track(element, track)) continue;
            for (const XmlNode* c = element->first_child; c; c = c->next)
                if (++seen == clip) {
                    target = c;
                    break;
                }
        }
    }
    uint32_t position = 0;
    size_t offset = 0;
    // Maps the node to text through its element count. This relies on the parser making one node
    // per element opened, in the order element_offset counts them.
    if (!target || !preorder_position(root, target, &position) || !element_offset(text, size, position, &offset))
        return false;
    *line = 1 + uint32_t(std::count(text, text + offset, '\n'));
    return true;
}

size_t clip_location_format(char* out, size_t size, const char* file, uint32_t line, uint32_t track, uint32_t clip) {
    // Nothing is written for size 0. A truncated result returns size - 1, the stored length: with
    // size 10, a 24-character location returns 9.
    if (size == 0) return 0;
    const int n = std::snprintf(out, size, "%s:%u: Track %u clip %u", file, line, track, clip);
    return n < 0 ? 0 : std::min(size_t(n), size - 1);
}
