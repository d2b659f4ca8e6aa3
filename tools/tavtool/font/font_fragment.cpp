/*
 * Turns a finished layout into the XML text an author pastes. Drawn slots get handles in slot
 * order, so the Bitmaps and the Models are numbered one after another from first_bitmap and
 * first_model. The TETexture and the Material each take a single handle. The Font element then
 * lists all 87 slots, and a slot without a mesh points at handle 0 but keeps its offset and width.
 * font_number writes every decimal value the same way on every platform, so the text depends only
 * on the layout and the info.
 */
#include "font/font_fragment.h"

#include <charconv>
#include <vector>

namespace {

// Offsets and widths are rounded to a hundred-thousandth of a model unit before trailing zeros are
// dropped.
constexpr int NUMBER_DECIMALS = 5;

// The text of the span that count consecutive handles take, for the comments: first 3 and count 4
// give "3..6", count 1 gives "3", count 0 gives "none".
std::string handle_range(int first, uint32_t count) {
    if (count == 0) return "none";
    if (count == 1) return std::to_string(first);
    return std::to_string(first) + ".." + std::to_string(first + int(count) - 1);
}

// Only the Material's name and its texture1 handle vary; every other setting is the same for every
// font.
std::string material_text(const std::string& name, int texture) {
    const std::string v = "\"/>\n";
    std::string m;
    m += "    <Material name=\"" + name + "\">\n";
    m += "      <backface_culling value=\"0\"/>\n";
    m += "      <depth_test value=\"0\"/>\n";
    m += "      <normalization value=\"1\"/>\n";
    m += "      <wireframe value=\"0\"/>\n";
    m += "      <blend_function value=\"0\"/>\n";
    m += "      <fogtype value=\"0\"/>\n";
    // All four colour channels are a static 1, so the glyph image comes through untouched until an
    // author changes them.
    for (const char* channel : {"red", "green", "blue", "alpha"})
        m += std::string("      <") + channel + " type=\"static\" value=\"1\"/>\n";
    m += "      <linewidth type=\"static\" value=\"1\"/>\n";
    m += "      <fogstart type=\"static\" value=\"0\"/>\n";
    m += "      <fogend type=\"static\" value=\"100\"/>\n";
    m += "      <light1 value=\"0\"/>\n";
    m += "      <light2 value=\"0\"/>\n";
    m += "      <fogcolor value=\"0\"/>\n";
    m += "      <texture1 value=\"" + std::to_string(texture) +
         "\" wrapmode=\"1\" cgenmode=\"0\" rotation=\"0\" function=\"0\"/>\n";
    m += "      <texture2 value=\"0\" wrapmode=\"0\" cgenmode=\"0\" rotation=\"0\" function=\"0\"/>\n";
    m += "      <texture3 value=\"0\" wrapmode=\"0\" cgenmode=\"0\" rotation=\"0\" function=\"0\"/>\n";
    m += "      <enable_glsl value=\"0\"/>\n";
    m += "    </Material>\n";
    return m;
}

}  // namespace

// to_chars is independent of the locale, unlike printf. With the fixed format there is always a
// '.', so dropping zeros stops at it: 0.5 gives "0.50000" and then "0.5", while 2.0 gives
// "2.00000", then "2.", then "2".
std::string font_number(double value) {
    char text[64];
    const std::to_chars_result r =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, NUMBER_DECIMALS);
    std::string s(text, r.ptr);
    while (s.size() > 1 && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    // A small negative value such as -0.000001 rounds to "-0.00000" and is trimmed to "-0", which
    // is written as "0".
    if (s == "-0") s = "0";
    return s;
}

