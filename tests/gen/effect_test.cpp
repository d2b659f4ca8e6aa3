// Tests of effect textures: the five generators on byte buffers (hand-computed
// pixels), the "Effect2D" loader and the regeneration on demand with and
// without a pixel buffer object, read back from the GL texture.
// Depends on the GL test context, Variables and the transforms tables.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "demo/effect_params.h"
#include "demo/variable.h"
#include "gen/effect.h"
#include "gl_context.h"
#include "gen/tables.h"
#include "platform/caps.h"
#include "storage/pool.h"
#include "storage/xml.h"

namespace {

// Owns one parsed tree: the constructor parses, the destructor frees all of it, and element()
// gives the top element the loaders take.
struct XmlDoc {
    XmlNode* root;
    explicit XmlDoc(const std::string& text) : root(xml_parse(text.c_str())) {}
    ~XmlDoc() { xml_free(root); }
    const XmlNode* element() const { return root->first_child; }
};

class EffectRenderTest : public ::testing::Test {
protected:
    // The generators read the transforms tables, so these are built once before the suite's first
    // test and freed after its last.
    static void SetUpTestSuite() { tables_init(); }
    static void TearDownTestSuite() { tables_free(); }

    // Fills the output with 0xAB before rendering, so any byte still 0xAB was left unwritten by
    // the generator. Parameters after the first three are zero, and state is passed through for
    // the spread generator.
    static std::vector<uint8_t> render(uint8_t type, uint32_t size, uint8_t bpp, float p0, float p1 = 0,
                                       float p2 = 0, EffectState* state = nullptr) {
        std::vector<uint8_t> out(effect_image_bytes(size, bpp), 0xAB);
        const float params[EFFECT_PARAM_COUNT] = {p0, p1, p2};
        effect_render(type, size, bpp, params, state, out.data());
        return out;
    }
    // Rows of 24-bit images are packed at three bytes per pixel, so pixel (x, y) starts at (y ×
    // size + x) × 3.
    static std::vector<uint8_t> rgb_at(const std::vector<uint8_t>& image, uint32_t size, uint32_t x, uint32_t y) {
        const size_t i = (static_cast<size_t>(y) * size + x) * 3;
        return {image[i], image[i + 1], image[i + 2]};
    }
};

// Only the four exact square resolutions are accepted; any other text, empty or absent, falls back
// to 512. Depth is 8 only for the exact text "8" and 24 otherwise.
TEST(EffectAttributes, ResolutionAndBpp) {
    struct Res { const char* text; uint16_t size; };
    for (Res r : {Res{"64x64", 64}, Res{"128x128", 128}, Res{"256x256", 256}, Res{"512x512", 512},
                  Res{"300x300", 512}, Res{"64", 512}, Res{"", 512}, Res{nullptr, 512}})
        EXPECT_EQ(effect_resolution(r.text), r.size) << (r.text ? r.text : "(none)");
    struct Bpp { const char* text; uint8_t bpp; };
    for (Bpp b : {Bpp{"8", 8}, Bpp{"24", 24}, Bpp{"16", 24}, Bpp{"08", 24}, Bpp{"8 ", 24}, Bpp{nullptr, 24}})
        EXPECT_EQ(effect_bpp(b.text), b.bpp) << (b.text ? b.text : "(none)");
}

// With F = 0 the channels are y, x and x + y, each mod 255. Pixel (3, 300) gives 300 mod 255 = 45,
// then 3, then 303 mod 255 = 48; x = 255 wraps to 0.
TEST_F(EffectRenderTest, RampRepeatsEvery255Pixels) {
    auto image = render(EFFECT_RAMP, 512, 24, 0.0f);
    EXPECT_EQ(rgb_at(image, 512, 254, 0), (std::vector<uint8_t>{0, 254, 254}));
    EXPECT_EQ(rgb_at(image, 512, 255, 0), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(rgb_at(image, 512, 3, 300), (std::vector<uint8_t>{45, 3, 48}));
    // F = trunc(P0 + P1): 24 bits use the second parameter, 8 bits the third.
    image = render(EFFECT_RAMP, 64, 24, 10.5f, 2.9f, 100.0f);
    // F = trunc(10.5 + 2.9) = 13 is added to each channel, so (1, 2) gives 2 + 13, 1 + 13 and 3 +
    // 13.
    EXPECT_EQ(rgb_at(image, 64, 1, 2), (std::vector<uint8_t>{15, 14, 16}));
    image = render(EFFECT_RAMP, 64, 8, 10.5f, 100.0f, 2.9f);
    // One byte per pixel holding x + y + F, so (1, 2) gives 3 + 13 = 16.
    EXPECT_EQ(image[2 * 64 + 1], 16);
    image = render(EFFECT_RAMP, 512, 8, 250.0f);
    // 4 + 250 = 254, and the next byte reaches 255, which wraps to 0.
    EXPECT_EQ(image[4], 254);
    EXPECT_EQ(image[5], 0);
    EXPECT_EQ(image[511 * 512 + 511], (250 + 1022) % 255);
    // A negative F is taken as unsigned 32-bit: 2^32 - 1 is a multiple of 255.
    image = render(EFFECT_RAMP, 64, 24, -1.0f);
    EXPECT_EQ(rgb_at(image, 64, 0, 0), (std::vector<uint8_t>{0, 0, 0}));
    // At x = 2 the 32-bit sum 2^32 − 1 + 2 wraps to 1, so green and blue read 1.
    EXPECT_EQ(rgb_at(image, 64, 2, 0), (std::vector<uint8_t>{0, 1, 1}));
}

// The plasma formulas in double precision with the exact cosine, as a
// reference for the table-driven generators. Probes sit well away from
// truncation steps, so both agree there.
constexpr double TURN = 4096.0;
// Equals TURN / 2π, turning an angle in radians into steps.
constexpr double STEPS_PER_RADIAN = 651.8986469;
// Truncates the step count toward zero, then takes the exact cosine of that many 1/TURN turns.
double cos_steps(double steps) { return std::cos(2.0 * M_PI * std::trunc(steps) / TURN); }

// Both variants derive two coordinates, big_x and big_y, from the pixel and g = P0 / 2. Each
// channel then multiplies two cosines shifted into 0..2 and scales by 63, so a channel is at most
// 2 × 2 × 63 = 252.
std::array<uint8_t, 3> plasma_reference(uint8_t type, float p0, uint32_t x, uint32_t y) {
    // The float literals make these doubles hold float-rounded constants.
    static const double A[6] = {0.10f, 0.12f, 0.09f, 0.07f, 0.13f, 0.135f};
    static const double B[6] = {0.18f, 0.20f, 0.17f, 0.22f, 0.12f, 0.20f};
    static const double C[6] = {0.12f, 0.15f, 0.13f, 0.14f, 0.10f, 0.08f};
    const double g = 0.5 * p0;
    const double l = std::cos(0.11 * g);
    double qx, qy, big_x, big_y;
    // Plain plasma takes the cosine of x and y separately, then mixes the results by the angle
    // theta and the scale h.
    if (type == EFFECT_PLASMA) {
        const double h = std::sin(0.1 * g) + 1.88;
        const double theta = 0.01 * g;
        qx = std::cos(0.13 * g + 6.0) - 1.0;
        qy = std::cos(0.17 * g + 8.0) - 1.0;
        const double ku = (0.3 * l + 0.7) * 9.72684185518603;
        const double kv = (0.2 * l + 0.8) * 12.96912246068074;
        const double u = (1.0 - cos_steps(x * ku)) * 63.0 + 0.06 * g;
        const double v = (1.0 - cos_steps(y * kv)) * 63.0 + 0.08 * g;
        big_x = h * std::cos(theta) * u + std::sin(theta) * h * v;
        big_y = u * std::sin(theta) * h + v * h * (1.0 - std::cos(theta));
    } else {
        // Rotated plasma rotates x and y by theta before taking the cosine.
        const double theta = 0.15 * g;
        qx = std::cos(0.13 * g) + 6.0 - 1.0;
        qy = std::cos(0.17 * g) + 8.0 - 1.0;
        const double a = (std::sin(0.1 * g) + 1.88) * 20.0;
        const double ru = (0.0024543671875 * l + 0.00981746875) * STEPS_PER_RADIAN;
        const double rv = (0.0027611630859375 * l + 0.0064427138671875) * STEPS_PER_RADIAN;
        big_x = (1.0 - cos_steps((std::sin(theta) * y + std::cos(theta) * x) * ru)) * 63.0 * a + a * g * 0.08;
        big_y = (1.0 - cos_steps(((1.0 - std::cos(theta)) * y + std::sin(theta) * x) * rv)) * 63.0 * a + a * g * 0.06;
    }
    std::array<uint8_t, 3> rgb{};
    for (int k = 0; k < 3; ++k) {
        // Channel k uses constants 2k and 2k + 1, one for each coordinate.
        const double ax = (A[2 * k] * qx + 1.0) * C[2 * k] * STEPS_PER_RADIAN;
        const double ay = (A[2 * k + 1] * qy + 1.0) * C[2 * k + 1] * STEPS_PER_RADIAN;
        const double bx = B[2 * k] * g * STEPS_PER_RADIAN;
        const double by = B[2 * k + 1] * g * STEPS_PER_RADIAN;
        // The cast truncates, and the 252 maximum keeps the result within a byte.
        rgb[k] = static_cast<uint8_t>((cos_steps(ax * big_x + bx) + 1.0) * (cos_steps(ay * big_y + by) + 1.0) * 63.0);
    }
    return rgb;
}

TEST_F(EffectRenderTest, PlasmasFollowTheirFormulas) {
    struct Probe {
        uint8_t type;
        float p0;
        uint32_t x, y;
    };
    const Probe probes[] = {
        {EFFECT_PLASMA, 0.0f, 0, 0},           {EFFECT_PLASMA, 0.0f, 17, 40},
        {EFFECT_PLASMA, 0.0f, 200, 150},       {EFFECT_PLASMA, 37.0f, 5, 3},
        {EFFECT_PLASMA, 37.0f, 63, 63},        {EFFECT_PLASMA, 250.0f, 5, 3},
        {EFFECT_PLASMA, 250.0f, 17, 40},       {EFFECT_PLASMA, 250.0f, 63, 63},
        {EFFECT_PLASMA, 250.0f, 100, 7},       {EFFECT_PLASMA, 250.0f, 200, 150},
        {EFFECT_ROTATED_PLASMA, 0.0f, 5, 3},   {EFFECT_ROTATED_PLASMA, 0.0f, 17, 40},
        {EFFECT_ROTATED_PLASMA, 37.0f, 5, 3},  {EFFECT_ROTATED_PLASMA, 37.0f, 63, 63},
        {EFFECT_ROTATED_PLASMA, 37.0f, 200, 150}, {EFFECT_ROTATED_PLASMA, 250.0f, 1, 0},
        {EFFECT_ROTATED_PLASMA, 250.0f, 17, 40},  {EFFECT_ROTATED_PLASMA, 250.0f, 63, 63},
        {EFFECT_ROTATED_PLASMA, 250.0f, 100, 7},  {EFFECT_ROTATED_PLASMA, 250.0f, 200, 150},
    };
    for (const Probe& p : probes) {
        const std::array<uint8_t, 3> want = plasma_reference(p.type, p.p0, p.x, p.y);
        const char* name = p.type == EFFECT_PLASMA ? "plasma" : "rotated plasma";
        // Each probe renders a 256-square image twice, once at 24 bits and once at 8.
        const auto rgb = render(p.type, 256, 24, p.p0);
        EXPECT_EQ(rgb_at(rgb, 256, p.x, p.y), (std::vector<uint8_t>{want[0], want[1], want[2]}))
            << name << " " << p.p0 << " @ " << p.x << "," << p.y;
        const auto grey = render(p.type, 256, 8, p.p0);
        // The grey image carries only the red channel's value.
        EXPECT_EQ(grey[p.y * 256 + p.x], want[0]) << name << ": 8 bits take the red formula";
    }
}

// One hand-computed bands pixel, with its expected three channels.
struct Probe {
    float p0;
    uint32_t x, y;
    uint8_t r, g, b;
};

TEST_F(EffectRenderTest, BandsPixelsAndNothingWithEightBits) {
    const Probe probes[] = {
        {0.0f, 0, 0, 254, 28, 255},     {0.0f, 1, 0, 253, 27, 255},      {0.0f, 17, 40, 198, 253, 255},
        {0.0f, 63, 63, 33, 31, 255},    {37.0f, 1, 0, 213, 2, 255},      {37.0f, 63, 63, 142, 126, 255},
        {37.0f, 200, 150, 12, 189, 255}, {250.0f, 17, 40, 137, 111, 255}, {250.0f, 100, 7, 248, 95, 255},
    };
    for (const Probe& p : probes) {
        const auto rgb = render(EFFECT_BANDS, 256, 24, p.p0);
        EXPECT_EQ(rgb_at(rgb, 256, p.x, p.y), (std::vector<uint8_t>{p.r, p.g, p.b})) << p.p0 << " @ " << p.x << "," << p.y;
    }
    // hx wraps as an unsigned 16-bit value, which the 4095 mask makes invisible:
    // a negative F gives the same bands as F + 65536 would.
    const auto negative = render(EFFECT_BANDS, 64, 24, -3.7f);
    const auto wrapped = render(EFFECT_BANDS, 64, 24, 65533.0f);
    // trunc(-3.7) = -3 and -3 + 65536 = 65533, so both give the same hx once wrapped.
    EXPECT_EQ(negative, wrapped);
    const auto grey = render(EFFECT_BANDS, 64, 8, 37.0f);
    // With 8 bits the bands generator writes nothing, so the buffer keeps its 0xAB fill.
    EXPECT_EQ(grey, std::vector<uint8_t>(64 * 64, 0xAB));
}

TEST_F(EffectRenderTest, UnknownTypesWriteNothing) {
    // Types 5, 9 and 255 are unknown: no pixel is written and no state is created.
    for (uint8_t type : {5, 9, 255}) {
        EXPECT_EQ(render(type, 64, 24, 3.0f), std::vector<uint8_t>(64 * 64 * 3, 0xAB));
        EXPECT_EQ(effect_state_create(type, 64, 24), nullptr);
    }
    // Freeing a null state must simply return.
    effect_state_free(nullptr);
    // Sizes beyond the largest resolution and depths without a layout are refused.
    EXPECT_EQ(render(EFFECT_PLASMA, 600, 24, 3.0f), std::vector<uint8_t>(600 * 600 * 3, 0xAB));
    // 16 bits has no layout, so the 2-byte-per-pixel buffer stays untouched.
    EXPECT_EQ(render(EFFECT_RAMP, 64, 16, 3.0f), std::vector<uint8_t>(64 * 64 * 2, 0xAB));
}

// pixel is the number of bytes per pixel; a pixel counts when any of its bytes is nonzero.
size_t count_nonzero_pixels(const std::vector<uint8_t>& image, uint32_t pixel) {
    size_t n = 0;
    for (size_t i = 0; i < image.size(); i += pixel) {
        bool any = false;
        for (uint32_t c = 0; c < pixel; ++c) any = any || image[i + c] != 0;
        n += any;
    }
    return n;
}

TEST_F(EffectRenderTest, SpreadStartsWithDotsAndGrowsOnlyWhenP0StepsOver) {
    struct Case { uint32_t size; uint8_t bpp; size_t dots; };
    // Dots scale with area: 10 at 64 × 64 and 40 at 128 × 128, four times the area.
    for (Case c : {Case{64, 24, 10}, Case{64, 8, 10}, Case{128, 24, 40}}) {
        const uint32_t pixel = c.bpp / 8;
        EffectState* state = effect_state_create(EFFECT_SPREAD, c.size, c.bpp);
        ASSERT_NE(state, nullptr);
        // P0 = 0.9 has integer part 0, so this image is the seeded starting state.
        const auto initial = render(EFFECT_SPREAD, c.size, c.bpp, 0.9f, 0, 0, state);
        EXPECT_EQ(count_nonzero_pixels(initial, pixel), c.dots) << c.size << " " << int(c.bpp);
        if (c.bpp == 8) {
            // Every 8-bit byte is either 0 or at least 64.
            for (uint8_t v : initial) EXPECT_TRUE(v == 0 || v >= 64) << int(v);
        }
        // Each step of the integer part spreads; a few steps grow the dots into blobs.
        std::vector<uint8_t> before = initial, grown;
        for (int step = 1; step <= 20; ++step) {
            // step + 0.25 moves the integer part on by one from the previous call.
            grown = render(EFFECT_SPREAD, c.size, c.bpp, step + 0.25f, 0, 0, state);
            // Every changed pixel copies a 4-neighbour; the last row and column never change.
            for (uint32_t y = 0; y < c.size; ++y)
                for (uint32_t x = 0; x < c.size; ++x) {
                    // Byte offset of pixel (x, y) for either depth.
                    const size_t i = (static_cast<size_t>(y) * c.size + x) * pixel;
                    if (std::memcmp(&before[i], &grown[i], pixel) == 0) continue;
                    ASSERT_TRUE(x < c.size - 1 && y < c.size - 1) << x << "," << y;
                    bool from_neighbour = false;
                    // Neighbour offsets are one pixel left or right and one row up or down; only
                    // offsets inside the buffer are checked.
                    const int64_t row = int64_t(c.size) * pixel;
                    for (int64_t d : {int64_t(pixel), -int64_t(pixel), row, -row}) {
                        const int64_t j = int64_t(i) + d;
                        if (j >= 0 && j < int64_t(grown.size()))
                            from_neighbour = from_neighbour || std::memcmp(&grown[j], &grown[i], pixel) == 0;
                    }
                    EXPECT_TRUE(from_neighbour) << x << "," << y;
                }
            // A second call with the same integer part, step + 0.75, must return the image from
            // step + 0.25.
            EXPECT_EQ(render(EFFECT_SPREAD, c.size, c.bpp, step + 0.75f, 0, 0, state), grown) << "same integer part";
            before = grown;
        }
        // After 20 steps at least ten more pixels are lit than the starting dots.
        EXPECT_GT(count_nonzero_pixels(grown, pixel), c.dots + 10) << c.size << " " << int(c.bpp);
        effect_state_free(state);
    }
    // The dot pattern is seeded: a second state starts identical.
    EffectState* a = effect_state_create(EFFECT_SPREAD, 64, 24);
    const auto first = render(EFFECT_SPREAD, 64, 24, 0.0f, 0, 0, a);
    // Advancing the C library's random sequence between the two creations shows that the dots do
    // not depend on where that sequence stands.
    std::rand();
    EffectState* b = effect_state_create(EFFECT_SPREAD, 64, 24);
    EXPECT_EQ(render(EFFECT_SPREAD, 64, 24, 0.0f, 0, 0, b), first);
    // A state made for another shape is not used.
    EXPECT_EQ(render(EFFECT_SPREAD, 128, 24, 5.0f, 0, 0, a), std::vector<uint8_t>(128 * 128 * 3, 0xAB));
    // Spread with no state writes nothing.
    EXPECT_EQ(render(EFFECT_SPREAD, 64, 24, 5.0f), std::vector<uint8_t>(64 * 64 * 3, 0xAB)) << "no state";
    effect_state_free(a);
    effect_state_free(b);
}

// --- loading and regeneration with a GL context ---

std::string linear_variable(float slope, float offset) {
    // One linear segment, slope × t + offset, 1000000 long so that every test time lies inside.
    // std::to_string writes the floats in fixed notation.
    return "<Variable name=\"v\" type=\"0\" loop_type=\"0\" loop_begin=\"0\" loop_end=\"0\"><s type=\"1\" "
           "length=\"1000000\"><p>" + std::to_string(slope) + "</p><p>" + std::to_string(offset) + "</p></s></Variable>";
}

class EffectGlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tables_init(); }
    static void TearDownTestSuite() { tables_free(); }

