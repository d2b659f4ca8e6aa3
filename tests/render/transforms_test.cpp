// Tests of the global matrix state: rotations, translation, scale and their
// post-multiplication order, projections, the modelview product, the normal
// matrix, slot validity, and the fixed-function hand-off (needs GL).
// Depends on: render/transforms.h, tests/support/gl_context.h.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>

#include "gl_context.h"
#include "render/transforms.h"

namespace {

using Mat = std::array<float, 16>;
using Vec4 = std::array<double, 4>;

// Default per-element tolerance for comparing whole matrices.
constexpr float TOL = 1e-5f;

// Column-major matrix with distinct, non-trivial elements (affine bottom row
// deliberately not assumed where the test says so).
Mat distinct_matrix(float base) {
    // Element i is base + 0.37i - 0.05(i*i mod 7); for i = 3 that is base + 1.11 - 0.10 = base +
    // 1.01. The bottom row is not 0 0 0 1.
    Mat m{};
    for (int i = 0; i < 16; ++i) m[i] = base + 0.37f * static_cast<float>(i) - 0.05f * static_cast<float>(i * i % 7);
    return m;
}

// Writes the 16 floats straight into the shared state, so tests can set any start matrix without
// going through the transform calls.
void load_slot(uint32_t slot, const Mat& m) { std::memcpy(transform_state.slots[slot], m.data(), sizeof(float) * 16); }
Mat slot_of(uint32_t slot) {
    Mat m;
    std::memcpy(m.data(), transform_state.slots[slot], sizeof(float) * 16);
    return m;
}

// Multiplies a column-major matrix by a column vector: element (r, c) is at m[c*4 + r], and the
// sums are taken in double.
Vec4 transform_point(const Mat& m, Vec4 v) {
    Vec4 out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[r] += static_cast<double>(m[c * 4 + r]) * v[c];
    return out;
}

void expect_vec_near(const Vec4& got, const Vec4& want, double tol = 1e-5) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], tol) << "component " << i;
}

void expect_mat_near(const Mat& got, const Mat& want, float tol = TOL) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], want[i], tol) << "element " << i;
}

class TransformsTest : public ::testing::Test {
protected:
    // transforms_reset leaves the texture and manipulator slots alone, as a later test checks, so
    // SetUp sets them to identity itself.
    void SetUp() override {
        transforms_reset();
        matrix_set_identity(MATRIX_TEXTURE);
        matrix_set_identity(MATRIX_MANIPULATOR);
    }
};

using RotateFn = void (*)(uint32_t, float);

struct RotationCase {
    const char* name;
    RotateFn rotate;
    float degrees;
    Vec4 in;
    Vec4 out;
};

// A right-handed rotation by the angle about the named axis, as glRotatef.
TEST_F(TransformsTest, RotationMovesHandComputedVectors) {
    // Cosine of 30 degrees, used with 0.5 for the 30-degree cases.
    const double c30 = std::sqrt(3.0) / 2.0;
    const RotationCase cases[] = {
        {"x 90: y -> z", matrix_rotate_x, 90.0f, {0, 1, 0, 1}, {0, 0, 1, 1}},
        {"x 90: z -> -y", matrix_rotate_x, 90.0f, {0, 0, 1, 0}, {0, -1, 0, 0}},
        {"x 30: y", matrix_rotate_x, 30.0f, {0, 1, 0, 0}, {0, c30, 0.5, 0}},
        {"y 90: z -> x", matrix_rotate_y, 90.0f, {0, 0, 1, 0}, {1, 0, 0, 0}},
        {"y 90: x -> -z", matrix_rotate_y, 90.0f, {1, 0, 0, 0}, {0, 0, -1, 0}},
        {"y -30: x", matrix_rotate_y, -30.0f, {1, 0, 0, 0}, {c30, 0, 0.5, 0}},
        {"z 90: x -> y", matrix_rotate_z, 90.0f, {1, 0, 0, 1}, {0, 1, 0, 1}},
        {"z 180: (1,2,3)", matrix_rotate_z, 180.0f, {1, 2, 3, 1}, {-1, -2, 3, 1}},
        {"z 30: y", matrix_rotate_z, 30.0f, {0, 1, 0, 0}, {-0.5, c30, 0, 0}},
        {"x 360: unchanged", matrix_rotate_x, 360.0f, {1, 2, 3, 1}, {1, 2, 3, 1}},
    };
    // Each case starts from identity, so the slot holds just the one rotation.
    for (const RotationCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        matrix_set_identity(MATRIX_MODEL);
        tc.rotate(MATRIX_MODEL, tc.degrees);
        expect_vec_near(transform_point(slot_of(MATRIX_MODEL), tc.in), tc.out);
    }
}

