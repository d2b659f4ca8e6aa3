// The global matrix state: slot resets, projections, in-place rotations,
// translations and scales, the modelview product, the normal matrix, and the
// hand-off of slots to the fixed-function pipeline.
// Depends on: render/transforms.h, GLEW (for matrix_load_gl only), libm.
#include "render/transforms.h"

#include "platform/gl.h"

#include <cmath>
#include <cstring>

TransformState transform_state;

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr float INV_180 = 1.0f / 180.0f;
constexpr float INV_360 = 1.0f / 360.0f;
constexpr uint32_t SLOT_BYTE_MASK = 0xFF;
constexpr size_t MATRIX_BYTES = 16 * sizeof(float);

// Angle in degrees to radians: the scale is a float multiply, the product
// with pi is taken in double and rounded back to float.
inline float degrees_to_radians(float degrees) {
    return static_cast<float>(static_cast<double>(degrees * INV_180) * PI);
}

// Slots a rotation may touch; the modelview slot is only ever computed.
inline float* rotatable_slot(uint32_t slot) {
    const uint32_t s = slot & SLOT_BYTE_MASK;
    if (s == MATRIX_MODELVIEW || s >= static_cast<uint32_t>(MATRIX_SLOT_COUNT)) return nullptr;
    return transform_state.slots[s];
}

// Replaces columns a and b of m by (c*col_a + s*col_b, c*col_b - s*col_a).
inline void rotate_columns(float* m, int a, int b, float c, float s) {
    float* ca = m + a * 4;
    float* cb = m + b * 4;
    for (int r = 0; r < 4; ++r) {
        const float va = ca[r];
        const float vb = cb[r];
        ca[r] = c * va + s * vb;
        cb[r] = c * vb - s * va;
    }
}

}  // namespace

void transforms_reset() {
    float* id = transform_state.identity;
    std::memset(id, 0, MATRIX_BYTES);
    id[0] = id[5] = id[10] = id[15] = 1.0f;
    std::memcpy(transform_state.slots[MATRIX_MODEL], id, MATRIX_BYTES);
    std::memcpy(transform_state.slots[MATRIX_MODELVIEW], id, MATRIX_BYTES);
    std::memcpy(transform_state.slots[MATRIX_VIEW], id, MATRIX_BYTES);
    std::memcpy(transform_state.slots[MATRIX_PROJECTION], id, MATRIX_BYTES);
}

void matrix_set_identity(uint32_t slot) {
    if (slot >= static_cast<uint32_t>(MATRIX_SLOT_COUNT)) return;
    std::memcpy(transform_state.slots[slot], transform_state.identity, MATRIX_BYTES);
}

void matrix_perspective(float fovy, float aspect, float near_plane, float far_plane) {
    float* m = transform_state.slots[MATRIX_PROJECTION];
    const float e = tanf(static_cast<float>(static_cast<double>(fovy * INV_360) * PI));
    const float f = 1.0f / (near_plane - far_plane);
    const float inv_e = 1.0f / e;
    std::memset(m, 0, MATRIX_BYTES);
    m[0] = inv_e / aspect;
    m[5] = inv_e;
    m[10] = (near_plane + far_plane) * f;
    m[11] = -1.0f;
    m[14] = 2.0f * far_plane * near_plane * f;
    m[15] = 0.0f;
}

void matrix_ortho(float left, float right, float bottom, float top, float near_plane, float far_plane) {
    float* m = transform_state.slots[MATRIX_PROJECTION];
    std::memset(m, 0, MATRIX_BYTES);
    m[0] = 2.0f / (right - left);
    m[5] = 2.0f / (top - bottom);
    m[10] = 2.0f / (near_plane - far_plane);
    m[12] = -(right + left) / (right - left);
    m[13] = -(top + bottom) / (top - bottom);
    m[14] = (near_plane + far_plane) / (near_plane - far_plane);
    m[15] = 1.0f;
}

