// `tavtool render`: a small package (a quad model, materials, a render
// target drawn on track 1 and shown on track 2) is drawn offscreen into PNG
// files named by time; the picture is letterboxed like the player's window,
// the same without framebuffer objects, and faulty invocations fail with a
// message. The default renderer (shaders) and the fixed-function one agree.
// Depends on: tests/support (package_builder, temp_dir, document_text, rgb:
// the PNGs read back), stb_image_write (the render target's source image), the
// tavtool binary.
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document_text.h"
#include "package_builder.h"
#include "rgb.h"
#include "temp_dir.h"

namespace {

void append(std::vector<uint8_t>* out, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

std::vector<uint8_t> grey_png(int side) {
    std::vector<uint8_t> pixels(static_cast<size_t>(side) * side * 3, 128);
    std::vector<uint8_t> png;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) { append(static_cast<std::vector<uint8_t>*>(context), data, size); },
        &png, side, side, 3, pixels.data(), side * 3);
    return png;
}

std::string colour_light(const char* name, float r, float g, float b) {
    const std::string zero = test_v("static", 0);
    return std::string("<Light name=\"") + name + "\"><a>" + zero + zero + zero + "</a><d>" + test_v("static", r) +
           test_v("static", g) + test_v("static", b) + "</d><p>" + zero + zero + zero + "</p></Light>";
}

// The quad at (0.5, 0.5) of the orthographic view, side `side`.
std::string quad_scene(const char* name, int material_handle, float side) {
    return std::string("<Scene name=\"") + name + "\"><o name=\"q\" type=\"0\" object=\"1\" material=\"" +
           std::to_string(material_handle) + "\" font=\"0\" text=\"\">" + test_v("static", 0.5f) + test_v("static", 0.5f) +
           test_v("static", 0) + test_v("static", 0) + test_v("static", 0) + test_v("static", 0) + test_v("static", side) +
           test_v("static", side) + test_v("static", 1) + "<vis value=\"0\"/><shift value=\"0\"/><bb value=\"0\"/></o></Scene>";
}

std::string ortho_clip(int scene, int length, int kind, int rtex, int clearcolor) {
    const std::string camera = test_ortho_camera();
    return "<c id=\"" + std::to_string(scene) + "\" space_before=\"0\" length=\"" + std::to_string(length) +
           "\" offset=\"0\" type=\"" + std::to_string(kind) + "\" rtex=\"" + std::to_string(rtex) +
           "\" clearcolor=\"" + std::to_string(clearcolor) +
           "\" clearcolorbuffer=\"1\" clearzbuffer=\"1\" allowfreemove=\"0\">" + camera + "</c>";
}

// Track 1 draws a red square on yellow into bitmap 1 for 2 s; track 2 shows
// that texture over the whole view on a blue clear.
std::string demo_document() {
    return "<Demo enable_texture_combiners=\"1\" title=\"render test\"><Data>"
           "<Model filename=\"quad.mdl\"/>"
           "<Bitmap filename=\"grey.png\" texture_format=\"0\" texture_filter=\"1\"/>"
           "<TETexture type=\"1\" id=\"1\"/>" +
           colour_light("yellow", 1, 1, 0) + colour_light("blue", 0, 0, 1) + test_flat_material("red", 1, 0, 0) +
           test_flat_material("shown", 1, 1, 1,
                             "<texture1 value=\"1\" wrapmode=\"1\" cgenmode=\"0\" rotation=\"0\" function=\"2\"/>") +
           quad_scene("into texture", 1, 0.5f) + quad_scene("on screen", 2, 1.0f) + "<Track1>" +
           ortho_clip(1, 200, 1, 1, 1) + "</Track1><Track2>" + ortho_clip(2, 200, 0, 0, 2) +
           "</Track2></Data></Demo>";
}

std::string loading_document() {
    return "<Loading enable_texture_combiners=\"1\" title=\"loading\"><Data>"
           "<Model filename=\"quad.mdl\"/>" +
           colour_light("blue", 0, 0, 1) + test_flat_material("red", 1, 0, 0) + quad_scene("bar", 1, 0.25f) + "<Track1>" +
           ortho_clip(1, 100, 0, 0, 1) + "</Track1></Data></Loading>";
}

