// The curves: Variables mapped from the traced parse, the Variables a clip
// reads found through the document index, and the curve edits. Depends on
// the document index, the checker's traced parse and the player's Variable
// rules.
#include "edit/edit_variables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "checker/check_walk.h"

namespace {

// Nine significant digits always suffice to bring any float back to the same value, so the loop
// below always finds a match by then.
constexpr int MAX_FLOAT_DIGITS = 9;
constexpr double PLAIN_FROM = 1e-4, PLAIN_BELOW = 1e15;
constexpr int MAX_PLAIN_DECIMALS = 12;
// A spline segment's parameters come in pairs: parameter 2k is point k's time and 2k+1 is its
// value.
constexpr uint32_t SPLINE_POINT_COUNT = 12;

// Scans every traced place for the element that starts at the index record's byte offset; only a
// node with a name counts.
const XmlNode* node_at(const ParsedDocument& doc, size_t begin) {
    for (const auto& [node, place] : doc.places)
        if (place.element == begin && node && node->name) return node;
    return nullptr;
}

EditValues one(EditSpan span, double value) {
    EditValues out;
    out.spans.push_back(span);
    out.texts.push_back(edit_number_text(value));
    return out;
}

}  // namespace

// The value is narrowed to float first, and a non-finite value becomes 0. The precision is raised
// until the text reads back to the same float. For example, 0.1 stops at one digit, "0.1", while
// 100 stops at "1e+02", which the step below turns into "100". Negative zero compares equal to
// 0.0f, so it also writes "0".
std::string edit_number_text(double value) {
    const float f = std::isfinite(value) ? float(value) : 0.0f;
    if (f == 0.0f) return "0";
    char out[64];
    for (int digits = 1; digits <= MAX_FLOAT_DIGITS; ++digits) {
        std::snprintf(out, sizeof out, "%.*g", digits, double(f));
        if (static_cast<float>(std::strtod(out, nullptr)) == f) break;
    }
    // "1e+02" for 100 reads back, but an author writes 100: plain digits
    // where the number is neither tiny nor huge.
    const double magnitude = std::fabs(double(f));
    // The plain form is tried with 0 to 12 decimals; if none reads back to the same float, the
    // exponent form is kept.
    if (std::strchr(out, 'e') && magnitude >= PLAIN_FROM && magnitude < PLAIN_BELOW) {
        char plain[64];
        for (int decimals = 0; decimals <= MAX_PLAIN_DECIMALS; ++decimals) {
            std::snprintf(plain, sizeof plain, "%.*f", decimals, double(f));
            if (static_cast<float>(std::strtod(plain, nullptr)) == f) return plain;
        }
    }
    return out;
}

