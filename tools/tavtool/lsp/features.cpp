// The server's answers about a document (see features.h). Records, handles
// and the rules of the elements the loader reads come from the document
// index; where the text is half typed (a tag not yet closed), the elements
// open at the cursor are found by a plain scan of the tags before it and
// their rules looked up by name from the root down, as the loader's rows and
// the handlers' tables give them.
#include "lsp/features.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "checker/check_walk.h"
#include "index/renumber.h"
#include "loader/loader.h"
#include "storage/pool.h"

namespace {

// The protocol's numbers.
constexpr int SEVERITY_ERROR = 1;
constexpr int SEVERITY_WARNING = 2;
// Completion item kinds; the SYMBOL_ values are document symbol kinds, a separate numbering, so
// ITEM_VALUE and SYMBOL_FUNCTION both being 12 is no clash.
constexpr int ITEM_PROPERTY = 10;
constexpr int ITEM_VALUE = 12;
constexpr int ITEM_CLASS = 7;
constexpr int ITEM_MODULE = 9;
constexpr int ITEM_REFERENCE = 18;
constexpr int INSERT_SNIPPET = 2;
constexpr int SYMBOL_NAMESPACE = 3;
constexpr int SYMBOL_CLASS = 5;
constexpr int SYMBOL_FUNCTION = 12;
constexpr int SYMBOL_VARIABLE = 13;
constexpr int SYMBOL_OBJECT = 19;
constexpr int SYMBOL_STRUCT = 23;
constexpr int SYMBOL_EVENT = 24;
constexpr int SYMBOL_FILE = 1;

// Value completions list the numbers of a range up to this many.
constexpr int32_t RANGE_COMPLETION_MAX = 64;
// A dangling handle's places listed in an action's title, at most.
constexpr size_t TITLE_PLACES_MAX = 6;

// Any byte of 0x80 or above counts, so every byte of a multi-byte UTF-8 character is taken as part
// of a name.
bool name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == ':' ||
           (static_cast<unsigned char>(c) >= 0x80);
}

// Length in bytes of the UTF-8 character at `at`: the byte itself plus the continuation bytes (top
// bits 10) after it, stopping at the end of the text. It lets column counts step one character at
// a time.
size_t char_bytes(const std::string& text, size_t at) {
    size_t n = 1;
    while (at + n < text.size() && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80) ++n;
    return n;
}

Json position_json(LspPosition p) {
    Json j = json_object();
    json_set(&j, "line", json_number(double(p.line)));
    json_set(&j, "character", json_number(double(p.character)));
    return j;
}

// The end is raised to at least `begin`, so a reversed pair gives an empty range at `begin`
// instead of an inverted one.
Json range_json(const LspDocument& doc, size_t begin, size_t end) {
    Json j = json_object();
    json_set(&j, "start", position_json(lsp_position(doc.text, doc.lines, begin)));
    json_set(&j, "end", position_json(lsp_position(doc.text, doc.lines, std::max(begin, end))));
    return j;
}

Json location_json(const LspDocument& doc, size_t begin, size_t end) {
    Json j = json_object();
    json_set(&j, "uri", json_string(doc.uri));
    json_set(&j, "range", range_json(doc, begin, end));
    return j;
}

Json markdown(std::string text) {
    Json j = json_object();
    json_set(&j, "kind", json_string("markdown"));
    json_set(&j, "value", json_string(std::move(text)));
    return j;
}

// The end of what begins at `at`: a tag's name, an attribute with its value,
// a quoted value, a word or number; else one character.
size_t token_end(const std::string& text, size_t at) {
    if (at >= text.size()) return at;
    const char c = text[at];
    // A tag's range covers "<", one optional "/", "!" or "?" marker, and the name: in `</track>`
    // it ends before ">".
    if (c == '<') {
        size_t i = at + 1;
        if (i < text.size() && (text[i] == '/' || text[i] == '!' || text[i] == '?')) ++i;
        while (i < text.size() && name_char(text[i])) ++i;
        return i;
    }
    // A quoted value counts whole only if its closing quote comes before any "<", ">" or line
    // break; otherwise only the quote itself is taken.
    if (c == '"') {
        const size_t close = text.find_first_of("\"<>\n", at + 1);
        return close != std::string::npos && text[close] == '"' ? close + 1 : at + 1;
    }
    if (name_char(c)) {
        size_t i = at;
        while (i < text.size() && name_char(text[i])) ++i;
        // A word directly followed by `="` takes its whole value, so a diagnostic on an attribute
        // marks `name="value"` and not the name alone.
        if (i + 1 < text.size() && text[i] == '=' && text[i + 1] == '"') {
            const size_t close = text.find_first_of("\"<>\n", i + 2);
            if (close != std::string::npos && text[close] == '"') return close + 1;
        }
        return i;
    }
    return at + char_bytes(text, at);
}

// ---- the tags before the cursor ---------------------------------------------

struct OpenElement {
    std::string name;
    // Offset of the element's "<", as found by the scan before the cursor.
    size_t begin;
};

struct TagAttribute {
    std::string name;
    size_t name_begin, name_end;
    // Both stay npos when the attribute has no quoted value, which keeps the cursor from ever
    // matching a value there.
    size_t value_begin = std::string::npos, value_end = std::string::npos;   // inside the quotes
};

// A start tag, read as far as it goes: where the cursor stands in it.
enum TagPart : uint8_t { TAG_NAME, TAG_BETWEEN, TAG_ATTRIBUTE_NAME, TAG_VALUE };

