// The path of `tavtool font` on any font file, without writing files:
// FreeType reads the font (font 0 of a collection) and draws the 87 slots'
// glyphs at the smallest size the tool offers, our trimming, layout, quad
// models and fragment follow. A font is refused with a message, or every
// image lies inside the glyph reach with clear margins, every quad converts
// to a model file the player reads, and the fragment parses with a Font of
// 87 glyphs. FreeType is set up once for the whole run.
// The seeds were made with fontTools' FontBuilder: a TrueType font of curves
// and a composite glyph, the same outlines in CFF, a collection of both.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "font/font_fragment.h"
#include "font/font_glyphs.h"
#include "gen/mesh.h"
#include "storage/xml.h"

namespace {

constexpr int PIXELS_PER_EM = 8;   // the tool's smallest --size: every code path, the least drawing

void check_image(const FontSlotGlyph& glyph) {
    const FontGlyphImage& image = glyph.image;
    if (glyph.missing || image.width <= 0 || image.height <= 0) __builtin_trap();
    if (image.alpha.size() != size_t(image.width) * size_t(image.height)) __builtin_trap();
    const int reach = (FONT_MAX_GLYPH_EMS + 1) * PIXELS_PER_EM;
    if (image.left < -reach || image.top < -reach || image.left + image.width > reach ||
        image.top + image.height > reach)
        __builtin_trap();
    // The margin is clear: the first and last rows and columns hold no ink.
    for (int x = 0; x < image.width; ++x)
        if (image.alpha[size_t(x)] || image.alpha[size_t(image.height - 1) * size_t(image.width) + size_t(x)])
            __builtin_trap();
    for (int y = 0; y < image.height; ++y)
        if (image.alpha[size_t(y) * size_t(image.width)] ||
            image.alpha[size_t(y) * size_t(image.width) + size_t(image.width - 1)])
            __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FontEngine* const engine = font_engine_create();
    if (!engine) __builtin_trap();
    FontGlyphs glyphs;
    std::string error;
    if (!font_glyphs_read(engine, data, size, 0, PIXELS_PER_EM, &glyphs, &error)) {
        if (error.empty()) __builtin_trap();   // a refusal says why
        return 0;
    }
    FontLayout layout;
    std::array<FontQuad, FONT_SLOT_COUNT> quads;
    font_layout(glyphs, "fuzz", 1.0, PIXELS_PER_EM, &layout, &quads);
    uint32_t drawn = 0;
    for (uint32_t slot = 0; slot < FONT_SLOT_COUNT; ++slot) {
        if (layout.glyphs[slot].has_mesh != glyphs.slots[slot].has_image) __builtin_trap();
        if (!glyphs.slots[slot].has_image) continue;
        ++drawn;
        check_image(glyphs.slots[slot]);
        std::vector<uint8_t> model;
        if (!font_quad_model(quads[slot], layout.glyphs[slot].model_file, &model, &error)) __builtin_trap();
        Mesh mesh{};
        if (!mesh_parse_model(&mesh, model.data(), model.size()) || mesh.vertex_count == 0) __builtin_trap();
    }
    if (drawn == 0) __builtin_trap();   // such a font is refused

    FontFragmentInfo info;
    info.source = "fuzz.ttf";
    info.pixels_per_em = PIXELS_PER_EM;
    const std::string fragment = "<Block>" + font_fragment(layout, info) + "</Block>";
    XmlNode* document = xml_parse(fragment.c_str());
    uint32_t slots = 0;
    for (const XmlNode* e = document->first_child ? document->first_child->first_child : nullptr; e; e = e->next)
        if (e->name && std::strcmp(e->name, "Font") == 0)
            for (const XmlNode* g = e->first_child; g; g = g->next) ++slots;
    xml_free(document);
    if (slots != FONT_SLOT_COUNT) __builtin_trap();
    return 0;
}
