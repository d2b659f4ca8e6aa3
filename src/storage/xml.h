// The player's own forgiving XML parser and tree, the trace of a parse that
// the author's tool asks for and the entity decoding used on shader text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct XmlAttribute {
    char* name;
    char* value;   // null when the value was not double-quoted
};

struct XmlNode {
    char* name;                 // null only for the document node
    XmlAttribute* attributes;
    int32_t attribute_count;
    char* text;                 // content of an element without child elements
    XmlNode* next;
    XmlNode* first_child;
    XmlNode* parent;
};

// What a parse met, in the order it met it, recorded only when asked for (the
// author's tool reports positions and the places where the parser reads the
// text otherwise than it looks; the player never asks). Offsets are bytes
// into the text; lines and columns are the reader's business.
enum XmlTraceCode : uint8_t {
    XML_TRACE_ELEMENT,           // node's start tag begins (its "<")
    XML_TRACE_ATTRIBUTE,         // node's attribute `attribute`: its name begins
    XML_TRACE_VALUE,             // node's attribute `attribute`: its double-quoted value begins
    XML_TRACE_TEXT,              // node's text begins
    XML_TRACE_END_TAG,           // an end tag (its "<") closes node; the document node or null: nothing open
    XML_TRACE_EMPTY_END,         // a "/>" (its "/") closes node, an element
    XML_TRACE_DROPPED,           // bytes offset..end that no node keeps: around node's child elements
                                 // (the document node: outside the top-level elements)
    XML_TRACE_UNQUOTED,          // node's attribute `attribute`: its "=" is followed by this byte, not '"'
    XML_TRACE_SLASH_IN_COMMENT,  // "/>" ends a comment early and closes an element
    XML_TRACE_SLASH_IN_TEXT,     // "/>" in text closes an element
    XML_TRACE_SLASH_IN_VALUE,    // "/>" in node's attribute `attribute` value closes the element
    XML_TRACE_GT_IN_VALUE,       // ">" in node's attribute `attribute` value ends the tag
    XML_TRACE_SPACE_AFTER_LT,    // white space between "<" and node's name
    XML_TRACE_UNCLOSED,          // the text ends with node open (the innermost open element)
    XML_TRACE_OPEN_COMMENT,      // the text ends inside the comment whose "<!--" is at offset
};

struct XmlTraceEvent {
    const XmlNode* node;
    size_t offset;
    size_t end;            // XML_TRACE_DROPPED only: one past the last byte
    int32_t attribute;     // index into node->attributes; -1 when the code names none
    XmlTraceCode code;
};

struct XmlTrace {
    std::vector<XmlTraceEvent> events;
};

// Parses `text` (zero-terminated) into a tree; never null. With a trace, the
// same tree is built and what the parse met is appended to trace->events.
XmlNode* xml_parse(const char* text, XmlTrace* trace = nullptr);
const char* xml_attribute(const XmlNode* node, const char* name);  // null if absent
void xml_free(XmlNode* node);                               // node, its strings and its children
void xml_unescape(char* text);                              // "&lt;" -> '<', "&gt;" -> '>'

// Attribute and text readers with the document conventions: strtol base 10 /
// strtod; a missing attribute or text reads as 0.
int32_t xml_attr_int(const XmlNode* node, const char* name);
float xml_attr_float(const XmlNode* node, const char* name);
int32_t xml_text_int(const XmlNode* node);
float xml_text_float(const XmlNode* node);
// Copies at most 32 bytes of the attribute (zero-padded; a 32-byte name has no terminator).
void xml_attr_name32(const XmlNode* node, const char* name, char out[32]);
