// The checker's document walk and the rules that are not data: the loader's
// walk over sections (its own section rows and move), each element by the
// dispatch row its name picks, the hooks of the elements whose rules reach
// beyond the element (a clip's time on its track, a TETexture's procedural
// node that must be an output, a cube map's faces of one shape, a loop range,
// a time that must not be negative), the entries a document names in the
// package (the attributes the tables mark as entries), and after the walk the
// procedural graph's order and the timeline. What a handle names, which
// attributes a type needs and which children it reads are the tables' cases
// (check_rules.cpp).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "checker/check_walk.h"
#include "checker/check_web_shader.h"
#include "demo/anim.h"
#include "demo/light.h"
#include "demo/material.h"
#include "demo/scene.h"
#include "demo/timeline.h"
#include "demo/variable.h"
#include "gen/effect.h"
#include "gen/layer.h"
#include "gen/mesh.h"
#include "gen/meshgen.h"
#include "gen/procedural.h"
#include "gen/texture.h"
#include "storage/package.h"
#include "storage/pool.h"

namespace {

// The end of the timeline in time units: SECOND_INDEX_SIZE seconds. A clip ending later gets a
// warning.
constexpr int64_t TIMELINE_END = int64_t(SECOND_INDEX_SIZE) * TIME_UNITS_PER_SECOND;
constexpr uint32_t MODEL_ALIGNMENT = sizeof(uint32_t);   // the model reader uses its arrays in place

// Whole seconds are the value divided by TIME_UNITS_PER_SECOND, and the remainder is shown as two
// digits. When TIME_UNITS_PER_SECOND is 100, 12345 gives "123.45 s".
std::string seconds(int64_t hundredths) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%lld.%02lld s", static_cast<long long>(hundredths / TIME_UNITS_PER_SECOND),
                  static_cast<long long>(std::llabs(hundredths % TIME_UNITS_PER_SECOND)));
    return buffer;
}

// ---- entries -------------------------------------------------------------

std::string missing_entry(const CheckState* s, const std::string& name) {
    // A reason recorded while packing the folder wins. Otherwise the wording depends on package or
    // folder. A folder ".mdl" can also come from an ".obj", so "ship.mdl" reads "neither
    // 'ship.mdl' nor 'ship.obj'".
    const auto why = s->entries.unpackable.find(name);
    if (why != s->entries.unpackable.end()) return why->second;
    if (!s->entries.folder) return "the package has no entry '" + name + "'";
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && name.substr(dot) == ".mdl")
        return "the folder has neither '" + name + "' nor '" + name.substr(0, dot) + ".obj'";
    return "the folder has no file '" + name + "'";
}

// What an entry is, from the verdicts kept (when the caller keeps them) or by `find`.
template <typename Find>
CheckEntryVerdict verdict(CheckState* s, const std::string& key, Find&& find) {
    // Keys carry a kind prefix, so one name read as an image and as a model keeps two verdicts. A
    // missing entry is kept as well, so it is not looked up again.
    if (!s->entries.verdicts) return find();
    const auto kept = s->entries.verdicts->find(key);
    if (kept != s->entries.verdicts->end()) return kept->second;
    return (*s->entries.verdicts)[key] = find();
}

