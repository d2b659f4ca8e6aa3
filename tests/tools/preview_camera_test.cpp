// The free camera: its axes are the player's view axes at any rotation,
// flying moves and turns it as the keys and mouse ask, and its printed XML
// pasted into a clip reads back through the player's parser and camera
// handler to the same nine values, the same view matrix and the same
// projection. Also which clip it leaves.
// Depends on tools/tavtool/preview/preview_camera, the player's timeline,
// frame (camera_view_set) and transforms, and tests/support/preview_fixture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "demo/demo.h"
#include "demo/timeline.h"
#include "preview/preview_camera.h"
#include "render/frame.h"
#include "render/transforms.h"
#include "storage/pool.h"
#include "preview_fixture.h"

namespace {

constexpr float AXIS_TOLERANCE = 2e-5f;

FreeCamera camera_at(const float values[CAMERA_VALUE_COUNT]) {
    FreeCamera c{};
    free_camera_start(&c, values, PROJECTION_PERSPECTIVE, 1.0f);
    return c;
}

// World direction d through the player's view matrix (rotation part).
void view_direction(const float d[3], float out[3]) {
    const float* m = transform_state.slots[MATRIX_VIEW];
    for (int r = 0; r < 3; ++r) out[r] = m[r] * d[0] + m[4 + r] * d[1] + m[8 + r] * d[2];
}

struct Rotation {
    float x, y, z;
};

class CameraAxes : public ::testing::TestWithParam<Rotation> {};

// Forward, right and up are the eye's -Z, +X and +Y under the player's view.
TEST_P(CameraAxes, AreThePlayersEyeAxes) {
    transforms_reset();
    const Rotation r = GetParam();
    const float values[CAMERA_VALUE_COUNT] = {3, -2, 7, r.x, r.y, r.z, 50, 100, 1.5f};
    const FreeCamera c = camera_at(values);
    camera_view_set(c.values);
    float forward[3], right[3], up[3], eye[3];
    free_camera_axes(&c, forward, right, up);
    const float want[3][3] = {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}};
    const float* axes[3] = {forward, right, up};
    for (int a = 0; a < 3; ++a) {
        view_direction(axes[a], eye);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(eye[i], want[a][i], AXIS_TOLERANCE) << a << " " << i;
    }
    // The position is the eye: it maps to the origin.
    const float* m = transform_state.slots[MATRIX_VIEW];
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(m[i] * values[0] + m[4 + i] * values[1] + m[8 + i] * values[2] + m[12 + i], 0.0f, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Rotations, CameraAxes,
                         ::testing::Values(Rotation{0, 0, 0}, Rotation{0, 90, 0}, Rotation{30, 0, 0},
                                           Rotation{0, 0, 45}, Rotation{20, -135, 10}, Rotation{-80, 33, -170},
                                           Rotation{120, 250, 400}));

TEST(FreeCamera, KeysMoveAlongItsAxesAndShiftIsFaster) {
    const float values[CAMERA_VALUE_COUNT] = {0, 1, 10, 0, 90, 0, 50, 100, 1.5f};
    FreeCamera c = camera_at(values);
    EXPECT_FLOAT_EQ(c.speed, 100 * FREE_CAMERA_SPEED_PER_FAR);
    FreeCameraInput in{};
    in.forward = 1;
    free_camera_step(&c, &in, 0.5f);   // yawed 90 degrees right: forward is +X
    EXPECT_NEAR(c.values[CAMERA_POSITION_X], 0.5f * c.speed, 1e-4f);
    EXPECT_NEAR(c.values[CAMERA_POSITION_Y], 1, 1e-5f);
    EXPECT_NEAR(c.values[CAMERA_POSITION_Z], 10, 1e-4f);
    in = {};
    in.up = 1;
    in.fast = true;
    free_camera_step(&c, &in, 0.1f);
    EXPECT_NEAR(c.values[CAMERA_POSITION_Y], 1 + 0.1f * c.speed * FREE_CAMERA_FAST, 1e-4f);
    // Forward and right together cover no more ground than one key.
    const float before[3] = {c.values[0], c.values[1], c.values[2]};
    in = {};
    in.forward = 1;
    in.right = 1;
    free_camera_step(&c, &in, 1.0f);
    const float dx = c.values[0] - before[0], dy = c.values[1] - before[1], dz = c.values[2] - before[2];
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), c.speed, 1e-3f);
    for (int k = 3; k < 9; ++k) EXPECT_EQ(c.values[k], values[k]) << k;
}

