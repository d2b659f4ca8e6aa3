// Tests of text layout: the byte-to-glyph tables (every glyph reachable once,
// two-byte letters, unknown bytes) and the pen walk over a font (widths,
// offsets, skipped bytes, glyphs without mesh or material, cut-off letters,
// the 32-byte field). Pure: no GL.
// Depends on: render/text_layout.h, demo (Font, Material), gen/mesh.h.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "render/text_layout.h"
#include "storage/pool.h"

namespace {

// Glyph numbers as the byte tables below return them: 'a' gives 0, the second byte 0xA1 gives 2,
// 'b' gives 4 and space gives 86.
constexpr uint8_t GLYPH_A = 0;
constexpr uint8_t GLYPH_A_ACUTE = 2;
constexpr uint8_t GLYPH_B = 4;
constexpr uint8_t GLYPH_SPACE = 86;

// One input byte and the glyph number its table should return for it.
struct ByteCase {
    uint8_t byte;
    uint8_t glyph;
};

// Besides letters, digits and a few signs, two values stand apart: 0xC3 and 0xC5 give 100, which
// the layout tests show opens a two-byte letter, and 101 is the answer for any byte with no glyph,
// such as '#', 0, '@' or a lone 0xA1.
TEST(GlyphIndex, MapsLettersDigitsSignsAndLeadBytes) {
    const ByteCase cases[] = {
        {'a', 0},   {'A', 1},   {'b', 4},   {'e', 10},  {'E', 11},  {'f', 14},  {'i', 20},  {'I', 21},
        {'j', 24},  {'o', 34},  {'O', 35},  {'p', 42},  {'r', 46},  {'s', 50},  {'u', 54},  {'U', 55},
        {'v', 62},  {'z', 70},  {'Z', 71},  {'?', 72},  {'!', 73},  {'0', 74},  {'9', 83},  {'&', 84},
        {'/', 85},  {' ', 86},  {0xC3, 100}, {0xC5, 100}, {'#', 101}, {0, 101},  {0xC4, 101}, {0xA1, 101},
        {'@', 101}, {'[', 101}, {'`', 101}, {'{', 101},
    };
    for (const ByteCase& c : cases) EXPECT_EQ(glyph_index(c.byte), c.glyph) << "byte " << int(c.byte);
}

// The second byte maps to a glyph without knowing which lead byte came first; ASCII letters, 0 and
// a lead byte given here all yield 101.
TEST(GlyphIndex, SecondBytesOfAccentedLetters) {
    const ByteCase cases[] = {
        {0xA1, 2},  {0x81, 3},  {0xA9, 12}, {0x89, 13}, {0xAD, 22}, {0x8D, 23}, {0xB3, 36},
        {0x93, 37}, {0xB6, 38}, {0x96, 39}, {0x91, 40}, {0x90, 41}, {0x99, 48}, {0x98, 49},
        {0xBA, 56}, {0x9A, 57}, {0xBC, 58}, {0x9C, 59}, {0xB1, 60}, {0xB0, 61},
        {0xA2, 101}, {'a', 101}, {0, 101}, {0xC3, 101},
    };
    for (const ByteCase& c : cases) EXPECT_EQ(glyph_index_second(c.byte), c.glyph) << "byte " << int(c.byte);
}

// Both tables together must cover every glyph below FONT_GLYPH_COUNT exactly once; a result at or
// above FONT_GLYPH_COUNT counts as no glyph and is not collected.
TEST(GlyphIndex, EveryGlyphReachedByExactlyOneByte) {
    std::multiset<int> reached;
    for (int b = 0; b < 256; ++b) {
        const uint8_t first = glyph_index(static_cast<uint8_t>(b));
        if (first < FONT_GLYPH_COUNT) reached.insert(first);
        const uint8_t second = glyph_index_second(static_cast<uint8_t>(b));
        if (second < FONT_GLYPH_COUNT) reached.insert(second);
    }
    for (int glyph = 0; glyph < static_cast<int>(FONT_GLYPH_COUNT); ++glyph)
        EXPECT_EQ(reached.count(glyph), 1u) << "glyph " << glyph;
    // Since only values below FONT_GLYPH_COUNT are inserted, this total equals the sum of the
    // per-glyph counts checked above.
    EXPECT_EQ(reached.size(), FONT_GLYPH_COUNT);
}

// A font whose glyphs all have a mesh and a material, width 10 and offset 0.
class TextLayoutTest : public ::testing::Test {
protected:
    HandlePool* models = nullptr;
    HandlePool* materials = nullptr;
    Font font{};
    uint16_t mesh_handle = 0;
    uint16_t material_handle = 0;
    // Room for SCENE_TEXT_SIZE placements, the most text_layout writes, as the full-field test
    // shows.
    GlyphPlacement out[SCENE_TEXT_SIZE];

