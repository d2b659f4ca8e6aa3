// The timeline's edits as text patches, and snapping. Depends on the edit
// map, core/text_patch and the checker's malformation test (the last word
// on every result).
#include "edit/edit_clip.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "checker/check.h"
#include "storage/pool.h"

namespace {

// The starting best distance for the gap search in edit_move_clip_to_track; a gap replaces the
// best only with a strictly smaller distance.
constexpr int64_t NO_LIMIT = std::numeric_limits<int64_t>::max() / 4;

// Times are hundredths of a second: 1234 prints as "12.34 s" and 7 as "0.07 s".
std::string seconds(int64_t time) {
    char out[32];
    std::snprintf(out, sizeof out, "%lld.%02lld s", (long long)(time / 100), (long long)(std::llabs(time % 100)));
    return out;
}

// The track counts from 0 and is printed one higher, while the clip already counts from 1:
// clip_name(0, 2) is "clip 2 of track 1".
std::string clip_name(uint32_t track, uint32_t clip) {
    return "clip " + std::to_string(clip) + " of track " + std::to_string(track + 1);
}

// Replaces the span's bytes, from begin up to end, with the value; the text is not consulted.
TextPatch value_patch(const std::string& text, EditSpan span, const std::string& value) {
    (void)text;
    return TextPatch{span.begin, span.end - span.begin, value};
}

// Patches in order of offset (insertions before replacements at one
// offset), and the result refused when it would not load.
EditResult finish(const std::string& text, EditResult result) {
    // A refused edit carries no patches, whatever was gathered before the refusal.
    if (!result.refused.empty()) {
        result.patches.clear();
        return result;
    }
    // Values rewritten to what they already say are no change.
    std::vector<TextPatch> kept;
    // A rewrite with the same length and bytes, such as a gap of 25 written again as "25", is
    // dropped, so an edit that changes nothing yields no patches.
    for (TextPatch& p : result.patches)
        if (!(p.length == p.text.size() && text.compare(p.offset, p.length, p.text) == 0)) kept.push_back(std::move(p));
    // Stable, so patches with equal offset and length keep the order they were pushed in, which is
    // the order text_patches_fit lets insertions at one offset apply.
    std::stable_sort(kept.begin(), kept.end(), [](const TextPatch& a, const TextPatch& b) {
        return a.offset != b.offset ? a.offset < b.offset : a.length < b.length;
    });
    result.patches = std::move(kept);
    if (result.patches.empty()) return result;
    bool ok = false;
    // Overlapping patches (ok false), or a problem document_malformation finds in the patched
    // text, turn the edit into a refusal that gives the problem's line and column.
    const std::string after = text_patches_apply(text, result.patches, &ok);
    std::optional<CheckDiagnostic> problem;
    if (ok) problem = document_malformation(after);
    if (!ok || problem) {
        result.refused = "the edit would leave the document malformed" +
                         (problem ? ": " + std::to_string(problem->line) + ":" + std::to_string(problem->column) + ": " +
                                        problem->message
                                  : std::string());
        result.patches.clear();
    }
    return result;
}

// Where the clip may end at the latest: its next clip's start, or the
// timeline's end (or its own end when it already passes it); `stop` says
// which, as a move stopped there says it.
int64_t latest_end(const EditTrack& t, uint32_t track, uint32_t index, const EditClip& c, std::string* stop) {
    // A clip that already ends past the timeline's end keeps that end as its limit instead of
    // being cut back.
    const int64_t end_limit = std::max(EDIT_TIMELINE_END, c.end);
    // Here index counts from 0 (callers pass clip - 1), so the next clip is index + 1 and is named
    // index + 2; it limits only when it starts at or before the end limit.
    if (index + 1 < t.clips.size() && t.clips[index + 1].start <= end_limit) {
        *stop = "stopped at " + clip_name(track, index + 2) + ": clips may not overlap";
        return t.clips[index + 1].start;
    }
    *stop = "stopped at 720 s: the player shows nothing later";
    return end_limit;
}

// The next clip's gap, so that it starts where it did when this clip (clip,
// 1-based) now ends at `end`.
void keep_next(const std::string& text, const EditTrack& t, uint32_t clip, int64_t end, EditResult* result) {
    if (clip >= t.clips.size()) return;
    const EditClip& next = t.clips[clip];
    // A gap counts from the previous clip's end: if the next clip starts at 500 and this clip now
    // ends at 420, the next clip gets gap 80 and stays at 500. Because the clip counts from 1,
    // t.clips[clip] is the clip after it.
    result->patches.push_back(value_patch(text, next.gap_value, std::to_string(next.start - end)));
}

const EditClip* placed(const EditMap& map, uint32_t track, uint32_t clip, EditResult* result) {
    // When the clip is found, the result first describes it where it is, so an edit that changes
    // nothing still reports the clip's place.
    const EditClip* c = edit_clip(map, track, clip, &result->refused);
    if (c) {
        result->track = track;
        result->clip = clip;
        result->start = c->start;
        result->length = c->length;
    }
    return c;
}

// Each line after the first that starts with `from` starts with `to` instead.
std::string reindented(const std::string& piece, const std::string& from, const std::string& to) {
    // The first line never changes, because the piece starts at the element's '<' after its
    // indent. A later line changes only when it begins with from and has more after it: with from
    // two spaces and to four, "  <b/>" becomes "    <b/>".
    if (from == to) return piece;
    std::string out;
    size_t at = 0;
    while (at < piece.size()) {
        const size_t nl = piece.find('\n', at);
        const size_t line_end = nl == std::string::npos ? piece.size() : nl + 1;
        if (at > 0 && piece.compare(at, from.size(), from) == 0 && line_end - at > from.size()) {
            out += to;
            out.append(piece, at + from.size(), line_end - at - from.size());
        } else {
            out.append(piece, at, line_end - at);
        }
        at = line_end;
    }
    return out;
}

// The line start before `offset` when only blanks lie between, else offset.
size_t line_start_before(const std::string& text, size_t offset, std::string* indent) {
    // Walks back over spaces and tabs. Reaching a line break or the start of the text means offset
    // opens the line's content, so the line start is returned and the blanks become the indent;
    // after other text, offset comes back with an empty indent.
    size_t first = offset;
    while (first > 0 && (text[first - 1] == ' ' || text[first - 1] == '\t')) --first;
    if (first == 0 || text[first - 1] == '\n') {
        *indent = text.substr(first, offset - first);
        return first;
    }
    indent->clear();
    return offset;
}

std::string element_name(const std::string& text, const EditElement& e) {
    // The name runs from after '<' to the first blank, line break, '/' or '>': <name a="1"/> gives
    // "name".
    size_t end = e.begin + 1;
    while (end < e.end && text[end] != ' ' && text[end] != '\t' && text[end] != '\r' && text[end] != '\n' &&
           text[end] != '/' && text[end] != '>')
        ++end;
    return text.substr(e.begin + 1, end - e.begin - 1);
}

}  // namespace

