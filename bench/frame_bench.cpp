// Frames per second of the compositor at 640 x 360 on the current OpenGL
// driver (Mesa's llvmpipe in the test setup): a realistic frame — a scene of
// 200 lit mesh instances drawn into a half-size render target, the same scene
// on the screen, and an orthographic overlay showing the target — beside a
// frame that only clears, in the same run. Each frame ends with glFinish so
// that the driver's work (llvmpipe runs on its own threads) is counted:
// wall-clock time, items_per_second = frames per second.
// Depends on SDL2 (a hidden window's context), the frame compositor, scene
// drawing, materials and the Demo records.
#include <GL/glew.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "demo/light.h"
#include "demo/demo.h"
#include "demo/material.h"
#include "demo/scene.h"
#include "demo/timeline.h"
#include "gen/mesh.h"
#include "gen/texture.h"
#include "platform/caps.h"
#include "platform/video.h"
#include "render/frame.h"
#include "render/manipulators.h"
#include "render/material_prepare.h"
#include "render/scene_draw.h"
#include "gen/tables.h"
#include "storage/pool.h"
#include "storage/xml.h"

namespace {

// The window, the offscreen screen and the viewport all use this size; the render target in
// realistic_demo is half of it in each direction, 320 x 180.
constexpr uint16_t WIDTH = 640;
constexpr uint16_t HEIGHT = 360;
// 16 x 16 gives 256 vertices and 15 x 15 cells of two triangles each, 1350 indices in all, so
// every index fits the mesh's uint16_t indices.
constexpr uint32_t GRID = 16;   // vertices per side of the bench mesh

// Takes a fresh handle from the pool, writes it through `handle` and zeroes the record, so every
// field the caller leaves unset starts at zero.
template <typename T>
T* add_record(HandlePool* pool, uint16_t* handle) {
    *handle = pool_add(pool);
    T* record = pool_get<T>(pool, *handle);
    std::memset(static_cast<void*>(record), 0, sizeof(T));
    return record;
}

// The vectors own the geometry and the Mesh record only points into them, so a BenchMesh must
// outlive the demo that uses it.
struct BenchMesh {
    std::vector<float> positions, normals, uv;
    std::vector<uint16_t> indices;
    BenchMesh() {
        for (uint32_t j = 0; j < GRID; ++j)
            for (uint32_t i = 0; i < GRID; ++i) {
                // The grid spans -0.5 to 0.5 on both axes: i = 0 gives x = -0.5, i = 15 gives x =
                // 0.5, and a corner rises to z = 0.2 * (0.25 + 0.25) = 0.1.
                const float x = float(i) / (GRID - 1) - 0.5f, y = float(j) / (GRID - 1) - 0.5f;
                positions.insert(positions.end(), {x, y, 0.2f * (x * x + y * y)});
                // Each normal is (-dz/dx, -dz/dy, 1) for z = 0.2 (x² + y²), left unnormalised.
                normals.insert(normals.end(), {-0.4f * x, -0.4f * y, 1});
                uv.insert(uv.end(), {x + 0.5f, y + 0.5f});
            }
        for (uint32_t j = 0; j + 1 < GRID; ++j)
            for (uint32_t i = 0; i + 1 < GRID; ++i) {
                // Each cell's corners: for j = 0, i = 0 these are a = 0, b = 1, c = 16, d = 17,
                // split into triangles a-b-d and a-d-c.
                const uint16_t a = uint16_t(j * GRID + i), b = uint16_t(a + 1), c = uint16_t(a + GRID), d = uint16_t(c + 1);
                indices.insert(indices.end(), {a, b, d, a, d, c});
            }
    }
};

// `ok` becomes true only after every step below succeeds; any early return leaves it false, and
// both frame benchmarks then skip.
struct Context {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    OffscreenScreen screen{};
    RenderCaps caps{};
    ViewportRect viewport{};
    bool ok = false;

    Context() {
        // SDL's offscreen video driver is tried first; if it fails to initialise, the hint is
        // cleared and SDL picks its default driver.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "");
            if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
        }
        window = SDL_CreateWindow("frame bench", 0, 0, WIDTH, HEIGHT, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window) return;
        gl = SDL_GL_CreateContext(window);
        if (!gl) return;
        glewExperimental = GL_TRUE;
        glewInit();
        // The half-size render target and the offscreen screen both need framebuffer objects, so
        // without them the context stays unusable; the caps below are set by hand, not probed.
        if (!GLEW_EXT_framebuffer_object) return;
        caps.vbo = 1;
        caps.npot = 1;
        caps.fbo = 1;
        caps.texture_units = 4;
        if (!offscreen_screen_create(&screen, WIDTH, HEIGHT)) return;
        rtt_screen_framebuffer = screen.framebuffer;
        // The viewport is fitted with aspect 640 / 360, the same 16 / 9 the clips' cameras use.
        viewport_fit(WIDTH, HEIGHT, &viewport, float(WIDTH) / float(HEIGHT));
        tables_init();
        gl_default_state(caps.fbo, false, &viewport);
        ok = true;
    }
};