struct Tag {
    size_t begin = 0;   // its "<"
    std::string name;
    size_t name_begin = 0, name_end = 0;
    std::vector<TagAttribute> attributes;
    // TAG_BETWEEN stands unless the cursor is found in the name or in one attribute.
    TagPart part = TAG_BETWEEN;
    // Index into `attributes`, -1 when the cursor is in neither an attribute's name nor its value.
    int32_t attribute = -1;   // the attribute the cursor is in
};

// Where the cursor stands: the elements open around it (outermost first),
// and the start tag it is in, if any.
struct Context {
    std::vector<OpenElement> open;
    bool in_tag = false;
    bool in_comment = false;
    Tag tag;
};

// Reads name characters from `at`; the name is empty, and `*end` equals `at`, when the first
// character is not one.
std::string name_at(const std::string& text, size_t at, size_t* end) {
    size_t i = at;
    while (i < text.size() && name_char(text[i])) ++i;
    *end = i;
    return text.substr(at, i - at);
}

// A start tag's parts, up to its ">" or the next "<" outside a value.
Tag read_tag(const std::string& text, size_t begin, size_t cursor) {
    Tag t;
    t.begin = begin;
    t.name_begin = begin + 1;
    t.name = name_at(text, t.name_begin, &t.name_end);
    // The cursor right after "<" or anywhere up to the name's end is in the name, so `<sce|`
    // completes element names.
    if (cursor <= t.name_end) t.part = TAG_NAME;
    size_t i = t.name_end;
    while (i < text.size() && text[i] != '>' && text[i] != '<') {
        // Spaces, "/" and a stray "=" or quote without a name before it are stepped over one
        // character at a time.
        if (!name_char(text[i])) {
            ++i;
            continue;
        }
        TagAttribute a;
        a.name_begin = i;
        a.name = name_at(text, i, &a.name_end);
        i = a.name_end;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        if (i < text.size() && text[i] == '=') {
            ++i;
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
            // Either quote kind opens a value; one never closed runs to the end of the text, so a
            // value being typed still holds the cursor.
            if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
                const char quote = text[i];
                a.value_begin = i + 1;
                const size_t close = text.find(quote, a.value_begin);
                a.value_end = close == std::string::npos ? text.size() : close;
                i = close == std::string::npos ? text.size() : close + 1;
            }
        }
        // Both ends are inclusive: a cursor just after the last character of a name or value still
        // counts as in it.
        if (cursor >= a.name_begin && cursor <= a.name_end) {
            t.part = TAG_ATTRIBUTE_NAME;
            t.attribute = int32_t(t.attributes.size());
        } else if (a.value_begin != std::string::npos && cursor >= a.value_begin && cursor <= a.value_end) {
            t.part = TAG_VALUE;
            t.attribute = int32_t(t.attributes.size());
        }
        t.attributes.push_back(std::move(a));
    }
    return t;
}

// The context of `cursor`: every tag before it, comments, declarations and
// end tags taken as the parser takes them.
Context context_at(const std::string& text, size_t cursor) {
    Context c;
    size_t i = 0;
    while (true) {
        const size_t lt = text.find('<', i);
        // Only tags that begin before the cursor shape the context; the loop always ends here at
        // the latest.
        if (lt == std::string::npos || lt >= cursor) return c;
        if (text.compare(lt, 4, "<!--") == 0) {
            const size_t end = text.find("-->", lt + 4);
            // An unclosed comment, or one whose "-->" ends past the cursor, puts the cursor inside
            // it; a cursor right after "-->" is outside.
            if (end == std::string::npos || end + 3 > cursor) {
                c.in_comment = true;
                return c;
            }
            i = end + 3;
            continue;
        }
        // Processing instructions and `<!` declarations open nothing; one still open at the cursor
        // leaves the context with neither a tag nor a comment.
        if (lt + 1 < text.size() && (text[lt + 1] == '?' || text[lt + 1] == '!')) {
            const size_t end = text.find('>', lt + 1);
            if (end == std::string::npos || end >= cursor) return c;
            i = end + 1;
            continue;
        }
        if (lt + 1 < text.size() && text[lt + 1] == '/') {
            size_t name_end;
            const std::string name = name_at(text, lt + 2, &name_end);
            const size_t end = text.find('>', lt + 2);
            if (end == std::string::npos || end >= cursor) return c;
            // An end tag closes the innermost open element of that name and everything opened
            // inside it; one matching no open element changes nothing.
            for (size_t k = c.open.size(); k-- > 0;)
                if (c.open[k].name == name) {
                    c.open.resize(k);
                    break;
                }
            i = end + 1;
            continue;
        }
        // A start tag: to its ">" outside values.
        size_t j = lt + 1;
        char quote = 0;
        // Only double quotes guard a ">" or "<" in this scan.
        for (; j < text.size(); ++j) {
            if (quote) {
                if (text[j] == quote) quote = 0;
            } else if (text[j] == '"') {
                quote = '"';
            } else if (text[j] == '>' || text[j] == '<') {
                break;
            }
        }
        // A start tag without a ">" before the cursor is the one being typed; its parts are read
        // in place of closing it.
        if (j >= cursor) {
            c.in_tag = true;
            c.tag = read_tag(text, lt, cursor);
            return c;
        }
        if (text[j] == '<') {
            // A tag cut short by the next one: no element.
            i = j;
            continue;
        }
        size_t name_end;
        const std::string name = name_at(text, lt + 1, &name_end);
        // A self-closing tag and a "<" without a name open nothing.
        if (!name.empty() && text[j - 1] != '/') c.open.push_back(OpenElement{name, lt});
        i = j + 1;
    }
}

// ---- rules by name ----------------------------------------------------------

const XmlElementRule* section_rules(const std::string& name) {
    // Every name other than the music and loading-screen sections is read by SECTION_RULES.
    if (name == MUSIC_SECTION_RULES.name) return &MUSIC_SECTION_RULES;
    if (name == LOADING_SCREEN_SECTION_RULES.name) return &LOADING_SCREEN_SECTION_RULES;
    return &SECTION_RULES;
}

