// Text layout: decoding the bytes of a text object into font glyph numbers
// (letters, digits, a few signs and the two-byte accented letters) and
// walking the pen along a row of glyphs. Pure: no OpenGL.
// Depends on: demo/scene.h (Font, text field size), storage/pool.h (models
// and materials pools), gen/mesh.h (Mesh), demo/material.h (Material).
#pragma once
#include <cstdint>

#include "demo/material.h"
#include "demo/scene.h"
#include "gen/mesh.h"

struct HandlePool;

// glyph_index results besides glyph numbers 0..86.
constexpr uint8_t GLYPH_TWO_BYTE_START = 100;   // first byte of a two-byte letter
constexpr uint8_t GLYPH_NONE = 101;             // the font has no glyph for it

// Glyph number of a byte, GLYPH_TWO_BYTE_START or GLYPH_NONE.
uint8_t glyph_index(uint8_t byte);
// Glyph number of the second byte of a two-byte letter (whatever the first
// byte was), or GLYPH_NONE.
uint8_t glyph_index_second(uint8_t byte);

// One glyph to draw: its number, its mesh and material (both resolved), and
// the pen at which it sits (added to each instance's translation x).
struct GlyphPlacement {
    uint8_t glyph;
    Mesh* mesh;
    Material* material;
    float pen;
};

// Lays out a text field (at most SCENE_TEXT_SIZE bytes, ending at the first
// zero byte) with `font`, writing the glyphs to draw in order and returning
// their count. A byte without a glyph is skipped without moving the pen; a
// glyph without a mesh (handle 0 or naming no record) only moves the pen; a
// glyph whose material names no record is not drawn and the pen keeps only
// the offset step. A text ending in the first byte of a two-byte letter stops
// there. No allocation.
uint32_t text_layout(const char* text, const Font* font, const HandlePool* models, const HandlePool* materials,
                     GlyphPlacement out[SCENE_TEXT_SIZE]);