// Column-major: the first column (0, 1, 0) is where x goes and the second (-1, 0, 0) is where y
// goes.
TEST_F(TransformsTest, RotateZ90OnIdentityGivesQuarterTurnColumns) {
    matrix_rotate_z(MATRIX_MODEL, 90.0f);
    const Mat m = slot_of(MATRIX_MODEL);
    expect_mat_near(m, {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
}

// Only the two affected columns change, all four of their rows, and the
// new columns are the exact float combination of the old ones.
TEST_F(TransformsTest, RotationTouchesOnlyItsTwoColumnsExactly) {
    struct Case {
        RotateFn rotate;
        int a, b;   // col_a' = c*col_a + s*col_b, col_b' = c*col_b - s*col_a
    };
    // Rotation about x mixes columns 1 and 2, about y columns 2 and 0, about z columns 0 and 1.
    const Case cases[] = {{matrix_rotate_x, 1, 2}, {matrix_rotate_y, 2, 0}, {matrix_rotate_z, 0, 1}};
    // Bitwise comparison: the angle is scaled by a float 1/180 and the
    // product with pi taken in double, so the sine and cosine are exact.
    // The identity start exposes the sine and cosine unblurred by sums.
    const Mat starts[] = {distinct_matrix(1.5f), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    for (const Mat& before : starts)
    for (const float degrees : {1.0f, 7.0f, 37.5f, -271.3f})
    for (const Case& tc : cases) {
        SCOPED_TRACE(degrees);
        // The angle in radians is formed the same way the comment above says the code does, so the
        // expected sine and cosine match bit for bit.
        const float radians =
            static_cast<float>(static_cast<double>(degrees * (1.0f / 180.0f)) * 3.14159265358979323846);
        float s, c;
        sincosf(radians, &s, &c);
        load_slot(MATRIX_VIEW, before);
        tc.rotate(MATRIX_VIEW, degrees);
        const Mat after = slot_of(MATRIX_VIEW);
        for (int col = 0; col < 4; ++col) {
            for (int r = 0; r < 4; ++r) {
                const int i = col * 4 + r;
                if (col == tc.a)
                    EXPECT_EQ(after[i], c * before[tc.a * 4 + r] + s * before[tc.b * 4 + r]) << i;
                else if (col == tc.b)
                    EXPECT_EQ(after[i], c * before[tc.b * 4 + r] - s * before[tc.a * 4 + r]) << i;
                else
                    EXPECT_EQ(after[i], before[i]) << i;
            }
        }
    }
}

// Snapshot of every matrix so "changes nothing" can be checked bytewise.
struct Snapshot {
    // A full copy of the matrix state, compared byte for byte later.
    TransformState state;
    Snapshot() { std::memcpy(&state, &transform_state, sizeof state); }
    bool unchanged() const { return std::memcmp(&state, &transform_state, sizeof state) == 0; }
};

// Slot s gets distinct_matrix(s + 0.25), so no two slots hold the same matrix.
void fill_all_slots() {
    for (uint32_t s = 0; s < MATRIX_SLOT_COUNT; ++s) load_slot(s, distinct_matrix(static_cast<float>(s) + 0.25f));
}

TEST_F(TransformsTest, RotationOnModelviewOrUnknownSlotChangesNothing) {
    fill_all_slots();
    // None of these slots is rotated: the modelview slot, numbers 6, 7 and 255, and two numbers
    // whose low eight bits are the modelview slot and 6.
    const uint32_t slots[] = {MATRIX_MODELVIEW, 6, 7, 255, 256 + MATRIX_MODELVIEW, 0x1006};
    for (uint32_t slot : slots) {
        SCOPED_TRACE(slot);
        Snapshot snap;
        matrix_rotate_x(slot, 33.0f);
        matrix_rotate_y(slot, 33.0f);
        matrix_rotate_z(slot, 33.0f);
        EXPECT_TRUE(snap.unchanged());
    }
}

// After a rotation of any one of these slots, only that slot's 64 bytes differ from the snapshot.
TEST_F(TransformsTest, RotationOnEachValidSlotChangesOnlyThatSlot) {
    const uint32_t slots[] = {MATRIX_MODEL, MATRIX_PROJECTION, MATRIX_TEXTURE, MATRIX_VIEW, MATRIX_MANIPULATOR};
    for (uint32_t slot : slots) {
        SCOPED_TRACE(slot);
        fill_all_slots();
        Snapshot snap;
        matrix_rotate_y(slot, 45.0f);
        for (uint32_t other = 0; other < MATRIX_SLOT_COUNT; ++other) {
            const bool same = std::memcmp(snap.state.slots[other], transform_state.slots[other], 64) == 0;
            EXPECT_EQ(same, other != slot) << "slot " << other;
        }
    }
}

// 0x100 + MATRIX_VIEW rotates the view slot, so the bits above the low eight are dropped before
// the slot is chosen.
TEST_F(TransformsTest, RotationLooksOnlyAtLowEightBitsOfSlot) {
    matrix_rotate_z(0x100 + MATRIX_VIEW, 90.0f);
    expect_vec_near(transform_point(slot_of(MATRIX_VIEW), {1, 0, 0, 0}), {0, 1, 0, 0});
}

// Post-multiplication: the transform called last acts on the point first.
TEST_F(TransformsTest, TranslateScaleRotateComposeByPostMultiplication) {
    struct Case {
        const char* name;
        std::function<void()> build;
        Vec4 in, out;
    };
    // Each call multiplies on the right: translate (1, 2, 3) then scale 2 takes (1, 1, 1) to (2,
    // 2, 2) and then to (3, 4, 5).
    const Case cases[] = {
        {"translate then scale", [] { matrix_translate(MATRIX_MODEL, 1, 2, 3); matrix_scale(MATRIX_MODEL, 2, 2, 2); },
         {1, 1, 1, 1}, {3, 4, 5, 1}},
        {"scale then translate", [] { matrix_scale(MATRIX_MODEL, 2, 3, 4); matrix_translate(MATRIX_MODEL, 1, 1, 1); },
         {0, 0, 0, 1}, {2, 3, 4, 1}},
        {"rotate z 90 then translate", [] { matrix_rotate_z(MATRIX_MODEL, 90); matrix_translate(MATRIX_MODEL, 1, 0, 0); },
         {0, 0, 0, 1}, {0, 1, 0, 1}},
        {"translate then rotate z 90", [] { matrix_translate(MATRIX_MODEL, 1, 0, 0); matrix_rotate_z(MATRIX_MODEL, 90); },
         {1, 0, 0, 1}, {1, 1, 0, 1}},
        {"direction ignores translation", [] { matrix_translate(MATRIX_MODEL, 5, 6, 7); matrix_scale(MATRIX_MODEL, 1, -1, 1); },
         {0, 1, 0, 0}, {0, -1, 0, 0}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        matrix_set_identity(MATRIX_MODEL);
        tc.build();
        expect_vec_near(transform_point(slot_of(MATRIX_MODEL), tc.in), tc.out);
    }
}

// Translation sets the last column to M * (x, y, z, 1) for rows 0 to 2 and leaves the first twelve
// elements and element 15 alone.
TEST_F(TransformsTest, TranslateUpdatesRowsZeroToTwoOfLastColumnOnly) {
    const Mat before = distinct_matrix(-2.0f);
    load_slot(MATRIX_MODEL, before);
    matrix_translate(MATRIX_MODEL, 2.0f, -3.0f, 0.5f);
    const Mat after = slot_of(MATRIX_MODEL);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(after[i], before[i]) << i;
    for (int r = 0; r < 3; ++r)
        EXPECT_FLOAT_EQ(after[12 + r], before[r] * 2.0f + before[4 + r] * -3.0f + before[8 + r] * 0.5f + before[12 + r]);
    EXPECT_EQ(after[15], before[15]);   // row 3 left alone even for a non-affine matrix
}

// Translation changes the model, view, manipulator and texture slots; scaling changes only model
// and manipulator; every other case must leave all slots as they were.
TEST_F(TransformsTest, TranslateAndScaleActOnlyOnTheirSlots) {
    struct Case {
        const char* name;
        void (*op)(uint32_t, float, float, float);
        uint32_t slot;
        bool changes;
    };
    const Case cases[] = {
        {"translate model", matrix_translate, MATRIX_MODEL, true},
        {"translate view", matrix_translate, MATRIX_VIEW, true},
        {"translate manipulator", matrix_translate, MATRIX_MANIPULATOR, true},
        {"translate texture", matrix_translate, MATRIX_TEXTURE, true},
        {"translate projection", matrix_translate, MATRIX_PROJECTION, false},
        {"translate modelview", matrix_translate, MATRIX_MODELVIEW, false},
        {"translate 6", matrix_translate, 6, false},
        {"scale model", matrix_scale, MATRIX_MODEL, true},
        {"scale manipulator", matrix_scale, MATRIX_MANIPULATOR, true},
        {"scale projection", matrix_scale, MATRIX_PROJECTION, false},
        {"scale texture", matrix_scale, MATRIX_TEXTURE, false},
        {"scale view", matrix_scale, MATRIX_VIEW, false},
        {"scale modelview", matrix_scale, MATRIX_MODELVIEW, false},
        {"scale 6", matrix_scale, 6, false},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        fill_all_slots();
        Snapshot snap;
        tc.op(tc.slot, 2.0f, 3.0f, 4.0f);
        // Not-equal passes when the state changed exactly for the cases marked as changing.
        EXPECT_NE(snap.unchanged(), tc.changes);
    }
}

TEST_F(TransformsTest, ScaleMultipliesAllRowsOfFirstThreeColumns) {
    const Mat before = distinct_matrix(0.75f);
    load_slot(MATRIX_MANIPULATOR, before);
    matrix_scale(MATRIX_MANIPULATOR, 2.0f, -0.5f, 3.0f);
    const Mat after = slot_of(MATRIX_MANIPULATOR);
    const float factor[4] = {2.0f, -0.5f, 3.0f, 1.0f};
    // i / 4 is the column, so columns 0 to 2 are multiplied by x, y and z and column 3 by 1.
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(after[i], before[i] * factor[i / 4]) << i;
}

TEST_F(TransformsTest, ModelviewIsViewTimesModel) {
    const Mat view = distinct_matrix(0.5f);
    const Mat model = distinct_matrix(-1.25f);
    load_slot(MATRIX_VIEW, view);
    load_slot(MATRIX_MODEL, model);
    modelview_update();
    const Mat mv = slot_of(MATRIX_MODELVIEW);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            double want = 0.0;
            // The expected value is computed in double, and the tolerance scales with its size.
            for (int k = 0; k < 4; ++k) want += static_cast<double>(view[k * 4 + r]) * model[c * 4 + k];
            EXPECT_NEAR(mv[c * 4 + r], want, 1e-4 * (1.0 + std::fabs(want))) << "row " << r << " col " << c;
        }
    }
    // The inputs are left as they were.
    EXPECT_EQ(slot_of(MATRIX_VIEW), view);
    EXPECT_EQ(slot_of(MATRIX_MODEL), model);
}

// Independent 3x3 inverse by Gauss-Jordan elimination with partial pivoting.
std::array<double, 9> inverse3(std::array<double, 9> a /* row-major */) {
    // Every row operation done on a is done on inv too, so when a has become the identity, inv
    // holds the inverse; each step first swaps in the row with the largest magnitude in that
    // column.
    std::array<double, 9> inv = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int col = 0; col < 3; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 3; ++r)
            if (std::fabs(a[r * 3 + col]) > std::fabs(a[pivot * 3 + col])) pivot = r;
        for (int k = 0; k < 3; ++k) {
            std::swap(a[col * 3 + k], a[pivot * 3 + k]);
            std::swap(inv[col * 3 + k], inv[pivot * 3 + k]);
        }
        const double p = a[col * 3 + col];
        for (int k = 0; k < 3; ++k) {
            a[col * 3 + k] /= p;
            inv[col * 3 + k] /= p;
        }
        for (int r = 0; r < 3; ++r) {
            if (r == col) continue;
            const double f = a[r * 3 + col];
            for (int k = 0; k < 3; ++k) {
                a[r * 3 + k] -= f * a[col * 3 + k];
                inv[r * 3 + k] -= f * inv[col * 3 + k];
            }
        }
    }
    return inv;
}