// The rules of the element `names` ends with (the root first), or null.
const XmlElementRule* rules_of_path(const std::vector<std::string>& names) {
    // The walk is fixed by depth: depth 0 is always the document rules whatever the root's name,
    // depth 1 picks a section by name, depth 2 looks up the loader's element row (only inside a
    // general section), and deeper levels follow each rule's children table. Any step that finds
    // nothing makes the result null.
    if (names.empty()) return nullptr;
    const XmlElementRule* rule = &DOCUMENT_RULES;
    for (size_t depth = 1; depth < names.size() && rule; ++depth) {
        if (depth == 1) {
            rule = section_rules(names[1]);
            continue;
        }
        if (depth == 2) {
            if (rule != &SECTION_RULES) return nullptr;
            const DocumentElementRow* row = document_element_row(names[2].c_str());
            rule = row ? row->rules : nullptr;
            continue;
        }
        const XmlElementRule* next = nullptr;
        for (const XmlChildRule& r : rule->children)
            if (!r.name || names[depth] == r.name) {
                next = r.element;
                break;
            }
        rule = next;
    }
    return rule;
}

std::vector<std::string> names_of(const std::vector<OpenElement>& open) {
    std::vector<std::string> out;
    for (const OpenElement& e : open) out.push_back(e.name);
    return out;
}

// The attribute rule that reads `name` in `rule`.
const XmlValueRule* attribute_rule(const XmlElementRule* rule, const std::string& name) {
    // Which names a value rule reads is left to rule_names; a null element rule gives null.
    if (!rule) return nullptr;
    for (const XmlValueRule& r : rule->attributes)
        if (rule_names(r, name.c_str())) return &r;
    return nullptr;
}

// The element names a child may have, with the rules each is read by.
struct Offered {
    std::string name;
    const XmlElementRule* rule;
};

// Offers depend on depth: at the top the root names, under the root every section name, under a
// general section the loader's element rows, and deeper the rule's children. A row numbered 3 is
// offered as name1, name2 and name3; under a section that holds one kind, only rows with those
// rules are offered.
std::vector<Offered> child_names(const std::vector<std::string>& path) {
    std::vector<Offered> out;
    if (path.empty()) {
        for (const char* root : DOCUMENT_ROOT_NAMES) out.push_back({root, &DOCUMENT_RULES});
        return out;
    }
    if (path.size() == 1) {
        for (const DocumentSectionName& s : DOCUMENT_SECTION_NAMES) out.push_back({s.name, &SECTION_RULES});
        out.push_back({MUSIC_SECTION_RULES.name, &MUSIC_SECTION_RULES});
        out.push_back({LOADING_SCREEN_SECTION_RULES.name, &LOADING_SCREEN_SECTION_RULES});
        return out;
    }
    if (path.size() == 2) {
        // The music and loading-screen sections hold none of the loader's element rows, so nothing
        // is offered inside them at this depth.
        if (section_rules(path[1]) != &SECTION_RULES) return out;
        const XmlElementRule* holds = nullptr;
        for (const DocumentSectionName& s : DOCUMENT_SECTION_NAMES)
            if (path[1] == s.name) holds = s.holds;
        for (const DocumentElementRow& row : DOCUMENT_ELEMENTS) {
            if (holds && row.rules != holds) continue;
            if (row.numbered == 0) out.push_back({row.name, row.rules});
            for (uint32_t n = 1; n <= row.numbered; ++n) out.push_back({row.name + std::to_string(n), row.rules});
        }
        return out;
    }
    const XmlElementRule* rule = rules_of_path(path);
    if (!rule) return out;
    for (const XmlChildRule& r : rule->children) {
        if (r.name) {
            out.push_back({r.name, r.element});
            continue;
        }
        for (const char* free_name : r.positions) out.push_back({free_name, r.element});
        // A name the player does not look at: the word the docs use for such a child.
        if (r.positions.empty() && r.noun && !std::strchr(r.noun, ' ')) out.push_back({r.noun, r.element});
    }
    // One item a name.
    for (size_t i = 0; i < out.size(); ++i)
        for (size_t k = out.size(); k-- > i + 1;)
            if (out[k].name == out[i].name) out.erase(out.begin() + long(k));
    return out;
}

std::string default_of(const XmlValueRule& r) {
    // The value a missing attribute reads as; it fills snippet placeholders and the attributes of
    // a new element.
    if (r.absent) return r.absent;
    return r.kind == XML_VALUE_TEXT ? "" : "0";
}

std::string need_of(const XmlValueRule& r) {
    if (r.need == XML_NEEDED) return "needed";
    if (r.need == XML_NEEDED_WHEN) return "needed in some cases";
    return r.absent ? std::string("optional, missing reads as ") + r.absent
                    : std::string("optional, missing reads as ") + (r.kind == XML_VALUE_TEXT ? "empty" : "0");
}

std::string attribute_names(const XmlValueRule& r) {
    // A numbered rule is shown as its range of names: numbered 4 gives "name1 .. name4".
    return r.numbered ? std::string(r.name) + "1 .. " + r.name + std::to_string(r.numbered) : std::string(r.name);
}

// Markdown for an attribute's hover: names, meaning, whether needed, and the pool, range or words
// it accepts.
std::string attribute_text(const XmlValueRule& r) {
    std::string s = "**" + attribute_names(r) + "**";
    if (r.meaning) s += ": " + std::string(r.meaning);
    s += "\n\n" + need_of(r);
    if (r.handle != XML_POOL_NONE) s += "; names a " + std::string(index_pool_name(r.handle)) + " by its number";
    if (r.range) s += "; " + std::to_string(r.range->low) + ".." + std::to_string(r.range->high);
    if (r.words) {
        s += "; one of";
        for (const char* w : r.words->words) s += std::string(" `") + w + "`";
    }
    return s;
}

