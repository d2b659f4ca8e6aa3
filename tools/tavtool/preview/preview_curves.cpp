// The curves panel: the clip's Variables, the picked one's curve drawn
// column by column from the player's evaluation, and the gestures on it.
// A frame allocates nothing: the values go into the caller's scratch.
#include "preview/preview_curves.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "demo/demo.h"
#include "demo/timeline.h"
#include "demo/variable.h"
#include "storage/pool.h"

namespace {

// RGBA bytes handed to panel_add_box and panel_add_text; the fourth byte is alpha, lower for the
// loop band and the dim curves.
constexpr uint8_t BACK[4] = {12, 14, 20, 215};
constexpr uint8_t LOOP[4] = {60, 70, 110, 120};
constexpr uint8_t BOUNDARY[4] = {150, 155, 165, 200};
constexpr uint8_t CURVE[4] = {120, 220, 140, 255};
constexpr uint8_t OTHER_CURVE[4] = {90, 120, 100, 150};
constexpr uint8_t POINT[4] = {250, 220, 90, 255};
constexpr uint8_t PLAYHEAD[4] = {255, 255, 255, 220};
constexpr uint8_t TITLE[4] = {235, 238, 245, 255};
constexpr uint8_t DIM[4] = {150, 155, 165, 255};
// Fraction of the value span added above and below a fitted range: values 0..10 give a shown range
// of -1..11.
constexpr double RANGE_MARGIN = 0.1;
// At most this many points of a spline segment are looked at; point k reads its time from
// params[2k] and its value from params[2k+1].
constexpr uint32_t SPLINE_POINTS = 12;
// The title is cut by snprintf to 191 characters.
constexpr size_t LINE_SIZE = 192;

void pick(CurvesPanel* p, const std::string& text, const DocumentIndex& index) {
    // Reset first, so a Variable that cannot be mapped leaves an empty EditVariable and not the
    // one picked before.
    p->variable = EditVariable{};
    if (p->variables.empty()) return;
    // Keeps picked inside the list after the list has shrunk.
    p->picked = std::min<uint32_t>(p->picked, uint32_t(p->variables.size() - 1));
    std::string why;
    // On failure the reason is left in note and the panel still draws the curve from the player's
    // evaluation.
    if (!edit_variable(text, index, p->variables[p->picked], &p->variable, &why)) p->note = why;
}

// The value the player gives Variable `handle` at the clip's local time.
double value_at(const CurvesPanel* p, Demo* demo, uint32_t handle, int64_t local) {
    // A null demo, a handle the pool does not hold, or a time before the Variable's 0 all give 0;
    // the check on t also keeps a negative time from wrapping into the uint32_t argument.
    if (!demo) return 0;
    Variable* v = pool_get<Variable>(demo->variables, handle);
    const int64_t t = local + p->offset;
    return v && t >= 0 ? double(variable_evaluate(v, uint32_t(t))) : 0;
}

// Each column's value of Variable `handle` into scratch; the number of columns.
uint32_t columns(const CurvesPanel* p, Demo* demo, uint32_t handle, float* scratch, uint32_t size) {
    // Capped at the scratch size so scratch is never overrun; a smaller scratch shows only the
    // left part of the plot.
    const uint32_t n = uint32_t(std::clamp<int32_t>(p->plot_width, 0, int32_t(size)));
    // Column c is at local time length*c/(plot_width-1), so the first column is 0 and the last is
    // length: length 1000 and width 201 give 5 a column. The divisor is kept at least 1 for a
    // one-column plot.
    for (uint32_t c = 0; c < n; ++c)
        scratch[c] = float(value_at(p, demo, handle, p->length * int64_t(c) / std::max<int64_t>(p->plot_width - 1, 1)));
    return n;
}

// A curve of `n` columns, each joined to the one before, its values mapped
// from low..high onto the plot.
void curve_columns(const CurvesPanel* p, const float* values, uint32_t n, double low, double high, const uint8_t rgba[4],
                   PanelDrawList* list) {
    // A range narrower than 1e-9 is treated as 1 wide so the division below stays finite.
    const double span = high - low > 1e-9 ? high - low : 1.0;
    auto y_of = [&](float v) {
        const double u = (double(v) - low) / span;
        // Values outside low..high are clamped onto the plot's top or bottom edge.
        return std::clamp(p->plot_bottom - int32_t(std::lround(u * double(p->plot_bottom - p->plot_top))), p->plot_top,
                          p->plot_bottom);
    };
    // Starting from the first column's own y makes column 0 a single pixel.
    int32_t before = n ? y_of(values[0]) : 0;
    for (uint32_t c = 0; c < n; ++c) {
        const int32_t y = y_of(values[c]);
        // Each column is a one-pixel-wide box from the previous y to this one inclusive, so a
        // steep jump draws as an unbroken vertical run.
        panel_add_box(list, p->left + int32_t(c), std::min(y, before), p->left + int32_t(c) + 1, std::max(y, before) + 1,
                      rgba);
        before = y;
    }
}

// Spline point k of segment s when it is one the curve goes through (the
// first, or one that advances past the one before).
bool point_shown(const EditSegment& s, uint32_t k) {
    // The value index 2k+1 must lie inside param_count; after the first, a point is shown only
    // when its time is past the one before, so times 0, 50, 50 show points 0 and 1 but not 2.
    if (s.kind != SEGMENT_SPLINE || 2 * k + 1 >= s.param_count) return false;
    return k == 0 || s.params[2 * k] > s.params[2 * (k - 1)];
}

}  // namespace

