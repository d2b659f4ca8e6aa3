// "Material" element handler and material release.
// Depends on: demo/material.h, storage/pool.h, storage/xml.h, GLEW (deleting
// shader and program objects).
#include "demo/material.h"
#include "demo/demo.h"
#include "platform/gl_release.h"
#include "storage/pool.h"
#include "storage/xml.h"

#include "platform/gl.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The children that set one field each, by their row of MATERIAL_CHILDREN.
struct ByteChild {
    // row indexes MATERIAL_CHILDREN; field is the Material byte that the child's first attribute
    // is written to.
    uint32_t row;
    uint8_t Material::*field;
};

// Six children that each set one byte field from their attribute 0.
constexpr ByteChild BYTE_CHILDREN[] = {
    {MATERIAL_CHILD_BACKFACE_CULLING, &Material::backface_culling},
    {MATERIAL_CHILD_DEPTH_TEST, &Material::depth_test},
    {MATERIAL_CHILD_NORMALIZATION, &Material::normalization},
    {MATERIAL_CHILD_WIREFRAME, &Material::wireframe},
    {MATERIAL_CHILD_BLEND_FUNCTION, &Material::blend_function},
    {MATERIAL_CHILD_FOGTYPE, &Material::fogtype},
};

struct AnimChild {
    uint32_t row;
    // Each animated value keeps its own dynamic flag at this index.
    uint32_t index;   // into dynamic_switches
    AnimValue Material::*field;
};

// Seven animated children; each is read by anim_read with its row's element rules.
constexpr AnimChild ANIM_CHILDREN[] = {
    {MATERIAL_CHILD_RED, MATERIAL_RED, &Material::red},
    {MATERIAL_CHILD_GREEN, MATERIAL_GREEN, &Material::green},
    {MATERIAL_CHILD_BLUE, MATERIAL_BLUE, &Material::blue},
    {MATERIAL_CHILD_ALPHA, MATERIAL_ALPHA, &Material::alpha},
    {MATERIAL_CHILD_LINEWIDTH, MATERIAL_LINEWIDTH, &Material::linewidth},
    {MATERIAL_CHILD_FOGSTART, MATERIAL_FOGSTART, &Material::fogstart},
    {MATERIAL_CHILD_FOGEND, MATERIAL_FOGEND, &Material::fogend},
};

struct HandleChild {
    uint32_t row;
    // Whole-number fields taken from the child's attribute 0.
    int32_t Material::*field;
};

constexpr HandleChild HANDLE_CHILDREN[] = {
    {MATERIAL_CHILD_LIGHT1, &Material::light1},
    {MATERIAL_CHILD_LIGHT2, &Material::light2},
    {MATERIAL_CHILD_FOGCOLOR, &Material::fogcolor},
    {MATERIAL_CHILD_ENABLE_GLSL, &Material::enable_glsl},
};

// Texture rows in slot order: slot 0 is texture1, slot 2 is texture3.
constexpr uint32_t TEXTURE_CHILDREN[MATERIAL_TEXTURE_SLOTS] = {MATERIAL_CHILD_TEXTURE1, MATERIAL_CHILD_TEXTURE2,
                                                              MATERIAL_CHILD_TEXTURE3};

// What a child of each row sets, found once per child by its row.
enum ChildRead : uint8_t { READ_NOTHING, READ_BYTE, READ_ANIM, READ_HANDLE, READ_TEXTURE };
struct RowRead {
    ChildRead read;
    // For READ_TEXTURE this is the texture slot; otherwise a row of the table named by `read`.
    uint32_t index;   // into the table of that read (a slot for a texture)
};

