// Tests of the procedural texture graph: every operator on small hand-made
// images, node loading, marking and evaluation order, bad graphs, and the
// upload of output nodes (read back from GL, with every mip level).
// Depends on: gen/procedural, gen/layer, gen/tables (tables_init),
// storage (pools, XML), tests/support/gl_context for the GL part.
#include "demo/demo.h"
#include "gen/procedural.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "gen/layer.h"
#include "gl_context.h"
#include "gen/tables.h"
#include "platform/caps.h"
#include "storage/pool.h"
#include "storage/xml.h"

namespace {

constexpr uint32_t S = PROCEDURAL_SIZE;
using Image = std::vector<uint8_t>;

Image filled(uint8_t v) { return Image(PROCEDURAL_BYTES, v); }

// Image whose channels are (column, row, (column + row) mod 256).
Image coordinates() {
    Image img(PROCEDURAL_BYTES);
    for (uint32_t y = 0; y < S; ++y)
        for (uint32_t x = 0; x < S; ++x) {
            // Pixel (x, y) begins at byte (y * S + x) * 3, so x = 2, y = 1 with S = 256 lands on
            // byte 774.
            uint8_t* p = &img[(y * S + x) * 3];
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = static_cast<uint8_t>(x + y);
        }
    return img;
}

// Takes the row first and then the column, and returns the pixel's first channel so that callers
// can index [0], [1] and [2].
uint8_t* at(Image& img, uint32_t y, uint32_t x) { return &img[(y * S + x) * 3]; }

// Runs one operator on whole images. B and the layer default to black, and prefill fills the
// output beforehand so that a test can see whether the operator wrote anything at all.
Image apply(uint8_t type, std::vector<float> params, const Image& a, const Image& b = filled(0),
            const Image& l = filled(0), uint8_t prefill = 0) {
    // Zero-initialised, so any parameter the caller leaves out reads as 0, as in the warp tests
    // that pass only p0 and p1.
    float p[PROCEDURAL_PARAM_COUNT] = {};
    for (size_t i = 0; i < params.size(); ++i) p[i] = params[i];
    Image out = filled(prefill);
    procedural_operator_apply(type, p, a.data(), b.data(), l.data(), out.data());
    return out;
}

// An empty image passes vacuously, so a test that must also prove pixels exist checks emptiness
// separately, as ChainFollowsOutputs does.
bool all_equal(const Image& img, uint8_t v) {
    for (uint8_t b : img)
        if (b != v) return false;
    return true;
}

class ProceduralTest : public ::testing::Test {
protected:
    // Runs once before any test in the suite or its subclasses, so cos_table, which warp_reference
    // reads directly, is filled before the first warp.
    static void SetUpTestSuite() { tables_init(); }
};

// --- per-byte operators -------------------------------------------------------

struct ByteCase {
    uint8_t type;
    float p0, p1;
    uint8_t a, other;   // `other` is B for 207..210 and the layer for 101..104
    // The value that every byte of the output must hold, because both inputs are uniform.
    uint8_t expected;
};

TEST_F(ProceduralTest, PerByteOperators) {
    // Worked traces: OP_SCALE -1 on 100 gives -100, stored as 156. OP_LAYER_ADD -1 * 200 + 0.5 *
    // 100 = -150 ends at 0. OP_LAYER_MAX max(-10, -3.5) truncates to -3, stored as 253. OP_MAX
    // max(49.5, 1.5) truncates to 49.
    const ByteCase cases[] = {
        {OP_SCALE, 2.0f, 0, 100, 0, 200},
        {OP_SCALE, 2.0f, 0, 200, 0, 255},
        {OP_SCALE, -1.0f, 0, 100, 0, 156},        // -100, low 8 bits
        {OP_INVERT, 0, 0, 100, 0, 155},
        {OP_INVERT, 0, 0, 0, 0, 255},
        {OP_LAYER_ADD, 0.0f, 1.0f, 77, 123, 123},  // copy of the layer
        {OP_LAYER_ADD, 1.0f, 1.0f, 200, 100, 255},
        {OP_LAYER_ADD, -1.0f, 0.5f, 200, 100, 0},
        {OP_ADD, 0.5f, 0.25f, 101, 10, 53},        // 2.5 + 50.5
        {OP_ADD, -1.0f, 1.0f, 200, 50, 0},
        {OP_LAYER_MULTIPLY, 1.0f / 255.0f, 0, 255, 255, 255},
        {OP_LAYER_MULTIPLY, 1.0f / 255.0f, 0, 128, 2, 1},
        {OP_LAYER_MULTIPLY, -0.01f, 0, 10, 10, 255},   // -1: low 8 bits
        {OP_LAYER_MULTIPLY, 1.0f, 0, 200, 200, 255},
        {OP_MULTIPLY, -0.01f, 0, 10, 10, 0},           // clamped
        {OP_MULTIPLY, 1.0f, 0, 200, 200, 255},
        {OP_MULTIPLY, 0.5f, 0, 3, 20, 30},
        {OP_LAYER_MAX, -1.0f, 2.0f, 100, 50, 100},
        {OP_LAYER_MAX, 1.0f, 3.0f, 100, 100, 255},
        {OP_LAYER_MAX, -1.0f, -0.5f, 10, 7, 253},      // max(-3, -10) = -3
        {OP_LAYER_MIN, -1.0f, 2.0f, 100, 50, 156},     // min(-100, 100)
        {OP_LAYER_MIN, 3.0f, 3.0f, 100, 100, 255},
        {OP_MAX, -1.0f, 2.0f, 100, 50, 100},
        {OP_MAX, 0.5f, 0.5f, 99, 3, 49},
        {OP_MIN, -1.0f, 2.0f, 100, 50, 156},
        {OP_MIN, 1.0f, 1.0f, 100, 50, 50},
    };
    for (const ByteCase& c : cases) {
        const Image a = filled(c.a), other = filled(c.other);
        // Operators below PROCEDURAL_FIRST_IMAGE_OP take their second operand from the layer slot;
        // the rest take it from B. The unused slot gets black.
        const bool layer_op = c.type < PROCEDURAL_FIRST_IMAGE_OP;
        const Image out = layer_op ? apply(c.type, {c.p0, c.p1}, a, filled(0), other)
                                   : apply(c.type, {c.p0, c.p1}, a, other, filled(0));
        // The outputs are uniform when the case passes, so out[0] in the message stands for the
        // whole image. On failure it shows only the first byte.
        EXPECT_TRUE(all_equal(out, c.expected))
            << "type " << int(c.type) << " p0 " << c.p0 << " p1 " << c.p1 << " A " << int(c.a) << " other "
            << int(c.other) << " got " << int(out[0]) << " want " << int(c.expected);
    }
}

TEST_F(ProceduralTest, LayerMultiplyWrapsWhereMultiplyClamps) {
    // The same negative factor: the layer operator stores low 8 bits, the
    // image operator clamps to 0.
    Image a = filled(0), x = filled(0);
    // Periods 251 and 13 give many different products. The largest is 250 * 12 = 3000, so the
    // scaled values run down to -1500 and cover every low byte.
    for (uint32_t i = 0; i < PROCEDURAL_BYTES; ++i) {
        a[i] = static_cast<uint8_t>(i % 251);
        x[i] = static_cast<uint8_t>(i % 13);
    }
    const Image wrapped = apply(OP_LAYER_MULTIPLY, {-0.5f}, a, filled(0), x);
    const Image clamped = apply(OP_MULTIPLY, {-0.5f}, a, x);
    for (uint32_t i = 0; i < PROCEDURAL_BYTES; ++i) {
        // Mirrors the expected arithmetic: the integer product is made a float, scaled, then
        // truncated toward zero. For example, a = 3 and x = 5 gives -7.5, which becomes -7 and is
        // stored as 249.
        const int32_t v = static_cast<int32_t>(static_cast<float>(a[i] * x[i]) * -0.5f);
        ASSERT_EQ(wrapped[i], static_cast<uint8_t>(v)) << i;
        ASSERT_EQ(clamped[i], 0) << i;
    }
}

TEST_F(ProceduralTest, UnknownTypeLeavesTheImageUnchanged) {
    // The output keeps its prefill of 7, so types 150 and 0 write nothing, even though every input
    // is 9.
    EXPECT_TRUE(all_equal(apply(150, {1, 1}, filled(9), filled(9), filled(9), 7), 7));
    EXPECT_TRUE(all_equal(apply(0, {1, 1}, filled(9), filled(9), filled(9), 7), 7));
}

// --- neighbourhood operators --------------------------------------------------

TEST_F(ProceduralTest, OffsetWrapsRowsAndColumns) {
    const Image a = coordinates();
    // Output row y reads input row y + trunc(p0) modulo 256. With p0 = -1, row 10 reads row 9, and
    // the column channel stays at 5.
    Image up = apply(OP_OFFSET, {-1.0f, 0.0f}, a);
    EXPECT_EQ(at(up, 0, 5)[1], 255);   // row 0 comes from row 255
    EXPECT_EQ(at(up, 10, 5)[1], 9);
    EXPECT_EQ(at(up, 10, 5)[0], 5);
    // p0 = 3.9 truncates to a row shift of 3, and p1 = 300 reduces to a column shift of 44 modulo
    // 256.
    Image right = apply(OP_OFFSET, {3.9f, 300.0f}, a);   // e = 3, d = 44
    EXPECT_EQ(at(right, 0, 0)[0], 44);
    EXPECT_EQ(at(right, 0, 0)[1], 3);
    EXPECT_EQ(at(right, 254, 250)[0], 38);   // column 294 wraps to 38
    EXPECT_EQ(at(right, 254, 250)[1], 1);    // row 257 wraps to 1
    // Shifts that are whole multiples of 256 in either direction, including negative ones, must
    // return the input byte for byte.
    EXPECT_EQ(apply(OP_OFFSET, {256.0f, -256.0f}, a), a);
}

TEST_F(ProceduralTest, BlurUsesTheShortFactor) {
    // Nine bytes of 255 sum to 2295, and 2295 * 0.111111111 = 254.9999997 truncates to 254, so
    // uniform white darkens by one.
    EXPECT_TRUE(all_equal(apply(OP_BLUR, {}, filled(255)), 254));
    EXPECT_TRUE(all_equal(apply(OP_BLUR, {}, filled(0)), 0));
    // A single pixel of 90 at (0, 0): 90 * 0.111111111 = 9.99999999 -> 9 on
    // its 3 x 3 neighbourhood, wrapping to the far row and column.
    Image a = filled(0);
    at(a, 0, 0)[0] = at(a, 0, 0)[1] = at(a, 0, 0)[2] = 90;
    Image out = apply(OP_BLUR, {}, a);
    // The impulse reaches the 9 pixels of its neighbourhood in all 3 channels, and nothing else,
    // so exactly 27 bytes are 9.
    uint32_t nine = 0;
    for (uint8_t v : out) nine += v == 9;
    EXPECT_EQ(nine, 27u);
    // These positions check the wrap across both edges: the far corner, the same row, the far
    // column and the centre.
    for (auto [y, x] : {std::pair{255u, 255u}, {0u, 1u}, {1u, 255u}, {0u, 0u}}) EXPECT_EQ(at(out, y, x)[2], 9);
    // Row 2 lies outside the neighbourhood of row 0, so it stays black.
    EXPECT_EQ(at(out, 2, 0)[0], 0);
}

// Every 3 x 3 sum 0..2295 against trunc(sum * 0.111111111) in double precision.
TEST_F(ProceduralTest, BlurMatchesTheFactorForEverySum) {
    // Pixel (1, 1) sees exactly the top-left 3 x 3 block, so its blurred red channel depends only
    // on the sum packed into that block.
    for (uint32_t sum = 0; sum <= 9 * 255; ++sum) {
        // Nine equal bytes plus a remainder spread over the first few pixels
        // of the neighbourhood of pixel (1, 1), red channel only.
        Image a = filled(0);
        uint32_t left = sum;
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t x = 0; x < 3; ++x) {
                // Fills the block greedily in row order, up to 255 per pixel. For example, sum 600
                // becomes 255, 255, 90 and then six zeros.
                const uint32_t v = std::min<uint32_t>(left, 255);
                at(a, y, x)[0] = static_cast<uint8_t>(v);
                left -= v;
            }
        const Image out = apply(OP_BLUR, {}, a);
        // The expectation uses double precision, so the operator must agree with that truncation
        // for every one of the 2296 sums, including sums near exact multiples of 9.
        const auto want = static_cast<uint8_t>(static_cast<int32_t>(static_cast<double>(sum) * 0.111111111));
        // at() takes a mutable image, hence the const_cast; the byte is only read.
        ASSERT_EQ(at(const_cast<Image&>(out), 1, 1)[0], want) << "sum " << sum;
    }
}