// A rotated, translated view and a rotated, unevenly scaled model give an upper 3x3 that is
// neither orthogonal nor uniformly scaled.
TEST_F(TransformsTest, NormalMatrixIsTransposeOfInverseOfUpperLeft) {
    matrix_set_identity(MATRIX_VIEW);
    matrix_translate(MATRIX_VIEW, 0.0f, -1.0f, -10.0f);
    matrix_rotate_y(MATRIX_VIEW, 25.0f);
    matrix_set_identity(MATRIX_MODEL);
    matrix_translate(MATRIX_MODEL, 3.0f, 1.0f, 2.0f);
    matrix_rotate_x(MATRIX_MODEL, 30.0f);
    matrix_rotate_z(MATRIX_MODEL, -50.0f);
    matrix_scale(MATRIX_MODEL, 2.0f, 0.5f, 3.0f);
    modelview_update();
    normal_matrix_update();

    const Mat mv = slot_of(MATRIX_MODELVIEW);
    std::array<double, 9> a{};   // row-major upper-left 3x3
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) a[r * 3 + c] = mv[c * 4 + r];
    const std::array<double, 9> inv = inverse3(a);
    // transpose(inv)(r, c) = inv(c, r); stored column-major at c*3 + r.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(transform_state.normal[c * 3 + r], inv[c * 3 + r], 1e-5) << "row " << r << " col " << c;
}

