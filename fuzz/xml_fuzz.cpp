// The XML parser on any bytes: the tree it builds is walked whole, every
// attribute is looked up and read by each reader, and text and values are
// entity-decoded as the shader loader does; the traced parse builds the same
// tree and records only places inside the text.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "storage/xml.h"

namespace {

void visit(XmlNode* node) {
    for (int32_t i = 0; i < node->attribute_count; ++i) {
        const XmlAttribute& attribute = node->attributes[i];
        (void)xml_attribute(node, attribute.name);
        (void)xml_attr_int(node, attribute.name);
        (void)xml_attr_float(node, attribute.name);
        char name[32];
        xml_attr_name32(node, attribute.name, name);
        if (attribute.value) xml_unescape(attribute.value);
    }
    (void)xml_attribute(node, "name");
    (void)xml_text_int(node);
    (void)xml_text_float(node);
    if (node->text) xml_unescape(node->text);
}

bool same_string(const char* a, const char* b) { return (!a && !b) || (a && b && std::strcmp(a, b) == 0); }

// The traced tree against the plain one, node for node, and the trace's places.
void check_trace(const std::string& text, const XmlNode* plain) {
    XmlTrace trace;
    XmlNode* traced = xml_parse(text.c_str(), &trace);
    const size_t length = std::strlen(text.c_str());
    for (const XmlTraceEvent& e : trace.events) {
        if (e.offset > length || e.end > length) __builtin_trap();
        if (e.attribute >= 0 && (!e.node || e.attribute >= e.node->attribute_count)) __builtin_trap();
    }
    std::vector<std::pair<const XmlNode*, const XmlNode*>> pending{{plain, traced}};
    while (!pending.empty()) {
        const auto [a, b] = pending.back();
        pending.pop_back();
        if (!same_string(a->name, b->name) || !same_string(a->text, b->text) ||
            a->attribute_count != b->attribute_count)
            __builtin_trap();
        for (int32_t i = 0; i < a->attribute_count; ++i)
            if (!same_string(a->attributes[i].name, b->attributes[i].name) ||
                !same_string(a->attributes[i].value, b->attributes[i].value))
                __builtin_trap();
        const XmlNode* x = a->first_child;
        const XmlNode* y = b->first_child;
        for (; x && y; x = x->next, y = y->next) pending.push_back({x, y});
        if (x || y) __builtin_trap();
    }
    xml_free(traced);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);   // terminated, as entries are
    XmlNode* root = xml_parse(text.c_str());
    check_trace(text, root);   // before the walk below decodes texts in place
    // Iterative walk: nesting depth is up to the input.
    std::vector<XmlNode*> pending{root};
    while (!pending.empty()) {
        XmlNode* node = pending.back();
        pending.pop_back();
        visit(node);
        for (XmlNode* child = node->first_child; child; child = child->next) {
            if (child->parent != node) __builtin_trap();   // every child points back at its parent
            pending.push_back(child);
        }
    }
    xml_free(root);
    return 0;
}