// Kernels as the document format defines them, rows top to bottom.
constexpr int EMBOSS[4][3][3] = {
    {{-2, -1, 0}, {-1, 1, 1}, {0, 1, 2}},
    {{0, -1, -2}, {1, 1, -1}, {2, 1, 0}},
    {{2, 1, 0}, {1, 1, -1}, {0, -1, -2}},
    {{0, 1, 2}, {-1, 1, 1}, {-2, -1, 0}},
};

TEST_F(ProceduralTest, EmbossKernelChoiceAndImpulseResponse) {
    // p0 -> kernel index: 0 and 1 give kernel 1, 7 gives kernel 4.
    const std::pair<float, int> choices[] = {{0.0f, 0}, {1.0f, 0}, {2.5f, 1}, {3.0f, 2}, {4.0f, 3}, {7.0f, 3}, {-5.0f, 0}};
    for (auto [p0, k] : choices) {
        // An impulse of 50 at (0, 0): output (y, x) reads it through weight
        // w[r][c] where y - 1 + r = 0 and x - 1 + c = 0 (wrapping).
        Image a = filled(0);
        at(a, 0, 0)[0] = 50;
        Image out = apply(OP_EMBOSS, {p0}, a);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                // Output (y, x) reads input (y - 1 + r, x - 1 + c), so the impulse at (0, 0) shows
                // up at y = 1 - r, masked to 0..255. For example, r = 2 lands on row 255.
                const uint32_t y = (1 - r) & 255, x = (1 - c) & 255;
                // Negative products clamp to 0. For example, kernel 0's corner weight of -2 gives
                // -100, which reads as 0.
                const int v = EMBOSS[k][r][c] * 50;
                EXPECT_EQ(at(out, y, x)[0], v < 0 ? 0 : v) << "p0 " << p0 << " r " << r << " c " << c;
                // The impulse is only in red, so green staying 0 shows that channels are filtered
                // independently.
                EXPECT_EQ(at(out, y, x)[1], 0);
            }
        // A uniform image is unchanged by every kernel.
        EXPECT_TRUE(all_equal(apply(OP_EMBOSS, {p0}, filled(173)), 173)) << p0;
    }
    Image bright = filled(0);
    at(bright, 5, 5)[1] = 200;
    // Kernel 0 has weight 2 at r = 2, c = 2. Output (4, 4) reads input (5, 5) through that weight,
    // so the result is 400.
    Image clamped = apply(OP_EMBOSS, {1.0f}, bright);
    EXPECT_EQ(at(clamped, 4, 4)[1], 255);   // 2 * 200 clamps
}