void curves_pick_clip(CurvesPanel* p, const std::string& text, const DocumentIndex& index, const EditMap& map,
                      uint32_t track, uint32_t clip) {
    // When the same clip is picked again, keep holds the handle of the Variable picked before, so
    // the choice survives the list being rebuilt; a different clip starts at its first Variable.
    const bool same = p->have_clip && p->track == track && p->clip == clip;
    const uint32_t keep = same && p->picked < p->variables.size() ? p->variables[p->picked] : 0;
    // Cleared before the lookup so every failure below leaves the panel with no clip.
    p->have_clip = false;
    p->variables.clear();
    p->note.clear();
    std::string why;
    // Clip 0 means none, so edit_clip is not asked.
    const EditClip* c = clip ? edit_clip(map, track, clip, &why) : nullptr;
    if (!c) {
        p->note = clip ? why : "no clip shows now";
        p->variable = EditVariable{};
        return;
    }
    p->have_clip = true;
    p->track = track;
    p->clip = clip;
    p->length = c->length;
    p->clip_start = c->start;
    // The offset attribute as the player reads it.
    const size_t at = text.find("offset=\"", c->element.begin);
    // The 8 skips the characters of offset="; the match only counts when it lies inside this
    // clip's element, and strtoll stops at the closing quote. A missing attribute gives 0.
    p->offset = at != std::string::npos && at < c->element.end ? std::strtoll(text.c_str() + at + 8, nullptr, 10) : 0;
    p->variables = edit_clip_variables(index, *c);
    p->picked = 0;
    // When the kept handle is gone, picked stays 0.
    for (uint32_t k = 0; k < p->variables.size(); ++k)
        if (p->variables[k] == keep) p->picked = k;
    if (p->variables.empty()) p->note = "the clip reads no Variable";
    pick(p, text, index);
}

void curves_step(CurvesPanel* p, const std::string& text, const DocumentIndex& index, int32_t step) {
    if (p->variables.empty()) return;
    const int32_t n = int32_t(p->variables.size());
    // Wraps both ways; the outer +n and % make a negative sum positive: with 3 Variables, picked 0
    // and step -1 give ((0-1)%3+3)%3 = 2.
    p->picked = uint32_t(((int32_t(p->picked) + step) % n + n) % n);
    pick(p, text, index);
}