class RenderTool : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path package = dir.file("test.dpk");

    void SetUp() override {
        const std::vector<uint8_t> bytes = test_package({
            {PACKAGE_DEMO_ENTRY, test_compress(test_bytes(demo_document()))},
            {PACKAGE_LOADING_ENTRY, test_compress(test_bytes(loading_document()))},
            {"quad.mdl", test_quad_model()},
            {"grey.png", grey_png(64)},
        });
        std::ofstream(package, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

    int render(const std::string& args, std::string* output) {
        return run_command(std::string(TAV_TAVTOOL_PATH) + " render '" + package.string() + "' " + args, output,
                           true);
    }
};

// The package is a complete demo: `tavtool check` finds nothing in it.
TEST_F(RenderTool, ThePackageChecksClean) {
    std::string output;
    EXPECT_EQ(run_command(std::string(TAV_TAVTOOL_PATH) + " check '" + package.string() + "'", &output, true), 0)
        << output;
    EXPECT_EQ(output, "0 errors, 0 warnings\n");
}

TEST_F(RenderTool, WritesOnePngPerTimeShowingTheLetterboxedWindow) {
    std::string output;
    const std::string prefix = dir.file("shot").string();
    ASSERT_EQ(render("--time 50,150,12345 --size 160x120 --fixed --out '" + prefix + "'", &output), 0) << output;
    EXPECT_NE(output.find("shot_000050.png: time 50, 2 tracks drawn"), std::string::npos) << output;
    EXPECT_NE(output.find("(the demo has ended)"), std::string::npos) << output;

    for (const char* name : {"shot_000050.png", "shot_000150.png", "shot_012345.png"}) {
        const RgbImage image = read_png_rgb(dir.file(name));
        ASSERT_EQ(image.width, 160) << name;
        ASSERT_EQ(image.height, 120) << name;
    }
    // 4:3 window: picture rows 15..104, black bars above and below (top-down).
    const RgbImage image = read_png_rgb(dir.file("shot_000050.png"));
    EXPECT_EQ(image.at(80, 60), RED);       // the red square, via the texture
    EXPECT_EQ(image.at(80, 20), YELLOW);    // the texture's clear colour
    // The screen clip finished a render target, so its clear reached the whole window.
    EXPECT_EQ(image.at(80, 2), BLUE);
    // After the demo has ended nothing is drawn: black everywhere.
    const RgbImage ended = read_png_rgb(dir.file("shot_012345.png"));
    EXPECT_EQ(ended.at(80, 60), BLACK);
}

TEST_F(RenderTool, AHeavyDocumentStillRendersInBoundedTime) {
    // Sixteen objects of a million instances each would be millions of draw
    // calls (a minute and more on Mesa); the frame's budget keeps it short.
    // The first instances are drawn: the red quad is there.
    const std::vector<uint8_t> bytes = test_package({
        {PACKAGE_DEMO_ENTRY, test_compress(test_bytes(test_heavy_document(16)))},
        {"quad.mdl", test_quad_model()},
    });
    const std::filesystem::path heavy = dir.file("heavy.dpk");
    std::ofstream(heavy, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::string output;
    const std::string prefix = dir.file("heavy").string();
    ASSERT_EQ(run_command("timeout 30 " + std::string(TAV_TAVTOOL_PATH) + " render '" + heavy.string() +
                              "' --time 0 --size 160x90 --fixed --out '" + prefix + "'",
                          &output, true),
              0)
        << output;
    const RgbImage image = read_png_rgb(dir.file("heavy_000000.png"));
    ASSERT_EQ(image.width, 160);
    EXPECT_EQ(image.at(80, 45), RED);
    EXPECT_EQ(image.at(2, 2), BLUE);
}

TEST_F(RenderTool, TerminationSignalsEndTheRun) {
    // A long render (thousands of frames) stopped by SIGTERM or Ctrl-C once it
    // is drawing ends at once, killed by that signal.
    std::string times = "0";
    for (int t = 1; t < 4000; ++t) times += "," + std::to_string(t % 200);
    for (const char* signal_name : {"TERM", "INT"}) {
        const std::string prefix = dir.file(std::string("long_") + signal_name).string();
        // A shell starts background commands with Ctrl-C ignored; env puts it back.
        const std::string script = "env --default-signal=INT " + std::string(TAV_TAVTOOL_PATH) + " render '" + package.string() + "' --time " +
                                   times + " --size 320x240 --out '" + prefix + "' >/dev/null 2>&1 &\n"
                                   "pid=$!\n"
                                   "i=0; until ls '" + prefix + "'_* >/dev/null 2>&1; do\n"
                                   "  i=$((i+1)); [ $i -gt 600 ] && break; sleep 0.05; done\n"
                                   "kill -" + signal_name + " $pid\n"
                                   "i=0; while kill -0 $pid 2>/dev/null; do\n"
                                   "  i=$((i+1)); [ $i -gt 100 ] && { kill -9 $pid; echo still running; }; sleep 0.05; done\n"
                                   "wait $pid; echo status $?\n";
        std::ofstream(dir.file("signal.sh")) << script;
        std::string output;
        run_command("sh '" + dir.file("signal.sh").string() + "'", &output, true);
        const int expected = 128 + (std::string(signal_name) == "TERM" ? 15 : 2);
        EXPECT_EQ(output, "status " + std::to_string(expected) + "\n") << signal_name;
    }
}

TEST_F(RenderTool, WithoutFramebufferObjectsThePictureIsTheSame) {
    std::string output;
    const std::string with = dir.file("with").string(), without = dir.file("without").string();
    ASSERT_EQ(render("--time 100 --size 200x150 --out '" + with + "'", &output), 0) << output;
    ASSERT_EQ(render("--time 100 --size 200x150 --no-fbo --no-vbo --no-npot --out '" + without + "'",
                     &output),
              0)
        << output;
    const RgbImage a = read_png_rgb(dir.file("with_000100.png"));
    const RgbImage b = read_png_rgb(dir.file("without_000100.png"));
    ASSERT_EQ(a.rgb.size(), b.rgb.size());
    ASSERT_FALSE(a.rgb.empty());
    size_t differing = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i)
        if (std::abs(int(a.rgb[i]) - int(b.rgb[i])) > 1) ++differing;
    EXPECT_EQ(differing, 0u);
}

TEST_F(RenderTool, ShadersAndFixedFunctionGiveTheSamePicture) {
    std::string output;
    const std::string fixed = dir.file("fixed").string(), shaders = dir.file("shaders").string();
    ASSERT_EQ(render("--time 100 --size 200x150 --fixed --out '" + fixed + "'", &output), 0) << output;
    ASSERT_EQ(render("--time 100 --size 200x150 --shaders --out '" + shaders + "'", &output), 0) << output;
    const RgbImage a = read_png_rgb(dir.file("fixed_000100.png"));
    const RgbImage b = read_png_rgb(dir.file("shaders_000100.png"));
    ASSERT_EQ(a.rgb.size(), b.rgb.size());
    ASSERT_FALSE(a.rgb.empty());
    size_t differing = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i)
        if (std::abs(int(a.rgb[i]) - int(b.rgb[i])) > 2) ++differing;
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(b.at(100, 75), RED);
}

