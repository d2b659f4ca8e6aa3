// The document rules of `tavtool check`: the loader's walk over sections and
// elements, every element's attributes and children as its handler reads
// them, handles against the pools they name (and the ones that must already
// exist when the element loads), the record limits the handlers cut at, the
// timeline, and the entries a document names in the package.
#include "check.h"
#include "check_web_shader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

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

// The record pools a document fills, in the same order as KIND_NAMES. K_NONE equals K_COUNT and
// lies past the end of every per-kind array, so callers test for it before indexing total or seen.
enum Kind { K_LAYER, K_PROCEDURAL, K_MODEL, K_VARIABLE, K_LIGHT, K_EFFECT, K_BITMAP, K_CUBEMAP, K_FONT,
            K_TEXTURE_REF, K_MATERIAL, K_GENMESH, K_SCENE, K_COUNT, K_NONE = K_COUNT };

// kind_of compares names exactly and is case-sensitive: "layer" or "Track3" give K_NONE.
constexpr const char* KIND_NAMES[K_COUNT] = {"Layer", "ProceduralTexture", "Model", "Variable", "Light",
                                             "Effect2D", "Bitmap", "Cubemap", "Font", "TETexture",
                                             "Material", "Genmesh", "Scene"};

constexpr int32_t LIGHT_GROUPS = 3;
constexpr int32_t LIGHT_GROUP_VALUES = 3;
constexpr int32_t MUSIC_NAME_SIZE = 32;
// The timeline's length in the units clip times use; it is compared with a clip's end only in demo
// documents.
constexpr int64_t TIMELINE_END = int64_t(SECOND_INDEX_SIZE) * TIME_UNITS_PER_SECOND;
// A loading screen's clips are drawn at progress values used as times, 0 to this value inclusive.
constexpr int64_t LOADING_END = 100;
constexpr int32_t MATERIAL_UNIFORMS = 24;
constexpr uint32_t OBJECT_TYPE_TEXT = 2;

Kind kind_of(const std::string& name) {
    for (int k = 0; k < K_COUNT; ++k)
        if (name == KIND_NAMES[k]) return Kind(k);
    return K_NONE;
}

// Examples: 0 Models gives "no Models", 1 gives "1 Model", 3 gives "3 Models".
std::string count_of(int64_t n, Kind k) {
    if (n == 0) return std::string("no ") + KIND_NAMES[k] + "s";
    return std::to_string(n) + " " + KIND_NAMES[k] + (n == 1 ? "" : "s");
}

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The text with comments removed and blanks trimmed: what a number in a text must be.
std::string bare_text(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 4, "<!--") == 0) {
            const size_t close = text.find("-->", i + 4);
            if (close == std::string::npos) break;
            i = close + 3;
            continue;
        }
        out += text[i++];
    }
    size_t b = 0, e = out.size();
    while (b < e && is_space(out[b])) ++b;
    while (e > b && is_space(out[e - 1])) --e;
    return out.substr(b, e - b);
}

// A real truncated toward zero as the handlers do; values no int32 holds read as 0.
int64_t truncated(double value) {
    // The range test comes before the cast, because converting a double outside int32 is
    // undefined. Examples: 3.9 gives 3, -3.9 gives -3, 3e9 gives 0.
    return (value > -2147483648.0 && value < 2147483648.0) ? int64_t(int32_t(value)) : 0;
}

enum NumberType { T_INT, T_REAL, T_TEXT };

// The problem with a number as the player reads it (strtol / strtod), or "".
std::string number_problem(const std::string& value, NumberType type) {
    const char* s = value.c_str();
    char* end = nullptr;
    std::string read;
    if (type == T_INT) {
        const long v = std::strtol(s, &end, 10);
        // The cast to int32 shows what a value too long for int32 becomes in the player.
        read = std::to_string(int32_t(v));
    } else {
        const double v = std::strtod(s, &end);
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%g", v);
        read = buffer;
    }
    // No digits were consumed at all.
    if (end == s) {
        if (bare_text(value).empty()) return "an empty value reads as 0";
        return "'" + value + "' is not a number: it reads as 0";
    }
    while (*end && is_space(*end)) ++end;
    if (*end == '\0') return "";
    return "'" + value + "' is not " + (type == T_INT ? "a whole number" : "a number") + ": it reads as " + read;
}

struct AttrSpec {
    const char* name;
    NumberType type;
    bool required;
};

// One entry per clip, kept so that clips from different Track elements with the same number can be
// tested for overlap.
struct Interval {
    int64_t start, end;   // the clip's time on its track, its gap included
    int32_t line, column;
    const CheckNode* track_element;   // the Track element that holds the clip
    int32_t position;     // 1-based among the track's clips
};

// One per ProceduralTexture that was checked, in document order, so the node for handle h sits at
// h - 1. The inputs keep their child element so procedural_order can point at it.
struct ProceduralNode {
    const CheckNode* element;
    int64_t type;
    std::vector<std::pair<int64_t, const CheckNode*>> inputs;   // handle and the child naming it
    std::vector<int64_t> outputs;
};

// A clip's visible span on its track for the loading-screen coverage test: begin is after the gap,
// and draws is set when the clip names a scene (id is not 0).
struct TrackClip {
    int64_t begin, end;
    bool draws;
};

// Walks a document twice. The first walk (count_only) fills total and pending_procedural_types.
// The second walk checks each element and advances seen. A handle is valid against total, since
// the record may be anywhere; a handle read while loading is also tested against seen, since the
// record must come earlier.
struct Checker {
    bool loading;
    const CheckEntries& entries;
    CheckDocumentResult result;
    // Records of each kind in the whole document, capped at POOL_CAPACITY the same way element()
    // drops the extra ones.
    int64_t total[K_COUNT] = {};
    // Records of each kind checked so far in the second walk; seen[k] is the handle of the last
    // one loaded.
    int64_t seen[K_COUNT] = {};
    std::vector<ProceduralNode> procedural;   // by handle - 1
    // Indexed by track number - 1. The clip count adds up clips over every Track element with the
    // same number, which is what the 255-clip limit applies to.
    std::vector<Interval> track_spans[TRACK_COUNT];
    std::vector<TrackClip> track_clips[TRACK_COUNT];
    int32_t track_clip_count[TRACK_COUNT] = {};

    Checker(bool is_loading, const CheckEntries& source) : loading(is_loading), entries(source) {
        result.music_named = false;
        result.music_line = result.music_column = 0;
    }

    // Diagnostics are appended in walk order and sorted by position at the end of check_document.
    void report(int32_t line, int32_t column, bool error, std::string message) {
        result.diagnostics.push_back(CheckDiagnostic{line, column, error, std::move(message)});
    }
    void error_at(const CheckNode* n, std::string m) { report(n->line, n->column, true, std::move(m)); }
    void warning_at(const CheckNode* n, std::string m) { report(n->line, n->column, false, std::move(m)); }
    void error_at(const CheckAttribute* a, std::string m) { report(a->line, a->column, true, std::move(m)); }
    void warning_at(const CheckAttribute* a, std::string m) { report(a->line, a->column, false, std::move(m)); }