void curves_fit(CurvesPanel* p, Demo* demo, int32_t x, int32_t y, int32_t width, int32_t height, bool keep_range,
                float* scratch, uint32_t scratch_size) {
    p->x = x;
    p->y = y;
    p->width = width;
    p->height = height;
    p->left = x + CURVES_LABEL_WIDTH;
    // Width and height are floored so that the pixel/time and pixel/value conversions never divide
    // by zero.
    p->plot_width = std::max(width - CURVES_LABEL_WIDTH - 4, 1);
    p->plot_top = y + CURVES_TITLE_HEIGHT + 4;
    p->plot_bottom = std::max(y + height - 4, p->plot_top + 1);
    // Returning here keeps the previous low and high, so the plot does not rescale under the
    // pointer while a drag lasts.
    if (keep_range || !p->have_clip || p->variables.empty()) return;
    const uint32_t n = columns(p, demo, p->variables[p->picked], scratch, scratch_size);
    double low = n ? scratch[0] : 0, high = low;
    for (uint32_t c = 0; c < n; ++c) {
        low = std::min(low, double(scratch[c]));
        high = std::max(high, double(scratch[c]));
    }
    // A flat curve is widened by 1 each side, and the negated test also catches NaN: a constant 5
    // gives 4..6, and the margin below makes it 3.8..6.2.
    if (!(high - low > 1e-6)) {
        low -= 1;
        high += 1;
    }
    const double margin = (high - low) * RANGE_MARGIN;
    p->low = low - margin;
    p->high = high + margin;
}

int32_t curves_x_of(const CurvesPanel* p, int64_t variable_time) {
    const int64_t local = variable_time - p->offset;
    // Takes the Variable's time and removes the offset; offset + length lands on the last column,
    // left + plot_width - 1. Integer division truncates toward zero.
    return p->left + int32_t(local * (p->plot_width - 1) / std::max<int64_t>(p->length, 1));
}

int64_t curves_time_at(const CurvesPanel* p, int32_t x) {
    // The inverse of curves_x_of, giving the Variable's time; an x left of the plot gives a time
    // before offset.
    return p->offset + int64_t(x - p->left) * p->length / std::max<int64_t>(p->plot_width - 1, 1);
}

int32_t curves_y_of(const CurvesPanel* p, double value) {
    // Not clamped: values outside low..high land outside the plot, which callers check for
    // themselves.
    const double u = (value - p->low) / (p->high - p->low);
    return p->plot_bottom - int32_t(std::lround(u * double(p->plot_bottom - p->plot_top)));
}

double curves_value_at(const CurvesPanel* p, int32_t y) {
    // plot_bottom gives low and plot_top gives high; the divisor is floored at 1.
    return p->low + double(p->plot_bottom - y) / double(std::max(p->plot_bottom - p->plot_top, 1)) * (p->high - p->low);
}

bool curves_inside(const CurvesPanel* p, int32_t x, int32_t y) {
    // Before the first fit width is 0, so no point is inside.
    return p->width > 0 && x >= p->x && x < p->x + p->width && y >= p->y && y < p->y + p->height;
}

