// A document's rules as data: what an element handler reads of its element
// (attributes, text, children, how many of each, which pool a handle names,
// which values of one attribute change what another is), stated by the
// handler's header next to the code that reads it and built from the
// player's own constants. Each handler reads its element through its table:
// the names and words it compares with exist once, in these rows, which the
// header numbers with an enum so that the handler picks its row by name. The
// loader lists its sections and the elements it dispatches the same way
// (loader/loader.h). The author's tool walks them: its checker, the document
// index, the reference page, the editor schema and the fuzzing dictionary are
// made from them.
#pragma once
#include <cstdint>
#include <cstring>
#include <span>

// The pools a document's records go to, one per kind of element that makes
// records: a handle names a record of one of them by its 1-based position
// among the elements of that kind. In the order of the loader's element rows
// (loader/document.cpp checks it), so a pool is also its row's index.
enum XmlPool : uint8_t {
    XML_POOL_LAYER = 0,
    XML_POOL_PROCEDURAL_TEXTURE,
    XML_POOL_MODEL,
    XML_POOL_VARIABLE,
    XML_POOL_LIGHT,
    XML_POOL_EFFECT,
    XML_POOL_BITMAP,
    XML_POOL_CUBEMAP,
    XML_POOL_FONT,
    XML_POOL_TEXTURE_REF,
    XML_POOL_MATERIAL,
    XML_POOL_GENMESH,
    XML_POOL_SCENE,
    XML_POOL_COUNT,
    XML_POOL_NONE = 0xFF,   // not a handle
};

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
    XML_NEEDED_WHEN,    // needed in some cases only: those of its `cases` that are not `unused`
};

// What a text attribute names besides itself: an entry of the package.
enum XmlEntry : uint8_t {
    XML_ENTRY_NONE = 0,
    XML_ENTRY_IMAGE,   // a PNG or JPEG entry, decoded
    XML_ENTRY_MODEL,   // a model entry made by tavtool model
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

// What a value is while another attribute of its element, the deciding one,
// has certain values: the rules that span fields (which pool a handle names
// by a type, an attribute read for some types only, a value element that is
// a Variable when its type says "dynamic"). A deciding number is matched as
// the record keeps it (its rule's kind and bits, a real truncated); a
// deciding text by its exact word. A missing deciding attribute reads as 0
// or as no word.
struct XmlCase {
    int32_t low = 0;                      // the deciding number: low..high
    int32_t high = 0;
    const char* word = nullptr;           // or, when set, the deciding text exactly
    bool unused = false;                  // the value is not read (or not used) then, so not needed
    XmlPool handle = XML_POOL_NONE;       // the value is a handle of this pool then
    XmlValueKind kind = XML_VALUE_NONE;   // the value is read as this kind then (NONE: the rule's kind)
    const char* label = nullptr;          // how messages name such an element ("an output node")
};

struct XmlCases {
    uint32_t by = 0;                       // the deciding attribute: its index among the element's attributes
    std::span<const XmlCase> cases = {};   // the first that matches decides
    XmlCase otherwise = {};                // when none matches (its low, high and word are not looked at)
};

// The case a deciding number or word picks.
constexpr const XmlCase& xml_case_number(const XmlCases& cases, int64_t number) {
    for (const XmlCase& c : cases.cases)
        if (!c.word && number >= c.low && number <= c.high) return c;
    return cases.otherwise;
}
inline const XmlCase& xml_case_word(const XmlCases& cases, const char* word) {
    if (!word) return cases.otherwise;
    for (const XmlCase& c : cases.cases)
        if (c.word && std::strcmp(c.word, word) == 0) return c;
    return cases.otherwise;
}

// One attribute, or an element's text (without a name).
struct XmlValueRule {
    const char* name = nullptr;
    XmlNeed need = XML_OPTIONAL;
    XmlValueKind kind = XML_VALUE_NONE;
    uint8_t bits = 0;               // the record keeps the low 8 or 16 bits of the number; 0: all 32
    XmlPool handle = XML_POOL_NONE; // the pool whose records the number names by handle
    bool early = false;             // that record must be loaded before this element, which reads it
    uint32_t size = 0;              // XML_VALUE_TEXT: bytes the record keeps (0: all)
    const XmlRange* range = nullptr;
    const XmlWords* words = nullptr;
    uint32_t numbered = 0;          // name1 .. nameN (0: just `name`)
    const char* absent = nullptr;   // what a missing one reads as (null: 0, or empty for text)
    const char* meaning = nullptr;  // one line for the reference
    const XmlCases* cases = nullptr;   // need, handle and kind by another attribute (null: as above)
    XmlEntry entry = XML_ENTRY_NONE;   // the text names a package entry of this kind
    bool names_record = false;         // the record's name as tools show it ("6: sunset")
};

struct XmlElementRule;

// A child at one position that follows another element rule than the rest
// of the children its rule takes (the camera's field of view).
struct XmlChildAt {
    uint32_t position = 0;   // 0-based among the children the rule takes
    const XmlElementRule* element = nullptr;
};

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
    std::span<const XmlChildAt> at = {};          // positions read by another element rule
    const XmlCases* when = nullptr;               // by an attribute of the element: in `unused` cases the
                                                  // rule takes nothing (null: always)
    std::span<const uint32_t> with = {};          // XML_CHILDREN_BY_NAME: used only together with these
                                                  // children (rule indices), each naming a record (not 0)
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
    XmlPool pool = XML_POOL_NONE;   // an element the loader dispatches: the pool its records go to
};

// The element rule a child at `position` among those `rule` takes follows.
constexpr const XmlElementRule* xml_child_element(const XmlChildRule& rule, uint32_t position) {
    for (const XmlChildAt& at : rule.at)
        if (at.position == position) return at.element;
    return rule.element;
}

// Every row of a table sized by its enum is written (a row left out would be empty).
constexpr bool xml_rows_complete(std::span<const XmlValueRule> rows) {
    for (const XmlValueRule& r : rows)
        if (!r.name) return false;
    return true;
}
constexpr bool xml_rows_complete(std::span<const XmlChildRule> rows) {
    for (const XmlChildRule& r : rows)
        if (!r.element) return false;
    return true;
}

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