TEST_F(ProceduralTest, WarpWithoutDisplacementAveragesThreeNeighbours) {
    Image a = coordinates();
    // With p0 = p1 = 0 the sample sits on the texel, so fx = fy = 0. The weights 0, 1, 1 and 1
    // then normalise to a third each for the three neighbours, and the pixel itself gets none.
    Image out = apply(OP_WARP, {0.0f, 0.0f, 3.0f, 5.0f}, a);
    // (y 5, x 10): right (11, 5), lower (10, 6), lower-right (11, 6).
    EXPECT_EQ(at(out, 5, 10)[0], 10);   // (11 + 10 + 11) / 3 = 10.67
    EXPECT_EQ(at(out, 5, 10)[1], 5);    // (5 + 6 + 6) / 3 = 5.67
    EXPECT_EQ(at(out, 5, 10)[2], 16);   // (16 + 16 + 17) / 3 = 16.33
    // At (255, 255) the right neighbour wraps to column 0 and the lower one to row 0, so the red
    // channel averages 0, 255 and 0.
    EXPECT_EQ(at(out, 255, 255)[0], 85);   // (0 + 255 + 0) / 3, wrapped
    EXPECT_EQ(at(out, 255, 255)[1], 85);
    // Uniform inputs must come back unchanged under these weights, both at the top of the range
    // and low down.
    EXPECT_TRUE(all_equal(apply(OP_WARP, {0.0f, 0.0f}, filled(255)), 255));
    EXPECT_TRUE(all_equal(apply(OP_WARP, {0.0f, 0.0f}, filled(3)), 3));
}

TEST_F(ProceduralTest, WarpShiftsByWholeTexels) {
    // q2 = q3 = 0: every cosine is cos(0) = 1, so the sample moves by p0*256
    // columns and p1*256 rows, landing on a texel.
    Image a = coordinates();
    Image out = apply(OP_WARP, {0.25f, 0.5f, 0.0f, 0.0f}, a);
    // (y 5, x 10) samples (x 74, y 133): neighbours (75, 133), (74, 134), (75, 134).
    EXPECT_EQ(at(out, 5, 10)[0], 74);    // (75 + 74 + 75) / 3 = 74.67
    EXPECT_EQ(at(out, 5, 10)[1], 133);   // (133 + 134 + 134) / 3 = 133.67
    // The sample lands 192 columns to the right; from column 100 that is column 292, which wraps
    // to 36.
    Image back = apply(OP_WARP, {-1.25f, 0.0f, 0.0f, 0.0f}, a);   // -320 wraps to +192
    EXPECT_EQ(at(back, 0, 100)[0], 36);  // column -220 wraps to 36: (37 + 36 + 37) / 3 = 36.67
}