// The image an attribute names, decoded as the player decodes it: its shape.
std::optional<CheckEntryVerdict> image(CheckState* s, const XmlNode* node, const XmlValueRule& attribute) {
    // An absent attribute, or one without a value, names no entry and is not reported here.
    const int32_t i = attribute_index(node, attribute.name);
    if (i < 0 || !node->attributes[i].value) return std::nullopt;
    const std::string name = node->attributes[i].value;
    const CheckPlace at = place_of_value(s->doc, node, i);
    const CheckEntryVerdict found = verdict(s, "image:" + name, [&] {
        std::optional<std::vector<uint8_t>> bytes = package_read_entry(s->entries.package, name.c_str());
        if (!bytes) return CheckEntryVerdict{CHECK_ENTRY_MISSING, 0, 0, 0};
        DecodedImage decoded = decode_image(bytes->data(), bytes->size());
        // No pixels means the bytes exist but did not decode.
        if (!decoded.pixels) return CheckEntryVerdict{CHECK_ENTRY_BROKEN, 0, 0, 0};
        const CheckEntryVerdict shape{CHECK_ENTRY_SOUND, decoded.width, decoded.height, decoded.channels};
        decoded_image_release(&decoded);
        return shape;
    });
    // The report is made for every naming element, even when the verdict comes from the kept ones.
    if (found.state == CHECK_ENTRY_MISSING) report(s, at, true, missing_entry(s, name));
    if (found.state == CHECK_ENTRY_BROKEN)
        report(s, at, true, "image '" + name + "' does not decode (a PNG or JPEG is expected): it draws black");
    // Only a decoded image yields its shape, which cubemap_faces compares.
    if (found.state != CHECK_ENTRY_SOUND) return std::nullopt;
    return found;
}

void model_entry(CheckState* s, const XmlNode* node, const XmlValueRule& attribute) {
    const int32_t i = attribute_index(node, attribute.name);
    if (i < 0 || !node->attributes[i].value) return;
    const std::string name = node->attributes[i].value;
    const CheckPlace at = place_of_value(s->doc, node, i);
    const CheckEntryVerdict found = verdict(s, "model:" + name, [&] {
        // The raw read comes first, to tell a missing entry from one that exists but does not
        // inflate.
        if (!package_read_entry(s->entries.package, name.c_str())) return CheckEntryVerdict{CHECK_ENTRY_MISSING, 0, 0, 0};
        std::optional<std::vector<uint8_t>> inflated = package_read_compressed(s->entries.package, name.c_str());
        if (!inflated) return CheckEntryVerdict{CHECK_ENTRY_NOT_INFLATING, 0, 0, 0};
        // The inflated bytes end in the reader's appended zero, which is not part of the model.
        const size_t size = inflated->size() - 1;   // the reader appends a zero
        // The bytes are copied into 4-byte words so the model reader's in-place arrays are
        // aligned. The size is rounded up, plus one word, and the vector starts zeroed: 10 bytes
        // take (10+3)/4+1 = 4 words.
        std::vector<uint32_t> aligned((size + MODEL_ALIGNMENT - 1) / MODEL_ALIGNMENT + 1);
        std::memcpy(aligned.data(), inflated->data(), size);
        Mesh mesh{};
        if (!mesh_parse_model(&mesh, reinterpret_cast<uint8_t*>(aligned.data()), size))
            return CheckEntryVerdict{CHECK_ENTRY_BROKEN, 0, 0, 0};
        return CheckEntryVerdict{CHECK_ENTRY_SOUND, 0, 0, 0};
    });
    if (found.state == CHECK_ENTRY_MISSING)
        report(s, at, true, missing_entry(s, name));
    else if (found.state == CHECK_ENTRY_NOT_INFLATING)
        report(s, at, true, "model '" + name + "' does not inflate: it is not a model made by tavtool model");
    else if (found.state == CHECK_ENTRY_BROKEN)
        report(s, at, true,
               "model '" + name + "' is damaged (its arrays do not fit, or an index names no vertex): it draws nothing");
}

// A cube map's faces, its image entries in face order: all of one shape.
void cubemap_faces(CheckState* s, const XmlNode* node) {
    // The first face that decodes sets the shape. Missing or broken faces have already been
    // reported by image and are passed over. Only the first face that differs is reported.
    std::optional<CheckEntryVerdict> first;
    const char* first_face = nullptr;
    bool reported = false;
    for (const XmlValueRule& rule : CUBEMAP_RULES.attributes) {
        if (rule.entry != XML_ENTRY_IMAGE) continue;
        const char* face = rule.name;
        std::optional<CheckEntryVerdict> decoded = image(s, node, rule);
        if (!decoded) continue;
        if (!first) {
            first = decoded;
            first_face = face;
            continue;
        }
        if (!reported && (decoded->width != first->width || decoded->height != first->height ||
                          decoded->channels != first->channels)) {
            reported = true;
            auto shape = [](const CheckEntryVerdict& d) {
                return std::to_string(d.width) + "x" + std::to_string(d.height) + ", " + std::to_string(d.channels) +
                       " channel" + (d.channels == 1 ? "" : "s");
            };
            // The report points at the value of the differing face, not at the first face.
            report(s, place_of_value(s->doc, node, attribute_index(node, face)), true,
                   std::string("face ") + face + " (" + shape(*decoded) + ") differs from face " + first_face + " (" +
                       shape(*first) + "): the cube map gets no image");
        }
    }
}

