// Tests of scene drawing on Mesa, reading pixels back: models at their
// transforms, visibility and time shift, manipulators (grid, array with an
// animated count, wave, scatter), text layout on screen with glyph bitmaps,
// billboarding against a turned camera, buffer objects against client arrays,
// two-pass plans, deformed arrays emptied per object, and handles that name
// no record drawing nothing.
// Depends on: render/scene_draw.h, render/manipulators.h, render/transforms.h,
// demo (Demo, Scene, Material, Variable, Light), gen (Mesh, Bitmap),
// tests/support/gl_context.h.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "demo/genmesh.h"
#include "demo_builder.h"
#include "demo/demo.h"
#include "demo/light.h"
#include "demo/material.h"
#include "demo/scene.h"
#include "demo/variable.h"
#include "gen/mesh.h"
#include "gen/texture.h"
#include "gl_context.h"
#include "platform/caps.h"
#include "platform/video.h"
#include "render/frame.h"
#include "render/manipulators.h"
#include "render/material_prepare.h"
#include "render/scene_draw.h"
#include "render/transforms.h"
#include "gen/tables.h"
#include "storage/pool.h"

namespace {

// The framebuffer is SIDE x SIDE pixels, and pixel_camera maps one unit to one pixel, so object
// coordinates are pixel indices.
constexpr int SIDE = 32;
constexpr float SQUARE_SIDE = 4.0f;   // object scale: one square covers 4 x 4 pixels
// SQUARE_SIDE squared (4 x 4), the pixel count one unscaled-by-manipulator square must light; most
// count checks are multiples of it.
constexpr int SQUARE_PIXELS = 16;


// A unit square (0..1) and the same square centred on the origin.
const float SQUARE[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
// Used by the billboard test, where turning about the square's own centre keeps it around the
// origin of a centred projection.
const float CENTRED_SQUARE[] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0};
const float SQUARE_NORMALS[] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
const float SQUARE_UV[] = {0, 0, 1, 0, 1, 1, 0, 1};
// Two triangles, 0-1-2 and 0-2-3, covering the square; both wind counterclockwise seen from +z,
// matching the +z normals.
const uint16_t SQUARE_INDICES[] = {0, 1, 2, 0, 2, 3};

// A 3 x 3 vertex tent with a raised centre, so lighting varies over it.
constexpr uint16_t TENT_VERTICES = 9;
// Nine vertices row by row on a 3 x 3 grid at 0, 0.5 and 1; only the centre vertex (index 4) is
// lifted, to z = 0.5.
const float TENT[] = {0, 0, 0, 0.5f, 0, 0, 1, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1, 0.5f, 0, 0, 1, 0, 0.5f, 1, 0, 1, 1, 0};
const float TENT_UV[TENT_VERTICES * 2] = {};
// Eight triangles, two per grid cell, giving the 24 indices passed to mesh_normals_smooth and
// add_mesh.
const uint16_t TENT_INDICES[] = {0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4, 3, 4, 7, 3, 7, 6, 4, 5, 8, 4, 8, 7};

// Takes a fresh handle from the pool, writes it back through handle and zeroes the record, so
// every field a test does not set starts at zero.
template <typename T>
T* add_record(HandlePool* pool, uint16_t* handle) {
    *handle = pool_add(pool);
    T* record = pool_get<T>(pool, *handle);
    std::memset(static_cast<void*>(record), 0, sizeof(T));
    return record;
}

// One piece of a Variable's curve, copied field by field into the Variable by add_variable.
struct Segment {
    uint8_t kind;
    int32_t length;
    float p0;
    float p1;
};

// Each test gets a new demo and scene, two square meshes and three flat-coloured materials, drawn
// with a pixel camera into a SIDE x SIDE target.
class SceneDrawTest : public ::testing::Test {
protected:
    Demo* demo = nullptr;
    RenderCaps caps{};
    Scene* scene = nullptr;
    TestFramebuffer target;
    // Handles made in SetUp: the unit and centred square meshes and the flat red, green and blue
    // materials.
    uint16_t square = 0, centred = 0, red = 0, green = 0, blue = 0;