    // Needs a live GL context that supports pixel buffer objects; each test gets fresh pools.
    void SetUp() override {
        ASSERT_TRUE(test_gl_context());
        demo.effects2d = pool_create(sizeof(Effect2D));
        demo.variables = pool_create(sizeof(Variable));
        caps = test_gl_caps();
        ASSERT_TRUE(caps.pbo);
        // Variable 1: value = time; 2: constant 5; 3: value = time / 2 + 40.
        for (const std::string& v : {linear_variable(1, 0), linear_variable(0, 5), linear_variable(0.5f, 40)}) {
            // Loading order fixes the handles 1, 2 and 3 that the effects' parameter lists refer
            // to.
            XmlDoc doc(v);
            variable_load(&demo, doc.element());
        }
    }
    void TearDown() override {
        // Each effect holds GL objects and possibly a spread state, so every record is released by
        // handle before the pool is destroyed.
        for (uint32_t h = 1; h <= demo.effects2d->count; ++h) effect_release(pool_get<Effect2D>(demo.effects2d, h), &caps);
        pool_destroy(demo.effects2d);
        pool_destroy(demo.variables);
    }

    Effect2D* load(const std::string& attributes, const std::string& params, bool pbo) {
        // A copy of the caps with pbo forced on or off, so one context can load both upload paths.
        RenderCaps load_caps = caps;
        load_caps.pbo = pbo ? 1 : 0;
        // Every element gets name "fx", texture_format 0 and texture_filter 2 ahead of the test's
        // attributes; params are the "p" children.
        XmlDoc doc("<Effect2D name=\"fx\" texture_format=\"0\" texture_filter=\"2\" " + attributes + ">" + params +
                   "</Effect2D>");
        effect_element_load(&demo, doc.element(), &load_caps);
        // The newest handle is the effect just loaded, provided the pool accepted it.
        return pool_get<Effect2D>(demo.effects2d, demo.effects2d->count);
    }