std::string element_text(const std::string& name, const XmlElementRule& rule) {
    std::string s = "**" + name + "**";
    if (rule.summary) s += ": " + std::string(rule.summary);
    if (!rule.attributes.empty()) {
        s += "\n\nattributes:";
        for (const XmlValueRule& r : rule.attributes) s += " `" + attribute_names(r) + "`";
    }
    return s;
}

// ---- records ----------------------------------------------------------------

int32_t line_of(const LspDocument& doc, size_t offset) {
    // One-based line number, as shown in labels and titles.
    return int32_t(lsp_position(doc.text, doc.lines, offset).line) + 1;
}

// "6 — sunset", or "6 — Variable, line 40" without a name.
std::string record_label(const LspDocument& doc, const IndexRecord& r) {
    return std::to_string(r.position) + " — " +
           (r.name.empty() ? std::string(index_pool_name(r.pool)) + ", line " + std::to_string(line_of(doc, r.begin))
                           : r.name);
}

std::string record_title(const IndexRecord& r) {
    return std::string(index_pool_name(r.pool)) + " " + std::to_string(r.position);
}

// The record whose element holds `offset`.
const IndexRecord* record_at(const DocumentIndex& index, size_t offset) {
    // Requires `index.records` ordered by `begin`: the last record starting at or before the
    // offset is found by binary search, and it holds the offset only if the offset is before its
    // `end`.
    const auto after = std::upper_bound(index.records.begin(), index.records.end(), offset,
                                        [](size_t at, const IndexRecord& r) { return at < r.begin; });
    if (after == index.records.begin()) return nullptr;
    const IndexRecord& r = *std::prev(after);
    return offset < r.end ? &r : nullptr;
}

// The record's start tag's name, where a definition or declaration points.
size_t record_name_end(const LspDocument& doc, const IndexRecord& r) {
    size_t end;
    // The name is read from just past the record's "<".
    name_at(doc.text, r.begin + 1, &end);
    return end;
}

Json handle_items(const LspDocument& doc, const DocumentIndex& index, XmlPool pool, size_t begin, size_t end) {
    Json items = json_array();
    const auto item = [&](const std::string& number, const std::string& label, const std::string& detail) {
        Json it = json_object();
        json_set(&it, "label", json_string(label));
        json_set(&it, "kind", json_number(ITEM_REFERENCE));
        json_set(&it, "detail", json_string(detail));
        json_set(&it, "filterText", json_string(number));
        std::string sort = number;
        // sortText is the number zero-padded to 8 digits so numbers sort numerically: "9" becomes
        // "00000009" and sorts before "10", and the 0 item sorts first.
        sort.insert(0, 8 - std::min<size_t>(8, sort.size()), '0');
        json_set(&it, "sortText", json_string(sort));
        Json edit = json_object();
        json_set(&edit, "range", range_json(doc, begin, end));
        json_set(&edit, "newText", json_string(number));
        json_set(&it, "textEdit", std::move(edit));
        json_push(&items, std::move(it));
    };
    for (uint32_t k : index.by_pool[pool]) {
        const IndexRecord& r = index.records[k];
        item(std::to_string(r.position), record_label(doc, r),
             std::string(index_pool_name(pool)) + " at line " + std::to_string(line_of(doc, r.begin)));
    }
    item("0", "0 — none", "names no " + std::string(index_pool_name(pool)));
    return items;
}

Json value_items(const LspDocument& doc, const XmlValueRule& rule, size_t begin, size_t end) {
    Json items = json_array();
    const auto item = [&](const std::string& value, const std::string& detail) {
        Json it = json_object();
        json_set(&it, "label", json_string(value));
        json_set(&it, "kind", json_number(ITEM_VALUE));
        if (!detail.empty()) json_set(&it, "detail", json_string(detail));
        Json edit = json_object();
        json_set(&edit, "range", range_json(doc, begin, end));
        json_set(&edit, "newText", json_string(value));
        json_set(&it, "textEdit", std::move(edit));
        json_push(&items, std::move(it));
    };
    if (rule.words)
        for (const char* w : rule.words->words) item(w, rule.meaning ? rule.meaning : "");
    // Numbers are listed only when the span is under 64: a range 0..63 offers all 64 values, 0..64
    // offers none.
    if (rule.range && rule.range->high - rule.range->low < RANGE_COMPLETION_MAX)
        for (int32_t v = rule.range->low; v <= rule.range->high; ++v)
            item(std::to_string(v), rule.range->label ? rule.range->label : "");
    return items;
}

Json element_items(const LspDocument& doc, const std::vector<std::string>& path, size_t begin, size_t end,
                   bool after_lt) {
    Json items = json_array();
    for (const Offered& o : child_names(path)) {
        Json it = json_object();
        json_set(&it, "label", json_string(o.name));
        // Root and section names show as modules, deeper elements as classes.
        json_set(&it, "kind", json_number(path.size() <= 1 ? ITEM_MODULE : ITEM_CLASS));
        if (o.rule && o.rule->summary) json_set(&it, "detail", json_string(o.rule->summary));
        Json edit = json_object();
        json_set(&edit, "range", range_json(doc, begin, end));
        // Typed after "<", only the name is inserted; in element text the item brings its own "<",
        // and filterText matches so the typed word still filters.
        json_set(&edit, "newText", json_string(after_lt ? o.name : "<" + o.name));
        json_set(&it, "textEdit", std::move(edit));
        json_set(&it, "filterText", json_string(after_lt ? o.name : "<" + o.name));
        json_push(&items, std::move(it));
    }
    return items;
}