    void SetUp() override {
        // ASSERT in SetUp stops the test when no drawing context can be started, before any GL
        // call below.
        ASSERT_TRUE(test_drawing_start(SIDE, &caps, &demo, &target));
        tables_init();
        transforms_reset();

        // The compositor's part: one pixel per unit, y up, camera at the origin.
        pixel_camera();

        square = add_mesh(SQUARE, SQUARE_NORMALS, SQUARE_UV, 4, SQUARE_INDICES, 6);
        centred = add_mesh(CENTRED_SQUARE, SQUARE_NORMALS, SQUARE_UV, 4, SQUARE_INDICES, 6);
        test_flat_colour(add_record<Material>(demo->materials, &red), RED);
        test_flat_colour(add_record<Material>(demo->materials, &green), GREEN);
        test_flat_colour(add_record<Material>(demo->materials, &blue), BLUE);

        uint16_t handle = 0;
        // The scene's handle is not kept, because draw hands the Scene pointer straight to
        // scene_draw.
        scene = add_record<Scene>(demo->scenes, &handle);
        // The object list starts empty; VisibilityNeedsAValueOfAtLeastOne destroys and recreates
        // it to start each case from an empty list again.
        scene->objects = small_pool_create(sizeof(SceneObject));
        clear();
        // Starts the frame's draw budget; the budget test shows that a spent budget returns only
        // after this call, so each test begins with a full one.
        scene_draw_frame_begin();
    }

    // Puts back the fixed-function state tests change (both matrices, lighting, light 1,
    // normalizing, the bound texture) after releasing drawing and the demo.
    void TearDown() override {
        scene_draw_release();
        demo_unload(nullptr, demo, &caps);
        // Leave the shared context as the next test program part expects it.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_LIGHTING);
        glDisable(GL_LIGHT1);
        glDisable(GL_NORMALIZE);
        glBindTexture(GL_TEXTURE_2D, 0);
        target.release();
        tables_free();
    }

    void pixel_camera() {
        // x and y run 0..SIDE so one unit is one pixel with y up; depth -100..100 leaves room for
        // the raised and scaled tents.
        matrix_ortho(0, SIDE, 0, SIDE, -100, 100);
        matrix_load_gl(MATRIX_PROJECTION);
        // An identity view is a camera at the origin with no turn; the billboard test replaces it
        // with its own turned view.
        matrix_set_identity(MATRIX_VIEW);
    }

