// The studio's edit gestures on the timeline, without a window: a press on
// a clip's bar starts a drag once the pointer has moved a few pixels (a
// click stays a seek); the bar's body moves the clip in time, its right
// edge changes its length, and a drag onto another track's row (or below
// the last row: the next track) moves it there. The pointer's time is
// snapped to the beat grid, the playhead and the other clips' edges unless
// snapping is off (Shift). Each motion leaves the latest request; the studio
// makes it once a frame (edit/edit_session.h). Depends on the timeline
// panel's layout and view and the edit engine.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "edit/edit_session.h"
#include "preview/preview_timeline.h"

constexpr int32_t GESTURE_EDGE_PIXELS = 4;     // the right edge's grip, inside the bar
constexpr int32_t GESTURE_START_PIXELS = 3;    // motion before a press becomes a drag
constexpr int32_t GESTURE_SNAP_PIXELS = 6;     // how near a target snaps

enum EditGestureKind : uint8_t {
    GESTURE_NONE = 0,
    GESTURE_PRESSED = 1,   // on a bar, not moved far enough yet
    GESTURE_MOVE = 2,      // the body: time and track
    GESTURE_LENGTH = 3,    // the right edge
};

struct EditGesture {
    uint8_t kind = GESTURE_NONE;
    bool on_edge = false;
    int32_t press_x = 0, press_y = 0;
    uint32_t track = 0;          // 0-based, as at the press
    uint32_t clip = 0;           // 1-based
    int64_t grab = 0;            // the pointer's time minus the clip's start at the press
    int64_t start = 0, length = 0;
    EditTempo tempo;
    int64_t playhead = 0;
    std::vector<int64_t> targets;   // snap targets, made when the press becomes a drag
    bool pending = false;        // a request waits for the frame
    EditRequest request;
};

// A left press at (x, y): true when it is on a bar (the gesture waits for
// motion; nothing is allocated until it becomes a drag). `tempo` is the
// grid, `playhead` now.
bool edit_gesture_press(EditGesture* g, const TimelineLayout* layout, const PanelGeometry* panel,
                        const TimelineView* view, const EditTempo& tempo, int64_t playhead, int32_t x, int32_t y);
// Motion with the button held: true when the gesture takes it (a request
// is left pending once it is a drag). `text` is the document the snap
// targets are read from when the press becomes a drag.
bool edit_gesture_motion(EditGesture* g, const TimelineLayout* layout, const PanelGeometry* panel,
                         const TimelineView* view, const std::string& text, int32_t x, int32_t y, bool snap);
// The button released: the kind the gesture had (GESTURE_PRESSED: it was a
// click), and the gesture ends.
uint8_t edit_gesture_release(EditGesture* g);