EditResult edit_move_clip(const std::string& text, const EditMap& map, uint32_t track, uint32_t clip, int64_t start) {
    EditResult result;
    const EditClip* c = placed(map, track, clip, &result);
    if (!c) return finish(text, result);
    const EditTrack& t = map.tracks[track];
    std::string later;
    // begin is where the clip's gap counts from, so it is also the earliest start; the latest
    // start is the end limit less the length, and never below the earliest.
    const int64_t earliest = c->begin;
    const int64_t latest = std::max(earliest, latest_end(t, track, clip - 1, *c, &later) - c->length);
    // A move past either bound is clamped and stopped names what held it: with begin 100, length
    // 50 and a next clip at 300 the range is 100 to 250, so asking for 400 places the clip at 250.
    if (start < earliest) {
        result.stopped = clip > 1 ? "stopped at " + clip_name(track, clip - 1) + ": clips may not overlap"
                                  : "stopped at 0 s: the track starts there";
        start = earliest;
    } else if (start > latest) {
        result.stopped = later;
        start = latest;
    }
    result.start = start;
    if (start == c->start) return finish(text, result);
    // Continuing the example, the gap becomes 250 - 100 = 150 and keep_next sets the next clip's
    // gap to 300 - 300 = 0.
    result.patches.push_back(value_patch(text, c->gap_value, std::to_string(start - c->begin)));
    keep_next(text, t, clip, start + c->length, &result);
    return finish(text, result);
}

