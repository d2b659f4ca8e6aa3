// Scene rendering: the per-object loop (time, visibility, transform), text
// and model layout, manipulators, the instance transform with billboarding,
// and drawing each instance with its material from buffer objects or client
// arrays through the fixed-function pipeline.
// Depends on: render/scene_draw.h, render/manipulators.h,
// render/text_layout.h, render/material_state.h (material_apply_fixed,
// texcoord_sources), render/transforms.h, demo (Scene, Material, Variable,
// AnimValue), gen (Mesh, Bitmap), GLEW.
#include "render/scene_draw.h"

#include "platform/gl.h"

#include <chrono>
#include <cstdlib>

#include "demo/anim.h"
#include "demo/demo.h"
#include "demo/genmesh.h"
#include "demo/material.h"
#include "demo/variable.h"
#include "gen/texture.h"
#include "platform/caps.h"
#include "platform/input.h"
#include "render/manipulators.h"
#include "render/material_shader.h"
#include "render/material_state.h"
#include "render/text_layout.h"
#include "render/transforms.h"
#include "storage/pool.h"

namespace {

constexpr uint32_t COORDS = 3;
constexpr uint32_t EDGE_INDICES_PER_TRIANGLE = 6;
constexpr uint32_t INDICES_PER_TRIANGLE = 3;
constexpr float VISIBLE_THRESHOLD = 1.0f;
constexpr double TIME_LIMIT = 4294967295.0;   // largest 32-bit time
// Transform value slots.
constexpr uint32_t TRANSLATION = 0;
constexpr uint32_t ROTATION = 3;
constexpr uint32_t SCALE = 6;
// Texture-coordinate set feeding units 1 and 2 when the mesh has it.
constexpr uint8_t SETS_FOR_UNIT1 = 2;
constexpr uint8_t SETS_FOR_UNIT2 = 3;

// Draw calls one frame may make (each instance of each pass is one). A
// document can ask for millions — a grid of 1e9 is cut to a million
// instances — and each call costs from microseconds on a graphics card to
// most of a millisecond on a software rasteriser filling a large window, so
// an unbounded frame could take minutes. Far beyond what a real demo draws.
constexpr uint32_t FRAME_DRAW_BUDGET = 16384;
// A frame running longer than this looks at the event queue between
// objects, so that closing the window or Escape ends a heavy frame (and the
// player) at once.
constexpr auto STALL_CHECK_INTERVAL = std::chrono::milliseconds(100);
// Draw calls after which a frame waits for the driver to draw them and looks
// at the event queue. Drivers queue draws and a software rasteriser can take
// most of a millisecond for each one on a large window: without the wait a
// heavy frame would only end, Escape or not, once the whole queue is drawn.
// Real frames rarely make this many calls; for those that do it is one wait
// per 512 draws.
constexpr uint32_t DRAWS_PER_SYNC = 512;

uint32_t draws_left = FRAME_DRAW_BUDGET;
uint32_t draws_since_sync = 0;
std::chrono::steady_clock::time_point last_stall_check;

// Once the viewer has asked to quit, the rest of the frame is dropped.
void quit_check() {
    if (input_quit_requested()) draws_left = 0;
}

void stall_check() {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_stall_check < STALL_CHECK_INTERVAL) return;
    last_stall_check = now;
    quit_check();
}

// Counts one draw call against the frame's budget; false when the frame may
// make no more.
bool draw_allowed() {
    if (draws_left == 0) return false;
    --draws_left;
    if (++draws_since_sync >= DRAWS_PER_SYNC) {
        draws_since_sync = 0;
        glFinish();
        quit_check();
    }
    return true;
}

// The two instance lists manipulators alternate between, reused every frame.
InstanceList instance_list;
InstanceList instance_spare;

// What one scene_draw call shares with the drawing of each object.
struct SceneContext {
    Demo* demo;
    const RenderCaps* caps;
    float yaw;
    float roll;
    float pitch;
    bool use_shaders;
};

