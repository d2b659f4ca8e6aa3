// The checker's document walk and the rules that span fields: the loader's
// walk over sections (its own section rows and move), each element by the
// dispatch row its name picks, the hooks of the elements whose rules depend on
// another field (a handle whose pool the type picks, an attribute needed for
// some types only, ordering across elements), the entries a document names in
// the package, and after the walk the procedural graph's order and the
// timeline.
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

constexpr int64_t TIMELINE_END = int64_t(SECOND_INDEX_SIZE) * TIME_UNITS_PER_SECOND;
constexpr uint32_t MODEL_ALIGNMENT = sizeof(uint32_t);   // the model reader uses its arrays in place

std::string seconds(int64_t hundredths) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%lld.%02lld s", static_cast<long long>(hundredths / TIME_UNITS_PER_SECOND),
                  static_cast<long long>(std::llabs(hundredths % TIME_UNITS_PER_SECOND)));
    return buffer;
}

const XmlValueRule& attribute_rule(std::span<const XmlValueRule> rules, const char* name) {
    for (const XmlValueRule& r : rules)
        if (std::strcmp(r.name, name) == 0) return r;
    std::abort();   // the tables name every attribute a hook asks for
}

// An attribute's handle, as the record keeps it, checked against `kind`.
void check_attribute_handle(CheckState* s, const XmlNode* node, const XmlValueRule& rule, int32_t kind) {
    const int32_t i = attribute_index(node, rule.name);
    if (i < 0 || !node->attributes[i].value) return;
    check_handle(s, place_of_value(s->doc, node, i), kept_bits(attribute_int(node, rule.name), rule.bits), kind);
}

bool clip_has_rtex(int64_t kind) {
    return kind == CLIP_TEXTURE || kind == CLIP_HALF_TEXTURE || kind == CLIP_CUBEMAP || kind == CLIP_CUBE_CROSS;
}

// ---- entries -------------------------------------------------------------

std::string missing_entry(const CheckState* s, const std::string& name) {
    const auto why = s->entries.unpackable.find(name);
    if (why != s->entries.unpackable.end()) return why->second;
    if (!s->entries.folder) return "the package has no entry '" + name + "'";
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && name.substr(dot) == ".mdl")
        return "the folder has neither '" + name + "' nor '" + name.substr(0, dot) + ".obj'";
    return "the folder has no file '" + name + "'";
}

// The image an attribute names, decoded as the player decodes it.
std::optional<DecodedImage> image(CheckState* s, const XmlNode* node, const char* attribute) {
    const int32_t i = attribute_index(node, attribute);
    if (i < 0 || !node->attributes[i].value) return std::nullopt;
    const std::string name = node->attributes[i].value;
    const CheckPlace at = place_of_value(s->doc, node, i);
    std::optional<std::vector<uint8_t>> bytes = package_read_entry(s->entries.package, name.c_str());
    if (!bytes) {
        report(s, at, true, missing_entry(s, name));
        return std::nullopt;
    }
    DecodedImage decoded = decode_image(bytes->data(), bytes->size());
    if (!decoded.pixels) {
        report(s, at, true, "image '" + name + "' does not decode (a PNG or JPEG is expected): it draws black");
        return std::nullopt;
    }
    return decoded;
}

void model_entry(CheckState* s, const XmlNode* node) {
    const int32_t i = attribute_index(node, "filename");
    if (i < 0 || !node->attributes[i].value) return;
    const std::string name = node->attributes[i].value;
    const CheckPlace at = place_of_value(s->doc, node, i);
    if (!package_read_entry(s->entries.package, name.c_str())) {
        report(s, at, true, missing_entry(s, name));
        return;
    }
    std::optional<std::vector<uint8_t>> inflated = package_read_compressed(s->entries.package, name.c_str());
    if (!inflated) {
        report(s, at, true, "model '" + name + "' does not inflate: it is not a model made by tavtool model");
        return;
    }
    const size_t size = inflated->size() - 1;   // the reader appends a zero
    std::vector<uint32_t> aligned((size + MODEL_ALIGNMENT - 1) / MODEL_ALIGNMENT + 1);
    std::memcpy(aligned.data(), inflated->data(), size);
    Mesh mesh{};
    if (!mesh_parse_model(&mesh, reinterpret_cast<uint8_t*>(aligned.data()), size))
        report(s, at, true,
               "model '" + name + "' is damaged (its arrays do not fit, or an index names no vertex): it draws nothing");
}

