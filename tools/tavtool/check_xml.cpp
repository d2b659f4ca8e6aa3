// The position-recording scan of `tavtool check`: the player's XML state
// machine step for step (see storage/xml.cpp), building the same tree with
// the place of every element, attribute and text, and noting where the
// forgiving parser reads the text differently from how it looks: "/>" in a
// comment, a text or a value, values without double quotes, white space in an
// attribute name, end tags that close another element than they name,
// elements never closed, and entities the player does not decode.
#include "check_xml.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// The scan's states. CONTENT is text between tags; TAG_OPEN follows a '<'; TAG_NAME and ATTR_NAME
// run while a name is read; IN_TAG waits between attributes; AFTER_EQUALS waits for a value's
// opening quote; ATTR_VALUE runs to the closing quote; SKIP passes over an end tag or a "<?"
// declaration up to '>'; COMMENT runs to "-->".
enum ScanState { CONTENT, TAG_OPEN, TAG_NAME, IN_TAG, ATTR_NAME, AFTER_EQUALS, ATTR_VALUE, SKIP, COMMENT };

// How the element `cur` was left. This decides whether the next start tag nests inside `cur`
// (OPEN) or becomes its next sibling (either closed value).
constexpr int OPEN = 0;
constexpr int CLOSED_BY_END_TAG = 1;
constexpr int CLOSED_EMPTY = 2;

// The six white-space bytes of the C locale, compared byte by byte, so a byte above 127 never
// counts as space.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The only elements whose text the player decodes "&lt;" and "&gt;" in.
bool is_shader_element(const CheckNode* node) {
    return node->name == "vertex_shader" || node->name == "fragment_shader";
}

// Shared by the whole scan: the source it reads, its line table for turning offsets into places,
// and the list that collects every diagnostic.
struct Scanner {
    const std::string& text;
    CheckLines lines;
    std::vector<CheckDiagnostic>* out;
    // Only the first end tag that closes the wrong element is reported, because every later end
    // tag is then shifted by one. Once it is set, the end-of-text "never closed" report is also
    // dropped.
    bool end_tag_reported = false;
    // SIZE_MAX means no comment was cut short; check_dropped_text compares its begin offset with
    // this value.
    size_t broken_comment_rest = SIZE_MAX;   // where a comment cut short by "/>" goes on as text

    Scanner(const std::string& source, std::vector<CheckDiagnostic>* diagnostics)
        : text(source), lines(source), out(diagnostics) {}

    // Each diagnostic gets its line and column from the byte offset here, at the moment it is
    // reported.
    void report(size_t offset, bool error, std::string message) {
        CheckDiagnostic d{0, 0, error, std::move(message)};
        lines.locate(offset, &d.line, &d.column);
        out->push_back(std::move(d));
    }

    // Entities in raw text: the player decodes none, except "&lt;" and "&gt;"
    // in shader text. Comments inside the range are not looked at.
    // Text the player drops: around child elements. Comments and
    // declarations in it are not text.
    void check_dropped_text(size_t begin, size_t end) {
        if (begin == broken_comment_rest) return;   // already reported with its "/>"
        for (size_t i = begin; i < end; ++i) {
            // A byte-order mark counts only at offset 0. Setting i to 2 makes the loop's ++ resume
            // at byte 3.
            if (i == 0 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
                i = 2;   // a byte-order mark is no text
            } else if (text.compare(i, 4, "<!--") == 0) {
                const size_t close = text.find("-->", i + 4);
                if (close == std::string::npos || close >= end) return;
                i = close + 2;
            } else if (text.compare(i, 2, "<!") == 0 || text.compare(i, 2, "<?") == 0) {
                const size_t close = text.find('>', i + 2);
                if (close == std::string::npos || close >= end) return;
                i = close;
            } else if (!is_space(text[i])) {
                size_t stop = i;
                while (stop < end && text[stop] != '<' && text[stop] != '\n') ++stop;
                std::string shown = text.substr(i, std::min<size_t>(stop - i, 24));
                while (!shown.empty() && is_space(shown.back())) shown.pop_back();
                report(i, false, "text '" + shown + (stop - i > 24 ? "...'" : "'") +
                                     " beside child elements is ignored (only an element without children has text)");
                return;
            }
        }
    }