// One object's evaluated state, shared by all its glyphs.
struct ObjectState {
    const SceneObject* object;
    uint32_t time;
    bool billboard;
    ObjectInstance base;
    float params[MAX_MANIPULATORS][MANIPULATOR_PARAM_COUNT];
};

// One mesh to draw with one material: a model, a glyph or a generated mesh.
struct MeshDraw {
    Mesh* mesh;
    const Material* material;
    float pen;               // added to each instance's translation x
    uint32_t glyph_texture;  // glyph bitmap bound to unit 0 after the material, 0 = none
    bool client_arrays_only; // generated meshes change every frame: never buffer objects
};

void object_evaluate(const SceneObject* object, const HandlePool* variables, uint32_t time, ObjectState* state) {
    state->object = object;
    state->time = time;
    state->billboard = (object->dynamic_flags & OBJECT_BILLBOARD) != 0;
    float values[SCENE_TRANSFORM_COUNT];
    for (uint32_t k = 0; k < SCENE_TRANSFORM_COUNT; ++k)
        values[k] = anim_value(object->transform[k], (object->dynamic_flags >> k) & 1u, variables, time);
    for (uint32_t a = 0; a < COORDS; ++a) {
        state->base.translation[a] = values[TRANSLATION + a];
        state->base.rotation[a] = values[ROTATION + a];
        state->base.scale[a] = values[SCALE + a];
    }
    const uint32_t manipulators = object->manipulator_count < MAX_MANIPULATORS ? object->manipulator_count
                                                                               : MAX_MANIPULATORS;
    for (uint32_t m = 0; m < manipulators; ++m) {
        const Manipulator& manipulator = object->manipulators[m];
        float* params = state->params[m];
        const uint32_t count = manipulator_param_count(manipulator.kind);
        for (uint32_t j = 0; j < MANIPULATOR_PARAM_COUNT; ++j)
            params[j] = j < count ? anim_value(manipulator.values[j], manipulator_value_dynamic(&manipulator, j),
                                               variables, time)
                                  : 0.0f;
    }
}

// The manipulator's own mesh, for the kinds that use one: a model, or the
// mesh of a Genmesh brought up to the object's time.
const Mesh* manipulator_mesh_resolve(const Manipulator& manipulator, const SceneObject* object, const Demo* demo,
                                     uint32_t time) {
    // A centroid manipulator on a generated-mesh object brings its mesh up to
    // time too; only scatter places instances on it.
    const bool resolves = manipulator.kind == MANIP_SCATTER ||
                          (manipulator.kind == MANIP_CENTROID && object->kind == OBJECT_GENMESH);
    if (!resolves) return nullptr;
    if (manipulator.mesh_kind == MANIPULATOR_MESH_MODEL) return pool_get<Mesh>(demo->models, manipulator.mesh);
    return genmesh_update(manipulator.mesh, demo->genmeshes, demo->variables, time);
}

// Builds the instance list of one drawn mesh: the object's base instance
// through each of its manipulators in order.
void instances_build(const ObjectState* state, Mesh* mesh, bool use_vbo, const Demo* demo) {
    instance_list.count = 0;
    if (!instance_list_reserve(&instance_list, 1)) return;
    instance_list.instances[0] = state->base;
    instance_list.count = 1;
    const SceneObject* object = state->object;
    const uint32_t manipulators = object->manipulator_count < MAX_MANIPULATORS ? object->manipulator_count
                                                                               : MAX_MANIPULATORS;
    for (uint32_t m = 0; m < manipulators; ++m) {
        const Manipulator& manipulator = object->manipulators[m];
        manipulator_apply(&instance_list, &instance_spare, manipulator.kind, state->params[m], mesh, use_vbo,
                          manipulator_mesh_resolve(manipulator, object, demo, state->time));
    }
}