bool edit_variable(const std::string& text, const DocumentIndex& index, uint32_t handle, EditVariable* out,
                   std::string* why) {
    *out = EditVariable{};
    const IndexRecord* record = index_record(index, XML_POOL_VARIABLE, handle);
    if (!record) {
        *why = "there is no Variable " + std::to_string(handle);
        return false;
    }
    // The text is parsed again here because the byte places of attributes and element text come
    // only from the traced parse.
    const ParsedDocument doc(text);
    const XmlNode* node = node_at(doc, record->begin);
    if (!node) {
        *why = "Variable " + std::to_string(handle) + " is not in the document";
        return false;
    }
    out->handle = handle;
    out->name = record->name;
    const auto& a = VARIABLE_ATTRIBUTES;
    out->loop_type = attribute_int(node, a[VARIABLE_ATTR_LOOP_TYPE].name) & 0xFF;
    out->loop_begin = attribute_real(node, a[VARIABLE_ATTR_LOOP_BEGIN].name);
    out->loop_end = attribute_real(node, a[VARIABLE_ATTR_LOOP_END].name);
    // Each segment starts where the lengths before it end, with a negative length counted as 0.
    // For example, lengths 10, -3 and 5 give starts 0, 10 and 10. Children past MAX_SEGMENTS are
    // ignored.
    int64_t start = 0;
    for (const XmlNode* s = node->first_child; s && out->segment_count < MAX_SEGMENTS; s = s->next) {
        EditSegment& seg = out->segments[out->segment_count++];
        seg.kind = attribute_int(s, SEGMENT_ATTRIBUTES[SEGMENT_ATTR_TYPE].name) & 0xFF;
        seg.length = attribute_int(s, SEGMENT_ATTRIBUTES[SEGMENT_ATTR_LENGTH].name);
        seg.start = start;
        start += std::max<int64_t>(seg.length, 0);
        const char* length = SEGMENT_ATTRIBUTES[SEGMENT_ATTR_LENGTH].name;
        const int32_t i = attribute_index(s, length);
        const auto place = doc.places.find(s);
        // The length's bytes are recorded only when the attribute is present and is a valid
        // integer. Otherwise length_value keeps its default EDIT_NO_SPAN, and boundary edits of
        // this segment stop.
        if (i >= 0 && s->attributes[i].value && number_problem(s->attributes[i].value, XML_VALUE_INT).empty() &&
            place != doc.places.end())
            seg.length_value = EditSpan{place->second.values[size_t(i)],
                                        place->second.values[size_t(i)] + std::strlen(s->attributes[i].value)};
        for (const XmlNode* p = s->first_child; p && seg.param_count < MAX_SEGMENT_PARAMS; p = p->next) {
            const uint32_t k = seg.param_count++;
            // A parameter with no text reads as 0.
            seg.params[k] = p->text ? std::strtod(p->text, nullptr) : 0;
            const auto at = doc.places.find(p);
            // Only a parameter written as a plain number is rewritten.
            if (p->text && !p->first_child && at != doc.places.end() && at->second.text != SIZE_MAX &&
                number_problem(p->text, XML_VALUE_REAL).empty() && !std::strstr(p->text, "<!--"))
                seg.param_text[k] = EditSpan{at->second.text, at->second.text + std::strlen(p->text)};
            else
                seg.param_text[k] = EDIT_NO_SPAN;
        }
    }
    return true;
}

// The starting points are handles that lie inside the clip's element bytes and that no record
// holds. `seen` lets each record be queued once, even when handles loop back to it.
std::vector<uint32_t> edit_clip_variables(const DocumentIndex& index, const EditClip& clip) {
    // The records reached from the clip's own handles, then from theirs.
    std::vector<int32_t> queue;
    std::vector<bool> seen(index.records.size(), false);
    for (const IndexHandle& h : index.handles)
        if (h.holder < 0 && h.element_begin >= clip.element.begin && h.element_begin < clip.element.end &&
            h.record >= 0 && !seen[size_t(h.record)]) {
            seen[size_t(h.record)] = true;
            queue.push_back(h.record);
        }
    // For each record, the records its own handles point to.
    std::vector<std::vector<int32_t>> named(index.records.size());
    for (const IndexHandle& h : index.handles)
        if (h.holder >= 0 && h.record >= 0) named[size_t(h.holder)].push_back(h.record);
    // The loop indexes the queue rather than iterating it, because push_back may grow the queue
    // while the loop runs.
    for (size_t at = 0; at < queue.size(); ++at)
        for (int32_t r : named[size_t(queue[at])])
            if (!seen[size_t(r)]) {
                seen[size_t(r)] = true;
                queue.push_back(r);
            }
    std::vector<uint32_t> out;
    for (int32_t r : queue)
        if (index.records[size_t(r)].pool == XML_POOL_VARIABLE) out.push_back(index.records[size_t(r)].position);
    std::sort(out.begin(), out.end());
    return out;
}

