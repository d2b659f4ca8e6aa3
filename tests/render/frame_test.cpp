// Tests of the frame compositor on Mesa, reading pixels back from a
// framebuffer object that stands in for the window: orthographic placement
// and letterboxing, clip selection (gaps, the per-second index, value time,
// the end of the demo and where demo_end_time puts it, and the player ending
// by itself), render targets with and without framebuffer objects,
// cube maps and cube crosses with their six views, render-target sizes, and
// handles that name no record.
// Depends on: render/frame.h, render/scene_draw.h, render/transforms.h,
// platform/video.h (viewport_fit, gl_default_state), demo (Demo, timeline,
// Scene, Material, Light, Variable), gen (Mesh, Bitmap, Cubemap),
// tests/support (gl_context, package_builder, temp_dir, private_display) and
// the tavdemo binary.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "demo_builder.h"
#include "private_display.h"

#include "demo/demo.h"
#include "demo/light.h"
#include "demo/material.h"
#include "demo/scene.h"
#include "demo/timeline.h"
#include "demo/variable.h"
#include "gen/mesh.h"
#include "gen/texture.h"
#include "gl_context.h"
#include "package_builder.h"
#include "player_run.h"
#include "platform/caps.h"
#include "platform/video.h"
#include "render/frame.h"
#include "render/material_prepare.h"
#include "render/material_state.h"
#include "render/scene_draw.h"
#include "gen/tables.h"
#include "storage/pool.h"
#include "storage/xml.h"
#include "temp_dir.h"

namespace {


// clip_xml takes bit 0 of a clip's clear_flags as clearcolorbuffer and bit 1 as clearzbuffer. A
// clip with clear_flags 0, as the second tracks of several tests use, leaves both buffers as the
// earlier track left them.
constexpr uint8_t CLEAR_BOTH = CLIP_CLEAR_COLOR | CLIP_CLEAR_DEPTH;

// Unit square centred on the origin in the z = 0 plane. Because its side is 1, the scale s that
// add_square gives becomes the side length directly.
const float SQUARE[] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0};
// Every corner's normal points along +Z, the side the square is seen from.
const float SQUARE_NORMALS[] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
// Texture rows run bottom-up in GL; the orthographic camera has y down, so
// the square's top edge (y = -0.5) takes the texture's top row.
const float SQUARE_UV[] = {0, 1, 1, 1, 1, 0, 0, 0};
// Two triangles, 0-1-2 and 0-2-3, cover the quad; test_mesh receives these 6 indices over 4
// vertices.
const uint16_t SQUARE_INDICES[] = {0, 1, 2, 0, 2, 3};

// Takes a new handle from the pool and zero-fills its record, so every field a helper does not set
// starts at 0. The cast to void* lets memset take record types that are not trivially copyable
// without a compiler warning.
template <typename T>
T* add_record(HandlePool* pool, uint16_t* handle) {
    *handle = pool_add(pool);
    T* record = pool_get<T>(pool, *handle);
    std::memset(static_cast<void*>(record), 0, sizeof(T));
    return record;
}

// One animated-value element; value("static", 1) gives <v type="static" value="1.000000"/>, since
// std::to_string prints floats with six decimals.
std::string value(const char* type, float v) {
    return std::string("<v type=\"") + type + "\" value=\"" + std::to_string(v) + "\"/>";
}

// Nine camera children: position, rotation, field of view (or "ortographic"), far, aspect.
std::string ortho_camera() {
    std::string s;
    // The six zeros fill position and rotation. The field-of-view slot then carries the
    // "ortographic" type, followed by far 100 and aspect 1.
    for (int i = 0; i < 6; ++i) s += value("static", 0);
    return s + value("ortographic", 0) + value("static", 100) + value("static", 1);
}

// Puts z in the third slot (position z), fov in the seventh and aspect in the ninth, with far
// fixed at 100. With the default z of 0 the camera sits at the origin, the point
// six_direction_scene builds around.
std::string perspective_camera(float fov, float aspect, float z = 0) {
    return value("static", 0) + value("static", 0) + value("static", z) + value("static", 0) + value("static", 0) +
           value("static", 0) + value("static", fov) + value("static", 100) + value("static", aspect);
}

// Defaults describe a 100-long screen clip of scene handle 1 with clear colour 0, both clears on
// and the orthographic camera. The tests' designated initializers must name fields in this
// declared order, so a new field's position matters.
struct ClipSpec {
    int scene = 1;
    int length = 100;
    int kind = CLIP_SCREEN;
    int rtex = 0;
    int clearcolor = 0;
    int clear_flags = CLEAR_BOTH;
    int space_before = 0;
    int offset = 0;
    std::string camera = ortho_camera();
};

// The scene handle becomes the clip's id. space_before, length and offset are in the same units as
// the frame time passed to demo_render_frame, and allowfreemove is fixed at 0. The camera children
// go inside the element.
std::string clip_xml(const ClipSpec& c) {
    return "<Clip id=\"" + std::to_string(c.scene) + "\" space_before=\"" + std::to_string(c.space_before) +
           "\" length=\"" + std::to_string(c.length) + "\" offset=\"" + std::to_string(c.offset) + "\" type=\"" +
           std::to_string(c.kind) + "\" rtex=\"" + std::to_string(c.rtex) + "\" clearcolor=\"" +
           std::to_string(c.clearcolor) + "\" clearcolorbuffer=\"" + std::to_string(c.clear_flags & 1) +
           "\" clearzbuffer=\"" + std::to_string((c.clear_flags >> 1) & 1) + "\" allowfreemove=\"0\">" + c.camera +
           "</Clip>";
}