// MATRIX_MODEL and MATRIX_MODELVIEW of one instance.
void instance_transform(const SceneContext* scene, const ObjectState* state, const ObjectInstance& instance,
                        float pen) {
    matrix_set_identity(MATRIX_MODEL);
    matrix_translate(MATRIX_MODEL, instance.translation[0] + pen, instance.translation[1], instance.translation[2]);
    if (state->billboard) {
        // The inverse of the camera's turn (view = Rz Rx Ry T), so the object faces the viewer.
        matrix_rotate_y(MATRIX_MODEL, -scene->yaw);
        matrix_rotate_x(MATRIX_MODEL, -scene->pitch);
        matrix_rotate_z(MATRIX_MODEL, -scene->roll);
    }
    matrix_rotate_x(MATRIX_MODEL, instance.rotation[0]);
    matrix_rotate_y(MATRIX_MODEL, instance.rotation[1]);
    matrix_rotate_z(MATRIX_MODEL, instance.rotation[2]);
    matrix_scale(MATRIX_MODEL, instance.scale[0], instance.scale[1], instance.scale[2]);
    modelview_update();
}

// Unit 0 reads set 0; unit 1 set 1 when there are two sets, unit 2 set 2
// when there are three; otherwise set 0.
void texcoord_sources_set(const Mesh* mesh, bool use_vbo) {
    const uint8_t sets = mesh->texcoord_set_count;
    const uint32_t set_of_unit[MATERIAL_UNIT_COUNT] = {0, sets >= SETS_FOR_UNIT1 ? 1u : 0u,
                                                       sets == SETS_FOR_UNIT2 ? 2u : 0u};
    for (uint32_t unit = 0; unit < MATERIAL_UNIT_COUNT; ++unit) {
        const uint32_t set = set_of_unit[unit];
        texcoord_sources.arrays[unit] = mesh->texcoords[set];
        texcoord_sources.buffers[unit] = use_vbo ? mesh->buffers[MESH_BUFFER_TEXCOORD0 + set] : 0;
    }
}

#if TAV_DESKTOP_GL
// Fixed-function drawing of every instance, one pass per entry of the
// material's pass plan.
void draw_instances_fixed(const SceneContext* scene, const ObjectState* state, const MeshDraw* draw, bool use_vbo,
                          const RenderCaps* material_caps) {
    const Mesh* mesh = draw->mesh;
    const bool deformed = deform_buffers.active;
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    const void* indices = nullptr;
    if (use_vbo) {
        glBindBuffer(GL_ARRAY_BUFFER, deformed ? deform_buffers.position_buffer : mesh->buffers[MESH_BUFFER_POSITIONS]);
        glVertexPointer(COORDS, GL_FLOAT, 0, nullptr);
        glBindBuffer(GL_ARRAY_BUFFER, deformed ? deform_buffers.normal_buffer : mesh->buffers[MESH_BUFFER_NORMALS]);
        glNormalPointer(GL_FLOAT, 0, nullptr);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh->buffers[MESH_BUFFER_INDICES]);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glVertexPointer(COORDS, GL_FLOAT, 0, deformed ? deform_buffers.positions : mesh->positions);
        glNormalPointer(GL_FLOAT, 0, deformed ? deform_buffers.normals : mesh->normals);
        indices = mesh->indices;
    }
    texcoord_sources_set(mesh, use_vbo);

    // Lights given while the material is applied are placed in world space.
    matrix_set_identity(MATRIX_MODEL);
    modelview_update();
    matrix_load_gl(MATRIX_MODELVIEW);

    const Material* material = draw->material;
    const PassPlan* plan = material->pass_plan;
    const uint32_t passes = (!plan || plan->single_pass) ? 1u : plan->pass_count;
    for (uint32_t pass = 0; pass < passes; ++pass) {
        const Material* pass_material = material;
        if (plan && !plan->single_pass) pass_material = pass == 0 ? &plan->first_pass : &plan->second_pass;
        material_apply_fixed(pass_material, scene->demo, scene->yaw, scene->pitch, state->time, material_caps);
        if (draw->glyph_texture != 0) {
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, draw->glyph_texture);
        }
        for (uint32_t i = 0; i < instance_list.count && draw_allowed(); ++i) {
            instance_transform(scene, state, instance_list.instances[i], draw->pen);
            matrix_load_gl(MATRIX_MODELVIEW);
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh->index_count), GL_UNSIGNED_SHORT, indices);
        }
    }
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    if (use_vbo) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
}
#endif