    // Reads the whole level-0 image in the effect's layout: luminance for 8 bits, RGB for 24. Pack
    // alignment 1 keeps rows tightly packed, like effect_render's output.
    static std::vector<uint8_t> read_back(const Effect2D* effect) {
        const uint32_t channels = effect->bpp / 8;
        std::vector<uint8_t> out(static_cast<size_t>(effect->width) * effect->height * channels);
        glBindTexture(GL_TEXTURE_2D, effect->texture);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, channels == 1 ? GL_LUMINANCE : GL_RGB, GL_UNSIGNED_BYTE, out.data());
        return out;
    }

    // The CPU image for the given parameters, rendered without state, so it serves only for
    // stateless types.
    static std::vector<uint8_t> expected(const Effect2D* effect, float p0, float p1, float p2) {
        std::vector<uint8_t> out(effect_image_bytes(effect->width, effect->bpp));
        const float params[EFFECT_PARAM_COUNT] = {p0, p1, p2};
        effect_render(effect->type, effect->width, effect->bpp, params, nullptr, out.data());
        return out;
    }

    Demo demo{};
    RenderCaps caps{};
};

// The parameter handles are 1, 2 and 3 in slots 0 to 2, and slot 3 is 0. Both upload paths must
// give the same time-0 image and leave no unpack buffer bound.
TEST_F(EffectGlTest, LoadReadsAttributesAndUploadsTimeZero) {
    for (bool pbo : {false, true}) {
        Effect2D* fx = load("type=\"0\" resolution=\"64x64\" bpp=\"24\"", "<p>1</p><p>2</p><p>3</p>", pbo);
        ASSERT_NE(fx, nullptr);
        EXPECT_STREQ(fx->name, "fx");
        EXPECT_EQ(fx->width, 64);
        EXPECT_EQ(fx->height, 64);
        EXPECT_EQ(fx->bpp, 24);
        EXPECT_EQ(fx->texture_filter, 2);
        EXPECT_EQ(fx->last_time, EFFECT_TIME_UNSET);
        EXPECT_EQ(fx->param_vars[0], 1);
        EXPECT_EQ(fx->param_vars[2], 3);
        EXPECT_EQ(fx->param_vars[3], 0);
        EXPECT_EQ(fx->pbo != 0, pbo);
        EXPECT_EQ(fx->effect_state, nullptr);
        // Time 0: P0 = 0, P1 = 5 -> F = 5.
        EXPECT_EQ(read_back(fx), expected(fx, 0, 5, 40));
        glBindTexture(GL_TEXTURE_2D, fx->texture);
        GLint filter = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
        // texture_filter 2 gives GL_LINEAR minification.
        EXPECT_EQ(filter, GL_LINEAR);
        GLint bound = -1;
        glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &bound);
        EXPECT_EQ(bound, 0);
    }
    // 8 bits at loading use the third parameter: F = trunc(0 + 40).
    Effect2D* grey = load("type=\"0\" resolution=\"64x64\" bpp=\"8\"", "<p>1</p><p>2</p><p>3</p>", false);
    const auto image = read_back(grey);
    EXPECT_EQ(image[0], 40);
    // Index 64 + 3 is pixel (3, 1), so the value is 3 + 1 + 40 = 44.
    EXPECT_EQ(image[64 + 3], 44);
}