    // An entity here is '&', then 1 to 10 letters, digits or '#', then ';'. For "&amp;", j stops
    // at the ';' four bytes on, and "&amp;" is reported. A bare "&;" or an '&' with no ';' before
    // the range ends is passed over.
    void check_entities(size_t begin, size_t end, bool shader, const std::string& where) {
        for (size_t i = begin; i < end; ++i) {
            if (text.compare(i, 4, "<!--") == 0) {
                const size_t close = text.find("-->", i + 4);
                if (close == std::string::npos || close >= end) return;
                i = close + 2;
                continue;
            }
            if (text[i] != '&') continue;
            size_t j = i + 1;
            while (j < end && j - i <= 10 && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '#')) ++j;
            if (j == i + 1 || j >= end || text[j] != ';') continue;
            const std::string entity = text.substr(i, j + 1 - i);
            // In shader text only these two are decoded, so only they go unreported.
            if (shader && (entity == "&lt;" || entity == "&gt;")) continue;
            report(i, true, "entity '" + entity + "' is not decoded" + where + ": it stays as written");
        }
    }
};

// Every node starts without a name or text and with zero positions. set_name and the start tag's
// locate fill them in later.
std::unique_ptr<CheckNode> new_node(CheckNode* parent) {
    auto node = std::make_unique<CheckNode>();
    node->has_name = false;
    node->has_text = false;
    node->line = node->column = node->text_line = node->text_column = 0;
    node->parent = parent;
    return node;
}

// Mirrors open_element of the player: inside cur while it is open, after it
// once closed; the document node only ever appends.
CheckNode* open_element(CheckNode* cur, int closed) {
    // The document node (no parent) is never itself closed, so each top-level element is appended
    // at its end.
    if (!cur->parent) {
        cur->children.push_back(new_node(cur));
        return cur->children.back().get();
    }
    // A closed cur gets its new sibling directly after it. For example, parent children [A] with
    // cur = A closed become [A, B].
    if (closed != OPEN) {
        CheckNode* parent = cur->parent;
        auto& siblings = parent->children;
        auto at = std::find_if(siblings.begin(), siblings.end(),
                               [cur](const std::unique_ptr<CheckNode>& n) { return n.get() == cur; });
        auto inserted = siblings.insert(at + 1, new_node(parent));
        return inserted->get();
    }
    // The player links the new node as the first child; an open element has none yet.
    cur->children.insert(cur->children.begin(), new_node(cur));
    return cur->children.front().get();
}

// Used in messages so that a nameless element still reads as a phrase.
std::string describe(const CheckNode* node) { return node->has_name ? "'" + node->name + "'" : "an element without a name"; }

}  // namespace

// starts[k] is the byte offset where line k+1 begins: 0 for the first line, and i+1 after each
// '\n'.
CheckLines::CheckLines(const std::string& source) : text(&source) {
    starts.push_back(0);
    for (size_t i = 0; i < source.size(); ++i)
        if (source[i] == '\n') starts.push_back(i + 1);
}

void CheckLines::locate(size_t offset, int32_t* line, int32_t* column) const {
    const auto it = std::upper_bound(starts.begin(), starts.end(), offset);
    const size_t index = size_t(it - starts.begin()) - 1;
    *line = int32_t(index + 1);
    int32_t characters = 0;
    for (size_t i = starts[index]; i < offset && i < text->size(); ++i)
        if ((static_cast<unsigned char>((*text)[i]) & 0xC0) != 0x80) ++characters;
    *column = characters + 1;
}

// A null node gives null. When a name repeats, the earliest attribute wins.
const CheckAttribute* check_attribute(const CheckNode* node, const char* name) {
    if (!node) return nullptr;
    for (const CheckAttribute& a : node->attributes)
        if (a.name == name) return &a;
    return nullptr;
}