    // What the browser build cannot compile in a shader's text (check_web_shader.h), as warnings.
    void web_shader(const CheckNode* n) {
        // Finding offsets are relative to the element's text. The text's starting line is added to
        // every line, but the column is shifted only on the text's first line, because later lines
        // start at column 1. Example: text starting at 10:20 with a finding at 1:5 gives 10:24,
        // and one at 3:5 gives 12:5.
        if (!n->has_text) return;
        const CheckLines lines(n->text);
        for (const WebShaderFinding& finding : check_web_shader(n->text)) {
            int32_t line = 0, column = 0;
            lines.locate(finding.offset, &line, &column);
            report(n->text_line + line - 1, line == 1 ? n->text_column + column - 1 : column, false,
                   n->name + ": " + finding.message);
        }
    }

    // ---- attributes -------------------------------------------------------

    // Checks the attributes of an element whose handler reads `specs`: each
    // one read must be there (unless optional) and parse whole; every other
    // attribute is read by nothing.
    void attributes(const CheckNode* n, std::initializer_list<AttrSpec> specs) {
        // The element name is used in messages; a nameless element is called "element".
        const std::string what = n->has_name ? n->name : "element";
        std::vector<std::string> names;
        for (const AttrSpec& s : specs) names.push_back(s.name);
        for (size_t i = 0; i < n->attributes.size(); ++i) {
            const CheckAttribute& a = n->attributes[i];
            bool repeated = false;
            // A repeated attribute is warned once per extra copy and skipped, so only its first
            // copy is checked against the specs.
            for (size_t j = 0; j < i; ++j) repeated = repeated || n->attributes[j].name == a.name;
            if (repeated) {
                warning_at(&a, "attribute '" + a.name + "' is given twice: the first one is read");
                continue;
            }
            const AttrSpec* spec = nullptr;
            for (const AttrSpec& s : specs)
                if (a.name == s.name) spec = &s;
            if (!spec) {
                // White space in the name was reported by the XML scan already.
                if (std::any_of(a.name.begin(), a.name.end(), is_space)) continue;
                std::string message = "attribute '" + a.name + "' of '" + what + "' is not read";
                const std::string close = check_suggestion(a.name, names);
                if (!close.empty()) message += "; did you mean '" + close + "'?";
                warning_at(&a, message);
                continue;
            }
            // A valueless attribute, or a text attribute, has no number to parse.
            if (!a.has_value || spec->type == T_TEXT) continue;
            const std::string problem = number_problem(a.value, spec->type);
            if (!problem.empty()) report(a.value_line, a.value_column, true, problem);
        }
        // A missing required attribute is an error. The message states what the handler gets
        // instead: empty for text and 0 for numbers.
        for (const AttrSpec& s : specs) {
            if (!s.required || check_attribute(n, s.name)) continue;
            error_at(n, "'" + what + "' has no attribute '" + s.name + "': it reads as " +
                            (s.type == T_TEXT ? "empty" : "0"));
        }
    }

    // An attribute's value as the player reads it (0 when missing or unquoted).
    static int64_t int_of(const CheckNode* n, const char* name) {
        // Same truncation as the player: strtol, then int32. A missing or valueless attribute
        // gives 0.
        const CheckAttribute* a = check_attribute(n, name);
        return a && a->has_value ? int64_t(int32_t(std::strtol(a->value.c_str(), nullptr, 10))) : 0;
    }
    static double real_of(const CheckNode* n, const char* name) {
        const CheckAttribute* a = check_attribute(n, name);
        return a && a->has_value ? std::strtod(a->value.c_str(), nullptr) : 0.0;
    }
    static std::string text_of(const CheckNode* n, const char* name) {
        const CheckAttribute* a = check_attribute(n, name);
        return a && a->has_value ? a->value : std::string();
    }

    // A child's text read as a number; returns its value.
    int64_t text_int(const CheckNode* n) {
        // A problem is reported on the text without comments or edge blanks, while the value is
        // strtol of the raw text, as the player reads it.
        if (!n->has_text) return 0;
        const std::string problem = number_problem(bare_text(n->text), T_INT);
        if (!problem.empty()) report(n->text_line, n->text_column, true, problem);
        return int32_t(std::strtol(n->text.c_str(), nullptr, 10));
    }
    void text_real(const CheckNode* n) {
        if (!n->has_text) return;
        const std::string problem = number_problem(bare_text(n->text), T_REAL);
        if (!problem.empty()) report(n->text_line, n->text_column, true, problem);
    }

    // ---- handles ----------------------------------------------------------

    void handle(int32_t line, int32_t column, int64_t value, Kind k) {
        // Handle 0 means "none" and is accepted. A valid handle is 1 to total[k] and within
        // POOL_CAPACITY. Example: with 3 Models, 4 or -1 gives "Model 4 names nothing: the
        // document has 3 Models".
        if (value == 0 || (value > 0 && value <= total[k] && value <= int64_t(POOL_CAPACITY))) return;
        report(line, column, true, std::string(KIND_NAMES[k]) + " " + std::to_string(value) +
                                       " names nothing: the document has " + count_of(total[k], k));
    }
    void handle_attr(const CheckNode* n, const char* name, Kind k) {
        const CheckAttribute* a = check_attribute(n, name);
        if (a && a->has_value) handle(a->value_line, a->value_column, int_of(n, name), k);
    }
    // A handle the element reads while it loads: the record must exist by then.
    void handle_before(int32_t line, int32_t column, int64_t value, Kind k, const std::string& reader) {
        // A handle that names nothing gets the usual message from handle(). An existing record
        // that has not yet been loaded is an error. Example: a Material naming Light 3 while
        // seen[K_LIGHT] is 2.
        if (value <= 0 || value > total[k]) {
            handle(line, column, value, k);
            return;
        }
        if (value > seen[k])
            report(line, column, true, std::string(KIND_NAMES[k]) + " " + std::to_string(value) +
                                           " is defined after this " + reader + ", which reads it while loading: define it first");
    }
    void handle_attr_before(const CheckNode* n, const char* name, Kind k, const std::string& reader) {
        const CheckAttribute* a = check_attribute(n, name);
        if (a && a->has_value) handle_before(a->value_line, a->value_column, int_of(n, name), k, reader);
    }

    // ---- animated values --------------------------------------------------

    // <any type="..." value="..."/>. `material_rule`: any type but "static"
    // is dynamic; otherwise only "dynamic" is. `fov`: "ortographic" allowed.
    void anim_value(const CheckNode* v, bool material_rule, bool fov = false) {
        // A dynamic value is a Variable handle, read as int; a static value is a real. For a field
        // of view, "ortographic" needs no value. An unknown type reads as dynamic under
        // material_rule and as static otherwise. Example: "Dynamic" without material_rule warns
        // "reads as static; did you mean 'dynamic'?".
        const std::string type = text_of(v, "type");
        const bool ortho = fov && type == "ortographic";
        const bool dynamic = material_rule ? type != "static" : type == "dynamic";
        attributes(v, {{"type", T_TEXT, true}, {"value", dynamic ? T_INT : T_REAL, !ortho}});
        const CheckAttribute* t = check_attribute(v, "type");
        if (t && t->has_value && type != "static" && type != "dynamic" && !ortho) {
            std::vector<std::string> words = {"static", "dynamic"};
            if (fov) words.push_back("ortographic");
            std::string message = "type '" + type + "' reads as " + (dynamic ? "dynamic" : "static");
            const std::string close = check_suggestion(type, words);
            if (!close.empty()) message += "; did you mean '" + close + "'?";
            report(t->value_line, t->value_column, false, message);
        }
        if (dynamic) handle_attr(v, "value", K_VARIABLE);
    }

