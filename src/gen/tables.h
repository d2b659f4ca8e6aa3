// Lookup tables and image-size helpers shared by the content generators and
// the renderer; plain data, no GL calls.
#pragma once
#include <cstdint>

// Shared lookup tables, alive between tables_init and tables_free.
constexpr uint32_t COS_TABLE_TURN = 4096;           // entries per full turn
constexpr uint32_t COS_TABLE_SIZE = 2 * COS_TABLE_TURN;
constexpr uint32_t TEXTURE_FORMAT_COUNT = 8;
constexpr uint32_t GRADIENT_TILE_SIZES = 7;          // n = 2, 4, ..., 128
constexpr uint32_t GRADIENT_TILE_SHAPES = 4;
constexpr uint32_t GRADIENT_TILE_COUNT = GRADIENT_TILE_SIZES * GRADIENT_TILE_SHAPES;

extern float* cos_table;                                      // CosTable: 8192 floats
extern uint32_t texture_format_table[TEXTURE_FORMAT_COUNT];   // TextureFormatTable
extern uint8_t** gradient_tiles;                              // GradientTiles: 28 tiles

// Internal format for a document's texture_format number; values outside
// 0..7 fall back to entry 0 (GL_RGB) rather than reading past the table.
uint32_t texture_format_internal(uint32_t texture_format);

// Tile of size n = 2^p (p = 1..7) and shape s (0..3).
inline const uint8_t* gradient_tile(uint32_t p, uint32_t s) {
    return gradient_tiles[(p - 1) * GRADIENT_TILE_SHAPES + s];
}

// The gradient remap curve applied to every tile byte:
// round(255 * (1 - cos(x * pi / 512))) for x = 0..255.
uint8_t gradient_remap(uint8_t x);

void tables_init();
void tables_free();

uint32_t texture_size_pow2(uint32_t a, uint32_t b);
// New buffer of dst_w * dst_h * bpp bytes (malloc; the caller frees it).
uint8_t* image_resample_nearest(const uint8_t* src, uint32_t src_w, uint32_t src_h, uint32_t bpp,
                                uint32_t dst_w, uint32_t dst_h);