TEST_F(TransformsTest, NormalMatrixKeepsNormalsPerpendicularUnderNonUniformScale) {
    matrix_set_identity(MATRIX_VIEW);
    matrix_set_identity(MATRIX_MODEL);
    matrix_scale(MATRIX_MODEL, 1.0f, 4.0f, 1.0f);
    modelview_update();
    normal_matrix_update();
    // The plane x + y = 0 has normal (1, 1, 0) and tangent (1, -1, 0).
    const float* n = transform_state.normal;
    // Adding the first two columns applies the normal matrix to (1, 1, 0); with y scaled by 4 that
    // gives (1, 0.25, 0), while the tangent becomes (1, -4, 0), so their dot product is 1 - 1 = 0.
    const double nx = n[0] + n[3], ny = n[1] + n[4], nz = n[2] + n[5];
    const Vec4 t = transform_point(slot_of(MATRIX_MODELVIEW), {1, -1, 0, 0});
    EXPECT_NEAR(nx * t[0] + ny * t[1] + nz * t[2], 0.0, 1e-6);
    EXPECT_NEAR(n[4], 0.25f, 1e-7);
}

TEST_F(TransformsTest, PerspectiveMatchesGluPerspectiveAndWritesAllElements) {
    // The slot is filled first so that every element, including those that end up zero, is shown
    // to be overwritten.
    load_slot(MATRIX_PROJECTION, distinct_matrix(7.0f));
    matrix_perspective(90.0f, 1.0f, 0.1f, 100.0f);
    const Mat p = slot_of(MATRIX_PROJECTION);
    Mat want{};
    want[0] = 1.0f;
    want[5] = 1.0f;
    // With near 0.1 and far 100: (far + near) / (near - far) is -100.1 / 99.9 and 2 * far * near /
    // (near - far) is -20 / 99.9; a 90-degree field gives 1 / tan 45 = 1 on the diagonal.
    want[10] = -100.1f / 99.9f;
    want[11] = -1.0f;
    want[14] = -20.0f / 99.9f;
    want[15] = 0.0f;
    expect_mat_near(p, want);
}

