// Shader-path material state, mesh attribute binding, per-instance matrix
// upload and drawing.
// Depends on: render/material_shader.h, render/material_state.h,
// render/transforms.h, demo/light.h, demo/anim.h, GLEW.
#include "render/material_shader.h"

#include "platform/gl.h"

#include "demo/demo.h"
#include "demo/light.h"
#include "platform/caps.h"
#include "render/material_state.h"
#include "render/transforms.h"
#include "storage/pool.h"

namespace {

constexpr GLint TEXCOORD_COMPONENTS = 2;
constexpr GLint POSITION_COMPONENTS = 3;
constexpr GLint NORMAL_COMPONENTS = 3;
constexpr uint32_t INDICES_PER_TRIANGLE = 3;
constexpr uint32_t EDGE_INDICES_PER_TRIANGLE = 6;
// wrapmode codes.
constexpr uint32_t LIGHT_SLOTS = 2;

// Locations equal to PROGRAM_LOCATION_NONE mean the program lacks that attribute or uniform, so
// every GL call for it is skipped.
inline bool valid(int32_t location) { return location != PROGRAM_LOCATION_NONE; }

// The material's switch for `which` tells anim_value whether `cell` is read as an animated value
// through the Variables at `time` or as its constant.
inline float material_value(const Material* m, const AnimValue& cell, uint32_t which, const HandlePool* variables,
                            uint32_t time) {
    return anim_value(cell, m->dynamic_switches[which] != 0, variables, time);
}

// Points TexCoordIn<unit+1> at the unit's coordinates. Without a source (a
// mesh with no coordinates) the array stays off rather than reading from
// address 0; the attribute then holds its constant value.
void texcoord_attribute_apply(int32_t location, uint32_t unit, const RenderCaps* caps) {
    // Only runs when the program declares TexCoordIn for this unit. The unit's source comes from
    // texcoord_sources, which the caller filled from the mesh before this material was applied.
    if (!valid(location)) return;
    const GLuint index = static_cast<GLuint>(location);
    // With buffer objects the buffer stays bound to GL_ARRAY_BUFFER afterwards; shader_mesh_bind
    // rebinds it for Position and Normal.
    if (caps->vbo) {
        const uint32_t buffer = texcoord_sources.buffers[unit];
        if (buffer == 0) {
            glDisableVertexAttribArray(index);
            return;
        }
        glEnableVertexAttribArray(index);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glVertexAttribPointer(index, TEXCOORD_COMPONENTS, GL_FLOAT, GL_FALSE, 0, nullptr);
    } else {
        // A buffer left bound from an earlier draw would make GL read the client pointer below as
        // an offset into that buffer, so the target is cleared first.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        const float* array = texcoord_sources.arrays[unit];
        if (!array) {
            glDisableVertexAttribArray(index);
            return;
        }
        glEnableVertexAttribArray(index);
        glVertexAttribPointer(index, TEXCOORD_COMPONENTS, GL_FLOAT, GL_FALSE, 0, array);
    }
}

// Binds one unit's texture, sets its wrap mode, points its coordinate attribute and uploads the
// texture matrix. No texture target is enabled, because the program samples whatever is bound. A
// handle whose texture did not resolve binds texture 0.
void texture_unit_apply(const Material* m, const ProgramRecord* program, uint32_t unit,
                        const ResolvedTexture& texture, float yaw, float pitch, const RenderCaps* caps) {
    const bool cube = texture.target == GL_TEXTURE_CUBE_MAP;
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, texture.texture);
    const uint8_t wrap = m->wrapmode[unit];
    // Wrap codes other than repeat and clamp leave the texture's wrap parameters as they were.
    if (wrap == WRAP_REPEAT || wrap == WRAP_CLAMP) {
        const GLint mode = wrap == WRAP_REPEAT ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, mode);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, mode);
    }
    // Units with generated coordinates (sphere, reflection) have no per-vertex attribute; those
    // coordinates are left to the program.
    if (m->cgenmode[unit] == CGEN_MESH && program)
        texcoord_attribute_apply(program->texcoord_in_locations[unit], unit, caps);

    // The shaders apply this matrix transposed: the inverse turn, as the
    // fixed-function path's -yaw / -pitch.
    if (m->rotation[unit]) {
        matrix_set_identity(MATRIX_TEXTURE);
        matrix_rotate_z(MATRIX_TEXTURE, yaw);
    } else if (cube) {
        matrix_set_identity(MATRIX_TEXTURE);
        matrix_rotate_x(MATRIX_TEXTURE, pitch);
        matrix_rotate_y(MATRIX_TEXTURE, yaw);
    }
    if (program && valid(program->texture_matrix_location))
        glUniformMatrix4fv(program->texture_matrix_location, 1, GL_FALSE, transform_state.slots[MATRIX_TEXTURE]);
}

