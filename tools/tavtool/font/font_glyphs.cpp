/*
 * Reads one face from a font file's bytes through FreeType and draws each of the 87 slots; then
 * turns the result into model units and quad models. font_engine_create makes the FT_Library that
 * font_glyphs_read uses, and font_engine_destroy releases it. font_glyphs_read checks the face,
 * then calls read_slot per slot for the advance in font units and an image trimmed to its ink.
 * font_layout uses those images and advances, with --em and the pixel size, to compute offsets,
 * widths, file names and quads. font_quad_model then makes each quad's model through the OBJ
 * conversion.
 */
#include "font/font_glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_FONT_FORMATS_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "package/obj_model.h"

// Defined only in this file, so callers hold an opaque pointer and never see FreeType.
struct FontEngine {
    FT_Library library = nullptr;
};

namespace {

// FreeType keeps positions in 26.6 fixed point.
constexpr FT_Pos SUBPIXELS = 64;

// FreeType's messages for its error codes (its own list, expanded here).
struct FreeTypeMessage {
    int code;
    const char* text;
};
#undef FTERRORS_H_
// Undefining the header guard lets fterrors.h be included a second time. These macros turn each of
// its entries into {code, message}, and the end macro adds a {0, nullptr} sentinel and closes the
// array started at the next line.
#define FT_ERRORDEF(e, v, s) {e, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST {0, nullptr}};
const FreeTypeMessage FREETYPE_MESSAGES[] =
#include FT_ERRORS_H

std::string freetype_message(FT_Error error) {
    // FT_ERROR_BASE drops the module bits before comparing. The sentinel is skipped by its null
    // text, and a code not in the list falls back to its number.
    for (const FreeTypeMessage& m : FREETYPE_MESSAGES)
        if (m.text && m.code == FT_ERROR_BASE(error)) return std::string("FreeType: ") + m.text;
    return "FreeType error " + std::to_string(error);
}

// The face's owner: released on every way out.
struct Face {
    // The destructor closes the face on every return from font_glyphs_read, refusals included.
    FT_Face face = nullptr;
    ~Face() {
        if (face) FT_Done_Face(face);
    }
};

// Transparent margin around the trimmed ink, in pixels: enough that linear
// filtering and the first mipmap levels see clear edges.
int glyph_margin(int pixels_per_em) { return std::max(2, pixels_per_em / 16); }

// For slot 0, for example: "a (U+0061, slot 0)".
std::string slot_text(uint32_t slot) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", FONT_SLOTS[slot].codepoint);
    return std::string(FONT_SLOTS[slot].label) + " (" + code + ", slot " + std::to_string(slot) + ")";
}

bool refuse(std::string* error, const std::string& message) {
    *error = message;
    return false;
}