void cubemap_faces(CheckState* s, const XmlNode* node) {
    std::optional<DecodedImage> first;
    const char* first_face = nullptr;
    bool reported = false;
    for (const char* face : CUBEMAP_FACE_ATTRIBUTES) {
        std::optional<DecodedImage> decoded = image(s, node, face);
        if (!decoded) continue;
        if (!first) {
            first = decoded;
            first_face = face;
            continue;
        }
        if (!reported && (decoded->width != first->width || decoded->height != first->height ||
                          decoded->channels != first->channels)) {
            reported = true;
            auto shape = [](const DecodedImage& d) {
                return std::to_string(d.width) + "x" + std::to_string(d.height) + ", " + std::to_string(d.channels) +
                       " channel" + (d.channels == 1 ? "" : "s");
            };
            report(s, place_of_value(s->doc, node, attribute_index(node, face)), true,
                   std::string("face ") + face + " (" + shape(*decoded) + ") differs from face " + first_face + " (" +
                       shape(*first) + "): the cube map gets no image");
        }
        decoded_image_release(&*decoded);
    }
    if (first) decoded_image_release(&*first);
}

// ---- hooks ---------------------------------------------------------------

// What the browser build cannot compile in a shader's text (check_web_shader.h), as warnings.
void web_shader(CheckState* s, const XmlNode* shader) {
    const auto place = s->doc.places.find(shader);
    if (!shader->text || place == s->doc.places.end() || place->second.text == SIZE_MAX) return;
    for (const WebShaderFinding& finding : check_web_shader(shader->text)) {
        CheckPlace at{};
        s->doc.lines.locate(place->second.text + finding.offset, &at.line, &at.column);
        report(s, at, false, std::string(shader->name) + ": " + finding.message);
    }
}

int64_t child_int(const XmlNode* child) { return child->text ? int32_t(std::strtol(child->text, nullptr, 10)) : 0; }

bool named(const XmlNode* node, const char* name) { return node && node->name && std::strcmp(node->name, name) == 0; }

// The node's inputs and outputs as the graph reads them, and a word for a
// parameter that looks like "input" or "output".
void procedural_node(CheckState* s, const XmlNode* n) {
    ProceduralNode node{n, attribute_int(n, "type") & 0xFF, {}, {}};
    const XmlNode* child = n->first_child;
    if (child) {
        node.inputs.push_back({child_int(child), child});
        child = child->next;
    }
    if (node.type != OP_OUTPUT) {
        const XmlChildRule& input_b = PROCEDURAL_CHILDREN[1];
        const XmlChildRule& output = PROCEDURAL_CHILDREN[2];
        if (named(child, input_b.name)) {
            node.inputs.push_back({child_int(child), child});
            child = child->next;
        }
        for (; named(child, output.name); child = child->next) node.outputs.push_back(child_int(child));
        for (; child; child = child->next) {
            const std::string close = check_suggestion(node_name(child), {input_b.name, output.name});
            if (!close.empty() && close != node_name(child))
                warning_at(s, child, "'" + std::string(node_name(child)) + "' is read as a " + PROCEDURAL_CHILDREN[3].noun +
                                         "; did you mean '" + close + "'?");
        }
    }
    s->procedural.push_back(std::move(node));
}

// An output node reads its first child only.
void procedural_output_children(CheckState* s, const XmlNode* n) {
    const XmlNode* rest =
        check_children_in_order(s, n, PROCEDURAL_TEXTURE_RULES, std::span(PROCEDURAL_CHILDREN).first(1));
    for (; rest; rest = rest->next)
        warning_at(s, rest, "an output node (type " + std::to_string(OP_OUTPUT) + ") reads only its first child: '" +
                                node_name(rest) + "' is ignored");
}