// Each test gets a GL context, a fresh Demo holding the square mesh, and a black 160 x 90
// offscreen window letterboxed for 16:9.
class FrameTest : public ::testing::Test {
protected:
    Demo* demo = nullptr;
    RenderCaps caps{};
    // Letterbox rectangle from viewport_fit, in window pixels with y counted from the bottom.
    ViewportRect viewport{};
    uint16_t width = 0, height = 0;
    OffscreenScreen screen{};
    // Mesh handle every add_square object draws.
    uint16_t square = 0;
    // Must be set before materials are added, because add_material prepares each material for the
    // path in force at that moment.
    bool use_shaders = false;   // drawing path for materials and frames

    void SetUp() override {
        ASSERT_TRUE(test_gl_context());
        caps = test_gl_caps();
        // The vbo capability is cleared before any mesh is added, so the square is set up with it
        // off. fbo is asserted because the offscreen window itself is a framebuffer object, even
        // when tests later clear caps.fbo.
        caps.vbo = 0;
        ASSERT_TRUE(caps.fbo) << "Mesa offers framebuffer objects";
        tables_init();
        demo = demo_create();
        add_square_mesh();
        open_screen(160, 90, 16.0f / 9.0f);
    }

    void add_square_mesh() {
        square = uint16_t(test_mesh(demo, SQUARE, SQUARE_NORMALS, SQUARE_UV, 4, SQUARE_INDICES, 6));
    }

    // A fresh Demo holding only the square mesh.
    void reset_demo() {
        // Tests that loop over configurations call this between rounds so records from one round
        // do not reach the next. The mesh is added again because scenes refer to it through the
        // handle in `square`.
        demo_unload(nullptr, demo, &caps);
        demo = demo_create();
        add_square_mesh();
    }

    void TearDown() override {
        // The screen and its framebuffers go first, then the scene drawer and the demo;
        // tables_free mirrors tables_init in SetUp and comes last.
        close_screen();
        scene_draw_release();
        demo_unload(nullptr, demo, &caps);
        tables_free();
    }