    void clear() {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    uint16_t add_mesh(const float* positions, const float* normals, const float* uv, uint16_t vertices,
                      const uint16_t* indices, uint32_t index_count) {
        // test_mesh's handle is narrowed to uint16_t, the width of the handle fields in objects
        // and manipulators.
        return uint16_t(test_mesh(demo, positions, normals, uv, vertices, indices, index_count));
    }

    uint16_t add_variable(std::initializer_list<Segment> segments) {
        uint16_t handle = 0;
        Variable* v = add_record<Variable>(demo->variables, &handle);
        v->cached_time = VARIABLE_NOT_EVALUATED;
        v->loop_type = LOOP_NONE;
        for (const Segment& s : segments) {
            // The post-increment both gives the slot for this segment and leaves segment_count at
            // the number of segments added.
            const uint32_t i = v->segment_count++;
            v->segment_kinds[i] = s.kind;
            v->segment_lengths[i] = s.length;
            v->segment_params[i][0] = s.p0;
            v->segment_params[i][1] = s.p1;
        }
        return handle;
    }
    // A single constant segment 1000 long holding value, used wherever a test needs a fixed
    // Variable handle.
    uint16_t constant_variable(float value) { return add_variable({{SEGMENT_CONSTANT, 1000, value, 0}}); }

    // A model object: the unit square scaled to 4 x 4 pixels at (x, y).
    SceneObject* add_object(uint16_t mesh, uint16_t material, float x = 2, float y = 2) {
        // Handles here are uint8_t, while demo pool handles are uint16_t.
        const uint8_t handle = small_pool_add(scene->objects);
        auto* object = small_pool_get<SceneObject>(scene->objects, handle);
        std::memset(static_cast<void*>(object), 0, sizeof(SceneObject));
        object->kind = OBJECT_MODEL;
        object->mesh = mesh;
        object->material = material;
        // Transform slots as these tests use them: 0-2 position, 3-5 turns (5 about z), 6-8 scale.
        // For example, x = 10, y = 20 with scale 4 covers pixels 10..13 by 20..23.
        const float values[SCENE_TRANSFORM_COUNT] = {x, y, 0, 0, 0, 0, SQUARE_SIDE, SQUARE_SIDE, 1};
        for (uint32_t k = 0; k < SCENE_TRANSFORM_COUNT; ++k) object->transform[k] = anim_constant(values[k]);
        return object;
    }

    Manipulator* add_manipulator(SceneObject* object, uint8_t kind, std::initializer_list<float> values) {
        // manipulator_count grows by one per call; values fill from index 0, and the rest stay
        // zero from the memset in add_object.
        Manipulator* m = &object->manipulators[object->manipulator_count++];
        m->kind = kind;
        uint32_t j = 0;
        for (float v : values) m->values[j++] = anim_constant(v);
        return m;
    }

    void draw(uint32_t time = 0, float yaw = 0, float roll = 0, float pitch = 0) {
        // Draws with false, the fixed-function path; the shader tests call scene_draw themselves
        // with true.
        scene_draw(scene, demo, yaw, roll, pitch, time, &caps, false);
    }

    std::vector<uint8_t> frame() { return test_gl_read_rgba(0, 0, SIDE, SIDE); }

    Rgb pixel(int x, int y) { return test_gl_rgb(x, y); }

    // Compares only RGB, stepping 4 bytes per pixel, so alpha never affects the count.
    int count(const Rgb& colour) {
        const std::vector<uint8_t> f = frame();
        int n = 0;
        for (size_t i = 0; i < f.size(); i += 4)
            if (f[i] == colour[0] && f[i + 1] == colour[1] && f[i + 2] == colour[2]) ++n;
        return n;
    }
    // Every pixel that is not black, so any colour drawn at all counts.
    int lit_pixels() { return SIDE * SIDE - count(BLACK); }
};

TEST_F(SceneDrawTest, ModelObjectDrawsAtItsTransform) {
    // At (10, 20) the 4 x 4 square spans x 10..13 and y 20..23: (13, 23) is its last pixel, while
    // (14, 23) and (9, 20) lie just outside.
    add_object(square, red, 10, 20);
    draw();
    EXPECT_EQ(count(RED), SQUARE_PIXELS);
    EXPECT_EQ(pixel(10, 20), RED);
    EXPECT_EQ(pixel(13, 23), RED);
    EXPECT_EQ(pixel(14, 23), BLACK);
    EXPECT_EQ(pixel(9, 20), BLACK);
}

TEST_F(SceneDrawTest, ObjectsDrawInListOrder) {
    add_object(square, red, 2, 2);
    // Green spans x 4..7 and red x 2..5, so x 4 and 5 are shared; pixel 4 being green shows the
    // later object is drawn over the earlier one.
    add_object(square, green, 4, 2);   // overlaps the right half of the red one
    draw();
    EXPECT_EQ(pixel(3, 3), RED);
    EXPECT_EQ(pixel(4, 3), GREEN);
}

TEST_F(SceneDrawTest, VisibilityNeedsAValueOfAtLeastOne) {
    struct Case {
        float value;
        bool drawn;
    };
    // Only 1.0 and 3.0 draw; values just below 1, such as 0.999, hide the object.
    for (const Case c : {Case{1.0f, true}, Case{0.999f, false}, Case{0.5f, false}, Case{0.0f, false},
                         Case{3.0f, true}}) {
        clear();
        SceneObject* object = add_object(square, red);
        object->visibility = constant_variable(c.value);
        draw();
        EXPECT_EQ(count(RED), c.drawn ? SQUARE_PIXELS : 0) << c.value;
        // A fresh object list per case, so each draw holds only that case's object.
        small_pool_destroy(scene->objects);
        scene->objects = small_pool_create(sizeof(SceneObject));
    }
}

TEST_F(SceneDrawTest, TimeShiftMovesTheObjectsClock) {
    // Hidden for the first second, then shown; x grows by one pixel per 10 hundredths.
    const uint16_t shown_after_100 = add_variable({{SEGMENT_CONSTANT, 100, 0, 0}, {SEGMENT_CONSTANT, 1000, 1, 0}});
    const uint16_t moving_x = add_variable({{SEGMENT_LINEAR, 1000, 0.1f, 0}});
    SceneObject* shifted = add_object(square, red);
    shifted->visibility = shown_after_100;
    // Shifted time is frame time plus 100.5: at draw(50) that is 150.5, past the 100-long hidden
    // segment, and x = 0.1 x 150.5 = 15.05, so the square starts at pixel 15.
    shifted->time_shift = 100.5f;
    shifted->transform[0] = anim_variable(moving_x);
    // Bit 0 goes with transform slot 0, the one made a variable on the line above.
    shifted->dynamic_flags = 1u << 0;
    // Not shifted, this object stays at time 50, inside the first segment whose value 0 hides it.
    SceneObject* unshifted = add_object(square, green, 2, 20);
    unshifted->visibility = shown_after_100;

    draw(50);   // shifted object time 150: shown at x = 15; the other at 50: hidden
    EXPECT_EQ(count(RED), SQUARE_PIXELS);
    EXPECT_EQ(pixel(15, 2), RED);
    EXPECT_EQ(count(GREEN), 0);
}

TEST_F(SceneDrawTest, GridManipulatorDrawsEveryInstance) {
    SceneObject* object = add_object(square, red, 1, 1);
    // 2 x 3 x 1 = 6 instances spaced 8 pixels; instance i = 1, j = 2 starts at (1 + 8, 1 + 16) =
    // (9, 17).
    add_manipulator(object, MANIP_GRID, {2, 3, 1, 8, 8, 0, 0, 0, 0, 0, 0, 0});
    draw();
    EXPECT_EQ(count(RED), 6 * SQUARE_PIXELS);
    EXPECT_EQ(pixel(9, 17), RED);   // i = 1, j = 2

    clear();
    // A negative count in the grid's second value gives no instances at all rather than a partial
    // grid.
    object->manipulators[0].values[1] = anim_constant(-3);
    draw();
    EXPECT_EQ(count(RED), 0);
}

TEST_F(SceneDrawTest, AFrameMakesAtMostItsBudgetOfDrawCalls) {
    // A grid of a billion over an array of a billion: one frame draws 16384
    // squares (two triangles each) and then nothing more, not even the next
    // object; the next frame has a new budget.
    SceneObject* huge = add_object(square, red, 1, 1);
    // Grid spacing and array offsets are all zero, so every instance lands on the same square and
    // only 16 red pixels show however many are drawn.
    add_manipulator(huge, MANIP_GRID, {1e9f, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    add_manipulator(huge, MANIP_ARRAY, {1e9f});
    add_object(square, green, 20, 20);
    GLuint query = 0;
    glGenQueries(1, &query);
    // The query spans both draw calls, so the second call adding no triangles is counted too.
    glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    draw();
    draw();   // the same frame: the budget is spent
    glEndQuery(GL_PRIMITIVES_GENERATED);
    GLuint triangles = 0;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &triangles);
    EXPECT_EQ(triangles, 16384u * 2);
    EXPECT_EQ(count(RED), SQUARE_PIXELS);
    EXPECT_EQ(count(GREEN), 0);

    // Hiding the huge object lets the new frame's budget reach the green one.
    huge->visibility = constant_variable(0.0f);
    clear();
    scene_draw_frame_begin();
    draw();
    EXPECT_EQ(count(GREEN), SQUARE_PIXELS);
    glDeleteQueries(1, &query);
}

TEST_F(SceneDrawTest, ManipulatorParametersFollowTheirVariables) {
    SceneObject* object = add_object(square, red, 1, 1);
    Manipulator* array = add_manipulator(object, MANIP_ARRAY, {0, 6});
    // The array count comes from a Variable holding 3; spacing 6 is wider than the 4-pixel square,
    // so the three copies never overlap and give exactly 3 x 16 pixels.
    array->values[0] = anim_variable(constant_variable(3.0f));
    array->dynamic_bits[0] = 0x80;   // value 0 is dynamic
    draw();
    EXPECT_EQ(count(RED), 3 * SQUARE_PIXELS);
}

TEST_F(SceneDrawTest, ScatterDrawsOneInstancePerVertexOfItsMesh) {
    SceneObject* object = add_object(square, red, 1, 1);
    // Scatter over the square's four corners, spread 8 pixels apart.
    Manipulator* scatter = add_manipulator(object, MANIP_SCATTER, {0, 0, 0, 0, 0, 0, 8, 8, 1, 0, 0, 0});
    scatter->mesh = square;
    draw();
    EXPECT_EQ(count(RED), 4 * SQUARE_PIXELS);
    EXPECT_EQ(pixel(9, 9), RED);
}

TEST_F(SceneDrawTest, WaveDisplacesOnlyItsOwnObject) {
    SceneObject* waved = add_object(square, red, 2, 2);
    // Scaled by 4, the 0.5 shift moves the square from 2..5 to 4..7, so (3, 3) becomes black.
    add_manipulator(waved, MANIP_WAVE, {0, 0.5f, 0});   // every coordinate + 0.5: 2 pixels
    add_object(square, green, 2, 20);
    draw();
    EXPECT_EQ(pixel(4, 4), RED);
    EXPECT_EQ(pixel(3, 3), BLACK);
    EXPECT_EQ(pixel(2, 20), GREEN);   // not displaced by the first object's wave
    EXPECT_EQ(count(GREEN), SQUARE_PIXELS);
    // After drawing, the deformed arrays are no longer active, so the next object cannot pick them
    // up.
    EXPECT_FALSE(deform_buffers.active);
}

TEST_F(SceneDrawTest, BufferObjectsAndClientArraysGiveTheSamePicture) {
    // A lit tent, waved, so positions, normals and the deformed copies all count.
    std::vector<float> normals(TENT_VERTICES * 3);
    std::vector<uint32_t> counts(TENT_VERTICES);
    // Smooth normals from the tent's own triangles; counts is scratch space with one entry per
    // vertex.
    mesh_normals_smooth(TENT, normals.data(), TENT_VERTICES, TENT_INDICES, 24, counts.data());
    const uint16_t tent = add_mesh(TENT, normals.data(), TENT_UV, TENT_VERTICES, TENT_INDICES, 24);
    uint16_t light_handle = 0;
    Light* light = add_record<Light>(demo->lights, &light_handle);
    const float light_values[LIGHT_VALUE_COUNT] = {0, 0, 0, 1, 1, 1, 16, 16, 12};
    for (uint32_t k = 0; k < LIGHT_VALUE_COUNT; ++k) light->values[k] = anim_constant(light_values[k]);
    uint16_t lit = 0;
    Material* material = add_record<Material>(demo->materials, &lit);
    test_flat_colour(material, WHITE);
    material->light1 = light_handle;
    material->normalization = 1;

    SceneObject* still = add_object(tent, lit, 2, 2);
    // Scale 12 on all axes makes each tent 12 pixels across and lifts its centre to z = 6.
    still->transform[6] = still->transform[7] = still->transform[8] = anim_constant(12);
    SceneObject* waved = add_object(tent, lit, 16, 14);
    waved->transform[6] = waved->transform[7] = waved->transform[8] = anim_constant(12);
    add_manipulator(waved, MANIP_WAVE, {0.3f, 0.2f, 5.0f});

    draw();
    // This picture comes before caps.vbo is set to 1 below, so it is the client-array reference.
    const std::vector<uint8_t> client = frame();
    EXPECT_GT(lit_pixels(), 200);

    caps.vbo = 1;
    // Gives the tent buffer objects before the buffer-object draw; the square meshes are not drawn
    // in this test.
    mesh_upload_buffers(pool_get<Mesh>(demo->models, tent));
    clear();
    draw();
    const std::vector<uint8_t> buffered = frame();
    // Byte-for-byte equality: both paths must give exactly the same pixels, lighting included.
    EXPECT_EQ(buffered, client);
    EXPECT_NE(deform_buffers.position_buffer, 0u);   // the wave went through buffer objects

    // The wave really changed the picture of the second tent.
    waved->manipulator_count = 0;
    clear();
    draw();
    EXPECT_NE(frame(), buffered);
}

TEST_F(SceneDrawTest, TwoPassPlanDrawsBothPasses) {
    uint16_t handle = 0;
    Material* material = add_record<Material>(demo->materials, &handle);
    test_flat_colour(material, BLUE);
    material->pass_plan = new PassPlan{};
    test_flat_colour(&material->pass_plan->first_pass, RED);
    // Red then an additive green pass add up to yellow, which only appears if both passes draw.
    test_flat_colour(&material->pass_plan->second_pass, GREEN, BLEND_ADD);
    material->pass_plan->pass_count = 2;
    add_object(square, handle);

    draw();
    EXPECT_EQ(count(YELLOW), SQUARE_PIXELS);

    material->pass_plan->pass_count = 0;   // no passes: nothing drawn
    clear();
    draw();
    EXPECT_EQ(lit_pixels(), 0);

    // single_pass draws once with the material's own blue, ignoring the red and green passes.
    material->pass_plan->single_pass = 1;  // one pass with the material itself
    clear();
    draw();
    EXPECT_EQ(count(BLUE), SQUARE_PIXELS);
}

// A font whose glyphs all draw the red square with a 10-pixel advance, except glyph 4 in green and
// glyph 2 in blue.
class TextDrawTest : public SceneDrawTest {
protected:
    uint16_t font_handle = 0;
    Font* font = nullptr;

    void SetUp() override {
        SceneDrawTest::SetUp();
        font = add_record<Font>(demo->fonts, &font_handle);
        for (uint32_t g = 0; g < FONT_GLYPH_COUNT; ++g) {
            font->glyph_meshes[g] = square;
            font->glyph_materials[g] = red;
            font->glyph_widths[g] = 10;
        }
        font->glyph_materials[4] = green;   // 'b'
        font->glyph_materials[2] = blue;    // a acute
    }

    SceneObject* add_text(const char* text) {
        SceneObject* object = add_object(0, 0, 2, 2);
        object->kind = OBJECT_TEXT;
        object->font = font_handle;
        std::strncpy(object->text, text, SCENE_TEXT_SIZE);
        return object;
    }
};

TEST_F(TextDrawTest, GlyphsSitAlongThePen) {
    // Pen from x = 2: 'a' at 2, '#' draws nothing and does not advance, 'b' at 12, the two-byte a
    // acute at 22; three glyphs, 48 pixels.
    add_text("a#b\xC3\xA1");
    draw();
    EXPECT_EQ(pixel(2, 2), RED);
    EXPECT_EQ(pixel(12, 2), GREEN);   // '#' did not move the pen
    EXPECT_EQ(pixel(22, 2), BLUE);
    EXPECT_EQ(count(RED) + count(GREEN) + count(BLUE), 3 * SQUARE_PIXELS);
}

TEST_F(TextDrawTest, GlyphWithoutMeshOnlyAdvances) {
    // With mesh 0 the space draws nothing but still advances 5, so 'a' starts at 2 + 5 = 7.
    font->glyph_meshes[86] = 0;   // space
    font->glyph_widths[86] = 5;
    add_text(" a");
    draw();
    EXPECT_EQ(count(RED), SQUARE_PIXELS);
    EXPECT_EQ(pixel(7, 2), RED);
    EXPECT_EQ(pixel(6, 2), BLACK);
}

TEST_F(TextDrawTest, ManipulatorsRepeatEveryGlyph) {
    SceneObject* object = add_text("ab");
    // Two copies 8 pixels apart on y: the second 'b' starts at (12, 10), and each glyph appears
    // twice.
    add_manipulator(object, MANIP_ARRAY, {2, 0, 8});
    draw();
    EXPECT_EQ(count(RED), 2 * SQUARE_PIXELS);
    EXPECT_EQ(count(GREEN), 2 * SQUARE_PIXELS);
    EXPECT_EQ(pixel(12, 10), GREEN);
}

TEST_F(TextDrawTest, GlyphBitmapIsBoundToUnitZero) {
    uint16_t bitmap_handle = 0;
    Bitmap* bitmap = add_record<Bitmap>(demo->bitmaps, &bitmap_handle);
    // Only a texture name is needed; the test checks the binding, not the picture.
    glGenTextures(1, &bitmap->texture);
    // Slot 0 is 'a', the only glyph in the text drawn below.
    font->glyph_bitmaps[0] = bitmap_handle;
    add_text("a");
    draw();
    glActiveTexture(GL_TEXTURE0);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), bitmap->texture);
}

TEST_F(SceneDrawTest, BillboardCancelsTheCameraTurn) {
    // Centred on the origin, so the turned square at (0, 0) stays in view; 100 or more red pixels
    // show it was drawn fairly large.
    matrix_ortho(-16, 16, -16, 16, -100, 100);
    matrix_load_gl(MATRIX_PROJECTION);
    SceneObject* object = add_object(centred, red, 0, 0);
    object->transform[5] = anim_constant(30);   // its own turn about z stays
    object->transform[6] = object->transform[7] = anim_constant(12);
    object->dynamic_flags = OBJECT_BILLBOARD;

    draw();
    const std::vector<uint8_t> facing = frame();
    EXPECT_GT(count(RED), 100);

    const float yaw = 60, roll = 40, pitch = 25;
    // The view is turned by the same angles passed to draw, so billboarding has the exact turn to
    // cancel.
    matrix_set_identity(MATRIX_VIEW);
    matrix_rotate_z(MATRIX_VIEW, roll);
    matrix_rotate_x(MATRIX_VIEW, pitch);
    matrix_rotate_y(MATRIX_VIEW, yaw);
    clear();
    draw(0, yaw, roll, pitch);
    EXPECT_EQ(frame(), facing);

    // Without the flag the same turned view must change the picture, showing the equality above
    // came from billboarding.
    object->dynamic_flags = 0;   // without billboarding the turn shows
    clear();
    draw(0, yaw, roll, pitch);
    EXPECT_NE(frame(), facing);
}

// Every case's object goes into one frame, so a single one drawing anything would light pixels;
// 999 and 0 name no record here.
TEST_F(SceneDrawTest, HandlesNamingNoRecordDrawNothing) {
    constexpr uint16_t NOWHERE = 999;
    struct Case {
        const char* what;
        uint8_t kind;
        uint16_t mesh;
        uint16_t material;
        uint16_t font;
        uint16_t visibility;
    };
    const Case cases[] = {
        {"material 0", OBJECT_MODEL, square, 0, 0, 0},
        {"material nowhere", OBJECT_MODEL, square, NOWHERE, 0, 0},
        {"mesh 0", OBJECT_MODEL, 0, red, 0, 0},
        {"mesh nowhere", OBJECT_MODEL, NOWHERE, red, 0, 0},
        {"font 0", OBJECT_TEXT, 0, 0, 0, 0},
        {"font nowhere", OBJECT_TEXT, 0, 0, NOWHERE, 0},
        {"visibility nowhere", OBJECT_MODEL, square, red, 0, NOWHERE},
        {"kind 7", 7, square, red, 0, 0},
    };
    for (const Case& c : cases) {
        SceneObject* object = add_object(c.mesh, c.material);
        object->kind = c.kind;
        object->font = c.font;
        object->visibility = c.visibility;
        std::strcpy(object->text, "ab");
    }
    draw();
    EXPECT_EQ(lit_pixels(), 0);
}

TEST_F(SceneDrawTest, ScatterMeshNamingNoRecordLeavesTheInstance) {
    SceneObject* object = add_object(square, red, 2, 2);
    // Each scatter's mesh names no record, so each object still draws one instance: 16 pixels
    // each, for a model mesh and a Genmesh alike.
    Manipulator* scatter = add_manipulator(object, MANIP_SCATTER, {0, 0, 0, 0, 0, 0, 8, 8, 1});
    scatter->mesh = 999;
    SceneObject* genmesh_scatter = add_object(square, green, 20, 2);
    scatter = add_manipulator(genmesh_scatter, MANIP_SCATTER, {0, 0, 0, 0, 0, 0, 8, 8, 1});
    scatter->mesh = 999;
    scatter->mesh_kind = MANIPULATOR_MESH_GENMESH;
    draw();
    EXPECT_EQ(count(RED), SQUARE_PIXELS);
    EXPECT_EQ(count(GREEN), SQUARE_PIXELS);
}

TEST_F(SceneDrawTest, GlyphMaterialNamingNoRecordDrawsNothing) {
    uint16_t font_handle = 0;
    Font* font = add_record<Font>(demo->fonts, &font_handle);
    for (uint32_t g = 0; g < FONT_GLYPH_COUNT; ++g) {
        font->glyph_meshes[g] = square;
        // Every glyph has a mesh but a material handle with no record, so nothing may be drawn.
        font->glyph_materials[g] = 999;
        font->glyph_widths[g] = 10;
    }
    SceneObject* object = add_object(0, 0);
    object->kind = OBJECT_TEXT;
    object->font = font_handle;
    std::strcpy(object->text, "ab");
    draw();
    EXPECT_EQ(lit_pixels(), 0);
}

TEST_F(SceneDrawTest, EmptyOrMissingSceneDrawsNothing) {
    draw();
    // A null scene must draw nothing as well, like the empty scene above.
    scene_draw(nullptr, demo, 0, 0, 0, 0, &caps, false);
    EXPECT_EQ(lit_pixels(), 0);
}

}  // namespace