// ---- hooks ---------------------------------------------------------------

// What the browser build cannot compile in a shader's text (check_web_shader.h), as warnings.
void web_shader(CheckState* s, const XmlNode* shader) {
    // A shader's text needs a recorded start (SIZE_MAX means none), because each finding's offset
    // counts from that start.
    const auto place = s->doc.places.find(shader);
    if (!shader->text || place == s->doc.places.end() || place->second.text == SIZE_MAX) return;
    for (const WebShaderFinding& finding : check_web_shader(shader->text)) {
        CheckPlace at{};
        s->doc.lines.locate(place->second.text + finding.offset, &at.line, &at.column);
        report(s, at, false, std::string(shader->name) + ": " + finding.message);
    }
}

// Parsed as a decimal long, then cut to int32_t. A child without text reads 0.
int64_t child_int(const XmlNode* child) { return child->text ? int32_t(std::strtol(child->text, nullptr, 10)) : 0; }

bool named(const XmlNode* node, const char* name) { return node && node->name && std::strcmp(node->name, name) == 0; }

// The node's inputs and outputs as the graph reads them, and a word for a
// parameter that looks like "input" or "output".
void procedural_node(CheckState* s, const XmlNode* n) {
    // The type keeps only its rule's bits, as the player stores it.
    const XmlValueRule& type = PROCEDURAL_ATTRIBUTES[PROCEDURAL_ATTR_TYPE];
    ProceduralNode node{n, kept_bits(attribute_int(n, type.name), type.bits), {}, {}};
    const XmlNode* child = n->first_child;
    // The first child is input A whatever its name.
    if (child) {
        node.inputs.push_back({child_int(child), child});
        child = child->next;
    }
    const XmlChildRule& input_b = PROCEDURAL_CHILDREN[PROCEDURAL_CHILD_INPUT_B];
    // Input B and the outputs are read only when the type's rule case does not mark input B
    // unused. Otherwise the remaining children are not looked at.
    if (!rule_case(n, PROCEDURAL_TEXTURE_RULES, *input_b.when).unused) {
        const XmlChildRule& output = PROCEDURAL_CHILDREN[PROCEDURAL_CHILD_OUTPUTS];
        // An optional input B by exact name, then a run of output children. The first other name
        // ends the reading, and everything after it counts as a parameter.
        if (named(child, input_b.name)) {
            node.inputs.push_back({child_int(child), child});
            child = child->next;
        }
        for (; named(child, output.name); child = child->next) node.outputs.push_back(child_int(child));
        for (; child; child = child->next) {
            const std::string close = check_suggestion(node_name(child), {input_b.name, output.name});
            // Only near misses are warned. A parameter spelled exactly like an output, after the
            // run has ended, passes silently.
            if (!close.empty() && close != node_name(child))
                warning_at(s, child, "'" + std::string(node_name(child)) + "' is read as a " +
                                         PROCEDURAL_CHILDREN[PROCEDURAL_CHILD_PARAMETERS].noun +
                                         "; did you mean '" + close + "'?");
        }
    }
    // Nodes are kept in document order, so index h holds handle h+1, as procedural_order reads it.
    s->procedural.push_back(std::move(node));
}

