// The value element reader shared by every handler with animated values.
#include "demo/anim.h"

#include "storage/xml.h"

const XmlCase& anim_read_case(const XmlNode* element, const XmlElementRule& rules, AnimValue* cell) {
    const XmlValueRule& value = rules.attributes[ANIM_ATTR_VALUE];
    // The value rule's cases name the attribute whose word picks the case (the type), so "dynamic"
    // picks the Variable case and other words fall to `otherwise`.
    const XmlCase& read = xml_case_word(*value.cases, xml_attribute(element, rules.attributes[value.cases->by].name));
    // An unused case leaves `cell` as the caller set it; anim_read relies on this to keep its zero
    // constant.
    if (read.unused) return read;
    // A Variable case reads the value as an integer handle; any other case reads it as a float.
    if (read.handle == XML_POOL_VARIABLE) *cell = anim_variable(static_cast<uint32_t>(xml_attr_int(element, value.name)));
    else *cell = anim_constant(xml_attr_float(element, value.name));
    return read;
}