std::unique_ptr<CheckNode> check_xml_parse(const std::string& source, std::vector<CheckDiagnostic>* out) {
    auto document = new_node(nullptr);
    Scanner scan(source, out);
    // Look-ahead such as text[i+1] or text[i+2] depends on the terminating zero: a zero never
    // matches, so a later byte is read only after an earlier one matched. An embedded zero ends
    // the scan, just as it ends the player's input.
    const char* text = source.c_str();   // zero-terminated like the player's input
    CheckNode* cur = document.get();
    ScanState state = CONTENT;
    // Offset where the tag name, attribute name, value or text being read began.
    size_t start = 0;
    int closed = OPEN;
    size_t i = 0;
    // One report per attribute without a quoted value: the first stray byte after its '='.
    const CheckNode* unquoted_node = nullptr;
    size_t unquoted_index = 0;
    // An empty range gives an empty name that still counts as named.
    auto set_name = [&](size_t from, size_t to) {
        cur->has_name = true;
        cur->name.assign(text + from, to > from ? to - from : 0);
    };
    auto last_attribute = [&]() -> CheckAttribute* {
        return cur->attributes.empty() ? nullptr : &cur->attributes.back();
    };
    // Reached from every non-space byte met while still AFTER_EQUALS. The report goes at the
    // attribute's name, not at the stray byte. Example: in `a=1 b`, '1' reports 'a', and the later
    // 'b' finds the pair already set and stays quiet.
    auto report_unquoted = [&]() {
        const CheckAttribute* a = last_attribute();
        if (!a || (unquoted_node == cur && unquoted_index == cur->attributes.size())) return;
        unquoted_node = cur;
        unquoted_index = cur->attributes.size();
        out->push_back(CheckDiagnostic{a->line, a->column, true,
                                       "attribute '" + a->name + "' has no double-quoted value: it reads as missing"});
    };
    // One byte per step; only "-->" and "/>" consume more than one.
    for (;;) {
        const char c = text[i];
        if (c == '\0') break;
        switch (c) {
        // A '"' matters only after '=' or inside a value. Quotes in text, names or comments are
        // ordinary bytes.
        case '"':
            if (state == AFTER_EQUALS) {
                state = ATTR_VALUE;
                start = i + 1;
            } else if (state == ATTR_VALUE) {
                if (CheckAttribute* a = last_attribute()) {
                    a->has_value = true;
                    // The value is stored raw; entities are only reported, never decoded.
                    a->value.assign(text + start, i - start);
                    scan.lines.locate(start, &a->value_line, &a->value_column);
                    scan.check_entities(start, i, false, " in attribute values");
                }
                state = IN_TAG;
            }
            ++i;
            break;
        case '-':
            // "-->" ends only a comment; a '-' anywhere else is an ordinary byte.
            if (state == COMMENT && text[i + 1] == '-' && text[i + 2] == '>') {
                i += 3;
                state = CONTENT;
            } else {
                ++i;
            }
            break;
        case '/':
            // "/>" ends an element in every state, including comments, text and quoted values.
            // Each case gets its own message, and then the scan goes back to CONTENT with cur
            // closed.
            if (text[i + 1] == '>') {
                if (state == COMMENT) {
                    scan.report(i, true, "'/>' inside a comment ends the comment and closes an element");
                    // The bytes after this "/>" are read as text, so the dropped-text check must
                    // not report them a second time.
                    scan.broken_comment_rest = i + 2;
                } else if (state == CONTENT) {
                    scan.report(i, true, "'/>' in text is read as the end of an element");
                } else if (state == ATTR_VALUE) {
                    const CheckAttribute* a = last_attribute();
                    scan.report(i, true, "'/>' inside the value of attribute '" + (a ? a->name : std::string()) +
                                             "' ends the element");
                } else if (state == AFTER_EQUALS) {
                    report_unquoted();
                }
                // In "<a/>" the name runs from 'a' to the '/', so the name is "a".
                if (state == TAG_NAME) set_name(start, i);
                i += 2;
                state = CONTENT;
                start = i;
                closed = CLOSED_EMPTY;
            } else {
                // A lone '/' after '=' is a stray byte of an unquoted value.
                if (state == AFTER_EQUALS) report_unquoted();
                ++i;
            }
            break;
        case '<':
            // '<' acts only in text. Inside tags, values and comments it is an ordinary byte.
            if (state == CONTENT) {
                const char next = text[i + 1];
                if (next == '/') {
                    // The element this end tag closes, as the player sees it.
                    CheckNode* target = closed != OPEN ? cur->parent : cur;
                    size_t name_end = i + 2;
                    while (text[name_end] && text[name_end] != '>' && !is_space(text[name_end])) ++name_end;
                    const std::string end_name(text + i + 2, name_end - (i + 2));
                    // A closed cur means this end tag closes its parent, and text since cur ended
                    // sits among the parent's children and is dropped. An open cur has no children
                    // yet, so the text is its own.
                    if (closed != OPEN) {
                        scan.check_dropped_text(start, i);
                        if (cur->parent) cur = cur->parent;
                    } else if (i != start) {
                        cur->has_text = true;
                        cur->text.assign(text + start, i - start);
                        scan.lines.locate(start, &cur->text_line, &cur->text_column);
                        scan.check_entities(start, i, is_shader_element(cur),
                                            is_shader_element(cur) ? " in shader text (only &lt; and &gt; are)" : "");
                    }
                    if (!scan.end_tag_reported) {
                        // Null, or the document node, means no element is open for this tag.
                        if (!target || !target->parent) {
                            scan.end_tag_reported = true;
                            scan.report(i, true, "end tag '</" + end_name + ">' has no open element to close");
                        } else if (!target->has_name || target->name != end_name) {
                            scan.end_tag_reported = true;
                            scan.report(i, true, "end tag '</" + end_name + ">' closes " + describe(target) +
                                                     " (line " + std::to_string(target->line) + "): " +
                                                     describe(target) + " is not closed");
                        }
                    }
                    // SKIP runs to the tag's '>', which leaves closed as set here.
                    closed = CLOSED_BY_END_TAG;
                    state = SKIP;
                } else if (next == '?') {
                    state = SKIP;
                } else if (next == '!') {
                    // Any other "<!" keeps the scan in CONTENT, so its bytes stay part of the
                    // text.
                    if (text[i + 2] == '-' && text[i + 3] == '-') state = COMMENT;
                } else {
                    // Text before a child or between children is dropped;
                    // so is whatever follows the document's elements.
                    if (cur->parent || closed == OPEN) scan.check_dropped_text(start, i);
                    cur = open_element(cur, closed);
                    // An element's place is its '<', taken before the name is read.
                    scan.lines.locate(i, &cur->line, &cur->column);
                    state = TAG_OPEN;
                }
            }
            ++i;
            break;
        case '=':
            // The name is every byte from its first one up to '='. White space does not end it, so
            // `a b="1"` yields the name "a b", which is reported.
            if (state == ATTR_NAME) {
                CheckAttribute a;
                a.name.assign(text + start, i - start);
                a.has_value = false;
                scan.lines.locate(start, &a.line, &a.column);
                // Until a quoted value is found, the value's place is the name's place.
                a.value_line = a.line;
                a.value_column = a.column;
                const bool spaced = std::any_of(a.name.begin(), a.name.end(), is_space);
                if (spaced)
                    scan.report(start, true, "attribute name '" + a.name +
                                                 "' holds white space ('=' must follow the name directly)");
                cur->attributes.push_back(std::move(a));
                state = AFTER_EQUALS;
            } else if (state == AFTER_EQUALS) {
                report_unquoted();
            }
            ++i;
            break;
        case '>':
            // '>' ends the tag in every state but text and comment, even inside a quoted value.
            if (state != CONTENT && state != COMMENT) {
                if (state == ATTR_VALUE) {
                    const CheckAttribute* a = last_attribute();
                    scan.report(i, true, "'>' inside the value of attribute '" + (a ? a->name : std::string()) +
                                             "' ends the tag");
                } else if (state == AFTER_EQUALS) {
                    report_unquoted();
                }
                // A start tag's '>' leaves its element open. After SKIP, closed keeps
                // CLOSED_BY_END_TAG from the end tag.
                if (state == TAG_NAME) {
                    set_name(start, i);
                    closed = OPEN;
                } else if (state != SKIP) {
                    closed = OPEN;
                }
                state = CONTENT;
                start = i + 1;
            }
            ++i;
            break;
        default:
            // White space ends a tag name. In every other state it is passed over, which is how it
            // stays inside an attribute name.
            if (is_space(c)) {
                if (state == TAG_NAME) {
                    set_name(start, i);
                    state = IN_TAG;
                }
            } else if (state == TAG_OPEN) {
                state = TAG_NAME;
                start = i;
            } else if (state == IN_TAG) {
                state = ATTR_NAME;
                start = i;
            } else if (state == AFTER_EQUALS) {
                report_unquoted();
            }
            ++i;
            break;
        }
    }
    // Whatever is still open at the end was never closed.
    if (!scan.end_tag_reported) {
        // Only the innermost unclosed element is reported, found the same way an end tag finds its
        // target.
        CheckNode* open = closed != OPEN ? cur->parent : cur;
        if (open && open->parent) {
            CheckDiagnostic d{open->line, open->column, true, "element " + describe(open) + " is never closed"};
            out->push_back(std::move(d));
        }
    }
    // The tree is returned whatever was reported.
    return document;
}