void texture_ref(CheckState* s, const XmlNode* n) {
    const int64_t type = attribute_int(n, "type") & 0xFF;
    const char* kind_name = type == TEXTURE_KIND_PROCEDURAL ? "ProceduralTexture"
                            : type == TEXTURE_KIND_BITMAP   ? "Bitmap"
                            : type == TEXTURE_KIND_EFFECT   ? "Effect2D"
                                                            : "Cubemap";
    check_attribute_handle(s, n, attribute_rule(TEXTURE_REF_ATTRIBUTES, "id"), handle_kind(kind_name));
    const int64_t id = attribute_int(n, "id");
    const int32_t i = attribute_index(n, "id");
    if (type == TEXTURE_KIND_PROCEDURAL && i >= 0 && id > 0 && id <= int64_t(s->procedural_types.size()) &&
        s->procedural_types[size_t(id - 1)] != OP_OUTPUT)
        report(s, place_of_value(s->doc, n, i), true,
               "ProceduralTexture " + std::to_string(id) + " is not an output node (type " + std::to_string(OP_OUTPUT) +
                   "): it has no texture");
}

// Texture slots and lights used only together with the ones before them.
void material_pairs(CheckState* s, const XmlNode* n) {
    const XmlNode* slots[MATERIAL_TEXTURE_SLOTS] = {};
    bool slot_set[MATERIAL_TEXTURE_SLOTS] = {};
    bool light1 = false;
    const XmlNode* light2 = nullptr;
    for (const XmlNode* c = n->first_child; c; c = c->next) {
        for (uint32_t k = 0; k < MATERIAL_TEXTURE_SLOTS; ++k) {
            if (!named(c, ("texture" + std::to_string(k + 1)).c_str())) continue;
            slots[k] = c;
            slot_set[k] = attribute_int(c, "value") != 0;
        }
        if (named(c, "light1")) light1 = attribute_int(c, "value") != 0;
        if (named(c, "light2")) light2 = attribute_int(c, "value") != 0 ? c : nullptr;
    }
    if (slot_set[1] && !slot_set[0]) warning_at(s, slots[1], "texture2 is used only together with texture1");
    if (slot_set[2] && !(slot_set[0] && slot_set[1]))
        warning_at(s, slots[2], "texture3 is used only together with texture1 and texture2");
    if (light2 && !light1) warning_at(s, light2, "light2 is used only together with light1");
}

void scene_object(CheckState* s, const XmlNode* o) {
    const int64_t type = attribute_int(o, "type") & 0xFF;
    const XmlValueRule& object = attribute_rule(OBJECT_ATTRIBUTES, "object");
    if (type == OBJECT_MODEL) check_attribute_handle(s, o, object, handle_kind("Model"));
    else if (type == OBJECT_GENMESH) check_attribute_handle(s, o, object, handle_kind("Genmesh"));
    const XmlValueRule& material = attribute_rule(OBJECT_ATTRIBUTES, "material");
    if (type == OBJECT_MODEL || type == OBJECT_GENMESH) check_attribute_handle(s, o, material, handle_kind(material.handle));
    const XmlValueRule& font = attribute_rule(OBJECT_ATTRIBUTES, "font");
    if (type == OBJECT_TEXT) check_attribute_handle(s, o, font, handle_kind(font.handle));
    const XmlValueRule& text = attribute_rule(OBJECT_ATTRIBUTES, "text");
    const int32_t i = attribute_index(o, text.name);
    if (i >= 0 && o->attributes[i].value && std::strlen(o->attributes[i].value) > text.size)
        report(s, place_of_value(s->doc, o, i), true,
               "the text is " + std::to_string(std::strlen(o->attributes[i].value)) + " bytes: an object keeps the first " +
                   std::to_string(text.size));
}

void manipulator_mesh(CheckState* s, const XmlNode* m) {
    const int32_t i = attribute_index(m, "model");
    if (i < 0 || !m->attributes[i].value) return;
    const uint8_t kind = uint8_t(truncated(attribute_real(m, "type")));
    const XmlValueRule& model = attribute_rule(MANIPULATOR_MESH_ATTRIBUTES, "model");
    check_handle(s, place_of_value(s->doc, m, i), kept_bits(truncated(attribute_real(m, "model")), model.bits),
                 handle_kind(kind == MANIPULATOR_MESH_MODEL ? "Model" : "Genmesh"));
}

