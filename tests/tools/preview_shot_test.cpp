// The screenshot's file name and row order.
// Depends on tools/tavtool/preview/preview_shot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "preview/preview_shot.h"

namespace {

// Each name is "shot_" and the time padded to six digits; a seven-digit time keeps all its digits.
TEST(PreviewShot, NamedByTheDemoTimeInHundredths) {
    char name[32];
    const struct {
        uint32_t time;
        const char* name;
    } cases[] = {{1234, "shot_001234.png"}, {0, "shot_000000.png"}, {999999, "shot_999999.png"},
                 {1234567, "shot_1234567.png"}};
    for (const auto& c : cases) {
        EXPECT_EQ(shot_file_name(c.time, name, sizeof name), std::string(c.name).size());
        EXPECT_STREQ(name, c.name);
    }
    char small[8];
    // An eight-byte buffer holds seven characters and the terminator, and the count returned is
    // those seven.
    EXPECT_EQ(shot_file_name(1234, small, sizeof small), 7u);
    EXPECT_STREQ(small, "shot_00");
}

TEST(PreviewShot, RowsFlipInPlace) {
    // Heights 0 and 1 must leave the buffer unchanged, and the middle row of 5 stays put.
    for (uint32_t height : {0u, 1u, 2u, 5u}) {
        const size_t stride = 7;
        std::vector<uint8_t> pixels(stride * height), want(stride * height);
        for (uint32_t y = 0; y < height; ++y)
            for (size_t x = 0; x < stride; ++x) {
                pixels[y * stride + x] = uint8_t(y * 16 + x);
                // Source row y lands at height - 1 - y, so with height 5 row 0 becomes row 4.
                want[(height - 1 - y) * stride + x] = uint8_t(y * 16 + x);
            }
        image_rows_flip(pixels.data(), stride, height);
        EXPECT_EQ(pixels, want) << height;
    }
}

}  // namespace
