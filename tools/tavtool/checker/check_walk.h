// What the checker's files share: the parsed document with the place of every
// node, attribute and text (from the parser's trace), the state of one
// document's check, the report functions, the walk over the rules tables and
// the hooks where the rules that span fields live.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "checker/check.h"
#include "demo/timeline.h"
#include "loader/loader.h"
#include "storage/xml.h"
#include "storage/xml_rules.h"

// Where a node's parts begin, as byte offsets into the text.
struct NodePlace {
    size_t element = 0;                 // the "<" of its start tag
    size_t end = SIZE_MAX;              // one past the ">" that closes it (SIZE_MAX: never closed)
    size_t text = SIZE_MAX;             // its text (SIZE_MAX: none)
    std::vector<size_t> names;          // by attribute: its name
    std::vector<size_t> values;         // by attribute: its value (a value never closed: its name)
};

// The player's tree of one document's text, with the places its trace gave.
struct ParsedDocument {
    const std::string& text;
    XmlTrace trace;
    XmlNode* tree;                      // the document node; owned
    CheckLines lines;
    std::unordered_map<const XmlNode*, NodePlace> places;

    explicit ParsedDocument(const std::string& source);
    ~ParsedDocument();
    ParsedDocument(const ParsedDocument&) = delete;
    ParsedDocument& operator=(const ParsedDocument&) = delete;
};

struct CheckPlace {
    int32_t line;
    int32_t column;
};
CheckPlace place_of_element(const ParsedDocument& doc, const XmlNode* node);
CheckPlace place_of_name(const ParsedDocument& doc, const XmlNode* node, int32_t attribute);
CheckPlace place_of_value(const ParsedDocument& doc, const XmlNode* node, int32_t attribute);
// The text's place, or the element's when it has none.
CheckPlace place_of_text(const ParsedDocument& doc, const XmlNode* node);

// The first attribute of that name (the one the player reads), or -1.
int32_t attribute_index(const XmlNode* node, const char* name);
// An attribute's value as the player reads it (0 or empty when missing or unquoted).
int64_t attribute_int(const XmlNode* node, const char* name);
double attribute_real(const XmlNode* node, const char* name);
std::string attribute_text(const XmlNode* node, const char* name);
// "'name'", or "an element without a name".
std::string node_shown(const XmlNode* node);
const char* node_name(const XmlNode* node);   // "" for none

// The XML problems the trace shows, and those of the top level (no root, a
// second root), appended to `out` (unsorted).
void check_markup(const ParsedDocument& doc, std::vector<CheckDiagnostic>* out);

// A procedural node as the graph reads it, for the order check after the walk.
struct ProceduralNode {
    const XmlNode* element;
    int64_t type;
    std::vector<std::pair<int64_t, const XmlNode*>> inputs;   // handle and the child naming it
    std::vector<int64_t> outputs;
};

struct Interval {
    int64_t start, end;   // the clip's time on its track, its gap included
    int32_t line;
    const XmlNode* track_element;   // the Track element that holds the clip
    int32_t position;     // 1-based among the track's clips
};

struct TrackClip {
    int64_t begin, end;
    bool draws;
};

// One document's check.
struct CheckState {
    const ParsedDocument& doc;
    bool loading;
    const CheckEntries& entries;
    CheckDocumentResult result{};
    int64_t total[DOCUMENT_ELEMENT_COUNT] = {};   // records of each kind the document makes
    int64_t seen[DOCUMENT_ELEMENT_COUNT] = {};    // those loaded before the current element
    std::vector<int64_t> procedural_types = {};   // every node's type, known before the walk
    std::vector<ProceduralNode> procedural = {};  // by handle - 1
    std::vector<Interval> track_spans[TRACK_COUNT] = {};
    std::vector<TrackClip> track_clips[TRACK_COUNT] = {};
    int32_t track_clip_count[TRACK_COUNT] = {};
    const DocumentElementRow* element_row = nullptr;   // the row of the element being checked
    uint32_t track = 0;                           // the track whose clips are being checked
    int64_t track_time = 0;                       // where the next clip of that Track element starts
    const XmlNode* track_element = nullptr;
};

