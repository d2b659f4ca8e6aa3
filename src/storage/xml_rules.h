// A document's rules as data: what an element handler reads of its element
// (attributes, text, children, how many of each, which pool a handle names),
// stated by the handler's header next to the code that reads it and built
// from the player's own constants. The loader lists its sections and the
// elements it dispatches the same way (loader/loader.h). The player's
// handlers do not walk these records; the author's tool does: its checker,
// the reference page and the editor schema are made from them.
#pragma once
#include <cstdint>
#include <span>

// How a value is read.
enum XmlValueKind : uint8_t {
    XML_VALUE_NONE = 0,   // not read (an element's text that nothing reads)
    XML_VALUE_INT,        // a whole number (strtol, base 10); missing: 0
    XML_VALUE_REAL,       // a number (strtod); missing: 0
    XML_VALUE_TEXT,       // text as written; missing: empty
};

// Whether an attribute must be written.
enum XmlNeed : uint8_t {
    XML_OPTIONAL = 0,   // missing is fine: it reads as its default
    XML_NEEDED,         // read every time: missing is a mistake
    XML_NEEDED_WHEN,    // read in some cases only (the rule's `meaning` says which)
};

// The values a kind field knows; any other is reported with what it does.
struct XmlRange {
    int32_t low = 0;
    int32_t high = 0;
    const char* label = nullptr;   // names the field in messages ("Layer type")
    const char* kind = nullptr;    // "a pattern": "is not a pattern (0..5)"; null: "is not 0..5"
    const char* beyond = nullptr;  // what another value does ("the layer stays black")
    bool at_value = false;         // reported at the value rather than at the element
};

// The texts a field tells apart; any other reads as `otherwise`.
struct XmlWords {
    std::span<const char* const> words = {};
    const char* otherwise = nullptr;
};

// One attribute, or an element's text (without a name).
struct XmlValueRule {
    const char* name = nullptr;
    XmlNeed need = XML_OPTIONAL;
    XmlValueKind kind = XML_VALUE_NONE;
    uint8_t bits = 0;               // the record keeps the low 8 or 16 bits of the number; 0: all 32
    const char* handle = nullptr;   // the element whose records the number names by handle (null: none)
    bool early = false;             // that record must be loaded before this element, which reads it
    uint32_t size = 0;              // XML_VALUE_TEXT: bytes the record keeps (0: all)
    const XmlRange* range = nullptr;
    const XmlWords* words = nullptr;
    uint32_t numbered = 0;          // name1 .. nameN (0: just `name`)
    const char* absent = nullptr;   // what a missing one reads as (null: 0, or empty for text)
    const char* meaning = nullptr;  // one line for the reference
};

struct XmlElementRule;

// What happens to the children past a child rule's `max`.
enum XmlExtra : uint8_t {
    XML_EXTRA_IGNORED = 0,     // ignored: an error at the first of them, each still read as usual
    XML_EXTRA_STOP,            // ignored: an error at the first, nothing after it is read
    XML_EXTRA_UNREAD,          // the element reads a fixed number: a warning at each extra one
    XML_EXTRA_UNREAD_STOP,     // the same, one warning at the first: nothing after it is read
};

// How far a child rule reaches among an element's children, in order.
enum XmlTake : uint8_t {
    XML_TAKE_ALL = 0,      // every following child it matches (past `max` they are extra)
    XML_TAKE_UP_TO_MAX,    // at most `max`, then the next rule takes over
};

struct XmlChildRule {
    const char* name = nullptr;                   // null: any name
    const XmlElementRule* element = nullptr;
    uint32_t min = 0;                             // fewer is a mistake (`missing` says what it does)
    uint32_t max = 0;
    XmlTake take = XML_TAKE_ALL;
    XmlExtra extra = XML_EXTRA_IGNORED;
    const char* noun = nullptr;                   // one such child in messages ("segment"; "segments" for more)
    const char* detail = nullptr;                 // after the plural in messages ("(ambient, diffuse, position)")
    const char* missing = nullptr;                // what missing ones do
    const char* fate = nullptr;                   // extra ones are "ignored" (null) or "dropped"
    std::span<const char* const> positions = {};  // names of the positions (free names, for the reference)
    const char* meaning = nullptr;
};

// How an element's children are matched with its child rules.
enum XmlChildOrder : uint8_t {
    XML_CHILDREN_IN_ORDER = 0,   // the rules one after the other, as the handler walks them
    XML_CHILDREN_BY_NAME,        // each child by its name, in any order (later ones win)
};

struct XmlElementRule {
    const char* name = nullptr;     // as written; null where the name is free
    const char* label = nullptr;    // how messages name it ("Light group", "clip", "object")
    std::span<const XmlValueRule> attributes = {};
    XmlValueRule text = {};
    std::span<const XmlChildRule> children = {};
    XmlChildOrder order = XML_CHILDREN_IN_ORDER;
    const char* summary = nullptr;  // one line for the reference
};

// Building blocks several handlers share.
constexpr uint32_t XML_UNLIMITED = UINT32_MAX;

// A child whose text is a number: a parameter.
inline constexpr XmlElementRule XML_NUMBER_CHILD = {
    .name = nullptr,
    .label = "parameter",
    .attributes = {},
    .text = {.name = nullptr, .need = XML_OPTIONAL, .kind = XML_VALUE_REAL, .meaning = "the parameter's value"},
    .children = {},
    .order = XML_CHILDREN_IN_ORDER,
    .summary = "a parameter: its text is a number",
};