TEST_F(TransformsTest, PerspectiveDividesByAspect) {
    matrix_perspective(60.0f, 2.0f, 1.0f, 10.0f);
    const Mat p = slot_of(MATRIX_PROJECTION);
    // Half of the 60-degree field is 30 degrees; element 0 is this value divided by the aspect of
    // 2.
    const float inv_e = 1.0f / std::tan(static_cast<float>(3.14159265358979323846 / 6.0));
    EXPECT_NEAR(p[5], inv_e, 1e-5);
    EXPECT_NEAR(p[0], inv_e / 2.0f, 1e-5);
    // A point on the near plane maps to depth -1, on the far plane to +1.
    const Vec4 near_pt = transform_point(p, {0, 0, -1, 1});
    const Vec4 far_pt = transform_point(p, {0, 0, -10, 1});
    EXPECT_NEAR(near_pt[2] / near_pt[3], -1.0, 1e-5);
    EXPECT_NEAR(far_pt[2] / far_pt[3], 1.0, 1e-5);
}

TEST_F(TransformsTest, OverlayOrthoMapsYZeroToTop) {
    load_slot(MATRIX_PROJECTION, distinct_matrix(7.0f));
    // Bottom 1 and top 0 are swapped, so 2 / (top - bottom) is -2 and y = 0 maps to +1, the top of
    // the screen.
    matrix_ortho(0.0f, 1.0f, 1.0f, 0.0f, -1.0f, 1.0f);
    const Mat p = slot_of(MATRIX_PROJECTION);
    expect_mat_near(p, {2, 0, 0, 0, 0, -2, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1});
    expect_vec_near(transform_point(p, {0, 0, 0, 1}), {-1, 1, 0, 1});    // top-left
    expect_vec_near(transform_point(p, {1, 1, 0, 1}), {1, -1, 0, 1});    // bottom-right
}