// Parameter handles 3 and 1 make P0 follow time / 2 + 40 and P1 follow time. Each type is loaded
// twice, with and without a PBO, and the two must match after every refresh.
TEST_F(EffectGlTest, UpdateWithAndWithoutPboGivesTheSameTexture) {
    struct Case { const char* attributes; };
    for (Case c : {Case{"type=\"0\" resolution=\"64x64\" bpp=\"24\""}, Case{"type=\"1\" resolution=\"128x128\" bpp=\"24\""},
                   Case{"type=\"2\" resolution=\"64x64\" bpp=\"8\""}, Case{"type=\"3\" resolution=\"64x64\" bpp=\"8\""},
                   Case{"type=\"4\" resolution=\"256x256\" bpp=\"24\""}}) {
        Effect2D* with = load(c.attributes, "<p>3</p><p>1</p>", true);
        Effect2D* without = load(c.attributes, "<p>3</p><p>1</p>", false);
        EXPECT_EQ(read_back(with), read_back(without)) << c.attributes;
        for (uint32_t time : {250u, 251u, 900u}) {
            // The spreading draws from rand(): give both the same sequence.
            std::srand(time);
            effect_refresh(with, demo.variables, time, true);
            std::srand(time);
            effect_refresh(without, demo.variables, time, false);
            const auto image = read_back(with);
            EXPECT_EQ(image, read_back(without)) << c.attributes << " t=" << time;
            EXPECT_EQ(with->last_time, time);
            if (with->type != EFFECT_SPREAD) {
                // Playback evaluates P0 (and P1 for the ramp) at the time; P2 stays 0.
                const float p0 = 0.5f * time + 40.0f;
                EXPECT_EQ(image, expected(with, p0, with->type == EFFECT_RAMP ? float(time) : 0.0f, 0.0f))
                    << c.attributes << " t=" << time;
            }
        }
    }
}