TEST_F(ProceduralTest, WarpHandComputedFraction) {
    // Horizontal shift of half a texel: fx = 0.5, fy = 0. Weights
    // 0.5, 0.5, sqrt(1.25), 1 (the last one ignores fx).
    Image a = filled(0);
    for (uint32_t y = 0; y < S; ++y)
        for (uint32_t x = 0; x < S; ++x) at(a, y, x)[0] = y == 0 ? (x == 0 ? 40 : 100) : 200;
    // A displacement of 0.5 / 256 of the image width moves the sample exactly half a texel to the
    // right.
    Image out = apply(OP_WARP, {0.5f / 256.0f, 0.0f, 0.0f, 0.0f}, a);
    // A(0,0) = 40 weight 0.5, A(0,1) = 100 weight 0.5, A(1,0) = 200 weight 1.118, A(1,1) = 200 weight 1:
    // (20 + 50 + 223.6 + 200) / 3.118 = 158.3
    EXPECT_EQ(at(out, 0, 0)[0], 158);
}

// The warp written out plainly, one pixel at a time, as the format defines it.
Image warp_reference(const Image& a, float p0, float p1, float p2, float p3) {
    // The row cosine uses frequency q3 and the column cosine uses q2. Each is the absolute value
    // of the truncated parameter, so p2 = -5.9 gives 5.
    const int q2 = std::abs(static_cast<int>(p2)), q3 = std::abs(static_cast<int>(p3));
    // Brings a coordinate into [0, 256). The last check handles a tiny negative that becomes
    // exactly 256.0f after 256 is added in float.
    auto wrap = [](float v) {
        v = std::fmod(v, 256.0f);
        if (v < 0) v += 256.0f;
        return v >= 256.0f ? 0.0f : v;
    };
    auto A = [&](int y, int x, int c) { return static_cast<float>(a[(y * 256 + x) * 3 + c]); };
    Image out(PROCEDURAL_BYTES);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            // The index runs from 4096 to 8191, since the product is non-negative and the modulo
            // keeps it below 4096. A full cosine period covers 256 / q3 rows.
            const float cx = cos_table[4096 + static_cast<int>(static_cast<float>(q3 * 4096) * (1.0f / 256) * y) % 4096];
            const float cy = cos_table[4096 + static_cast<int>(static_cast<float>(q2 * 4096) * (1.0f / 256) * x) % 4096];
            // The sample moves by p * 256 * cosine texels, then wraps. For that reason the huge p0
            // and p1 of the last case still give valid coordinates.
            const float sx = wrap(p0 * 256 * cx + x), sy = wrap(p1 * 256 * cy + y);
            const int ix = static_cast<int>(std::floor(sx)), iy = static_cast<int>(std::floor(sy));
            const float fx = sx - ix, fy = sy - iy;
            // The neighbour one texel to the right or below wraps to 0 at column or row 255.
            const int ix1 = (ix + 1) % 256, iy1 = (iy + 1) % 256;
            // Each weight is the distance from the sample to its corner, so farther corners weigh
            // more. w11 uses only fy, as WarpHandComputedFraction traces.
            float w00 = std::sqrt(fx * fx + fy * fy);
            float w10 = std::sqrt((1 - fx) * (1 - fx) + fy * fy);
            float w01 = std::sqrt(fx * fx + (1 - fy) * (1 - fy));
            float w11 = std::sqrt((1 - fy) * (1 - fy) + fy * fy);
            // The sum is never 0, because w10 is at least 1 - fx and fx < 1.
            const float inv = 1.0f / (w00 + w10 + w01 + w11);
            w00 *= inv, w10 *= inv, w01 *= inv, w11 *= inv;
            // Each channel's weighted sum is truncated toward zero, never rounded, to match the
            // operator.
            for (int c = 0; c < 3; ++c)
                out[(y * 256 + x) * 3 + c] = static_cast<uint8_t>(static_cast<int>(
                    w00 * A(iy, ix, c) + w10 * A(iy, ix1, c) + w01 * A(iy1, ix, c) + w11 * A(iy1, ix1, c)));
        }
    return out;
}

TEST_F(ProceduralTest, WarpMatchesThePlainFormula) {
    Image a = coordinates();
    uint32_t state = 9;
    // A fixed seed makes the perturbation repeat from run to run. XOR-ing it into the coordinates
    // breaks the regular gradient, so the warp's neighbour choice is tested on irregular data.
    for (uint8_t& b : a) b = static_cast<uint8_t>(b ^ static_cast<uint8_t>(layer_rand(&state) * 64));
    const std::array<std::array<float, 4>, 5> cases = {{
        {0.03f, 0.05f, 2, 3}, {-0.4f, 0.77f, -5.9f, 1}, {1.3f, -2.1f, 40, 17}, {0.001f, 0.0f, 0, 255}, {3e9f, -7e9f, 3, 3},
    }};
    for (const auto& p : cases) {
        const Image got = apply(OP_WARP, {p[0], p[1], p[2], p[3]}, a);
        const Image want = warp_reference(a, p[0], p[1], p[2], p[3]);
        uint32_t differ = 0;
        for (uint32_t i = 0; i < PROCEDURAL_BYTES; ++i) differ += got[i] != want[i];
        // Exact equality is required, so the reference must follow the operator's float steps in
        // the same order.
        EXPECT_EQ(differ, 0u) << p[0] << " " << p[1] << " " << p[2] << " " << p[3];
    }
}