// The shader path: the material's program, state applied once, then every
// instance with its matrices uploaded as uniforms.
void draw_instances_shader(const SceneContext* scene, const ObjectState* state, const MeshDraw* draw, bool use_vbo,
                           const RenderCaps* material_caps) {
    Mesh* mesh = draw->mesh;
    const Material* material = draw->material;
    const ProgramRecord* program = material_shader_program(material, scene->demo->materials);
    if (!program) return;   // nothing to draw with (never the case for a loaded material)
    const bool wireframe = material->wireframe != 0;
    if (wireframe) line_indices_build(mesh);
    if (wireframe && !mesh->edge_indices) return;
    texcoord_sources_set(mesh, use_vbo);
    material_apply_shader(material, scene->demo, scene->yaw, scene->pitch, state->time, material_caps);
    if (draw->glyph_texture != 0) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, draw->glyph_texture);
    }
    shader_mesh_bind(program, mesh, &deform_buffers, use_vbo, wireframe);
    for (uint32_t i = 0; i < instance_list.count && draw_allowed(); ++i) {
        instance_transform(scene, state, instance_list.instances[i], draw->pen);
        shader_instance_upload(program);
        shader_mesh_draw(mesh, use_vbo, wireframe);
    }
    shader_mesh_unbind(program, use_vbo);
}

// Expands one mesh into instances and draws them with its material.
void mesh_draw(const SceneContext* scene, const ObjectState* state, const MeshDraw* draw) {
    Mesh* mesh = draw->mesh;
    if (!mesh->positions || !mesh->normals || !mesh->indices || mesh->index_count == 0) return;
    // Buffer objects only where the mesh has them: generated meshes and meshes
    // without uploaded buffers are drawn from their client arrays, and the
    // material then takes its texture coordinates from client arrays too.
    const bool use_vbo = scene->caps->vbo && !draw->client_arrays_only &&
                         mesh->buffers[MESH_BUFFER_POSITIONS] != 0 && mesh->buffers[MESH_BUFFER_NORMALS] != 0 &&
                         mesh->buffers[MESH_BUFFER_INDICES] != 0;
    RenderCaps material_caps = *scene->caps;
    material_caps.vbo = use_vbo ? 1 : 0;

    if (draws_left == 0) return;
    manipulators_instance_cap_set(draws_left);
    instances_build(state, mesh, use_vbo, scene->demo);
    if (instance_list.count > 0) {
#if TAV_DESKTOP_GL
        if (!scene->use_shaders) {
            draw_instances_fixed(scene, state, draw, use_vbo, &material_caps);
        } else
#endif
        {
            draw_instances_shader(scene, state, draw, use_vbo, &material_caps);
        }
    }
    deform_buffers_clear();
}

void model_object_draw(const SceneContext* scene, const ObjectState* state) {
    const SceneObject* object = state->object;
    if (object->mesh == 0 || object->material == 0) return;
    Mesh* mesh = pool_get<Mesh>(scene->demo->models, object->mesh);
    const Material* material = pool_get<Material>(scene->demo->materials, object->material);
    if (!mesh || !material) return;
    const MeshDraw draw = {mesh, material, 0.0f, 0, false};
    mesh_draw(scene, state, &draw);
}

// A generated mesh, updated to the object's time and always drawn from client
// arrays since it changes every frame.
void genmesh_object_draw(const SceneContext* scene, const ObjectState* state) {
    const SceneObject* object = state->object;
    if (object->mesh == 0 || object->material == 0) return;
    const Material* material = pool_get<Material>(scene->demo->materials, object->material);
    if (!material) return;
    Mesh* mesh = genmesh_update(object->mesh, scene->demo->genmeshes, scene->demo->variables, state->time);
    if (!mesh) return;
    const MeshDraw draw = {mesh, material, 0.0f, 0, true};
    mesh_draw(scene, state, &draw);
}

