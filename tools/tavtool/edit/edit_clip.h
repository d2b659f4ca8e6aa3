// The studio's edits of the timeline as text patches on the document: a clip
// moved in time (its gap and the next clip's gap change, so that nothing else
// on the track moves), its length changed (the next clip's gap takes up the
// difference), moved to another track (the element moves there in time
// order; a Track element that is missing is made in the document's own
// layout), and a clip's camera set to nine values. A move that would overlap
// another clip, make a length of zero or less, pass 720 s, or put more clips
// on a track than the player holds stops at the limit, and says which; a
// document or clip the map cannot place refuses the edit with why. Only the
// bytes of the values (or the elements) that change differ; the result is
// never malformed. Snapping picks the nearest of the beat grid, the playhead
// and the other clips' edges. Pure; depends on the edit map and
// core/text_patch.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/text_patch.h"
#include "edit/edit_map.h"

struct EditResult {
    std::string refused;              // not empty: nothing changes, and why
    std::string stopped;              // not empty: the edit went as far as a limit lets it, and which limit
    std::vector<TextPatch> patches;   // against the mapped text, in order; none when nothing changes
    uint32_t track = 0;               // where the clip is afterwards: its track (0-based)
    uint32_t clip = 0;                //   and 1-based position
    int64_t start = 0, length = 0;    //   and its time
};

// Clip `clip` (1-based) of `track` (0-based) to start at `start` (after its gap).
EditResult edit_move_clip(const std::string& text, const EditMap& map, uint32_t track, uint32_t clip, int64_t start);
// Its length to `length` hundredths.
EditResult edit_resize_clip(const std::string& text, const EditMap& map, uint32_t track, uint32_t clip,
                            int64_t length);
// The clip moved to track `to` (0-based), starting at `start` there.
EditResult edit_move_clip_to_track(const std::string& text, const EditMap& map, uint32_t track, uint32_t clip,
                                   uint32_t to, int64_t start);
// The clip's nine camera values made static with these numbers (as written:
// the caller formats them), replacing its own; missing ones are added.
EditResult edit_set_camera(const std::string& text, const EditMap& map, uint32_t track, uint32_t clip,
                           const std::string values[CAMERA_VALUE_COUNT]);
// Values' bytes replaced, each span by its text (numbers the curves panel drags).
EditResult edit_set_values(const std::string& text, const EditMap& map, const std::vector<EditSpan>& spans,
                           const std::vector<std::string>& values);

// --- snapping ---------------------------------------------------------------
struct EditTempo {
    double bpm = 0;            // beats a minute; 0: no grid
    int64_t first_beat = 0;    // hundredths
};

// The times a dragged clip's edges snap to: the beats of the tempo between
// `from` and `to`, the playhead, and every edge of every clip but the one
// dragged (track 0-based, clip 1-based); sorted, no repeats.
std::vector<int64_t> edit_snap_targets(const EditMap& map, const EditTempo& tempo, int64_t playhead,
                                       uint32_t track, uint32_t clip, int64_t from, int64_t to);
// A clip of `length` starting at `start`, moved so that its start or its end
// lands on the nearest target within `tolerance` (hundredths); unchanged
// when none is that near.
int64_t edit_snap_move(const std::vector<int64_t>& targets, int64_t start, int64_t length, int64_t tolerance);
// One edge (the end of a resize) to the nearest target within `tolerance`.
int64_t edit_snap_time(const std::vector<int64_t>& targets, int64_t time, int64_t tolerance);