void matrix_rotate_x(uint32_t slot, float degrees) {
    float* m = rotatable_slot(slot);
    if (!m) return;
    float s, c;
    sincosf(degrees_to_radians(degrees), &s, &c);
    rotate_columns(m, 1, 2, c, s);
}

void matrix_rotate_y(uint32_t slot, float degrees) {
    float* m = rotatable_slot(slot);
    if (!m) return;
    float s, c;
    sincosf(degrees_to_radians(degrees), &s, &c);
    // col0' = c*col0 - s*col2, col2' = s*col0 + c*col2: the x pattern with
    // the columns taken as (2, 0).
    rotate_columns(m, 2, 0, c, s);
}

void matrix_rotate_z(uint32_t slot, float degrees) {
    float* m = rotatable_slot(slot);
    if (!m) return;
    float s, c;
    sincosf(degrees_to_radians(degrees), &s, &c);
    rotate_columns(m, 0, 1, c, s);
}

void matrix_translate(uint32_t slot, float x, float y, float z) {
    if (slot != MATRIX_MODEL && slot != MATRIX_VIEW && slot != MATRIX_MANIPULATOR &&
        slot != MATRIX_TEXTURE)
        return;
    float* m = transform_state.slots[slot];
    // Affine callers only: the bottom row (element 15) is left alone.
    for (int r = 0; r < 3; ++r) m[12 + r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r];
}

void matrix_scale(uint32_t slot, float x, float y, float z) {
    if (slot != MATRIX_MODEL && slot != MATRIX_MANIPULATOR) return;
    float* m = transform_state.slots[slot];
    for (int r = 0; r < 4; ++r) {
        m[r] *= x;
        m[4 + r] *= y;
        m[8 + r] *= z;
    }
}

void modelview_update() {
    const float* v = transform_state.slots[MATRIX_VIEW];
    const float* m = transform_state.slots[MATRIX_MODEL];
    // Built in a local so the compiler need not assume the output aliases
    // the inputs, then stored in one copy.
    float out[16];
    for (int j = 0; j < 4; ++j) {
        const float m0 = m[4 * j], m1 = m[4 * j + 1], m2 = m[4 * j + 2], m3 = m[4 * j + 3];
        for (int r = 0; r < 4; ++r)
            out[4 * j + r] = v[r] * m0 + v[4 + r] * m1 + v[8 + r] * m2 + v[12 + r] * m3;
    }
    std::memcpy(transform_state.slots[MATRIX_MODELVIEW], out, MATRIX_BYTES);
}

void normal_matrix_update() {
    const float* mv = transform_state.slots[MATRIX_MODELVIEW];
    const float a = mv[0], b = mv[1], c = mv[2];
    const float d = mv[4], e = mv[5], f = mv[6];
    const float g = mv[8], h = mv[9], l = mv[10];
    const float m = e * l - f * h;
    const float o = c * h - b * l;
    const float q = b * f - c * e;
    // A singular matrix divides by zero here; drawing goes on with the result.
    const float t = 1.0f / (a * m + d * o + g * q);
    float* n = transform_state.normal;
    n[0] = m * t;
    n[1] = (f * g - d * l) * t;
    n[2] = (d * h - e * g) * t;
    n[3] = o * t;
    n[4] = (l * a - c * g) * t;
    n[5] = (g * b - h * a) * t;
    n[6] = q * t;
    n[7] = (c * d - f * a) * t;
    n[8] = (a * e - b * d) * t;
}

#if TAV_DESKTOP_GL
void matrix_load_gl(uint32_t slot) {
    switch (slot) {
    case MATRIX_PROJECTION:
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(transform_state.slots[MATRIX_PROJECTION]);
        glMatrixMode(GL_MODELVIEW);
        break;
    case MATRIX_TEXTURE:
        glMatrixMode(GL_TEXTURE);
        glLoadMatrixf(transform_state.slots[MATRIX_TEXTURE]);
        glMatrixMode(GL_MODELVIEW);
        break;
    case MATRIX_MODELVIEW:
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(transform_state.slots[MATRIX_MODELVIEW]);
        break;
    default:
        break;
    }
}
#endif