// A TETexture naming a procedural texture names one with a texture: an output node.
void texture_ref(CheckState* s, const XmlNode* n) {
    const XmlValueRule& id = TEXTURE_REF_ATTRIBUTES[TEXTURE_REF_ATTR_ID];
    const int32_t i = attribute_index(n, id.name);
    // Only an id whose case picks the procedural-texture pool is checked.
    if (i < 0 || rule_case(n, TEXTURE_REF_RULES, *id.cases).handle != XML_POOL_PROCEDURAL_TEXTURE) return;
    const int64_t handle = attribute_int(n, id.name);
    // procedural_types comes from the counting walk, so a handle naming a texture later in the
    // document is checked too. Handles outside 1..count are not reported here.
    if (handle > 0 && handle <= int64_t(s->procedural_types.size()) && s->procedural_types[size_t(handle - 1)] != OP_OUTPUT)
        report(s, place_of_value(s->doc, n, i), true,
               "ProceduralTexture " + std::to_string(handle) + " is not an output node (type " + std::to_string(OP_OUTPUT) +
                   "): it has no texture");
}

// The text an object keeps.
void object_text(CheckState* s, const XmlNode* o) {
    const XmlValueRule& text = OBJECT_ATTRIBUTES[OBJECT_ATTR_TEXT];
    const int32_t i = attribute_index(o, text.name);
    // The limit is in bytes, so multi-byte UTF-8 characters count several times.
    if (i >= 0 && o->attributes[i].value && std::strlen(o->attributes[i].value) > text.size)
        report(s, place_of_value(s->doc, o, i), true,
               "the text is " + std::to_string(std::strlen(o->attributes[i].value)) + " bytes: an object keeps the first " +
                   std::to_string(text.size));
}

// A first child that looks like "manipulator" but is read as a value.
void manipulator_first_child(CheckState* s, const XmlNode* g) {
    const XmlNode* first = g->first_child;
    const char* mesh = MANIPULATOR_CHILDREN[MANIPULATOR_CHILD_MESH].name;
    // An exact match, or no first child, is fine. Only a near miss is warned.
    if (!first || named(first, mesh)) return;
    if (!check_suggestion(node_name(first), {mesh}).empty())
        warning_at(s, first, "'" + std::string(node_name(first)) + "' is read as a value, not as the group's mesh; did you mean '" +
                                 mesh + "'?");
}

const char* clip_attribute(ClipAttribute row) { return CLIP_ATTRIBUTES[row].name; }

void clip_before(CheckState* s, const XmlNode* c) {
    // Each negative is reported here; clip_after then treats it as 0.
    if (attribute_int(c, clip_attribute(CLIP_ATTR_SPACE_BEFORE)) < 0 || attribute_int(c, clip_attribute(CLIP_ATTR_LENGTH)) < 0)
        error_at(s, c, std::string("a clip's ") + clip_attribute(CLIP_ATTR_SPACE_BEFORE) + " and " +
                           clip_attribute(CLIP_ATTR_LENGTH) + " must not be negative");
}

void clip_after(CheckState* s, const XmlNode* c) {
    const uint32_t t = s->track;
    const int64_t start = s->track_time;
    // A clip starts where the previous clip of this Track element ended. With track_time 100,
    // space before 50 and length 200, it spans 100 to 350 and draws from 150.
    const int64_t gap = std::max<int64_t>(attribute_int(c, clip_attribute(CLIP_ATTR_SPACE_BEFORE)), 0);
    const int64_t end = start + gap + std::max<int64_t>(attribute_int(c, clip_attribute(CLIP_ATTR_LENGTH)), 0);
    // A loading document's clips are not held to the timeline's length.
    if (!s->loading && end > TIMELINE_END)
        warning_at(s, c, "the clip ends at " + seconds(end) + ", past the " + std::to_string(SECOND_INDEX_SIZE) +
                             " s the timeline is made for");
    const int32_t position = s->track_clip_count[t];
    // Only clips from other Track elements of the same number can overlap: clips within one
    // element follow each other. Spans are half-open, so touching ends do not overlap. Only the
    // first overlap is reported.
    for (const Interval& other : s->track_spans[t]) {
        if (other.track_element == s->track_element) continue;
        if (start < other.end && other.start < end) {
            error_at(s, c, "the clip (" + seconds(start) + " to " + seconds(end) + ") overlaps clip " +
                               std::to_string(other.position) + " of track " + std::to_string(t + 1) + " (line " +
                               std::to_string(other.line) + ", " + seconds(other.start) + " to " + seconds(other.end) +
                               "): each Track element starts at time 0");
            break;
        }
    }
    s->track_spans[t].push_back(Interval{start, end, place_of_element(s->doc, c).line, s->track_element, position});
    // What timeline reads: the drawing part begins after the gap, and a clip draws only with a
    // nonzero id.
    s->track_clips[t].push_back(TrackClip{start + gap, end, attribute_int(c, clip_attribute(CLIP_ATTR_ID)) != 0});
    s->track_time = end;
}