TEST_F(ProceduralTest, OutputBufferMayBeAnInput) {
    const Image a = coordinates();
    // Neighbourhood operators read pixels they may already have written. The in-place result must
    // still equal the one computed into a separate buffer.
    for (uint8_t type : {OP_BLUR, OP_EMBOSS, OP_OFFSET, OP_WARP, OP_SCALE, OP_OUTPUT}) {
        const float p[PROCEDURAL_PARAM_COUNT] = {1.3f, 0.7f, 2, 3};
        Image expected = filled(0);
        procedural_operator_apply(type, p, a.data(), a.data(), a.data(), expected.data());
        Image in_place = a;
        procedural_operator_apply(type, p, in_place.data(), in_place.data(), in_place.data(), in_place.data());
        EXPECT_EQ(in_place, expected) << int(type);
    }
}

// --- graph fixtures -------------------------------------------------------------

class GraphTest : public ProceduralTest {
protected:
    // Each test gets fresh pools. Handles count from 1, which is the convention every loop over
    // 1..count relies on.
    void SetUp() override {
        nodes = pool_create(sizeof(ProceduralTexture));
        layers = pool_create(sizeof(Layer));
    }
    void TearDown() override {
        // Frees every node's buffers, including GL textures for output nodes, before the pools go
        // away.
        for (uint32_t h = 1; h <= nodes->count; ++h) procedural_texture_release(node(h));
        for (uint32_t h = 1; h <= layers->count; ++h) layer_release_pixels(pool_get<Layer>(layers, h));
        pool_destroy(nodes);
        pool_destroy(layers);
    }
    ProceduralTexture* node(uint32_t h) { return pool_get<ProceduralTexture>(nodes, h); }

    // Builds a node the way loading would: the record is zeroed so pixels and texture start empty,
    // then the state is set to PT_PENDING. Handles come back in creation order, which the tests
    // write as 1, 2, 3.
    uint32_t add_node(uint8_t type, uint32_t input_a, uint32_t input_b, std::vector<uint32_t> outputs,
                      std::vector<float> params = {}, uint32_t layer = 0) {
        const uint32_t h = pool_add(nodes);
        ProceduralTexture* n = node(h);
        std::memset(n, 0, sizeof(*n));
        n->type = type;
        n->input_a = input_a;
        n->input_b = input_b;
        n->layer = layer;
        for (size_t i = 0; i < params.size(); ++i) n->params[i] = params[i];
        for (uint32_t o : outputs) n->outputs[n->output_count++] = o;
        n->state = PT_PENDING;
        return h;
    }
    // A layer holding the coordinates image.
    uint32_t add_layer() {
        const uint32_t h = pool_add(layers);
        Layer* l = pool_get<Layer>(layers, h);
        std::memset(l, 0, sizeof(*l));
        // The buffer is freed through layer_release_pixels in TearDown.
        l->pixels = static_cast<uint8_t*>(std::malloc(LAYER_BYTES));
        const Image c = coordinates();
        std::memcpy(l->pixels, c.data(), LAYER_BYTES);
        return h;
    }
    Image image(uint32_t h) {
        const ProceduralTexture* n = node(h);
        // An empty image stands for a node that was never computed.
        return n->pixels ? Image(n->pixels, n->pixels + PROCEDURAL_BYTES) : Image();
    }

    HandlePool* nodes = nullptr;
    HandlePool* layers = nullptr;
};

TEST_F(GraphTest, ChainFollowsOutputs) {
    const uint32_t l = add_layer();
    // With p0 = 0 and p1 = 1, layer-add returns the layer alone, which is how the graph tests
    // inject the coordinates image.
    add_node(OP_LAYER_ADD, 0, 0, {2}, {0.0f, 1.0f}, l);   // 1: copy of the layer
    add_node(OP_INVERT, 1, 0, {3});                        // 2
    add_node(OP_SCALE, 2, 0, {}, {0.5f});                  // 3
    procedural_graph_generate(nodes, layers, S);
    Image out = image(3);
    ASSERT_FALSE(out.empty());
    // Red at column 100 becomes 255 - 100 = 155 after inversion; 155 * 0.5 = 77.5 then truncates
    // to 77.
    EXPECT_EQ(at(out, 7, 100)[0], (255 - 100) / 2);
    EXPECT_EQ(at(out, 7, 100)[1], (255 - 7) / 2);
    for (uint32_t h = 1; h <= 3; ++h) EXPECT_EQ(node(h)->state, PT_DONE);
}

TEST_F(GraphTest, ConsumerBeforeItsProducersInPoolOrderWaitsForBoth) {
    const uint32_t l = add_layer();
    // Node 1 is first in pool order but reads nodes 2 and 3. It is correct only if evaluation
    // waits until both are done.
    add_node(OP_ADD, 2, 3, {}, {1.0f, 1.0f});             // 1: A + B
    add_node(OP_LAYER_ADD, 0, 0, {3, 1}, {0.0f, 1.0f}, l); // 2: the layer
    add_node(OP_INVERT, 2, 0, {1});                        // 3
    procedural_graph_generate(nodes, layers, S);
    // layer + (255 - layer) = 255 everywhere, only if both inputs were ready.
    EXPECT_TRUE(all_equal(image(1), 255));
}

TEST_F(GraphTest, MarkingLeavesOnlyUnlistedNodesPending) {
    // Node 1 lists 2, and 2 lists 3, so marking from node 1 reaches both. Node 4 is listed by no
    // one.
    add_node(OP_INVERT, 0, 0, {2});
    add_node(OP_INVERT, 1, 0, {3});
    add_node(OP_INVERT, 2, 0, {});
    add_node(OP_INVERT, 0, 0, {});
    for (uint32_t h = 1; h <= 4; ++h)
        if (node(h)->state == PT_PENDING) mark_waiting(nodes, h);
    EXPECT_EQ(node(1)->state, PT_PENDING);
    EXPECT_EQ(node(2)->state, PT_WAITING);
    EXPECT_EQ(node(3)->state, PT_WAITING);
    EXPECT_EQ(node(4)->state, PT_PENDING);
}