Json attribute_items(const LspDocument& doc, const Tag& tag, const XmlElementRule* rule, size_t begin, size_t end,
                     bool snippets) {
    Json items = json_array();
    if (!rule) return items;
    // The attribute whose name the cursor is in does not count as present, so a name being retyped
    // is still offered.
    const auto present = [&](const std::string& name) {
        for (const TagAttribute& a : tag.attributes)
            if (a.name == name && !(begin >= a.name_begin && begin <= a.name_end)) return true;
        return false;
    };
    for (const XmlValueRule& r : rule->attributes) {
        const uint32_t count = r.numbered ? r.numbered : 1;
        for (uint32_t n = 1; n <= count; ++n) {
            const std::string name = r.numbered ? r.name + std::to_string(n) : r.name;
            if (present(name)) continue;
            Json it = json_object();
            json_set(&it, "label", json_string(name));
            json_set(&it, "kind", json_number(ITEM_PROPERTY));
            json_set(&it, "detail", json_string(need_of(r)));
            if (r.meaning) json_set(&it, "documentation", json_string(r.meaning));
            // Needed ones first, in the table's order.
            const int rank = r.need == XML_NEEDED ? 0 : r.need == XML_NEEDED_WHEN ? 1 : 2;
            char sort[32];
            // Sort key is rank, the rule's index in its table in four digits, and the number in
            // three: a needed attribute from the third rule, name 2, gives "00002002".
            std::snprintf(sort, sizeof sort, "%d%04zu%03u", rank, size_t(&r - rule->attributes.data()), n);
            json_set(&it, "sortText", json_string(sort));
            json_set(&it, "filterText", json_string(name));
            Json edit = json_object();
            json_set(&edit, "range", range_json(doc, begin, end));
            json_set(&edit, "newText",
                     json_string(name + (snippets ? "=\"${1:" + default_of(r) + "}\"" : "=\"" + default_of(r) + "\"")));
            json_set(&it, "textEdit", std::move(edit));
            if (snippets) json_set(&it, "insertTextFormat", json_number(INSERT_SNIPPET));
            json_push(&items, std::move(it));
        }
    }
    return items;
}

std::string handle_hover(const LspDocument& doc, const DocumentIndex& index, const IndexHandle& h) {
    const std::string kind = index_pool_name(h.pool);
    std::string s;
    // Three cases: the handle names a record, it is 0 and names nothing, or it names no record,
    // shown with how many records the pool has.
    if (h.record >= 0) {
        const IndexRecord& r = index.records[size_t(h.record)];
        s = "**" + kind + " " + std::to_string(r.position) + "**" + (r.name.empty() ? "" : " — " + r.name) +
            "\n\nline " + std::to_string(line_of(doc, r.begin));
    } else if (h.value == 0) {
        s = "**0**: names no " + kind;
    } else {
        s = "**" + kind + " " + std::to_string(h.value) + "**: no such record (the document has " +
            std::to_string(index.by_pool[h.pool].size()) + ")";
    }
    if (h.rule && h.rule->meaning) s += "\n\n" + (h.attribute.empty() ? std::string("text") : h.attribute) + ": " + h.rule->meaning;
    return s;
}

// Builds a refactor action whose edit replaces ranges of this document only; with null patches it
// carries no edit, and a non-empty `disabled` adds the reason the editor shows for not applying
// it.
Json action(const LspDocument& doc, const std::string& title, const std::vector<TextPatch>* patches,
            const std::string& disabled = "") {
    Json a = json_object();
    json_set(&a, "title", json_string(title));
    json_set(&a, "kind", json_string("refactor.rewrite"));
    if (!disabled.empty()) {
        Json reason = json_object();
        json_set(&reason, "reason", json_string(disabled));
        json_set(&a, "disabled", std::move(reason));
    }
    if (patches) {
        Json edits = json_array();
        for (const TextPatch& p : *patches) {
            Json e = json_object();
            // Patch offsets index the document text and are turned into line and character ranges
            // here.
            json_set(&e, "range", range_json(doc, p.offset, p.offset + p.length));
            json_set(&e, "newText", json_string(p.text));
            json_push(&edits, std::move(e));
        }
        Json changes = json_object();
        json_set(&changes, doc.uri, std::move(edits));
        Json edit = json_object();
        json_set(&edit, "changes", std::move(changes));
        json_set(&a, "edit", std::move(edit));
    }
    return a;
}

std::string handles_count(size_t n) { return std::to_string(n) + (n == 1 ? " handle" : " handles"); }

// "lines 10, 20 and 31" of the handles (indices into the index's).
std::string places_of(const DocumentIndex& index, const std::vector<size_t>& handles) {
    std::string s = handles.size() == 1 ? "line " : "lines ";
    for (size_t k = 0; k < handles.size() && k < TITLE_PLACES_MAX; ++k) {
        if (k) s += k + 1 == handles.size() ? " and " : ", ";
        s += std::to_string(index.handles[handles[k]].line);
    }
    if (handles.size() > TITLE_PLACES_MAX) s += " and " + std::to_string(handles.size() - TITLE_PLACES_MAX) + " more";
    return s;
}

// A new element of a pool: its needed attributes at their defaults.
std::string new_element(XmlPool pool) {
    // Requires DOCUMENT_ELEMENTS to be indexed by pool value. Only needed, unnumbered attributes
    // are written, each at its default, in a self-closing element.
    const XmlElementRule& rule = *DOCUMENT_ELEMENTS[pool].rules;
    std::string s = "<" + std::string(DOCUMENT_ELEMENTS[pool].name);
    for (const XmlValueRule& r : rule.attributes)
        if (r.need == XML_NEEDED && !r.numbered) s += " " + std::string(r.name) + "=\"" + default_of(r) + "\"";
    return s + "/>";
}

}  // namespace

