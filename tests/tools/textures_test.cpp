// `tavtool textures`: a small package with layers, a procedural graph ending
// in an output node, bitmaps in several texture formats and two ramp effects
// driven by a Variable is written out as PNGs; the files must hold the exact
// pixels GL holds (top row first, luminance widened to grey), the effects
// must follow --time, and faulty invocations fail with a message on stderr.
// Depends on: tests/support (package_builder, temp_dir), stb_image (reading
// the PNGs back), stb_image_write (the bitmap sources), the tavtool binary.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "package_builder.h"
#include "temp_dir.h"

// Defined in libstb but declared only in the writer's implementation part.
extern "C" unsigned char* stbi_write_png_to_mem(const unsigned char* pixels, int stride_bytes, int x, int y, int n,
                                                int* out_len);

namespace {

namespace fs = std::filesystem;

constexpr int LAYER_SIDE = 256;
constexpr int EFFECT_SIDE = 64;

// Source of bitmaps 1 and 2: 5 x 3 RGB, every pixel different, so a flipped
// or skewed read-back shows.
constexpr int SOURCE_W = 5, SOURCE_H = 3;
std::vector<uint8_t> source_rgb() {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < SOURCE_H; ++y)
        for (int x = 0; x < SOURCE_W; ++x)
            pixels.insert(pixels.end(), {uint8_t(20 + 40 * x), uint8_t(30 + 70 * y), uint8_t(7 * x + 11 * y)});
    return pixels;
}
// Source of bitmap 3: 4 x 2 grey-and-alpha.
constexpr int GA_W = 4, GA_H = 2;
std::vector<uint8_t> source_grey_alpha() {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < GA_H; ++y)
        for (int x = 0; x < GA_W; ++x) pixels.insert(pixels.end(), {uint8_t(10 + 50 * x + 5 * y), uint8_t(255 - 60 * y - x)});
    return pixels;
}

std::vector<uint8_t> png_of(const std::vector<uint8_t>& pixels, int w, int h, int channels) {
    int size = 0;
    unsigned char* png = stbi_write_png_to_mem(pixels.data(), w * channels, w, h, channels, &size);
    std::vector<uint8_t> out(png, png + size);
    std::free(png);
    return out;
}

// Variable 1: value = time (one linear segment).
const std::string TIME_VARIABLE =
    "<Variable name=\"t\" type=\"0\" loop_type=\"0\" loop_begin=\"0\" loop_end=\"0\">"
    "<s type=\"1\" length=\"1000000\"><p>1</p><p>0</p></s></Variable>";

std::string procedural(const char* name, int type, int layer, const std::string& children) {
    return std::string("<ProceduralTexture name=\"") + name + "\" type=\"" + std::to_string(type) +
           "\" layer_id=\"" + std::to_string(layer) +
           "\" texture_format=\"0\" texture_filter=\"2\" xpos=\"0\" ypos=\"0\">" + children + "</ProceduralTexture>";
}

std::string effect(const char* bpp) {
    return std::string("<Effect2D name=\"ramp\" type=\"0\" resolution=\"64x64\" bpp=\"") + bpp +
           "\" texture_format=\"0\" texture_filter=\"1\"><p>1</p></Effect2D>";
}

// Layer 1 solid orange; layer 2 a vertical sine (not symmetric top to
// bottom). Nodes: 1 copies layer 2, 2 moves every row up by one, 3 is the
// output. Bitmaps: RGB as RGB, RGB as luminance, grey-alpha as
// luminance-alpha, and one whose entry is missing. Effects: RGB and grey ramps.
std::string demo_document() {
    return "<Demo enable_texture_combiners=\"1\" title=\"textures\"><Data>" + TIME_VARIABLE +
           "<Layer type=\"0\" name=\"orange\"><r>1</r><g>0.5</g><b>0</b></Layer>"
           "<Layer type=\"1\" name=\"waves\"><r>1</r><g>1</g><b>1</b><fx>0</fx><fy>1</fy></Layer>" +
           procedural("copy", 101, 2, "<a>0</a><output>2</output><p>0</p><p>1</p>") +
           procedural("up", 203, 0, "<a>1</a><output>3</output><p>1</p><p>0</p>") +
           procedural("out", 255, 0, "<a>2</a>") +
           "<Bitmap filename=\"rgb.png\" texture_format=\"0\" texture_filter=\"1\"/>"
           "<Bitmap filename=\"rgb.png\" texture_format=\"2\" texture_filter=\"0\"/>"
           "<Bitmap filename=\"ga.png\" texture_format=\"3\" texture_filter=\"2\"/>"
           "<Bitmap filename=\"absent.png\" texture_format=\"0\" texture_filter=\"1\"/>" +
           effect("24") + effect("8") + "</Data></Demo>";
}

// No image records at all.
std::string loading_document() {
    return "<Loading enable_texture_combiners=\"1\" title=\"loading\"><Data>" + TIME_VARIABLE + "</Data></Loading>";
}