void curves_build(const CurvesPanel* p, Demo* demo, int64_t playhead, PanelDrawList* list, float* scratch,
                  uint32_t scratch_size) {
    // Items are added in this order: background, loop band, boundaries, other curves, the picked
    // curve, its points, the playhead, then the text.
    panel_add_box(list, p->x, p->y, p->x + p->width, p->y + p->height, BACK);
    char line[LINE_SIZE];
    // With no clip or no Variables, only the note is shown.
    if (!p->have_clip || p->variables.empty()) {
        std::snprintf(line, sizeof line, "curves: %s", p->note.c_str());
        panel_add_text(list, p->x + 4, p->y + 2, DIM, line, uint32_t(std::strlen(line)));
        return;
    }
    const EditVariable& v = p->variable;
    const int32_t right = p->left + p->plot_width;
    // The loop range, then the boundaries.
    if (v.loop_type != LOOP_NONE && v.loop_end > v.loop_begin) {
        // The loop band is clipped to the plot's time area.
        const int32_t x0 = std::max(curves_x_of(p, int64_t(v.loop_begin)), p->left);
        const int32_t x1 = std::min(curves_x_of(p, int64_t(v.loop_end)), right);
        panel_add_box(list, x0, p->plot_top, x1, p->plot_bottom, LOOP);
    }
    for (uint32_t s = 0; s < v.segment_count; ++s) {
        // A boundary is drawn at each segment's end; ones outside the plot are skipped.
        const int32_t x = curves_x_of(p, v.segments[s].start + v.segments[s].length);
        if (x >= p->left && x < right) panel_add_box(list, x, p->plot_top, x + 1, p->plot_bottom, BOUNDARY);
    }
    // The clip's other Variables, dim, each over its own range; then the
    // picked one over the panel's range.
    for (uint32_t k = 0; k < p->variables.size(); ++k) {
        if (k == p->picked) continue;
        const uint32_t n = columns(p, demo, p->variables[k], scratch, scratch_size);
        // On an empty range both pointers are the end, so they are read only when n is non-zero.
        const auto [low, high] = std::minmax_element(scratch, scratch + n);
        // Each dim curve gets its own range; the extra 1e-6 keeps a flat curve's span above 1e-9,
        // so it draws at mid-height.
        if (n) curve_columns(p, scratch, n, *low - (*high - *low) * RANGE_MARGIN - 1e-6,
                             *high + (*high - *low) * RANGE_MARGIN + 1e-6, OTHER_CURVE, list);
    }
    // The picked curve is evaluated last because scratch was overwritten by each dim curve.
    const uint32_t n = columns(p, demo, p->variables[p->picked], scratch, scratch_size);
    curve_columns(p, scratch, n, p->low, p->high, CURVE, list);
    for (uint32_t s = 0; s < v.segment_count; ++s)
        for (uint32_t k = 0; k < SPLINE_POINTS; ++k) {
            const EditSegment& seg = v.segments[s];
            if (!point_shown(seg, k)) continue;
            // A spline point's time is relative to its segment's start.
            const int32_t x = curves_x_of(p, seg.start + int64_t(seg.params[2 * k]));
            const int32_t y = curves_y_of(p, seg.params[2 * k + 1]);
            // Points off the plot are skipped rather than clamped, so none sits on an edge it does
            // not belong to.
            if (x < p->left || x >= right || y < p->plot_top || y > p->plot_bottom) continue;
            panel_add_box(list, x - CURVES_POINT_SIDE / 2, y - CURVES_POINT_SIDE / 2, x + CURVES_POINT_SIDE / 2 + 1,
                          y + CURVES_POINT_SIDE / 2 + 1, POINT);
        }
    // The playhead within the clip and the value there.
    const int64_t local = playhead - p->clip_start;
    // The playhead is demo time; minus clip_start it is clip-local, so it uses the same scale as
    // curves_x_of but without the offset.
    if (local >= 0 && local <= p->length) {
        const int32_t x = p->left + int32_t(local * (p->plot_width - 1) / std::max<int64_t>(p->length, 1));
        panel_add_box(list, x, p->plot_top, x + 1, p->plot_bottom, PLAYHEAD);
    }
    // The value shown is the player's own at the playhead, and 0 outside the clip.
    const double now = local >= 0 && local <= p->length ? value_at(p, demo, v.handle, local) : 0.0;
    // %.24s caps the name at 24 characters; picked and track are shown counting from 1, and clip
    // already is 1-based.
    std::snprintf(line, sizeof line, "V %u/%zu %.24s (Variable %u) = %.6g   track %u clip %u   Up/Down: other", p->picked + 1,
                  p->variables.size(), v.name.c_str(), v.handle, now, p->track + 1, p->clip);
    panel_add_text(list, p->x + 4, p->y + 2, TITLE, line, uint32_t(std::strlen(line)));
    std::snprintf(line, sizeof line, "%.4g", p->high);
    // The range labels are cut to 5 characters.
    panel_add_text(list, p->x + 2, p->plot_top, DIM, line, uint32_t(std::min<size_t>(std::strlen(line), 5)));
    std::snprintf(line, sizeof line, "%.4g", p->low);
    panel_add_text(list, p->x + 2, p->plot_bottom - PANEL_CHAR_HEIGHT, DIM, line,
                   uint32_t(std::min<size_t>(std::strlen(line), 5)));
}