// The record whose uniform Variables feed a material's program: its own
// document program, or its own generated record even when the program used
// is shared (equal texts name the same uniforms, but each material has its
// own Variables).
const ProgramRecord* uniform_source(const Material* m) {
    // Returns the generated record itself, not the shared one that material_shader_program may
    // pick; null when the material has no generated record.
    return m->enable_glsl ? &m->document_program : m->generated_program;
}

}  // namespace

// Resolves sharing: shared_from is a pool handle in `materials`, and 0 means not shared. When that
// handle names no material, or the material has no generated record, the material's own generated
// record is used instead.
const ProgramRecord* material_shader_program(const Material* material, const HandlePool* materials) {
    if (!material) return nullptr;
    if (material->enable_glsl) return &material->document_program;
    const ProgramRecord* generated = material->generated_program;
    if (generated && generated->shared_from != 0) {
        const Material* first = pool_get<Material>(materials, static_cast<uint32_t>(generated->shared_from));
        if (first && first->generated_program) return first->generated_program;
    }
    return generated;
}

// Order matters. Textures are resolved first, which refreshes any effect textures at `time`; the
// program is made current before any glUniform call, and only then are texture units and uniforms
// set. Resolution passes use_pbo as false.
void material_apply_shader(const Material* material, Demo* demo, float yaw, float pitch, uint32_t time,
                           const RenderCaps* caps) {
    if (!material) return;
    const Material* m = material;
    ResolvedTexture textures[MATERIAL_UNIT_COUNT];
    material_textures_resolve(m, demo, time, false, textures);

    if (m->backface_culling) glEnable(GL_CULL_FACE);
    else glDisable(GL_CULL_FACE);
    if (m->depth_test) glEnable(GL_DEPTH_TEST);
    else glDisable(GL_DEPTH_TEST);
    const HandlePool* variables = demo->variables;
    if (m->wireframe) glLineWidth(material_value(m, m->linewidth, MATERIAL_LINEWIDTH, variables, time));

    // The core glBlendEquation entry point is used here, unlike the fixed path.
    material_blend_apply(m->blend_function, BLEND_EQUATION_CORE);

    const ProgramRecord* program = material_shader_program(m, demo->materials);
    // glUniform* writes to the program in use, so this must come before the texture-matrix,
    // user-uniform and light uploads below. Without a program, 0 unbinds any previous one.
    glUseProgram(program ? program->program : 0);

    const int32_t handles[MATERIAL_UNIT_COUNT] = {m->texture1, m->texture2, m->texture3};
    // Slots whose handle is 0 are skipped and keep whatever the unit had bound before.
    for (uint32_t unit = 0; unit < MATERIAL_UNIT_COUNT; ++unit)
        if (handles[unit] != 0) texture_unit_apply(m, program, unit, textures[unit], yaw, pitch, caps);
    // Without a program the textures are still bound, but there are no uniforms to feed.
    if (!program) return;

    const ProgramRecord* source = uniform_source(m);
    // Locations come from the program actually used, which may be shared, while the Variable
    // handles come from the material's own record. Two materials sharing one program can therefore
    // feed it different values.
    for (uint32_t k = 0; k < MATERIAL_UNIFORM_COUNT; ++k) {
        const int32_t location = program->uniform_locations[k];
        const int32_t handle = source ? source->uniform_variables[k] : 0;
        if (!valid(location) || handle == 0) continue;
        // A handle that names no Variable feeds 0.
        glUniform1f(location, anim_dynamic_value(anim_variable(static_cast<uint32_t>(handle)), variables, time));
    }

    // Only the position is uploaded, with w = 1; a handle of 0 or one naming no Light leaves that
    // uniform untouched.
    const int32_t lights[LIGHT_SLOTS] = {m->light1, m->light2};
    for (uint32_t l = 0; l < LIGHT_SLOTS; ++l) {
        const int32_t location = program->light_position_locations[l];
        if (!valid(location) || lights[l] == 0) continue;
        const Light* light = pool_get<Light>(demo->lights, static_cast<uint32_t>(lights[l]));
        if (!light) continue;
        glUniform4f(location, light_value(light, LIGHT_POSITION, variables, time),
                    light_value(light, LIGHT_POSITION + 1, variables, time),
                    light_value(light, LIGHT_POSITION + 2, variables, time), 1.0f);
    }
}