// Built on the first call from whichever benchmark runs first, then shared by every later one; it
// is never torn down.
Context& context() {
    static Context instance;
    return instance;
}

// std::to_string prints six decimals, so v("static", 2) yields <v type="static"
// value="2.000000"/>.
std::string v(const char* type, float value) {
    return std::string("<v type=\"") + type + "\" value=\"" + std::to_string(value) + "\"/>";
}

// Nine camera values per clip. The length of 100000 exceeds every time run_frames passes, since
// those cycle from 0 to 999, so the clip stays active on every frame.
std::string clip(int scene, int kind, int rtex, bool ortho) {
    std::string camera = ortho ? v("static", 0) + v("static", 0) + v("static", 0)
                               : v("static", 0) + v("static", 2) + v("static", 14);
    camera += v("static", ortho ? 0 : 10) + v("static", 0) + v("static", 0);
    camera += ortho ? v("ortographic", 0) : v("static", 60);
    camera += v("static", 100) + v("static", 16.0f / 9.0f);
    return "<c id=\"" + std::to_string(scene) + "\" space_before=\"0\" length=\"100000\" offset=\"0\" type=\"" +
           std::to_string(kind) + "\" rtex=\"" + std::to_string(rtex) +
           "\" clearcolor=\"1\" clearcolorbuffer=\"1\" clearzbuffer=\"1\" allowfreemove=\"0\">" + camera + "</c>";
}

// track_load receives the TrackN element, the parsed document's first child; the parsed tree
// exists only for that call.
void add_track(Demo* demo, int number, const std::string& clips) {
    const std::string xml = "<Track" + std::to_string(number) + ">" + clips + "</Track" + std::to_string(number) + ">";
    XmlNode* document = xml_parse(xml.c_str());
    track_load(demo, document->first_child);
    xml_free(document);
}

// The realistic demo: a lit grid of 10 x 10 x 2 mesh instances drawn into a
// half-size target and on the screen, and the target shown in an overlay.
Demo* realistic_demo(const BenchMesh& geometry, const RenderCaps* caps, bool use_shaders) {
    Demo* demo = demo_create();
    uint16_t mesh_handle = 0;
    Mesh* mesh = add_record<Mesh>(demo->models, &mesh_handle);
    mesh->positions = const_cast<float*>(geometry.positions.data());
    mesh->normals = const_cast<float*>(geometry.normals.data());
    mesh->texcoords[0] = const_cast<float*>(geometry.uv.data());
    mesh->texcoord_set_count = 1;
    mesh->vertex_count = uint16_t(GRID * GRID);
    mesh->indices = const_cast<uint16_t*>(geometry.indices.data());
    mesh->index_count = uint32_t(geometry.indices.size());
    // Buffers are uploaded only after every pointer and count above is set.
    mesh_upload_buffers(mesh);

    uint16_t light = 0;
    Light* l = add_record<Light>(demo->lights, &light);
    const float values[LIGHT_VALUE_COUNT] = {0.1f, 0.1f, 0.2f, 0.9f, 0.8f, 0.7f, 5, 10, 10};
    for (uint32_t k = 0; k < LIGHT_VALUE_COUNT; ++k) l->values[k] = anim_constant(values[k]);

    uint16_t target = 0;
    Bitmap* b = add_record<Bitmap>(demo->bitmaps, &target);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    b->texture = texture;
    // The target bitmap gets its own GL texture, sized to 320 x 180; the texture reference below
    // points at it so the overlay material can sample what track 1 draws.
    render_target_resize(WIDTH / 2, HEIGHT / 2, b);
    uint16_t ref = 0;
    TextureRef* r = add_record<TextureRef>(demo->texture_refs, &ref);
    r->kind = TEXTURE_KIND_BITMAP;
    r->id = target;

    // The first material uses the light and backface culling; the second samples the render target
    // through `ref`. Both are prepared for the pipeline the benchmark argument chose.
    uint16_t lit = 0, shown = 0;
    for (uint16_t* handle : {&lit, &shown}) {
        Material* m = add_record<Material>(demo->materials, handle);
        m->depth_test = 1;
        m->blend_function = BLEND_OPAQUE;
        m->red = m->green = m->blue = m->alpha = m->linewidth = anim_constant(1.0f);
        if (handle == &lit) {
            m->light1 = light;
            m->backface_culling = 1;
        } else {
            m->texture1 = ref;
            m->wrapmode[0] = 1;
        }
        material_prepare(demo, m, use_shaders, caps);
    }

    // Two scenes, each holding one model object of the shared mesh. Only the world object carries
    // a grid manipulator, whose first three values are 10, 10 and 2, the 10 x 10 x 2 instances.
    uint16_t world = 0, overlay = 0;
    for (uint16_t* handle : {&world, &overlay}) {
        Scene* scene = add_record<Scene>(demo->scenes, handle);
        scene->objects = small_pool_create(sizeof(SceneObject));
        auto* object = small_pool_get<SceneObject>(scene->objects, small_pool_add(scene->objects));
        std::memset(static_cast<void*>(object), 0, sizeof(SceneObject));
        object->kind = OBJECT_MODEL;
        object->mesh = mesh_handle;
        object->material = handle == &world ? lit : shown;
        const bool grid = handle == &world;
        const float t[SCENE_TRANSFORM_COUNT] = {grid ? -9.0f : 0.8f, grid ? -5.0f : 0.2f, 0, 0, 0, 0,
                                                grid ? 1.8f : 0.3f, grid ? 1.8f : -0.3f, 1};
        for (uint32_t k = 0; k < SCENE_TRANSFORM_COUNT; ++k) object->transform[k] = anim_constant(t[k]);
        if (grid) {
            Manipulator* m = &object->manipulators[object->manipulator_count++];
            m->kind = MANIP_GRID;
            const float p[12] = {10, 10, 2, 2, 1.2f, -3, 0, 0, 0, 0, 0, 0};
            for (uint32_t j = 0; j < 12; ++j) m->values[j] = anim_constant(p[j]);
        }
    }
    // Track 1 draws the world into the target, track 2 draws it on screen, and track 3 draws the
    // overlay with colour clearing off and only depth cleared, so it lands on top of track 2's
    // image.
    add_track(demo, 1, clip(world, CLIP_HALF_TEXTURE, target, false));
    add_track(demo, 2, clip(world, CLIP_SCREEN, 0, false));
    add_track(demo, 3, "<c id=\"" + std::to_string(overlay) +
                           "\" space_before=\"0\" length=\"100000\" offset=\"0\" type=\"4\" rtex=\"0\" "
                           "clearcolor=\"0\" clearcolorbuffer=\"0\" clearzbuffer=\"1\" allowfreemove=\"0\">" +
                           v("static", 0) + v("static", 0) + v("static", 0) + v("static", 0) + v("static", 0) +
                           v("static", 0) + v("ortographic", 0) + v("static", 1) + v("static", 1) + "</c>");
    // The caller owns the demo and releases it with demo_unload.
    return demo;
}