EditResult edit_resize_clip(const std::string& text, const EditMap& map, uint32_t track, uint32_t clip,
                            int64_t length) {
    EditResult result;
    const EditClip* c = placed(map, track, clip, &result);
    if (!c) return finish(text, result);
    const EditTrack& t = map.tracks[track];
    std::string later;
    // Lengths are at least 1 hundredth; with start 100 and a next clip at 300 the longest is 200,
    // so asking for 250 gives 200 and the stop message.
    const int64_t longest = std::max<int64_t>(1, latest_end(t, track, clip - 1, *c, &later) - c->start);
    if (length < 1) {
        result.stopped = "stopped at 0.01 s: a clip's length must be more than zero";
        length = 1;
    } else if (length > longest) {
        result.stopped = later;
        length = longest;
    }
    result.length = length;
    if (length == c->length) return finish(text, result);
    result.patches.push_back(value_patch(text, c->length_value, std::to_string(length)));
    // The start stays, and only the next clip's gap changes, so the next clip's start stays too.
    keep_next(text, t, clip, c->start + length, &result);
    return finish(text, result);
}

EditResult edit_move_clip_to_track(const std::string& text, const EditMap& map, uint32_t track, uint32_t clip,
                                   uint32_t to, int64_t start) {
    if (to == track) return edit_move_clip(text, map, track, clip, start);
    EditResult result;
    const EditClip* c = placed(map, track, clip, &result);
    if (!c) return finish(text, result);
    if (to >= TRACK_COUNT) {
        result.refused = "there is no track " + std::to_string(to + 1);
        return finish(text, result);
    }
    const EditTrack& from = map.tracks[track];
    const EditTrack& dest = map.tracks[to];
    if (!dest.problem.empty()) {
        result.refused = dest.problem;
        return finish(text, result);
    }
    if (dest.clips.size() >= SMALL_POOL_CAPACITY) {
        result.refused = "track " + std::to_string(to + 1) + " holds " + std::to_string(SMALL_POOL_CAPACITY) +
                         " clips, as many as the player keeps";
        return finish(text, result);
    }
    // A track element that has elements but no content end is treated as self-closing, so there is
    // no place inside it for the clip.
    if (dest.elements > 0 && dest.content_end == SIZE_MAX) {
        result.refused = "track " + std::to_string(to + 1) + " is an empty element (line " + std::to_string(dest.line) +
                         "): give it an end tag first";
        return finish(text, result);
    }
    // The gap of the destination track that takes the clip: the one it is
    // dropped in when it fits, else the nearest that holds it.
    const size_t m = dest.clips.size();
    const int64_t length = c->length;
    size_t best = SIZE_MAX;
    int64_t best_start = 0, best_distance = NO_LIMIT;
    // Gap j runs from clip j-1's end (0 for the first gap) to clip j's start (the timeline end
    // after the last). Gaps shorter than the clip are skipped, which also keeps clamp's bounds in
    // order. With clips at 100-200 and 400-500, a length of 150 asked at 180 takes gap 1 at 200
    // (20 away) over gap 2 at 500.
    for (size_t j = 0; j <= m; ++j) {
        const int64_t gap_begin = j == 0 ? 0 : dest.clips[j - 1].end;
        const int64_t gap_end = j < m ? dest.clips[j].start : EDIT_TIMELINE_END;
        if (gap_end - gap_begin < length) continue;
        const int64_t s = std::clamp(start, gap_begin, gap_end - length);
        const int64_t distance = std::llabs(s - start);
        if (distance < best_distance) {
            best = j;
            best_start = s;
            best_distance = distance;
        }
    }
    if (best == SIZE_MAX) {
        result.refused = "track " + std::to_string(to + 1) + " has no room for a clip of " + seconds(length);
        return finish(text, result);
    }
    // Pulled back in the last gap means the timeline end; pushed forward in the first gap means
    // the track start; pushed forward elsewhere means clip best, the clip before the gap; pulled
    // back means clip best + 1. In the example this names clip 1.
    if (best_start != start) {
        if (best == m && best_start < start)
            result.stopped = "stopped at 720 s: the player shows nothing later";
        else if (best_start > start && best == 0)
            result.stopped = "stopped at 0 s: the track starts there";
        else if (best_start > start)
            result.stopped = "stopped at " + clip_name(to, uint32_t(best)) + ": clips may not overlap";
        else
            result.stopped = "stopped at " + clip_name(to, uint32_t(best + 1)) + ": clips may not overlap";
    }
    // The new gap counts from the chosen gap's start: 200 - 200 = 0 in the example.
    const int64_t gap_begin = best == 0 ? 0 : dest.clips[best - 1].end;
    result.track = to;
    result.clip = uint32_t(best + 1);
    result.start = best_start;

    // Out of its track: the next clip's gap takes its time.
    if (clip < from.clips.size()) {
        const EditClip& next = from.clips[clip];
        result.patches.push_back(value_patch(text, next.gap_value, std::to_string(next.gap + c->gap + c->length)));
    }
    const EditElement& e = c->element;
    result.patches.push_back(TextPatch{e.lines_begin, e.lines_end - e.lines_begin, ""});
    // Its own text with the new gap.
    std::string element = text.substr(e.begin, c->gap_value.begin - e.begin) + std::to_string(best_start - gap_begin) +
                          text.substr(c->gap_value.end, e.end - c->gap_value.end);
    // Into the destination: beside a clip there, into the empty Track
    // element, or a new Track element beside the nearest one.
    const std::string& nl = map.newline;
    size_t at = 0;
    std::string indent;
    bool own_line = false;
    std::string before, after;
    // The clip goes before the clip after the chosen gap, or after the last clip for the final
    // gap. Whole lines are used only when both the neighbour and the moved element sit on lines of
    // their own.
    if (m > 0) {
        const EditElement& beside = best < m ? dest.clips[best].element : dest.clips[m - 1].element;
        own_line = beside.own_lines && e.own_lines;
        at = best < m ? (own_line ? beside.lines_begin : beside.begin) : (own_line ? beside.lines_end : beside.end);
        indent = beside.indent;
        if (own_line && best == m && (at == 0 || text[at - 1] != '\n')) before = nl;   // the last line had no line end
    } else if (dest.elements > 0) {
        // The clip goes before the end tag, on a line of its own above it when only blanks come
        // before the tag, or else right at the content end; either way it is indented one step
        // past the Track element.
        at = line_start_before(text, dest.content_end, &indent);
        own_line = at != dest.content_end && e.own_lines && dest.element.own_lines;
        if (!own_line) at = dest.content_end;
        else if (at > 0 && text[at - 1] != '\n') before = nl;
        indent = dest.element.indent + map.indent_step;
    } else {
        // The nearest Track element: the last one numbered below, else the first above.
        int32_t neighbour = -1;
        // Searches downward from track to - 1 first, then upward; a neighbour found above gets the
        // new element before it, and one found below gets it after it.
        for (int32_t k = int32_t(to) - 1; k >= 0 && neighbour < 0; --k)
            if (map.tracks[k].elements > 0) neighbour = k;
        bool above = false;
        for (uint32_t k = to + 1; k < TRACK_COUNT && neighbour < 0; ++k)
            if (map.tracks[k].elements > 0) {
                neighbour = int32_t(k);
                above = true;
            }
        const EditElement& n = map.tracks[neighbour].element;   // the clip's own track has one
        own_line = n.own_lines && e.own_lines;
        at = above ? (own_line ? n.lines_begin : n.begin) : (own_line ? n.lines_end : n.end);
        const std::string name = "Track" + std::to_string(to + 1);
        // On lines of their own, the new tags copy the neighbour's indent and the clip goes one
        // step deeper; otherwise the tags and the clip sit inline.
        if (own_line) {
            const std::string inner = n.indent + map.indent_step;
            if (!above && (at == 0 || text[at - 1] != '\n')) before = nl;
            before += n.indent + "<" + name + ">" + nl;
            after = n.indent + "</" + name + ">" + nl;
            indent = inner;
        } else {
            before = "<" + name + ">";
            after = "</" + name + ">";
        }
    }
    std::string piece = element;
    if (own_line) {
        piece = indent + reindented(element, e.indent, indent);
        piece += nl;
    }
    // A single insertion carries any new tags and the clip, and finish sorts it among the removal
    // and gap patches.
    result.patches.push_back(TextPatch{at, 0, before + piece + after});
    // With best counting from 0, dest.clips[best] is the clip after the inserted one: in the
    // example the clip ends at 350, so the clip at 400 gets gap 50.
    keep_next(text, dest, uint32_t(best), best_start + length, &result);
    return finish(text, result);
}

