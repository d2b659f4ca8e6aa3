// The 87 glyph slots of a Font in their order, and the XML fragment `tavtool
// font` writes for authors to paste: Bitmaps, Models, one TETexture, one
// blending Material and the Font element. Pure text work, no font library.
#pragma once
#include <array>
#include <cstdint>
#include <string>

constexpr uint32_t FONT_SLOT_COUNT = 87;

struct FontSlot {
    uint32_t codepoint;   // Unicode
    const char* label;    // as written in comments: the letter in UTF-8, or a word
};

// Lower case before capital; the accented forms follow their base letter.
inline constexpr FontSlot FONT_SLOTS[FONT_SLOT_COUNT] = {
    {'a', "a"}, {'A', "A"}, {0xE1, "\xC3\xA1"}, {0xC1, "\xC3\x81"}, {'b', "b"}, {'B', "B"}, {'c', "c"},
    {'C', "C"}, {'d', "d"}, {'D', "D"}, {'e', "e"}, {'E', "E"}, {0xE9, "\xC3\xA9"}, {0xC9, "\xC3\x89"},
    {'f', "f"}, {'F', "F"}, {'g', "g"}, {'G', "G"}, {'h', "h"}, {'H', "H"}, {'i', "i"}, {'I', "I"},
    {0xED, "\xC3\xAD"}, {0xCD, "\xC3\x8D"}, {'j', "j"}, {'J', "J"}, {'k', "k"}, {'K', "K"}, {'l', "l"},
    {'L', "L"}, {'m', "m"}, {'M', "M"}, {'n', "n"}, {'N', "N"}, {'o', "o"}, {'O', "O"},
    {0xF3, "\xC3\xB3"}, {0xD3, "\xC3\x93"}, {0xF6, "\xC3\xB6"}, {0xD6, "\xC3\x96"},
    {0x151, "\xC5\x91"}, {0x150, "\xC5\x90"}, {'p', "p"}, {'P', "P"}, {'q', "q"}, {'Q', "Q"}, {'r', "r"},
    {'R', "R"}, {0x159, "\xC5\x99"}, {0x158, "\xC5\x98"}, {'s', "s"}, {'S', "S"}, {'t', "t"}, {'T', "T"},
    {'u', "u"}, {'U', "U"}, {0xFA, "\xC3\xBA"}, {0xDA, "\xC3\x9A"}, {0xFC, "\xC3\xBC"}, {0xDC, "\xC3\x9C"},
    {0x171, "\xC5\xB1"}, {0x170, "\xC5\xB0"}, {'v', "v"}, {'V', "V"}, {'w', "w"}, {'W', "W"}, {'x', "x"},
    {'X', "X"}, {'y', "y"}, {'Y', "Y"}, {'z', "z"}, {'Z', "Z"}, {'?', "?"}, {'!', "!"}, {'0', "0"},
    {'1', "1"}, {'2', "2"}, {'3', "3"}, {'4', "4"}, {'5', "5"}, {'6', "6"}, {'7', "7"}, {'8', "8"},
    {'9', "9"}, {'&', "ampersand"}, {'/', "slash"}, {' ', "space"},
};

// What was made for one slot.
struct FontGlyphOut {
    bool has_mesh = false;   // false: the glyph only advances the pen
    std::string image_file;  // NAME_NN.png
    std::string model_file;  // NAME_NN.mdl
    double offset = 0;       // model units the glyph is drawn left of the pen
    double width = 0;        // model units the pen advances
};

struct FontLayout {
    std::string name;
    std::array<FontGlyphOut, FONT_SLOT_COUNT> glyphs;
};

struct FontFragmentInfo {
    std::string source;      // the font file's name
    int pixels_per_em = 0;
    double em = 1;           // model units per em
    int first_bitmap = 1, first_model = 1, first_texture = 1, first_material = 1;
};

// The fragment's text, elements indented for pasting inside a section.
std::string font_fragment(const FontLayout& layout, const FontFragmentInfo& info);

// Fixed-point text of a number with at most five decimals, trailing zeros
// dropped; the same on every platform.
std::string font_number(double value);