// The rendered coverage trimmed to its ink, in a margin; false when it has no ink.
bool trimmed_image(const FT_GlyphSlot slot, int margin, FontGlyphImage* out) {
    const FT_Bitmap& bitmap = slot->bitmap;
    const int w = int(bitmap.width), h = int(bitmap.rows);
    // Rows are stepped by pitch rather than width, because FreeType may pad each row.
    auto coverage = [&](int x, int y) { return bitmap.buffer[ptrdiff_t(y) * bitmap.pitch + x]; };
    // The bounds start inverted, so the first inked pixel sets all four. right still below 0 after
    // the scan means no pixel had coverage.
    int left = w, right = -1, top = h, bottom = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (coverage(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0) return false;
    // Ink in columns 3 to 10 with a margin of 4 gives a width of 8 + 2 * 4 = 16.
    out->width = right - left + 1 + 2 * margin;
    out->height = bottom - top + 1 + 2 * margin;
    out->left = slot->bitmap_left + left - margin;
    // bitmap_top counts up from the baseline while rows count down, hence the negation. With
    // bitmap_top 20, a first inked row of 2 and margin 4, top = -20 + 2 - 4 = -22, i.e. 22 pixels
    // above the baseline.
    out->top = -slot->bitmap_top + top - margin;
    // Zero-filled first, so the margin is fully transparent.
    out->alpha.assign(size_t(out->width) * size_t(out->height), 0);
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            out->alpha[size_t(y - top + margin) * size_t(out->width) + size_t(x - left + margin)] = coverage(x, y);
    return true;
}

// One slot's glyph: its advance and, when it has ink, its image.
bool read_slot(FT_Face face, uint32_t slot, int pixels_per_em, FontSlotGlyph* out, std::string* error) {
    // Index 0 is the font's missing glyph. Its advance is still read below, so a missing character
    // advances as that box.
    const FT_UInt glyph = FT_Get_Char_Index(face, FONT_SLOTS[slot].codepoint);
    out->missing = glyph == 0;
    FT_Fixed advance = 0;
    // FT_LOAD_NO_SCALE gives the advance in font units; font_layout scales it by em /
    // units_per_em.
    if (FT_Error e = FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &advance))
        return refuse(error, "the advance of the glyph for " + slot_text(slot) + " cannot be read (" +
                                 freetype_message(e) + ")");
    out->advance = int32_t(advance);
    if (out->missing) return true;   // drawn as nothing

    // No hinting keeps the outline as designed, and no bitmap skips embedded strikes so that an
    // outline is loaded.
    if (FT_Error e = FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP))
        return refuse(error, "the glyph for " + slot_text(slot) + " is damaged (" + freetype_message(e) + ")");
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return refuse(error, "the glyph for " + slot_text(slot) + " has no outline");
    FT_BBox box;
    FT_Outline_Get_CBox(&face->glyph->outline, &box);
    // The box is in 26.6 pixels at the set size. At 64 pixels per em the reach is 4 * 64 * 64 =
    // 16384, or 256 pixels. It is checked before rendering, so the bitmap's size stays bounded.
    const FT_Pos reach = FT_Pos(FONT_MAX_GLYPH_EMS) * pixels_per_em * SUBPIXELS;
    if (box.xMin < -reach || box.yMin < -reach || box.xMax > reach || box.yMax > reach)
        return refuse(error, "the glyph for " + slot_text(slot) + " reaches more than " +
                                 std::to_string(FONT_MAX_GLYPH_EMS) +
                                 " ems from the pen: the font is damaged");
    if (FT_Error e = FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL))
        return refuse(error, "the glyph for " + slot_text(slot) + " cannot be drawn (" + freetype_message(e) + ")");
    // An empty bitmap, such as a space's, passes whatever its pixel mode.
    if (face->glyph->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && face->glyph->bitmap.rows > 0)
        return refuse(error, "the glyph for " + slot_text(slot) + " was not drawn in grey levels");
    out->has_image = trimmed_image(face->glyph, glyph_margin(pixels_per_em), &out->image);
    return true;
}

}  // namespace

FontEngine* font_engine_create() {
    auto* engine = new FontEngine;
    // On failure the half-made engine is deleted and null is returned.
    if (FT_Init_FreeType(&engine->library) != 0) {
        delete engine;
        return nullptr;
    }
    return engine;
}

void font_engine_destroy(FontEngine* engine) {
    if (!engine) return;
    FT_Done_FreeType(engine->library);
    delete engine;
}

