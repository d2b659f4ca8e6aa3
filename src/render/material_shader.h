// Shader-path material state and mesh drawing: applies a material through its
// GLSL program (culling, depth, blending, the program, texture bindings,
// texture-coordinate attributes, the texture matrix, user uniforms u1..u24
// and light positions), feeds a mesh's positions and normals to the program,
// uploads the matrices of each instance and draws triangles or, for
// wireframe materials, the mesh's edge list as lines.
// Depends on: render/material_state.h (texture resolution, blending,
// texcoord_sources), render/shader_gen.h (program records),
// render/manipulators.h (DeformBuffers), render/transforms.h, demo (Material,
// Light, Variables), gen/mesh.h, GLEW. Everything needs the GL context.
//
// The scene renderer's shader path, per mesh (models, glyphs, generated meshes):
//   const ProgramRecord* program = material_shader_program(material, demo->materials);
//   if (material->wireframe) line_indices_build(mesh);
//   texcoord_sources_set(mesh, use_vbo);                       // as for the fixed path
//   material_apply_shader(material, demo, yaw, pitch, time, &material_caps);   // caps.vbo = use_vbo
//   (glyph bitmap: glActiveTexture(GL_TEXTURE0); glBindTexture(GL_TEXTURE_2D, ...))
//   shader_mesh_bind(program, mesh, &deform_buffers, use_vbo, material->wireframe);
//   for each instance: instance_transform(...);                // MATRIX_MODEL, modelview_update
//                      shader_instance_upload(program);
//                      shader_mesh_draw(mesh, use_vbo, material->wireframe);
//   shader_mesh_unbind(program, use_vbo);
#pragma once
#include <cstdint>

#include "demo/material.h"
#include "gen/mesh.h"
#include "render/manipulators.h"

struct Demo;
struct RenderCaps;

// The program record a material is drawn with: its own when enable_glsl is
// set; otherwise its generated one, or the generated one of the material
// named by shared_from. Null when the material has none (it then draws with
// no program).
const ProgramRecord* material_shader_program(const Material* material, const HandlePool* materials);

// Applies `material` for the shader path at `time`, with a camera turned by
// `yaw` and `pitch` (degrees). The caller has filled texcoord_sources from
// the mesh; `caps->vbo` says whether they are buffer objects. Polygon mode,
// normalisation, colour, lights and fog are left to the program. User
// uniforms take the Variables of the material itself, also when it draws
// with a program shared from an earlier material. A null material does
// nothing. No allocation.
void material_apply_shader(const Material* material, Demo* demo, float yaw, float pitch, uint32_t time,
                           const RenderCaps* caps);

// Enables the program's Position and Normal arrays and points them at the
// mesh (the deformed copies while `deform` is active) through buffer objects
// when `use_vbo`, else client arrays; binds the index buffer for triangles
// (none for wireframe, whose edge list is a client array).
void shader_mesh_bind(const ProgramRecord* program, const Mesh* mesh, const DeformBuffers* deform, bool use_vbo,
                      bool wireframe);

// Uploads the current MATRIX_MODEL, MATRIX_VIEW, MATRIX_PROJECTION,
// MATRIX_MODELVIEW and, when the program has it, the normal matrix, each
// only where the program has the uniform. Call after the instance's
// transform (modelview_update) and before its draw.
void shader_instance_upload(const ProgramRecord* program);

// One draw of the bound mesh: GL_LINES over edge_indices (six per whole
// triangle; nothing when the list was not built) for wireframe, else the
// triangle list from the bound index buffer (`use_vbo`) or client indices.
void shader_mesh_draw(const Mesh* mesh, bool use_vbo, bool wireframe);

// Disables the Position and Normal arrays and every TexCoordIn array the
// program has; with buffer objects, unbinds both buffer targets.
void shader_mesh_unbind(const ProgramRecord* program, bool use_vbo);