void report(CheckState* s, CheckPlace at, bool error, std::string message);
void error_at(CheckState* s, const XmlNode* node, std::string message);
void warning_at(CheckState* s, const XmlNode* node, std::string message);

// "no Lights", "1 Light", "2 Lights" (a kind is a pool, XmlPool).
std::string count_of(int64_t n, int32_t kind);
// A handle: 0 names nothing on purpose; others must name a record.
void check_handle(CheckState* s, CheckPlace at, int64_t value, int32_t kind);
// A handle the current element reads while it loads: the record must exist by then.
void check_handle_early(CheckState* s, CheckPlace at, int64_t value, int32_t kind);
// The number as the record keeps it (its low `bits` bits; 0: as read).
int64_t kept_bits(int64_t value, uint8_t bits);
// A value's number as the record keeps it, read as `kind` (a real truncated)
// with `bits` kept; 0 for no value.
int64_t rule_number(const char* value, XmlValueKind kind, uint8_t bits);

// Whether an attribute rule reads an attribute of this name (u1..u24 for a numbered one).
bool rule_names(const XmlValueRule& rule, const char* name);
// Whether a child rule takes a child of this name (any name when the rule has none).
bool child_matches(const XmlChildRule& rule, const XmlNode* child);
// The case an element's deciding attribute picks (`element` is its rule).
const XmlCase& rule_case(const XmlNode* node, const XmlElementRule& element, const XmlCases& cases);

// The problem with a number as the player reads it (strtol / strtod), or "".
std::string number_problem(const std::string& value, XmlValueKind kind);
// The text with comments removed and blanks trimmed: what a number in a text must be.
std::string bare_text(const std::string& text);
// A real truncated toward zero as the handlers do; values no int32 holds read as 0.
int64_t truncated(double value);
// "3" -> "three" (up to twelve), else the digits.
std::string number_word(uint32_t n);

// The generic walk over one element and its rules: attributes, text, then the
// children (the hooks run before and after the children).
// `taken_by` and `position`: the child rule of its parent that took it, if any.
void check_element(CheckState* s, const XmlNode* node, const XmlElementRule& rule,
                   const XmlChildRule* taken_by = nullptr, uint32_t position = 0);
// The attributes only: unknown, given twice, numbers that do not parse whole,
// needed ones missing.
void check_attributes(CheckState* s, const XmlNode* node, std::span<const XmlValueRule> rules);
// The per-attribute rules: kind ranges, words, handles (not of XML_NEEDED_WHEN ones).
void check_attribute_values(CheckState* s, const XmlNode* node, std::span<const XmlValueRule> rules);
// The children in order by `rules`; returns the first child none of them takes.
const XmlNode* check_children_in_order(CheckState* s, const XmlNode* node, const XmlElementRule& owner,
                                       std::span<const XmlChildRule> rules,
                                       const XmlChildRule* taken_by = nullptr, uint32_t position = 0);
// "a Light holds at most 3 groups: ..." and the like, for a child past `max`.
std::string extra_child_message(const XmlElementRule& owner, const XmlChildRule& rule, const XmlNode* child);

// The hooks: the rules that are not data (a clip's time on its track, a
// cube map's faces of one shape...), by element rule. `before` runs after the
// attributes and may take over the children (returns true when it walked them).
bool element_hook_before(CheckState* s, const XmlNode* node, const XmlElementRule& rule);
void element_hook_after(CheckState* s, const XmlNode* node, const XmlElementRule& rule);
// The element's attribute rules with their cases decided by its other
// attributes: whether each is needed, the pool its handle names (none when
// unused) and the kind it is read as (`storage` holds the decided copy when
// the element has cases).
std::span<const XmlValueRule> element_attributes(const XmlNode* node, const XmlElementRule& rule,
                                                 std::vector<XmlValueRule>* storage);