// A refresh at the stored last_time leaves the texture untouched. Moving to 121 changes it, and
// returning to 120 reproduces the first image.
TEST_F(EffectGlTest, UpdateDoesNothingWhenTimeUnchanged) {
    for (bool pbo : {false, true}) {
        Effect2D* fx = load("type=\"4\" resolution=\"64x64\" bpp=\"24\"", "<p>1</p>", pbo);
        effect_refresh(fx, demo.variables, 120, pbo);
        const auto at_120 = read_back(fx);
        // Mark the texture; a second update at the same time (another material
        // in the same frame, or the next frame) must leave the mark.
        const uint8_t mark[3] = {1, 2, 3};
        glBindTexture(GL_TEXTURE_2D, fx->texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, mark);
        // Restores the GL default unpack alignment of 4 before the code under test uploads again.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        effect_refresh(fx, demo.variables, 120, pbo);
        effect_refresh(fx, demo.variables, 120, pbo);
        EXPECT_EQ(read_back(fx)[0], 1);
        effect_refresh(fx, demo.variables, 121, pbo);
        EXPECT_NE(read_back(fx), at_120);
        effect_refresh(fx, demo.variables, 120, pbo);
        EXPECT_EQ(read_back(fx), at_120);
    }
}

TEST_F(EffectGlTest, ParameterHandlesThatNameNothingGiveZero) {
    // Handle 0 ends the loading list; later handles are stored but not evaluated
    // at loading. Handle 77 names no Variable.
    Effect2D* fx = load("type=\"0\" resolution=\"64x64\" bpp=\"24\"", "<p>77</p><p>0</p><p>2</p>", false);
    EXPECT_EQ(fx->param_vars[0], 77);
    EXPECT_EQ(fx->param_vars[2], 2);
    EXPECT_EQ(read_back(fx), expected(fx, 0, 0, 0));
    // At 500 handle 77 still gives 0 and slot 2 stays unread during playback, so the image matches
    // all-zero parameters.
    effect_refresh(fx, demo.variables, 500, false);
    EXPECT_EQ(read_back(fx), expected(fx, 0, 0, 0));
    // Without any children all parameters are 0.
    Effect2D* bare = load("type=\"0\" resolution=\"64x64\" bpp=\"24\"", "", false);
    EXPECT_EQ(read_back(bare), expected(bare, 0, 0, 0));
    // With no handles, a null Variable pool is accepted by the refresh.
    effect_refresh(bare, nullptr, 3, false);
    EXPECT_EQ(read_back(bare), expected(bare, 0, 0, 0));
}