TEST_F(GraphTest, InputMissingFromItsProducersOutputsReadsBlackIfNotYetComputed) {
    // Node 2 does not list node 1 as an output, so node 1 is not held back. It reads black and
    // inverts it to 255.
    add_node(OP_INVERT, 2, 0, {});   // 1 runs first in pool order: its input has no image yet
    add_node(OP_INVERT, 0, 0, {});   // 2
    procedural_graph_generate(nodes, layers, S);
    EXPECT_TRUE(all_equal(image(1), 255));
    EXPECT_TRUE(all_equal(image(2), 255));
}

TEST_F(GraphTest, HandlesThatNameNothingAreAbsent) {
    // Output 2 names a real node, so node 2 still waits on node 1. Node 1 itself adds two black
    // inputs.
    add_node(OP_ADD, 99, 4000, {500, 0, 2}, {1.0f, 1.0f});   // inputs, outputs and layer name nothing
    add_node(OP_LAYER_ADD, 1, 77, {}, {1.0f, 1.0f}, 123);   // input 77 names nothing; layer 123 neither
    procedural_graph_generate(nodes, layers, S);
    // Node 2 adds node 1's black image to a missing layer and must still reach PT_DONE.
    EXPECT_TRUE(all_equal(image(1), 0));
    EXPECT_TRUE(all_equal(image(2), 0));
    EXPECT_EQ(node(2)->state, PT_DONE);
}

TEST_F(GraphTest, LayerOperatorWithoutLayerReadsABlackLayer) {
    const uint32_t l = add_layer();
    add_node(OP_LAYER_ADD, 0, 0, {2}, {0.0f, 1.0f}, l);   // 1: coordinates
    add_node(OP_LAYER_ADD, 1, 0, {}, {1.0f, 1.0f}, 0);    // 2: A + nothing
    procedural_graph_generate(nodes, layers, S);
    // A missing layer adds black, and 1 * A + 1 * black returns A, the coordinates.
    EXPECT_EQ(image(2), coordinates());
    // A layer whose pixels were already released also reads black.
    layer_release_pixels(pool_get<Layer>(layers, l));
    // States go back to pending so that the second generate call runs both nodes again on the
    // emptied layer.
    node(1)->state = PT_PENDING;
    node(2)->state = PT_PENDING;
    procedural_graph_generate(nodes, layers, S);
    EXPECT_TRUE(all_equal(image(1), 0));
}

TEST_F(GraphTest, CyclesEnd) {
    // 1 -> 2 -> 1: a closed cycle nobody feeds is never computed.
    add_node(OP_INVERT, 2, 0, {2});
    add_node(OP_INVERT, 1, 0, {1});
    // 3 (root) -> 4 -> 5 -> 4: entered from outside, each node runs once.
    const uint32_t l = add_layer();
    add_node(OP_LAYER_ADD, 0, 0, {4}, {0.0f, 1.0f}, l);
    add_node(OP_INVERT, 3, 0, {5});
    // Node 5 lists node 4 again. Node 4 is already done, so it is not recomputed, and 5 holds two
    // inversions of the layer.
    add_node(OP_INVERT, 4, 0, {4});
    // 6 lists itself and reads itself.
    add_node(OP_SCALE, 6, 0, {6}, {2.0f});
    procedural_graph_generate(nodes, layers, S);
    EXPECT_TRUE(image(1).empty());
    EXPECT_TRUE(image(2).empty());
    EXPECT_EQ(node(1)->state, PT_WAITING);
    EXPECT_EQ(image(5), coordinates());   // invert twice
    EXPECT_TRUE(image(6).empty());        // reachable only from itself
}

TEST_F(GraphTest, UnknownTypeIsBlack) {
    add_node(150, 0, 0, {});
    // A direct apply of an unknown type leaves the buffer as it was, so this result is consistent
    // with a graph buffer that starts black.
    procedural_graph_generate(nodes, layers, S);
    EXPECT_TRUE(all_equal(image(1), 0));
}

TEST_F(GraphTest, FiftyNodeGraph) {
    const uint32_t l = add_layer();
    add_node(OP_LAYER_ADD, 0, 0, {2}, {0.0f, 1.0f}, l);
    const uint8_t ops[] = {OP_BLUR, OP_EMBOSS, OP_WARP, OP_OFFSET, OP_SCALE, OP_INVERT};
    for (uint32_t h = 2; h <= 50; ++h)
        add_node(ops[h % 6], h - 1, 0, {h + 1 <= 50 ? h + 1 : 0}, {0.01f, 0.02f, 2, 3});
    procedural_graph_generate(nodes, layers, S);
    for (uint32_t h = 1; h <= 50; ++h) EXPECT_EQ(node(h)->state, PT_DONE) << h;
    // Same result as applying the chain by hand.
    Image x = coordinates();
    // The same sequence is applied by hand with the same parameters, so any difference in order or
    // inputs changes the final image.
    for (uint32_t h = 2; h <= 50; ++h) x = apply(ops[h % 6], {0.01f, 0.02f, 2, 3}, x);
    EXPECT_EQ(image(50), x);
}

// --- loading ---------------------------------------------------------------------

class LoadTest : public ProceduralTest {
protected:
    void SetUp() override {
        // The zeroed Demo holds only the pool that loading fills.
        std::memset(&demo, 0, sizeof(demo));
        demo.procedural_textures = pool_create(sizeof(ProceduralTexture));
    }
    void TearDown() override {
        for (uint32_t h = 1; h <= demo.procedural_textures->count; ++h) procedural_texture_release(node(h));
        pool_destroy(demo.procedural_textures);
        for (XmlNode* d : docs) xml_free(d);
    }
    ProceduralTexture* node(uint32_t h) { return pool_get<ProceduralTexture>(demo.procedural_textures, h); }
    // Wraps the attributes and children in one element and loads that element. The test then
    // returns the last record in the pool, which is the new node only if the load appended one.
    ProceduralTexture* load(const std::string& attrs, const std::string& children) {
        const std::string text = "<ProceduralTexture " + attrs + ">" + children + "</ProceduralTexture>";
        docs.push_back(xml_parse(text.c_str()));
        procedural_texture_load(demo.procedural_textures, docs.back()->first_child, nullptr, &caps);
        return node(demo.procedural_textures->count);
    }
    static std::string attrs(int type, int format = 0, int filter = 1) {
        // The fixed values layer_id 4, xpos 10 and ypos -5 are what the field checks below expect.
        return "name=\"n\" type=\"" + std::to_string(type) + "\" layer_id=\"4\" texture_format=\"" +
               std::to_string(format) + "\" texture_filter=\"" + std::to_string(filter) + "\" xpos=\"10\" ypos=\"-5\"";
    }
    Demo demo;
    RenderCaps caps{};
    std::vector<XmlNode*> docs;
};