// Generated-mesh objects: updated to the object's time and drawn from client
// arrays; a missing Genmesh or material draws nothing, and a scatter
// manipulator can take its mesh from a Genmesh.
TEST_F(SceneDrawTest, GenmeshObjectsDrawTheirGeneratedMesh) {
    caps.vbo = 1;   // generated meshes must still come from client arrays
    uint16_t cone = 0;
    Genmesh* genmesh = add_record<Genmesh>(demo->genmeshes, &cone);
    genmesh->kind = GENMESH_CONE_FAN;
    // The generator state and mesh are created before drawing; the parameters point at constant
    // Variables.
    genmesh_create(GENMESH_CONE_FAN, &genmesh->state, &genmesh->mesh);
    genmesh->params[0] = constant_variable(8.0f);    // segments
    genmesh->params[1] = constant_variable(1.0f);    // slant length
    genmesh->params[2] = constant_variable(0.6f);    // half-angle

    SceneObject* object = add_object(cone, red, 16, 16);
    object->kind = OBJECT_GENMESH;
    // Turns 35 and 25 in slots 3 and 4 tilt the cone; scale 10 makes it visible over more than 20
    // pixels.
    const float values[SCENE_TRANSFORM_COUNT] = {16, 16, 0, 35, 25, 0, 10, 10, 10};
    for (uint32_t k = 0; k < SCENE_TRANSFORM_COUNT; ++k) object->transform[k] = anim_constant(values[k]);
    draw();
    EXPECT_GT(count(RED), 20);
    // A nonzero index count shows drawing ran the generator for the object's time.
    EXPECT_GT(genmesh->mesh.index_count, 0u);

    struct Case { uint16_t mesh; uint16_t material; };
    // Cases: mesh 0, material 0, mesh 77 and material 99; none has a record, and each must hide
    // the cone.
    for (const Case& c : {Case{0, red}, Case{cone, 0}, Case{77, red}, Case{cone, 99}}) {
        clear();
        object->mesh = c.mesh;
        object->material = c.material;
        draw();
        EXPECT_EQ(count(RED), 0) << c.mesh << " " << c.material;
    }

    // A scatter over the generated mesh places one instance per vertex.
    clear();
    SceneObject* scattered = add_object(square, green, 0, 0);
    scattered->transform[6] = anim_constant(1);
    scattered->transform[7] = anim_constant(1);
    Manipulator* m = add_manipulator(scattered, MANIP_SCATTER, {0, 0, 0, 0, 0, 0});
    m->mesh = cone;
    m->mesh_kind = MANIPULATOR_MESH_GENMESH;
    // Mesh 0 keeps the cone object itself undrawn, so only the scattered green instances are
    // drawn.
    object->mesh = 0;
    draw();
    EXPECT_GT(count(GREEN), 0);
}

