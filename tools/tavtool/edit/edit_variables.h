// The curves the studio edits: a Variable's segments with the bytes of their
// lengths and parameters, the Variables a clip reads (its camera's, and
// those of its Scene and of every record the Scene names, as far as the
// handles lead), and the edits of a curve as text patches: a boundary
// between two segments moved (the lengths on each side change, so that the
// later boundaries stay), a constant's value, a line's value at its start or
// end (the other end stays), a spline point's value. Pure; depends on the
// document index, the checker's traced parse, the edit map and the clip
// edits.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "demo/variable.h"
#include "edit/edit_clip.h"
#include "index/document_index.h"

struct EditSegment {
    int64_t kind = 0;
    int64_t length = 0;
    int64_t start = 0;             // in the Variable's time: the lengths before it
    EditSpan length_value = EDIT_NO_SPAN;
    uint32_t param_count = 0;
    double params[MAX_SEGMENT_PARAMS] = {};
    EditSpan param_text[MAX_SEGMENT_PARAMS];   // each parameter element's text
};

struct EditVariable {
    uint32_t handle = 0;           // 1-based among the Variables
    std::string name;
    int64_t loop_type = 0;
    double loop_begin = 0, loop_end = 0;
    uint32_t segment_count = 0;
    EditSegment segments[MAX_SEGMENTS];
};

// The Variable `handle` of the text (`index` is its index); false with why.
bool edit_variable(const std::string& text, const DocumentIndex& index, uint32_t handle, EditVariable* out,
                   std::string* why);

// The Variables clip `clip` (1-based) of `track` (0-based) reads, by handle.
std::vector<uint32_t> edit_clip_variables(const DocumentIndex& index, const EditClip& clip);

// A curve edit: the values to write and where.
struct EditValues {
    std::vector<EditSpan> spans;
    std::vector<std::string> texts;
    std::string stopped;           // a limit it met
};

// The end of segment `segment` moved to `time` (the Variable's time); the
// next segment's length takes up the difference. Stopped at either
// segment's length of 0.
EditValues edit_curve_boundary(const EditVariable& v, uint32_t segment, int64_t time);
// The value at `time` (the Variable's time, inside segment `segment`) made
// `value`: a constant's value, a line's start or end value (the nearer one;
// the other stays), a spline's point nearest `time`. Other kinds: nothing
// (stopped says so).
EditValues edit_curve_value(const EditVariable& v, uint32_t segment, int64_t time, double value);
// The spline point `point` (0..11) of segment `segment` to `value` (its time stays).
EditValues edit_curve_point(const EditVariable& v, uint32_t segment, uint32_t point, double value);

// The shortest text of a number that reads back (as a float) to the same value.
std::string edit_number_text(double value);
