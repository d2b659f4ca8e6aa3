// The timeline's edit gestures: presses, drags and snapping turned into
// edit requests. Integer arithmetic on the panel's view.
#include "preview/preview_edit.h"

#include <cstdlib>

namespace {

// The track under y: a row's, or below the last row the tracks after it.
uint32_t track_at(const TimelineLayout* layout, const PanelGeometry* panel, int32_t y, uint32_t fallback) {
    // With no rows, the track pressed is kept; a y above the rows gives the first row's track.
    if (layout->row_count == 0 || panel->row_height <= 0) return fallback;
    if (y < panel->rows_top) return layout->rows[0].track;
    const int32_t r = (y - panel->rows_top) / panel->row_height;
    if (r < int32_t(layout->row_count)) return layout->rows[r].track;
    // Each row height below the last row adds one track, capped at TRACK_COUNT - 1: with 4 rows
    // and the last on track 3, r = 4 gives track 4 and r = 5 gives track 5.
    const int64_t beyond = int64_t(layout->rows[layout->row_count - 1].track) + (r - int32_t(layout->row_count)) + 1;
    return uint32_t(std::min<int64_t>(beyond, TRACK_COUNT - 1));
}

// GESTURE_SNAP_PIXELS turned into time by the view's scale.
int64_t tolerance(const TimelineView* view) { return GESTURE_SNAP_PIXELS * view->scale / VIEW_SUBUNITS; }

}  // namespace

bool edit_gesture_press(EditGesture* g, const TimelineLayout* layout, const PanelGeometry* panel,
                        const TimelineView* view, const EditTempo& tempo, int64_t playhead, int32_t x, int32_t y) {
    g->kind = GESTURE_NONE;
    g->pending = false;
    const int32_t bar = timeline_bar_at(layout, panel, view, x, y);
    if (bar < 0) return false;
    const TimelineBar& b = layout->bars[bar];
    int32_t x0 = 0, x1 = 0;
    timeline_bar_span(&b, view, &x0, &x1);
    g->kind = GESTURE_PRESSED;
    // The edge grips within 4 pixels of the bar's right end, and only on a bar wider than 8
    // pixels, so a narrow bar can always be moved.
    g->on_edge = x >= x1 - GESTURE_EDGE_PIXELS && x1 - x0 > 2 * GESTURE_EDGE_PIXELS;
    g->press_x = x;
    g->press_y = y;
    g->track = b.track;
    g->clip = b.clip;
    g->start = b.start;
    g->length = b.end - b.start;
    // Keeps where in the bar the pointer was, so a move keeps that spot under the pointer.
    g->grab = view_time_at_x(view, x) - b.start;
    g->tempo = tempo;
    g->playhead = playhead;
    return true;
}

bool edit_gesture_motion(EditGesture* g, const TimelineLayout* layout, const PanelGeometry* panel,
                         const TimelineView* view, const std::string& text, int32_t x, int32_t y, bool snap) {
    if (g->kind == GESTURE_NONE) return false;
    if (g->kind == GESTURE_PRESSED) {
        // Under 3 pixels in both axes it stays a press, but the motion is still taken.
        if (std::abs(x - g->press_x) < GESTURE_START_PIXELS && std::abs(y - g->press_y) < GESTURE_START_PIXELS)
            return true;
        g->kind = g->on_edge ? GESTURE_LENGTH : GESTURE_MOVE;
        const int64_t from = view_time_at_x(view, view->left), to = view_time_at_x(view, view->left + view->width);
        // Snap targets are made once, when the drag starts, for the time the view shows.
        g->targets = edit_snap_targets(edit_map(text), g->tempo, g->playhead, g->track, g->clip, from, to);
    }
    const int64_t time = view_time_at_x(view, x);
    const int64_t near = snap ? tolerance(view) : -1;
    EditRequest r;
    r.track = g->track;
    r.clip = g->clip;
    if (g->kind == GESTURE_LENGTH) {
        r.kind = EDIT_RESIZE;
        // The resize is the new length: the pointer's (snapped) time minus the clip's start.
        r.time = (snap ? edit_snap_time(g->targets, time, near) : time) - g->start;
    } else {
        const int64_t start = time - g->grab;
        // The length is passed so that either end of the moved clip can snap.
        r.time = snap ? edit_snap_move(g->targets, start, g->length, near) : start;
        r.to = track_at(layout, panel, y, g->track);
        r.kind = r.to == g->track ? EDIT_MOVE : EDIT_TO_TRACK;
    }
    g->request = r;
    g->pending = true;
    return true;
}

uint8_t edit_gesture_release(EditGesture* g) {
    // The kind before ending: GESTURE_PRESSED tells the caller it was a click.
    const uint8_t kind = g->kind;
    g->kind = GESTURE_NONE;
    return kind;
}