// The shader path draws the same objects as the fixed-function path: a model,
// a grid of instances, a generated mesh and a wireframe material.
TEST_F(SceneDrawTest, ShaderPathDrawsLikeTheFixedFunctionPath) {
    for (uint16_t handle : {red, green, blue})
        material_prepare(demo, pool_get<Material>(demo->materials, handle), true, &caps);
    glUseProgram(0);   // building a program leaves it in use; the fixed path draws without one
    add_object(square, red, 2, 2);
    SceneObject* grid = add_object(square, green, 9, 1);
    add_manipulator(grid, MANIP_GRID, {2, 3, 1, 8, 8, 0, 0, 0, 0, 0, 0, 0});
    // Runs the fixed path and reads its frame before the shader path draws into the cleared
    // target.
    const std::vector<uint8_t> fixed = [&] { draw(); return frame(); }();
    clear();
    scene_draw(scene, demo, 0, 0, 0, 0, &caps, true);
    glUseProgram(0);
    EXPECT_EQ(frame(), fixed);
    EXPECT_EQ(count(RED), SQUARE_PIXELS);
    EXPECT_EQ(count(GREEN), 6 * SQUARE_PIXELS);

    // Wireframe under shaders draws edges only: fewer pixels than the filled square.
    clear();
    Material* outline = pool_get<Material>(demo->materials, blue);
    outline->wireframe = 1;
    SceneObject* big = add_object(square, blue, 8, 8);
    // 16 x 16 filled would be 256 pixels; an outline lights fewer than half of that, which the
    // check below requires.
    big->transform[6] = anim_constant(16);
    big->transform[7] = anim_constant(16);
    scene_draw(scene, demo, 0, 0, 0, 0, &caps, true);
    glUseProgram(0);
    EXPECT_GT(count(BLUE), 0);
    EXPECT_LT(count(BLUE), 16 * 16 / 2);
}
