// The edit map: where the studio's edits land in a demo document's text. The
// clips of each track with the bytes of the values an edit rewrites (the gap,
// the length, the nine camera values), the Track elements with their lines
// and indentation, found from the player's traced parse as the loader walks
// the document. A document that is malformed maps to nothing (the checker's
// diagnostic says why); a clip the map cannot place (its track written in
// more than one Track element, a gap or length that is not a whole number
// of zero or more, past the clips a track holds) carries why, and edits of
// its track are refused with it. Pure; depends on the checker's traced parse
// (checker/check_walk.h) and the timeline's rules.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "demo/timeline.h"

// Demo time past which the player's per-second index ends: no clip may end later.
constexpr int64_t EDIT_TIMELINE_END = int64_t(SECOND_INDEX_SIZE) * TIME_UNITS_PER_SECOND;

// Bytes of the text: [begin, end).
struct EditSpan {
    size_t begin = 0, end = 0;
    bool present() const { return end >= begin && begin != SIZE_MAX; }
};
constexpr EditSpan EDIT_NO_SPAN = {SIZE_MAX, SIZE_MAX};

// An element's place and the whole lines it stands on, when it stands alone
// on them (blanks before it, blanks after it up to the line's end); else the
// element's own bytes.
struct EditElement {
    size_t begin = 0, end = 0;      // "<" .. one past its end tag
    size_t lines_begin = 0, lines_end = 0;   // its whole lines, or begin, end
    bool own_lines = false;
    std::string indent;             // the blanks before it on its line (own_lines only)
};

// One camera value: a child element with its type word and value.
struct EditCameraValue {
    EditElement element;
    EditSpan type;     // the type attribute's value; EDIT_NO_SPAN: none
    EditSpan value;    // the value attribute's value; EDIT_NO_SPAN: none
};

struct EditClip {
    EditElement element;
    EditSpan gap_value;       // space_before's value bytes
    EditSpan length_value;    // length's value bytes
    int64_t gap = 0, length = 0;
    int64_t begin = 0;        // where its gap begins: the end of the clip before it, or 0
    int64_t start = 0, end = 0;   // after its gap, and its end
    uint32_t camera_count = 0;    // camera values present (at most nine)
    EditCameraValue camera[CAMERA_VALUE_COUNT];
};

struct EditTrack {
    uint32_t elements = 0;        // Track elements of this number the loader reads
    EditElement element;          // the first of them
    size_t content_end = 0;       // its end tag's "<" (an empty element "<Track3/>": none, SIZE_MAX)
    int32_t line = 0;             // of the first element
    std::string problem;          // not empty: its clips cannot be placed, and why
    std::vector<EditClip> clips;  // in document (and time) order
};

struct EditMap {
    std::string malformed;        // not empty: "LINE:COLUMN: message" of the checker; nothing else is set
    EditTrack tracks[TRACK_COUNT];
    std::string newline = "\n";   // the document's line ending
    std::string indent_step = "  ";   // one level of indentation, as the document indents
};

EditMap edit_map(const std::string& text);

// The clip K (1-based) of track (0-based) when the map can place it; null
// with why in `why` otherwise.
const EditClip* edit_clip(const EditMap& map, uint32_t track, uint32_t clip, std::string* why);