TEST_F(EffectGlTest, ParamListStopsAtOtherTagAndKeepsThirtyTwo) {
    std::string params;
    // Forty children hold handles 100 to 139. Only 32 are kept, with slot 31 holding 131.
    for (int i = 0; i < 40; ++i) params += "<p>" + std::to_string(i + 100) + "</p>";
    Effect2D* fx = load("type=\"1\" resolution=\"64x64\" bpp=\"24\"", params, false);
    EXPECT_EQ(fx->param_vars[31], 131);
    EXPECT_NE(fx->texture, 0u) << "fields after the list are intact";
    EXPECT_EQ(fx->pbo, 0u);
    EXPECT_EQ(fx->last_time, EFFECT_TIME_UNSET);

    // The list ends at the first child not named "p", so the third "p" is never read.
    Effect2D* cut = load("type=\"1\" resolution=\"64x64\" bpp=\"24\"", "<p>1</p><q>2</q><p>3</p>", false);
    EXPECT_EQ(cut->param_vars[0], 1);
    EXPECT_EQ(cut->param_vars[1], 0);
}

// Images the generator does not write upload as zero, both for grey bands at load and for the
// unknown type 7 after a refresh.
TEST_F(EffectGlTest, UnwrittenImagesAreBlack) {
    for (bool pbo : {false, true}) {
        Effect2D* grey_bands = load("type=\"4\" resolution=\"64x64\" bpp=\"8\"", "<p>1</p>", pbo);
        EXPECT_EQ(read_back(grey_bands), std::vector<uint8_t>(64 * 64, 0));
        Effect2D* unknown = load("type=\"7\" resolution=\"64x64\" bpp=\"24\"", "<p>1</p>", pbo);
        effect_refresh(unknown, demo.variables, 10, pbo);
        EXPECT_EQ(read_back(unknown), std::vector<uint8_t>(64 * 64 * 3, 0));
    }
}