    // A window of w x h made of a framebuffer object, black, with the
    // player's default state for it.
    void open_screen(uint16_t w, uint16_t h, float aspect) {
        // Closing first lets a test call open_screen again to replace the current window, as
        // several tests do.
        close_screen();
        width = w;
        height = h;
        ASSERT_TRUE(offscreen_screen_create(&screen, w, h));
        // Points rtt_screen_framebuffer at the offscreen framebuffer so that it, rather than
        // framebuffer 0, acts as the window.
        rtt_screen_framebuffer = screen.framebuffer;
        // Scissor off and a full viewport make the clear blacken the whole window, bars included,
        // before the letterbox is computed. For 160 x 120 the tests expect viewport y 15 and
        // height 90, which leaves 15 black rows above and below.
        glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, w, h);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        viewport_fit(w, h, &viewport, aspect);
        gl_default_state(caps.fbo, false, &viewport);
    }

    void close_screen() {
        // The render-to-texture framebuffer is released and framebuffer 0 bound before the
        // offscreen one is deleted, so nothing stays bound to a deleted object.
        rtt_framebuffer_release();
        rtt_screen_framebuffer = 0;
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        offscreen_screen_release(&screen);
    }

    // Width and height of 0 mean the current window. The result is the number of tracks drawn,
    // which the tests compare against.
    uint32_t frame(uint32_t time, uint16_t w = 0, uint16_t h = 0) {
        return demo_render_frame(demo, time, w ? w : width, h ? h : height, &viewport, &caps, use_shaders);
    }

    std::vector<uint8_t> read_screen() {
        // Rebinds the window's framebuffer, because a frame that drew into a texture may leave
        // another one bound.
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, screen.framebuffer);
        return test_gl_read_rgba(0, 0, width, height);
    }

    // GL window coordinates, with row 0 at the bottom; in the first test row 81 of 90 is 9 rows
    // below the top.
    Rgb pixel(int x, int y) {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, screen.framebuffer);
        return test_gl_rgb(x, y);
    }

    // Flat colour with depth testing. With a texture reference, unit 0 gets wrapmode 1, the given
    // cgenmode and a replace combiner, so the texture's colour takes the place of the flat colour.
    uint16_t add_material(const Rgb& colour, uint16_t texture_ref = 0, uint8_t cgenmode = 0) {
        uint16_t handle = 0;
        Material* m = add_record<Material>(demo->materials, &handle);
        test_flat_colour(m, colour);
        m->depth_test = 1;
        if (texture_ref) {
            m->texture1 = texture_ref;
            m->wrapmode[0] = 1;
            m->cgenmode[0] = cgenmode;
            m->function[0] = COMBINE0_REPLACE;
        }
        material_prepare(demo, m, use_shaders, &caps);
        return handle;
    }

    // id is the handle of a Bitmap or Cubemap record, as chosen by kind.
    uint16_t add_texture_ref(uint8_t kind, uint32_t id) {
        uint16_t handle = 0;
        TextureRef* ref = add_record<TextureRef>(demo->texture_refs, &handle);
        ref->kind = kind;
        ref->id = id;
        return handle;
    }

    uint16_t add_scene() {
        uint16_t handle = 0;
        Scene* scene = add_record<Scene>(demo->scenes, &handle);
        scene->objects = small_pool_create(sizeof(SceneObject));
        return handle;
    }

    // The square at (x, y, z), turned about x and y, scaled to side s.
    void add_square(uint16_t scene, uint16_t material, float x, float y, float z, float s, float about_x = 0,
                    float about_y = 0) {
        Scene* record = pool_get<Scene>(demo->scenes, scene);
        const uint8_t handle = small_pool_add(record->objects);
        auto* object = small_pool_get<SceneObject>(record->objects, handle);
        std::memset(static_cast<void*>(object), 0, sizeof(SceneObject));
        object->kind = OBJECT_MODEL;
        object->mesh = square;
        object->material = material;
        const float values[SCENE_TRANSFORM_COUNT] = {x, y, z, about_x, about_y, 0, s, s, 1};
        for (uint32_t k = 0; k < SCENE_TRANSFORM_COUNT; ++k) object->transform[k] = anim_constant(values[k]);
    }

    // Only the diffuse channels are set, scaled from 0..255 to 0..1 (BLUE's 255 becomes 1.0).
    // Clips use the light's handle as their clear colour.
    uint16_t add_light(const Rgb& diffuse) {
        uint16_t handle = 0;
        Light* light = add_record<Light>(demo->lights, &handle);
        for (uint32_t k = 0; k < 3; ++k) light->values[LIGHT_DIFFUSE + k] = anim_constant(diffuse[k] / 255.0f);
        return handle;
    }

    // One linear segment of the given length and slope. cached_time starts as
    // VARIABLE_NOT_EVALUATED, so the first read evaluates it instead of returning a zeroed cache.
    uint16_t add_linear_variable(float slope, int32_t length) {
        uint16_t handle = 0;
        Variable* v = add_record<Variable>(demo->variables, &handle);
        v->cached_time = VARIABLE_NOT_EVALUATED;
        v->segment_count = 1;
        v->segment_kinds[0] = SEGMENT_LINEAR;
        v->segment_lengths[0] = length;
        v->segment_params[0][0] = slope;
        return handle;
    }

    // A render target with RGB storage allocated from null data, so its content is undefined until
    // a clip draws into it. The filter is applied to the texture that is bound and recorded so
    // tests can see it change.
    uint16_t add_bitmap_target(uint32_t w, uint32_t h, uint8_t filter = TEXTURE_FILTER_LINEAR) {
        uint16_t handle = 0;
        Bitmap* b = add_record<Bitmap>(demo->bitmaps, &handle);
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        apply_texture_filter(filter);
        b->texture = texture;
        b->width = w;
        b->height = h;
        b->channels = 3;
        b->texture_filter = filter;
        return handle;
    }

    // Six side x side RGB faces. Nearest filtering means a surface sampling the cube shows face
    // colours unblended.
    uint16_t add_cubemap_target(uint32_t side) {
        uint16_t handle = 0;
        Cubemap* c = add_record<Cubemap>(demo->cubemaps, &handle);
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_CUBE_MAP, texture);
        for (uint32_t f = 0; f < CUBEMAP_FACE_COUNT; ++f)
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_RGB, side, side, 0, GL_RGB, GL_UNSIGNED_BYTE,
                         nullptr);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        c->texture = texture;
        c->width = c->height = side;
        c->channels = 3;
        return handle;
    }

    // add_track(2, ...) wraps the clips in <Track2>...</Track2>. track_load receives the parsed
    // document's first child, the track element, and the tree is freed once loaded.
    void add_track(int number, const std::vector<ClipSpec>& clips) {
        std::string xml = "<Track" + std::to_string(number) + ">";
        for (const ClipSpec& c : clips) xml += clip_xml(c);
        xml += "</Track" + std::to_string(number) + ">";
        XmlNode* document = xml_parse(xml.c_str());
        track_load(demo, document->first_child);
        xml_free(document);
    }

    // A scene with one square of `colour` at the centre of the orthographic view.
    uint16_t centre_square_scene(const Rgb& colour, float side = 0.2f) {
        const uint16_t scene = add_scene();
        add_square(scene, add_material(colour), 0.5f, 0.5f, 0, side);
        return scene;
    }

    // A scene that fills the orthographic view with the Bitmap `bitmap`.
    uint16_t texture_screen_scene(uint16_t bitmap) {
        const uint16_t scene = add_scene();
        add_square(scene, add_material(WHITE, add_texture_ref(TEXTURE_KIND_BITMAP, bitmap)), 0.5f, 0.5f, 0, 1.0f);
        return scene;
    }

    // Six squares around the origin, one colour per axis direction.
    uint16_t six_direction_scene() {
        const uint16_t scene = add_scene();
        // Each square has side 8 at distance 5, so for a 90-degree camera at the origin it covers
        // the middle of that direction's view. The 90-degree turns about y and x stand the ±X and
        // ±Y squares across their axes.
        const float d = 5, s = 8;
        add_square(scene, add_material(RED), d, 0, 0, s, 0, 90);        // +X
        add_square(scene, add_material(GREEN), -d, 0, 0, s, 0, 90);     // -X
        add_square(scene, add_material(BLUE), 0, d, 0, s, 90, 0);       // +Y
        add_square(scene, add_material(YELLOW), 0, -d, 0, s, 90, 0);    // -Y
        add_square(scene, add_material(CYAN), 0, 0, d, s);              // +Z
        add_square(scene, add_material(MAGENTA), 0, 0, -d, s);          // -Z
        return scene;
    }

    // Reads all of level 0 of `target` (a 2D texture or one cube face) as tightly packed RGB; pack
    // alignment 1 is needed because rows of w * 3 bytes need not be multiples of 4. Rows count
    // from the bottom, so (96, 32) on a 192-wide texture starts at byte (32 * 192 + 96) * 3.
    Rgb texel(GLenum target, GLenum bind_target, GLuint texture, uint32_t w, uint32_t h, uint32_t x, uint32_t y) {
        glBindTexture(bind_target, texture);
        std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(target, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        const size_t at = (static_cast<size_t>(y) * w + x) * 3;
        return {pixels[at], pixels[at + 1], pixels[at + 2]};
    }

    Bitmap* bitmap(uint16_t handle) { return pool_get<Bitmap>(demo->bitmaps, handle); }
};