    // ---- entries ----------------------------------------------------------

    std::string missing_entry(const std::string& name) {
        // The reason the folder packer recorded comes first. In a folder, a ".mdl" entry can come
        // from a ".obj" file, so "ship.mdl" gives "the folder has neither 'ship.mdl' nor
        // 'ship.obj'".
        const auto why = entries.unpackable.find(name);
        if (why != entries.unpackable.end()) return why->second;
        if (!entries.folder) return "the package has no entry '" + name + "'";
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos && name.substr(dot) == ".mdl")
            return "the folder has neither '" + name + "' nor '" + name.substr(0, dot) + ".obj'";
        return "the folder has no file '" + name + "'";
    }

    // The image an attribute names, decoded as the player decodes it.
    std::optional<DecodedImage> image(const CheckNode* n, const char* attribute) {
        const CheckAttribute* a = check_attribute(n, attribute);
        if (!a || !a->has_value) return std::nullopt;
        std::optional<std::vector<uint8_t>> bytes = package_read_entry(entries.package, a->value.c_str());
        if (!bytes) {
            report(a->value_line, a->value_column, true, missing_entry(a->value));
            return std::nullopt;
        }
        // On success the pixels belong to the caller, who releases them with
        // decoded_image_release.
        DecodedImage decoded = decode_image(bytes->data(), bytes->size());
        if (!decoded.pixels) {
            report(a->value_line, a->value_column, true,
                   "image '" + a->value + "' does not decode (a PNG or JPEG is expected): it draws black");
            return std::nullopt;
        }
        return decoded;
    }

    void model_entry(const CheckNode* n) {
        const CheckAttribute* a = check_attribute(n, "filename");
        if (!a || !a->has_value) return;
        // A plain read first tells a missing entry apart from one that fails to inflate.
        if (!package_read_entry(entries.package, a->value.c_str())) {
            report(a->value_line, a->value_column, true, missing_entry(a->value));
            return;
        }
        std::optional<std::vector<uint8_t>> inflated = package_read_compressed(entries.package, a->value.c_str());
        if (!inflated) {
            report(a->value_line, a->value_column, true,
                   "model '" + a->value + "' does not inflate: it is not a model made by tavtool model");
            return;
        }
        // Example: 10 model bytes give (10 + 3) / 4 + 1 = 4 words, 16 bytes. Only the model's
        // bytes are copied and the rest of the buffer is zero.
        const size_t size = inflated->size() - 1;   // the reader appends a zero
        // The model reader uses the arrays in place: give it an aligned copy.
        std::vector<uint32_t> aligned((size + 3) / 4 + 1);
        std::memcpy(aligned.data(), inflated->data(), size);
        Mesh mesh{};
        // Only whether the parse succeeds is used; the mesh itself is not kept.
        if (!mesh_parse_model(&mesh, reinterpret_cast<uint8_t*>(aligned.data()), size))
            report(a->value_line, a->value_column, true,
                   "model '" + a->value + "' is damaged (its arrays do not fit, or an index names no vertex): it draws nothing");
    }

    // ---- elements ---------------------------------------------------------

    void layer(const CheckNode* n) {
        attributes(n, {{"name", T_TEXT, true}, {"type", T_INT, true}});
        const int64_t type = int_of(n, "type");
        // Tested only when the attribute is present; a missing one was already reported by
        // attributes().
        if (check_attribute(n, "type") && (type < 0 || type >= int64_t(LAYER_TYPE_COUNT)))
            warning_at(n, "Layer type " + std::to_string(type) + " is not a pattern (0..5): the layer stays black");
        size_t i = 0;
        for (const auto& child : n->children) {
            // The error marks only the first child past the limit, but every child is still
            // checked for attributes and numbers.
            if (i == LAYER_PARAM_COUNT)
                error_at(child.get(), "a Layer holds at most " + std::to_string(LAYER_PARAM_COUNT) +
                                          " parameters: this one and the ones after it are ignored");
            attributes(child.get(), {});
            text_real(child.get());
            ++i;
        }
    }

    void procedural_texture(const CheckNode* n) {
        // Only the low byte of the type is kept, so 511 is checked as 255.
        const int64_t type = int_of(n, "type") & 0xFF;
        // Types below the first image operation build from a Layer, so only they need layer_id.
        const bool layer_op = type < PROCEDURAL_FIRST_IMAGE_OP;
        attributes(n, {{"name", T_TEXT, true}, {"type", T_INT, true}, {"texture_format", T_INT, true},
                       {"texture_filter", T_INT, true}, {"xpos", T_INT, true}, {"ypos", T_INT, true},
                       {"layer_id", T_INT, layer_op}});
        if (layer_op) handle_attr(n, "layer_id", K_LAYER);
        ProceduralNode node{n, type, {}, {}};
        // The first child is the first input whatever its name.
        auto it = n->children.begin();
        if (it != n->children.end()) {
            attributes(it->get(), {});
            const int64_t a = text_int(it->get());
            node.inputs.push_back({a, it->get()});
            ++it;
        }
        // An output node reads its input and nothing else, so every further child is warned as
        // ignored.
        if (type == OP_OUTPUT) {
            for (; it != n->children.end(); ++it)
                warning_at(it->get(), "an output node (type 255) reads only its first child: '" +
                                          (*it)->name + "' is ignored");
        } else {
            // The order is fixed: an optional second input named "input", then a run of "output"
            // children, then parameters. A child's place decides how it is read.
            if (it != n->children.end() && (*it)->name == "input") {
                attributes(it->get(), {});
                node.inputs.push_back({text_int(it->get()), it->get()});
                ++it;
            }
            size_t outputs = 0;
            for (; it != n->children.end() && (*it)->name == "output"; ++it, ++outputs) {
                attributes(it->get(), {});
                if (outputs == PROCEDURAL_MAX_OUTPUTS)
                    error_at(it->get(), "a ProceduralTexture holds at most 255 outputs: this one and the ones after it are ignored");
                node.outputs.push_back(text_int(it->get()));
                const CheckNode* c = it->get();
                // Handles are located at the element's text when it has any, otherwise at the
                // element itself.
                handle(c->has_text ? c->text_line : c->line, c->has_text ? c->text_column : c->column,
                       node.outputs.back(), K_PROCEDURAL);
            }
            for (size_t p = 0; it != n->children.end(); ++it, ++p) {
                attributes(it->get(), {});
                if (p == PROCEDURAL_PARAM_COUNT)
                    error_at(it->get(), "a ProceduralTexture holds at most 9 parameters: this one and the ones after it are ignored");
                // A parameter whose name is a near miss of input or output gets a warning, for
                // example "ouptut".
                const std::string close = check_suggestion((*it)->name, {"input", "output"});
                if (!close.empty() && close != (*it)->name)
                    warning_at(it->get(), "'" + (*it)->name + "' is read as a parameter; did you mean '" + close + "'?");
                text_real(it->get());
            }
        }
        // Inputs are tested only for existence here. Whether the producer lists this node as an
        // output is checked after the walk by procedural_order.
        for (const auto& [value, child] : node.inputs)
            handle(child->has_text ? child->text_line : child->line, child->has_text ? child->text_column : child->column,
                   value, K_PROCEDURAL);
        // element() calls this in document order and drops nodes past the pool limit before the
        // call, so the vector's index stays handle - 1.
        procedural.push_back(std::move(node));
    }

    void model(const CheckNode* n) {
        attributes(n, {{"filename", T_TEXT, true}});
        model_entry(n);
    }

    void variable(const CheckNode* n) {
        attributes(n, {{"name", T_TEXT, true}, {"type", T_INT, true}, {"loop_type", T_INT, true},
                       {"loop_begin", T_REAL, true}, {"loop_end", T_REAL, true}});
        // Loop types 1 and 2 loop. The range is compared after truncation, so begin 1.2 and end
        // 1.9 both give 1 and the range is empty.
        const int64_t loop = int_of(n, "loop_type") & 0xFF;
        if ((loop == 1 || loop == 2) && !(truncated(real_of(n, "loop_end")) > truncated(real_of(n, "loop_begin"))))
            warning_at(n, "the loop range " + text_of(n, "loop_begin") + ".." + text_of(n, "loop_end") +
                              " is empty: the Variable does not loop");
        size_t s = 0;
        for (const auto& segment : n->children) {
            if (s == MAX_SEGMENTS)
                error_at(segment.get(), "a Variable holds at most 16 segments: this one and the ones after it are ignored");
            attributes(segment.get(), {{"type", T_INT, true}, {"length", T_INT, true}});
            // The low byte is the segment kind, and a kind above 5 is read as 1.
            const int64_t kind = int_of(segment.get(), "type") & 0xFF;
            if (check_attribute(segment.get(), "type") && kind > 5)
                warning_at(segment.get(), "segment kind " + std::to_string(kind) + " is not 0..5: it reads 1");
            if (int_of(segment.get(), "length") < 0) error_at(segment.get(), "a segment's length must not be negative");
            size_t p = 0;
            for (const auto& param : segment->children) {
                if (p == MAX_SEGMENT_PARAMS)
                    error_at(param.get(), "a segment holds at most 24 parameters: this one and the ones after it are ignored");
                attributes(param.get(), {});
                text_real(param.get());
                ++p;
            }
            ++s;
        }
    }

    void light(const CheckNode* n) {
        attributes(n, {{"name", T_TEXT, true}});
        static const char* GROUPS[LIGHT_GROUPS] = {"ambient", "diffuse", "position"};
        int32_t g = 0;
        for (const auto& group : n->children) {
            // Groups past the third are warned and counted but not checked.
            if (g >= LIGHT_GROUPS) {
                warning_at(group.get(), "a Light reads three groups (ambient, diffuse, position): '" + group->name + "' is ignored");
                ++g;
                continue;
            }
            attributes(group.get(), {});
            int32_t v = 0;
            for (const auto& value : group->children) {
                if (v >= LIGHT_GROUP_VALUES) {
                    warning_at(value.get(), "a Light group reads three values: '" + value->name + "' is ignored");
                } else {
                    anim_value(value.get(), false);
                }
                ++v;
            }
            if (v < LIGHT_GROUP_VALUES)
                error_at(group.get(), std::string("the ") + GROUPS[g] + " group has " + std::to_string(v) +
                                          " of its 3 values: the missing ones read as 0");
            ++g;
        }
        // g counts every child, extras included, so this fires only when there are fewer than
        // three children.
        if (g < LIGHT_GROUPS)
            error_at(n, "the Light has " + std::to_string(g) + " of its 3 groups (ambient, diffuse, position): the missing values read as 0");
    }

    // Leading "p" children holding Variable handles (Effect2D, Genmesh).
    void variable_list(const CheckNode* n, bool before, const char* what) {
        // Reads leading "p" children as Variable handles. The first child with another name ends
        // the list, and everything after it is ignored.
        size_t count = 0;
        for (const auto& child : n->children) {
            if (child->name != "p") {
                std::string message = "'" + child->name + "' ends the parameter list (only 'p' children are read): "
                                      "it and the children after it are ignored";
                warning_at(child.get(), message);
                break;
            }
            if (count == 32)
                error_at(child.get(), std::string("a ") + what + " holds at most 32 parameters: this one and the ones after it are ignored");
            attributes(child.get(), {});
            // The handle is kept in 16 bits, so 65537 is checked as 1.
            const int64_t value = int64_t(uint16_t(text_int(child.get())));
            const int32_t line = child->has_text ? child->text_line : child->line;
            const int32_t column = child->has_text ? child->text_column : child->column;
            // An Effect2D reads its Variables while it loads, so they must come first. A Genmesh's
            // may be anywhere.
            if (before) handle_before(line, column, value, K_VARIABLE, what);
            else handle(line, column, value, K_VARIABLE);
            ++count;
        }
    }

    void effect(const CheckNode* n) {
        attributes(n, {{"name", T_TEXT, true}, {"type", T_INT, true}, {"resolution", T_TEXT, true},
                       {"bpp", T_TEXT, true}, {"texture_format", T_INT, true}, {"texture_filter", T_INT, true}});
        const std::string resolution = text_of(n, "resolution");
        const CheckAttribute* r = check_attribute(n, "resolution");
        // Any other resolution reads as 512x512.
        if (r && r->has_value && resolution != "64x64" && resolution != "128x128" && resolution != "256x256" &&
            resolution != "512x512")
            report(r->value_line, r->value_column, false,
                   "resolution '" + resolution + "' is not 64x64, 128x128, 256x256 or 512x512: it reads as 512x512");
        const CheckAttribute* b = check_attribute(n, "bpp");
        if (b && b->has_value && b->value != "8" && b->value != "24")
            report(b->value_line, b->value_column, false, "bpp '" + b->value + "' is neither 8 nor 24: it reads as 24");
        const int64_t type = int_of(n, "type") & 0xFF;
        if (check_attribute(n, "type") && type > 4)
            warning_at(n, "Effect2D type " + std::to_string(type) + " is not 0..4: it draws nothing");
        variable_list(n, true, "Effect2D");
    }

    void bitmap(const CheckNode* n) {
        attributes(n, {{"filename", T_TEXT, true}, {"texture_format", T_INT, true}, {"texture_filter", T_INT, true}});
        // The image is decoded only to prove it decodes, then released.
        if (std::optional<DecodedImage> decoded = image(n, "filename")) decoded_image_release(&*decoded);
    }

    void cubemap(const CheckNode* n) {
        static const char* FACES[6] = {"xp", "xn", "yp", "yn", "zp", "zn"};
        attributes(n, {{"name", T_TEXT, true}, {"texture_format", T_INT, true}, {"texture_filter", T_INT, true},
                       {"xp", T_TEXT, true}, {"xn", T_TEXT, true}, {"yp", T_TEXT, true},
                       {"yn", T_TEXT, true}, {"zp", T_TEXT, true}, {"zn", T_TEXT, true}});
        // Each face that decodes is compared with the first face that decoded, and only the first
        // mismatch is reported. Faces that are missing or do not decode were already reported by
        // image() and are skipped.
        std::optional<DecodedImage> first;
        const char* first_face = nullptr;
        bool reported = false;
        for (const char* face : FACES) {
            std::optional<DecodedImage> decoded = image(n, face);
            if (!decoded) continue;
            if (!first) {
                // The first decoded face is kept until the loop ends and released once at the end;
                // every later face is released within its own round.
                first = decoded;
                first_face = face;
                continue;
            }
            if (!reported && (decoded->width != first->width || decoded->height != first->height ||
                              decoded->channels != first->channels)) {
                reported = true;
                const CheckAttribute* a = check_attribute(n, face);
                auto shape = [](const DecodedImage& d) {
                    return std::to_string(d.width) + "x" + std::to_string(d.height) + ", " +
                           std::to_string(d.channels) + " channel" + (d.channels == 1 ? "" : "s");
                };
                report(a->value_line, a->value_column, true,
                       std::string("face ") + face + " (" + shape(*decoded) + ") differs from face " + first_face +
                           " (" + shape(*first) + "): the cube map gets no image");
            }
            decoded_image_release(&*decoded);
        }
        if (first) decoded_image_release(&*first);
    }

    void font(const CheckNode* n) {
        attributes(n, {{"name", T_TEXT, true}});
        size_t i = 0;
        for (const auto& glyph : n->children) {
            if (i == FONT_GLYPH_COUNT)
                error_at(glyph.get(), "a Font holds exactly 87 glyphs: this one and the ones after it are ignored");
            // A glyph's bitmap is optional. Its model and material are required, and each handle
            // is checked against its pool.
            attributes(glyph.get(), {{"model", T_INT, true}, {"material", T_INT, true}, {"bitmap", T_INT, false},
                                     {"offset", T_REAL, true}, {"width", T_REAL, true}});
            handle_attr(glyph.get(), "model", K_MODEL);
            handle_attr(glyph.get(), "material", K_MATERIAL);
            handle_attr(glyph.get(), "bitmap", K_BITMAP);
            ++i;
        }
        if (i < FONT_GLYPH_COUNT)
            error_at(n, "the Font has " + std::to_string(i) + " of its 87 glyphs: the missing ones draw nothing and do not advance");
    }

    void texture_ref(const CheckNode* n) {
        attributes(n, {{"type", T_INT, true}, {"id", T_INT, true}});
        const int64_t type = int_of(n, "type") & 0xFF;
        // The low byte of type chooses the pool that id names. Any value above the Cubemap kind
        // falls through to Cubemap.
        const Kind k = type == TEXTURE_KIND_PROCEDURAL ? K_PROCEDURAL
                       : type == TEXTURE_KIND_BITMAP   ? K_BITMAP
                       : type == TEXTURE_KIND_EFFECT   ? K_EFFECT
                                                       : K_CUBEMAP;
        const CheckAttribute* t = check_attribute(n, "type");
        if (t && t->has_value && type > TEXTURE_KIND_CUBEMAP)
            report(t->value_line, t->value_column, false,
                   "TETexture type " + std::to_string(type) + " is not 0..3: it reads as a Cubemap");
        handle_attr(n, "id", k);
        const int64_t id = int_of(n, "id");
        const CheckAttribute* a = check_attribute(n, "id");
        // pending_procedural_types comes from the first walk, so a TETexture can name a
        // ProceduralTexture that appears later and still have its node type checked.
        if (k == K_PROCEDURAL && a && id > 0 && id <= int64_t(pending_procedural_types.size())) {
            const int64_t node_type = pending_procedural_types[size_t(id - 1)];
            if (node_type != OP_OUTPUT)
                report(a->value_line, a->value_column, true,
                       "ProceduralTexture " + std::to_string(id) + " is not an output node (type 255): it has no texture");
        }
    }

    void material(const CheckNode* n) {
        attributes(n, {{"name", T_TEXT, true}});
        static const std::vector<std::string> KNOWN = {
            "backface_culling", "depth_test", "normalization", "wireframe", "blend_function", "fogtype",
            "red", "green", "blue", "alpha", "linewidth", "fogstart", "fogend",
            "light1", "light2", "fogcolor", "texture1", "texture2", "texture3", "enable_glsl",
            "glsl_uniforms", "vertex_shader", "fragment_shader"};
        // Texture slots and lights that are set are tracked so that dependencies between them can
        // be warned about after all children are read.
        bool slot_set[3] = {};
        const CheckNode* slot_node[3] = {};
        bool light1 = false;
        const CheckNode* light2 = nullptr;
        for (const auto& owned : n->children) {
            const CheckNode* c = owned.get();
            const std::string& name = c->name;
            if (name == "backface_culling" || name == "depth_test" || name == "normalization" || name == "wireframe" ||
                name == "blend_function" || name == "fogtype" || name == "enable_glsl") {
                attributes(c, {{"value", T_INT, true}});
            } else if (name == "red" || name == "green" || name == "blue" || name == "alpha" || name == "linewidth" ||
                       name == "fogstart" || name == "fogend") {
                anim_value(c, true);
            } else if (name == "light1" || name == "light2" || name == "fogcolor") {
                attributes(c, {{"value", T_INT, true}});
                handle_attr_before(c, "value", K_LIGHT, "Material");
                if (name == "light1") light1 = int_of(c, "value") != 0;
                // The light2 node is kept only to place the warning.
                if (name == "light2") light2 = int_of(c, "value") != 0 ? c : nullptr;
            } else if (name == "texture1" || name == "texture2" || name == "texture3") {
                attributes(c, {{"value", T_INT, true}, {"wrapmode", T_INT, true}, {"cgenmode", T_INT, true},
                               {"rotation", T_INT, true}, {"function", T_INT, true}});
                handle_attr_before(c, "value", K_TEXTURE_REF, "Material");
                // The slot index comes from the digit in "textureN": "texture2"[7] is '2', which
                // gives slot 1.
                const size_t slot = size_t(name[7] - '1');
                slot_set[slot] = int_of(c, "value") != 0;
                slot_node[slot] = c;
            } else if (name == "glsl_uniforms") {
                std::vector<AttrSpec> specs;
                // Built once on the first call, then reused.
                static std::vector<std::string> names;
                if (names.empty())
                    for (int32_t u = 1; u <= MATERIAL_UNIFORMS; ++u) names.push_back("u" + std::to_string(u));
                // Every uN is optional; anything else is read by nothing.
                for (const CheckAttribute& a : c->attributes) {
                    if (std::find(names.begin(), names.end(), a.name) == names.end()) {
                        std::string message = "attribute '" + a.name + "' of 'glsl_uniforms' is not read (u1..u24 are)";
                        warning_at(&a, message);
                        continue;
                    }
                    if (!a.has_value) continue;
                    const std::string problem = number_problem(a.value, T_INT);
                    if (!problem.empty()) report(a.value_line, a.value_column, true, problem);
                    // Uniform values are Variable handles and may name Variables defined anywhere
                    // in the document.
                    handle(a.value_line, a.value_column, int32_t(std::strtol(a.value.c_str(), nullptr, 10)), K_VARIABLE);
                }
            } else if (name == "vertex_shader" || name == "fragment_shader") {
                attributes(c, {});
                web_shader(c);
            } else {
                std::string message = "unknown Material setting " +
                                      (c->has_name ? "'" + name + "'" : std::string("without a name")) + " is ignored";
                const std::string close = check_suggestion(name, KNOWN);
                if (!close.empty()) message += "; did you mean '" + close + "'?";
                error_at(c, message);
            }
        }
        // A later slot, or light2, set without the earlier ones is only a warning.
        if (slot_set[1] && !slot_set[0]) warning_at(slot_node[1], "texture2 is used only together with texture1");
        if (slot_set[2] && !(slot_set[0] && slot_set[1]))
            warning_at(slot_node[2], "texture3 is used only together with texture1 and texture2");
        if (light2 && !light1) warning_at(light2, "light2 is used only together with light1");
    }

    void genmesh(const CheckNode* n) {
        attributes(n, {{"name", T_TEXT, true}, {"type", T_INT, true}});
        const int64_t type = int_of(n, "type") & 0xFF;
        if (check_attribute(n, "type") && type >= GENMESH_KIND_COUNT)
            warning_at(n, "Genmesh type " + std::to_string(type) + " is not 0..4: the mesh stays empty");
        variable_list(n, false, "Genmesh");
    }

    void manipulator_group(const CheckNode* g) {
        attributes(g, {{"type", T_INT, true}});
        auto it = g->children.begin();
        // A leading "manipulator" child chooses the group's mesh. When the truncated low byte of
        // its real type is 0, model names a Model; otherwise it names a Genmesh. The handle is cut
        // to 16 bits.
        if (it != g->children.end() && (*it)->name == "manipulator") {
            const CheckNode* m = it->get();
            attributes(m, {{"type", T_REAL, true}, {"model", T_REAL, true}});
            const double kind = real_of(m, "type");
            const CheckAttribute* a = check_attribute(m, "model");
            if (a && a->has_value) {
                const int64_t h = truncated(real_of(m, "model"));
                handle(a->value_line, a->value_column, int64_t(uint16_t(h)), uint8_t(truncated(kind)) == 0 ? K_MODEL : K_GENMESH);
            }
            ++it;
        } else if (it != g->children.end()) {
            const std::string close = check_suggestion((*it)->name, {"manipulator"});
            if (!close.empty())
                warning_at(it->get(), "'" + (*it)->name + "' is read as a value, not as the group's mesh; did you mean 'manipulator'?");
        }
        for (size_t j = 0; it != g->children.end(); ++it, ++j) {
            if (j == MAX_MANIPULATOR_VALUES)
                error_at(it->get(), "a manipulator holds at most 16 values: this one and the ones after it are ignored");
            anim_value(it->get(), false);
        }
    }

    void scene_object(const CheckNode* o) {
        // Only the low byte counts. Type 0 uses a Model, 1 a Genmesh, and 2 is text, which uses a
        // font and a text instead of a mesh and material.
        const int64_t type = int_of(o, "type") & 0xFF;
        // A mesh object needs no font or text, a text object no mesh or material.
        const bool text_object = type == OBJECT_TYPE_TEXT;
        attributes(o, {{"name", T_TEXT, true}, {"type", T_INT, true}, {"object", T_INT, !text_object},
                       {"material", T_INT, !text_object}, {"font", T_INT, text_object}, {"text", T_TEXT, text_object}});
        if (check_attribute(o, "type") && type > OBJECT_TYPE_TEXT)
            warning_at(o, "object type " + std::to_string(type) + " is not 0..2: the object is never drawn");
        if (type == 0) handle_attr(o, "object", K_MODEL);
        else if (type == 1) handle_attr(o, "object", K_GENMESH);
        if (type == 0 || type == 1) handle_attr(o, "material", K_MATERIAL);
        if (type == OBJECT_TYPE_TEXT) handle_attr(o, "font", K_FONT);
        const CheckAttribute* text = check_attribute(o, "text");
        // Example: 40 bytes of text gives "the text is 40 bytes: an object keeps the first 32".
        if (text && text->has_value && text->value.size() > SCENE_TEXT_SIZE)
            report(text->value_line, text->value_column, true,
                   "the text is " + std::to_string(text->value.size()) + " bytes: an object keeps the first 32");
        size_t position = 0;
        size_t groups = 0;
        for (const auto& owned : o->children) {
            const CheckNode* c = owned.get();
            // A child's role comes from its position, not its name: transform values first, then
            // the visibility, time shift and billboard slots, then manipulator groups.
            if (position < SCENE_TRANSFORM_COUNT) {
                anim_value(c, false);
            } else if (position == OBJECT_CHILD_VISIBILITY) {
                attributes(c, {{"value", T_INT, true}});
                // The visibility slot holds a 16-bit Variable handle. It is located at its value
                // when present, else at the element.
                handle(check_attribute(c, "value") ? check_attribute(c, "value")->value_line : c->line,
                       check_attribute(c, "value") ? check_attribute(c, "value")->value_column : c->column,
                       int64_t(uint16_t(int_of(c, "value"))), K_VARIABLE);
            } else if (position == OBJECT_CHILD_TIME_SHIFT) {
                attributes(c, {{"value", T_REAL, true}});
                if (real_of(c, "value") < 0) warning_at(c, "a negative time shift can take the object's time below 0");
            } else if (position == OBJECT_CHILD_BILLBOARD) {
                attributes(c, {{"value", T_INT, true}});
            } else {
                // Groups past the limit stop the loop, so they are not checked.
                if (groups == MAX_MANIPULATORS) {
                    error_at(c, "an object holds at most 7 manipulator groups: this one and the ones after it are ignored");
                    break;
                }
                manipulator_group(c);
                ++groups;
            }
            ++position;
        }
        if (position < SCENE_TRANSFORM_COUNT)
            error_at(o, "the object has " + std::to_string(position) +
                            " of its 9 transform values (position, rotation, scale): the missing ones read as 0");
    }

    void scene(const CheckNode* n) {
        attributes(n, {{"name", T_TEXT, true}});
        size_t count = 0;
        for (const auto& object : n->children) {
            // Objects past the limit stop the loop and are not checked.
            if (count == SMALL_POOL_CAPACITY) {
                error_at(object.get(), "a Scene holds at most 255 objects: this one and the ones after it are ignored");
                break;
            }
            scene_object(object.get());
            ++count;
        }
    }

    void track(const CheckNode* n) {
        // The number after "Track" must parse whole and lie from 1 to TRACK_COUNT. "Track07" is
        // track 7, while "Track" and "Track25" name no track.
        const std::string digits = n->name.substr(5);
        const long number = std::strtol(digits.c_str(), nullptr, 10);
        const std::string problem = number_problem(digits, T_INT);
        if (!problem.empty() || number < 1 || number > long(TRACK_COUNT)) {
            error_at(n, "'" + n->name + "' names no track (Track1 to Track24): its clips are skipped");
            return;
        }
        attributes(n, {});
        const size_t t = size_t(number - 1);
        // Each Track element starts at time 0, and each clip begins where the previous one in the
        // same element ended.
        int64_t start = 0;
        for (const auto& owned : n->children) {
            const CheckNode* c = owned.get();
            // The limit counts clips across every Track element with this number.
            if (track_clip_count[t] == int32_t(SMALL_POOL_CAPACITY)) {
                error_at(c, "a track holds at most 255 clips: this one and the ones after it are dropped");
                return;
            }
            ++track_clip_count[t];
            const int64_t kind = int_of(c, "type") & 0xFF;
            const bool has_rtex = kind == CLIP_TEXTURE || kind == CLIP_HALF_TEXTURE || kind == CLIP_CUBEMAP ||
                                  kind == CLIP_CUBE_CROSS;
            attributes(c, {{"id", T_INT, true}, {"space_before", T_INT, true}, {"length", T_INT, true},
                           {"offset", T_INT, true}, {"type", T_INT, true}, {"rtex", T_INT, has_rtex},
                           {"clearcolor", T_INT, true}, {"clearcolorbuffer", T_INT, true},
                           {"clearzbuffer", T_INT, true}, {"allowfreemove", T_INT, true}});
            handle_attr(c, "id", K_SCENE);
            handle_attr(c, "clearcolor", K_LIGHT);
            // Render-to-texture clips name a Cubemap for the cube map type, and a Bitmap for the
            // others.
            if (has_rtex) handle_attr(c, "rtex", kind == CLIP_CUBEMAP ? K_CUBEMAP : K_BITMAP);
            if (check_attribute(c, "type") && kind > CLIP_CUBE_CROSS)
                warning_at(c, "clip type " + std::to_string(kind) + " is not 0..5: it draws into whatever target is current");
            const int64_t gap = int_of(c, "space_before");
            const int64_t length = int_of(c, "length");
            // Negative values are errors, and they count as 0 when the clip's end is computed.
            if (gap < 0 || length < 0) error_at(c, "a clip's space_before and length must not be negative");
            // Camera: the first nine children.
            size_t k = 0;
            for (const auto& value : c->children) {
                if (k == CAMERA_VALUE_COUNT) {
                    warning_at(value.get(), "a clip reads nine camera values: '" + value->name + "' and the ones after it are ignored");
                    break;
                }
                // Only the field-of-view slot may be "ortographic".
                anim_value(value.get(), false, k == CAMERA_FOV);
                ++k;
            }
            if (k < CAMERA_VALUE_COUNT)
                error_at(c, "the clip has " + std::to_string(k) + " of its 9 camera values: the missing ones read as 0");
            // Example: start 100, gap 50, length 200 gives end 350, where the next clip starts. A
            // gap of -10 counts as 0.
            const int64_t end = start + std::max<int64_t>(gap, 0) + std::max<int64_t>(length, 0);
            if (!loading && end > TIMELINE_END)
                warning_at(c, "the clip ends at " + seconds(end) + ", past the 720 s the timeline is made for");
            const int32_t position = int32_t(track_clip_count[t]);
            // Clips of the same element follow one another, so only clips from other Track
            // elements with this number are compared. Two Track1 elements whose first clips both
            // span 0 to 100 overlap.
            for (const Interval& other : track_spans[t]) {
                if (other.track_element == n) continue;
                if (start < other.end && other.start < end) {
                    error_at(c, "the clip (" + seconds(start) + " to " + seconds(end) + ") overlaps clip " +
                                    std::to_string(other.position) + " of track " + std::to_string(number) +
                                    " (line " + std::to_string(other.line) + ", " + seconds(other.start) + " to " +
                                    seconds(other.end) + "): each Track element starts at time 0");
                    // Only the first overlap found for a clip is reported.
                    break;
                }
            }
            track_spans[t].push_back(Interval{start, end, c->line, c->column, n, position});
            track_clips[t].push_back(TrackClip{start + std::max<int64_t>(gap, 0), end, int_of(c, "id") != 0});
            start = end;
        }
    }

    // Times are in hundredths of a second: 12345 gives "123.45 s".
    static std::string seconds(int64_t hundredths) {
        char buffer[48];
        std::snprintf(buffer, sizeof buffer, "%lld.%02lld s", static_cast<long long>(hundredths / 100),
                      static_cast<long long>(std::llabs(hundredths % 100)));
        return buffer;
    }

    // ---- the walk ---------------------------------------------------------

    std::vector<int64_t> pending_procedural_types;   // every node's type, known before the walk

    void element(const CheckNode* n) {
        if (!n->has_name || n->name.empty()) {
            error_at(n, "an element without a name is skipped");
            return;
        }
        const Kind k = kind_of(n->name);
        if (k == K_NONE) {
            // Every name starting with "Track" goes to track(), which reports a bad number itself.
            if (n->name.compare(0, 5, "Track") == 0) {
                track(n);
                return;
            }
            // Built once: the kind names and Track1 to TrackN, for suggestions.
            static std::vector<std::string> known;
            if (known.empty()) {
                for (const char* name : KIND_NAMES) known.push_back(name);
                for (uint32_t t = 1; t <= TRACK_COUNT; ++t) known.push_back("Track" + std::to_string(t));
            }
            if (n->name == "Music" || n->name == "LoadingScreen") {
                error_at(n, "a '" + n->name + "' element inside a section is skipped: " + n->name +
                                " is a section of its own, a child of the root after another section");
                return;
            }
            std::string message = "unknown element '" + n->name + "' is skipped";
            const std::string close = check_suggestion(n->name, known);
            if (!close.empty()) message += "; did you mean '" + close + "'?";
            error_at(n, message);
            return;
        }
        // Past the pool limit the element is dropped without being checked, and seen stays at the
        // limit.
        if (seen[k] == int64_t(POOL_CAPACITY)) {
            error_at(n, std::string("a document holds at most 4096 ") + KIND_NAMES[k] + "s: this one is dropped");
            return;
        }
        switch (k) {
        case K_LAYER: layer(n); break;
        case K_PROCEDURAL: procedural_texture(n); break;
        case K_MODEL: model(n); break;
        case K_VARIABLE: variable(n); break;
        case K_LIGHT: light(n); break;
        case K_EFFECT: effect(n); break;
        case K_BITMAP: bitmap(n); break;
        case K_CUBEMAP: cubemap(n); break;
        case K_FONT: font(n); break;
        case K_TEXTURE_REF: texture_ref(n); break;
        case K_MATERIAL: material(n); break;
        case K_GENMESH: genmesh(n); break;
        case K_SCENE: scene(n); break;
        default: break;
        }
        // Incremented after the handler, so a handle_before inside an element sees only the
        // records before it. For example, the third Material sees seen[K_MATERIAL] == 2.
        ++seen[k];
    }

    void music_section(const CheckNode* s) {
        attributes(s, {{"file", T_TEXT, false}, {"offset", T_INT, false}});
        for (const auto& child : s->children)
            warning_at(child.get(), "a Music section holds no elements: '" + child->name + "' is not loaded");
        const CheckAttribute* file = check_attribute(s, "file");
        if (!file || !file->has_value) return;
        // Only the demo document's music is played, so a loading document's file name is not
        // recorded.
        if (loading) {
            warning_at(file, "the music of the loading document is not played (only the demo document's is)");
            return;
        }
        if (file->value.size() > size_t(MUSIC_NAME_SIZE))
            report(file->value_line, file->value_column, true,
                   "the music file name is " + std::to_string(file->value.size()) + " bytes: the player keeps the first 32");
        result.music_named = true;
        // The name is kept as the player keeps it, cut to 32 bytes, for the caller to check
        // against the music file.
        result.music_file = file->value.substr(0, MUSIC_NAME_SIZE);
        result.music_line = file->value_line;
        result.music_column = file->value_column;
    }

    void loading_screen_section(const CheckNode* s) {
        attributes(s, {{"file", T_TEXT, false}});
        for (const auto& child : s->children)
            warning_at(child.get(), "a LoadingScreen section is skipped: '" + child->name + "' is not loaded");
    }

    // Sections one after the other as the loader moves through them: the
    // first section's name is never looked at; "Music" is looked for on each
    // move, then "LoadingScreen" after it.
    void walk(const CheckNode* root, bool count_only) {
        const auto& sections = root->children;
        auto elements_of = [&](const CheckNode* s) {
            for (const auto& e : s->children) {
                if (count_only) {
                    const Kind k = e->has_name ? kind_of(e->name) : K_NONE;
                    // Capped the same way element() drops records past the limit, so handles are
                    // checked against the count the player keeps.
                    if (k != K_NONE && total[k] < int64_t(POOL_CAPACITY)) ++total[k];
                    if (k == K_PROCEDURAL && total[k] <= int64_t(POOL_CAPACITY))
                        pending_procedural_types.push_back(int_of(e.get(), "type") & 0xFF);
                } else {
                    element(e.get());
                }
            }
        };
        if (sections.empty()) return;
        // The first section's name is never looked at. A Music section there is loaded as
        // elements, and a LoadingScreen section there is loaded rather than skipped.
        const CheckNode* first = sections[0].get();
        if (!count_only) {
            if (first->name == "Music")
                warning_at(first, "a Music section placed first is not read: put it after another section");
            else if (first->name == "LoadingScreen" && !first->children.empty())
                warning_at(first, "a LoadingScreen section placed first is not skipped: its elements are loaded");
            else attributes(first, {});
        }
        elements_of(first);
        size_t i = 1;
        while (i < sections.size()) {
            const CheckNode* s = sections[i].get();
            // On each move the loader takes an optional Music section, then an optional
            // LoadingScreen section, then a section of elements. Example: [A, Music,
            // LoadingScreen, B] loads A, reads the music, skips the loading screen and loads B. In
            // [A, Music, Music, B], the second Music is loaded as elements.
            if (s->name == "Music") {
                if (!count_only) music_section(s);
                // A Music or LoadingScreen section at the end leaves nothing more to load.
                if (++i >= sections.size()) break;
                s = sections[i].get();
            }
            if (s->name == "LoadingScreen") {
                if (!count_only) loading_screen_section(s);
                if (++i >= sections.size()) break;
                s = sections[i].get();
            }
            if (!count_only) {
                if (s->name == "Music" && !s->children.empty())
                    warning_at(s, "this Music section is not read as music (it follows a Music or LoadingScreen section)");
                else if (s->name == "Music")
                    warning_at(s, "this Music section is not read (it follows a Music or LoadingScreen section)");
                else if (s->name == "LoadingScreen" && !s->children.empty())
                    warning_at(s, "this LoadingScreen section is not skipped (it follows a LoadingScreen section): its elements are loaded");
                else attributes(s, {});
            }
            elements_of(s);
            ++i;
        }
    }

    // ---- after the walk ---------------------------------------------------

    void procedural_order() {
        // A node's input producer must list this node among its outputs. Example: node 3 reads
        // node 1, whose outputs are {2}, which gives a warning on node 3's input.
        for (size_t h = 0; h < procedural.size(); ++h) {
            const ProceduralNode& node = procedural[h];
            for (const auto& [input, child] : node.inputs) {
                // Inputs that name no node were already reported by handle().
                if (input <= 0 || input > int64_t(procedural.size())) continue;
                const ProceduralNode& producer = procedural[size_t(input - 1)];
                if (std::find(producer.outputs.begin(), producer.outputs.end(), int64_t(h + 1)) != producer.outputs.end())
                    continue;
                report(child->has_text ? child->text_line : child->line,
                       child->has_text ? child->text_column : child->column, false,
                       "ProceduralTexture " + std::to_string(h + 1) + " reads node " + std::to_string(input) +
                           ", which does not list it among its outputs: it may run before that node is ready");
            }
        }
    }

    void timeline(const CheckNode* root) {
        // Without clips on track 1 no frame draws anything: the demo ends at
        // once; a loading screen only stays empty.
        if (track_clip_count[0] == 0)
            report(root->line, root->column, !loading,
                   "track 1 has no clips: the " + std::string(loading ? "loading screen" : "demo") + " draws nothing");
        // The coverage test applies only to a loading screen with clips on track 1.
        if (!loading || track_clip_count[0] == 0) return;
        // The loading screen is drawn at the progress 0..100: every value
        // should show something.
        int64_t gap_from = -1;
        auto flush = [&](int64_t to) {
            if (gap_from < 0) return;
            warning_at(root, "the loading screen draws nothing at progress " + std::to_string(gap_from) +
                                 (to > gap_from ? ".." + std::to_string(to) : std::string()) +
                                 ": its clips should cover 0..100");
            gap_from = -1;
        };
        // For each progress value, each track is decided by the first clip in its list that has
        // not ended by then. Example: clips 0..50 and 60..100 on track 1 leave 51..59 undrawn,
        // which gives a warning "at progress 51..59".
        for (int64_t time = 0; time <= LOADING_END; ++time) {
            bool drawn = false;
            for (const auto& clips : track_clips) {
                for (const TrackClip& clip : clips) {
                    if (time > clip.end) continue;
                    drawn = drawn || (time >= clip.begin && clip.draws);
                    break;
                }
            }
            if (!drawn && gap_from < 0) gap_from = time;
            // A drawn value closes the run at the value before it. A one-value run is printed
            // without a range.
            if (drawn) flush(time - 1);
        }
        // A run still open at the end reaches 100.
        flush(LOADING_END);
    }
};

