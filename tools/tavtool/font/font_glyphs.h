// What `tavtool font` takes from a font file, through FreeType: for each of
// the 87 glyph slots the glyph's coverage image (unhinted, trimmed to its
// ink, with a transparent margin) and its advance; then the layout in model
// units (each glyph's offset, width and quad) and the quads' model files.
// Pure: bytes in, images, numbers and model files out; nothing is written.
// Depends on FreeType (private to font_glyphs.cpp), font/font_fragment.h (the
// slots and the layout record) and package/obj_model.h (the OBJ conversion).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "font/font_fragment.h"

// A glyph may reach this many ems beyond the pen and the baseline each way:
// a letter's image is about one em, and a damaged or hostile font must not
// make a picture of gigabytes.
constexpr int FONT_MAX_GLYPH_EMS = 4;

// FreeType, set up once and used for any number of fonts.
struct FontEngine;
FontEngine* font_engine_create();   // null when FreeType cannot start
void font_engine_destroy(FontEngine* engine);

struct FontGlyphImage {
    int width = 0, height = 0;
    int left = 0, top = 0;        // pixel position of the top-left corner from the pen, y down
    std::vector<uint8_t> alpha;   // coverage, top row first
};

struct FontSlotGlyph {
    bool missing = false;     // the font has no glyph for the slot's character
    bool has_image = false;   // false: no ink, the glyph only advances the pen
    FontGlyphImage image;
    int32_t advance = 0;      // font units; a missing glyph advances as the font's missing-glyph box
};

struct FontGlyphs {
    int32_t units_per_em = 0;
    std::array<FontSlotGlyph, FONT_SLOT_COUNT> slots;
};

// Reads font `index` of the file's bytes (0 unless the file is a collection)
// and draws every slot's glyph at `pixels_per_em`. False with a message (that
// does not name the file) when FreeType cannot read the bytes as a font, the
// font is not TrueType or OpenType, the index does not exist, the font has no
// Unicode character map, a glyph is damaged or reaches beyond
// FONT_MAX_GLYPH_EMS, or no slot has a glyph with ink.
bool font_glyphs_read(FontEngine* engine, const uint8_t* data, size_t size, int index, int pixels_per_em,
                      FontGlyphs* out, std::string* error);

// A drawn glyph's quad in model units: from (0, bottom) to (width, top).
struct FontQuad {
    float width = 0, bottom = 0, top = 0;
};

// The layout of the glyphs when one em is `em` model units: which slots have
// a mesh, their offsets and widths, their files (NAME_NN.png, NAME_NN.mdl)
// and quads.
void font_layout(const FontGlyphs& glyphs, const std::string& name, double em, int pixels_per_em,
                 FontLayout* layout, std::array<FontQuad, FONT_SLOT_COUNT>* quads);

// The model file (uncompressed) of a quad facing +Z with the image upright on
// it; `label` names it in messages. False with a message when the conversion refuses it.
bool font_quad_model(const FontQuad& quad, const std::string& label, std::vector<uint8_t>* out, std::string* error);