bool font_glyphs_read(FontEngine* engine, const uint8_t* data, size_t size, int index, int pixels_per_em,
                      FontGlyphs* out, std::string* error) {
    *out = FontGlyphs{};
    const std::string cannot = "not a TrueType or OpenType font this tool can read";
    // FreeType counts bytes in an FT_Long (32 bits on Windows).
    if (size > size_t(INT32_MAX)) return refuse(error, cannot + " (larger than 2 GiB)");
    if (index < 0) return refuse(error, "there is no font " + std::to_string(index));
    Face face;
    // FreeType reads the bytes in place, so data must stay alive while the face is open. The face
    // is closed before this function returns.
    if (FT_Error e = FT_New_Memory_Face(engine->library, data, FT_Long(size), index, &face.face)) {
        // A negative index asks only how many fonts the file holds: is it the index that is wrong?
        Face probe;
        // The index is blamed only when a probe succeeds and the index is at or past the count. A
        // file of 2 fonts asked for index 5 reads "holds 2 fonts (index 0 to 1): there is no font
        // 5".
        if (index == 0 || FT_New_Memory_Face(engine->library, data, FT_Long(size), -1, &probe.face) != 0 ||
            index < probe.face->num_faces)
            return refuse(error, cannot + " (" + freetype_message(e) + ")");
        const FT_Long count = probe.face->num_faces;
        return refuse(error, "holds " + std::to_string(count) +
                                 (count == 1 ? " font (index 0)"
                                             : " fonts (index 0 to " + std::to_string(count - 1) + ")") +
                                 ": there is no font " + std::to_string(index));
    }
    // Other formats FreeType opens are refused by the format name it reports.
    if (!FT_IS_SFNT(face.face)) {
        const char* format = FT_Get_Font_Format(face.face);
        return refuse(error, "a " + std::string(format ? format : "unknown") +
                                 " font, not TrueType or OpenType");
    }
    // A zero units_per_EM would make font_layout divide by zero.
    if (!FT_IS_SCALABLE(face.face) || face.face->units_per_EM == 0)
        return refuse(error, "has no outlines (only bitmaps): nothing to draw at any size");
    if (FT_Select_Charmap(face.face, FT_ENCODING_UNICODE) != 0)
        return refuse(error, "has no Unicode character map: its glyphs cannot be found by character");
    // A width of 0 makes FreeType use the height for both.
    if (FT_Error e = FT_Set_Pixel_Sizes(face.face, 0, FT_UInt(pixels_per_em)))
        return refuse(error, "cannot be drawn at " + std::to_string(pixels_per_em) + " pixels per em (" +
                                 freetype_message(e) + ")");
    out->units_per_em = face.face->units_per_EM;

    uint32_t drawn = 0, missing = 0;
    for (uint32_t slot = 0; slot < FONT_SLOT_COUNT; ++slot) {
        if (!read_slot(face.face, slot, pixels_per_em, &out->slots[slot], error)) return false;
        drawn += out->slots[slot].has_image ? 1 : 0;
        missing += out->slots[slot].missing ? 1 : 0;
    }
    // A font whose every slot is missing or blank is refused, so at least one Bitmap and Model is
    // always made.
    if (drawn == 0)
        return refuse(error, "has no glyph with ink for any of the " + std::to_string(FONT_SLOT_COUNT) +
                                 " characters of a Font (" + std::to_string(missing) +
                                 " missing): nothing to make");
    return true;
}

void font_layout(const FontGlyphs& glyphs, const std::string& name, double em, int pixels_per_em,
                 FontLayout* layout, std::array<FontQuad, FONT_SLOT_COUNT>* quads) {
    // Model units per font unit and per pixel.
    const double unit = em / double(glyphs.units_per_em);
    const double pixel = em / pixels_per_em;
    layout->name = name;
    for (uint32_t slot = 0; slot < FONT_SLOT_COUNT; ++slot) {
        const FontSlotGlyph& glyph = glyphs.slots[slot];
        FontGlyphOut& g = layout->glyphs[slot];
        // Each slot is reset, so slots without a mesh keep no files or quad from an earlier
        // layout.
        g = FontGlyphOut{};
        (*quads)[slot] = FontQuad{};
        g.width = glyph.advance * unit;
        if (!glyph.has_image) continue;
        const FontGlyphImage& image = glyph.image;
        char suffix[8];
        // Slot 5 gives "_05"; slots 0 to 86 always fit two digits.
        std::snprintf(suffix, sizeof suffix, "_%02u", slot);
        g.has_mesh = true;
        // image.left is how far right of the pen the image starts, while offset counts to the
        // left. A left of 3 at 64 pixels per em and em 1 gives -0.046875.
        g.offset = -image.left * pixel;
        g.image_file = name + suffix + ".png";
        g.model_file = name + suffix + ".mdl";
        (*quads)[slot] = {float(image.width * pixel), float(-(image.top + image.height) * pixel),
                          float(-image.top * pixel)};
    }
}

bool font_quad_model(const FontQuad& quad, const std::string& label, std::vector<uint8_t>* out, std::string* error) {
    tinyobj::attrib_t attrib;
    // The corners run counter-clockwise from the bottom left, all at z = 0.
    attrib.vertices = {0, quad.bottom, 0, quad.width, quad.bottom, 0, quad.width, quad.top, 0, 0, quad.top, 0};
    attrib.texcoords = {0, 0, 1, 0, 1, 1, 0, 1};   // OBJ counts v from the image's bottom
    attrib.normals = {0, 0, 1};
    tinyobj::shape_t shape;
    // Two triangles, 0-1-2 and 0-2-3. Each index is {vertex, normal, texcoord}: the corner, the
    // one normal and the corner's own texture coordinate.
    for (int corner : {0, 1, 2, 0, 2, 3}) shape.mesh.indices.push_back({corner, 0, corner});
    shape.mesh.num_face_vertices = {3, 3};
    return model_file_from_obj_data(attrib, {shape}, label, out, error);
}