// ---------------------------------------------------------------------------

TEST_F(FrameTest, OrthographicSquareAtHalfIsAtViewportCentreWithYDown) {
    const uint16_t scene = add_scene();
    add_square(scene, add_material(RED), 0.5f, 0.5f, 0, 0.2f);
    // Side 0.1 at y 0.1 spans y 0.05..0.15, which is rows 4.5..13.5 from the top of the 90-row
    // window.
    add_square(scene, add_material(GREEN), 0.5f, 0.1f, 0, 0.1f);   // near the top
    // The blue light handle serves as the clip's clear colour, so blue marks pixels outside both
    // squares.
    add_track(1, {{.scene = scene, .clearcolor = add_light(BLUE)}});

    EXPECT_EQ(frame(50), 1u);
    EXPECT_EQ(pixel(80, 45), RED);
    EXPECT_EQ(pixel(80, 90 - 9), GREEN);   // y = 0.1 is 9 rows below the top
    // Row 9 from the bottom shows the clear colour. This proves y = 0.1 landed near the top, not
    // the bottom.
    EXPECT_EQ(pixel(80, 9), BLUE);         // and not near the bottom
    EXPECT_EQ(pixel(5, 5), BLUE);
}

TEST_F(FrameTest, ShaderPathLeavesTheGlProjectionAloneAndDrawsTheSame) {
    // Set before centre_square_scene so its material is prepared for the shader path.
    use_shaders = true;
    gl_default_state(0, true, &viewport);
    add_track(1, {{.scene = centre_square_scene(RED), .clearcolor = add_light(BLUE)}});
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glScalef(3, 3, 3);   // a marker the frame must not replace
    glMatrixMode(GL_MODELVIEW);

    EXPECT_EQ(frame(50), 1u);
    EXPECT_EQ(pixel(80, 45), RED);
    EXPECT_EQ(pixel(5, 5), BLUE);
    GLfloat projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    EXPECT_EQ(projection[0], 3.0f);
    EXPECT_EQ(projection[5], 3.0f);
    // Unbinds the program the shader path left current, so the fixture's teardown runs without it.
    glUseProgram(0);
}

TEST_F(FrameTest, FourThreeWindowKeepsBlackBarsAroundTheLetterbox) {
    open_screen(160, 120, 4.0f / 3.0f);
    // In a 160 x 120 window the letterbox spans rows 15..104.
    ASSERT_EQ(viewport.y, 15);
    ASSERT_EQ(viewport.height, 90);
    add_track(1, {{.scene = centre_square_scene(RED), .clearcolor = add_light(BLUE)}});

    EXPECT_EQ(frame(10), 1u);
    // Row 60 is 15 + 45, the middle of the 90-row letterbox.
    EXPECT_EQ(pixel(80, 60), RED);   // centre of the letterbox
    EXPECT_EQ(pixel(80, 16), BLUE);
    EXPECT_EQ(pixel(80, 103), BLUE);
    // Rows outside 15..104 stay black after the frame, so the clip's clear reaches only the
    // letterbox.
    for (int y : {0, 14, 105, 119}) EXPECT_EQ(pixel(80, y), BLACK) << "bar row " << y;
}

TEST_F(FrameTest, ClipSelectionGapsAndEnd) {
    // Track 1: [0, 100) then a 200 gap, then [300, 400]. Track 2: [0, 50].
    const uint16_t scene = centre_square_scene(RED);
    add_track(1, {{.scene = scene, .length = 100}, {.scene = scene, .length = 100, .space_before = 200}});
    add_track(2, {{.scene = scene, .length = 50}});
    struct Case {
        uint32_t time;
        // Number of tracks expected to draw at `time`.
        uint32_t drawn;
    };
    // At 100 the index of second 1 already points at the second clip, which
    // is then in its gap.
    for (const Case& c : {Case{0, 2}, Case{50, 2}, Case{51, 1}, Case{99, 1}, Case{100, 0}, Case{101, 0}, Case{299, 0},
                          Case{300, 1}, Case{400, 1}, Case{401, 0}, Case{100000, 0}})
        EXPECT_EQ(frame(c.time), c.drawn) << "time " << c.time;
}

TEST_F(FrameTest, EmptyFirstTrackEndsTheFrame) {
    // Track 1 has no clip, and track 2's clip is then not drawn either.
    add_track(2, {{.scene = centre_square_scene(RED)}});
    EXPECT_EQ(frame(10), 0u);
}

TEST_F(FrameTest, SecondIndexAndValueTimeOfALateClip) {
    // The second clip covers 12300..12400; its clear colour's red rises with
    // the value time (local time + offset).
    const uint16_t ramp = add_linear_variable(1.0f / 2000.0f, 100000);
    uint16_t light = 0;
    // Built by hand so that its diffuse red reads the ramp variable; the dynamic_flags bit marks
    // that channel as animated, while green and blue stay 0.
    Light* record = add_record<Light>(demo->lights, &light);
    record->values[LIGHT_DIFFUSE] = anim_variable(ramp);
    record->dynamic_flags = 1u << LIGHT_DIFFUSE;
    // The first clip covers 0..12300, and the second starts right after it with offset 1000, so at
    // time 12345 its local time is 45.
    add_track(1, {{.scene = centre_square_scene(GREEN), .length = 12300},
                  {.scene = centre_square_scene(RED), .length = 100, .clearcolor = light, .offset = 1000}});

    EXPECT_EQ(frame(12345), 1u);
    EXPECT_EQ(pixel(80, 45), RED);
    // Value time 45 + 1000: red 1045 / 2000.
    EXPECT_NEAR(pixel(5, 5)[0], 1045.0 / 2000.0 * 255.0, 1.5);
}

