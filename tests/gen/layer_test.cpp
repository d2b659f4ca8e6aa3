// Tests of the layer generators and the "Layer" element handler.
// Depends on: gen/layer, gen/tables (tables_init for GradientTiles),
// storage (pools, XML). No GL.
#include "demo/demo.h"
#include "gen/layer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "gen/tables.h"
#include "storage/pool.h"
#include "storage/xml.h"

namespace {

// The helpers treat the image as S rows of S pixels, three bytes each, red first. The radial and
// bricks tests below use 256 for the side and 128 for its centre.
constexpr uint32_t S = LAYER_SIZE;
// Bytes after the image that no generator may touch; any other byte there means a write past
// LAYER_BYTES.
constexpr size_t GUARD = 64;
constexpr uint8_t GUARD_BYTE = 0xA5;

class LayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tables_init(); }

    // A layer whose pixel buffer is followed by guard bytes.
    struct Generated {
        std::vector<uint8_t> buffer;
        Layer layer{};
        // Row-major byte offset of a pixel, (y * S + x) * 3. For example, row 1, column 2 of a
        // 256-wide image is byte 774.
        const uint8_t* px(uint32_t y, uint32_t x) const { return buffer.data() + (size_t{y} * S + x) * 3; }
        bool guard_intact() const {
            for (size_t i = LAYER_BYTES; i < buffer.size(); ++i)
                if (buffer[i] != GUARD_BYTE) return false;
            return true;
        }
    };

    // The image part is zeroed and the tail filled with the guard byte. At most LAYER_PARAM_COUNT
    // parameters are copied; extras are dropped and missing ones stay zero from Layer{}.
    static Generated generate(uint32_t type, std::vector<float> params) {
        Generated g;
        g.buffer.assign(LAYER_BYTES + GUARD, GUARD_BYTE);
        std::memset(g.buffer.data(), 0, LAYER_BYTES);
        g.layer.type = type;
        for (size_t i = 0; i < params.size() && i < LAYER_PARAM_COUNT; ++i) g.layer.params[i] = params[i];
        g.layer.pixels = g.buffer.data();
        generate_layer(&g.layer, LAYER_SIZE);
        return g;
    }

    static void expect_pixel(const Generated& g, uint32_t y, uint32_t x, std::array<uint8_t, 3> rgb) {
        const uint8_t* p = g.px(y, x);
        EXPECT_EQ(p[0], rgb[0]) << "red at row " << y << " column " << x;
        EXPECT_EQ(p[1], rgb[1]) << "green at row " << y << " column " << x;
        EXPECT_EQ(p[2], rgb[2]) << "blue at row " << y << " column " << x;
    }

    static bool uniform(const Generated& g, std::array<uint8_t, 3> rgb) {
        for (uint32_t i = 0; i < S * S; ++i)
            if (std::memcmp(g.buffer.data() + i * 3, rgb.data(), 3) != 0) return false;
        return true;
    }
};

// --- layer_rand -------------------------------------------------------------

TEST_F(LayerTest, RandFollowsTheClassicSequence) {
    uint32_t state = 1;
    const uint32_t expected[] = {16838, 5758, 10113, 17515, 31051};
    // Each value is a 15-bit integer over 32768, which a float holds exactly, so exact equality is
    // valid. After one call from state 0 the state reads 12345, which the seed-0 noise case uses.
    for (uint32_t e : expected) EXPECT_EQ(layer_rand(&state), static_cast<float>(e) / 32768.0f);
    state = 0;
    layer_rand(&state);
    EXPECT_EQ(state, 12345u);   // seed 0 starts from 12345
}

// --- type 0 -----------------------------------------------------------------

struct SolidCase {
    float r, g, b;
    std::array<uint8_t, 3> expected;
};