TEST(FreeCamera, MouseTurnsWheelZoomsAndLimitsHold) {
    const float values[CAMERA_VALUE_COUNT] = {0, 0, 0, 0, 170, 12, 50, 100, 1.5f};
    FreeCamera c = camera_at(values);
    FreeCameraInput in{};
    in.look_x = 100;   // 20 degrees right: 190 wraps to -170
    in.look_y = -50;   // 10 degrees up
    free_camera_step(&c, &in, 0.016f);
    EXPECT_NEAR(c.values[CAMERA_ROTATION_Y], -170.0f, 1e-3f);
    EXPECT_NEAR(c.values[CAMERA_ROTATION_X], -10.0f, 1e-4f);
    EXPECT_EQ(c.values[CAMERA_ROTATION_Z], 12.0f);
    in = {};
    in.look_y = 10000;
    free_camera_step(&c, &in, 0.016f);
    EXPECT_EQ(c.values[CAMERA_ROTATION_X], FREE_CAMERA_PITCH_LIMIT);
    in = {};
    in.wheel = 4;
    free_camera_step(&c, &in, 0.016f);
    EXPECT_EQ(c.values[CAMERA_FOV], 50 - 4 * FREE_CAMERA_FOV_STEP);
    in.wheel = 1000;
    free_camera_step(&c, &in, 0.016f);
    EXPECT_EQ(c.values[CAMERA_FOV], FREE_CAMERA_MIN_FOV);
    in.wheel = -1000;
    free_camera_step(&c, &in, 0.016f);
    EXPECT_EQ(c.values[CAMERA_FOV], FREE_CAMERA_MAX_FOV);
}

TEST(FreeCamera, StartsSoundFromAnyClipCamera) {
    const float broken[CAMERA_VALUE_COUNT] = {NAN, -0.0f, INFINITY, 0, 0, 0, 0, 0.05f, -2};
    FreeCamera c{};
    free_camera_start(&c, broken, PROJECTION_PERSPECTIVE, 1.25f);
    const float want[CAMERA_VALUE_COUNT] = {0, 0, 0, 0, 0, 0, FREE_CAMERA_DEFAULT_FOV, FREE_CAMERA_DEFAULT_FAR, 1.25f};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(c.values[k], want[k]) << k;
    EXPECT_FALSE(std::signbit(c.values[CAMERA_POSITION_Y]));
    // An orthographic camera's field of view was never read.
    const float ortho[CAMERA_VALUE_COUNT] = {0.5f, 0.5f, 0, 0, 0, 0, 0, 1, 1};
    free_camera_start(&c, ortho, PROJECTION_ORTHOGRAPHIC, 1.0f);
    EXPECT_EQ(c.values[CAMERA_FOV], FREE_CAMERA_DEFAULT_FOV);
    EXPECT_EQ(c.values[CAMERA_FAR], 1.0f);
}