const DocumentIndex& lsp_index(LspDocument* doc) {
    // Built once, on first use, from the text up to check_text_end, and kept in `doc->index` until
    // that is cleared.
    if (!doc->index) doc->index = document_index(doc->text.substr(0, check_text_end(doc->text)));
    return *doc->index;
}

Json lsp_diagnostics_json(const LspDocument& doc, const std::vector<CheckDiagnostic>& diagnostics) {
    const CheckLines lines(doc.text);
    Json out = json_array();
    for (const CheckDiagnostic& d : diagnostics) {
        size_t begin = 0, end = 0;
        if (d.line > 0 && size_t(d.line) <= lines.starts.size()) {
            begin = lines.starts[size_t(d.line) - 1];
            // Columns count characters, not bytes, and stop at the line's end: column 3 steps over
            // two characters, whatever their byte length.
            for (int32_t c = 1; c < d.column && begin < doc.text.size() && doc.text[begin] != '\n'; ++c)
                begin += char_bytes(doc.text, begin);
            end = token_end(doc.text, begin);
        }
        Json j = json_object();
        json_set(&j, "range", range_json(doc, begin, end));
        json_set(&j, "severity", json_number(d.error ? SEVERITY_ERROR : SEVERITY_WARNING));
        json_set(&j, "source", json_string("tavtool"));
        json_set(&j, "message", json_string(d.message));
        json_push(&out, std::move(j));
    }
    return out;
}

// The context decides the answer: nothing in a comment, element names in a tag's name, values or
// handles in an attribute value, attribute names elsewhere in a tag, and handles or child elements
// in element text.
Json lsp_completion(LspDocument* doc, LspPosition at, bool snippets) {
    const std::string& text = doc->text;
    const size_t cursor = lsp_offset(text, doc->lines, at);
    const Context c = context_at(text, cursor);
    if (c.in_comment) return json_array();
    const std::vector<std::string> path = names_of(c.open);
    const DocumentIndex& index = lsp_index(doc);
    if (c.in_tag) {
        const Tag& t = c.tag;
        if (t.part == TAG_NAME) return element_items(*doc, path, t.name_begin, cursor, true);
        std::vector<std::string> own = path;
        own.push_back(t.name);
        const XmlElementRule* rule = rules_of_path(own);
        if (t.part == TAG_VALUE) {
            const TagAttribute& a = t.attributes[size_t(t.attribute)];
            const XmlValueRule* r = attribute_rule(rule, a.name);
            XmlPool pool = r ? r->handle : XML_POOL_NONE;
            // The index knows the pool a type picks.
            if (const IndexHandle* h = index_handle_at(index, cursor); h && h->text_begin == a.value_begin) pool = h->pool;
            if (pool != XML_POOL_NONE) return handle_items(*doc, index, pool, a.value_begin, a.value_end);
            return r ? value_items(*doc, *r, a.value_begin, a.value_end) : json_array();
        }
        // In an attribute's name the whole typed name up to the cursor is replaced; between
        // attributes the item is inserted at the cursor.
        size_t begin = cursor;
        if (t.part == TAG_ATTRIBUTE_NAME) begin = t.attributes[size_t(t.attribute)].name_begin;
        return attribute_items(*doc, t, rule, begin, cursor, snippets);
    }
    // In an element's text: a handle there, or a child element.
    const XmlElementRule* rule = rules_of_path(path);
    if (rule && rule->text.handle != XML_POOL_NONE) {
        const IndexHandle* h = index_handle_at(index, cursor);
        // A text handle under the cursor can name another pool than the rule's; the digits on both
        // sides of the cursor are replaced, so "1|2" swaps "12" whole.
        const XmlPool pool = h && h->attribute.empty() ? h->pool : rule->text.handle;
        size_t begin = cursor, end = cursor;
        while (begin > 0 && std::isdigit(static_cast<unsigned char>(text[begin - 1]))) --begin;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        return handle_items(*doc, index, pool, begin, end);
    }
    // The word before the cursor is replaced by the chosen element, whose text starts with "<".
    size_t begin = cursor;
    while (begin > 0 && name_char(text[begin - 1])) --begin;
    return element_items(*doc, path, begin, cursor, false);
}

Json lsp_hover(LspDocument* doc, LspPosition at) {
    const size_t offset = lsp_offset(doc->text, doc->lines, at);
    const DocumentIndex& index = lsp_index(doc);
    std::string text;
    size_t begin = offset, end = offset;
    // A handle under the cursor is answered first; only otherwise is the start tag around the
    // cursor read for element or attribute help.
    if (const IndexHandle* h = index_handle_at(index, offset)) {
        text = handle_hover(*doc, index, *h);
        begin = h->begin;
        end = std::max(h->end, h->begin);
    } else {
        const Context c = context_at(doc->text, offset);
        if (!c.in_tag) {
            // In a start tag the cursor is inside it: read it whole.
            return json_null();
        }
        std::vector<std::string> path = names_of(c.open);
        path.push_back(c.tag.name);
        const Tag t = read_tag(doc->text, c.tag.begin, offset);
        const XmlElementRule* rule = rules_of_path(path);
        if (!rule) return json_null();
        if (t.part == TAG_NAME) {
            text = element_text(t.name, *rule);
            // A record's own tag: its number, and how many handles name it.
            if (const IndexRecord* r = record_at(index, t.begin); r && r->begin == t.begin) {
                // The count is of the handles that name this record, the same set references
                // reports.
                const size_t named = index_references(index, int32_t(r - index.records.data())).size();
                text = "**" + record_title(*r) + "**" + (r->name.empty() ? "" : " — " + r->name) + "; " +
                       handles_count(named) + (named == 1 ? " names it" : " name it") + "\n\n" + text;
            }
            begin = t.name_begin;
            end = t.name_end;
        } else if (t.attribute >= 0) {
            const TagAttribute& a = t.attributes[size_t(t.attribute)];
            const XmlValueRule* r = attribute_rule(rule, a.name);
            if (!r) return json_null();
            text = attribute_text(*r);
            begin = t.part == TAG_VALUE ? a.value_begin : a.name_begin;
            end = t.part == TAG_VALUE ? a.value_end : a.name_end;
        } else {
            return json_null();
        }
    }
    Json h = json_object();
    json_set(&h, "contents", markdown(text));
    json_set(&h, "range", range_json(*doc, begin, end));
    return h;
}