TEST_F(LayerTest, SolidTruncatesAndKeepsLowBits) {
    // Each channel is its factor times 255, truncated to an integer and cut to its low byte: 2.0
    // gives 510, low byte 254, and 0.2 gives 51. Values far outside the int range, and NaN, are
    // expected to give 0.
    const SolidCase cases[] = {
        {1.0f, 0.5f, 0.0f, {255, 127, 0}},
        {2.0f, -0.5f, 0.2f, {254, 129, 51}},   // 510 -> 254; -127.5 -> -127 -> 129
        {1e12f, std::numeric_limits<float>::quiet_NaN(), -1e12f, {0, 0, 0}},
    };
    for (const SolidCase& c : cases) {
        Generated g = generate(LAYER_SOLID, {c.r, c.g, c.b});
        EXPECT_TRUE(uniform(g, c.expected)) << c.r << " " << c.g << " " << c.b;
        EXPECT_TRUE(g.guard_intact());
    }
}

// --- type 1 -----------------------------------------------------------------

TEST_F(LayerTest, SineWithZeroFrequenciesIsConstant127) {
    // With both frequencies zero, each channel is 127 times its factor, truncated: 0.5 gives 63.5,
    // so 63.
    Generated g = generate(LAYER_SINE, {1.0f, 0.5f, 1.0f, 0.0f, 0.0f});
    EXPECT_TRUE(uniform(g, {127, 63, 127}));
}

TEST_F(LayerTest, SineHandComputedColumns) {
    // One period across: x*ax in single precision, so x = 128 lands just past pi.
    Generated g = generate(LAYER_SINE, {1.0f, 1.0f, 0.5f, 1.0f, 0.0f});
    // The expected numbers fit 127 plus 63.5 times the sine, times each factor. x = 64 is a
    // quarter period, and blue at factor 0.5 gives 95. x = 192 gives 63.5, truncated to 63, and 31
    // for blue.
    expect_pixel(g, 7, 0, {127, 127, 63});
    expect_pixel(g, 7, 64, {190, 190, 95});    // 190.49999...
    expect_pixel(g, 7, 128, {126, 126, 63});   // sin(float pi) < 0
    expect_pixel(g, 7, 192, {63, 63, 31});     // 63.5
    // Rows: frequency 1 vertically gives the same values down column 0.
    Generated v = generate(LAYER_SINE, {1.0f, 1.0f, 1.0f, 0.0f, 1.0f});
    expect_pixel(v, 64, 9, {190, 190, 190});
    expect_pixel(v, 128, 9, {126, 126, 126});
}

// --- type 2 -----------------------------------------------------------------

TEST_F(LayerTest, RadialBlendsInnerToOuter) {
    // Inner red, outer green, scale 1, inner radius 0.
    Generated g = generate(LAYER_RADIAL, {1, 0, 0, 0, 1, 0, 1.0f, 0.0f});
    // With scale 1 and inner radius 0, t is the distance, doubled while it is at most 127, and u =
    // 255 - t. The centre, at distance 0, gets t = 0 and u = 255, so the inner colour alone.
    expect_pixel(g, 128, 128, {255, 0, 0});
    expect_pixel(g, 128, 160, {191, 64, 0});   // d = 32: t = 64, u = 191
    expect_pixel(g, 64, 128, {127, 128, 0});   // d = 64
    expect_pixel(g, 128, 28, {55, 200, 0});    // d = 100
    expect_pixel(g, 0, 0, {0, 255, 0});        // beyond the crossover: solid outer
    Generated half = generate(LAYER_RADIAL, {1, 0, 0, 0, 1, 0, 0.5f, 0.0f});
    expect_pixel(half, 128, 131, {252, 3, 0});   // f = 1.5: t = 3
}

// Every pixel against the formula evaluated directly (no symmetry shortcut).
TEST_F(LayerTest, RadialMatchesTheFormulaEverywhere) {
    // The inner colour is in 0..2 and the outer in 3..5, with scale 1.37 and inner radius 17.6,
    // which the reference takes as the integer 17. w is the centre, and t reaches 128 once f
    // equals w - b.
    const float p[8] = {0.9f, 0.2f, 0.4f, 0.1f, 1.0f, 0.6f, 1.37f, 17.6f};
    Generated g = generate(LAYER_RADIAL, std::vector<float>(p, p + 8));
    const int32_t w = 128, b = 17;
    for (int32_t y = 0; y < 256; ++y)
        for (int32_t x = 0; x < 256; ++x) {
            // The distance is computed in double and rounded to float once. The exact byte
            // comparison below depends on that sequence of roundings.
            const float f = static_cast<float>(static_cast<double>(p[6]) *
                                                   std::sqrt(static_cast<double>((w - y) * (w - y) + (w - x) * (w - x))) -
                                               b);
            float t = std::max(f, 0.0f) / static_cast<float>(w - b) * static_cast<float>(w);
            float u = 0.0f;
            // A t of exactly 127 still blends, giving t = 254 and u = 1. Above 127 the pixel is
            // the outer colour alone.
            if (t <= 127.0f) {
                t = 2.0f * t;
                u = 255.0f - t;
            } else {
                t = 255.0f;
            }
            for (int c = 0; c < 3; ++c) {
                const uint8_t want = static_cast<uint8_t>(static_cast<int32_t>(t * p[3 + c] + u * p[c]));
                ASSERT_EQ(g.px(y, x)[c], want) << "row " << y << " column " << x << " channel " << c;
            }
        }
}

