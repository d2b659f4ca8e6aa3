// The value element reader shared by every handler with animated values.
#include "demo/anim.h"

#include <cstring>

#include "storage/xml.h"

AnimValue anim_read(const XmlNode* element, AnimTypeRule rule, bool* dynamic) {
    const char* type = xml_attribute(element, "type");
    if (rule == ANIM_STATIC_WORD) *dynamic = !(type && std::strcmp(type, "static") == 0);
    else *dynamic = type && std::strcmp(type, "dynamic") == 0;
    if (*dynamic) return anim_variable(static_cast<uint32_t>(xml_attr_int(element, "value")));
    return anim_constant(xml_attr_float(element, "value"));
}