// `time` is clamped between the segment's start and the end of the next segment; with no next
// segment, INT32_MAX is the upper limit. For example, with segments at 0 of length 10 and at 10 of
// length 5, time 12 gives lengths 12 and 3, so the boundary at 15 stays. Time 18 clamps to 15 and
// gives lengths 15 and 0.
EditValues edit_curve_boundary(const EditVariable& v, uint32_t segment, int64_t time) {
    EditValues out;
    if (segment >= v.segment_count) return out;
    const EditSegment& s = v.segments[segment];
    const bool has_next = segment + 1 < v.segment_count;
    const int64_t latest = has_next ? v.segments[segment + 1].start + v.segments[segment + 1].length : INT32_MAX;
    if (time < s.start) {
        time = s.start;
        out.stopped = "stopped: a segment's length must not be negative";
    } else if (time > latest) {
        time = latest;
        out.stopped = "stopped: the next segment's length must not be negative";
    }
    const int64_t moved = time - (s.start + s.length);
    // Both lengths must be rewritable, or nothing is written; this message replaces a clamp
    // message set above.
    if (!s.length_value.present() || (has_next && !v.segments[segment + 1].length_value.present())) {
        out.stopped = "the segment's length is not a plain number in the document";
        return out;
    }
    out.spans.push_back(s.length_value);
    out.texts.push_back(std::to_string(s.length + moved));
    if (has_next) {
        out.spans.push_back(v.segments[segment + 1].length_value);
        out.texts.push_back(std::to_string(v.segments[segment + 1].length - moved));
    }
    return out;
}

EditValues edit_curve_point(const EditVariable& v, uint32_t segment, uint32_t point, double value) {
    EditValues out;
    // A segment or point out of range gives an empty result with no message.
    if (segment >= v.segment_count || point >= SPLINE_POINT_COUNT) return out;
    const EditSegment& s = v.segments[segment];
    // Only the point's value (parameter 2·point+1) is rewritten; its time parameter is left alone.
    if (2 * point + 1 >= s.param_count || !s.param_text[2 * point + 1].present()) {
        out.stopped = "the point's value is not a plain number in the document";
        return out;
    }
    return one(s.param_text[2 * point + 1], value);
}

EditValues edit_curve_value(const EditVariable& v, uint32_t segment, int64_t time, double value) {
    EditValues out;
    if (segment >= v.segment_count) return out;
    const EditSegment& s = v.segments[segment];
    // `x` is the time within the segment, measured from its start.
    const double x = double(time - s.start);
    auto param = [&](uint32_t k) { return k < s.param_count ? s.param_text[k] : EDIT_NO_SPAN; };
    switch (s.kind) {
        case SEGMENT_CONSTANT:
            if (param(0).present()) return one(param(0), value);
            break;
        case SEGMENT_LINEAR: {
            if (!param(0).present() || !param(1).present()) break;
            const double slope = s.params[0], offset = s.params[1];
            const double length = double(std::max<int64_t>(s.length, 0));
            // A line's value is slope·x + offset. In the first half, or when the length is 0, the
            // offset changes and the slope is recomputed so the end value stays. For example,
            // slope 2, offset 1 and length 10 end at 21; a new start value of 5 gives offset 5 and
            // slope (21−5)/10 = 1.6. A length of 0 changes only the offset.
            if (length <= 0 || x < length / 2) {
                // The start: the end value stays.
                const double end = slope * length + offset;
                out = one(param(1), value);
                if (length > 0) {
                    out.spans.insert(out.spans.begin(), param(0));
                    out.texts.insert(out.texts.begin(), edit_number_text((end - value) / length));
                }
                return out;
            }
            // In the second half, only the slope changes and the offset keeps the start value. For
            // example, a new end value of 31 with offset 1 and length 10 gives slope 3.
            return one(param(0), (value - offset) / length);
        }
        case SEGMENT_SPLINE: {
            uint32_t nearest = 0;
            // Only points whose time parameter exists are compared; on a tie the earlier point is
            // kept. With no parameters at all, point 0 is chosen, and edit_curve_point then stops.
            for (uint32_t k = 1; k < SPLINE_POINT_COUNT && 2 * k < s.param_count; ++k)
                if (std::fabs(s.params[2 * k] - x) < std::fabs(s.params[2 * nearest] - x)) nearest = k;
            return edit_curve_point(v, segment, nearest, value);
        }
        default: out.stopped = "this segment's kind has no value to drag: edit its numbers in the document"; return out;
    }
    // Reached when a parameter that the segment's kind needs has no rewritable bytes.
    out.stopped = "the value is not a plain number in the document";
    return out;
}