TEST_F(LayerTest, RadialInnerRadiusClampsTo127) {
    // An inner radius of 200 is clamped to 127, so w - b = 1. d = 127 gives f = 0, the inner
    // colour; d = 128 gives t = 128, above 127, so the outer colour alone.
    Generated g = generate(LAYER_RADIAL, {1, 0, 0, 0, 0, 1, 1.0f, 200.0f});
    expect_pixel(g, 128, 1, {255, 0, 0});     // d = 127: f = 0
    expect_pixel(g, 128, 0, {0, 0, 255});     // d = 128: f = 1, t = 1 / 1 * 128
    // Left unclamped, a radius of -5 would give f = 5 at the centre; the expected pure red shows
    // it is clamped to 0.
    Generated neg = generate(LAYER_RADIAL, {1, 0, 0, 0, 0, 1, 1.0f, -5.0f});
    expect_pixel(neg, 128, 128, {255, 0, 0});   // clamped to 0
}

// --- type 3 -----------------------------------------------------------------

TEST_F(LayerTest, BlobsDensityZeroIsBlackAndOneIsFullColour) {
    // The parameters are colour, tile exponent, seed and density. Density 0 gives black
    // everywhere. Density 1 gives every tile the all-set case and the full colour, with 0.5 * 255
    // = 127.5 truncated to 127. Density 7 acts like 1.
    EXPECT_TRUE(uniform(generate(LAYER_BLOBS, {1, 1, 1, 3, 42, 0.0f}), {0, 0, 0}));
    EXPECT_TRUE(uniform(generate(LAYER_BLOBS, {1, 0.5f, 0.2f, 3, 42, 1.0f}), {255, 127, 51}));
    EXPECT_TRUE(uniform(generate(LAYER_BLOBS, {1, 0.5f, 0.2f, 3, 42, 7.0f}), {255, 127, 51}));   // clamped
}

TEST_F(LayerTest, BlobsHandComputedLattice) {
    // Exponent 7: 128-pixel tiles, a 3 x 3 lattice. Seed 1 gives r = 0.514,
    // 0.176, 0.309, 0.535, 0.948, 0.172, 0.702, 0.226, 0.495: bits 1 0 0 / 1 1 0
    // / 1 0 0, wrapped to 1 0 1 / 1 1 1 / 1 0 1. Cases: (0,0) = 11, (0,1) = 7,
    // (1,0) = 14, (1,1) = 13, all shape 3.
    Generated g = generate(LAYER_BLOBS, {1, 1, 1, 7, 1, 0.5f});
    // Read as a 128 x 128 byte tile, row-major. With colour factors 1, each channel equals the
    // tile byte.
    const uint8_t* tile = gradient_tile(7, 3);
    auto t = [&](uint32_t r, uint32_t c) -> std::array<uint8_t, 3> {
        const uint8_t v = tile[r * 128 + c];
        return {v, v, v};
    };
    expect_pixel(g, 0, 0, t(0, 127));            // set corner (case 11 mirrors x)
    EXPECT_GE(g.px(0, 0)[0], 250);
    expect_pixel(g, 0, 127, {0, 0, 0});          // lattice (0, 1) is clear
    expect_pixel(g, 0, 128, {0, 0, 0});
    expect_pixel(g, 10, 20, t(10, 127 - 20));    // case 11: mirror x
    expect_pixel(g, 10, 150, t(10, 22));         // case 7: as is
    expect_pixel(g, 200, 5, t(127 - 72, 127 - 5));     // case 14: mirror x and y
    expect_pixel(g, 200, 250, t(127 - 72, 122));       // case 13: mirror y
    // Exponent 9 clamps to 7.
    Generated big = generate(LAYER_BLOBS, {1, 1, 1, 9, 1, 0.5f});
    EXPECT_EQ(big.buffer, g.buffer);
}