TEST_F(LoadTest, ChildrenGiveInputsOutputsAndParameters) {
    ProceduralTexture* n =
        load(attrs(207), "<a>3</a><input>4</input><output>5</output><output>6</output><p>0.5</p><q>2</q>");
    EXPECT_EQ(n->type, OP_ADD);
    EXPECT_STREQ(n->name, "n");
    // For type 207 the layer_id attribute is ignored, while for type 101 below it is read.
    EXPECT_EQ(n->layer, 0u);   // not read from type 201 on
    EXPECT_EQ(n->input_a, 3u);
    EXPECT_EQ(n->input_b, 4u);
    ASSERT_EQ(n->output_count, 2);
    EXPECT_EQ(n->outputs[1], 6u);
    EXPECT_EQ(n->params[0], 0.5f);
    EXPECT_EQ(n->params[1], 2.0f);
    EXPECT_EQ(n->params[2], 0.0f);
    EXPECT_EQ(n->state, PT_PENDING);
    EXPECT_EQ(n->pixels, nullptr);
    EXPECT_EQ(n->xpos, 10);
    EXPECT_EQ(n->ypos, -5);
    EXPECT_EQ(n->texture, 0u);

    ProceduralTexture* l = load(attrs(101), "<input>7</input><output>2</output><input>1.5</input>");
    EXPECT_EQ(l->layer, 4u);
    EXPECT_EQ(l->input_a, 7u);     // the first child, whatever its tag
    EXPECT_EQ(l->input_b, 0u);     // second child is not "input"
    EXPECT_EQ(l->output_count, 1);
    EXPECT_EQ(l->params[0], 1.5f);   // the first non-output child starts the parameters
}

TEST_F(LoadTest, TooManyOutputsAndParametersAreCut) {
    std::string children = "<a>1</a><input>2</input>";
    for (int i = 0; i < 300; ++i) children += "<output>" + std::to_string(i + 10) + "</output>";
    for (int i = 0; i < 40; ++i) children += "<p>" + std::to_string(i + 1) + "</p>";
    ProceduralTexture* n = load(attrs(210), children);
    EXPECT_EQ(n->output_count, PROCEDURAL_MAX_OUTPUTS);
    // 264 = 10 + 254 is the 255th output, so this expectation holds only when the cap is 255. In
    // the same way, 9.0 is the ninth parameter.
    EXPECT_EQ(n->outputs[PROCEDURAL_MAX_OUTPUTS - 1], 264u);
    EXPECT_EQ(n->params[PROCEDURAL_PARAM_COUNT - 1], 9.0f);
    // Fields after the lists are untouched.
    EXPECT_EQ(n->pixels, nullptr);
    EXPECT_EQ(n->state, PT_PENDING);
    EXPECT_EQ(n->xpos, 10);
    EXPECT_EQ(n->ypos, -5);
}

TEST_F(LoadTest, NoChildrenLongNameAndNegativeHandles) {
    ProceduralTexture* n = load("name=\"abcdefghijklmnopqrstuvwxyz0123456789\" type=\"202\" texture_format=\"0\" "
                                "texture_filter=\"0\" xpos=\"0\" ypos=\"0\"", "");
    // The stored name is cut to the first PROCEDURAL_NAME_SIZE characters of the 36-character
    // attribute.
    EXPECT_EQ(std::string(n->name, PROCEDURAL_NAME_SIZE), "abcdefghijklmnopqrstuvwxyz01234567");
    EXPECT_EQ(n->input_a, 0u);
    EXPECT_EQ(n->output_count, 0);
    ProceduralTexture* m = load(attrs(203), "<a>-1</a><output>-7</output>");
    // -1 converts to 0xFFFFFFFF, a handle far past the pool's count, which the graph treats as
    // absent.
    EXPECT_EQ(m->input_a, 0xFFFFFFFFu);   // names nothing: read as absent
}

TEST_F(LoadTest, FullOrUndersizedPoolAddsNothing) {
    // An element size of 16 bytes is smaller than a ProceduralTexture, and the load must refuse to
    // store into it.
    HandlePool* small = pool_create(16);
    Demo other{};
    other.procedural_textures = small;
    docs.push_back(xml_parse("<ProceduralTexture type=\"201\"><a>1</a></ProceduralTexture>"));
    procedural_texture_load(other.procedural_textures, docs.back()->first_child, nullptr, &caps);
    EXPECT_EQ(small->count, 0);
    pool_destroy(small);
}

// --- GL: output nodes -----------------------------------------------------------