// A first child that looks like "manipulator" but is read as a value.
void manipulator_first_child(CheckState* s, const XmlNode* g) {
    const XmlNode* first = g->first_child;
    const char* mesh = MANIPULATOR_CHILDREN[0].name;
    if (!first || named(first, mesh)) return;
    if (!check_suggestion(node_name(first), {mesh}).empty())
        warning_at(s, first, "'" + std::string(node_name(first)) + "' is read as a value, not as the group's mesh; did you mean '" +
                                 mesh + "'?");
}

void clip_before(CheckState* s, const XmlNode* c) {
    const int64_t kind = attribute_int(c, "type") & 0xFF;
    if (clip_has_rtex(kind))
        check_attribute_handle(s, c, attribute_rule(CLIP_ATTRIBUTES, "rtex"),
                               handle_kind(kind == CLIP_CUBEMAP ? "Cubemap" : "Bitmap"));
    if (attribute_int(c, "space_before") < 0 || attribute_int(c, "length") < 0)
        error_at(s, c, "a clip's space_before and length must not be negative");
}

void clip_after(CheckState* s, const XmlNode* c) {
    const uint32_t t = s->track;
    const int64_t start = s->track_time;
    const int64_t gap = std::max<int64_t>(attribute_int(c, "space_before"), 0);
    const int64_t end = start + gap + std::max<int64_t>(attribute_int(c, "length"), 0);
    if (!s->loading && end > TIMELINE_END)
        warning_at(s, c, "the clip ends at " + seconds(end) + ", past the " + std::to_string(SECOND_INDEX_SIZE) +
                             " s the timeline is made for");
    const int32_t position = s->track_clip_count[t];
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
    s->track_clips[t].push_back(TrackClip{start + gap, end, attribute_int(c, "id") != 0});
    s->track_time = end;
}

