// The edit map: the tracks, clips and camera values of a document with the
// bytes an edit rewrites. Depends on the checker's traced parse and
// malformation test, and the loader's section and element rows.
#include "edit/edit_map.h"

#include <cstring>

#include "checker/check.h"
#include "checker/check_walk.h"
#include "loader/loader.h"
#include "storage/pool.h"

namespace {

// Carriage returns are handled apart, only after an element, so a CRLF line still counts as its
// own.
bool blank(char c) { return c == ' ' || c == '\t'; }

EditElement element_of(const std::string& text, size_t begin, size_t end) {
    EditElement e;
    e.begin = e.lines_begin = begin;
    e.end = e.lines_end = end;
    size_t first = begin;
    while (first > 0 && blank(text[first - 1])) --first;
    // Other text before it on the same line means the element does not own its line.
    if (first > 0 && text[first - 1] != '\n') return e;
    size_t last = end;
    while (last < text.size() && (blank(text[last]) || text[last] == '\r')) ++last;
    if (last < text.size() && text[last] != '\n') return e;
    e.own_lines = true;
    e.indent = text.substr(first, begin - first);
    e.lines_begin = first;
    // The span includes the trailing newline; at the end of a text with no final newline it stops
    // at the text's end.
    e.lines_end = last < text.size() ? last + 1 : last;
    return e;
}

// The value bytes of an attribute the player reads (its first of the name), or none.
EditSpan value_span(const ParsedDocument& doc, const XmlNode* node, const char* name) {
    const int32_t i = attribute_index(node, name);
    // An absent attribute, or one whose value is null, has no bytes to rewrite.
    if (i < 0 || !node->attributes[i].value) return EDIT_NO_SPAN;
    const auto place = doc.places.find(node);
    // `values` holds each attribute's value offset, by attribute index.
    if (place == doc.places.end() || size_t(i) >= place->second.values.size()) return EDIT_NO_SPAN;
    const size_t begin = place->second.values[size_t(i)];
    return EditSpan{begin, begin + std::strlen(node->attributes[i].value)};
}

std::string line_text(const ParsedDocument& doc, const XmlNode* node) {
    return "line " + std::to_string(place_of_element(doc, node).line);
}

// A whole number of zero or more the player reads as written, or why not.
std::string count_problem(const XmlNode* node, const char* name, int64_t* out) {
    const int32_t i = attribute_index(node, name);
    if (i < 0 || !node->attributes[i].value) return std::string("it has no quoted ") + name;
    const std::string value = node->attributes[i].value;
    // The value is checked as whole-number text before it is read into `out`.
    if (!number_problem(value, XML_VALUE_INT).empty()) return "its " + std::string(name) + " '" + value + "' is not a whole number";
    *out = attribute_int(node, name);
    if (*out < 0) return "its " + std::string(name) + " is negative";
    return "";
}

void map_clip(const ParsedDocument& doc, const XmlNode* c, EditTrack* track, EditMap* map, uint32_t number) {
    const auto place = doc.places.find(c);
    EditClip clip;
    clip.element = element_of(doc.text, place->second.element, place->second.end);
    const auto& a = CLIP_ATTRIBUTES;
    // The clip's number is its 1-based position, taken before it is appended.
    const std::string where = "clip " + std::to_string(track->clips.size() + 1) + " of track " + std::to_string(number) +
                              " (" + line_text(doc, c) + ")";
    std::string problem = count_problem(c, a[CLIP_ATTR_SPACE_BEFORE].name, &clip.gap);
    if (problem.empty()) problem = count_problem(c, a[CLIP_ATTR_LENGTH].name, &clip.length);
    // Only a track's first problem is kept; the clip is still added so later clips keep their
    // positions.
    if (!problem.empty() && track->problem.empty()) track->problem = where + ": " + problem;
    clip.gap_value = value_span(doc, c, a[CLIP_ATTR_SPACE_BEFORE].name);
    clip.length_value = value_span(doc, c, a[CLIP_ATTR_LENGTH].name);
    // Times add up along the track. With gaps 10 and 20 and lengths 100 and 50, clip 1 covers 10
    // to 110 and clip 2 covers 130 to 180, with begin 110.
    clip.begin = track->clips.empty() ? 0 : track->clips.back().end;
    clip.start = clip.begin + clip.gap;
    clip.end = clip.start + clip.length;
    // Children are taken in order as camera values, up to CAMERA_VALUE_COUNT; any further ones are
    // not mapped.
    for (const XmlNode* v = c->first_child; v && clip.camera_count < CAMERA_VALUE_COUNT; v = v->next) {
        EditCameraValue& value = clip.camera[clip.camera_count++];
        const auto at = doc.places.find(v);
        value.element = element_of(doc.text, at->second.element, at->second.end);
        value.type = value_span(doc, v, ANIM_VALUE_ATTRIBUTES[ANIM_ATTR_TYPE].name);
        value.value = value_span(doc, v, ANIM_VALUE_ATTRIBUTES[ANIM_ATTR_VALUE].name);
    }
    track->clips.push_back(std::move(clip));
    (void)map;
}

void map_track(const ParsedDocument& doc, const XmlNode* n, const DocumentElementRow& row, EditMap* map) {
    // The track number is the text after the row's name, so a name ending in "3" maps to
    // tracks[2].
    const std::string digits = n->name + std::strlen(row.name);
    const long number = std::strtol(digits.c_str(), nullptr, 10);
    // A suffix that is not a whole number, or that falls outside 1 to row.numbered, leaves the
    // element unmapped.
    if (!number_problem(digits, XML_VALUE_INT).empty() || number < 1 || number > long(row.numbered)) return;
    EditTrack* track = &map->tracks[number - 1];
    const auto place = doc.places.find(n);
    // Only the first element of a number is mapped. The problem is written once, at the second
    // element, naming the first one's line. Later elements are only counted.
    if (++track->elements > 1) {
        if (track->elements == 2)
            track->problem = "track " + std::to_string(number) + " is written in more than one Track element (line " +
                             std::to_string(track->line) + " and " + line_text(doc, n) +
                             "), each starting at time 0: the studio edits a track written in one";
        return;
    }
    track->element = element_of(doc.text, place->second.element, place->second.end);
    track->line = place_of_element(doc, n).line;
    // An element with an end tag: the tag's "<" is the last "</" before its end.
    const size_t close = doc.text.rfind("</", place->second.end);
    // A self-closing element has no "</" after its start, so it gets SIZE_MAX.
    track->content_end = close != std::string::npos && close > place->second.element ? close : SIZE_MAX;
    for (const XmlNode* c = n->first_child; c; c = c->next) {
        // Mapping stops at SMALL_POOL_CAPACITY clips, so the map never holds more.
        if (track->clips.size() == SMALL_POOL_CAPACITY) {
            if (track->problem.empty())
                track->problem = "track " + std::to_string(number) + " has more than " +
                                 std::to_string(SMALL_POOL_CAPACITY) + " clips (" + line_text(doc, c) +
                                 "): the player drops the rest";
            break;
        }
        map_clip(doc, c, track, map, uint32_t(number));
    }
}

// The document's line ending and one level of its indentation (the smallest
// step between an element's and its first child's, when it has one).
void layout_of(const std::string& text, EditMap* map) {
    const size_t nl = text.find('\n');
    // The line ending is taken from the first line only.
    if (nl != std::string::npos && nl > 0 && text[nl - 1] == '\r') map->newline = "\r\n";
    // `best` holds the smallest step found so far; 0 means none has been found yet.
    size_t best = 0;
    for (const EditTrack& t : map->tracks) {
        if (!t.element.own_lines || t.clips.empty() || !t.clips[0].element.own_lines) continue;
        const std::string& outer = t.element.indent;
        const std::string& inner = t.clips[0].element.indent;
        // A step counts only when the clip's indent extends the track's. For example, outer "  "
        // and inner "      " give a step of "    ".
        if (inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
            (best == 0 || inner.size() - outer.size() < best)) {
            best = inner.size() - outer.size();
            map->indent_step = inner.substr(outer.size());
        }
    }
}

}  // namespace

