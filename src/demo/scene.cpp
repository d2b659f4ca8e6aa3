// "Scene" and "Font" element handlers: read scenes with their objects and
// manipulator groups, and glyph tables, into the Demo's pools.
// Depends on: demo/scene.h, storage/pool.h, storage/xml.h.
#include "demo/scene.h"
#include "demo/demo.h"
#include "storage/pool.h"
#include "storage/xml.h"

#include <cstring>

namespace {

// A real truncated toward zero; values no int32 can hold read as 0.
int32_t truncate_real(float value) {
    // 2147483648 is 2^31, which a float holds exactly; only values strictly between -2^31 and 2^31
    // pass, and a NaN fails both comparisons, so it also yields 0. For example 3.9 gives 3, -2.7
    // gives -2 and 3e9 gives 0.
    constexpr float INT32_LIMIT = 2147483648.0f;
    if (!(value > -INT32_LIMIT && value < INT32_LIMIT)) return 0;
    return static_cast<int32_t>(value);
}

// Fills a manipulator from its group element; the caller must zero the record first, because
// dynamic_bits is only ORed into and the mesh fields stay as they were when there is no mesh
// child. The kind comes from the group's own "type" attribute.
void read_manipulator(Manipulator* manipulator, const XmlNode* group) {
    manipulator->kind = static_cast<uint8_t>(xml_attr_int(group, MANIPULATOR_ATTRIBUTES[0].name));
    const XmlNode* child = group->first_child;
    const XmlChildRule& mesh = MANIPULATOR_CHILDREN[MANIPULATOR_CHILD_MESH];
    // Only the first child can name the mesh, and only when its element name matches; otherwise
    // that first child is already value 0.
    if (child && child->name && std::strcmp(child->name, mesh.name) == 0) {
        const auto& rules = mesh.element->attributes;
        // The mesh attributes are read as reals and truncated, so type 1.7 becomes 1 and model
        // 12.9 becomes handle 12; the casts to 8 and 16 bits keep only the low bits of the result.
        manipulator->mesh_kind =
            static_cast<uint8_t>(truncate_real(xml_attr_float(child, rules[MANIPULATOR_MESH_ATTR_TYPE].name)));
        manipulator->mesh =
            static_cast<uint16_t>(truncate_real(xml_attr_float(child, rules[MANIPULATOR_MESH_ATTR_MODEL].name)));
        child = child->next;
    }
    const XmlElementRule& value = *MANIPULATOR_CHILDREN[MANIPULATOR_CHILD_VALUES].element;
    // j counts only the values, not the mesh child; values after the 16th are ignored.
    for (uint32_t j = 0; child && j < MAX_MANIPULATOR_VALUES; child = child->next, ++j) {
        bool dynamic = false;
        manipulator->values[j] = anim_read(child, value, &dynamic);
        // Bits are packed from the high end: value 0 sets 0x80 of byte 0 and value 9 sets 0x40 of
        // byte 1, the layout manipulator_value_dynamic reads.
        if (dynamic) manipulator->dynamic_bits[j / 8] |= static_cast<uint8_t>(0x80u >> (j % 8));
    }
}

// Reads the attributes and then the children by position; the caller must zero the record, because
// absent children leave their fields at 0 and manipulator_count is counted up from its current
// value.
void read_object(SceneObject* object, const XmlNode* element) {
    xml_attr_name32(element, OBJECT_ATTRIBUTES[OBJECT_ATTR_NAME].name, object->name);
    object->kind = static_cast<uint8_t>(xml_attr_int(element, OBJECT_ATTRIBUTES[OBJECT_ATTR_TYPE].name));
    object->mesh = static_cast<uint16_t>(xml_attr_int(element, OBJECT_ATTRIBUTES[OBJECT_ATTR_OBJECT].name));
    object->material = static_cast<uint16_t>(xml_attr_int(element, OBJECT_ATTRIBUTES[OBJECT_ATTR_MATERIAL].name));
    object->font = static_cast<uint16_t>(xml_attr_int(element, OBJECT_ATTRIBUTES[OBJECT_ATTR_FONT].name));
    xml_attr_name32(element, OBJECT_ATTRIBUTES[OBJECT_ATTR_TEXT].name, object->text);
    object->dynamic_flags = 0;

    uint32_t position = 0;
    // position counts every child whatever its name, so the tenth child is always read as
    // visibility and a missing child shifts every later one.
    for (const XmlNode* child = element->first_child; child; child = child->next, ++position) {
        if (position < SCENE_TRANSFORM_COUNT) {
            bool dynamic = false;
            object->transform[position] = anim_read(child, *OBJECT_CHILDREN[0].element, &dynamic);
            // Transform k sets bit k (0..8), just below OBJECT_BILLBOARD at bit 9.
            if (dynamic) object->dynamic_flags |= static_cast<uint16_t>(1u << position);
        } else if (position == OBJECT_CHILD_VISIBILITY) {
            object->visibility = static_cast<uint16_t>(xml_attr_int(child, OBJECT_VISIBILITY_ATTRIBUTES[0].name));
        } else if (position == OBJECT_CHILD_TIME_SHIFT) {
            object->time_shift = xml_attr_float(child, OBJECT_TIME_SHIFT_ATTRIBUTES[0].name);
        } else if (position == OBJECT_CHILD_BILLBOARD) {
            // Only a value of exactly 1 sets the billboard bit; any other value leaves it clear.
            if (xml_attr_int(child, OBJECT_BILLBOARD_ATTRIBUTES[0].name) == 1) object->dynamic_flags |= OBJECT_BILLBOARD;
        } else if (object->manipulator_count < MAX_MANIPULATORS) {
            read_manipulator(&object->manipulators[object->manipulator_count], child);
            ++object->manipulator_count;
        } else {
            break;  // further groups do not fit
        }
    }
}

}  // namespace