Json lsp_inlay_hints(LspDocument* doc, LspRange range) {
    const DocumentIndex& index = lsp_index(doc);
    const size_t from = lsp_offset(doc->text, doc->lines, range.start);
    const size_t to = lsp_offset(doc->text, doc->lines, range.end);
    Json out = json_array();
    const auto first = std::lower_bound(index.handles.begin(), index.handles.end(), from,
                                        [](const IndexHandle& h, size_t at) { return h.begin < at; });
    // Requires handles ordered by `begin`: the search starts at the first handle beginning at or
    // after the range's start and stops past its end.
    for (auto it = first; it != index.handles.end() && it->begin <= to; ++it) {
        const IndexHandle& h = *it;
        // Handles of value 0 and empty ones get no hint.
        if (h.value == 0 || h.end == h.begin) continue;
        std::string label;
        if (h.record >= 0) {
            const IndexRecord& r = index.records[size_t(h.record)];
            // A named record shows its name after the handle, an unnamed one its pool's name, and
            // a handle naming no record "no <pool> <value>".
            label = r.name.empty() ? index_pool_name(h.pool) : r.name;
        } else {
            label = "no " + std::string(index_pool_name(h.pool)) + " " + std::to_string(h.value);
        }
        Json hint = json_object();
        json_set(&hint, "position", position_json(lsp_position(doc->text, doc->lines, h.end)));
        json_set(&hint, "label", json_string(label));
        json_set(&hint, "paddingLeft", json_bool(true));
        json_push(&out, std::move(hint));
    }
    return out;
}

Json lsp_definition(LspDocument* doc, LspPosition at) {
    const DocumentIndex& index = lsp_index(doc);
    const IndexHandle* h = index_handle_at(index, lsp_offset(doc->text, doc->lines, at));
    // A handle that names no record, or no handle at the cursor, gives null.
    if (!h || h->record < 0) return json_null();
    const IndexRecord& r = index.records[size_t(h->record)];
    // The whole element of the record is the definition's range.
    return location_json(*doc, r.begin, r.end);
}

Json lsp_references(LspDocument* doc, LspPosition at, bool include_declaration) {
    const DocumentIndex& index = lsp_index(doc);
    const size_t offset = lsp_offset(doc->text, doc->lines, at);
    int32_t record = -1;
    // A handle under the cursor gives the record it names, which may be -1 and so null; otherwise
    // the record whose element holds the cursor is used.
    if (const IndexHandle* h = index_handle_at(index, offset)) record = h->record;
    else if (const IndexRecord* r = record_at(index, offset)) record = int32_t(r - index.records.data());
    if (record < 0) return json_null();
    Json out = json_array();
    const IndexRecord& r = index.records[size_t(record)];
    // The declaration is the record's start tag name, from just after "<".
    if (include_declaration) json_push(&out, location_json(*doc, r.begin + 1, record_name_end(*doc, r)));
    for (size_t k : index_references(index, record))
        json_push(&out, location_json(*doc, index.handles[k].begin, index.handles[k].end));
    return out;
}

