// Text patches: applying a list against one original text, refusing lists
// that overlap, run out of the text or are out of order, and the inverse
// list giving the original back (a table of cases, then many random lists).
// Depends on: tools/tavtool/core/text_patch.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/text_patch.h"

namespace {

// Offsets and lengths always refer to the original text, not to the text as earlier patches leave
// it. In "two numbers", {6, 2} replaces "12" and {17, 1} still finds "3" at 17, although the first
// patch shortened the text by one.
TEST(TextPatch, AppliesAgainstTheOriginalText) {
    const std::string text = "<a v=\"12\"/><b v=\"3\"/>";
    const struct {
        const char* what;
        std::vector<TextPatch> patches;
        const char* expected;
    } cases[] = {
        {"nothing", {}, "<a v=\"12\"/><b v=\"3\"/>"},
        {"two numbers", {{6, 2, "7"}, {17, 1, "40"}}, "<a v=\"7\"/><b v=\"40\"/>"},
        {"an insertion and a deletion", {{0, 0, "<c/>"}, {11, 10, ""}}, "<c/><a v=\"12\"/>"},
        {"two insertions at one offset, in list order", {{11, 0, "x"}, {11, 0, "y"}}, "<a v=\"12\"/>xy<b v=\"3\"/>"},
        {"an insertion right after a replacement", {{6, 2, "5"}, {8, 0, "0"}}, "<a v=\"50\"/><b v=\"3\"/>"},
        {"at the very end", {{21, 0, "\n"}}, "<a v=\"12\"/><b v=\"3\"/>\n"},
    };
    // Each case also round-trips: applying the inverse, built against the original, to the patched
    // text must give the original back.
    for (const auto& c : cases) {
        bool ok = false;
        EXPECT_EQ(text_patches_apply(text, c.patches, &ok), c.expected) << c.what;
        EXPECT_TRUE(ok) << c.what;
        const std::string patched = text_patches_apply(text, c.patches);
        EXPECT_EQ(text_patches_apply(patched, text_patches_inverse(text, c.patches)), text) << c.what;
    }
}

// In "overlapping", {2, 3} covers offsets 2 to 4, so {4, 1} starts inside it. A refused list
// leaves the text unchanged, sets ok to false, and text_patches_fit must refuse it too.
TEST(TextPatch, RefusesPatchesThatDoNotFit) {
    const std::string text = "0123456789";
    const struct {
        const char* what;
        std::vector<TextPatch> patches;
    } cases[] = {
        {"overlapping", {{2, 3, "x"}, {4, 1, "y"}}},
        {"out of order", {{5, 1, "x"}, {2, 1, "y"}}},
        {"past the end", {{8, 3, "x"}}},
        {"starting past the end", {{11, 0, "x"}}},
    };
    for (const auto& c : cases) {
        // Starting at true shows that apply itself clears the flag.
        bool ok = true;
        EXPECT_EQ(text_patches_apply(text, c.patches, &ok), text) << c.what;
        EXPECT_FALSE(ok) << c.what;
        EXPECT_FALSE(text_patches_fit(c.patches, text.size())) << c.what;
    }
}

TEST(TextPatch, TheInverseUndoesAnyListThatFits) {
    // A fixed seed keeps all 500 rounds the same on every run.
    std::mt19937 random(29);
    for (int round = 0; round < 500; ++round) {
        std::string text(random() % 40, 'a');
        for (char& c : text) c = char('a' + random() % 26);
        std::vector<TextPatch> patches;
        size_t at = 0;
        // Each patch starts at or after the end of the one before, so the list is ordered and
        // never overlaps. A gap of 0 gives adjacent patches and, with length 0, two insertions at
        // one offset; `at` equal to the size gives an insertion at the very end.
        while (at <= text.size() && random() % 4 != 0) {
            at += random() % 5;
            if (at > text.size()) break;
            // The length is clipped so the patch never runs past the text.
            const size_t length = std::min<size_t>(random() % 4, text.size() - at);
            patches.push_back(TextPatch{at, length, std::string(random() % 4, char('A' + random() % 26))});
            at += length;
        }
        ASSERT_TRUE(text_patches_fit(patches, text.size())) << round;
        const std::string patched = text_patches_apply(text, patches);
        const std::vector<TextPatch> inverse = text_patches_inverse(text, patches);
        // The inverse must itself fit the patched text, not only undo it.
        ASSERT_TRUE(text_patches_fit(inverse, patched.size())) << round;
        EXPECT_EQ(text_patches_apply(patched, inverse), text) << round;
    }
}

}  // namespace