// Every cell's corner pixels show its lattice bits: about 253 (the remapped
// 255) for a set corner, 0 for a clear one, p*255 when all four are set. With 8-pixel
// tiles all 16 cases occur, so a wrong orientation of any case shows.
TEST_F(LayerTest, BlobsCellCornersMatchTheLatticeInAllSixteenCases) {
    // Exponent 3 gives 8-pixel tiles and m cells a side (32 for a 256 side). side counts the
    // lattice points, including the wrapped row and column.
    const uint32_t n = 8, m = S / n, side = m + 1;
    const float seed = 1234.0f, density = 0.5f;
    Generated g = generate(LAYER_BLOBS, {1, 1, 1, 3, seed, density});
    std::vector<uint8_t> bits(side * side);
    // The lattice is rebuilt from layer_rand with the same seed, one value per point, row by row,
    // each clamped to 0..1 and rounded. The test takes this as the lattice for density 0.5.
    uint32_t state = 1234;
    for (auto& b : bits) b = static_cast<uint8_t>(std::rint(std::fmin(std::fmax(layer_rand(&state), 0.0f), 1.0f)));
    // The last column repeats the first column and the last row repeats the first row, so the
    // texture wraps. The corner point ends up as bits[0].
    for (uint32_t i = 0; i <= m; ++i) {
        bits[i * side + m] = bits[i * side];
        bits[m * side + i] = bits[i];
    }
    std::array<bool, 16> seen{};
    for (uint32_t j = 0; j < m; ++j) {
        for (uint32_t i = 0; i < m; ++i) {
            const uint8_t tl = bits[j * side + i], tr = bits[j * side + i + 1];
            const uint8_t bl = bits[(j + 1) * side + i], br = bits[(j + 1) * side + i + 1];
            const uint32_t code = 8 * tl + 4 * tr + 2 * bl + br;
            seen[code] = true;
            // Corner pixels of cell (i, j). With n = 8, cell i = 1, j = 2 spans rows 16..23 and
            // columns 8..15.
            const uint32_t y0 = j * n, x0 = i * n, y1 = y0 + n - 1, x1 = x0 + n - 1;
            const std::pair<uint8_t, uint8_t> corners[4] = {
                {g.px(y0, x0)[0], tl}, {g.px(y0, x1)[0], tr}, {g.px(y1, x0)[0], bl}, {g.px(y1, x1)[0], br}};
            for (uint32_t c = 0; c < 4; ++c) {
                const auto [value, set] = corners[c];
                // A fully set cell must read exactly 255. Other set corners must be at least 250,
                // leaving room for the remapped value. Clear corners must be exactly 0.
                if (code == 15) EXPECT_EQ(value, 255) << "case 15 corner " << c;
                else if (set) EXPECT_GE(value, 250) << "case " << code << " corner " << c;
                else EXPECT_EQ(value, 0) << "case " << code << " corner " << c;
            }
        }
    }
    for (uint32_t c = 0; c < 16; ++c) EXPECT_TRUE(seen[c]) << "case " << c << " not exercised";
}

TEST_F(LayerTest, BlobsTileSeamlesslyAndRepeat) {
    const std::vector<float> params = {1, 1, 1, 2, 99, 0.5f};
    Generated g = generate(LAYER_BLOBS, params);
    Generated again = generate(LAYER_BLOBS, params);
    EXPECT_EQ(g.buffer, again.buffer);
    // With exponent 2 the lattice lines fall every 4 pixels. Opposite edges lie on wrapped lattice
    // points with the same bit, so they must agree on whether a pixel is black.
    for (uint32_t k = 0; k < S; k += 4) {   // lattice rows and columns of 4-pixel tiles
        EXPECT_EQ(g.px(k, 0)[0] == 0, g.px(k, 255)[0] == 0) << "row " << k;
        EXPECT_EQ(g.px(0, k)[0] == 0, g.px(255, k)[0] == 0) << "column " << k;
    }
}