Json lsp_document_symbols(LspDocument* doc) {
    const std::string text = doc->text.substr(0, check_text_end(doc->text));
    // The text is parsed again because symbols follow the element tree, which the index does not
    // keep.
    const ParsedDocument parsed(text);
    const DocumentIndex& index = lsp_index(doc);
    const auto begin_of = [&](const XmlNode* node) {
        const auto place = parsed.places.find(node);
        // A node with no recorded place starts at offset 0.
        return place == parsed.places.end() ? 0 : place->second.element;
    };
    const auto symbol = [&](const XmlNode* node, std::string name, int kind, std::string detail, Json children) {
        const auto place = parsed.places.find(node);
        const size_t begin = begin_of(node);
        // An element never closed, marked SIZE_MAX, runs to the end of the text.
        const size_t end = place == parsed.places.end() || place->second.end == SIZE_MAX ? text.size() : place->second.end;
        const size_t name_end = std::min(end, begin + 1 + std::strlen(node_name(node)));
        Json s = json_object();
        json_set(&s, "name", json_string(name.empty() ? "(no name)" : std::move(name)));
        if (!detail.empty()) json_set(&s, "detail", json_string(std::move(detail)));
        json_set(&s, "kind", json_number(kind));
        json_set(&s, "range", range_json(*doc, begin, end));
        json_set(&s, "selectionRange", range_json(*doc, std::min(begin + 1, name_end), name_end));
        json_set(&s, "children", std::move(children));
        return s;
    };
    const auto kind_of = [](XmlPool pool) {
        switch (pool) {
            case XML_POOL_VARIABLE: return SYMBOL_VARIABLE;
            case XML_POOL_MATERIAL: return SYMBOL_STRUCT;
            case XML_POOL_SCENE: return SYMBOL_CLASS;
            case XML_POOL_MODEL: case XML_POOL_GENMESH: case XML_POOL_LIGHT: return SYMBOL_OBJECT;
            default: return SYMBOL_FILE;
        }
    };
    // What a clip shows: the first record one of its own attributes names.
    const auto clip_detail = [&](const XmlNode* clip) {
        const size_t begin = begin_of(clip);
        auto it = std::lower_bound(index.handles.begin(), index.handles.end(), begin,
                                   [](const IndexHandle& h, size_t at) { return h.begin < at; });
        // Requires handles ordered by `begin`; the handles whose element starts where the clip
        // starts are the clip's own, and the first that names a record gives the detail.
        for (; it != index.handles.end() && it->element_begin == begin; ++it)
            if (it->record >= 0) {
                const IndexRecord& named = index.records[size_t(it->record)];
                return record_title(named) + (named.name.empty() ? "" : " — " + named.name);
            }
        return std::string();
    };
    Json out = json_array();
    const XmlNode* root = parsed.tree->first_child;
    if (!root) return out;
    // Symbols nest as sections, then their elements; an element that is a record is a leaf titled
    // with its number, and a track element lists its clips as children numbered from 1.
    for (const XmlNode* section = root->first_child; section; section = section->next) {
        Json elements = json_array();
        for (const XmlNode* e = section->first_child; e; e = e->next) {
            const IndexRecord* r = record_at(index, begin_of(e));
            if (r && r->begin == begin_of(e)) {
                json_push(&elements, symbol(e, record_title(*r) + (r->name.empty() ? "" : " — " + r->name),
                                            kind_of(r->pool), "", json_array()));
                continue;
            }
            Json clips = json_array();
            const DocumentElementRow* row = document_element_row(node_name(e));
            if (row && row->rules == &TRACK_RULES) {
                uint32_t n = 0;
                for (const XmlNode* clip = e->first_child; clip; clip = clip->next)
                    json_push(&clips, symbol(clip, std::string(node_name(clip)) + " " + std::to_string(++n),
                                             SYMBOL_FUNCTION, clip_detail(clip), json_array()));
            }
            json_push(&elements, symbol(e, node_name(e), SYMBOL_EVENT, "", std::move(clips)));
        }
        json_push(&out, symbol(section, node_name(section), SYMBOL_NAMESPACE, "", std::move(elements)));
    }
    return out;
}

// Actions are offered for the record at the range's start: move up and down, insert before and
// duplicate, and delete. For record 3 of 5, move up makes it 2, move down 4, insert puts a new one
// at 3 and the duplicate becomes 4.
Json lsp_code_actions(LspDocument* doc, LspRange range) {
    const DocumentIndex& index = lsp_index(doc);
    const std::string text = doc->text.substr(0, check_text_end(doc->text));
    Json out = json_array();
    const IndexRecord* r = record_at(index, lsp_offset(doc->text, doc->lines, range.start));
    if (!r) return out;
    const std::string title = record_title(*r);
    const std::string kind = index_pool_name(r->pool);
    const uint32_t count = uint32_t(index.by_pool[r->pool].size());
    const auto offer = [&](RenumberRequest request, const std::string& what) {
        const RenumberResult result = renumber(text, index, request);
        // A request renumber refuses is left out of the list.
        if (!result.error.empty()) return;
        const size_t moved = result.changed.size();
        // The count in the title is every handle given a new number.
        json_push(&out, action(*doc, what + " (" + handles_count(moved) + " renumbered)", &result.patches));
    };
    if (r->position > 1)
        offer({RENUMBER_MOVE, r->pool, r->position, r->position - 1, ""},
              "Move " + title + " up (it becomes " + kind + " " + std::to_string(r->position - 1) + ")");
    if (r->position < count)
        offer({RENUMBER_MOVE, r->pool, r->position, r->position + 1, ""},
              "Move " + title + " down (it becomes " + kind + " " + std::to_string(r->position + 1) + ")");
    // Insert and duplicate both add a record, so they are offered only while the pool is below
    // POOL_CAPACITY.
    if (count < POOL_CAPACITY) {
        offer({RENUMBER_INSERT, r->pool, r->position, 0, new_element(r->pool)},
              "Insert a new " + kind + " before " + title);
        // The duplicate is the record's own text inserted at the next position, so the copy comes
        // after it and handles naming later records move up by one.
        offer({RENUMBER_INSERT, r->pool, r->position + 1, 0, text.substr(r->begin, r->end - r->begin)},
              "Duplicate " + title + " (the copy becomes " + kind + " " + std::to_string(r->position + 1) + ")");
    }
    const RenumberResult deletion = renumber(text, index, {RENUMBER_DELETE, r->pool, r->position, 0, ""});
    if (deletion.error.empty()) {
        // With no handle naming the record, deletion is offered as it is; otherwise a disabled
        // action gives the places, and a separate "anyway" action carries the patches that set
        // those handles to 0.
        if (deletion.dangling.empty()) {
            json_push(&out, action(*doc, "Delete " + title + " (" + handles_count(deletion.changed.size()) + " renumbered)",
                                   &deletion.patches));
        } else {
            const std::string where = places_of(index, deletion.dangling);
            const std::string named = handles_count(deletion.dangling.size()) + " name it (" + where + ")";
            json_push(&out, action(*doc, "Delete " + title + ": " + named, nullptr,
                                   named + ": they would name nothing; use the action that sets them to 0"));
            json_push(&out, action(*doc, "Delete " + title + " anyway (" + handles_count(deletion.dangling.size()) +
                                             " at " + where + " set to 0)",
                                   &deletion.patches));
        }
    }
    return out;
}