EditResult edit_set_camera(const std::string& text, const EditMap& map, uint32_t track, uint32_t clip,
                           const std::string values[CAMERA_VALUE_COUNT]) {
    EditResult result;
    const EditClip* c = placed(map, track, clip, &result);
    if (!c) return finish(text, result);
    const char* type_name = ANIM_VALUE_ATTRIBUTES[ANIM_ATTR_TYPE].name;
    const char* value_name = ANIM_VALUE_ATTRIBUTES[ANIM_ATTR_VALUE].name;
    const char* static_word = ANIM_TYPE_WORDS[ANIM_WORD_STATIC];
    auto written = [&](const std::string& name, uint32_t k) {
        return "<" + name + " " + type_name + "=\"" + static_word + "\" " + value_name + "=\"" + values[k] + "\"/>";
    };
    // A camera value that has both attributes is rewritten in place; one that lacks either is
    // replaced whole by a written element under its own name.
    for (uint32_t k = 0; k < c->camera_count; ++k) {
        const EditCameraValue& v = c->camera[k];
        if (v.value.present() && v.type.present()) {
            result.patches.push_back(value_patch(text, v.type, static_word));
            result.patches.push_back(value_patch(text, v.value, values[k]));
        } else {
            const EditElement& e = v.element;
            result.patches.push_back(TextPatch{e.begin, e.end - e.begin, written(element_name(text, e), k)});
        }
    }
    // The values from camera_count onward are the missing ones, written under CAMERA_VALUE_NAMES
    // in index order.
    if (c->camera_count < CAMERA_VALUE_COUNT) {
        // The missing ones after the last there, or at the clip's start tag's end.
        const EditElement& e = c->element;
        std::string added;
        size_t at;
        const std::string& nl = map.newline;
        if (c->camera_count > 0) {
            const EditElement& last = c->camera[c->camera_count - 1].element;
            at = last.end;
            const std::string indent = last.own_lines ? last.indent : "";
            for (uint32_t k = c->camera_count; k < CAMERA_VALUE_COUNT; ++k)
                added += (last.own_lines ? nl + indent : "") + written(CAMERA_VALUE_NAMES[k], k);
        } else if (text.compare(e.end - 2, 2, "/>") == 0) {
            // "<clip .../>": opened up to hold them.
            at = e.end - 2;
            // Only the '/' of "/>" is replaced. The added text opens the element, writes every
            // value one step deeper and ends with "</name", which the kept '>' closes.
            const std::string name = element_name(text, e);
            const std::string indent = e.own_lines ? e.indent + map.indent_step : "";
            added = ">";
            for (uint32_t k = 0; k < CAMERA_VALUE_COUNT; ++k)
                added += (e.own_lines ? nl + indent : "") + written(CAMERA_VALUE_NAMES[k], k);
            added += (e.own_lines ? nl + e.indent : "") + "</" + name;
            result.patches.push_back(TextPatch{at, 1, added});   // the "/" goes
            return finish(text, result);
        } else {
            // With no values present, all of them go right after the first '>' from the element's
            // start, one indent step deeper than the element.
            at = text.find('>', e.begin) + 1;
            const std::string indent = e.own_lines ? e.indent + map.indent_step : "";
            for (uint32_t k = 0; k < CAMERA_VALUE_COUNT; ++k)
                added += (e.own_lines ? nl + indent : "") + written(CAMERA_VALUE_NAMES[k], k);
        }
        result.patches.push_back(TextPatch{at, 0, added});
    }
    return finish(text, result);
}

