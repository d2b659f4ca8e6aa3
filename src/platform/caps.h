// Records filled by video start-up and read by every drawing and loading module.
#pragma once
#include <cstdint>

struct RenderCaps {
    uint8_t vbo;            // vertex buffer objects are used for meshes
    uint8_t pbo;            // pixel buffer objects are used for texture uploads
    uint8_t npot;           // non-power-of-two texture sides allowed
    uint8_t texture_units;  // fixed-function texture units, at most 4
    uint8_t nv_combine4;    // NV_texture_env_combine4 in use
    uint8_t ati_combine3;   // ATI_texture_env_combine3 in use
    uint8_t fbo;            // EXT_framebuffer_object render targets
};

// Where demo content is drawn inside the window (glViewport convention).
struct ViewportRect {
    uint16_t x;
    uint16_t y;
    uint16_t width;
    uint16_t height;
};
