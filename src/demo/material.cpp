// "Material" element handler and material release.
// Depends on: demo/material.h, storage/pool.h, storage/xml.h, GLEW (deleting
// shader and program objects).
#include "demo/material.h"
#include "demo/demo.h"
#include "platform/gl_release.h"
#include "storage/pool.h"
#include "storage/xml.h"

#include "platform/gl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct ByteChild {
    const char* name;
    uint8_t Material::*field;
};

constexpr ByteChild BYTE_CHILDREN[] = {
    {"backface_culling", &Material::backface_culling},
    {"depth_test", &Material::depth_test},
    {"normalization", &Material::normalization},
    {"wireframe", &Material::wireframe},
    {"blend_function", &Material::blend_function},
    {"fogtype", &Material::fogtype},
};

struct AnimChild {
    const char* name;
    uint32_t index;   // into dynamic_switches
    AnimValue Material::*field;
};

constexpr AnimChild ANIM_CHILDREN[] = {
    {"red", MATERIAL_RED, &Material::red},
    {"green", MATERIAL_GREEN, &Material::green},
    {"blue", MATERIAL_BLUE, &Material::blue},
    {"alpha", MATERIAL_ALPHA, &Material::alpha},
    {"linewidth", MATERIAL_LINEWIDTH, &Material::linewidth},
    {"fogstart", MATERIAL_FOGSTART, &Material::fogstart},
    {"fogend", MATERIAL_FOGEND, &Material::fogend},
};

struct HandleChild {
    const char* name;
    int32_t Material::*field;
};

constexpr HandleChild HANDLE_CHILDREN[] = {
    {"light1", &Material::light1},
    {"light2", &Material::light2},
    {"fogcolor", &Material::fogcolor},
    {"enable_glsl", &Material::enable_glsl},
};

constexpr const char* TEXTURE_CHILDREN[MATERIAL_TEXTURE_SLOTS] = {"texture1", "texture2", "texture3"};

void program_clear(ProgramRecord* program) {
    std::memset(program, 0, sizeof(ProgramRecord));
    program_locations_reset(program);
}

// The child's text, entity-decoded, as a new malloc'd string ("" without text).
char* read_source(const XmlNode* child, uint32_t* length) {
    const char* text = child->text ? child->text : "";
    char* source = static_cast<char*>(std::malloc(std::strlen(text) + 1));
    if (!source) {
        *length = 0;
        return nullptr;
    }
    std::strcpy(source, text);
    xml_unescape(source);
    *length = static_cast<uint32_t>(std::strlen(source));
    return source;
}

void program_release(ProgramRecord* program) {
    std::free(program->vertex_source);
    std::free(program->fragment_source);
    program->vertex_source = nullptr;
    program->fragment_source = nullptr;
    program->vertex_length = 0;
    program->fragment_length = 0;
    gl_release_program(&program->program);
    gl_release_shader(&program->vertex_shader);
    gl_release_shader(&program->fragment_shader);
}

void read_child(Material* material, const XmlNode* child) {
    const char* name = child->name;
    if (!name) return;
    for (const ByteChild& entry : BYTE_CHILDREN) {
        if (std::strcmp(name, entry.name) == 0) {
            material->*entry.field = static_cast<uint8_t>(xml_attr_int(child, "value"));
            return;
        }
    }
    for (const AnimChild& entry : ANIM_CHILDREN) {
        if (std::strcmp(name, entry.name) == 0) {
            bool dynamic = false;
            material->*entry.field = anim_read(child, ANIM_STATIC_WORD, &dynamic);
            material->dynamic_switches[entry.index] = dynamic ? 1 : 0;
            return;
        }
    }
    for (const HandleChild& entry : HANDLE_CHILDREN) {
        if (std::strcmp(name, entry.name) == 0) {
            material->*entry.field = xml_attr_int(child, "value");
            return;
        }
    }
    for (uint32_t slot = 0; slot < MATERIAL_TEXTURE_SLOTS; ++slot) {
        if (std::strcmp(name, TEXTURE_CHILDREN[slot]) == 0) {
            *material_texture_slot(material, slot) = xml_attr_int(child, "value");
            material->wrapmode[slot] = static_cast<uint8_t>(xml_attr_int(child, "wrapmode"));
            material->cgenmode[slot] = static_cast<uint8_t>(xml_attr_int(child, "cgenmode"));
            material->rotation[slot] = static_cast<uint8_t>(xml_attr_int(child, "rotation"));
            material->function[slot] = static_cast<uint8_t>(xml_attr_int(child, "function"));
            return;
        }
    }
    if (std::strcmp(name, "glsl_uniforms") == 0) {
        for (uint32_t i = 0; i < MATERIAL_UNIFORM_COUNT; ++i) {
            char attribute[8];
            std::snprintf(attribute, sizeof attribute, "u%u", i + 1);
            material->uniform_variables[i] = xml_attr_int(child, attribute);
        }
        return;
    }
    ProgramRecord* program = &material->document_program;
    if (std::strcmp(name, "vertex_shader") == 0) {
        std::free(program->vertex_source);
        program->vertex_source = read_source(child, &program->vertex_length);
        program->vertex_shader = 0;
    } else if (std::strcmp(name, "fragment_shader") == 0) {
        std::free(program->fragment_source);
        program->fragment_source = read_source(child, &program->fragment_length);
        program->fragment_shader = 0;
    }
}

}  // namespace

int32_t* material_texture_slot(Material* material, uint32_t slot) {
    switch (slot) {
        case 0: return &material->texture1;
        case 1: return &material->texture2;
        default: return &material->texture3;
    }
}

Material* material_load(Demo* demo, const XmlNode* element) {
    const uint16_t handle = pool_add(demo->materials);
    if (handle == 0) return nullptr;  // pool full: the element creates nothing
    Material* material = pool_get<Material>(demo->materials, handle);
    std::memset(material, 0, sizeof(Material));
    program_clear(&material->document_program);
    xml_attr_name32(element, "name", material->name);

    for (const XmlNode* child = element->first_child; child; child = child->next) read_child(material, child);

    ProgramRecord* program = &material->document_program;
    program->program = 0;
    program->shared_from = 0;
    // The document's program is fed by the material's own uniform Variables.
    std::memcpy(program->uniform_variables, material->uniform_variables, sizeof program->uniform_variables);
    return material;
}

void material_release(Material* material) {
    if (!material) return;
    delete material->pass_plan;
    material->pass_plan = nullptr;
    if (material->generated_program) {
        program_release(material->generated_program);
        delete material->generated_program;
        material->generated_program = nullptr;
    }
    program_release(&material->document_program);
}

void program_locations_reset(ProgramRecord* program) {
    program->modelmatrix_location = PROGRAM_LOCATION_NONE;
    program->viewmatrix_location = PROGRAM_LOCATION_NONE;
    program->projection_location = PROGRAM_LOCATION_NONE;
    program->modelview_location = PROGRAM_LOCATION_NONE;
    program->position_location = PROGRAM_LOCATION_NONE;
    for (int32_t& location : program->texcoord_in_locations) location = PROGRAM_LOCATION_NONE;
    program->normal_matrix_location = PROGRAM_LOCATION_NONE;
    program->texture_matrix_location = PROGRAM_LOCATION_NONE;
    program->normal_location = PROGRAM_LOCATION_NONE;
    for (int32_t& location : program->uniform_locations) location = PROGRAM_LOCATION_NONE;
    for (int32_t& location : program->light_position_locations) location = PROGRAM_LOCATION_NONE;
}