struct Image {
    int width = 0, height = 0, channels = 0;
    std::vector<uint8_t> bytes;
    const uint8_t* at(int x, int y) const {   // y from the top
        return bytes.data() + (static_cast<size_t>(y) * width + x) * channels;
    }
    std::vector<uint8_t> pixel(int x, int y) const { return {at(x, y), at(x, y) + channels}; }
};

// The file as stored: channels as written.
Image read_png(const fs::path& path) {
    Image image;
    uint8_t* data = stbi_load(path.c_str(), &image.width, &image.height, &image.channels, 0);
    if (data) {
        image.bytes.assign(data, data + static_cast<size_t>(image.width) * image.height * image.channels);
        stbi_image_free(data);
    }
    return image;
}

std::set<std::string> files_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

class TexturesTool : public ::testing::Test {
protected:
    TempDir dir;
    fs::path package = dir.file("test.dpk");

    void SetUp() override {
        const std::vector<uint8_t> bytes = test_package({
            {PACKAGE_DEMO_ENTRY, test_compress(test_bytes(demo_document()))},
            {PACKAGE_LOADING_ENTRY, test_compress(test_bytes(loading_document()))},
            {"rgb.png", png_of(source_rgb(), SOURCE_W, SOURCE_H, 3)},
            {"ga.png", png_of(source_grey_alpha(), GA_W, GA_H, 2)},
        });
        std::ofstream(package, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

    static std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

    // Standard output only.
    int textures(const fs::path& pkg, const fs::path& out, const std::string& args, std::string* output) {
        return run_command(std::string(TAV_TAVTOOL_PATH) + " textures " + quoted(pkg) + " " + quoted(out) + " " +
                               args + " 2>/dev/null",
                           output);
    }
    // Standard error only.
    int textures_stderr(const fs::path& pkg, const fs::path& out, std::string* errors) {
        return run_command(std::string(TAV_TAVTOOL_PATH) + " textures " + quoted(pkg) + " " + quoted(out) +
                               " 2>&1 >/dev/null",
                           errors);
    }
};

TEST_F(TexturesTool, WritesEveryImageAsGlHoldsIt) {
    const fs::path out = dir.file("out") / "nested";   // created on the way
    std::string output;
    ASSERT_EQ(textures(package, out, "", &output), 0) << output;

    EXPECT_EQ(files_in(out), (std::set<std::string>{"layer_001.png", "layer_002.png", "procedural_003.png",
                                                    "bitmap_001.png", "bitmap_002.png", "bitmap_003.png",
                                                    "effect_001.png", "effect_002.png"}));
    EXPECT_NE(output.find((out / "layer_001.png").string() + ", 256 x 256\n"), std::string::npos) << output;
    EXPECT_NE(output.find((out / "bitmap_001.png").string() + ", 5 x 3\n"), std::string::npos) << output;
    EXPECT_NE(output.find("bitmap 4 \"absent.png\": no image"), std::string::npos) << output;

    // The solid layer, exactly.
    const Image orange = read_png(out / "layer_001.png");
    ASSERT_EQ(orange.width, LAYER_SIDE);
    ASSERT_EQ(orange.height, LAYER_SIDE);
    ASSERT_EQ(orange.channels, 3);
    for (int y = 0; y < LAYER_SIDE; y += 17)
        for (int x = 0; x < LAYER_SIDE; x += 13) ASSERT_EQ(orange.pixel(x, y), (std::vector<uint8_t>{255, 127, 0}));

    // The output node, read back from its texture, is the sine layer moved
    // up by one row: both files are top row first.
    const Image waves = read_png(out / "layer_002.png");
    const Image moved = read_png(out / "procedural_003.png");
    ASSERT_EQ(moved.width, LAYER_SIDE);
    ASSERT_EQ(moved.height, LAYER_SIDE);
    ASSERT_EQ(moved.channels, 3);
    ASSERT_EQ(waves.bytes.size(), moved.bytes.size());
    EXPECT_NE(waves.pixel(0, 64), waves.pixel(0, 191));   // top and bottom differ
    for (int y = 0; y < LAYER_SIDE; ++y)
        ASSERT_EQ(moved.pixel(7, y), waves.pixel(7, (y + 1) % LAYER_SIDE)) << "row " << y;

    // Bitmap 1 is the source image byte for byte.
    const Image rgb = read_png(out / "bitmap_001.png");
    ASSERT_EQ(rgb.width, SOURCE_W);
    ASSERT_EQ(rgb.height, SOURCE_H);
    ASSERT_EQ(rgb.channels, 3);
    EXPECT_EQ(rgb.bytes, source_rgb());
    // Bitmap 2 was stored as luminance (GL keeps the red of RGB data): grey RGB.
    const Image luminance = read_png(out / "bitmap_002.png");
    ASSERT_EQ(luminance.channels, 3);
    ASSERT_EQ(luminance.width, SOURCE_W);
    const std::vector<uint8_t> source = source_rgb();
    for (int i = 0; i < SOURCE_W * SOURCE_H; ++i) {
        const uint8_t r = source[i * 3];
        EXPECT_EQ(luminance.pixel(i % SOURCE_W, i / SOURCE_W), (std::vector<uint8_t>{r, r, r})) << i;
    }
    // Bitmap 3, luminance-alpha: grey RGBA with the alpha kept.
    const Image ga = read_png(out / "bitmap_003.png");
    ASSERT_EQ(ga.channels, 4);
    ASSERT_EQ(ga.width, GA_W);
    ASSERT_EQ(ga.height, GA_H);
    const std::vector<uint8_t> ga_source = source_grey_alpha();
    for (int i = 0; i < GA_W * GA_H; ++i) {
        const uint8_t g = ga_source[i * 2], a = ga_source[i * 2 + 1];
        EXPECT_EQ(ga.pixel(i % GA_W, i / GA_W), (std::vector<uint8_t>{g, g, g, a})) << i;
    }

    // Effects at time 0: the RGB ramp is (y, x, x + y); the grey one x + y.
    const Image ramp = read_png(out / "effect_001.png");
    ASSERT_EQ(ramp.width, EFFECT_SIDE);
    ASSERT_EQ(ramp.height, EFFECT_SIDE);
    ASSERT_EQ(ramp.channels, 3);
    EXPECT_EQ(ramp.pixel(3, 2), (std::vector<uint8_t>{2, 3, 5}));
    EXPECT_EQ(ramp.pixel(60, 1), (std::vector<uint8_t>{1, 60, 61}));
    const Image grey = read_png(out / "effect_002.png");
    ASSERT_EQ(grey.channels, 3);
    EXPECT_EQ(grey.pixel(3, 2), (std::vector<uint8_t>{5, 5, 5}));
}

TEST_F(TexturesTool, EffectsAreDrawnAtTheGivenTime) {
    std::string output;
    const fs::path at0 = dir.file("t0"), at50 = dir.file("t50");
    ASSERT_EQ(textures(package, at0, "--time 0", &output), 0) << output;
    ASSERT_EQ(textures(package, at50, "--time 50", &output), 0) << output;
    const Image a = read_png(at0 / "effect_001.png");
    const Image b = read_png(at50 / "effect_001.png");
    ASSERT_EQ(a.bytes.size(), b.bytes.size());
    EXPECT_NE(a.bytes, b.bytes);
    EXPECT_EQ(b.pixel(3, 2), (std::vector<uint8_t>{52, 53, 55}));   // the ramp moved by 50
    EXPECT_EQ(read_png(at50 / "effect_002.png").pixel(3, 2), (std::vector<uint8_t>{55, 55, 55}));
    // Everything else does not depend on the time.
    EXPECT_EQ(read_png(at0 / "procedural_003.png").bytes, read_png(at50 / "procedural_003.png").bytes);
}

TEST_F(TexturesTool, DocumentWithoutImagesSaysSoAndSucceeds) {
    std::string output;
    const fs::path out = dir.file("empty");
    ASSERT_EQ(textures(package, out, "--doc loading", &output), 0) << output;
    EXPECT_NE(output.find("loading.xmlz has no images"), std::string::npos) << output;
    EXPECT_TRUE(fs::is_directory(out));
    EXPECT_TRUE(files_in(out).empty());
}

TEST_F(TexturesTool, FaultsFailWithAMessageOnStandardError) {
    const fs::path plain = dir.file("plain.txt");
    std::ofstream(plain) << "not a package";
    const fs::path no_demo = dir.file("no_demo.dpk");
    const std::vector<uint8_t> loading_only =
        test_package({{PACKAGE_LOADING_ENTRY, test_compress(test_bytes(loading_document()))}});
    std::ofstream(no_demo, std::ios::binary)
        .write(reinterpret_cast<const char*>(loading_only.data()), std::streamsize(loading_only.size()));
    struct Case {
        fs::path package;
        fs::path out;
        const char* message;
    };
    for (const Case& c : {Case{dir.file("absent.dpk"), dir.file("o1"), "no package file"},
                          Case{package, plain / "sub", "cannot create"},
                          Case{package, plain, "is not a folder"},
                          Case{plain, dir.file("o2"), "not a package"},
                          Case{no_demo, dir.file("o3"), "holds no readable demo.xmlz"}}) {
        std::string errors;
        EXPECT_NE(textures_stderr(c.package, c.out, &errors), 0) << c.message;
        EXPECT_NE(errors.find(c.message), std::string::npos) << c.message << "\n" << errors;
    }
    EXPECT_FALSE(fs::exists(dir.file("o1")));   // nothing made for a missing package
    EXPECT_FALSE(fs::exists(dir.file("o2")));   // nor for a file that is not one
}

}  // namespace
