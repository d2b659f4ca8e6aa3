// The player's XML parser: one left-to-right pass of a small state machine
// that builds an XmlNode tree of raw substrings (no entity decoding, no
// validation), optionally tracing positions and risky steps for the author's
// tool, plus the "&lt;"/"&gt;" decoding for shader text, the attribute
// readers used by the document loaders and the growing-buffer formatter of the
// shader generator. Depends on the C library only.
#include "storage/xml.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The parse's helpers (copy_range, replace_string, new_node, open_element)
// are forced inline: with two instantiations of the parse (traced and
// untraced) the compiler stops inlining them by itself, and the player's
// parse of the sample got 10 % slower.

enum ParseState {
    CONTENT,       // outside tags
    TAG_OPEN,      // just after the "<" of a start tag
    TAG_NAME,
    IN_TAG,        // after the element name or a complete attribute
    ATTR_NAME,
    AFTER_EQUALS,  // waiting for the opening quote
    ATTR_VALUE,
    SKIP,          // inside an end tag or a "<?" instruction, until ">"
    COMMENT,       // until "-->"
};

// closed: whether the next element opens inside cur or after it.
constexpr int OPEN = 0;
constexpr int CLOSED_BY_END_TAG = 1;
constexpr int CLOSED_EMPTY = 2;


// Heap copy of text[start .. end). An inverted range gives an empty string
// rather than a negative length.
[[gnu::always_inline]] inline char* copy_range(const char* text, size_t start, size_t end) {
    size_t length = end > start ? end - start : 0;
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (length) std::memcpy(copy, text + start, length);
    copy[length] = '\0';
    return copy;
}

[[gnu::always_inline]] inline void replace_string(char** field, char* value) {
    std::free(*field);
    *field = value;
}

[[gnu::always_inline]] inline XmlNode* new_node() {
    XmlNode* node = static_cast<XmlNode*>(std::malloc(sizeof(XmlNode)));
    *node = XmlNode{};
    return node;
}

// White space as the C locale defines it, for every byte value.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A new element opens: inside cur while cur is open, after it once closed.
// The document node never gets siblings: elements that follow end tags
// closing the document itself become its last top-level elements. `top_last`
// remembers the last one appended that way, so that finding the end of the
// top-level list walks each element once over the whole parse, not once per
// appended element.
[[gnu::always_inline]] inline XmlNode* open_element(XmlNode* cur, int closed, XmlNode** top_last) {
    XmlNode* node = new_node();
    if (!cur->parent) {
        node->parent = cur;
        XmlNode** link = *top_last ? &(*top_last)->next : &cur->first_child;
        while (*link) link = &(*link)->next;
        *link = node;
        *top_last = node;
    } else if (closed != OPEN) {
        node->next = cur->next;
        cur->next = node;
        node->parent = cur->parent;
    } else {
        cur->first_child = node;
        node->parent = cur;
    }
    return node;
}

// Records what the traced parse meets; the untraced parse never builds one.
struct Tracer {
    XmlTrace* trace;
    const XmlNode* unquoted_node = nullptr;   // one report per attribute without a quoted value
    int32_t unquoted_attribute = -1;
    size_t comment_start = 0;

    void note(XmlTraceCode code, size_t offset, const XmlNode* node, int32_t attribute = -1, size_t end = 0) {
        trace->events.push_back(XmlTraceEvent{node, offset, end, attribute, code});
    }
    void dropped(size_t start, size_t end, const XmlNode* around) {
        if (start < end) note(XML_TRACE_DROPPED, start, around, -1, end);
    }
    // A byte after an attribute's "=" that is not its opening quote.
    void unquoted(size_t offset, const XmlNode* node) {
        const int32_t last = node->attribute_count - 1;
        if (node == unquoted_node && last == unquoted_attribute) return;
        unquoted_node = node;
        unquoted_attribute = last;
        note(XML_TRACE_UNQUOTED, offset, node, last);
    }
};