TEST_F(LayerTest, BlobsExponentRoundsAndClampsToOne) {
    // 0.4 rounds to 0 and clamps to 1: 2 x 2 tiles, the same as exponent 1.
    Generated low = generate(LAYER_BLOBS, {1, 1, 1, 0.4f, 5, 0.5f});
    Generated one = generate(LAYER_BLOBS, {1, 1, 1, 1.0f, 5, 0.5f});
    EXPECT_EQ(low.buffer, one.buffer);
    Generated nan = generate(LAYER_BLOBS, {1, 1, 1, std::numeric_limits<float>::quiet_NaN(), 5, 0.5f});
    EXPECT_EQ(nan.buffer, one.buffer);
    EXPECT_TRUE(nan.guard_intact());
}

// --- type 4 -----------------------------------------------------------------

constexpr std::array<uint8_t, 3> RED = {255, 0, 0};
constexpr std::array<uint8_t, 3> BLUE = {0, 0, 255};

TEST_F(LayerTest, BricksHandComputedRowsAndColumns) {
    // 4 rows (64 px), 2 bricks per row (128 px), mortar 2 high and 4 wide, shift 64.
    Generated g = generate(LAYER_BRICKS, {1, 0, 0, 0, 0, 1, 4, 2, 2, 4, 64});
    // A pixel is mortar when its offset e in the 64-pixel band is under the mortar height 2, or
    // when 2 > 64 - e. So e = 0, 1, 63 and 64 are blue, and e = 64 shows the offset is not reduced
    // modulo the band.
    expect_pixel(g, 0, 50, BLUE);    // e = 0 < 2
    expect_pixel(g, 1, 50, BLUE);
    expect_pixel(g, 63, 50, BLUE);   // 2 > 64 - 63
    expect_pixel(g, 64, 50, BLUE);   // e = 64 stays in band 0: 2 > 0
    expect_pixel(g, 65, 50, BLUE);   // band 1, e = 1
    // Band 0 brick row.
    expect_pixel(g, 2, 0, BLUE);
    expect_pixel(g, 2, 3, BLUE);
    expect_pixel(g, 2, 4, RED);
    expect_pixel(g, 2, 124, RED);
    expect_pixel(g, 62, 125, BLUE);   // 4 > 128 - 125
    expect_pixel(g, 2, 128, BLUE);    // c = 128 is not reduced
    expect_pixel(g, 2, 129, BLUE);    // c = 1
    expect_pixel(g, 2, 132, RED);
    // Band 1 reads the brick row 64 pixels further on.
    expect_pixel(g, 66, 0, RED);      // brick row pixel 64
    expect_pixel(g, 66, 64, BLUE);    // brick row pixel 128
    expect_pixel(g, 66, 65, BLUE);
    expect_pixel(g, 66, 68, RED);
}

TEST_F(LayerTest, BricksNegativeShiftWrapsIntoTheLayer) {
    // The shift wraps modulo 256, so -10 and 246 must match byte for byte. In band 1, column 10
    // reads brick-row pixel 0, which is mortar.
    Generated neg = generate(LAYER_BRICKS, {1, 0, 0, 0, 0, 1, 4, 3, 2, 4, -10});
    Generated pos = generate(LAYER_BRICKS, {1, 0, 0, 0, 0, 1, 4, 3, 2, 4, 246});
    EXPECT_EQ(neg.buffer, pos.buffer);
    expect_pixel(neg, 66, 10, BLUE);   // brick row pixel 0
}