TEST_F(TransformsTest, OrthoMatchesGlOrthoForGeneralBox) {
    matrix_ortho(-2.0f, 6.0f, -1.0f, 3.0f, 1.0f, 11.0f);
    const Mat p = slot_of(MATRIX_PROJECTION);
    // Corner (left, bottom, -near) maps to (-1, -1, -1) and corner (right, top, -far) to (1, 1,
    // 1).
    expect_vec_near(transform_point(p, {-2, -1, -1, 1}), {-1, -1, -1, 1});
    expect_vec_near(transform_point(p, {6, 3, -11, 1}), {1, 1, 1, 1});
}

// The reset also writes the identity template that matrix_set_identity copies from.
TEST_F(TransformsTest, ResetSetsFourSlotsAndLeavesTextureAndManipulator) {
    fill_all_slots();
    const Mat texture = slot_of(MATRIX_TEXTURE);
    const Mat manipulator = slot_of(MATRIX_MANIPULATOR);
    transforms_reset();
    const Mat id = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (uint32_t s : {MATRIX_MODEL, MATRIX_PROJECTION, MATRIX_VIEW, MATRIX_MODELVIEW}) EXPECT_EQ(slot_of(s), id) << s;
    Mat tmpl;
    std::memcpy(tmpl.data(), transform_state.identity, sizeof tmpl);
    EXPECT_EQ(tmpl, id);
    EXPECT_EQ(slot_of(MATRIX_TEXTURE), texture);
    EXPECT_EQ(slot_of(MATRIX_MANIPULATOR), manipulator);
}