    // Every glyph shares one zeroed mesh record and one zeroed material record; glyph_offsets
    // stays at zero from the value-initialised Font.
    void SetUp() override {
        models = pool_create(sizeof(Mesh));
        materials = pool_create(sizeof(Material));
        mesh_handle = pool_add(models);
        std::memset(pool_at(models, mesh_handle), 0, sizeof(Mesh));
        material_handle = pool_add(materials);
        std::memset(pool_at(materials, material_handle), 0, sizeof(Material));
        for (uint32_t g = 0; g < FONT_GLYPH_COUNT; ++g) {
            font.glyph_meshes[g] = mesh_handle;
            font.glyph_materials[g] = material_handle;
            font.glyph_widths[g] = 10.0f;
        }
    }
    // Both pools are created again in each SetUp, so each test starts with one record per pool.
    void TearDown() override {
        pool_destroy(models);
        pool_destroy(materials);
    }

    // Returns how many placements text_layout wrote into out, each with its glyph, pen, mesh and
    // material.
    uint32_t layout(const char* text) { return text_layout(text, &font, models, materials, out); }
};

// The pen starts at 0 and moves by the width of each drawn glyph: 'a' is made 7 wide, so 'b' is
// placed at 7.
TEST_F(TextLayoutTest, TwoGlyphsAdvanceByTheirWidths) {
    font.glyph_widths[GLYPH_A] = 7.0f;
    ASSERT_EQ(layout("ab"), 2u);
    EXPECT_EQ(out[0].glyph, GLYPH_A);
    EXPECT_FLOAT_EQ(out[0].pen, 0.0f);
    EXPECT_EQ(out[1].glyph, GLYPH_B);
    EXPECT_FLOAT_EQ(out[1].pen, 7.0f);
    EXPECT_EQ(out[1].mesh, pool_get<Mesh>(models, mesh_handle));
    EXPECT_EQ(out[1].material, pool_get<Material>(materials, material_handle));
}

// A glyph is placed at the pen minus its offset: 'b' with offset 2 sits at 0 - 2 = -2, the pen
// moves 10 so 'a' sits at 10, and the next 'b' at 20 - 2 = 18.
TEST_F(TextLayoutTest, GlyphSitsOffsetLeftOfThePenAndAdvancesByWidth) {
    font.glyph_offsets[GLYPH_B] = 2.0f;
    ASSERT_EQ(layout("bab"), 3u);
    EXPECT_FLOAT_EQ(out[0].pen, -2.0f);
    EXPECT_FLOAT_EQ(out[1].pen, 10.0f);
    EXPECT_FLOAT_EQ(out[2].pen, 18.0f);
}

// '#' yields no placement and no advance, so 'b' is placed at 10, right after the 10-wide 'a'.
TEST_F(TextLayoutTest, UnknownByteIsSkippedWithoutMovingThePen) {
    ASSERT_EQ(layout("a#b"), 2u);
    EXPECT_EQ(out[1].glyph, GLYPH_B);
    EXPECT_FLOAT_EQ(out[1].pen, 10.0f);
}

// The space has no mesh, so it is not placed but still advances: 'b' lands at 10 + 4 = 14 and only
// two placements are returned.
TEST_F(TextLayoutTest, GlyphWithoutMeshOnlyAdvances) {
    font.glyph_meshes[GLYPH_SPACE] = 0;
    font.glyph_widths[GLYPH_SPACE] = 4.0f;
    ASSERT_EQ(layout("a b"), 2u);
    EXPECT_FLOAT_EQ(out[1].pen, 14.0f);
}

// Handle 3000 names no record in the model pool and is treated like handle 0: no placement, but
// the 4-wide advance still happens.
TEST_F(TextLayoutTest, MeshHandleNamingNoRecordActsAsNoMesh) {
    font.glyph_meshes[GLYPH_SPACE] = 3000;
    font.glyph_widths[GLYPH_SPACE] = 4.0f;
    ASSERT_EQ(layout("a b"), 2u);
    EXPECT_FLOAT_EQ(out[1].pen, 14.0f);
}

// With material handle 0 or 999, 'a' is not placed and its width is not added, yet its offset of 3
// is still taken off the pen, so 'b' sits at -3.
TEST_F(TextLayoutTest, MissingMaterialDrawsNothingAndKeepsOnlyTheOffsetStep) {
    for (const uint16_t handle : {uint16_t(0), uint16_t(999)}) {
        font.glyph_materials[GLYPH_A] = handle;
        font.glyph_offsets[GLYPH_A] = 3.0f;
        ASSERT_EQ(layout("ab"), 1u) << "material " << handle;
        EXPECT_EQ(out[0].glyph, GLYPH_B);
        EXPECT_FLOAT_EQ(out[0].pen, -3.0f);
    }
}

// The lead byte and its second byte make one glyph and one advance, so the following 'b' sits at
// 10; when the second byte is unknown both bytes are dropped and 'b' sits at 0.
TEST_F(TextLayoutTest, TwoByteLetterPicksItsGlyphAfterEitherLeadByte) {
    for (const char* text : {"\xC3\xA1", "\xC5\xA1"}) {
        ASSERT_EQ(layout(text), 1u);
        EXPECT_EQ(out[0].glyph, GLYPH_A_ACUTE);
    }
    ASSERT_EQ(layout("\xC3\xA1" "b"), 2u);
    EXPECT_FLOAT_EQ(out[1].pen, 10.0f);
    ASSERT_EQ(layout("\xC3#b"), 1u);   // unknown second byte: the pair is skipped
    EXPECT_FLOAT_EQ(out[0].pen, 0.0f);
}

// A lead byte at the end of the text has no second byte and produces nothing after the 'a'.
TEST_F(TextLayoutTest, EmptyTextAndTextEndingInLeadByte) {
    EXPECT_EQ(layout(""), 0u);
    EXPECT_EQ(layout("a\xC3"), 1u);
}

// Layout reads at most SCENE_TEXT_SIZE bytes, so the 'b' just past the field never appears even
// though the terminator comes later.
TEST_F(TextLayoutTest, FullFieldIsDrawnAndNothingPastItIsRead) {
    // 32 bytes without a terminator, followed by bytes that would draw.
    char field[SCENE_TEXT_SIZE + 2];
    std::memset(field, 'a', SCENE_TEXT_SIZE);
    field[SCENE_TEXT_SIZE] = 'b';
    field[SCENE_TEXT_SIZE + 1] = 0;
    ASSERT_EQ(layout(field), SCENE_TEXT_SIZE);
    for (uint32_t i = 0; i < SCENE_TEXT_SIZE; ++i) EXPECT_EQ(out[i].glyph, GLYPH_A);

    // The field ends in the first byte of a two-byte letter; its second byte
    // lies past the field and must not be read.
    field[SCENE_TEXT_SIZE - 1] = static_cast<char>(0xC3);
    field[SCENE_TEXT_SIZE] = static_cast<char>(0xA1);
    // Only the 31 'a's are placed: the lead byte in the last slot has no partner inside the field.
    ASSERT_EQ(layout(field), SCENE_TEXT_SIZE - 1);
    for (uint32_t i = 0; i < SCENE_TEXT_SIZE - 1; ++i) EXPECT_EQ(out[i].glyph, GLYPH_A);
}

// A null font is checked before anything else is read, and gives zero placements.
TEST_F(TextLayoutTest, NullFontLaysOutNothing) {
    EXPECT_EQ(text_layout("ab", nullptr, models, materials, out), 0u);
}

}  // namespace