TEST_F(RenderTool, LoadingDocumentAndDefaultSize) {
    std::string output;
    const std::string prefix = dir.file("load").string();
    ASSERT_EQ(render("--doc loading --time 0,100 --out '" + prefix + "'", &output), 0) << output;
    const RgbImage image = read_png_rgb(dir.file("load_000100.png"));
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 360);
    EXPECT_EQ(image.at(320, 180), RED);
    EXPECT_EQ(image.at(10, 10), BLUE);
}

TEST_F(RenderTool, FaultyInvocationsFailWithAMessage) {
    const std::string out = " --out '" + dir.file("x").string() + "'";
    struct Case {
        std::string args;
        const char* message;
    };
    for (const Case& c : {Case{"--time 10 --size 640" + out, "--size"}, Case{"--time 10 --size 0x10" + out, "--size"},
                          Case{"--time 10 --size 10x99999" + out, "--size"}, Case{"--time ten" + out, "time"},
                          Case{"--time 10 --fixed --shaders" + out, "excludes"},
                          Case{"--time 10 --units 9" + out, "units"}, Case{"--time 10", "--out"}}) {
        std::string output;
        EXPECT_NE(render(c.args, &output), 0) << c.args;
        EXPECT_NE(output.find(c.message), std::string::npos) << c.args << "\n" << output;
    }
    std::string output;
    EXPECT_NE(run_command(std::string(TAV_TAVTOOL_PATH) + " render '" + dir.file("absent.dpk").string() +
                              "' --time 10" + out,
                          &output, true),
              0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("x_000010.png")));
}

}  // namespace