TEST_F(LayerTest, BricksWithoutRowsOrBricksUseOneAndEnd) {
    // Zero or negative counts are taken as 1; counts beyond one per pixel as 256.
    Generated one = generate(LAYER_BRICKS, {1, 0, 0, 0, 0, 1, 1, 1, 2, 4, 0});
    for (float rows : {0.0f, -3.0f, -1e30f, std::numeric_limits<float>::quiet_NaN()}) {
        Generated g = generate(LAYER_BRICKS, {1, 0, 0, 0, 0, 1, rows, rows, 2, 4, 0});
        EXPECT_EQ(g.buffer, one.buffer) << rows;
    }
    // Here the bricks are 256 rows and 256 per row, one pixel each, with no mortar. A count of 1e9
    // must clamp to the same image and stay within the buffer.
    Generated many = generate(LAYER_BRICKS, {1, 0, 0, 0, 0, 1, 256, 256, 0, 0, 0});
    Generated huge = generate(LAYER_BRICKS, {1, 0, 0, 0, 0, 1, 1e9f, 1e9f, 0, 0, 0});
    EXPECT_EQ(huge.buffer, many.buffer);
    EXPECT_TRUE(huge.guard_intact());
    expect_pixel(one, 100, 100, RED);
    expect_pixel(one, 255, 100, BLUE);   // 2 > 256 - 255
}

// --- type 5 -----------------------------------------------------------------

TEST_F(LayerTest, NoiseFollowsLayerRandPixelByPixel) {
    for (float seed : {0.0f, 1.0f, 77.9f, -3.0f}) {
        Generated g = generate(LAYER_NOISE, {1.0f, 0.5f, -0.25f, seed});
        // The seed is truncated toward zero to int32 and then reinterpreted as unsigned: 77.9
        // gives 77 and -3 gives 4294967293.
        uint32_t state = static_cast<uint32_t>(static_cast<int32_t>(seed));
        bool same = true;
        // Each pixel, in order, takes one layer_rand call. Each channel is r times 255 times its
        // factor, truncated and cut to a byte, so a negative factor wraps. The loop stops at the
        // first mismatch.
        for (uint32_t i = 0; i < S * S && same; ++i) {
            const float r = layer_rand(&state);
            const uint8_t expected[3] = {
                static_cast<uint8_t>(static_cast<int32_t>(r * 255.0f)),
                static_cast<uint8_t>(static_cast<int32_t>(r * (255.0f * 0.5f))),
                static_cast<uint8_t>(static_cast<int32_t>(r * (255.0f * -0.25f))),
            };
            same = std::memcmp(g.buffer.data() + i * 3, expected, 3) == 0;
            EXPECT_TRUE(same) << "seed " << seed << " pixel " << i;
        }
    }
    Generated one = generate(LAYER_NOISE, {1, 1, 1, 1});
    expect_pixel(one, 0, 0, {131, 131, 131});   // 16838 / 32768 * 255
    expect_pixel(generate(LAYER_NOISE, {1, 1, 1, 0}), 0, 0, {0, 0, 0});   // state 12345: r = 0
}

// --- bad input ----------------------------------------------------------------

TEST_F(LayerTest, UnknownTypeLeavesTheImageBlack) {
    for (uint32_t type : {6u, 99u, 0xFFFFFFFFu}) {
        Generated g = generate(type, {1, 1, 1, 1, 1, 1});
        EXPECT_TRUE(uniform(g, {0, 0, 0})) << type;
        EXPECT_TRUE(g.guard_intact());
    }
}

TEST_F(LayerTest, ExtremeParametersStayInsideTheBuffer) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Every type gets each extreme value in all its parameters. Only the guard is checked, not the
    // pixels.
    for (uint32_t type = 0; type < LAYER_TYPE_COUNT; ++type) {
        for (float v : {inf, -inf, nan, 1e30f, -1e30f}) {
            std::vector<float> params(LAYER_PARAM_COUNT, v);
            Generated g = generate(type, params);
            EXPECT_TRUE(g.guard_intact()) << "type " << type << " value " << v;
        }
    }
}

// --- layer_load -----------------------------------------------------------------

class LayerLoadTest : public LayerTest {
protected:
    void SetUp() override {
        // A zeroed Demo with a pool sized for Layer entries; only demo.layers is used here.
        std::memset(&demo, 0, sizeof(demo));
        demo.layers = pool_create(sizeof(Layer));
    }
    void TearDown() override {
        // Handles run from 1 to count. Pixels are released before the pool is destroyed, and the
        // documents are freed last.
        for (uint32_t h = 1; h <= demo.layers->count; ++h) layer_release_pixels(pool_get<Layer>(demo.layers, h));
        pool_destroy(demo.layers);
        for (XmlNode* doc : docs) xml_free(doc);
    }
    const XmlNode* parse(const std::string& text) {
        // Each document is kept until TearDown, so the returned element stays valid. The element
        // is the parsed document's first child.
        docs.push_back(xml_parse(text.c_str()));
        return docs.back()->first_child;
    }
    Demo demo;
    std::vector<XmlNode*> docs;
};