// One screen clip that only clears.
Demo* clear_only_demo() {
    // The clip names scene 0, and no scene record is added, so run_frames expects 0 drawn here
    // against 3 for the realistic demo.
    Demo* demo = demo_create();
    uint16_t light = 0;
    add_record<Light>(demo->lights, &light);
    add_track(demo, 1, clip(0, CLIP_SCREEN, 0, true));
    return demo;
}

// glFinish makes each iteration wait for the driver's threads. A frame whose drawn count differs
// from expect_drawn marks the run as skipped, and items processed equal to iterations turns
// items_per_second into frames per second.
void run_frames(benchmark::State& state, Demo* demo, uint32_t expect_drawn, bool use_shaders = false) {
    Context& c = context();
    uint32_t time = 0;
    for (auto _ : state) {
        const uint32_t drawn = demo_render_frame(demo, time, WIDTH, HEIGHT, &c.viewport, &c.caps, use_shaders);
        glFinish();
        if (drawn != expect_drawn) state.SkipWithError("unexpected track count");
        time = (time + 1) % 1000;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FrameClearOnly(benchmark::State& state) {
    if (!context().ok) {
        state.SkipWithError("no OpenGL context with framebuffer objects");
        return;
    }
    Demo* demo = clear_only_demo();
    run_frames(state, demo, 0);
    demo_unload(nullptr, demo, &context().caps);
}

// Argument: 0 fixed-function pipeline, 1 generated shaders.
void BM_FrameRealistic(benchmark::State& state) {
    if (!context().ok) {
        state.SkipWithError("no OpenGL context with framebuffer objects");
        return;
    }
    const bool use_shaders = state.range(0) != 0;
    // Declared before the demo so that its vectors, which the mesh points into, outlive every
    // frame and the unload.
    const BenchMesh geometry;
    Demo* demo = realistic_demo(geometry, &context().caps, use_shaders);
    run_frames(state, demo, 3, use_shaders);
    // Unbinds any generated shader program and releases the scene drawing state before unloading,
    // so the next benchmark run starts from no bound program.
    glUseProgram(0);
    scene_draw_release();
    demo_unload(nullptr, demo, &context().caps);
}

}  // namespace

// Real time, not CPU time, because llvmpipe renders on its own threads.
BENCHMARK(BM_FrameClearOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameRealistic)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