// Edits between two words; swapping two neighbouring letters counts as one.
size_t edit_distance(const std::string& a, const std::string& b) {
    // A dynamic-programming table over prefixes. The extra case counts a swap of neighbours as one
    // edit, so "ouptut" and "output" are 1 apart.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// An exact match is returned at once. Otherwise the closest candidate is kept, with the first one
// winning ties. The limit grows with that candidate's length: max(1, min(3, length / 3)). Example:
// "Modle" to "Model" is 1, and the limit for 5 letters is 1, so "Model" is suggested.
std::string check_suggestion(const std::string& word, const std::vector<std::string>& candidates) {
    std::string best;
    size_t best_distance = SIZE_MAX;
    for (const std::string& c : candidates) {
        if (c == word) return c;
        // Case alone counts as one edit.
        const size_t d = lower(c) == lower(word) ? 1 : edit_distance(lower(word), lower(c)) + (c.size() > 3 ? 0 : 1);
        if (d < best_distance) {
            best_distance = d;
            best = c;
        }
    }
    const size_t limit = std::max<size_t>(1, std::min<size_t>(3, best.size() / 3));
    return best_distance <= limit ? best : std::string();
}

CheckDocumentResult check_document(const std::string& text, bool loading, const CheckEntries& entries) {
    Checker checker(loading, entries);
    std::unique_ptr<CheckNode> document = check_xml_parse(text, &checker.result.diagnostics);
    // Without a root element nothing is loaded, so the document gets a single error at 1:1.
    if (document->children.empty()) {
        checker.report(1, 1, true, "the document has no root element: nothing is loaded");
        return checker.result;
    }
    const CheckNode* root = document->children[0].get();
    for (size_t i = 1; i < document->children.size(); ++i)
        checker.warning_at(document->children[i].get(),
                           "only the first top-level element is read: '" + document->children[i]->name + "' is ignored");
    checker.attributes(root, {{"enable_texture_combiners", T_INT, true}, {"title", T_TEXT, true}});
    // Counting first lets handles name records that appear later, and lets handle_before tell
    // "defined later" from "names nothing".
    checker.walk(root, true);
    checker.walk(root, false);
    checker.procedural_order();
    checker.timeline(root);
    // The XML scan's diagnostics and the checker's are ordered by position together. The stable
    // sort keeps the order of diagnostics that share a position.
    std::stable_sort(checker.result.diagnostics.begin(), checker.result.diagnostics.end(),
                     [](const CheckDiagnostic& a, const CheckDiagnostic& b) {
                         return a.line != b.line ? a.line < b.line : a.column < b.column;
                     });
    return checker.result;
}