// The one parser; `Traced` adds the trace's bookkeeping and nothing else, so
// the player's parse (untraced) runs exactly the steps it always did.
template <bool Traced>
XmlNode* parse(const char* text, Tracer* tracer) {
    XmlNode* document = new_node();
    if (!text) return document;
    XmlNode* cur = document;
    ParseState state = CONTENT;
    size_t start = 0;
    int closed = OPEN;
    XmlNode* top_last = nullptr;
    size_t i = 0;
    // Look-ahead reads stop at the terminating zero: each further byte is read
    // only after the one before it matched a non-zero byte.
    for (;;) {
        const char c = text[i];
        if (c == '\0') break;
        if constexpr (Traced) {
            if (state == AFTER_EQUALS && c != '"' && c != '-' && c != '<' && !is_space(c))
                tracer->unquoted(i, cur);
        }
        switch (c) {
        case '"':
            if (state == AFTER_EQUALS) {
                state = ATTR_VALUE;
                start = i + 1;
            } else if (state == ATTR_VALUE) {
                if (cur->attribute_count > 0) {
                    replace_string(&cur->attributes[cur->attribute_count - 1].value,
                                   copy_range(text, start, i));
                    if constexpr (Traced) tracer->note(XML_TRACE_VALUE, start, cur, cur->attribute_count - 1);
                }
                state = IN_TAG;
            }
            ++i;
            break;
        case '-':
            if (state == COMMENT && text[i + 1] == '-' && text[i + 2] == '>') {
                i += 3;
                state = CONTENT;
            } else {
                ++i;
            }
            break;
        case '/':
            if (text[i + 1] == '>') {
                if constexpr (Traced) {
                    if (state == COMMENT) tracer->note(XML_TRACE_SLASH_IN_COMMENT, i, cur);
                    else if (state == CONTENT) tracer->note(XML_TRACE_SLASH_IN_TEXT, i, cur);
                    else if (state == ATTR_VALUE)
                        tracer->note(XML_TRACE_SLASH_IN_VALUE, i, cur, cur->attribute_count - 1);
                    // Inside a start tag it closes the element being opened; elsewhere
                    // the current element, when that one is still open.
                    const bool in_tag = state != CONTENT && state != COMMENT && state != SKIP;
                    if ((in_tag || closed == OPEN) && cur->parent) tracer->note(XML_TRACE_EMPTY_END, i, cur);
                }
                if (state == TAG_NAME) replace_string(&cur->name, copy_range(text, start, i));
                i += 2;
                state = CONTENT;
                start = i;
                closed = CLOSED_EMPTY;
            } else {
                ++i;
            }
            break;
        case '<':
            if (state == CONTENT) {
                const char next = text[i + 1];
                if (next == '/') {
                    if constexpr (Traced) {
                        // The element this end tag closes.
                        XmlNode* target = closed != OPEN ? cur->parent : cur;
                        if (closed != OPEN) tracer->dropped(start, i, target ? target : document);
                        tracer->note(XML_TRACE_END_TAG, i, target);
                    }
                    if (closed != OPEN) {
                        // The document node has no parent to return to.
                        if (cur->parent) cur = cur->parent;
                    } else if (i != start) {
                        replace_string(&cur->text, copy_range(text, start, i));
                        if constexpr (Traced) tracer->note(XML_TRACE_TEXT, start, cur);
                    }
                    closed = CLOSED_BY_END_TAG;
                    state = SKIP;
                } else if (next == '?') {
                    state = SKIP;
                } else if (next == '!') {
                    if (text[i + 2] == '-' && text[i + 3] == '-') {
                        state = COMMENT;
                        if constexpr (Traced) tracer->comment_start = i;
                    }
                } else {
                    if constexpr (Traced) tracer->dropped(start, i, closed != OPEN && cur->parent ? cur->parent : cur);
                    cur = open_element(cur, closed, &top_last);
                    state = TAG_OPEN;
                    if constexpr (Traced) tracer->note(XML_TRACE_ELEMENT, i, cur);
                }
            }
            ++i;
            break;
        case '=':
            if (state == ATTR_NAME) {
                const int32_t n = cur->attribute_count;
                // The array's capacity is the count rounded up to a power of
                // two: it doubles when full, so many attributes cost linear
                // copying whatever realloc can do in place.
                if (std::has_single_bit(uint32_t(n)) || n == 0) {
                    const size_t capacity = n == 0 ? 1 : size_t(n) * 2;
                    cur->attributes = static_cast<XmlAttribute*>(
                        std::realloc(cur->attributes, sizeof(XmlAttribute) * capacity));
                }
                cur->attributes[n].name = copy_range(text, start, i);
                cur->attributes[n].value = nullptr;
                cur->attribute_count = n + 1;
                state = AFTER_EQUALS;
                if constexpr (Traced) tracer->note(XML_TRACE_ATTRIBUTE, start, cur, n);
            }
            ++i;
            break;
        case '>':
            if (state != CONTENT && state != COMMENT) {
                if constexpr (Traced) {
                    if (state == ATTR_VALUE) tracer->note(XML_TRACE_GT_IN_VALUE, i, cur, cur->attribute_count - 1);
                }
                if (state == TAG_NAME) {
                    replace_string(&cur->name, copy_range(text, start, i));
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
            if (is_space(c)) {
                if (state == TAG_NAME) {
                    replace_string(&cur->name, copy_range(text, start, i));
                    state = IN_TAG;
                } else if constexpr (Traced) {
                    if (state == TAG_OPEN && text[i - 1] == '<') tracer->note(XML_TRACE_SPACE_AFTER_LT, i, cur);
                }
            } else if (state == TAG_OPEN) {
                state = TAG_NAME;
                start = i;
            } else if (state == IN_TAG) {
                state = ATTR_NAME;
                start = i;
            }
            ++i;
            break;
        }
    }
    if constexpr (Traced) {
        // What the end of the text leaves open.
        XmlNode* open = closed != OPEN ? cur->parent : cur;
        if (state == COMMENT) tracer->note(XML_TRACE_OPEN_COMMENT, tracer->comment_start, cur);
        if (open && open->parent) tracer->note(XML_TRACE_UNCLOSED, i, open);
        else if (state == CONTENT) tracer->dropped(start, i, document);
    }
    return document;
}

}  // namespace

XmlNode* xml_parse(const char* text, XmlTrace* trace) {
    if (!trace) return parse<false>(text, nullptr);
    Tracer tracer{trace};
    return parse<true>(text, &tracer);
}

const char* xml_attribute(const XmlNode* node, const char* name) {
    if (!node || !name) return nullptr;
    for (int32_t i = 0; i < node->attribute_count; ++i) {
        if (std::strcmp(node->attributes[i].name, name) == 0) return node->attributes[i].value;
    }
    return nullptr;
}

void xml_free(XmlNode* node) {
    if (!node) return;
    // An explicit stack instead of recursion: nesting depth is up to the document.
    std::vector<XmlNode*> pending{node};
    while (!pending.empty()) {
        XmlNode* n = pending.back();
        pending.pop_back();
        for (XmlNode* child = n->first_child; child; child = child->next) pending.push_back(child);
        std::free(n->name);
        std::free(n->text);
        for (int32_t i = 0; i < n->attribute_count; ++i) {
            std::free(n->attributes[i].name);
            std::free(n->attributes[i].value);
        }
        std::free(n->attributes);
        std::free(n);
    }
}

void xml_unescape(char* text) {
    if (!text) return;
    const size_t length = std::strlen(text);
    char* result = static_cast<char*>(std::malloc(length + 1));
    size_t out = 0;
    for (size_t i = 0; i < length;) {
        if (std::strncmp(text + i, "&lt;", 4) == 0) {
            result[out++] = '<';
            i += 4;
        } else if (std::strncmp(text + i, "&gt;", 4) == 0) {
            result[out++] = '>';
            i += 4;
        } else {
            result[out++] = text[i++];
        }
    }
    result[out] = '\0';
    std::memcpy(text, result, out + 1);
    std::free(result);
}

int32_t xml_attr_int(const XmlNode* node, const char* name) {
    const char* value = xml_attribute(node, name);
    return value ? static_cast<int32_t>(std::strtol(value, nullptr, 10)) : 0;
}

float xml_attr_float(const XmlNode* node, const char* name) {
    const char* value = xml_attribute(node, name);
    return value ? static_cast<float>(std::strtod(value, nullptr)) : 0.0f;
}

int32_t xml_text_int(const XmlNode* node) {
    return node && node->text ? static_cast<int32_t>(std::strtol(node->text, nullptr, 10)) : 0;
}

float xml_text_float(const XmlNode* node) {
    return node && node->text ? static_cast<float>(std::strtod(node->text, nullptr)) : 0.0f;
}

void xml_attr_name32(const XmlNode* node, const char* name, char out[32]) {
    std::memset(out, 0, 32);
    const char* value = xml_attribute(node, name);
    if (value) std::strncpy(out, value, 32);
}