bool curves_press(const CurvesPanel* p, CurveGesture* g, int32_t x, int32_t y) {
    *g = CurveGesture{};
    // Only a press at or right of the plot's left edge and between its top and bottom counts.
    if (!p->have_clip || p->variables.empty() || x < p->left || y < p->plot_top || y > p->plot_bottom) return false;
    const EditVariable& v = p->variable;
    for (uint32_t s = 0; s < v.segment_count; ++s)
        for (uint32_t k = 0; k < SPLINE_POINTS; ++k) {
            const EditSegment& seg = v.segments[s];
            if (!point_shown(seg, k)) continue;
            // A point is gripped within CURVES_GRIP_PIXELS in both x and y; the first match in
            // segment order wins.
            if (std::abs(curves_x_of(p, seg.start + int64_t(seg.params[2 * k])) - x) <= CURVES_GRIP_PIXELS &&
                std::abs(curves_y_of(p, seg.params[2 * k + 1]) - y) <= CURVES_GRIP_PIXELS) {
                g->kind = CURVE_GRIP_POINT;
                g->segment = s;
                g->point = k;
                return true;
            }
        }
    for (uint32_t s = 0; s < v.segment_count; ++s)
        if (std::abs(curves_x_of(p, v.segments[s].start + v.segments[s].length) - x) <= CURVES_GRIP_PIXELS / 2) {
            g->kind = CURVE_GRIP_BOUNDARY;
            g->segment = s;
            return true;
        }
    const int64_t time = curves_time_at(p, x);
    for (uint32_t s = 0; s < v.segment_count; ++s) {
        const EditSegment& seg = v.segments[s];
        // The segment holding the time; a shared end goes to the earlier segment. Times past the
        // last segment's end go to the last segment, and times before the first segment's start
        // grip nothing.
        if (time >= seg.start && (time <= seg.start + seg.length || s + 1 == v.segment_count)) {
            g->kind = CURVE_GRIP_VALUE;
            g->segment = s;
            g->time = time;
            return true;
        }
    }
    return false;
}

void curves_motion(const CurvesPanel* p, CurveGesture* g, int32_t x, int32_t y) {
    if (g->kind == CURVE_GRIP_NONE) return;
    EditValues values;
    // Points and values only take the pointer's y; a boundary only takes its x.
    const double value = curves_value_at(p, y);
    if (g->kind == CURVE_GRIP_POINT) values = edit_curve_point(p->variable, g->segment, g->point, value);
    else if (g->kind == CURVE_GRIP_BOUNDARY) values = edit_curve_boundary(p->variable, g->segment, curves_time_at(p, x));
    else values = edit_curve_value(p->variable, g->segment, g->time, value);
    // stopped is set even when no edit comes out, so the caller can show why.
    g->stopped = values.stopped;
    // With no spans, the earlier request and its pending flag are left as they were.
    if (values.spans.empty()) return;
    g->request = EditRequest{};
    g->request.kind = EDIT_VALUE;
    g->request.spans = values.spans;
    g->request.values_text = values.texts;
    g->pending = true;
}