EditMap edit_map(const std::string& text) {
    EditMap map;
    // A malformed document gets only `malformed`, in the form line:column: message, and no tracks.
    if (const std::optional<CheckDiagnostic> problem = document_malformation(text)) {
        map.malformed = std::to_string(problem->line) + ":" + std::to_string(problem->column) + ": " + problem->message;
        return map;
    }
    const ParsedDocument doc(text);
    if (const XmlNode* root = doc.tree->first_child) {
        for (const XmlNode* section = root->first_child; section; section = document_section_move(section).next)
            for (const XmlNode* e = section->first_child; e; e = e->next) {
                const DocumentElementRow* row = document_element_row(e->name);
                // Only elements whose row uses TRACK_RULES are mapped as tracks.
                if (row && row->rules == &TRACK_RULES) map_track(doc, e, *row, &map);
            }
    }
    // Layout runs after mapping because it reads the mapped indents.
    layout_of(text, &map);
    return map;
}

// The checks run in this order: malformed document, then clip range, then the track's problem. For
// example, clip 4 of a 3-clip track 0 gives "track 1 has no clip 4".
const EditClip* edit_clip(const EditMap& map, uint32_t track, uint32_t clip, std::string* why) {
    if (!map.malformed.empty()) {
        *why = map.malformed;
        return nullptr;
    }
    if (track >= TRACK_COUNT || clip < 1 || clip > map.tracks[track].clips.size()) {
        *why = "track " + std::to_string(track + 1) + " has no clip " + std::to_string(clip);
        return nullptr;
    }
    if (!map.tracks[track].problem.empty()) {
        *why = map.tracks[track].problem;
        return nullptr;
    }
    return &map.tracks[track].clips[clip - 1];
}