class OutputTest : public GraphTest {
protected:
    void SetUp() override {
        // Stops the test when no GL context can be made, before any pool or texture exists.
        ASSERT_TRUE(test_gl_context());
        GraphTest::SetUp();
        std::memset(&demo, 0, sizeof(demo));
        // The loaded output nodes share the graph's pool, so add_node and load_output handles
        // count up together.
        demo.procedural_textures = nodes;
        caps = test_gl_caps();
    }
    void TearDown() override {
        // Node release deletes the GL textures, so it runs while the context is still current; the
        // parsed documents are freed afterwards.
        GraphTest::TearDown();
        for (XmlNode* d : docs) xml_free(d);
    }
    uint32_t load_output(int format, int filter, uint32_t input) {
        const std::string text = "<ProceduralTexture name=\"out\" type=\"255\" texture_format=\"" + std::to_string(format) +
                                 "\" texture_filter=\"" + std::to_string(filter) + "\" xpos=\"0\" ypos=\"0\"><a>" +
                                 std::to_string(input) + "</a><output>9</output></ProceduralTexture>";
        docs.push_back(xml_parse(text.c_str()));
        procedural_texture_load(demo.procedural_textures, docs.back()->first_child, nullptr, &caps);
        return nodes->count;
    }
    static Image read_level(uint32_t texture, int level, int* w) {
        glBindTexture(GL_TEXTURE_2D, texture);
        GLint width = 0, height = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
        *w = width;
        Image out(static_cast<size_t>(width) * height * 3);
        // Lower mip levels have rows as small as 3 bytes. Without byte packing, GL would pad each
        // row to 4 bytes and the result would not match the tightly packed expected image.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // A level that does not exist reports width 0, and no read is made into the empty buffer.
        if (!out.empty()) glGetTexImage(GL_TEXTURE_2D, level, GL_RGB, GL_UNSIGNED_BYTE, out.data());
        return out;
    }
    static GLint tex_param(uint32_t texture, GLenum name) {
        GLint v = 0;
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexParameteriv(GL_TEXTURE_2D, name, &v);
        return v;
    }
    Demo demo;
    RenderCaps caps{};
    std::vector<XmlNode*> docs;
};

TEST_F(OutputTest, LoadCreatesAnEmptyTextureWithTheFilters) {
    // Filter codes 0 and 1 give nearest and linear filtering. Codes 2 and 3 both give trilinear
    // minification, which needs mip levels.
    const std::pair<int, std::pair<GLint, GLint>> filters[] = {
        {0, {GL_NEAREST, GL_NEAREST}}, {1, {GL_LINEAR, GL_LINEAR}},
        {2, {GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR}}, {3, {GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR}}};
    for (auto [code, expected] : filters) {
        const ProceduralTexture* n = node(load_output(0, code, 1));
        ASSERT_NE(n->texture, 0u);
        EXPECT_EQ(n->input_a, 1u);
        EXPECT_EQ(n->output_count, 0);   // only the first child is read
        EXPECT_EQ(tex_param(n->texture, GL_TEXTURE_MAG_FILTER), expected.first) << code;
        EXPECT_EQ(tex_param(n->texture, GL_TEXTURE_MIN_FILTER), expected.second) << code;
        int w = 0;
        read_level(n->texture, 0, &w);
        // The level-0 storage is allocated at full size at load time, before any pixels are
        // generated.
        EXPECT_EQ(w, 256);
    }
}

TEST_F(OutputTest, FormatOutsideTheTableFallsBackToRgb) {
    for (int format : {9, 200}) {
        const ProceduralTexture* n = node(load_output(format, 0, 0));
        glBindTexture(GL_TEXTURE_2D, n->texture);
        GLint internal = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
        EXPECT_EQ(internal, GL_RGB) << format;
    }
    // The fallback must not leave a GL error behind.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(OutputTest, UploadEqualsThePureResultOnEveryMipLevel) {
    const uint32_t l = add_layer();
    add_node(OP_LAYER_ADD, 0, 0, {2}, {0.0f, 1.0f}, l);   // 1
    // Node 2 feeds two output nodes that are loaded after it. Both therefore wait on it and copy
    // the same warped image.
    add_node(OP_WARP, 1, 0, {3, 4}, {0.03f, 0.05f, 2, 3}); // 2
    const uint32_t plain = load_output(0, 1, 2);          // 3
    const uint32_t mip = load_output(0, 2, 2);            // 4
    procedural_graph_generate(nodes, layers, S);

    const Image expected = apply(OP_WARP, {0.03f, 0.05f, 2, 3}, coordinates());
    ASSERT_EQ(image(plain), expected);
    int w = 0;
    EXPECT_EQ(read_level(node(plain)->texture, 0, &w), expected);

    // Each level: 2 x 2 truncating averages of the one above, down to 1 x 1.
    Image level = expected;
    uint32_t side = S;
    // Each level halves until it is 1 x 1, nine levels from 256. For example, texels 10, 11, 12
    // and 13 sum to 46, and 46 >> 2 gives 11.
    for (int k = 0; side >= 1; ++k) {
        ASSERT_EQ(read_level(node(mip)->texture, k, &w), level) << "level " << k;
        EXPECT_EQ(static_cast<uint32_t>(w), side);
        if (side == 1) break;
        const uint32_t half = side / 2;
        Image next(half * half * 3);
        for (uint32_t y = 0; y < half; ++y)
            for (uint32_t x = 0; x < half; ++x)
                for (uint32_t c = 0; c < 3; ++c) {
                    auto p = [&](uint32_t yy, uint32_t xx) { return level[(yy * side + xx) * 3 + c]; };
                    next[(y * half + x) * 3 + c] = static_cast<uint8_t>(
                        (p(2 * y, 2 * x) + p(2 * y, 2 * x + 1) + p(2 * y + 1, 2 * x) + p(2 * y + 1, 2 * x + 1)) >> 2);
                }
        level = std::move(next);
        side = half;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(OutputTest, ReleaseDeletesTheTextureAndIsSafeTwice) {
    add_node(OP_INVERT, 0, 0, {2});
    const uint32_t out = load_output(0, 0, 1);
    procedural_graph_generate(nodes, layers, S);
    ProceduralTexture* n = node(out);
    const GLuint texture = n->texture;
    // The texture exists only while the node holds it.
    ASSERT_TRUE(glIsTexture(texture));
    procedural_texture_release(n);
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_EQ(n->pixels, nullptr);
    EXPECT_EQ(n->texture, 0u);
    // Releasing again, releasing a zeroed record and releasing null must all return without
    // touching GL or failing.
    procedural_texture_release(n);
    ProceduralTexture zero{};
    procedural_texture_release(&zero);
    procedural_texture_release(nullptr);
}

}  // namespace
