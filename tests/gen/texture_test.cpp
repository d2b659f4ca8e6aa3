// Tests of image textures: decoding, the power-of-two fallback, the mipmap
// builder and the Bitmap / Cubemap / TETexture loaders, checked by reading the
// GL textures back. Depends on the GL test context and the test package builder.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "gen/texture.h"
#include "gl_context.h"
#include "package_builder.h"
#include "gen/tables.h"
#include "platform/caps.h"
#include "storage/pool.h"
#include "storage/xml.h"

// Built into libstb but declared only in the header's implementation section.
extern "C" unsigned char* stbi_write_png_to_mem(const unsigned char* pixels, int stride_bytes, int x, int y, int n,
                                                int* out_len);

namespace {

using PixelFn = std::function<uint8_t(uint32_t x, uint32_t y, uint32_t c)>;

// Interleaved row-major buffer, indexed through size_t so large w * h * channels products do not
// wrap in 32 bits.
std::vector<uint8_t> make_pixels(uint32_t w, uint32_t h, uint32_t channels, const PixelFn& fn) {
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * channels);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (uint32_t c = 0; c < channels; ++c) pixels[(static_cast<size_t>(y) * w + x) * channels + c] = fn(x, y, c);
    return pixels;
}

// Rows are w * channels bytes with no padding. The encoder's buffer is copied out and released
// with std::free.
std::vector<uint8_t> encode_png(const std::vector<uint8_t>& pixels, uint32_t w, uint32_t h, uint32_t channels) {
    int length = 0;
    unsigned char* png = stbi_write_png_to_mem(pixels.data(), static_cast<int>(w * channels), static_cast<int>(w),
                                               static_cast<int>(h), static_cast<int>(channels), &length);
    std::vector<uint8_t> out(png, png + length);
    std::free(png);
    return out;
}

// A pattern that tells source pixels apart: low bits of x and y and their high bits.
uint8_t coord_pattern(uint32_t x, uint32_t y, uint32_t c) {
    // Channel 2 packs the bits of x above 255 into its low nibble and those of y into its high
    // nibble, so images wider than 256 still tell pixels apart. Example: (298, 198) gives 42, 198,
    // 1.
    switch (c) {
        case 0: return static_cast<uint8_t>(x);
        case 1: return static_cast<uint8_t>(y);
        case 2: return static_cast<uint8_t>((x >> 8) | ((y >> 8) << 4));
        default: return static_cast<uint8_t>(x * 7 + y * 3);
    }
}

// Straightforward reference for one mip level: truncating mean of the texels covered.
std::vector<uint8_t> reference_level(const std::vector<uint8_t>& prev, uint32_t pw, uint32_t ph, uint32_t channels) {
    // A side above 1 halves with truncation, and a side of 1 stays 1. So each output averages a
    // 2x2, 2x1 or 1x2 block, and an odd last row or column is dropped. Example: 1, 2, 3, 5 sums to
    // 11 and 11 / 4 = 2.
    const uint32_t w = pw > 1 ? pw / 2 : 1, h = ph > 1 ? ph / 2 : 1;
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * channels);
    auto at = [&](uint32_t x, uint32_t y, uint32_t c) { return int(prev[(static_cast<size_t>(y) * pw + x) * channels + c]); };
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (uint32_t c = 0; c < channels; ++c) {
                int sum = 0, n = 0;
                for (uint32_t dy = 0; dy < (ph > 1 ? 2u : 1u); ++dy)
                    for (uint32_t dx = 0; dx < (pw > 1 ? 2u : 1u); ++dx) {
                        sum += at(pw > 1 ? 2 * x + dx : x, ph > 1 ? 2 * y + dy : y, c);
                        ++n;
                    }
                out[(static_cast<size_t>(y) * w + x) * channels + c] = static_cast<uint8_t>(sum / n);
            }
    return out;
}

GLint tex_level_param(GLenum target, GLint level, GLenum pname) {
    // Starts at -1 so a query that writes nothing is visible in the result.
    GLint value = -1;
    glGetTexLevelParameteriv(target, level, pname, &value);
    return value;
}

GLint tex_param(GLenum target, GLenum pname) {
    GLint value = -1;
    glGetTexParameteriv(target, pname, &value);
    return value;
}

std::vector<uint8_t> read_texture(GLenum target, GLint level, GLenum format, uint32_t w, uint32_t h, uint32_t channels) {
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * channels);
    // Pack alignment 1 makes read-back rows exactly w * channels bytes. It is left at 1
    // afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(target, level, format, GL_UNSIGNED_BYTE, out.data());
    return out;
}

// Owns the parsed tree and frees it on destruction. element() hands the root's first child to the
// loaders, so it must outlive the load call.
struct XmlDoc {
    XmlNode* root;
    explicit XmlDoc(const std::string& text) : root(xml_parse(text.c_str())) {}
    ~XmlDoc() { xml_free(root); }
    const XmlNode* element() const { return root->first_child; }
};