TEST_F(TransformsTest, SetIdentityCopiesTheTemplate) {
    fill_all_slots();
    matrix_set_identity(MATRIX_MANIPULATOR);
    EXPECT_EQ(slot_of(MATRIX_MANIPULATOR), (Mat{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    // The texture slot still holds what fill_all_slots wrote, so only the named slot was set.
    EXPECT_EQ(slot_of(MATRIX_TEXTURE), distinct_matrix(static_cast<float>(MATRIX_TEXTURE) + 0.25f));
}

// ---- fixed-function hand-off ----

Mat gl_matrix(GLenum which) {
    Mat m;
    // Reads one fixed-function matrix back from the current GL context.
    glGetFloatv(which, m.data());
    return m;
}

GLint gl_matrix_mode() {
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    return mode;
}

class MatrixLoadGlTest : public TransformsTest {
protected:
    // Needs a current GL context; leftover GL errors are drained and all three GL matrices set to
    // identity, so any load shows up as a change.
    void SetUp() override {
        ASSERT_TRUE(test_gl_context());
        TransformsTest::SetUp();
        // Errors left by earlier tests in the same context are not ours.
        while (glGetError() != GL_NO_ERROR) {
        }
        for (GLenum mode : {GL_PROJECTION, GL_TEXTURE, GL_MODELVIEW}) {
            glMatrixMode(mode);
            glLoadIdentity();
        }
        fill_all_slots();
    }
};

TEST_F(MatrixLoadGlTest, SlotsWithoutGlMatrixDoNothing) {
    const Mat id = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // These slot numbers have no GL matrix: the mode stays GL_TEXTURE, all three GL matrices stay
    // identity and no GL error is raised.
    for (uint32_t slot : {0u, 3u, 5u, 6u}) {
        SCOPED_TRACE(slot);
        glMatrixMode(GL_TEXTURE);
        matrix_load_gl(slot);
        EXPECT_EQ(gl_matrix_mode(), GL_TEXTURE);
        EXPECT_EQ(gl_matrix(GL_PROJECTION_MATRIX), id);
        EXPECT_EQ(gl_matrix(GL_TEXTURE_MATRIX), id);
        EXPECT_EQ(gl_matrix(GL_MODELVIEW_MATRIX), id);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(MatrixLoadGlTest, LoadsSlotIntoItsMatrixAndLeavesModelviewMode) {
    struct Case {
        uint32_t slot;
        GLenum query;
    };
    const Case cases[] = {{MATRIX_PROJECTION, GL_PROJECTION_MATRIX},
                          {MATRIX_TEXTURE, GL_TEXTURE_MATRIX},
                          {MATRIX_MODELVIEW, GL_MODELVIEW_MATRIX}};
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.slot);
        glMatrixMode(GL_TEXTURE);
        matrix_load_gl(tc.slot);
        // Whichever matrix was loaded, the matrix mode is GL_MODELVIEW afterwards, even though
        // GL_TEXTURE was current before the call.
        EXPECT_EQ(gl_matrix_mode(), GL_MODELVIEW);
        EXPECT_EQ(gl_matrix(tc.query), slot_of(tc.slot));
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
