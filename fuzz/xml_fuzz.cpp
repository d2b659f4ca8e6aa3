// The XML parser on any bytes: the tree it builds is walked whole, every
// attribute is looked up and read by each reader, and text and values are
// entity-decoded as the shader loader does.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);   // terminated, as entries are
    XmlNode* root = xml_parse(text.c_str());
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