TEST(FloatText, ReadsBackToTheSameFloatInFewDigits) {
    const struct {
        float value;
        const char* text;
    } cases[] = {{0.0f, "0"}, {-0.0f, "0"}, {1.0f, "1"}, {0.1f, "0.1"}, {1.7778f, "1.7778"}, {-12.5f, "-12.5"},
                 {1e-7f, "1e-07"}, {3.4028235e38f, "3.4028235e+38"}, {1.0f / 3.0f, "0.33333334"}};
    char text[32];
    for (const auto& c : cases) {
        float_text(c.value, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
    // Every bit pattern class: random finite floats, denormals included.
    uint32_t seed = 99;
    for (int i = 0; i < 200000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        float value;
        std::memcpy(&value, &seed, sizeof value);
        if (!std::isfinite(value) || value == 0.0f) continue;
        float_text(value, text, sizeof text);
        ASSERT_EQ(static_cast<float>(std::strtod(text, nullptr)), value) << text;
    }
}

// The printed children pasted into a clip: the player's parser and handler
// give the same values, and the player's camera path the same matrices.
TEST(FreeCamera, PrintedXmlPastedIntoAClipGivesTheSameView) {
    const float cases[][CAMERA_VALUE_COUNT] = {
        {0, 0.5f, 11, 0, 0, 0, 50, 100, 1.7778f},
        {0.1f, -1.0f / 3.0f, 12345.678f, 33.3f, -179.99f, 7.25f, 47.5f, 1234.5f, 1.3333334f},
        {-1e-6f, 3e7f, 0.2f, -89.9f, 0.001f, -0.3f, 5.0f, 0.11f, 0.5625f},
    };
    for (const auto& values : cases) {
        FreeCamera c = camera_at(values);
        FreeCameraInput in{};
        in.forward = 0.7f;
        in.right = -0.3f;
        in.look_x = 13.7f;
        in.look_y = -4.1f;
        in.wheel = 1;
        free_camera_step(&c, &in, 0.0173f);   // values no decimal text was written for

        char xml[1024];
        ASSERT_GT(free_camera_xml(&c, "        ", xml, sizeof xml), 0u);
        EXPECT_EQ(std::string(xml).find("        <posx type=\"static\" value=\""), 0u) << xml;
        PreviewDemo d(test_document("", "<Track1>" + test_clip(1, 0, 100, 0, 0, xml) + "</Track1>"));
        const Clip* clip = small_pool_get<Clip>(d.demo->timeline->tracks[0].clips, 1);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->camera.projection_mode, PROJECTION_PERSPECTIVE);
        float pasted[CAMERA_VALUE_COUNT], flown[CAMERA_VALUE_COUNT];
        camera_evaluate(&clip->camera, d.demo->variables, 0, pasted);
        Camera record;
        free_camera_record(&c, &record);
        camera_evaluate(&record, d.demo->variables, 0, flown);
        for (int k = 0; k < 9; ++k) {
            EXPECT_EQ(std::memcmp(&pasted[k], &c.values[k], sizeof(float)), 0) << k << " " << xml;
            EXPECT_EQ(std::memcmp(&flown[k], &c.values[k], sizeof(float)), 0) << k;
        }

        float view[2][16], projection[2][16];
        const float* sets[2] = {pasted, flown};
        for (int s = 0; s < 2; ++s) {
            transforms_reset();
            camera_view_set(sets[s]);
            std::memcpy(view[s], transform_state.slots[MATRIX_VIEW], sizeof view[s]);
            matrix_perspective(sets[s][CAMERA_FOV], sets[s][CAMERA_ASPECT], CAMERA_NEAR, sets[s][CAMERA_FAR]);
            std::memcpy(projection[s], transform_state.slots[MATRIX_PROJECTION], sizeof projection[s]);
        }
        EXPECT_EQ(std::memcmp(view[0], view[1], sizeof view[0]), 0);
        EXPECT_EQ(std::memcmp(projection[0], projection[1], sizeof projection[0]), 0);
    }
    // Too small a buffer gives nothing rather than half a camera.
    const FreeCamera c = camera_at(cases[0]);
    char tiny[40];
    EXPECT_EQ(free_camera_xml(&c, "", tiny, sizeof tiny), 0u);
    EXPECT_STREQ(tiny, "");
}

TEST(FreeCamera, LeavesTheSelectedClipElseTheFirstPerspectiveScreenClip) {
    const std::string ortho =
        "<a type=\"static\" value=\"0\"/><a type=\"static\" value=\"0\"/><a type=\"static\" value=\"0\"/>"
        "<a type=\"static\" value=\"0\"/><a type=\"static\" value=\"0\"/><a type=\"static\" value=\"0\"/>"
        "<a type=\"ortographic\" value=\"0\"/><a type=\"static\" value=\"1\"/><a type=\"static\" value=\"1\"/>";
    PreviewDemo d(test_document(
        "", "<Track1>" + test_clip(1, 0, 500, 1, 1) + "</Track1><Track2>" + test_clip(1, 0, 500, 0, 0, ortho) +
                "</Track2><Track3>" + test_clip(1, 100, 100) + test_clip(1, 0, 300) + "</Track3>"));
    uint32_t track = 0, clip = 0, value_time = 0;
    ASSERT_TRUE(free_camera_pick(d.demo, 250, 0, 0, &track, &clip, &value_time));
    EXPECT_EQ(track, 2u);
    EXPECT_EQ(clip, 2u);
    EXPECT_EQ(value_time, 50u);
    ASSERT_TRUE(free_camera_pick(d.demo, 250, 1, 1, &track, &clip, &value_time));
    EXPECT_EQ(track, 0u);
    // Selected but not active now: the first perspective screen clip instead.
    ASSERT_TRUE(free_camera_pick(d.demo, 250, 3, 1, &track, &clip, &value_time));
    EXPECT_EQ(track, 2u);
    EXPECT_EQ(clip, 2u);
    // Only targets and an orthographic screen clip: the first active one.
    ASSERT_TRUE(free_camera_pick(d.demo, 50, 0, 0, &track, &clip, &value_time));
    EXPECT_EQ(track, 0u);
    EXPECT_FALSE(free_camera_pick(d.demo, 600, 0, 0, &track, &clip, &value_time));
}

}  // namespace