// A full pool (handle 0) creates nothing. If the object list cannot be created, the scene stays in
// the pool with null objects, which scene_release accepts.
void scene_load(Demo* demo, const XmlNode* element) {
    const uint16_t handle = pool_add(demo->scenes);
    if (handle == 0) return;
    Scene* scene = pool_get<Scene>(demo->scenes, handle);
    std::memset(scene, 0, sizeof(Scene));
    xml_attr_name32(element, SCENE_ATTRIBUTES[0].name, scene->name);
    scene->objects = small_pool_create(sizeof(SceneObject));
    if (!scene->objects) return;

    for (const XmlNode* child = element->first_child; child; child = child->next) {
        // Each child becomes one object, in document order; the loop stops at the first handle 0,
        // when the list is full.
        const uint8_t object_handle = small_pool_add(scene->objects);
        if (object_handle == 0) break;  // object list full
        SceneObject* object = small_pool_get<SceneObject>(scene->objects, object_handle);
        std::memset(object, 0, sizeof(SceneObject));
        read_object(object, child);
    }
}

// Glyph k comes from the k-th child; a Font with fewer children keeps zeroed glyphs, with mesh 0
// and width 0.
void font_load(Demo* demo, const XmlNode* element) {
    const uint16_t handle = pool_add(demo->fonts);
    if (handle == 0) return;
    Font* font = pool_get<Font>(demo->fonts, handle);
    std::memset(font, 0, sizeof(Font));
    xml_attr_name32(element, FONT_ATTRIBUTES[0].name, font->name);

    uint32_t glyph = 0;
    for (const XmlNode* child = element->first_child; child && glyph < FONT_GLYPH_COUNT;
         child = child->next, ++glyph) {
        font->glyph_meshes[glyph] = static_cast<uint16_t>(xml_attr_int(child, GLYPH_ATTRIBUTES[GLYPH_ATTR_MODEL].name));
        font->glyph_materials[glyph] =
            static_cast<uint16_t>(xml_attr_int(child, GLYPH_ATTRIBUTES[GLYPH_ATTR_MATERIAL].name));
        font->glyph_bitmaps[glyph] = xml_attr_int(child, GLYPH_ATTRIBUTES[GLYPH_ATTR_BITMAP].name);
        font->glyph_offsets[glyph] = xml_attr_float(child, GLYPH_ATTRIBUTES[GLYPH_ATTR_OFFSET].name);
        font->glyph_widths[glyph] = xml_attr_float(child, GLYPH_ATTRIBUTES[GLYPH_ATTR_WIDTH].name);
    }
}

// Setting objects to null after destroying the list makes a second call do nothing.
void scene_release(Scene* scene) {
    if (!scene) return;
    if (scene->objects) small_pool_destroy(scene->objects);
    scene->objects = nullptr;
}