// The clips of a Track element: the limit counts every clip of the track.
void track_clips(CheckState* s, const XmlNode* n) {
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
    const std::string digits = n->name + std::strlen(row.name);
    const long number = std::strtol(digits.c_str(), nullptr, 10);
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
    if (&rule == &PROCEDURAL_TEXTURE_RULES) {
        if ((attribute_int(node, "type") & 0xFF) < PROCEDURAL_FIRST_IMAGE_OP)
            check_attribute_handle(s, node, attribute_rule(PROCEDURAL_ATTRIBUTES, "layer_id"), handle_kind("Layer"));
        if ((attribute_int(node, "type") & 0xFF) == OP_OUTPUT) {
            procedural_output_children(s, node);
            return true;
        }
    } else if (&rule == &VARIABLE_RULES) {
        const int64_t loop = attribute_int(node, "loop_type") & 0xFF;
        if ((loop == LOOP_REPEAT || loop == LOOP_PING_PONG) &&
            !(truncated(attribute_real(node, "loop_end")) > truncated(attribute_real(node, "loop_begin"))))
            warning_at(s, node, "the loop range " + attribute_text(node, "loop_begin") + ".." +
                                    attribute_text(node, "loop_end") + " is empty: the Variable does not loop");
    } else if (&rule == &SEGMENT_RULES) {
        if (attribute_int(node, "length") < 0) error_at(s, node, "a segment's length must not be negative");
    } else if (&rule == &OBJECT_RULES) {
        scene_object(s, node);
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
    if (&rule == &PROCEDURAL_TEXTURE_RULES) {
        procedural_node(s, node);
    } else if (&rule == &MODEL_RULES) {
        model_entry(s, node);
    } else if (&rule == &BITMAP_RULES) {
        if (std::optional<DecodedImage> decoded = image(s, node, "filename")) decoded_image_release(&*decoded);
    } else if (&rule == &CUBEMAP_RULES) {
        cubemap_faces(s, node);
    } else if (&rule == &TEXTURE_REF_RULES) {
        texture_ref(s, node);
    } else if (&rule == &MATERIAL_RULES) {
        material_pairs(s, node);
    } else if (&rule == &MATERIAL_SHADER_RULES) {
        web_shader(s, node);
    } else if (&rule == &OBJECT_TIME_SHIFT_RULES) {
        if (attribute_real(node, "value") < 0) warning_at(s, node, "a negative time shift can take the object's time below 0");
    } else if (&rule == &MANIPULATOR_MESH_RULES) {
        manipulator_mesh(s, node);
    } else if (&rule == &CLIP_RULES) {
        clip_after(s, node);
    }
}

std::span<const XmlValueRule> element_attributes(const XmlNode* node, const XmlElementRule& rule,
                                                 std::vector<XmlValueRule>* storage) {
    const int64_t type = attribute_int(node, "type") & 0xFF;
    if (&rule == &PROCEDURAL_TEXTURE_RULES) {
        *storage = rules_with_need(rule.attributes, "layer_id", type < PROCEDURAL_FIRST_IMAGE_OP);
    } else if (&rule == &OBJECT_RULES) {
        // A mesh object needs no font or text, a text object no mesh or material.
        const bool text = type == OBJECT_TEXT;
        *storage = rules_with_need(rule.attributes, "object", !text);
        *storage = rules_with_need(*storage, "material", !text);
        *storage = rules_with_need(*storage, "font", text);
        *storage = rules_with_need(*storage, "text", text);
    } else if (&rule == &CLIP_RULES) {
        *storage = rules_with_need(rule.attributes, "rtex", clip_has_rtex(type));
    } else {
        return rule.attributes;
    }
    return *storage;
}

void check_anim_value(CheckState* s, const XmlNode* v, const XmlElementRule& rule, const XmlElementRule* parent,
                      uint32_t position) {
    const bool fov = parent == &CLIP_RULES && position == CAMERA_FOV;
    const bool material = &rule == &MATERIAL_VALUE_RULES;
    const std::string type = attribute_text(v, "type");
    const std::string static_word = ANIM_TYPE_WORDS[0], dynamic_word = ANIM_TYPE_WORDS[1];
    const bool ortho = fov && type == CAMERA_ORTHOGRAPHIC_WORD;
    const bool dynamic = material ? type != static_word : type == dynamic_word;
    std::vector<XmlValueRule> rules(rule.attributes.begin(), rule.attributes.end());
    for (XmlValueRule& r : rules) {
        if (std::strcmp(r.name, "value") != 0) continue;
        r.kind = dynamic ? XML_VALUE_INT : XML_VALUE_REAL;
        r.need = ortho ? XML_OPTIONAL : XML_NEEDED;
    }
    check_attributes(s, v, rules);
    const int32_t t = attribute_index(v, "type");
    if (t >= 0 && v->attributes[t].value && type != static_word && type != dynamic_word && !ortho) {
        std::vector<std::string> words(ANIM_TYPE_WORDS, ANIM_TYPE_WORDS + std::size(ANIM_TYPE_WORDS));
        if (fov) words.push_back(CAMERA_ORTHOGRAPHIC_WORD);
        std::string message = "type '" + type + "' reads as " + (dynamic ? dynamic_word : static_word);
        const std::string close = check_suggestion(type, words);
        if (!close.empty()) message += "; did you mean '" + close + "'?";
        report(s, place_of_value(s->doc, v, t), false, message);
    }
    if (dynamic) {
        const int32_t i = attribute_index(v, "value");
        if (i >= 0 && v->attributes[i].value)
            check_handle(s, place_of_value(s->doc, v, i), attribute_int(v, "value"), handle_kind("Variable"));
    }
}

// ---- the walk --------------------------------------------------------------

namespace {

bool is_section_name(const char* name) {
    for (const DocumentSectionRow& row : DOCUMENT_SECTIONS)
        if (std::strcmp(row.name, name) == 0) return true;
    return false;
}

std::vector<std::string> element_names() {
    std::vector<std::string> known;
    for (const DocumentElementRow& row : DOCUMENT_ELEMENTS) {
        if (!row.numbered) known.push_back(row.name);
        for (uint32_t n = 1; n <= row.numbered; ++n) known.push_back(row.name + std::to_string(n));
    }
    return known;
}

void element(CheckState* s, const XmlNode* n) {
    if (!n->name || !*n->name) {
        error_at(s, n, "an element without a name is skipped");
        return;
    }
    const DocumentElementRow* row = document_element_row(n->name);
    if (!row) {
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
    if (row->numbered) {
        track(s, n, *row);
        return;
    }
    const size_t k = size_t(row - DOCUMENT_ELEMENTS);
    if (s->seen[k] == int64_t(POOL_CAPACITY)) {
        error_at(s, n, "a document holds at most " + std::to_string(POOL_CAPACITY) + " " + row->name +
                           "s: this one is dropped");
        return;
    }
    check_element(s, n, *row->rules);
    ++s->seen[k];
}

void count_elements(CheckState* s, const XmlNode* section) {
    const int32_t procedural = handle_kind(PROCEDURAL_TEXTURE_RULES.name);
    for (const XmlNode* e = section->first_child; e; e = e->next) {
        const int32_t k = handle_kind(e->name);
        if (k >= 0 && s->total[k] < int64_t(POOL_CAPACITY)) ++s->total[k];
        if (k == procedural) s->procedural_types.push_back(attribute_int(e, "type") & 0xFF);
    }
}

void check_elements(CheckState* s, const XmlNode* section) {
    for (const XmlNode* e = section->first_child; e; e = e->next) element(s, e);
}

void music_section(CheckState* s, const XmlNode* section) {
    check_attributes(s, section, MUSIC_SECTION_RULES.attributes);
    for (const XmlNode* child = section->first_child; child; child = child->next)
        warning_at(s, child, "a Music section holds no elements: '" + std::string(node_name(child)) + "' is not loaded");
    const int32_t i = attribute_index(section, "file");
    if (i < 0 || !section->attributes[i].value) return;
    if (s->loading) {
        report(s, place_of_name(s->doc, section, i), false,
               "the music of the loading document is not played (only the demo document's is)");
        return;
    }
    const std::string file = section->attributes[i].value;
    const CheckPlace at = place_of_value(s->doc, section, i);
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
        const SectionMove move = document_section_move(section);
        if (!count_only) {
            if (move.passed[0]) music_section(s, move.passed[0]);
            if (move.passed[1]) loading_screen_section(s, move.passed[1]);
        }
        section = move.next;
        if (!section) break;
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
    auto flush = [&](int64_t to) {
        if (gap_from < 0) return;
        warning_at(s, root, "the loading screen draws nothing at progress " + std::to_string(gap_from) +
                                (to > gap_from ? ".." + std::to_string(to) : std::string()) +
                                ": its clips should cover 0.." + std::to_string(LOADING_DONE));
        gap_from = -1;
    };
    for (int64_t time = 0; time <= LOADING_DONE; ++time) {
        bool drawn = false;
        for (const auto& clips : s->track_clips) {
            for (const TrackClip& clip : clips) {
                if (time > clip.end) continue;
                drawn = drawn || (time >= clip.begin && clip.draws);
                break;
            }
        }
        if (!drawn && gap_from < 0) gap_from = time;
        if (drawn) flush(time - 1);
    }
    flush(LOADING_DONE);
}

}  // namespace

CheckDocumentResult check_document(const std::string& text, bool loading, const CheckEntries& entries) {
    const ParsedDocument doc(text);
    CheckState state{doc, loading, entries};
    state.result.music_named = false;
    state.result.music_line = state.result.music_column = 0;
    check_markup(doc, &state.result.diagnostics);
    if (const XmlNode* root = doc.tree->first_child) {
        check_attributes(&state, root, DOCUMENT_RULES.attributes);
        walk(&state, root, true);
        walk(&state, root, false);
        procedural_order(&state);
        timeline(&state, root);
    }
    std::stable_sort(state.result.diagnostics.begin(), state.result.diagnostics.end(),
                     [](const CheckDiagnostic& a, const CheckDiagnostic& b) {
                         return a.line != b.line ? a.line < b.line : a.column < b.column;
                     });
    return state.result;
}
