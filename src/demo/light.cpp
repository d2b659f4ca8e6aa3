// Lights: the "Light" element handler. Depends on the XML readers and pools.
#include "demo/light.h"
#include "demo/demo.h"
#include "storage/pool.h"
#include "storage/xml.h"

#include <cstring>

void light_load(Demo* demo, const XmlNode* element) {
    const uint16_t handle = pool_add(demo->lights);
    // A full pool leaves nothing for pool_get to return, and the null light ends the load.
    Light* light = pool_get<Light>(demo->lights, handle);
    if (!light) return;   // pool full
    std::memset(light, 0, sizeof(Light));
    xml_attr_name32(element, LIGHT_ATTRIBUTES[LIGHT_ATTR_NAME].name, light->name);
    light->dynamic_flags = 0;

    uint32_t k = 0;
    const XmlNode* group = element->first_child;
    for (uint32_t g = 0; g < LIGHT_GROUPS && group; ++g, group = group->next) {
        // k restarts at g * 3 for every group, so a group with fewer than three children does not
        // shift later groups: the position group always fills values 6..8.
        k = g * LIGHT_GROUP_VALUES;
        const XmlNode* child = group->first_child;
        for (uint32_t j = 0; j < LIGHT_GROUP_VALUES && child; ++j, ++k, child = child->next) {
            bool dynamic = false;
            light->values[k] = anim_read(child, *LIGHT_GROUP_CHILDREN[0].element, &dynamic);
            // Bit k marks value k as holding a Variable handle; nine values fit in the 16-bit
            // mask.
            if (dynamic) light->dynamic_flags |= static_cast<uint16_t>(1u << k);
        }
    }
}