EditResult edit_set_values(const std::string& text, const EditMap& map, const std::vector<EditSpan>& spans,
                           const std::vector<std::string>& values) {
    EditResult result;
    if (!map.malformed.empty()) result.refused = map.malformed;
    // Spans and values pair by index; a span that is missing, one that runs past the end of the
    // text, or one with no value refuses the edit.
    for (size_t k = 0; k < spans.size() && result.refused.empty(); ++k) {
        if (!spans[k].present() || spans[k].end > text.size() || k >= values.size())
            result.refused = "the value is not in the document";
        else
            result.patches.push_back(value_patch(text, spans[k], values[k]));
    }
    // Patches in the caller's order pass if they fit; otherwise a sorted copy is tried, and only
    // if that also fails are the values reported as overlapping.
    if (result.refused.empty() && !text_patches_fit(std::vector<TextPatch>(result.patches), text.size())) {
        std::vector<TextPatch> sorted = result.patches;
        std::sort(sorted.begin(), sorted.end(), [](const TextPatch& a, const TextPatch& b) { return a.offset < b.offset; });
        if (!text_patches_fit(sorted, text.size())) result.refused = "the values overlap";
    }
    return finish(text, result);
}

std::vector<int64_t> edit_snap_targets(const EditMap& map, const EditTempo& tempo, int64_t playhead,
                                       uint32_t track, uint32_t clip, int64_t from, int64_t to) {
    std::vector<int64_t> out;
    if (tempo.bpm > 0) {
        // At 120 bpm a beat is 50 hundredths. first and last are the beat numbers that fall within
        // from..to: first_beat 10, from 0 and to 200 give beats 0 to 3, at 10, 60, 110 and 160.
        const double beat = 6000.0 / tempo.bpm;   // hundredths a beat
        const double first = std::ceil((double(from) - double(tempo.first_beat)) / beat);
        const double last = std::floor((double(to) - double(tempo.first_beat)) / beat);
        for (double k = first; k <= last && out.size() < 100000; k += 1)
            out.push_back(int64_t(std::llround(double(tempo.first_beat) + k * beat)));
    }
    out.push_back(playhead);
    // Every clip's start and end go in, except those of the clip named by track (counting from 0)
    // and clip (counting from 1), so a dragged clip does not snap to itself.
    for (uint32_t t = 0; t < TRACK_COUNT; ++t)
        for (size_t k = 0; k < map.tracks[t].clips.size(); ++k) {
            if (t == track && k + 1 == clip) continue;
            out.push_back(map.tracks[t].clips[k].start);
            out.push_back(map.tracks[t].clips[k].end);
        }
    // Sorted and without duplicates, as the binary search in edit_snap_time needs.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

int64_t edit_snap_time(const std::vector<int64_t>& targets, int64_t time, int64_t tolerance) {
    // Gives the nearest target within tolerance, else time itself. The target at or after time is
    // tried first, and the one before wins only when strictly nearer: targets 100 and 120, time
    // 110 and tolerance 10 give 120.
    int64_t best = time, distance = tolerance + 1;
    const auto it = std::lower_bound(targets.begin(), targets.end(), time);
    if (it != targets.end() && *it - time < distance) {
        best = *it;
        distance = *it - time;
    }
    if (it != targets.begin() && time - *std::prev(it) < distance) best = *std::prev(it);
    return best;
}

int64_t edit_snap_move(const std::vector<int64_t>& targets, int64_t start, int64_t length, int64_t tolerance) {
    // by_end is the start that puts the clip's end on a target. Whichever of the two snapped wins;
    // if both did, the smaller shift wins, with ties going to the start. Targets 100 and 300,
    // start 95 and length 198 give 100 (shift 5) over 102 (shift 7).
    const int64_t by_start = edit_snap_time(targets, start, tolerance);
    const int64_t by_end = edit_snap_time(targets, start + length, tolerance) - length;
    if (by_start == start) return by_end;
    if (by_end == start) return by_start;
    return std::llabs(by_start - start) <= std::llabs(by_end - start) ? by_start : by_end;
}
