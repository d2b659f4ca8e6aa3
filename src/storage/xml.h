// The player's own forgiving XML parser and tree, the entity decoding used on
// shader text, and the growing-buffer formatter used by the shader generator.
#pragma once
#include <cstddef>
#include <cstdint>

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

XmlNode* xml_parse(const char* text);                       // never null
const char* xml_attribute(const XmlNode* node, const char* name);  // null if absent
void xml_free(XmlNode* node);                               // node, its strings and its children
void xml_unescape(char* text);                              // "&lt;" -> '<', "&gt;" -> '>'

// Appends printf-style text to a heap buffer (malloc/realloc), doubling its capacity
// as needed. The buffer must already exist with the given capacity. Not reentrant.
void text_append_format(char** buffer, size_t* capacity, size_t* length, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Attribute and text readers with the document conventions: strtol base 10 /
// strtod; a missing attribute or text reads as 0.
int32_t xml_attr_int(const XmlNode* node, const char* name);
float xml_attr_float(const XmlNode* node, const char* name);
int32_t xml_text_int(const XmlNode* node);
float xml_text_float(const XmlNode* node);
// Copies at most 32 bytes of the attribute (zero-padded; a 32-byte name has no terminator).
void xml_attr_name32(const XmlNode* node, const char* name, char out[32]);