class TextureTest : public ::testing::Test {
protected:
    // The shared tables are built once for the whole suite rather than per test.
    static void SetUpTestSuite() { tables_init(); }
    static void TearDownTestSuite() { tables_free(); }

    void SetUp() override {
        // Every test needs the GL test context. Fresh pools and caps are made per test so handle
        // numbering starts over.
        ASSERT_TRUE(test_gl_context());
        demo.bitmaps = pool_create(sizeof(Bitmap));
        demo.cubemaps = pool_create(sizeof(Cubemap));
        demo.texture_refs = pool_create(sizeof(TextureRef));
        caps = test_gl_caps();
    }
    void TearDown() override {
        // Handles run from 1 through count, so both the first and the last element are released
        // before the pools go.
        for (uint32_t h = 1; h <= demo.bitmaps->count; ++h) bitmap_release(pool_get<Bitmap>(demo.bitmaps, h));
        for (uint32_t h = 1; h <= demo.cubemaps->count; ++h) cubemap_release(pool_get<Cubemap>(demo.cubemaps, h));
        pool_destroy(demo.bitmaps);
        pool_destroy(demo.cubemaps);
        pool_destroy(demo.texture_refs);
    }

    // Loads one Bitmap element whose filename, texture_format and texture_filter come from the
    // arguments. It returns the element at handle count. The package stream is a local, so it is
    // destroyed when this returns.
    Bitmap* load_bitmap(const std::vector<TestEntry>& entries, const std::string& file, int format, int filter) {
        TestStream stream(test_package(entries));
        XmlDoc doc("<Bitmap filename=\"" + file + "\" texture_format=\"" + std::to_string(format) +
                   "\" texture_filter=\"" + std::to_string(filter) + "\"/>");
        bitmap_load(demo.bitmaps, doc.element(), stream.file, &caps);
        return pool_get<Bitmap>(demo.bitmaps, demo.bitmaps->count);
    }

    // Like load_bitmap, but the element names the six faces xp.png through zn.png in that order,
    // matching cube_faces.
    Cubemap* load_cubemap(const std::vector<TestEntry>& entries, int format, int filter) {
        TestStream stream(test_package(entries));
        XmlDoc doc("<Cubemap name=\"sky\" texture_format=\"" + std::to_string(format) + "\" texture_filter=\"" +
                   std::to_string(filter) + "\" xp=\"xp.png\" xn=\"xn.png\" yp=\"yp.png\" yn=\"yn.png\" " +
                   "zp=\"zp.png\" zn=\"zn.png\"/>");
        cubemap_load(demo.cubemaps, doc.element(), stream.file, &caps);
        return pool_get<Cubemap>(demo.cubemaps, demo.cubemaps->count);
    }

    // Zero-initialised. Only the pool members are set up in SetUp.
    Demo demo{};
    RenderCaps caps{};
};

// --- pure helpers ---

TEST(TextureMip, LevelAveragesTruncate) {
    struct Case {
        uint32_t pw, ph;
        std::vector<uint8_t> prev;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {2, 2, {1, 2, 3, 5}, {2}},                 // (11) >> 2 = 2, not rounded to 3
        {3, 2, {10, 20, 250, 30, 40, 250}, {25}},  // odd last column ignored
        {1, 4, {7, 8, 100, 255}, {7, 177}},        // one column: vertical pairs
        {4, 1, {7, 8, 100, 255}, {7, 177}},        // one row: horizontal pairs
        {2, 3, {4, 4, 4, 4, 200, 200}, {4}},       // odd last row ignored
    };
    // Output is prefilled with 0xEE so any byte the builder fails to write shows up. Worked: 3x2
    // averages 10, 20, 30, 40 to 25, and 1x4 pairs give 15 / 2 = 7 and 355 / 2 = 177.
    for (const Case& c : cases) {
        std::vector<uint8_t> out(c.expected.size(), 0xEE);
        mip_level_build(c.prev.data(), c.pw, c.ph, 1, out.data());
        EXPECT_EQ(out, c.expected) << c.pw << " x " << c.ph;
    }
    // Channels are averaged separately.
    const uint8_t rgba[16] = {0, 255, 1, 9, 0, 255, 1, 9, 3, 0, 1, 9, 3, 0, 2, 9};
    uint8_t out[4];
    mip_level_build(rgba, 2, 2, 4, out);
    // Per channel: (0 + 0 + 3 + 3) / 4 = 1, (255 * 2) / 4 = 127, (1 + 1 + 1 + 2) / 4 = 1, and 9
    // stays 9.
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{1, 127, 1, 9}));
}

