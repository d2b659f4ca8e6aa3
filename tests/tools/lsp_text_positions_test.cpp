// Protocol positions (UTF-16 code units on 0-based lines) against byte
// offsets: a table over ASCII, two-, three- and four-byte characters and
// every kind of line break, the clamping of places past a line or the text,
// and edits applied one after another as a client sends them.
// Depends on: tools/tavtool/lsp/text_positions.
#include <gtest/gtest.h>

#include <string>

#include "lsp/text_positions.h"

namespace {

// "é" is 2 bytes and 1 unit, "€" 3 bytes and 1 unit, "😀" 4 bytes and 2 units.
const std::string TEXT = "a\xC3\xA9" "b\r\n\xE2\x82\xAC\xF0\x9F\x98\x80z\rlast\n";

struct Place {
    int64_t line, character;
    size_t offset;
};

TEST(LspTextPositions, UnitsAndBytesBothWays) {
    const std::vector<size_t> starts = lsp_line_starts(TEXT);
    ASSERT_EQ(starts, (std::vector<size_t>{0, 6, 15, 20}));
    const Place exact[] = {
        {0, 0, 0}, {0, 1, 1}, {0, 2, 3}, {0, 3, 4},          // a é b
        {1, 0, 6}, {1, 1, 9}, {1, 3, 13}, {1, 4, 14},        // € 😀 z, before the lone CR
        {2, 0, 15}, {2, 4, 19}, {3, 0, 20},
    };
    for (const Place& p : exact) {
        EXPECT_EQ(lsp_offset(TEXT, starts, {p.line, p.character}), p.offset) << p.line << ":" << p.character;
        const LspPosition back = lsp_position(TEXT, starts, p.offset);
        EXPECT_EQ(back.line, p.line) << p.offset;
        EXPECT_EQ(back.character, p.character) << p.offset;
    }
    const Place clamped[] = {
        {0, 99, 4},     // past the line: its end, before CR LF
        {1, 2, 9},      // inside the surrogate pair: the character's start
        {1, 99, 14},    // before the lone CR
        {9, 0, TEXT.size()},
        {-1, 5, 0},
        {0, -4, 0},
    };
    for (const Place& p : clamped)
        EXPECT_EQ(lsp_offset(TEXT, starts, {p.line, p.character}), p.offset) << p.line << ":" << p.character;
    // Offsets inside a character or past the text.
    EXPECT_EQ(lsp_position(TEXT, starts, 2).character, 1);
    EXPECT_EQ(lsp_position(TEXT, starts, 11).character, 1);
    EXPECT_EQ(lsp_position(TEXT, starts, 999).line, 3);
}

TEST(LspTextPositions, EditsAppliedInTurn) {
    std::string text = "<A>\r\n\xC3\xA9t\xC3\xA9\r\n</A>";
    std::vector<size_t> starts = lsp_line_starts(text);
    lsp_apply_change(&text, &starts, false, {{1, 1}, {1, 2}}, "\xF0\x9F\x98\x80");   // t -> 😀
    EXPECT_EQ(text, "<A>\r\n\xC3\xA9\xF0\x9F\x98\x80\xC3\xA9\r\n</A>");
    lsp_apply_change(&text, &starts, false, {{1, 3}, {1, 3}}, "\n");   // a line break after the 😀
    EXPECT_EQ(text, "<A>\r\n\xC3\xA9\xF0\x9F\x98\x80\n\xC3\xA9\r\n</A>");
    EXPECT_EQ(starts.size(), 4u);
    lsp_apply_change(&text, &starts, false, {{0, 3}, {2, 1}}, "");   // across lines, CR LF included
    EXPECT_EQ(text, "<A>\r\n</A>");
    lsp_apply_change(&text, &starts, false, {{1, 4}, {0, 0}}, "x");   // an end before its start: an insertion
    EXPECT_EQ(text, "<A>\r\n</A>x");
    lsp_apply_change(&text, &starts, true, {}, "whole");
    EXPECT_EQ(text, "whole");
    EXPECT_EQ(starts, (std::vector<size_t>{0}));
}

}  // namespace