TEST_F(FrameTest, FramesFrom720SecondsOnEndTheDemo) {
    add_track(1, {{.scene = centre_square_scene(RED), .length = 80000}});
    // 72000 is 720 seconds in hundredths. Frames stop there even though the clip's 80000 runs on,
    // and 0xFFFFFFFF also draws nothing.
    EXPECT_EQ(frame(71999), 1u);
    EXPECT_EQ(frame(72000), 0u);
    EXPECT_EQ(frame(0xFFFFFFFFu), 0u);
}

TEST_F(FrameTest, SceneZeroClearsAndSwitchesButDoesNotCount) {
    const uint16_t target = add_bitmap_target(64, 64);
    // A scene-0 clip on a texture target clears the target green and sends drawing to it without
    // counting. Track 2 then shows the target, so the count is 1 and the centre is green.
    add_track(1, {{.scene = 0, .kind = CLIP_TEXTURE, .rtex = target, .clearcolor = add_light(GREEN)}});
    add_track(2, {{.scene = texture_screen_scene(target)}});
    EXPECT_EQ(frame(10), 1u);
    EXPECT_EQ(pixel(80, 45), GREEN);

    // Alone on the screen it still clears.
    reset_demo();
    add_track(1, {{.scene = 0, .clearcolor = add_light(YELLOW)}});
    EXPECT_EQ(frame(10), 0u);
    EXPECT_EQ(pixel(80, 45), YELLOW);
}

// Track 1 draws into a texture, track 2 shows it on the screen.
TEST_F(FrameTest, TextureClipThenScreenClipGivesTheSamePictureWithAndWithoutFramebufferObjects) {
    open_screen(160, 120, 4.0f / 3.0f);
    // Starts mipmapped so the test can see drawing into it switch the filter to linear.
    const uint16_t target = add_bitmap_target(64, 64, TEXTURE_FILTER_MIPMAP);
    // On the 160 x 120 window the side-0.5 red square shown full-letterbox covers rows 37.5..82.5.
    // That puts row 60 on red and row 20 on the yellow clear of the texture.
    add_track(1, {{.scene = centre_square_scene(RED, 0.5f), .kind = CLIP_TEXTURE, .rtex = target,
                   .clearcolor = add_light(YELLOW)}});
    add_track(2, {{.scene = texture_screen_scene(target), .clearcolor = add_light(BLUE)}});

    caps.fbo = 1;
    ASSERT_EQ(frame(10), 2u);
    const std::vector<uint8_t> with_fbo = read_screen();
    // Written as "not GL_FALSE", which is true exactly when the scissor test is enabled.
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST) == GL_FALSE) << "scissor test back on after the screen clip";
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    // After drawing into the 64 x 64 target, the viewport must be back on the letterbox.
    EXPECT_EQ(vp[1], viewport.y);
    EXPECT_EQ(vp[3], viewport.height);
    EXPECT_EQ(bitmap(target)->texture_filter, TEXTURE_FILTER_LINEAR) << "mipmapped target made linear";

    EXPECT_EQ(pixel(80, 60), RED);
    EXPECT_EQ(pixel(80, 20), YELLOW);
    // The screen clip that finished a target clears the whole window.
    EXPECT_EQ(pixel(80, 2), BLUE);

    // Without framebuffer objects (also for the screen's return) the picture is the same.
    open_screen(160, 120, 4.0f / 3.0f);
    // open_screen above has just blackened a fresh window, so both pictures start from the same
    // state.
    caps.fbo = 0;
    ASSERT_EQ(frame(10), 2u);
    const std::vector<uint8_t> without_fbo = read_screen();
    ASSERT_EQ(with_fbo.size(), without_fbo.size());
    size_t differing = 0;
    for (size_t i = 0; i < with_fbo.size(); ++i)
        if (std::abs(int(with_fbo[i]) - int(without_fbo[i])) > 1) ++differing;
    EXPECT_EQ(differing, 0u);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
}

TEST_F(FrameTest, CubeMapClipRendersSixDistinguishableFacesUsedAsReflectionMap) {
    const uint32_t side = 32;
    // Both rounds rebuild the demo and window, because the cube faces and the screen must start
    // empty.
    for (const uint8_t fbo : {1, 0}) {
        SCOPED_TRACE(fbo ? "with framebuffer objects" : "without framebuffer objects");
        reset_demo();
        open_screen(160, 90, 16.0f / 9.0f);
        caps.fbo = fbo;
        const uint16_t cube = add_cubemap_target(side);
        const uint16_t mirror = add_scene();
        // A square straight ahead reflects what is behind the camera (+Z).
        add_square(mirror, add_material(WHITE, add_texture_ref(TEXTURE_KIND_CUBEMAP, cube), 2), 0, 0, -5, 2);
        add_track(1, {{.scene = six_direction_scene(), .kind = CLIP_CUBEMAP, .rtex = cube,
                       .camera = perspective_camera(90, 1)}});
        add_track(2, {{.scene = mirror, .camera = perspective_camera(60, 16.0f / 9.0f)}});

        ASSERT_EQ(frame(10), 2u);
        const Cubemap* c = pool_get<Cubemap>(demo->cubemaps, cube);
        const struct {
            GLenum face;
            Rgb colour;
        } faces[] = {
            {GL_TEXTURE_CUBE_MAP_POSITIVE_X, RED},  {GL_TEXTURE_CUBE_MAP_NEGATIVE_X, GREEN},
            {GL_TEXTURE_CUBE_MAP_POSITIVE_Y, BLUE}, {GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, YELLOW},
            {GL_TEXTURE_CUBE_MAP_POSITIVE_Z, CYAN}, {GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, MAGENTA},
        };
        for (const auto& f : faces)
            EXPECT_EQ(texel(f.face, GL_TEXTURE_CUBE_MAP, c->texture, side, side, side / 2, side / 2), f.colour)
                << "face 0x" << std::hex << f.face;
        EXPECT_EQ(pixel(80, 45), CYAN);
        EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    }
}