// Built at compile time: rows listed in no table stay READ_NOTHING (the zeroed default), and if a
// row were listed twice the later loop would win.
constexpr std::array<RowRead, MATERIAL_CHILD_COUNT> row_reads() {
    std::array<RowRead, MATERIAL_CHILD_COUNT> reads{};
    for (uint32_t i = 0; i < std::size(BYTE_CHILDREN); ++i) reads[BYTE_CHILDREN[i].row] = {READ_BYTE, i};
    for (uint32_t i = 0; i < std::size(ANIM_CHILDREN); ++i) reads[ANIM_CHILDREN[i].row] = {READ_ANIM, i};
    for (uint32_t i = 0; i < std::size(HANDLE_CHILDREN); ++i) reads[HANDLE_CHILDREN[i].row] = {READ_HANDLE, i};
    for (uint32_t i = 0; i < MATERIAL_TEXTURE_SLOTS; ++i) reads[TEXTURE_CHILDREN[i]] = {READ_TEXTURE, i};
    return reads;
}
constexpr std::array<RowRead, MATERIAL_CHILD_COUNT> ROW_READS = row_reads();

// memset alone would leave every location at 0; the reset puts each at PROGRAM_LOCATION_NONE.
void program_clear(ProgramRecord* program) {
    std::memset(program, 0, sizeof(ProgramRecord));
    program_locations_reset(program);
}

// The child's text, entity-decoded, as a new malloc'd string ("" without text).
char* read_source(const XmlNode* child, uint32_t* length) {
    // A child without text yields an empty string; a failed malloc yields null with length 0.
    const char* text = child->text ? child->text : "";
    char* source = static_cast<char*>(std::malloc(std::strlen(text) + 1));
    if (!source) {
        *length = 0;
        return nullptr;
    }
    std::strcpy(source, text);
    // Decoding runs in place and can shorten the text, so the length is taken afterwards.
    xml_unescape(source);
    *length = static_cast<uint32_t>(std::strlen(source));
    return source;
}

void program_release(ProgramRecord* program) {
    // Sources are nulled and lengths zeroed after freeing, so a second call frees no string twice;
    // the GL objects go through gl_release_program and gl_release_shader.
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

// The child's row of MATERIAL_CHILDREN by its name; MATERIAL_CHILD_COUNT for
// none. The first letters are compared before the names: most rows differ there.
uint32_t child_row(const char* name) {
    // Linear scan over every row; the cheap first-letter test skips strcmp for most rows, and the
    // first exact match wins.
    for (uint32_t row = 0; row < MATERIAL_CHILD_COUNT; ++row) {
        const char* row_name = MATERIAL_CHILDREN[row].name;
        if (name[0] == row_name[0] && std::strcmp(name, row_name) == 0) return row;
    }
    return MATERIAL_CHILD_COUNT;
}

// The child's attribute `row` of its rules' attributes, read as a whole number.
int32_t child_int(const XmlNode* child, uint32_t which, uint32_t row) {
    // `which` is the row in MATERIAL_CHILDREN; `row` is the attribute index within that child's
    // rules.
    return xml_attr_int(child, MATERIAL_CHILDREN[which].element->attributes[row].name);
}

void read_child(Material* material, const XmlNode* child) {
    // Unnamed children and names in no row are ignored.
    if (!child->name) return;
    const uint32_t row = child_row(child->name);
    if (row == MATERIAL_CHILD_COUNT) return;
    const XmlChildRule& rule = MATERIAL_CHILDREN[row];
    const RowRead how = ROW_READS[row];
    // Table-driven rows return from the switch; READ_NOTHING rows fall through to the uniform and
    // shader handling below, and any other such row sets nothing.
    switch (how.read) {
    case READ_BYTE:
        // Truncated to 8 bits: a value of 257 stores 1.
        material->*BYTE_CHILDREN[how.index].field = static_cast<uint8_t>(child_int(child, row, 0));
        return;
    case READ_ANIM: {
        const AnimChild& entry = ANIM_CHILDREN[how.index];
        bool dynamic = false;
        material->*entry.field = anim_read(child, *rule.element, &dynamic);
        // Each animated field records whether anim_read found it dynamic.
        material->dynamic_switches[entry.index] = dynamic ? 1 : 0;
        return;
    }
    case READ_HANDLE: material->*HANDLE_CHILDREN[how.index].field = child_int(child, row, 0); return;
    case READ_TEXTURE: {
        const uint32_t slot = how.index;
        *material_texture_slot(material, slot) = child_int(child, row, MATERIAL_TEXTURE_ATTR_VALUE);
        material->wrapmode[slot] = static_cast<uint8_t>(child_int(child, row, MATERIAL_TEXTURE_ATTR_WRAPMODE));
        material->cgenmode[slot] = static_cast<uint8_t>(child_int(child, row, MATERIAL_TEXTURE_ATTR_CGENMODE));
        material->rotation[slot] = static_cast<uint8_t>(child_int(child, row, MATERIAL_TEXTURE_ATTR_ROTATION));
        material->function[slot] = static_cast<uint8_t>(child_int(child, row, MATERIAL_TEXTURE_ATTR_FUNCTION));
        return;
    }
    case READ_NOTHING: break;
    }
    if (row == MATERIAL_CHILD_GLSL_UNIFORMS) {
        // u1 .. u24: the numbered attribute's name and the number.
        const XmlValueRule& uniform = rule.element->attributes[0];
        for (uint32_t i = 0; i < MATERIAL_UNIFORM_COUNT; ++i) {
            char attribute[16];
            // Attribute names are the rule's name plus a 1-based number, one per uniform slot up
            // to MATERIAL_UNIFORM_COUNT.
            std::snprintf(attribute, sizeof attribute, "%s%u", uniform.name, i + 1);
            material->uniform_variables[i] = xml_attr_int(child, attribute);
        }
        return;
    }
    ProgramRecord* program = &material->document_program;
    if (row == MATERIAL_CHILD_VERTEX_SHADER) {
        // A later shader child of the same kind replaces the earlier source after freeing it; the
        // shader object id is reset to 0.
        std::free(program->vertex_source);
        program->vertex_source = read_source(child, &program->vertex_length);
        program->vertex_shader = 0;
    } else if (row == MATERIAL_CHILD_FRAGMENT_SHADER) {
        std::free(program->fragment_source);
        program->fragment_source = read_source(child, &program->fragment_length);
        program->fragment_shader = 0;
    }
}

}  // namespace