// The clips of a Track element: the limit counts every clip of the track.
void track_clips(CheckState* s, const XmlNode* n) {
    // track_time restarts at 0 for each Track element, while the clip count runs across all
    // elements of the same track number. The clip past the limit is reported and the rest of the
    // element is skipped.
    const XmlChildRule& clips = TRACK_CHILDREN[0];
    s->track_time = 0;
    s->track_element = n;
    for (const XmlNode* c = n->first_child; c; c = c->next) {
        if (uint32_t(s->track_clip_count[s->track]) == clips.max) {
            error_at(s, c, extra_child_message(TRACK_RULES, clips, c));
            return;
        }
        ++s->track_clip_count[s->track];
        check_element(s, c, *clips.element);
    }
}

// A "TrackN" element: its number first; clips of a track number outside 1..24 are skipped.
void track(CheckState* s, const XmlNode* n, const DocumentElementRow& row) {
    // The digits after the row's name: "Track7" gives "7", which is track index 6.
    const std::string digits = n->name + std::strlen(row.name);
    const long number = std::strtol(digits.c_str(), nullptr, 10);
    // Trailing bytes such as "Track2x" fail number_problem, and so does a number outside
    // 1..numbered.
    if (!number_problem(digits, XML_VALUE_INT).empty() || number < 1 || number > long(row.numbered)) {
        error_at(s, n, "'" + std::string(n->name) + "' names no track (" + row.name + "1 to " + row.name +
                           std::to_string(row.numbered) + "): its clips are skipped");
        return;
    }
    s->track = uint32_t(number - 1);
    check_element(s, n, *row.rules);
}

}  // namespace

bool element_hook_before(CheckState* s, const XmlNode* node, const XmlElementRule& rule) {
    // The rule is picked by its address in the tables. The function returns true only for a Track,
    // whose clips track_clips has already checked one by one.
    if (&rule == &VARIABLE_RULES) {
        const auto& a = VARIABLE_ATTRIBUTES;
        const int64_t loop = kept_bits(attribute_int(node, a[VARIABLE_ATTR_LOOP_TYPE].name), a[VARIABLE_ATTR_LOOP_TYPE].bits);
        const char* begin = a[VARIABLE_ATTR_LOOP_BEGIN].name;
        const char* end = a[VARIABLE_ATTR_LOOP_END].name;
        // The loop range is checked only for repeating and ping-pong loops, and the end must lie
        // strictly past the begin after both are truncated.
        if ((loop == LOOP_REPEAT || loop == LOOP_PING_PONG) &&
            !(truncated(attribute_real(node, end)) > truncated(attribute_real(node, begin))))
            warning_at(s, node, "the loop range " + attribute_text(node, begin) + ".." + attribute_text(node, end) +
                                    " is empty: the Variable does not loop");
    } else if (&rule == &SEGMENT_RULES) {
        const char* length = SEGMENT_ATTRIBUTES[SEGMENT_ATTR_LENGTH].name;
        if (attribute_int(node, length) < 0) error_at(s, node, std::string("a segment's ") + length + " must not be negative");
    } else if (&rule == &OBJECT_RULES) {
        object_text(s, node);
    } else if (&rule == &MANIPULATOR_RULES) {
        manipulator_first_child(s, node);
    } else if (&rule == &TRACK_RULES) {
        track_clips(s, node);
        return true;
    } else if (&rule == &CLIP_RULES) {
        clip_before(s, node);
    }
    return false;
}

