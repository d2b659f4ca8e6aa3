// Builders of Demo records for tests that draw: zeroed records added to the
// Demo's pools, texture references, lights and constant Variables.
#pragma once
#include <GL/glew.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "demo/anim.h"
#include "demo/demo.h"
#include "demo/light.h"
#include "demo/material.h"
#include "demo/variable.h"
#include "gen/mesh.h"
#include "gen/texture.h"
#include "rgb.h"
#include "storage/pool.h"

// A new zeroed record of the pool and its handle.
template <typename T>
T* test_add_record(HandlePool* pool, uint32_t* handle) {
    *handle = pool_add(pool);
    T* record = pool_get<T>(pool, *handle);
    std::memset(static_cast<void*>(record), 0, sizeof(T));
    return record;
}

// A Mesh drawing the given arrays (held, not copied) with one
// texture-coordinate set.
inline uint32_t test_mesh(Demo* demo, const float* positions, const float* normals, const float* uv, uint16_t vertices,
                          const uint16_t* indices, uint32_t index_count) {
    uint32_t handle = 0;
    Mesh* mesh = test_add_record<Mesh>(demo->models, &handle);
    mesh->positions = const_cast<float*>(positions);
    mesh->normals = const_cast<float*>(normals);
    mesh->texcoords[0] = const_cast<float*>(uv);
    mesh->texcoord_set_count = 1;
    mesh->vertex_count = vertices;
    mesh->indices = const_cast<uint16_t*>(indices);
    mesh->index_count = index_count;
    return handle;
}

inline int32_t test_texture_ref(Demo* demo, uint8_t kind, uint32_t id) {
    uint32_t handle = 0;
    TextureRef* ref = test_add_record<TextureRef>(demo->texture_refs, &handle);
    ref->kind = kind;
    ref->id = id;
    return static_cast<int32_t>(handle);
}

// A Bitmap holding `texture`, and a TextureRef to it.
inline uint32_t test_bitmap(Demo* demo, GLuint texture) {
    uint32_t handle = 0;
    test_add_record<Bitmap>(demo->bitmaps, &handle)->texture = texture;
    return handle;
}
inline int32_t test_bitmap_ref(Demo* demo, GLuint texture) {
    return test_texture_ref(demo, TEXTURE_KIND_BITMAP, test_bitmap(demo, texture));
}
inline int32_t test_cubemap_ref(Demo* demo, GLuint texture) {
    uint32_t handle = 0;
    test_add_record<Cubemap>(demo->cubemaps, &handle)->texture = texture;
    return test_texture_ref(demo, TEXTURE_KIND_CUBEMAP, handle);
}

using TestRgba = std::array<float, 4>;

// A Material record of one flat colour (channels 0..1): `blend`, line width
// 1, nothing else touched.
inline void test_flat_colour(Material* m, const TestRgba& colour, uint8_t blend = BLEND_OPAQUE) {
    m->blend_function = blend;
    m->red = anim_constant(colour[0]);
    m->green = anim_constant(colour[1]);
    m->blue = anim_constant(colour[2]);
    m->alpha = anim_constant(colour[3]);
    m->linewidth = anim_constant(1.0f);
}
// The same of an opaque colour read back as bytes.
inline void test_flat_colour(Material* m, const Rgb& colour, uint8_t blend = BLEND_OPAQUE) {
    test_flat_colour(m, TestRgba{colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, 1.0f}, blend);
}
inline int32_t test_light(Demo* demo, const TestRgba& ambient, const TestRgba& diffuse, const TestRgba& position) {
    uint32_t handle = 0;
    Light* l = test_add_record<Light>(demo->lights, &handle);
    for (int k = 0; k < 3; ++k) {
        l->values[LIGHT_AMBIENT + k] = anim_constant(ambient[k]);
        l->values[LIGHT_DIFFUSE + k] = anim_constant(diffuse[k]);
        l->values[LIGHT_POSITION + k] = anim_constant(position[k]);
    }
    return static_cast<int32_t>(handle);
}

// A Variable that is `value` at every time.
inline uint32_t test_constant_variable(Demo* demo, float value) {
    constexpr int32_t LONG_SEGMENT = 100000;
    uint32_t handle = 0;
    Variable* v = test_add_record<Variable>(demo->variables, &handle);
    v->segment_count = 1;
    v->segment_kinds[0] = SEGMENT_CONSTANT;
    v->segment_lengths[0] = LONG_SEGMENT;
    v->segment_params[0][0] = value;
    v->cached_time = VARIABLE_NOT_EVALUATED;
    return handle;
}