// Slots 0 and 1 map to texture1 and texture2; any other slot, out of range included, maps to
// texture3.
int32_t* material_texture_slot(Material* material, uint32_t slot) {
    switch (slot) {
        case 0: return &material->texture1;
        case 1: return &material->texture2;
        default: return &material->texture3;
    }
}

Material* material_load(Demo* demo, const XmlNode* element) {
    // A full pool returns handle 0, and the material load returns null.
    const uint16_t handle = pool_add(demo->materials);
    if (handle == 0) return nullptr;  // pool full: the element creates nothing
    Material* material = pool_get<Material>(demo->materials, handle);
    // Zeroed first, then the embedded program is cleared so its locations start at
    // PROGRAM_LOCATION_NONE.
    std::memset(material, 0, sizeof(Material));
    program_clear(&material->document_program);
    xml_attr_name32(element, MATERIAL_ATTRIBUTES[0].name, material->name);

    // Children are read in document order; a later child of the same row overwrites an earlier
    // one.
    for (const XmlNode* child = element->first_child; child; child = child->next) read_child(material, child);

    ProgramRecord* program = &material->document_program;
    // Program id and shared_from are set to 0 after the children are read.
    program->program = 0;
    program->shared_from = 0;
    // The document's program is fed by the material's own uniform Variables.
    std::memcpy(program->uniform_variables, material->uniform_variables, sizeof program->uniform_variables);
    return material;
}

void material_release(Material* material) {
    // A null material is ignored, and deleting a null pass_plan does nothing.
    if (!material) return;
    delete material->pass_plan;
    material->pass_plan = nullptr;
    // generated_program is heap-owned, so it is released and deleted; the document program is
    // embedded, so only its contents are released.
    if (material->generated_program) {
        program_release(material->generated_program);
        delete material->generated_program;
        material->generated_program = nullptr;
    }
    program_release(&material->document_program);
}

void program_locations_reset(ProgramRecord* program) {
    // Every location field is set to PROGRAM_LOCATION_NONE, the array entries included.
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