TEST_F(LayerLoadTest, ReadsTypeNameAndChildTextsInOrder) {
    // Children are read by position, whatever their tag, so r, anything and b become parameters
    // 0..2. The solid image is therefore 255, 127, 0, and the last pixel's blue is 0.
    layer_load(demo.layers, parse("<Layer type=\"0\" name=\"sunset\"><r>1</r><anything>0.5</anything><b>0</b></Layer>"));
    ASSERT_EQ(demo.layers->count, 1);
    Layer* layer = pool_get<Layer>(demo.layers, 1);
    EXPECT_EQ(layer->type, 0u);
    EXPECT_STREQ(layer->name, "sunset");
    EXPECT_EQ(layer->params[1], 0.5f);
    ASSERT_NE(layer->pixels, nullptr);
    EXPECT_EQ(layer->pixels[0], 255);
    EXPECT_EQ(layer->pixels[1], 127);
    EXPECT_EQ(layer->pixels[LAYER_BYTES - 1], 0);
    layer_release_pixels(layer);
    EXPECT_EQ(layer->pixels, nullptr);
    layer_release_pixels(layer);   // twice is harmless
}

TEST_F(LayerLoadTest, ExtraChildrenAreIgnoredAndMissingOnesReadZero) {
    std::string text = "<Layer type=\"5\" name=\"n\">";
    // Forty children with texts 1..40. Only the first LAYER_PARAM_COUNT are kept, so the last
    // parameter holds that count itself, 25.
    for (int i = 0; i < 40; ++i) text += "<p>" + std::to_string(i + 1) + "</p>";
    text += "</Layer><Layer type=\"1\" name=\"x\"><p>abc</p></Layer>";
    const XmlNode* first = parse(text);
    layer_load(demo.layers, first);
    layer_load(demo.layers, first->next);
    ASSERT_EQ(demo.layers->count, 2);
    const Layer* many = pool_get<Layer>(demo.layers, 1);
    EXPECT_EQ(many->params[LAYER_PARAM_COUNT - 1], 25.0f);
    const Layer* few = pool_get<Layer>(demo.layers, 2);
    for (float p : few->params) EXPECT_EQ(p, 0.0f);   // "abc" and the absent ones
    EXPECT_EQ(few->pixels[0], 0);   // sine with colour factors 0
}

TEST_F(LayerLoadTest, LongNameKeeps32BytesUnknownTypeIsBlack) {
    layer_load(demo.layers, parse("<Layer type=\"9\" name=\"abcdefghijklmnopqrstuvwxyz0123456789\"><p>1</p></Layer>"));
    const Layer* layer = pool_get<Layer>(demo.layers, 1);
    // The check reads exactly LAYER_NAME_SIZE bytes, so it does not depend on a terminator after
    // the kept 32.
    EXPECT_EQ(std::string(layer->name, LAYER_NAME_SIZE), "abcdefghijklmnopqrstuvwxyz012345");
    for (uint32_t i = 0; i < LAYER_BYTES; ++i) ASSERT_EQ(layer->pixels[i], 0) << i;
}

TEST_F(LayerLoadTest, FullOrUndersizedPoolAddsNothing) {
    const XmlNode* element = parse("<Layer type=\"0\" name=\"a\"><p>1</p></Layer>");
    // Entries of 8 bytes cannot hold a Layer, so layer_load must add nothing.
    HandlePool* small = pool_create(8);
    Demo other{};
    other.layers = small;
    layer_load(other.layers, element);
    EXPECT_EQ(small->count, 0);
    pool_destroy(small);

    while (pool_add(demo.layers) != 0) {}
    // These entries' pixels are cleared so TearDown releases nothing for them.
    for (uint32_t h = 1; h <= demo.layers->count; ++h) pool_get<Layer>(demo.layers, h)->pixels = nullptr;
    layer_load(demo.layers, element);
    EXPECT_EQ(demo.layers->count, POOL_CAPACITY);
}

}  // namespace