TEST(TextureDecode, RejectsGarbageAndOversizedHeadersBeforeDecoding) {
    const std::vector<uint8_t> garbage = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    DecodedImage image = decode_image(garbage.data(), garbage.size());
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.width, 0u);
    // A null buffer with a nonzero size is refused, not read.
    EXPECT_EQ(decode_image(nullptr, 10).pixels, nullptr);

    // A tiny PNG whose header claims a huge size: refused from the header alone.
    std::vector<uint8_t> png = encode_png(make_pixels(4, 4, 3, coord_pattern), 4, 4, 3);
    struct Size { uint32_t w, h; };
    for (Size s : {Size{IMAGE_MAX_SIDE + 1, 4}, Size{4, 100000}, Size{9000, 9000}}) {
        std::vector<uint8_t> patched = png;
        // PNG's IHDR width and height are big-endian at offsets 16 and 20, after the 8-byte
        // signature and the chunk's length and type fields.
        for (int i = 0; i < 4; ++i) {
            patched[16 + i] = static_cast<uint8_t>(s.w >> (24 - 8 * i));
            patched[20 + i] = static_cast<uint8_t>(s.h >> (24 - 8 * i));
        }
        image = decode_image(patched.data(), patched.size());
        EXPECT_EQ(image.pixels, nullptr) << s.w << " x " << s.h;
        EXPECT_EQ(image.width, 0u);
    }

    image = decode_image(png.data(), png.size());
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_EQ(image.width, 4u);
    EXPECT_EQ(image.channels, 3u);
    // Release nulls the pointer as well as freeing it, which makes a later release of the same
    // image a no-op on pixels.
    decoded_image_release(&image);
    EXPECT_EQ(image.pixels, nullptr);
}