void element_hook_after(CheckState* s, const XmlNode* node, const XmlElementRule& rule) {
    // The entries the element names, as the player reads them.
    if (&rule == &CUBEMAP_RULES) {
        cubemap_faces(s, node);
    } else {
        for (const XmlValueRule& attribute : rule.attributes) {
            if (attribute.entry == XML_ENTRY_MODEL) model_entry(s, node, attribute);
            if (attribute.entry != XML_ENTRY_IMAGE) continue;
            image(s, node, attribute);
        }
    }
    if (&rule == &PROCEDURAL_TEXTURE_RULES) {
        procedural_node(s, node);
    } else if (&rule == &TEXTURE_REF_RULES) {
        texture_ref(s, node);
    } else if (&rule == &MATERIAL_SHADER_RULES) {
        web_shader(s, node);
    } else if (&rule == &OBJECT_TIME_SHIFT_RULES) {
        // Only a negative shift is warned; zero passes.
        if (attribute_real(node, OBJECT_TIME_SHIFT_ATTRIBUTES[0].name) < 0)
            warning_at(s, node, "a negative time shift can take the object's time below 0");
    } else if (&rule == &CLIP_RULES) {
        clip_after(s, node);
    }
}

// ---- the walk --------------------------------------------------------------

namespace {

bool is_section_name(const char* name) {
    for (const DocumentSectionRow& row : DOCUMENT_SECTIONS)
        if (std::strcmp(row.name, name) == 0) return true;
    return false;
}

// Made once: every unknown element is compared with them.
const std::vector<std::string>& element_names() {
    // Built on the first call and kept.
    static const std::vector<std::string> known = [] {
        std::vector<std::string> names;
        for (const DocumentElementRow& row : DOCUMENT_ELEMENTS) {
            if (!row.numbered) names.push_back(row.name);
            // A numbered row contributes Track1..TrackN; an unnumbered row contributes its name
            // alone.
            for (uint32_t n = 1; n <= row.numbered; ++n) names.push_back(row.name + std::to_string(n));
        }
        return names;
    }();
    return known;
}

void element(CheckState* s, const XmlNode* n) {
    // A null or empty name is skipped before any row lookup.
    if (!n->name || !*n->name) {
        error_at(s, n, "an element without a name is skipped");
        return;
    }
    const DocumentElementRow* row = document_element_row(n->name);
    if (!row) {
        // A section name is found among the section rows, not the element rows, so it gets its own
        // message instead of a suggestion.
        if (is_section_name(n->name)) {
            error_at(s, n, "a '" + std::string(n->name) + "' element inside a section is skipped: " + n->name +
                               " is a section of its own, a child of the root after another section");
            return;
        }
        std::string message = "unknown element '" + std::string(n->name) + "' is skipped";
        const std::string close = check_suggestion(n->name, element_names());
        if (!close.empty()) message += "; did you mean '" + close + "'?";
        error_at(s, n, message);
        return;
    }
    s->element_row = row;
    // Numbered rows go to track and are not counted against the pool capacity.
    if (row->numbered) {
        track(s, n, *row);
        return;
    }
    const size_t k = size_t(row - DOCUMENT_ELEMENTS);
    // seen[k] counts the checked elements of row k. The element that would exceed POOL_CAPACITY is
    // reported, and it is not counted or checked.
    if (s->seen[k] == int64_t(POOL_CAPACITY)) {
        error_at(s, n, "a document holds at most " + std::to_string(POOL_CAPACITY) + " " + row->name +
                           "s: this one is dropped");
        return;
    }
    check_element(s, n, *row->rules);
    ++s->seen[k];
}

void count_elements(CheckState* s, const XmlNode* section) {
    const XmlValueRule& type = PROCEDURAL_ATTRIBUTES[PROCEDURAL_ATTR_TYPE];
    // The first walk counts elements per pool, capped at POOL_CAPACITY, and lists procedural types
    // in order for texture_ref.
    for (const XmlNode* e = section->first_child; e; e = e->next) {
        const DocumentElementRow* row = document_element_row(e->name);
        const XmlPool pool = row ? row->rules->pool : XML_POOL_NONE;
        if (pool == XML_POOL_NONE) continue;
        if (s->total[pool] < int64_t(POOL_CAPACITY)) ++s->total[pool];
        if (pool == XML_POOL_PROCEDURAL_TEXTURE) s->procedural_types.push_back(kept_bits(attribute_int(e, type.name), type.bits));
    }
}

void check_elements(CheckState* s, const XmlNode* section) {
    for (const XmlNode* e = section->first_child; e; e = e->next) element(s, e);
}

void music_section(CheckState* s, const XmlNode* section) {
    check_attributes(s, section, MUSIC_SECTION_RULES.attributes);
    // Each child of a Music section is warned on its own.
    for (const XmlNode* child = section->first_child; child; child = child->next)
        warning_at(s, child, "a Music section holds no elements: '" + std::string(node_name(child)) + "' is not loaded");
    const int32_t i = attribute_index(section, MUSIC_SECTION_ATTRIBUTES[MUSIC_ATTR_FILE].name);
    if (i < 0 || !section->attributes[i].value) return;
    // A loading document's music is only noted as a warning at the attribute's name, and
    // music_named stays false.
    if (s->loading) {
        report(s, place_of_name(s->doc, section, i), false,
               "the music of the loading document is not played (only the demo document's is)");
        return;
    }
    const std::string file = section->attributes[i].value;
    const CheckPlace at = place_of_value(s->doc, section, i);
    // The kept name is cut to MUSIC_NAME_BYTES, as the player keeps it.
    if (file.size() > MUSIC_NAME_BYTES)
        report(s, at, true, "the music file name is " + std::to_string(file.size()) + " bytes: the player keeps the first " +
                                std::to_string(MUSIC_NAME_BYTES));
    s->result.music_named = true;
    s->result.music_file = file.substr(0, MUSIC_NAME_BYTES);
    s->result.music_line = at.line;
    s->result.music_column = at.column;
}

void loading_screen_section(CheckState* s, const XmlNode* section) {
    check_attributes(s, section, LOADING_SCREEN_SECTION_RULES.attributes);
    for (const XmlNode* child = section->first_child; child; child = child->next)
        warning_at(s, child, "a LoadingScreen section is skipped: '" + std::string(node_name(child)) + "' is not loaded");
}

// Sections one after the other as the loader moves through them: the first
// section's name is never looked at; on each move the section rows are
// looked for in order and passed over.
void walk(CheckState* s, const XmlNode* root, bool count_only) {
    const XmlNode* section = root->first_child;
    if (!section) return;
    const char* music = DOCUMENT_SECTIONS[0].name;
    const char* loading_screen = DOCUMENT_SECTIONS[1].name;
    // The first section's name is never looked at by the loader, so a Music or LoadingScreen
    // section placed first does not act as one.
    if (!count_only) {
        if (named(section, music))
            warning_at(s, section, "a Music section placed first is not read: put it after another section");
        else if (named(section, loading_screen) && section->first_child)
            warning_at(s, section, "a LoadingScreen section placed first is not skipped: its elements are loaded");
        else check_attributes(s, section, SECTION_RULES.attributes);
    }
    for (;;) {
        if (count_only) count_elements(s, section);
        else check_elements(s, section);
        // The move gives the next section, plus the Music section (passed[0]) and the
        // LoadingScreen section (passed[1]) it stepped over.
        const SectionMove move = document_section_move(section);
        if (!count_only) {
            if (move.passed[0]) music_section(s, move.passed[0]);
            if (move.passed[1]) loading_screen_section(s, move.passed[1]);
        }
        section = move.next;
        if (!section) break;
        // The counting walk only needs each section's elements, not their warnings.
        if (count_only) continue;
        if (named(section, music) && section->first_child)
            warning_at(s, section, "this Music section is not read as music (it follows a Music or LoadingScreen section)");
        else if (named(section, music))
            warning_at(s, section, "this Music section is not read (it follows a Music or LoadingScreen section)");
        else if (named(section, loading_screen) && section->first_child)
            warning_at(s, section,
                       "this LoadingScreen section is not skipped (it follows a LoadingScreen section): its elements are loaded");
        else check_attributes(s, section, SECTION_RULES.attributes);
    }
}

// ---- after the walk ----------------------------------------------------------

void procedural_order(CheckState* s) {
    // Node h has handle h+1. Each input in range must appear among its producer's outputs. For
    // example, when node 3 reads input 1 and node 1 lists outputs {2}, node 3 is warned. Inputs
    // out of range are left to other checks.
    for (size_t h = 0; h < s->procedural.size(); ++h) {
        const ProceduralNode& node = s->procedural[h];
        for (const auto& [input, child] : node.inputs) {
            if (input <= 0 || input > int64_t(s->procedural.size())) continue;
            const ProceduralNode& producer = s->procedural[size_t(input - 1)];
            if (std::find(producer.outputs.begin(), producer.outputs.end(), int64_t(h + 1)) != producer.outputs.end())
                continue;
            report(s, place_of_text(s->doc, child), false,
                   "ProceduralTexture " + std::to_string(h + 1) + " reads node " + std::to_string(input) +
                       ", which does not list it among its outputs: it may run before that node is ready");
        }
    }
}

void timeline(CheckState* s, const XmlNode* root) {
    // Without clips on track 1 no frame draws anything: the demo ends at
    // once; a loading screen only stays empty.
    if (s->track_clip_count[0] == 0)
        report(s, place_of_element(s->doc, root), !s->loading,
               "track 1 has no clips: the " + std::string(s->loading ? "loading screen" : "demo") + " draws nothing");
    if (!s->loading || s->track_clip_count[0] == 0) return;
    // The loading screen is drawn at the progress 0..100: every value
    // should show something.
    int64_t gap_from = -1;
    // flush reports the gap from gap_from to `to`, as a single value when the two are equal, and
    // then clears gap_from.
    auto flush = [&](int64_t to) {
        if (gap_from < 0) return;
        warning_at(s, root, "the loading screen draws nothing at progress " + std::to_string(gap_from) +
                                (to > gap_from ? ".." + std::to_string(to) : std::string()) +
                                ": its clips should cover 0.." + std::to_string(LOADING_DONE));
        gap_from = -1;
    };
    for (int64_t time = 0; time <= LOADING_DONE; ++time) {
        bool drawn = false;
        // On each track only the first clip whose end is not before `time` decides; the end is
        // inclusive. With clips 0..50 and 50..100, time 50 is still decided by the first clip.
        for (const auto& clips : s->track_clips) {
            for (const TrackClip& clip : clips) {
                if (time > clip.end) continue;
                drawn = drawn || (time >= clip.begin && clip.draws);
                break;
            }
        }
        // A gap opens at the first undrawn value and is reported at the next drawn one, or after
        // LOADING_DONE.
        if (!drawn && gap_from < 0) gap_from = time;
        if (drawn) flush(time - 1);
    }
    flush(LOADING_DONE);
}

}  // namespace

CheckDocumentResult check_document(const std::string& text, bool loading, const CheckEntries& entries) {
    // The text is parsed once, and both walks share the tree.
    const ParsedDocument doc(text);
    CheckState state{doc, loading, entries};
    state.result.music_named = false;
    state.result.music_line = state.result.music_column = 0;
    check_markup(doc, &state.result.diagnostics);
    if (const XmlNode* root = doc.tree->first_child) {
        check_attributes(&state, root, DOCUMENT_RULES.attributes);
        // The counting walk runs first so that references to elements later in the document can be
        // checked during the second walk.
        walk(&state, root, true);
        walk(&state, root, false);
        procedural_order(&state);
        timeline(&state, root);
    }
    // The sort is stable, so diagnostics at the same place keep the order they were made in.
    std::stable_sort(state.result.diagnostics.begin(), state.result.diagnostics.end(),
                     [](const CheckDiagnostic& a, const CheckDiagnostic& b) {
                         return a.line != b.line ? a.line < b.line : a.column < b.column;
                     });
    return state.result;
}
