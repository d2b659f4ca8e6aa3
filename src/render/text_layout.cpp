// Text layout: byte-to-glyph tables and the pen walk of a text object.
// Depends on: render/text_layout.h, storage/pool.h.
#include "render/text_layout.h"
#include "storage/pool.h"

#include <array>

namespace {

constexpr uint32_t BYTE_VALUES = 256;
constexpr uint32_t ALPHABET_SIZE = 26;
using GlyphTable = std::array<uint8_t, BYTE_VALUES>;

// Glyph of each lower-case letter; its capital is the next glyph. The gaps
// hold the accented forms that follow their base letter.
constexpr uint8_t LETTER_GLYPHS[ALPHABET_SIZE] = {
    0,  4,  6,  8,  10, 14, 16, 18, 20, 24, 26, 28, 30,   // a..m
    32, 34, 42, 44, 46, 50, 52, 54, 62, 64, 66, 68, 70,   // n..z
};
constexpr uint8_t GLYPH_QUESTION = 72;
constexpr uint8_t GLYPH_EXCLAMATION = 73;
constexpr uint8_t GLYPH_DIGIT_ZERO = 74;
constexpr uint8_t GLYPH_AMPERSAND = 84;
constexpr uint8_t GLYPH_SLASH = 85;
constexpr uint8_t GLYPH_SPACE = 86;
constexpr uint8_t DIGIT_COUNT = 10;
// Lead bytes of the two-byte (UTF-8) accented letters the fonts carry.
constexpr uint8_t LEAD_BYTE_C3 = 0xC3;
constexpr uint8_t LEAD_BYTE_C5 = 0xC5;

struct SecondByte {
    uint8_t byte;
    uint8_t glyph;
};
// Second bytes of the accented letters, lower case then capital.
constexpr SecondByte SECOND_BYTES[] = {
    {0xA1, 2},  {0x81, 3},    // a acute
    {0xA9, 12}, {0x89, 13},   // e acute
    {0xAD, 22}, {0x8D, 23},   // i acute
    {0xB3, 36}, {0x93, 37},   // o acute
    {0xB6, 38}, {0x96, 39},   // o diaeresis
    {0x91, 40}, {0x90, 41},   // o double acute
    {0x99, 48}, {0x98, 49},   // r caron
    {0xBA, 56}, {0x9A, 57},   // u acute
    {0xBC, 58}, {0x9C, 59},   // u diaeresis
    {0xB1, 60}, {0xB0, 61},   // u double acute
};

constexpr GlyphTable first_byte_table() {
    GlyphTable table{};
    for (uint8_t& entry : table) entry = GLYPH_NONE;
    for (uint32_t i = 0; i < ALPHABET_SIZE; ++i) {
        table['a' + i] = LETTER_GLYPHS[i];
        table['A' + i] = static_cast<uint8_t>(LETTER_GLYPHS[i] + 1);
    }
    for (uint8_t d = 0; d < DIGIT_COUNT; ++d) table['0' + d] = static_cast<uint8_t>(GLYPH_DIGIT_ZERO + d);
    table['?'] = GLYPH_QUESTION;
    table['!'] = GLYPH_EXCLAMATION;
    table['&'] = GLYPH_AMPERSAND;
    table['/'] = GLYPH_SLASH;
    table[' '] = GLYPH_SPACE;
    table[LEAD_BYTE_C3] = GLYPH_TWO_BYTE_START;
    table[LEAD_BYTE_C5] = GLYPH_TWO_BYTE_START;
    return table;
}

constexpr GlyphTable second_byte_table() {
    GlyphTable table{};
    for (uint8_t& entry : table) entry = GLYPH_NONE;
    for (const SecondByte& pair : SECOND_BYTES) table[pair.byte] = pair.glyph;
    return table;
}

constexpr GlyphTable FIRST_BYTE = first_byte_table();
constexpr GlyphTable SECOND_BYTE = second_byte_table();

}  // namespace

uint8_t glyph_index(uint8_t byte) {
    return FIRST_BYTE[byte];
}

uint8_t glyph_index_second(uint8_t byte) {
    return SECOND_BYTE[byte];
}

uint32_t text_layout(const char* text, const Font* font, const HandlePool* models, const HandlePool* materials,
                     GlyphPlacement out[SCENE_TEXT_SIZE]) {
    if (!text || !font) return 0;
    uint32_t length = 0;
    while (length < SCENE_TEXT_SIZE && text[length] != 0) ++length;

    uint32_t placed = 0;
    float pen = 0.0f;
    for (uint32_t k = 0; k < length; ++k) {
        uint8_t glyph = glyph_index(static_cast<uint8_t>(text[k]));
        if (glyph == GLYPH_TWO_BYTE_START) {
            ++k;
            if (k >= length) break;   // the letter's second byte is cut off
            glyph = glyph_index_second(static_cast<uint8_t>(text[k]));
        }
        if (glyph == GLYPH_NONE) continue;

        pen -= font->glyph_offsets[glyph];
        Mesh* mesh = pool_get<Mesh>(models, font->glyph_meshes[glyph]);
        if (!mesh) {
            pen += font->glyph_widths[glyph];
            continue;
        }
        Material* material = pool_get<Material>(materials, font->glyph_materials[glyph]);
        if (!material) continue;
        out[placed++] = {glyph, mesh, material, pen};
        pen += font->glyph_widths[glyph] + font->glyph_offsets[glyph];
    }
    return placed;
}
