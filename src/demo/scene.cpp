// "Scene" and "Font" element handlers: read scenes with their objects and
// manipulator groups, and glyph tables, into the Demo's pools.
// Depends on: demo/scene.h, storage/pool.h, storage/xml.h.
#include "demo/scene.h"
#include "demo/demo.h"
#include "storage/pool.h"
#include "storage/xml.h"

#include <cstring>

namespace {

constexpr const char* MANIPULATOR_CHILD = "manipulator";

// A real truncated toward zero; values no int32 can hold read as 0.
int32_t truncate_real(float value) {
    constexpr float INT32_LIMIT = 2147483648.0f;
    if (!(value > -INT32_LIMIT && value < INT32_LIMIT)) return 0;
    return static_cast<int32_t>(value);
}

void read_manipulator(Manipulator* manipulator, const XmlNode* group) {
    manipulator->kind = static_cast<uint8_t>(xml_attr_int(group, "type"));
    const XmlNode* child = group->first_child;
    if (child && child->name && std::strcmp(child->name, MANIPULATOR_CHILD) == 0) {
        manipulator->mesh_kind = static_cast<uint8_t>(truncate_real(xml_attr_float(child, "type")));
        manipulator->mesh = static_cast<uint16_t>(truncate_real(xml_attr_float(child, "model")));
        child = child->next;
    }
    for (uint32_t j = 0; child && j < MAX_MANIPULATOR_VALUES; child = child->next, ++j) {
        bool dynamic = false;
        manipulator->values[j] = anim_read(child, ANIM_DYNAMIC_WORD, &dynamic);
        if (dynamic) manipulator->dynamic_bits[j / 8] |= static_cast<uint8_t>(0x80u >> (j % 8));
    }
}

void read_object(SceneObject* object, const XmlNode* element) {
    xml_attr_name32(element, "name", object->name);
    object->kind = static_cast<uint8_t>(xml_attr_int(element, "type"));
    object->mesh = static_cast<uint16_t>(xml_attr_int(element, "object"));
    object->material = static_cast<uint16_t>(xml_attr_int(element, "material"));
    object->font = static_cast<uint16_t>(xml_attr_int(element, "font"));
    xml_attr_name32(element, "text", object->text);
    object->dynamic_flags = 0;

    uint32_t position = 0;
    for (const XmlNode* child = element->first_child; child; child = child->next, ++position) {
        if (position < SCENE_TRANSFORM_COUNT) {
            bool dynamic = false;
            object->transform[position] = anim_read(child, ANIM_DYNAMIC_WORD, &dynamic);
            if (dynamic) object->dynamic_flags |= static_cast<uint16_t>(1u << position);
        } else if (position == OBJECT_CHILD_VISIBILITY) {
            object->visibility = static_cast<uint16_t>(xml_attr_int(child, "value"));
        } else if (position == OBJECT_CHILD_TIME_SHIFT) {
            object->time_shift = xml_attr_float(child, "value");
        } else if (position == OBJECT_CHILD_BILLBOARD) {
            if (xml_attr_int(child, "value") == 1) object->dynamic_flags |= OBJECT_BILLBOARD;
        } else if (object->manipulator_count < MAX_MANIPULATORS) {
            read_manipulator(&object->manipulators[object->manipulator_count], child);
            ++object->manipulator_count;
        } else {
            break;  // further groups do not fit
        }
    }
}

}  // namespace

void scene_load(Demo* demo, const XmlNode* element) {
    const uint16_t handle = pool_add(demo->scenes);
    if (handle == 0) return;
    Scene* scene = pool_get<Scene>(demo->scenes, handle);
    std::memset(scene, 0, sizeof(Scene));
    xml_attr_name32(element, "name", scene->name);
    scene->objects = small_pool_create(sizeof(SceneObject));
    if (!scene->objects) return;

    for (const XmlNode* child = element->first_child; child; child = child->next) {
        const uint8_t object_handle = small_pool_add(scene->objects);
        if (object_handle == 0) break;  // object list full
        SceneObject* object = small_pool_get<SceneObject>(scene->objects, object_handle);
        std::memset(object, 0, sizeof(SceneObject));
        read_object(object, child);
    }
}

void font_load(Demo* demo, const XmlNode* element) {
    const uint16_t handle = pool_add(demo->fonts);
    if (handle == 0) return;
    Font* font = pool_get<Font>(demo->fonts, handle);
    std::memset(font, 0, sizeof(Font));
    xml_attr_name32(element, "name", font->name);

    uint32_t glyph = 0;
    for (const XmlNode* child = element->first_child; child && glyph < FONT_GLYPH_COUNT;
         child = child->next, ++glyph) {
        font->glyph_meshes[glyph] = static_cast<uint16_t>(xml_attr_int(child, "model"));
        font->glyph_materials[glyph] = static_cast<uint16_t>(xml_attr_int(child, "material"));
        font->glyph_bitmaps[glyph] = xml_attr_int(child, "bitmap");
        font->glyph_offsets[glyph] = xml_attr_float(child, "offset");
        font->glyph_widths[glyph] = xml_attr_float(child, "width");
    }
}

void scene_release(Scene* scene) {
    if (!scene) return;
    if (scene->objects) small_pool_destroy(scene->objects);
    scene->objects = nullptr;
}
