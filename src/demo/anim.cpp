// The value element reader shared by every handler with animated values.
#include "demo/anim.h"

#include "storage/xml.h"

const XmlCase& anim_case(const XmlNode* element, const XmlElementRule& rules) {
    const XmlCases& cases = *rules.attributes[ANIM_ATTR_VALUE].cases;
    return xml_case_word(cases, xml_attribute(element, rules.attributes[cases.by].name));
}

AnimValue anim_read(const XmlNode* element, const XmlElementRule& rules, bool* dynamic) {
    const char* value = rules.attributes[ANIM_ATTR_VALUE].name;
    *dynamic = anim_case(element, rules).handle == XML_POOL_VARIABLE;
    if (*dynamic) return anim_variable(static_cast<uint32_t>(xml_attr_int(element, value)));
    return anim_constant(xml_attr_float(element, value));
}