// The index buffer is bound here, not in shader_mesh_draw, so the draw loop over instances only
// issues glDrawElements.
void shader_mesh_bind(const ProgramRecord* program, const Mesh* mesh, const DeformBuffers* deform, bool use_vbo,
                      bool wireframe) {
    if (!program || !mesh) return;
    // The deformed arrays replace the mesh only while the wave has marked them active;
    // deform_buffers_clear ends that after the object.
    const bool deformed = deform && deform->active;
    const int32_t position = program->position_location;
    const int32_t normal = program->normal_location;
    if (use_vbo) {
        if (valid(position)) {
            glEnableVertexAttribArray(static_cast<GLuint>(position));
            glBindBuffer(GL_ARRAY_BUFFER, deformed ? deform->position_buffer : mesh->buffers[MESH_BUFFER_POSITIONS]);
            glVertexAttribPointer(static_cast<GLuint>(position), POSITION_COMPONENTS, GL_FLOAT, GL_FALSE, 0, nullptr);
        }
        if (valid(normal)) {
            glEnableVertexAttribArray(static_cast<GLuint>(normal));
            glBindBuffer(GL_ARRAY_BUFFER, deformed ? deform->normal_buffer : mesh->buffers[MESH_BUFFER_NORMALS]);
            glVertexAttribPointer(static_cast<GLuint>(normal), NORMAL_COMPONENTS, GL_FLOAT, GL_FALSE, 0, nullptr);
        }
        // Wireframe unbinds the element buffer so that the edge_indices pointer passed by
        // shader_mesh_draw is read as client memory rather than as a buffer offset.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, wireframe ? 0 : mesh->buffers[MESH_BUFFER_INDICES]);
    } else {
        // Both targets are cleared so that the client pointers below are read as addresses, not as
        // offsets into a stale buffer.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        if (valid(position)) {
            glEnableVertexAttribArray(static_cast<GLuint>(position));
            glVertexAttribPointer(static_cast<GLuint>(position), POSITION_COMPONENTS, GL_FLOAT, GL_FALSE, 0,
                                  deformed ? deform->positions : mesh->positions);
        }
        if (valid(normal)) {
            glEnableVertexAttribArray(static_cast<GLuint>(normal));
            glVertexAttribPointer(static_cast<GLuint>(normal), NORMAL_COMPONENTS, GL_FLOAT, GL_FALSE, 0,
                                  deformed ? deform->normals : mesh->normals);
        }
    }
}

// Each matrix comes from the current transform_state slot, so instance_transform must already have
// updated MATRIX_MODEL and MATRIX_MODELVIEW for this instance.
void shader_instance_upload(const ProgramRecord* program) {
    if (!program) return;
    const TransformState& t = transform_state;
    if (valid(program->modelmatrix_location))
        glUniformMatrix4fv(program->modelmatrix_location, 1, GL_FALSE, t.slots[MATRIX_MODEL]);
    if (valid(program->viewmatrix_location))
        glUniformMatrix4fv(program->viewmatrix_location, 1, GL_FALSE, t.slots[MATRIX_VIEW]);
    if (valid(program->projection_location))
        glUniformMatrix4fv(program->projection_location, 1, GL_FALSE, t.slots[MATRIX_PROJECTION]);
    if (valid(program->modelview_location))
        glUniformMatrix4fv(program->modelview_location, 1, GL_FALSE, t.slots[MATRIX_MODELVIEW]);
    if (valid(program->normal_matrix_location)) {
        // The normal matrix is recomputed only for programs that read it, saving the work for the
        // others.
        normal_matrix_update();
        glUniformMatrix3fv(program->normal_matrix_location, 1, GL_FALSE, t.normal);
    }
}

// Indices are 16-bit (GL_UNSIGNED_SHORT). A mesh with index_count 0 draws nothing, and so does a
// wireframe mesh without an edge list.
void shader_mesh_draw(const Mesh* mesh, bool use_vbo, bool wireframe) {
    if (!mesh || mesh->index_count == 0) return;
    if (wireframe) {
        // Edge lists are client arrays: no index buffer is bound for them.
        if (!mesh->edge_indices) return;
        // Each triangle has three edges of two indices each. For example, index_count 30 gives 10
        // triangles and 60 edge indices; with 31, the integer division still gives 10 triangles.
        const uint32_t edges = mesh->index_count / INDICES_PER_TRIANGLE * EDGE_INDICES_PER_TRIANGLE;
        glDrawElements(GL_LINES, static_cast<GLsizei>(edges), GL_UNSIGNED_SHORT, mesh->edge_indices);
        return;
    }
    // With buffer objects, nullptr is offset 0 into the element buffer bound by shader_mesh_bind.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh->index_count), GL_UNSIGNED_SHORT,
                   use_vbo ? nullptr : mesh->indices);
}

// Every TexCoordIn location is disabled, not only those enabled for this material; disabling an
// array that was never enabled has no effect.
void shader_mesh_unbind(const ProgramRecord* program, bool use_vbo) {
    if (program) {
        if (valid(program->position_location)) glDisableVertexAttribArray(static_cast<GLuint>(program->position_location));
        if (valid(program->normal_location)) glDisableVertexAttribArray(static_cast<GLuint>(program->normal_location));
        for (int32_t location : program->texcoord_in_locations)
            if (valid(location)) glDisableVertexAttribArray(static_cast<GLuint>(location));
    }
    if (use_vbo) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
}
