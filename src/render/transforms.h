// The global matrix state that all drawing uses.
// Matrices are column-major 4x4 floats (element (r, c) at c*4 + r), column
// vectors, transforms applied by post-multiplication, angles in degrees.
#pragma once
#include <cstdint>

enum MatrixSlot : uint8_t {
    MATRIX_MODEL = 0,
    MATRIX_PROJECTION = 1,
    MATRIX_TEXTURE = 2,
    MATRIX_VIEW = 3,
    MATRIX_MODELVIEW = 4,
    MATRIX_MANIPULATOR = 5,
};
constexpr int MATRIX_SLOT_COUNT = 6;

struct TransformState {
    float slots[MATRIX_SLOT_COUNT][16];
    float identity[16];
    float normal[9];   // 3x3 column-major normal matrix
};
extern TransformState transform_state;

void transforms_reset();
void matrix_set_identity(uint32_t slot);
void matrix_perspective(float fovy, float aspect, float near_plane, float far_plane);
void matrix_ortho(float left, float right, float bottom, float top, float near_plane, float far_plane);
void matrix_rotate_x(uint32_t slot, float degrees);
void matrix_rotate_y(uint32_t slot, float degrees);
void matrix_rotate_z(uint32_t slot, float degrees);
void matrix_translate(uint32_t slot, float x, float y, float z);
void matrix_scale(uint32_t slot, float x, float y, float z);
void modelview_update();
void normal_matrix_update();
void matrix_load_gl(uint32_t slot);   // fixed-function pipeline (desktop only); needs a GL context