// A PNG chunk that states more bytes than the file holds is refused before
// the decoder reserves its stated length (up to 2 GiB for a few bytes).
TEST(TextureDecode, PngChunkRunningPastTheEndIsRefused) {
    const std::vector<uint8_t> png = encode_png(make_pixels(4, 4, 3, coord_pattern), 4, 4, 3);
    const std::string text(png.begin(), png.end());
    // The four bytes before the chunk type hold its big-endian data length.
    const size_t idat = text.find("IDAT") - 4;   // the chunk's length field
    ASSERT_LT(idat, png.size());
    auto with_idat_length = [&](uint32_t length) {
        std::vector<uint8_t> patched = png;
        for (int i = 0; i < 4; ++i) patched[idat + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
        return patched;
    };
    std::vector<uint8_t> trailing = png;
    trailing.insert(trailing.end(), {1, 2, 3});
    const std::vector<uint8_t> jpeg_like = {0xFF, 0xD8, 0xFF, 0xE0, 0x7F, 0xFF, 0xFF, 0xFF};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool fits;
        bool decodes;
    };
    // Worked: a stated length L places the data at idat + 8 through idat + 8 + L. With L = size -
    // idat - 8 + 1 the data alone ends one byte past the file. "cut inside IDAT" keeps the length,
    // the type and four data bytes. A lone signature has no chunk to overrun, so it fits but does
    // not decode.
    const Case cases[] = {
        {"whole file", png, true, true},
        {"bytes after IEND", trailing, true, true},
        {"IDAT states 2 GiB", with_idat_length(0x7FFFFFF0u), false, false},
        {"IDAT one byte past the end", with_idat_length(uint32_t(png.size() - idat - 8 + 1)), false, false},
        {"cut inside IDAT", std::vector<uint8_t>(png.begin(), png.begin() + long(idat) + 12), false, false},
        {"signature alone", std::vector<uint8_t>(png.begin(), png.begin() + 8), true, false},
        {"not a PNG", jpeg_like, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(png_chunks_fit(c.bytes.data(), c.bytes.size()), c.fits);
        DecodedImage image = decode_image(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(image.pixels != nullptr, c.decodes);
        decoded_image_release(&image);
    }
}

TEST(TextureDecode, LoadImageEntryAbsentNameOrEntry) {
    const auto png = encode_png(make_pixels(2, 2, 1, coord_pattern), 2, 2, 1);
    TestStream stream(test_package({{"a.png", png}}));
    // A null name, a name not in the package and a null file each give empty pixels rather than
    // failing.
    EXPECT_EQ(load_image_entry(stream.file, nullptr).pixels, nullptr);
    EXPECT_EQ(load_image_entry(stream.file, "b.png").pixels, nullptr);
    EXPECT_EQ(load_image_entry(nullptr, "a.png").pixels, nullptr);
    DecodedImage image = load_image_entry(stream.file, "a.png");
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_EQ(image.channels, 1u);
    // Index 3 of a 2x2 one-channel image is pixel (1, 1).
    EXPECT_EQ(image.pixels[3], coord_pattern(1, 1, 0));
    decoded_image_release(&image);
}

TEST(TextureDecode, FitPow2ResamplesNearest) {
    struct Case { uint32_t w, h, ew, eh; };
    for (Case c : {Case{300, 200, 256, 128}, Case{16, 16, 32, 32}, Case{48, 64, 32, 64}, Case{64, 128, 64, 128}}) {
        std::vector<uint8_t> src = make_pixels(c.w, c.h, 3, coord_pattern);
        // Fields run width, height, channels, pixels. The buffer comes from std::malloc before
        // image_fit_pow2 may swap it for a resampled one.
        DecodedImage image{c.w, c.h, 3, static_cast<uint8_t*>(std::malloc(src.size()))};
        std::memcpy(image.pixels, src.data(), src.size());
        // With npot allowed the size is kept. The second call shows sizes can grow (16 to 32) as
        // well as shrink (300 to 256).
        image_fit_pow2(&image, true);
        EXPECT_EQ(image.width, c.w) << "npot keeps the size";
        image_fit_pow2(&image, false);
        EXPECT_EQ(image.width, c.ew);
        EXPECT_EQ(image.height, c.eh);
        decoded_image_release(&image);
    }
    // 300 x 200 -> 256 x 128: the last output pixel comes from source (298, 198).
    std::vector<uint8_t> src = make_pixels(300, 200, 3, coord_pattern);
    DecodedImage image{300, 200, 3, static_cast<uint8_t*>(std::malloc(src.size()))};
    std::memcpy(image.pixels, src.data(), src.size());
    image_fit_pow2(&image, false);
    // Worked: output (255, 127) samples trunc(255 * 300 / 256) = 298 and trunc(127 * 200 / 128) =
    // 198.
    const uint8_t* last = image.pixels + (127 * 256 + 255) * 3;
    EXPECT_EQ(last[0], coord_pattern(298, 198, 0));
    EXPECT_EQ(last[1], coord_pattern(298, 198, 1));
    EXPECT_EQ(last[2], coord_pattern(298, 198, 2));
    decoded_image_release(&image);
}

// --- Bitmap ---

TEST_F(TextureTest, BitmapWithoutNpotBecomesPowerOfTwo) {
    const auto src = make_pixels(300, 200, 3, coord_pattern);
    // Without npot, 300x200 becomes 256x128. Filter code 1 gives linear min and mag with no mip
    // chain.
    caps.npot = 0;
    Bitmap* bitmap = load_bitmap({{"big.png", encode_png(src, 300, 200, 3)}}, "big.png", 0, 1);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->width, 256u);
    EXPECT_EQ(bitmap->height, 128u);
    EXPECT_EQ(bitmap->channels, 3u);
    EXPECT_EQ(bitmap->pixels, nullptr) << "pixels are released after upload";
    EXPECT_STREQ(bitmap->name, "big.png");
    glBindTexture(GL_TEXTURE_2D, bitmap->texture);
    EXPECT_EQ(tex_level_param(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 256);
    EXPECT_EQ(tex_level_param(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT), 128);
    const auto got = read_texture(GL_TEXTURE_2D, 0, GL_RGB, 256, 128, 3);
    // Output (j, i) samples source (trunc(j * 300/256), trunc(i * 200/128)).
    struct Probe { uint32_t j, i, x, y; };
    // Worked: output (100, 50) takes trunc(100 * 300 / 256) = 117 and trunc(50 * 200 / 128) = 78.
    for (Probe p : {Probe{0, 0, 0, 0}, Probe{1, 1, 1, 1}, Probe{100, 50, 117, 78}, Probe{255, 127, 298, 198}}) {
        for (uint32_t c = 0; c < 3; ++c)
            EXPECT_EQ(got[(p.i * 256 + p.j) * 3 + c], coord_pattern(p.x, p.y, c)) << p.j << "," << p.i;
    }
    EXPECT_EQ(tex_param(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(tex_param(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
}

TEST_F(TextureTest, BitmapWithNpotKeepsSizeAndRowsAreNotSkewed) {
    // 250 x 100 RGB: 750-byte rows, not a multiple of 4.
    const auto src = make_pixels(250, 100, 3, coord_pattern);
    caps.npot = 1;
    // Filter code 0 gives GL_NEAREST. The exact read-back catches any row skew that a 4-byte
    // unpack alignment would cause on 750-byte rows.
    Bitmap* bitmap = load_bitmap({{"odd.png", encode_png(src, 250, 100, 3)}}, "odd.png", 0, 0);
    EXPECT_EQ(bitmap->width, 250u);
    EXPECT_EQ(bitmap->height, 100u);
    glBindTexture(GL_TEXTURE_2D, bitmap->texture);
    EXPECT_EQ(read_texture(GL_TEXTURE_2D, 0, GL_RGB, 250, 100, 3), src);
    EXPECT_EQ(tex_param(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4) << "the default unpack alignment is restored";

    const auto src300 = make_pixels(300, 200, 3, coord_pattern);
    // With npot on, a 300x200 image also keeps its size.
    bitmap = load_bitmap({{"big.png", encode_png(src300, 300, 200, 3)}}, "big.png", 0, 1);
    EXPECT_EQ(bitmap->width, 300u);
    EXPECT_EQ(bitmap->height, 200u);
}

TEST_F(TextureTest, MipmapFilterUploadsEveryTruncatingLevel) {
    struct Case { uint32_t w, h, channels; GLenum format; int table_code; std::vector<std::pair<uint32_t, uint32_t>> sizes; };
    // Format codes 1 and 0 select GL_RGBA and GL_RGB. The 50x30 RGB case has 150-byte and 75-byte
    // rows, which are not multiples of 4. Its chain 25x15, 12x7, 6x3, 3x1, 1x1 shows each side
    // halving with truncation and stopping at 1.
    const Case cases[] = {
        {64, 16, 4, GL_RGBA, 1, {{32, 8}, {16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}}},
        {256, 256, 4, GL_RGBA, 1, {{128, 128}, {64, 64}, {32, 32}, {16, 16}, {8, 8}, {4, 4}, {2, 2}, {1, 1}}},
        {50, 30, 3, GL_RGB, 0, {{25, 15}, {12, 7}, {6, 3}, {3, 1}, {1, 1}}},
    };
    caps.npot = 1;
    for (const Case& c : cases) {
        // Noisy content so that truncation and pairing mistakes show.
        auto level = make_pixels(c.w, c.h, c.channels,
                                 [](uint32_t x, uint32_t y, uint32_t ch) { return uint8_t((x * 37 + y * 101 + ch * 59) ^ (x * y)); });
        Bitmap* bitmap = load_bitmap({{"m.png", encode_png(level, c.w, c.h, c.channels)}}, "m.png", c.table_code, 2);
        glBindTexture(GL_TEXTURE_2D, bitmap->texture);
        EXPECT_EQ(tex_param(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
        EXPECT_EQ(tex_param(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
        uint32_t pw = c.w, ph = c.h;
        GLint k = 1;
        // Each level is checked against reference_level applied to the previous expected level, so
        // an error in one level is not hidden by the next.
        for (auto [w, h] : c.sizes) {
            EXPECT_EQ(tex_level_param(GL_TEXTURE_2D, k, GL_TEXTURE_WIDTH), GLint(w)) << c.w << "x" << c.h << " level " << k;
            EXPECT_EQ(tex_level_param(GL_TEXTURE_2D, k, GL_TEXTURE_HEIGHT), GLint(h)) << "level " << k;
            level = reference_level(level, pw, ph, c.channels);
            EXPECT_EQ(read_texture(GL_TEXTURE_2D, k, c.format, w, h, c.channels), level) << c.w << "x" << c.h << " level " << k;
            pw = w;
            ph = h;
            ++k;
        }
        // No level exists past 1x1, so its width reads 0.
        EXPECT_EQ(tex_level_param(GL_TEXTURE_2D, k, GL_TEXTURE_WIDTH), 0) << "nothing past 1 x 1";
    }
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4);
}

// Code 3 sets neither filter and builds no levels. GL_NEAREST_MIPMAP_LINEAR and GL_LINEAR are GL's
// initial parameters.
TEST_F(TextureTest, FilterCodeAboveTwoLeavesDefaults) {
    caps.npot = 1;
    const auto src = make_pixels(8, 8, 3, coord_pattern);
    Bitmap* bitmap = load_bitmap({{"f.png", encode_png(src, 8, 8, 3)}}, "f.png", 0, 3);
    glBindTexture(GL_TEXTURE_2D, bitmap->texture);
    EXPECT_EQ(tex_param(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_LINEAR);
    EXPECT_EQ(tex_param(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(tex_level_param(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH), 0);
}

TEST_F(TextureTest, InternalFormatFollowsCodeAndDataFormatFollowsImage) {
    caps.npot = 1;
    // A grey image with code 0 is stored as RGB; an RGB image with code 2 as luminance.
    const auto grey = make_pixels(4, 4, 1, coord_pattern);
    Bitmap* bitmap = load_bitmap({{"g.png", encode_png(grey, 4, 4, 1)}}, "g.png", 0, 0);
    glBindTexture(GL_TEXTURE_2D, bitmap->texture);
    // Reading the luminance texture back as RGB repeats each grey byte. Pixel 5's green byte, at 3
    // * 5 + 1, equals grey[5].
    EXPECT_EQ(read_texture(GL_TEXTURE_2D, 0, GL_LUMINANCE, 4, 4, 1), grey);
    const auto rgb_of_grey = read_texture(GL_TEXTURE_2D, 0, GL_RGB, 4, 4, 3);
    EXPECT_EQ(rgb_of_grey[3 * 5 + 1], grey[5]) << "luminance data fills every channel";

    const auto rgb = make_pixels(4, 4, 3, [](uint32_t, uint32_t, uint32_t c) { return uint8_t(40 * (c + 1)); });
    bitmap = load_bitmap({{"c.png", encode_png(rgb, 4, 4, 3)}}, "c.png", 2, 0);
    glBindTexture(GL_TEXTURE_2D, bitmap->texture);
    // Code 2 selects GL_LUMINANCE, so the texture has luminance bits and no red bits even though
    // the data was RGB.
    EXPECT_GT(tex_level_param(GL_TEXTURE_2D, 0, GL_TEXTURE_LUMINANCE_SIZE), 0);
    EXPECT_EQ(tex_level_param(GL_TEXTURE_2D, 0, GL_TEXTURE_RED_SIZE), 0);
}

// The browser build uploads what texture_kept_channels / texture_pixels_keep
// say desktop OpenGL keeps of the data in each internal format: the desktop's
// own texture, read back in that layout, must hold exactly those bytes, and
// no alpha of its own where they keep none.
TEST_F(TextureTest, KeptChannelsAreWhatDesktopGlStores) {
    // Every internal format in the first four table entries is tried with data of 1 to 4 channels.
    // Channel bytes are 50 apart so channels cannot be confused.
    const uint32_t formats[] = {GL_RGB, GL_RGBA, GL_LUMINANCE, GL_LUMINANCE_ALPHA};
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (uint32_t format : formats) {
        for (uint32_t channels = 1; channels <= 4; ++channels) {
            const auto pixels = make_pixels(4, 4, channels, [](uint32_t x, uint32_t y, uint32_t c) {
                return uint8_t(20 + 50 * c + 4 * y + x);
            });
            glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), 4, 4, 0, texture_data_format(channels), GL_UNSIGNED_BYTE,
                         pixels.data());
            const uint32_t kept = texture_kept_channels(format, channels);
            ASSERT_LE(kept, channels) << format << " " << channels;
            std::vector<uint8_t> want(16 * kept);
            texture_pixels_keep(pixels.data(), channels, want.data(), kept, 16);
            EXPECT_EQ(read_texture(GL_TEXTURE_2D, 0, texture_data_format(kept), 4, 4, kept), want)
                << "internal 0x" << std::hex << format << std::dec << ", " << channels << " channels";
            // With one or three kept channels, the texture must read back an opaque 255 alpha
            // rather than stored data.
            if (kept == 1 || kept == 3) {
                const auto rgba = read_texture(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 4);
                EXPECT_EQ(rgba[3], 255) << "no alpha kept: internal 0x" << std::hex << format << std::dec << ", "
                                        << channels << " channels";
            }
        }
    }
    // Both alignments go back to 4, the default the Bitmap tests check after their own uploads.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glDeleteTextures(1, &texture);
    // The generic compressed formats keep what their uncompressed forms keep.
    EXPECT_EQ(texture_kept_channels(GL_COMPRESSED_LUMINANCE_ALPHA, 4), 2u);
    EXPECT_EQ(texture_kept_channels(GL_COMPRESSED_RGB, 4), 3u);
}

TEST_F(TextureTest, BitmapMissingOrUndecodableKeepsItsHandleWithAnEmptyTexture) {
    caps.npot = 1;
    const auto good = make_pixels(8, 8, 3, coord_pattern);
    std::vector<TestEntry> entries = {{"good.png", encode_png(good, 8, 8, 3)},
                                      {"junk.png", test_bytes("this is not a PNG file")}};
    // Filter code 2 is used here too. A failed load still adds an element and makes a GL texture
    // name, but with no level-0 image.
    for (const char* file : {"absent.png", "junk.png"}) {
        Bitmap* bitmap = load_bitmap(entries, file, 0, 2);
        ASSERT_NE(bitmap, nullptr) << file;
        EXPECT_EQ(bitmap->width, 0u);
        EXPECT_EQ(bitmap->height, 0u);
        EXPECT_EQ(bitmap->pixels, nullptr);
        EXPECT_NE(bitmap->texture, 0u);
        glBindTexture(GL_TEXTURE_2D, bitmap->texture);
        EXPECT_EQ(tex_level_param(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 0);
    }
    // The next Bitmap keeps its document position as handle.
    Bitmap* bitmap = load_bitmap(entries, "good.png", 0, 0);
    // The two failed loads hold handles 1 and 2, so the good Bitmap gets handle 3.
    EXPECT_EQ(demo.bitmaps->count, 3);
    EXPECT_EQ(bitmap, pool_get<Bitmap>(demo.bitmaps, 3));
    EXPECT_EQ(bitmap->width, 8u);
}

TEST_F(TextureTest, TextureFormatOutsideTableFallsBackToEntryZero) {
    caps.npot = 1;
    const auto src = make_pixels(4, 4, 3, coord_pattern);
    const auto png = encode_png(src, 4, 4, 3);
    Bitmap* reference = load_bitmap({{"a.png", png}}, "a.png", 0, 0);
    glBindTexture(GL_TEXTURE_2D, reference->texture);
    const GLint expected = tex_level_param(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT);
    // Codes past the table, including 300 and -1, give the internal format of code 0 at level 0.
    // Filter 2 checks level 1 as well.
    for (int code : {8, 255, 300, -1}) {
        Bitmap* bitmap = load_bitmap({{"a.png", png}}, "a.png", code, 2);
        glBindTexture(GL_TEXTURE_2D, bitmap->texture);
        EXPECT_EQ(tex_level_param(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT), expected) << code;
        EXPECT_EQ(tex_level_param(GL_TEXTURE_2D, 1, GL_TEXTURE_INTERNAL_FORMAT), expected) << code;
        EXPECT_EQ(read_texture(GL_TEXTURE_2D, 0, GL_RGB, 4, 4, 3), src);
    }
}

TEST_F(TextureTest, BitmapNameIsCutToThirtyOneCharacters) {
    caps.npot = 1;
    const std::string long_name(40, 'n');
    // The package is empty, so the load fails yet the name is still stored, cut to 31 characters.
    Bitmap* bitmap = load_bitmap({}, long_name, 0, 0);
    EXPECT_EQ(std::string(bitmap->name), long_name.substr(0, 31));
}

// --- Cubemap ---

std::vector<TestEntry> cube_faces(uint32_t size, uint32_t channels) {
    std::vector<TestEntry> entries;
    const char* names[] = {"xp.png", "xn.png", "yp.png", "yn.png", "zp.png", "zn.png"};
    for (uint32_t i = 0; i < 6; ++i) {
        // Face i's bytes are i * 40 + x + 2y + c, so faces and positions can be told apart. The
        // names run in the same order as the loader's face attributes.
        auto pixels = make_pixels(size, size, channels, [i](uint32_t x, uint32_t y, uint32_t c) {
            return uint8_t(i * 40 + x + 2 * y + c);
        });
        entries.push_back({names[i], encode_png(pixels, size, size, channels)});
    }
    return entries;
}

TEST_F(TextureTest, CubemapUploadsSixFacesInOrder) {
    Cubemap* cube = load_cubemap(cube_faces(8, 3), 0, 1);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->width, 8u);
    EXPECT_EQ(cube->height, 8u);
    EXPECT_EQ(cube->channels, 3u);
    EXPECT_EQ(std::string(cube->name, 3), "sky");
    EXPECT_EQ(std::string(cube->faces[5].file_name), "zn.png");
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube->texture);
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(cube->faces[i].pixels, nullptr);
        // Faces are read from GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, which relies on GL's face order
        // matching xp, xn, yp, yn, zp, zn. Pixel (7, 7) channel 2 is i * 40 + 7 + 14 + 2.
        const auto face = read_texture(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, 0, GL_RGB, 8, 8, 3);
        EXPECT_EQ(face[0], i * 40) << "face " << i;
        EXPECT_EQ(face[(7 * 8 + 7) * 3 + 2], i * 40 + 7 + 14 + 2) << "face " << i;
    }
    EXPECT_EQ(tex_param(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(tex_param(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(tex_param(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
}

TEST_F(TextureTest, CubemapFilterRule) {
    struct Case { int code; GLint filter; };
    // Code 0 gives nearest and every other code tried gives linear. Even code 2 builds no mip
    // levels for a cubemap.
    for (Case c : {Case{0, GL_NEAREST}, Case{1, GL_LINEAR}, Case{2, GL_LINEAR}, Case{7, GL_LINEAR}}) {
        Cubemap* cube = load_cubemap(cube_faces(4, 3), 0, c.code);
        glBindTexture(GL_TEXTURE_CUBE_MAP, cube->texture);
        EXPECT_EQ(tex_param(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER), c.filter) << c.code;
        EXPECT_EQ(tex_param(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER), c.filter) << c.code;
        EXPECT_EQ(tex_level_param(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 1, GL_TEXTURE_WIDTH), 0) << "no mipmaps";
    }
}

TEST_F(TextureTest, CubemapOfGreyAlphaFaces) {
    // Format code 3 selects GL_LUMINANCE_ALPHA. Face index 3 is yn, read through
    // GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, whose first pixel is 120, 121.
    Cubemap* cube = load_cubemap(cube_faces(4, 2), 3, 0);
    EXPECT_EQ(cube->channels, 2u);
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube->texture);
    const auto face = read_texture(GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, 0, GL_LUMINANCE_ALPHA, 4, 4, 2);
    EXPECT_EQ(face[0], 3 * 40);
    EXPECT_EQ(face[1], 3 * 40 + 1) << "second byte is alpha";
    EXPECT_GT(tex_level_param(GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, 0, GL_TEXTURE_ALPHA_SIZE), 0);
}

// Four failure cases: one face 4x4 among 8x8 faces, one face with four channels, zp.png missing,
// and an undecodable xp.png. Each leaves the size and channels at 0, no face image uploaded and no
// face pixels held.
TEST_F(TextureTest, MismatchedCubemapKeepsWidthZeroAndNoImage) {
    auto other_size = cube_faces(8, 3);
    other_size[3] = cube_faces(4, 3)[3];
    auto other_channels = cube_faces(8, 3);
    other_channels[2] = cube_faces(8, 4)[2];
    auto missing = cube_faces(8, 3);
    missing.erase(missing.begin() + 4);
    auto undecodable = cube_faces(8, 3);
    undecodable[0].bytes = test_bytes("broken");
    for (const auto& entries : {other_size, other_channels, missing, undecodable}) {
        Cubemap* cube = load_cubemap(entries, 0, 1);
        EXPECT_EQ(cube->width, 0u);
        EXPECT_EQ(cube->height, 0u);
        EXPECT_EQ(cube->channels, 0u);
        EXPECT_NE(cube->texture, 0u) << "the texture name exists without an image";
        glBindTexture(GL_TEXTURE_CUBE_MAP, cube->texture);
        for (uint32_t i = 0; i < 6; ++i) {
            EXPECT_EQ(tex_level_param(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, 0, GL_TEXTURE_WIDTH), 0);
            EXPECT_EQ(cube->faces[i].pixels, nullptr);
        }
    }
}

TEST_F(TextureTest, CubemapFaceNamesFillTheirFieldsOnly) {
    // 32-character face names fill the field with no terminator and spill nowhere.
    const std::string n32(32, 'q');
    TestStream stream(test_package({}));
    // The cubemap name is 40 characters and zn is 50, so both must be cut to 32. The short names
    // a, b and c check that stored names end at their terminator.
    XmlDoc doc("<Cubemap name=\"" + std::string(40, 'c') + "\" texture_format=\"0\" texture_filter=\"0\" xp=\"" + n32 +
               "\" xn=\"" + n32 + "\" yp=\"a\" yn=\"b\" zp=\"c\" zn=\"" + std::string(50, 'z') + "\"/>");
    cubemap_load(demo.cubemaps, doc.element(), stream.file, &caps);
    Cubemap* cube = pool_get<Cubemap>(demo.cubemaps, 1);
    EXPECT_EQ(std::string(cube->faces[0].file_name, 32), n32);
    EXPECT_EQ(std::string(cube->faces[2].file_name), "a");
    EXPECT_EQ(std::string(cube->faces[5].file_name, 32), std::string(32, 'z'));
    EXPECT_EQ(std::string(cube->name, 32), std::string(32, 'c'));
    // The empty package means no face loads, so the width stays 0.
    EXPECT_EQ(cube->width, 0u);
}

// --- TETexture and release ---

TEST_F(TextureTest, TextureRefStoresKindAndIdUnchecked) {
    TestStream stream(test_package({}));
    struct Case { const char* xml; uint8_t kind; uint32_t id; };
    // The type code and id are stored as given. Type 9 matches no kind constant, and id 0 is kept.
    const Case cases[] = {
        {"<TETexture type=\"1\" id=\"3\"/>", TEXTURE_KIND_BITMAP, 3},
        {"<TETexture type=\"2\" id=\"4000\"/>", TEXTURE_KIND_EFFECT, 4000},
        {"<TETexture type=\"9\" id=\"0\"/>", 9, 0},
    };
    uint32_t handle = 0;
    for (const Case& c : cases) {
        XmlDoc doc(c.xml);
        texture_ref_load(demo.texture_refs, doc.element(), stream.file, &caps);
        TextureRef* ref = pool_get<TextureRef>(demo.texture_refs, ++handle);
        ASSERT_NE(ref, nullptr);
        EXPECT_EQ(ref->kind, c.kind);
        EXPECT_EQ(ref->id, c.id);
    }
}

// After release the GL names no longer refer to textures. Releasing again, releasing zeroed
// records and releasing null pointers must all return without error.
TEST_F(TextureTest, ReleaseDeletesTexturesAndIsSafeOnEmptyRecords) {
    caps.npot = 1;
    const auto src = make_pixels(4, 4, 3, coord_pattern);
    Bitmap* bitmap = load_bitmap({{"a.png", encode_png(src, 4, 4, 3)}}, "a.png", 0, 0);
    Cubemap* cube = load_cubemap(cube_faces(4, 3), 0, 0);
    const GLuint bitmap_texture = bitmap->texture, cube_texture = cube->texture;
    EXPECT_TRUE(glIsTexture(bitmap_texture));
    bitmap_release(bitmap);
    cubemap_release(cube);
    EXPECT_FALSE(glIsTexture(bitmap_texture));
    EXPECT_FALSE(glIsTexture(cube_texture));
    bitmap_release(bitmap);   // twice is harmless
    cubemap_release(cube);

    Bitmap zero_bitmap{};
    Cubemap zero_cube{};
    bitmap_release(&zero_bitmap);
    cubemap_release(&zero_cube);
    bitmap_release(nullptr);
    cubemap_release(nullptr);
    // Half-built: pixels still held are freed.
    Bitmap half{};
    half.pixels = static_cast<uint8_t*>(std::malloc(16));
    bitmap_release(&half);
    EXPECT_EQ(half.pixels, nullptr);
}

TEST_F(TextureTest, FullPoolDropsTheElement) {
    caps.npot = 1;
    // Fills the pool to POOL_CAPACITY first. The extra TETexture must then leave the count
    // unchanged.
    for (uint32_t i = 0; i < POOL_CAPACITY; ++i) pool_add(demo.texture_refs);
    TestStream stream(test_package({}));
    XmlDoc doc("<TETexture type=\"1\" id=\"3\"/>");
    texture_ref_load(demo.texture_refs, doc.element(), stream.file, &caps);
    EXPECT_EQ(demo.texture_refs->count, POOL_CAPACITY);
}

}  // namespace
