// The studio's edit engine on whole documents: the input is a document,
// optionally followed by a part named "edits" (fuzz_parts.h) whose bytes,
// eight to an edit, pick each edit: its kind (move, length, another track,
// camera, a curve's boundary, value or spline point), track or Variable,
// clip, destination or segment and time; without one the edits come
// from a generator seeded by the document's length. Each edit is made on
// the text the one before left. What must hold besides no crash: a refused
// edit changes nothing; a made one leaves a text that parses, that the
// checker does not call malformed (when the input was not), in which the
// clip is where the edit says (track, position, start, length), and undoing
// every edit gives back the input byte for byte.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "checker/check.h"
#include "edit/edit_history.h"
#include "edit/edit_map.h"
#include "edit/edit_session.h"
#include "edit/edit_variables.h"
#include "index/document_index.h"
#include "fuzz_parts.h"

namespace {

constexpr size_t MAX_EDITS = 24;
constexpr size_t EDIT_BYTES = 8;

struct Bytes {
    std::string data;
    size_t at = 0;
    uint32_t state;
    uint8_t next() {
        if (at < data.size()) return uint8_t(data[at++]);
        state = state * 1664525u + 1013904223u;
        return uint8_t(state >> 24);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<FuzzPart> parts = fuzz_parts(data, size, 2);
    const std::string input = parts[0].bytes;
    Bytes bytes{parts.size() > 1 && parts[1].name == "edits" ? parts[1].bytes : std::string(), 0,
                uint32_t(input.size())};
    const bool well_formed = !document_malformation(input).has_value();
    const size_t edits = bytes.data.empty() ? MAX_EDITS : std::min(MAX_EDITS, bytes.data.size() / EDIT_BYTES);
    std::string text = input;
    EditHistory history;
    for (size_t e = 0; e < edits; ++e) {
        const EditMap map = edit_map(text);
        uint32_t tracks[TRACK_COUNT], count = 0;
        for (uint32_t t = 0; t < TRACK_COUNT; ++t)
            if (!map.tracks[t].clips.empty()) tracks[count++] = t;
        EditRequest r;
        r.kind = EditKind(bytes.next() % 5);
        const uint8_t track_byte = bytes.next();
        r.track = count ? tracks[track_byte % count] : track_byte % TRACK_COUNT;
        const size_t clips = map.tracks[r.track].clips.size();
        r.clip = uint32_t(clips ? 1 + bytes.next() % clips : bytes.next() % 3);
        r.to = bytes.next() % TRACK_COUNT;
        int32_t time = int32_t(bytes.next()) | int32_t(bytes.next()) << 8 | int32_t(bytes.next()) << 16;
        time = (time << 8) >> 8;   // a signed 24-bit number of hundredths
        const uint8_t scale = bytes.next();
        r.time = scale & 1 ? time : time % 2000;
        for (uint32_t k = 0; k < CAMERA_VALUE_COUNT; ++k) r.values[k] = std::to_string(int(time % 97) - int(k));
        if (r.kind == EDIT_VALUE) {
            // A curve: a Variable of the document, one of its segments, a
            // boundary, value or point edit there.
            const DocumentIndex index = document_index(text);
            const size_t variables = index.by_pool[XML_POOL_VARIABLE].size();
            if (variables == 0) continue;
            EditVariable v;
            std::string why;
            if (!edit_variable(text, index, uint32_t(1 + track_byte % variables), &v, &why) || v.segment_count == 0)
                continue;
            const uint32_t segment = r.to % v.segment_count;
            const EditValues values = scale % 3 == 0   ? edit_curve_boundary(v, segment, time)
                                      : scale % 3 == 1 ? edit_curve_value(v, segment, time, double(time) / 7)
                                                       : edit_curve_point(v, segment, scale % 12, double(time) / 3);
            r.spans = values.spans;
            r.values_text = values.texts;
            if (r.spans.empty()) continue;
        }
        const EditResult result = edit_request_result(text, map, r);
        if (!result.refused.empty()) {
            if (!result.patches.empty()) __builtin_trap();
            continue;
        }
        bool ok = false;
        const std::string after = text_patches_apply(text, result.patches, &ok);
        if (!ok) __builtin_trap();
        if (well_formed && document_malformation(after)) __builtin_trap();
        const EditMap again = edit_map(after);
        if (r.kind != EDIT_CAMERA && r.kind != EDIT_VALUE) {
            std::string why;
            const EditClip* c = edit_clip(again, result.track, result.clip, &why);
            if (!c || c->start != result.start || c->length != result.length) __builtin_trap();
            if (r.kind == EDIT_MOVE && (c->start < 0 || (c->start != r.time && result.stopped.empty())))
                __builtin_trap();
        }
        edit_history_push(&history, text, result.patches, "fuzz");
        text = after;
    }
    std::string back, what;
    while (edit_history_undo(&history, text, &back, &what)) text = back;
    if (text != input) __builtin_trap();
    return 0;
}