void text_object_draw(const SceneContext* scene, const ObjectState* state) {
    const SceneObject* object = state->object;
    if (object->font == 0) return;
    const Font* font = pool_get<Font>(scene->demo->fonts, object->font);
    if (!font) return;
    GlyphPlacement glyphs[SCENE_TEXT_SIZE];
    const uint32_t count = text_layout(object->text, font, scene->demo->models, scene->demo->materials, glyphs);
    for (uint32_t i = 0; i < count; ++i) {
        const GlyphPlacement& glyph = glyphs[i];
        const Bitmap* bitmap = pool_get<Bitmap>(scene->demo->bitmaps,
                                                static_cast<uint32_t>(font->glyph_bitmaps[glyph.glyph]));
        const MeshDraw draw = {glyph.mesh, glyph.material, glyph.pen, bitmap ? bitmap->texture : 0u, false};
        mesh_draw(scene, state, &draw);
    }
}

}  // namespace

void scene_draw_frame_begin() {
    draws_left = FRAME_DRAW_BUDGET;
    draws_since_sync = 0;
    last_stall_check = std::chrono::steady_clock::now();
}

uint32_t object_time(uint32_t scene_time, float time_shift) {
    const float sum = static_cast<float>(scene_time) + time_shift;
    if (!(sum > 0.0f)) return 0;
    if (static_cast<double>(sum) >= TIME_LIMIT) return UINT32_MAX;
    return static_cast<uint32_t>(sum);
}

void scene_draw(const Scene* scene, Demo* demo, float yaw, float roll, float pitch, uint32_t time,
                const RenderCaps* caps, bool use_shaders) {
    deform_buffers_clear();
    if (!scene || !scene->objects || !demo || !caps) return;
    const SceneContext context = {demo, caps, yaw, roll, pitch, use_shaders};
    ObjectState state;
    for (uint32_t handle = 1; handle <= scene->objects->count; ++handle) {
        stall_check();
        if (draws_left == 0) break;   // the frame has drawn all it may
        const SceneObject* object = small_pool_get<SceneObject>(scene->objects, handle);
        if (!object) continue;
        const uint32_t g = object_time(time, object->time_shift);
        if (object->visibility != 0) {
            // A visibility handle naming no Variable reads 0: hidden.
            if (anim_dynamic_value(anim_variable(object->visibility), demo->variables, g) < VISIBLE_THRESHOLD)
                continue;
        }
        switch (object->kind) {
        case OBJECT_MODEL:
            object_evaluate(object, demo->variables, g, &state);
            model_object_draw(&context, &state);
            break;
        case OBJECT_TEXT:
            object_evaluate(object, demo->variables, g, &state);
            text_object_draw(&context, &state);
            break;
        case OBJECT_GENMESH:
            object_evaluate(object, demo->variables, g, &state);
            genmesh_object_draw(&context, &state);
            break;
        default:
            break;   // not a drawable kind
        }
    }
}

void line_indices_build(Mesh* mesh) {
    if (!mesh || mesh->edge_indices || !mesh->indices) return;
    const uint32_t triangles = mesh->index_count / INDICES_PER_TRIANGLE;
    if (triangles == 0) return;
    auto* lines = static_cast<uint16_t*>(std::malloc(static_cast<size_t>(triangles) * EDGE_INDICES_PER_TRIANGLE *
                                                     sizeof(uint16_t)));
    if (!lines) return;
    for (uint32_t t = 0; t < triangles; ++t) {
        const uint16_t* tri = mesh->indices + static_cast<size_t>(t) * INDICES_PER_TRIANGLE;
        uint16_t* out = lines + static_cast<size_t>(t) * EDGE_INDICES_PER_TRIANGLE;
        out[0] = tri[0];
        out[1] = tri[1];
        out[2] = tri[1];
        out[3] = tri[2];
        out[4] = tri[2];
        out[5] = tri[0];
    }
    mesh->edge_indices = lines;
}

void scene_draw_release() {
    instance_list_release(&instance_list);
    instance_list_release(&instance_spare);
    deform_buffers_release();
}
