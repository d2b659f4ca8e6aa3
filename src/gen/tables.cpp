// Shared lookup tables (cosine table, texture internal formats, gradient
// tiles passed through the remap curve) and the image-size helpers used when
// bringing images to power-of-two sizes.
// Depends on: gen/tables.h, GLEW (format constants only), libm.
#include "gen/tables.h"

#include "platform/gl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

float* cos_table = nullptr;
uint32_t texture_format_table[TEXTURE_FORMAT_COUNT];
uint8_t** gradient_tiles = nullptr;

namespace {

// Radians per table step: 2*pi / 4096 as stored in the table's construction.
constexpr double COS_TABLE_STEP = 0.0015339807861328126;
constexpr uint32_t GRADIENT_REMAP_SIZE = 256;
constexpr double GRADIENT_REMAP_SPAN = 512.0;   // x * pi / 512: a quarter turn over 256 steps
constexpr double PI = 3.14159265358979323846;
constexpr uint32_t TEXTURE_SIZE_MIN = 32;
constexpr uint32_t TEXTURE_SIZE_MAX = 4096;
constexpr uint32_t BPP_MASK = 0xFF;

constexpr uint32_t TEXTURE_FORMATS[TEXTURE_FORMAT_COUNT] = {
    GL_RGB,
    GL_RGBA,
    GL_LUMINANCE,
    GL_LUMINANCE_ALPHA,
    GL_COMPRESSED_RGB,
    GL_COMPRESSED_RGBA,
    GL_COMPRESSED_LUMINANCE,
    GL_COMPRESSED_LUMINANCE_ALPHA,
};

void build_cos_table() {
    cos_table = static_cast<float*>(std::malloc(COS_TABLE_SIZE * sizeof(float)));
    cos_table[0] = 1.0f;
    for (uint32_t i = 1; i < COS_TABLE_SIZE; ++i)
        cos_table[i] = static_cast<float>(
            std::cos(static_cast<double>(static_cast<float>(i)) * COS_TABLE_STEP));
}

// Single-precision value truncated toward zero to a byte; the formulas stay
// within 0..255 up to rounding.
inline uint8_t tile_byte(float v) {
    return static_cast<uint8_t>(static_cast<int32_t>(v));
}

void fill_gradient_tile(uint8_t* tile, uint32_t n, uint32_t shape) {
    const float m = static_cast<float>(n - 1);
    const float k = 1.0f / m;
    const float s = 255.0f * k;
    const float ramp = 255.0f * m * k * k;
    for (uint32_t row = 0; row < n; ++row) {
        const float r = static_cast<float>(row);
        for (uint32_t col = 0; col < n; ++col) {
            const float c = static_cast<float>(col);
            float v = 0.0f;
            switch (shape) {
            case 0: v = (m - c) * ((m - r) * k * s); break;
            case 1: v = r * ramp; break;
            case 2: v = ((m - c) * (r * k) + c * ((m - r) * k)) * s; break;
            default: v = ((r * k) * (m - c) + c * ((m - r) * k + r * k)) * s; break;
            }
            tile[row * n + col] = tile_byte(v);
        }
    }
}

void free_gradient_tiles() {
    if (!gradient_tiles) return;
    for (uint32_t i = 0; i < GRADIENT_TILE_COUNT; ++i) std::free(gradient_tiles[i]);
    std::free(gradient_tiles);
    gradient_tiles = nullptr;
}

void build_gradient_tiles() {
    free_gradient_tiles();
    gradient_tiles = static_cast<uint8_t**>(std::calloc(GRADIENT_TILE_COUNT, sizeof(uint8_t*)));
    for (uint32_t p = 1; p <= GRADIENT_TILE_SIZES; ++p) {
        const uint32_t n = 1u << p;
        for (uint32_t shape = 0; shape < GRADIENT_TILE_SHAPES; ++shape) {
            uint8_t* tile = static_cast<uint8_t*>(std::malloc(n * n));
            fill_gradient_tile(tile, n, shape);
            gradient_tiles[(p - 1) * GRADIENT_TILE_SHAPES + shape] = tile;
        }
    }

    // Soften the linear blends with a cosine ease-in; the curve tops out at
    // 253, so a set corner never reaches full white.
    uint8_t remap[GRADIENT_REMAP_SIZE];
    for (uint32_t x = 0; x < GRADIENT_REMAP_SIZE; ++x) remap[x] = gradient_remap(static_cast<uint8_t>(x));
    for (uint32_t p = 1; p <= GRADIENT_TILE_SIZES; ++p) {
        const uint32_t bytes = (1u << p) * (1u << p);
        for (uint32_t shape = 0; shape < GRADIENT_TILE_SHAPES; ++shape) {
            uint8_t* tile = gradient_tiles[(p - 1) * GRADIENT_TILE_SHAPES + shape];
            for (uint32_t i = 0; i < bytes; ++i) tile[i] = remap[tile[i]];
        }
    }
}

}  // namespace

uint8_t gradient_remap(uint8_t x) {
    return static_cast<uint8_t>(
        std::lround(255.0 * (1.0 - std::cos(static_cast<double>(x) * PI / GRADIENT_REMAP_SPAN))));
}

uint32_t texture_format_internal(uint32_t texture_format) {
    return texture_format < TEXTURE_FORMAT_COUNT ? texture_format_table[texture_format]
                                                 : texture_format_table[0];
}

void tables_init() {
    if (!cos_table) build_cos_table();
    std::memcpy(texture_format_table, TEXTURE_FORMATS, sizeof(texture_format_table));
    build_gradient_tiles();
}

void tables_free() {
    std::free(cos_table);
    cos_table = nullptr;
    free_gradient_tiles();
}

uint32_t texture_size_pow2(uint32_t a, uint32_t b) {
    const uint32_t m = std::min(a, b);
    if (m >= TEXTURE_SIZE_MAX) return TEXTURE_SIZE_MAX;
    uint32_t size = TEXTURE_SIZE_MIN;
    while (size * 2 <= m) size *= 2;
    return size;
}

uint8_t* image_resample_nearest(const uint8_t* src, uint32_t src_w, uint32_t src_h, uint32_t bpp,
                                uint32_t dst_w, uint32_t dst_h) {
    const size_t pixel = bpp & BPP_MASK;
    const size_t row_bytes = static_cast<size_t>(dst_w) * pixel;
    uint8_t* dst = static_cast<uint8_t*>(std::malloc(row_bytes * dst_h));
    if (dst_w == 0 || dst_h == 0) return dst;
    // An empty source has no pixel to sample; the buffer is returned unfilled.
    if (src_w == 0 || src_h == 0) return dst;
    const float sx = (1.0f / static_cast<float>(dst_w)) * static_cast<float>(src_w);
    const float sy = (1.0f / static_cast<float>(dst_h)) * static_cast<float>(src_h);
    uint8_t* out = dst;
    for (uint32_t i = 0; i < dst_h; ++i) {
        // i < dst_h keeps trunc(i * sy) below src_h for every size a texture can have.
        const uint32_t y = static_cast<uint32_t>(static_cast<float>(i) * sy);
        const uint8_t* src_row = src + static_cast<size_t>(y) * src_w * pixel;
        for (uint32_t j = 0; j < dst_w; ++j) {
            const uint32_t x = static_cast<uint32_t>(static_cast<float>(j) * sx);
            std::memcpy(out, src_row + x * pixel, pixel);
            out += pixel;
        }
    }
    return dst;
}