// At load P0 = 0, so only the 10 seeded dots show.
TEST_F(EffectGlTest, SpreadEffectKeepsItsDots) {
    Effect2D* fx = load("type=\"2\" resolution=\"64x64\" bpp=\"24\"", "<p>1</p>", true);
    ASSERT_NE(fx->effect_state, nullptr);
    const auto start = read_back(fx);
    EXPECT_EQ(count_nonzero_pixels(start, 3), 10u);
    effect_refresh(fx, demo.variables, 50, true);   // P0 = 50: spreads once
    const auto grown = read_back(fx);
    EXPECT_GT(count_nonzero_pixels(grown, 3), 10u);
    effect_refresh(fx, demo.variables, 51, true);   // P0 = 51: spreads again
    // The second spread keeps at least as many lit pixels as the first.
    EXPECT_GE(count_nonzero_pixels(read_back(fx), 3), count_nonzero_pixels(grown, 3));
}

// Release deletes the texture and buffer and frees the state. A second release, an all-zero
// record, null caps and a null record are all accepted, as is refreshing a null effect.
TEST_F(EffectGlTest, ReleaseDeletesAndIsSafeOnEmptyRecords) {
    Effect2D* fx = load("type=\"2\" resolution=\"64x64\" bpp=\"24\"", "<p>1</p>", true);
    const GLuint texture = fx->texture, pbo = fx->pbo;
    EXPECT_TRUE(glIsTexture(texture));
    EXPECT_TRUE(glIsBuffer(pbo));
    effect_release(fx, &caps);
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_FALSE(glIsBuffer(pbo));
    EXPECT_EQ(fx->effect_state, nullptr);
    effect_release(fx, &caps);
    Effect2D zero{};
    effect_release(&zero, &caps);
    effect_release(&zero, nullptr);
    effect_release(nullptr, &caps);
    effect_refresh(nullptr, demo.variables, 1, false);
}

TEST_F(EffectGlTest, FullOrUndersizedPoolAddsNothing) {
    // The pool's element size, 8 bytes, is smaller than an Effect2D, and the loader must add
    // nothing to it.
    HandlePool* small = pool_create(8);
    Demo other{};
    other.effects2d = small;
    // Variables are shared with the fixture's Demo.
    other.variables = demo.variables;
    XmlDoc doc("<Effect2D name=\"fx\" type=\"0\" resolution=\"64x64\" bpp=\"24\"/>");
    effect_element_load(&other, doc.element(), &caps);
    EXPECT_EQ(small->count, 0);
    pool_destroy(small);
}

}  // namespace