TEST_F(FrameTest, CubeCrossDrawsSixViewsIntoTheGridOfItsTarget) {
    for (const uint8_t fbo : {1, 0}) {
        SCOPED_TRACE(fbo ? "with framebuffer objects" : "without framebuffer objects");
        // 320 x 180 is used so the full-view target has room; the 192 x 128 target holds a 3 x 2
        // grid of 64-pixel cells.
        open_screen(320, 180, 16.0f / 9.0f);
        caps.fbo = fbo;
        const uint16_t target = add_bitmap_target(192, 128);
        add_track(1, {{.scene = six_direction_scene(), .kind = CLIP_CUBE_CROSS, .rtex = target,
                       .camera = perspective_camera(90, 1)}});
        add_track(2, {{.scene = texture_screen_scene(target)}});
        ASSERT_EQ(frame(10), 2u);
        // Cells of 64 x 64 (from the bottom-left): -Z, +Z, +Y / -Y, -X, +X.
        const struct {
            uint32_t column, row;
            Rgb colour;
        } cells[] = {{0, 0, MAGENTA}, {1, 0, CYAN}, {2, 0, BLUE}, {0, 1, YELLOW}, {1, 1, GREEN}, {2, 1, RED}};
        const Bitmap* b = bitmap(target);
        for (const auto& cell : cells)
            EXPECT_EQ(texel(GL_TEXTURE_2D, GL_TEXTURE_2D, b->texture, b->width, b->height, cell.column * 64 + 32,
                            cell.row * 64 + 32),
                      cell.colour)
                << "cell " << cell.column << ", " << cell.row;
        // Reset at the end of the round; TearDown unloads the last demo.
        reset_demo();
    }
}

// kind plus the fbo and npot capabilities, the screen size passed to the frame, the target's size
// before the frame, and the size expected after it.
struct SizeCase {
    uint8_t kind;
    uint8_t fbo;
    uint8_t npot;
    uint16_t screen_w, screen_h;
    uint32_t start_w, start_h;
    uint32_t want_w, want_h;
};