// The groups come in a fixed order: the heading comment, Bitmaps, Models, TETexture, Material,
// Font. Bitmap and Model handles are first plus the slot's place among the drawn slots.
std::string font_fragment(const FontLayout& layout, const FontFragmentInfo& info) {
    // Handles of the drawn glyphs' Bitmaps and Models, in slot order.
    std::vector<int> handle(FONT_SLOT_COUNT, 0);
    uint32_t drawn = 0;
    for (uint32_t slot = 0; slot < FONT_SLOT_COUNT; ++slot)
        if (layout.glyphs[slot].has_mesh) handle[slot] = int(drawn++);
    const std::string& name = layout.name;
    const std::string bitmaps = handle_range(info.first_bitmap, drawn);
    const std::string models = handle_range(info.first_model, drawn);

    std::string f;
    // The heading says "unit" only when em is exactly 1, so --em 2 reads "2 model units".
    f += "    <!-- Font \"" + name + "\" made by tavtool font from " + info.source + ": glyph images of " +
         std::to_string(info.pixels_per_em) + " pixels per em; one em is " + font_number(info.em) + " model unit" +
         (info.em == 1 ? "" : "s") + ".\n";
    f += "         Glyph models are quads with the pen at x = 0 and the baseline at y = 0.\n";
    f += "         Paste this block into a section where these handles hold (or each group where\n";
    f += "         its kind is): Bitmaps " + bitmaps + ", Models " + models + ", TETexture " +
         std::to_string(info.first_texture) + ", Material " + std::to_string(info.first_material) +
         ";\n         the files " + name + "_NN.png and " + name + "_NN.mdl go into the package. -->\n";

    f += "    <!-- Bitmaps " + bitmaps + ": the glyph images (white, alpha kept, mipmapped) -->\n";
    for (uint32_t slot = 0; slot < FONT_SLOT_COUNT; ++slot) {
        const FontGlyphOut& g = layout.glyphs[slot];
        if (!g.has_mesh) continue;
        f += "    <Bitmap filename=\"" + g.image_file + "\" texture_format=\"1\" texture_filter=\"2\"/>  <!-- " +
             std::to_string(info.first_bitmap + handle[slot]) + ": " + FONT_SLOTS[slot].label + " -->\n";
    }
    f += "    <!-- Models " + models + ": one quad per glyph, covering its image -->\n";
    for (uint32_t slot = 0; slot < FONT_SLOT_COUNT; ++slot) {
        const FontGlyphOut& g = layout.glyphs[slot];
        if (!g.has_mesh) continue;
        f += "    <Model filename=\"" + g.model_file + "\"/>  <!-- " +
             std::to_string(info.first_model + handle[slot]) + ": " + FONT_SLOTS[slot].label + " -->\n";
    }
    f += "    <!-- TETexture " + std::to_string(info.first_texture) +
         ": the first glyph image; every glyph puts its own in its place -->\n";
    // The TETexture refers to first_bitmap, the Bitmap of the first drawn slot.
    f += "    <TETexture type=\"1\" id=\"" + std::to_string(info.first_bitmap) + "\"/>\n";
    f += "    <!-- Material " + std::to_string(info.first_material) + " " + name +
         ": the glyph image times the colour, alpha blended, no depth test\n";
    f += "         (text is drawn over what came before it); change the colour to tint the text -->\n";
    f += material_text(name, info.first_texture);
    f += "    <!-- The Font: 87 glyph slots in their order; offset and width in model units -->\n";
    f += "    <Font name=\"" + name + "\">\n";
    for (uint32_t slot = 0; slot < FONT_SLOT_COUNT; ++slot) {
        const FontGlyphOut& g = layout.glyphs[slot];
        // Slots without a mesh, such as the space or a character the font lacks, get model and
        // bitmap 0. They still carry a width, so they only move the pen.
        const int model = g.has_mesh ? info.first_model + handle[slot] : 0;
        const int bitmap = g.has_mesh ? info.first_bitmap + handle[slot] : 0;
        f += "      <glyph model=\"" + std::to_string(model) + "\" material=\"" +
             std::to_string(info.first_material) + "\" bitmap=\"" + std::to_string(bitmap) + "\" offset=\"" +
             font_number(g.offset) + "\" width=\"" + font_number(g.width) + "\"/>  <!-- " + std::to_string(slot) +
             " " + FONT_SLOTS[slot].label + " -->\n";
    }
    f += "    </Font>\n";
    return f;
}
