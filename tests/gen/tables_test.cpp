// Tests of the shared lookup tables (cosine table, texture formats, gradient
// tiles and their remap curve, rebuild after free) and the image-size helpers.
// Depends on: gen/tables.h.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "gen/tables.h"

namespace {

// Each test gets tables built in SetUp and freed in TearDown, so a test that frees or
// re-initialises them leaves nothing behind for the next test.
class TablesTest : public ::testing::Test {
protected:
    void SetUp() override { tables_init(); }
    void TearDown() override { tables_free(); }
};

// Copies the 2^p by 2^p tile into an owned vector (p = 1 gives 4 bytes, p = 2 gives 16), so
// snapshots stay valid after tables_free.
std::vector<uint8_t> tile_bytes(uint32_t p, uint32_t shape) {
    const uint32_t n = 1u << p;
    const uint8_t* t = gradient_tile(p, shape);
    return std::vector<uint8_t>(t, t + n * n);
}

// The cases show the largest power of two not above either value, with a floor of 32 and a ceiling
// of 4096: 1000 gives 512, a limit of 700 caps 4096 at 512, 0 and 63 both give 32, and a limit of
// 100000 still gives 4096.
TEST(TextureSizeTest, LargestPowerOfTwoWithinLimits) {
    struct Case {
        uint32_t a, b, want;
    };
    const Case cases[] = {
        {1000, 4096, 512}, {4096, 4096, 4096}, {5000, 4096, 4096}, {20, 4096, 32},
        {300, 256, 256},   {255, 256, 128},    {0, 4096, 32},      {63, 4096, 32},
        {64, 4096, 64},    {127, 4096, 64},    {128, 4096, 128},   {2047, 4096, 1024},
        {2048, 4096, 2048}, {4095, 4096, 2048}, {4096, 8192, 4096}, {100000, 100000, 4096},
        {4096, 700, 512},
    };
    for (const Case& tc : cases)
        EXPECT_EQ(texture_size_pow2(tc.a, tc.b), tc.want) << tc.a << ", " << tc.b;
}

// Index 4096 is one full turn, so 1024 is a quarter turn (0), 2048 half a turn (-1) and 512 an
// eighth (sqrt(0.5)). Indices up to 8191 cover a second turn.
TEST_F(TablesTest, CosTableFollowsTwoTurnsOfCosine) {
    ASSERT_NE(cos_table, nullptr);
    EXPECT_EQ(cos_table[0], 1.0f);
    EXPECT_NEAR(cos_table[1024], 0.0f, 1e-6);
    EXPECT_NEAR(cos_table[2048], -1.0f, 1e-6);
    EXPECT_NEAR(cos_table[4096], 1.0f, 1e-6);
    EXPECT_NEAR(cos_table[512], std::sqrt(0.5), 1e-6);
    for (uint32_t i : {1u, 7u, 1000u, 3333u, 5000u, 8191u}) {
        // The reference uses 2*pi/4096 per step. The exact-equality check that follows pins the
        // stored float bit for bit, not just within 1e-6.
        const double want = std::cos(static_cast<double>(i) * 2.0 * 3.14159265358979323846 / 4096.0);
        EXPECT_NEAR(cos_table[i], want, 1e-6) << i;
        // The step is stored from the float value of i in double precision.
        EXPECT_EQ(cos_table[i], static_cast<float>(std::cos(static_cast<double>(static_cast<float>(i)) *
                                                            0.0015339807861328126)))
            << i;
    }
    // Indexing from the middle with a signed offset sees an even function.
    for (int off : {1, 100, 1024, 4095}) EXPECT_NEAR(cos_table[4096 + off], cos_table[4096 - off], 1e-6) << off;
}

// The first eight codes map in order to the four uncompressed formats, then their generic
// compressed forms. The table and texture_format_internal must agree.
TEST_F(TablesTest, TextureFormatsAndOutOfRangeFallback) {
    const uint32_t want[TEXTURE_FORMAT_COUNT] = {
        GL_RGB, GL_RGBA, GL_LUMINANCE, GL_LUMINANCE_ALPHA,
        GL_COMPRESSED_RGB, GL_COMPRESSED_RGBA, GL_COMPRESSED_LUMINANCE, GL_COMPRESSED_LUMINANCE_ALPHA,
    };
    for (uint32_t i = 0; i < TEXTURE_FORMAT_COUNT; ++i) {
        EXPECT_EQ(texture_format_table[i], want[i]) << i;
        EXPECT_EQ(texture_format_internal(i), want[i]) << i;
    }
    // Any code at or above TEXTURE_FORMAT_COUNT, up to the largest uint32_t, falls back to GL_RGB
    // rather than reading past the table.
    for (uint32_t bad : {8u, 9u, 255u, 0xFFFFFFFFu}) EXPECT_EQ(texture_format_internal(bad), GL_RGB) << bad;
}

// Worked point: x = 128 gives 255 * (1 - cos(pi/4)) = 74.7, which rounds to 75. At the top, 255
// gives 253, so no remapped byte reaches 255.
TEST(GradientRemapTest, CurvePoints) {
    struct Case {
        uint8_t x, want;
    };
    // round(255 * (1 - cos(x * pi / 512)))
    const Case cases[] = {{0, 0}, {1, 0}, {85, 34}, {128, 75}, {170, 127}, {254, 252}, {255, 253}};
    for (const Case& tc : cases) EXPECT_EQ(gradient_remap(tc.x), tc.want) << int(tc.x);
    // The curve never decreases, so tiles keep their brightness order after remapping.
    for (int x = 1; x < 256; ++x) EXPECT_GE(gradient_remap(x), gradient_remap(x - 1)) << x;
}

TEST_F(TablesTest, SmallestTilesAreRemappedCornerBlends) {
    // n = 2: corners only; a set corner 255 becomes 253 after the curve.
    EXPECT_EQ(tile_bytes(1, 0), (std::vector<uint8_t>{253, 0, 0, 0}));
    EXPECT_EQ(tile_bytes(1, 1), (std::vector<uint8_t>{0, 0, 253, 253}));
    EXPECT_EQ(tile_bytes(1, 2), (std::vector<uint8_t>{0, 253, 253, 0}));
    EXPECT_EQ(tile_bytes(1, 3), (std::vector<uint8_t>{0, 253, 253, 253}));
}

TEST_F(TablesTest, FourByFourTilesHandComputed) {
    // m = 3, u = c/3, v = r/3; 255 * blend truncated, then remapped:
    // 0->0, 28->4, 56->15, 85->34, 113->59, 141->90, 170->127, 198->166, 226->208, 255->253.
    const std::vector<uint8_t> shape0 = {   // 255 (1-u)(1-v)
        253, 127, 34, 0,
        127, 59, 15, 0,
        34, 15, 4, 0,
        0, 0, 0, 0,
    };
    const std::vector<uint8_t> shape1 = {   // 255 v
        0, 0, 0, 0,
        34, 34, 34, 34,
        127, 127, 127, 127,
        253, 253, 253, 253,
    };
    const std::vector<uint8_t> shape2 = {   // 255 (v(1-u) + u(1-v))
        0, 34, 127, 253,
        34, 59, 90, 127,
        127, 90, 59, 34,
        253, 127, 34, 0,
    };
    const std::vector<uint8_t> shape3 = {   // 255 (u + v - uv)
        0, 34, 127, 253,
        34, 90, 166, 253,
        127, 166, 208, 253,
        253, 253, 253, 253,
    };
    EXPECT_EQ(tile_bytes(2, 0), shape0);
    EXPECT_EQ(tile_bytes(2, 1), shape1);
    EXPECT_EQ(tile_bytes(2, 2), shape2);
    EXPECT_EQ(tile_bytes(2, 3), shape3);
}

// Exponent 7 gives 128 by 128 tiles, laid out row-major as r * n + c.
TEST_F(TablesTest, LargestTilesKeepCornerValues) {
    const uint32_t n = 128;
    auto at = [&](uint32_t shape, uint32_t r, uint32_t c) { return gradient_tile(7, shape)[r * n + c]; };
    EXPECT_EQ(at(0, 0, 0), 253);
    EXPECT_EQ(at(0, n - 1, n - 1), 0);
    EXPECT_EQ(at(1, 0, 5), 0);
    EXPECT_GE(at(1, n - 1, 5), 252);
    EXPECT_EQ(at(2, 0, 0), 0);
    EXPECT_EQ(at(2, n - 1, n - 1), 0);
    EXPECT_GE(at(3, n - 1, n - 1), 252);
    // Shape 1 is constant along every row.
    for (uint32_t r = 0; r < n; ++r)
        for (uint32_t c = 1; c < n; ++c) ASSERT_EQ(at(1, r, c), at(1, r, 0)) << r << "," << c;
}

// The snapshots are copies because the tables are nulled and freed below. The rebuilt cos table
// and every tile, for each size exponent from 1 through GRADIENT_TILE_SIZES and each shape, must
// match byte for byte.
TEST_F(TablesTest, FreeThenInitRebuildsEverything) {
    std::vector<float> cos_before(cos_table, cos_table + COS_TABLE_SIZE);
    std::vector<std::vector<uint8_t>> tiles_before;
    for (uint32_t p = 1; p <= GRADIENT_TILE_SIZES; ++p)
        for (uint32_t s = 0; s < GRADIENT_TILE_SHAPES; ++s) tiles_before.push_back(tile_bytes(p, s));

    tables_free();
    EXPECT_EQ(cos_table, nullptr);
    EXPECT_EQ(gradient_tiles, nullptr);
    tables_free();   // a second free is harmless

    tables_init();
    ASSERT_NE(cos_table, nullptr);
    ASSERT_NE(gradient_tiles, nullptr);
    EXPECT_EQ(std::vector<float>(cos_table, cos_table + COS_TABLE_SIZE), cos_before);
    size_t i = 0;
    for (uint32_t p = 1; p <= GRADIENT_TILE_SIZES; ++p)
        for (uint32_t s = 0; s < GRADIENT_TILE_SHAPES; ++s) EXPECT_EQ(tile_bytes(p, s), tiles_before[i++]);
}

// A second init without a free keeps the same cos_table pointer. The curve is monotone and maps
// 254 to 252, so remapping again would turn 253 into at most 252. The unchanged 253 shows the
// tiles are not remapped a second time.
TEST_F(TablesTest, SecondInitKeepsCosTableAndRebuildsTiles) {
    const float* cos_before = cos_table;
    tables_init();
    EXPECT_EQ(cos_table, cos_before);
    EXPECT_EQ(tile_bytes(1, 0), (std::vector<uint8_t>{253, 0, 0, 0}));   // not remapped twice
}

// Pixel (x, y) of a test image holds bytes (10*y + x, 100 + 10*y + x, ...).
std::vector<uint8_t> numbered_image(uint32_t w, uint32_t h, uint32_t bpp) {
    // Values stay distinct as long as w and h are at most 10. A 3 by 7 one-byte image holds 10y +
    // x, so its largest value is 62.
    std::vector<uint8_t> img(static_cast<size_t>(w) * h * bpp);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (uint32_t b = 0; b < bpp; ++b) img[(y * w + x) * bpp + b] = static_cast<uint8_t>(100 * b + 10 * y + x);
    return img;
}

struct ResampleCase {
    const char* name;
    uint32_t src_w, src_h, bpp, dst_w, dst_h;
    // Holds two entries per output pixel in row-major output order. Its length must be 2 * dst_w *
    // dst_h.
    std::vector<uint32_t> picks;   // source (x, y) pairs in output order
};

// Every pick is consistent with taking source x = trunc(j * src_w / dst_w), and the same for y.
// For 3x1 to 5x1 that gives 0, 0, 1, 1, 2, and for 4x2 to 2x1 output 1 takes x = 2.
TEST(ImageResampleTest, NearestSourcePixels) {
    const ResampleCase cases[] = {
        {"3x3 to 2x2", 3, 3, 3, 2, 2, {0, 0, 1, 0, 0, 1, 1, 1}},
        {"4x2 to 2x1", 4, 2, 4, 2, 1, {0, 0, 2, 0}},
        {"2x1 to 4x2", 2, 1, 1, 4, 2, {0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 0}},
        {"3x1 to 5x1", 3, 1, 2, 5, 1, {0, 0, 0, 0, 1, 0, 1, 0, 2, 0}},
        {"1x3 to 1x1", 1, 3, 1, 1, 1, {0, 0}},
    };
    for (const ResampleCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        const std::vector<uint8_t> src = numbered_image(tc.src_w, tc.src_h, tc.bpp);
        uint8_t* dst = image_resample_nearest(src.data(), tc.src_w, tc.src_h, tc.bpp, tc.dst_w, tc.dst_h);
        ASSERT_NE(dst, nullptr);
        for (uint32_t k = 0; k < tc.dst_w * tc.dst_h; ++k) {
            const uint32_t x = tc.picks[2 * k], y = tc.picks[2 * k + 1];
            for (uint32_t b = 0; b < tc.bpp; ++b)
                EXPECT_EQ(dst[k * tc.bpp + b], src[(y * tc.src_w + x) * tc.bpp + b]) << "pixel " << k << " byte " << b;
        }
        std::free(dst);
    }
}

// A bpp of 0x103 behaves like 3. The output is the 3x3-to-2x2 pick list (0,0), (1,0), (0,1), (1,1)
// with bytes 100b + 10y + x.
TEST(ImageResampleTest, OnlyLowEightBitsOfBppCount) {
    const std::vector<uint8_t> src = numbered_image(3, 3, 3);
    uint8_t* dst = image_resample_nearest(src.data(), 3, 3, 0x100 + 3, 2, 2);
    ASSERT_NE(dst, nullptr);
    const uint8_t want[] = {0, 100, 200, 1, 101, 201, 10, 110, 210, 11, 111, 211};
    EXPECT_EQ(std::memcmp(dst, want, sizeof want), 0);
    std::free(dst);
}

TEST(ImageResampleTest, EmptySourceStillGivesADestinationAndNothingIsRead) {
    // A null source crashes on any read. An empty source still yields the
    // destination buffer the caller uploads; an empty destination stops first.
    for (const auto& [src_w, src_h] : {std::pair{0u, 0u}, std::pair{5u, 0u}, std::pair{0u, 5u}}) {
        // With a zero source width or height, a non-null destination still comes back even though
        // the source is null.
        uint8_t* dst = image_resample_nearest(nullptr, src_w, src_h, 3, 4, 4);
        EXPECT_NE(dst, nullptr) << src_w << "x" << src_h;
        std::free(dst);
    }
    // Here only the destination is empty. The results are just freed: the check is that nothing is
    // read from the null source.
    std::free(image_resample_nearest(nullptr, 5, 5, 3, 0, 4));
    std::free(image_resample_nearest(nullptr, 5, 5, 3, 4, 0));
}

// Output (4095, 4095) maps to trunc(4095 * 3 / 4096) = 2 and trunc(4095 * 7 / 4096) = 6, which is
// the last source pixel.
TEST(ImageResampleTest, LargeUpscaleStaysInsideSource) {
    const uint32_t src_w = 3, src_h = 7, dst = 4096;
    const std::vector<uint8_t> src = numbered_image(src_w, src_h, 1);
    uint8_t* out = image_resample_nearest(src.data(), src_w, src_h, 1, dst, dst);
    ASSERT_NE(out, nullptr);
    // Last output pixel comes from the last source pixel.
    EXPECT_EQ(out[static_cast<size_t>(dst) * dst - 1], src.back());
    std::free(out);
}

}  // namespace