class TargetSizeTest : public FrameTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(TargetSizeTest, RenderTargetSizeFollowsTheScreen) {
    const SizeCase& c = GetParam();
    caps.fbo = c.fbo;
    caps.npot = c.npot;
    const uint16_t target = add_bitmap_target(c.start_w, c.start_h, TEXTURE_FILTER_MIPMAP);
    add_track(1, {{.scene = centre_square_scene(RED), .kind = c.kind, .rtex = target}});
    // The frame is told this screen size, while the real window stays 160 x 90.
    EXPECT_EQ(frame(10, c.screen_w, c.screen_h), 1u);
    const Bitmap* b = bitmap(target);
    EXPECT_EQ(b->width, c.want_w);
    EXPECT_EQ(b->height, c.want_h);
    GLint w = 0, h = 0;
    glBindTexture(GL_TEXTURE_2D, b->texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    EXPECT_EQ(uint32_t(w), c.want_w);
    EXPECT_EQ(uint32_t(h), c.want_h);
    // A resized target is expected to come back as plain RGB with linear filtering and no pixel
    // copy. It has a depth renderbuffer only when framebuffer objects are on.
    if (c.want_w != c.start_w || c.want_h != c.start_h) {
        EXPECT_EQ(b->channels, 3u);
        EXPECT_EQ(b->texture_filter, TEXTURE_FILTER_LINEAR);
        EXPECT_EQ(b->pixels, nullptr);
        EXPECT_EQ(b->depth_renderbuffer != 0, c.fbo != 0);
    }
}

// Half of 1920 x 1080 is 960 x 540, or 256 x 256 under the cap. Half of 160 x 90 is 80 x 45, which
// becomes 64 x 32 without NPOT. Without framebuffer objects a 512 x 512 texture target becomes 160
// x 90 with NPOT, or 128 x 64 without it.
INSTANTIATE_TEST_SUITE_P(
    Frame, TargetSizeTest,
    ::testing::Values(
        // Half the screen, capped at 256 without NPOT textures.
        SizeCase{CLIP_HALF_TEXTURE, 1, 0, 1920, 1080, 64, 64, 256, 256},
        SizeCase{CLIP_HALF_TEXTURE, 1, 1, 1920, 1080, 64, 64, 960, 540},
        SizeCase{CLIP_HALF_TEXTURE, 0, 0, 160, 90, 64, 64, 64, 32},
        SizeCase{CLIP_HALF_TEXTURE, 1, 1, 160, 90, 80, 45, 80, 45},
        // Without framebuffer objects a target larger than the window shrinks.
        SizeCase{CLIP_TEXTURE, 0, 1, 160, 90, 512, 512, 160, 90},
        SizeCase{CLIP_TEXTURE, 0, 0, 160, 90, 512, 64, 128, 64},
        SizeCase{CLIP_TEXTURE, 0, 0, 160, 90, 64, 64, 64, 64},
        SizeCase{CLIP_TEXTURE, 1, 0, 160, 90, 512, 512, 512, 512}));

// Handles that name no record never crash and draw nothing; the clip that
// follows on the screen still draws normally.
struct BadClip {
    const char* what;
    uint8_t kind;
    int scene;       // 0 = a good scene
    int rtex;        // -1 = a good target of the kind
    int clearcolor;
    uint32_t drawn;  // tracks drawn, the good screen clip of track 2 included
};

class BadHandleTest : public FrameTest, public ::testing::WithParamInterface<BadClip> {};

// Track 2 draws a small green square over the centre without clearing. The centre must be green
// whatever track 1 did, and the count shows whether track 1 was counted.
TEST_P(BadHandleTest, DrawsNothingAndNeverCrashes) {
    const BadClip& c = GetParam();
    for (const uint8_t fbo : {1, 0}) {
        SCOPED_TRACE(fbo ? "with framebuffer objects" : "without framebuffer objects");
        open_screen(160, 90, 16.0f / 9.0f);
        caps.fbo = fbo;
        const uint16_t good = centre_square_scene(RED);
        int rtex = c.rtex;
        if (rtex < 0) rtex = c.kind == CLIP_CUBEMAP ? add_cubemap_target(32) : add_bitmap_target(64, 64);
        add_track(1, {{.scene = c.scene ? c.scene : good, .kind = c.kind, .rtex = rtex, .clearcolor = c.clearcolor}});
        add_track(2, {{.scene = centre_square_scene(GREEN, 0.1f), .clear_flags = 0}});
        EXPECT_EQ(frame(10), c.drawn);
        EXPECT_EQ(pixel(80, 45), GREEN);
        reset_demo();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Frame, BadHandleTest,
    ::testing::Values(BadClip{"scene names no record", CLIP_SCREEN, 999, 0, 0, 1},
                      BadClip{"clear colour names no light", CLIP_SCREEN, 0, 0, 999, 2},
                      BadClip{"texture target names no bitmap: drawn where drawing goes", CLIP_TEXTURE, 0, 999, 0, 2},
                      BadClip{"half-texture target names no bitmap: drawn where drawing goes", CLIP_HALF_TEXTURE, 0, 999, 0, 2},
                      BadClip{"cube-cross target names no bitmap", CLIP_CUBE_CROSS, 0, 999, 0, 1},
                      BadClip{"cube map names no cubemap", CLIP_CUBEMAP, 0, 999, 0, 1},
                      BadClip{"cube map without a cubemap", CLIP_CUBEMAP, 0, 0, 0, 1},
                      BadClip{"cube cross without any target", CLIP_CUBE_CROSS, 0, 0, 0, 1},
                      BadClip{"a good cube map", CLIP_CUBEMAP, 0, -1, 0, 2},
                      BadClip{"an unknown kind draws where drawing goes", 9, 0, 0, 0, 2}),
    [](const ::testing::TestParamInfo<BadClip>& info) { return "case" + std::to_string(info.index); });

// A render target's depth renderbuffer goes with its record: nothing is left
// behind in the driver once the target is released.
TEST_F(FrameTest, ReleasedRenderTargetsKeepNoDepthRenderbuffer) {
    const uint16_t target = add_bitmap_target(64, 64, TEXTURE_FILTER_LINEAR);
    const uint16_t cube = add_cubemap_target(32);
    add_track(1, {{.scene = centre_square_scene(RED), .kind = CLIP_TEXTURE, .rtex = target}});
    add_track(2, {{.scene = six_direction_scene(), .kind = CLIP_CUBEMAP, .rtex = cube,
                   .camera = perspective_camera(90, 1)}});
    // With the fixture's framebuffer objects on, both targets get depth renderbuffers while drawn.
    ASSERT_EQ(frame(10), 2u);

    // Releases the record and checks its depth renderbuffer went with it.
    auto expect_depth_released = [](const char* what, uint32_t* depth, auto release) {
        // The name is kept before release because release is expected to zero the field. ASSERT in
        // this lambda returns from the lambda only.
        const GLuint name = *depth;
        ASSERT_NE(name, 0u) << what;
        ASSERT_TRUE(glIsRenderbufferEXT(name)) << what;
        release();
        EXPECT_FALSE(glIsRenderbufferEXT(name)) << what << " target's depth buffer leaked";
        EXPECT_EQ(*depth, 0u) << what;
    };
    Bitmap* b = bitmap(target);
    expect_depth_released("bitmap", &b->depth_renderbuffer, [b] { bitmap_release(b); });
    Cubemap* c = pool_get<Cubemap>(demo->cubemaps, cube);
    expect_depth_released("cube map", &c->depth_renderbuffer, [c] { cubemap_release(c); });
}

TEST_F(FrameTest, CubeCrossWithoutOwnTargetUsesTheActiveOne) {
    const uint16_t target = add_bitmap_target(192, 128);
    // The scene-0 clip makes the target the active one without counting. The cross in track 2 then
    // draws into it, so the count is 1 and the target's cell (0, 0), read at (32, 32), holds -Z
    // (MAGENTA).
    add_track(1, {{.scene = 0, .kind = CLIP_TEXTURE, .rtex = target}});
    add_track(2, {{.scene = six_direction_scene(), .kind = CLIP_CUBE_CROSS, .rtex = 0,
                   .camera = perspective_camera(90, 1)}});
    EXPECT_EQ(frame(10), 1u);
    const Bitmap* b = bitmap(target);
    EXPECT_EQ(texel(GL_TEXTURE_2D, GL_TEXTURE_2D, b->texture, b->width, b->height, 32, 32), MAGENTA);
}

TEST_F(FrameTest, CubeMapWithoutFacesIsSkipped) {
    const uint16_t cube = add_cubemap_target(32);
    // The texture stays valid; only the zero size marks the cube as having no faces.
    pool_get<Cubemap>(demo->cubemaps, cube)->width = 0;   // as after faces that failed to load
    pool_get<Cubemap>(demo->cubemaps, cube)->height = 0;
    add_track(1, {{.scene = six_direction_scene(), .kind = CLIP_CUBEMAP, .rtex = cube}});
    add_track(2, {{.scene = centre_square_scene(RED), .clear_flags = 0}});
    EXPECT_EQ(frame(10), 1u);
    EXPECT_EQ(pixel(80, 45), RED);
}

// Where the demo ends: the first frame that draws nothing. A gap that every
// track leaves open comes before the last clip's end, and so does a clip
// that has nowhere to draw (a cube cross without a target, a cube map
// without faces). demo_frame_draws agrees with the frame around every edge.
TEST_F(FrameTest, TheDemoEndsAtTheFirstFrameThatDrawsNothing) {
    struct Layout {
        const char* what;
        uint32_t end;
    };
    const Layout layouts[] = {
        {"a gap on every track", 100},
        {"a gap another track covers", 401},
        {"a cube cross whose target goes away", 51},
        {"a cube map without faces beside a shorter clip", 51},
        {"scene 0 only", 0},
        {"a first clip after a gap", 0},
    };
    // Probes sit on both sides of each edge: 50, 100, 300, 350 and 400.
    const uint32_t probes[] = {0, 1, 10, 49, 50, 51, 52, 99, 100, 101, 299, 300, 301, 349, 350, 351, 399, 400, 401, 402};
    for (uint32_t i = 0; i < std::size(layouts); ++i) {
        SCOPED_TRACE(layouts[i].what);
        reset_demo();
        const uint16_t red = centre_square_scene(RED);
        // The case index follows the order of `layouts`.
        switch (i) {
        case 0: add_track(1, {{.scene = red, .length = 100}, {.scene = red, .length = 100, .space_before = 200}}); break;
        case 1:
            add_track(1, {{.scene = red, .length = 100}, {.scene = red, .length = 100, .space_before = 200}});
            add_track(2, {{.scene = red, .length = 350}});
            break;
        case 2:
            add_track(1, {{.scene = 0, .length = 50, .kind = CLIP_TEXTURE, .rtex = add_bitmap_target(192, 128)}});
            add_track(2, {{.scene = six_direction_scene(), .length = 100, .kind = CLIP_CUBE_CROSS, .rtex = 0,
                           .camera = perspective_camera(90, 1)}});
            break;
        case 3: {
            const uint16_t cube = add_cubemap_target(32);
            pool_get<Cubemap>(demo->cubemaps, cube)->width = 0;
            pool_get<Cubemap>(demo->cubemaps, cube)->height = 0;
            add_track(1, {{.scene = six_direction_scene(), .length = 100, .kind = CLIP_CUBEMAP, .rtex = cube}});
            add_track(2, {{.scene = red, .length = 50}});
            break;
        }
        case 4: add_track(1, {{.scene = 0, .length = 100}}); break;
        default: add_track(1, {{.scene = red, .length = 100, .space_before = 10}}); break;
        }
        EXPECT_EQ(demo_end_time(demo), layouts[i].end);
        // Frames run in probe order. For each one, whether anything was drawn must match
        // demo_frame_draws.
        for (uint32_t time : probes) EXPECT_EQ(frame(time) > 0, demo_frame_draws(demo, time)) << "time " << time;
    }
}

// The player ends on its own once the frame reports that nothing was drawn:
// a demo of one 1 s clip plays for about a second.
TEST(FrameEndToEnd, PlayerEndsWhenTheLastClipIsOver) {
    TempDir dir;
    PrivateDisplay display;   // the full-screen window covers only its own display
    // One empty scene and one clip of length 100, which is 1 s in hundredths.
    const std::string document =
        "<demo enable_texture_combiners=\"1\" title=\"end\"><S><Scene name=\"empty\"/><Track1>" +
        clip_xml({.scene = 1, .length = 100}) + "</Track1></S></demo>";
    const std::vector<uint8_t> package = test_document_package(document);
    std::ofstream(dir.file("end.dpk"), std::ios::binary)
        .write(reinterpret_cast<const char*>(package.data()), std::streamsize(package.size()));

    const auto start = std::chrono::steady_clock::now();
    std::string output;
    // 20 bounds the run; status 0 shows the player exited by itself rather than being stopped.
    const int status = run_player_in(dir.path, 20, &output);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(status, 0) << output;   // not killed by the timeout
    EXPECT_LT(seconds, 15.0);
    EXPECT_NE(output.find("Found end.dpk."), std::string::npos) << output;
    std::string last_line;   // the player's closing line
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) last_line = line;
    // The player's last non-empty line must parse as a positive frame rate.
    const std::optional<double> rate = frame_rate_line(last_line);
    ASSERT_TRUE(rate) << output;
    EXPECT_GT(*rate, 0.0);
}

}  // namespace
