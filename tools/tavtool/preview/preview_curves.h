// The studio's curves panel (V), without a window: the Variables a clip
// reads (edit/edit_variables.h), each drawn as its curve over the clip's
// time (the others dim, each over its own range), the picked one with its
// segment boundaries, its loop range and, for spline segments, its 12
// points; the value under the playhead; and the pointer's
// gestures on it turned into curve edits: a boundary dragged, a constant's
// or a line's end value dragged, a spline point dragged up or down. The
// curve is the player's own evaluation of the loaded Variable. Depends on
// the edit engine, the panel's draw list, the player's Variable and
// timeline records.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "edit/edit_session.h"
#include "edit/edit_variables.h"
#include "index/document_index.h"
#include "preview/preview_panel.h"

struct Demo;

constexpr int32_t CURVES_MAX_HEIGHT = 180;
constexpr int32_t CURVES_LABEL_WIDTH = 40;
constexpr int32_t CURVES_TITLE_HEIGHT = 14;
constexpr int32_t CURVES_GRIP_PIXELS = 4;      // how near a boundary or a point the pointer grips it
constexpr int32_t CURVES_POINT_SIDE = 5;

struct CurvesPanel {
    bool have_clip = false;
    uint32_t track = 0, clip = 0;       // 0-based track, 1-based clip
    int64_t clip_start = 0;             // the demo time of its local 0
    int64_t length = 0;                 // the clip's time (local 0 .. length)
    int64_t offset = 0;                 // added to local time to give the Variables' time
    std::vector<uint32_t> variables;    // the handles it reads
    uint32_t picked = 0;                // into variables
    EditVariable variable;              // the picked one, mapped
    std::string note;                   // why nothing is shown
    // Geometry, window pixels (y down).
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t left = 0, plot_width = 0;   // the time area
    int32_t plot_top = 0, plot_bottom = 0;
    double low = 0, high = 1;           // the value range shown (kept still while a drag lasts)
};

enum CurveGripKind : uint8_t { CURVE_GRIP_NONE = 0, CURVE_GRIP_BOUNDARY = 1, CURVE_GRIP_POINT = 2, CURVE_GRIP_VALUE = 3 };

struct CurveGesture {
    uint8_t kind = CURVE_GRIP_NONE;
    uint32_t segment = 0;
    uint32_t point = 0;
    int64_t time = 0;                   // the Variable's time gripped
    bool pending = false;
    EditRequest request;
    std::string stopped;
};

// The clip (track 0-based, clip 1-based; clip 0: none) and the Variables
// it reads in `text` (the document the edits go to).
void curves_pick_clip(CurvesPanel* panel, const std::string& text, const DocumentIndex& index, const EditMap& map,
                      uint32_t track, uint32_t clip);
// The next (step 1) or previous (-1) Variable of the clip.
void curves_step(CurvesPanel* panel, const std::string& text, const DocumentIndex& index, int32_t step);
// The panel in (x, y, width, height); the value range fitted to the curve
// (unless `keep_range`), evaluated with the loaded demo's Variables.
void curves_fit(CurvesPanel* panel, Demo* demo, int32_t x, int32_t y, int32_t width, int32_t height, bool keep_range,
                float* scratch, uint32_t scratch_size);
// The panel into the list: the curve, boundaries, loop range, points, the
// playhead (demo time) and the value there, the title.
void curves_build(const CurvesPanel* panel, Demo* demo, int64_t playhead, PanelDrawList* list, float* scratch,
                  uint32_t scratch_size);

int32_t curves_x_of(const CurvesPanel* panel, int64_t variable_time);
int64_t curves_time_at(const CurvesPanel* panel, int32_t x);   // the Variable's time
int32_t curves_y_of(const CurvesPanel* panel, double value);
double curves_value_at(const CurvesPanel* panel, int32_t y);
bool curves_inside(const CurvesPanel* panel, int32_t x, int32_t y);

// A press at (x, y): what it grips (a point first, then a boundary, then the
// segment's value). False when nothing.
bool curves_press(const CurvesPanel* panel, CurveGesture* g, int32_t x, int32_t y);
// Motion with the button held: the request left pending.
void curves_motion(const CurvesPanel* panel, CurveGesture* g, int32_t x, int32_t y);
