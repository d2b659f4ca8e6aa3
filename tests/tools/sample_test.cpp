// The sample demo in content/: packed by scripts/pack-sample with the real
// tools, both documents load with every kind of record the sample is meant to
// show, every entry they name is in the package, and both timelines have a length.
// Depends on scripts/pack-sample, tavtool (model, font, pack, list, extract,
// inspect), musicgen and the test support helpers (packed_demo, temp_dir).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "packed_demo.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string tool(const std::string& args) { return tavtool_command(args); }

// Packs content/ into a package in `dir` with scripts/pack-sample itself:
// models converted, the font made, notes left out, the music beside it.
fs::path pack_sample(const TempDir& dir) {
    const fs::path package = dir.file("sample.dpk");
    std::string messages;
    EXPECT_EQ(pack_with_script("pack-sample", package, &messages), 0) << messages;
    return package;
}

class Sample : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new TempDir;
        package = new fs::path(pack_sample(*dir));
    }
    static void TearDownTestSuite() {
        delete package;
        delete dir;
    }
    static TempDir* dir;
    static fs::path* package;
};

TempDir* Sample::dir = nullptr;
fs::path* Sample::package = nullptr;

TEST_F(Sample, PackageHoldsBothDocumentsAndConvertedModels) {
    std::string listing;
    ASSERT_EQ(run_command(tool("list " + quoted(*package)), &listing, true), 0) << listing;
    for (const char* entry : {"demo.xmlz", "loading.xmlz", "cube.mdl", "sphere.mdl", "dejavu_bold_00.mdl",
                              "dejavu_bold_00.png", "dejavu_bold_85.png", "flare.png", "sky_xp.png", "sky_zn.png"})
        EXPECT_NE(listing.find(std::string(entry) + " "), std::string::npos) << entry << "\n" << listing;
    EXPECT_EQ(listing.find(".md "), std::string::npos) << "notes are not packed\n" << listing;
    EXPECT_EQ(listing.find(".obj "), std::string::npos) << "models are converted\n" << listing;
}

// The documents hold the Font made at pack time (pasted from tavtool font's
// fragment): every file they name must be in the package.
TEST_F(Sample, EveryEntryTheDocumentsNameIsPacked) {
    std::string listing;
    ASSERT_EQ(run_command(tool("list " + quoted(*package)), &listing, true), 0) << listing;
    const std::regex named(R"re((filename|xp|xn|yp|yn|zp|zn)="([^"]+)")re");
    for (const char* document : {"demo.xmlz", "loading.xmlz"}) {
        std::string text;
        ASSERT_EQ(run_command(tool("extract --inflate " + quoted(*package) + " " + document), &text), 0);
        unsigned names = 0;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), named); it != std::sregex_iterator(); ++it) {
            const std::string entry = (*it)[2];
            EXPECT_NE(listing.find("\n" + entry + " "), std::string::npos) << document << " names " << entry;
            ++names;
        }
        EXPECT_GE(names, 86u) << document << ": the font's images and models at least";
    }
}

TEST_F(Sample, DemoLoadsEveryKindOfRecord) {
    const Inspected demo = inspect(*package, "demo");
    ASSERT_EQ(demo.status, 0) << demo.text;
    // At least this many of each kind: what the sample sets out to show.
    const std::map<std::string, unsigned> at_least = {
        {"variables", 10}, {"lights", 2}, {"models", 6}, {"scenes", 3}, {"fonts", 1}, {"materials", 8},
        {"layers", 2}, {"procedural_textures", 3}, {"bitmaps", 1}, {"cubemaps", 1}, {"effects2d", 1},
        {"genmeshes", 3}, {"texture_refs", 4},
    };
    for (const auto& [kind, minimum] : at_least) {
        ASSERT_TRUE(demo.records.count(kind)) << kind << " missing from\n" << demo.text;
        EXPECT_GE(demo.records.at(kind), minimum) << kind << "\n" << demo.text;
    }
    EXPECT_GE(demo.clip_kinds.size(), 2u) << demo.text;
    ASSERT_TRUE(demo.clip_kinds.count(1)) << "track 1 must have clips\n" << demo.text;

    std::vector<std::string> kinds;
    for (const auto& [track, list] : demo.clip_kinds) kinds.insert(kinds.end(), list.begin(), list.end());
    for (const char* kind : {"screen", "texture", "cubemap"})
        EXPECT_NE(std::find(kinds.begin(), kinds.end(), kind), kinds.end()) << kind << "\n" << demo.text;

    // A short show that ends by itself: well inside the 720-second timeline.
    EXPECT_GT(demo.length, 0u) << demo.text;
    EXPECT_LE(demo.length, 6000u) << demo.text;
}

TEST_F(Sample, LoadingScreenCoversTheWholeProgress) {
    Inspected loading = inspect(*package, "loading");
    ASSERT_EQ(loading.status, 0) << loading.text;
    EXPECT_GE(loading.records["scenes"], 1u) << loading.text;
    ASSERT_TRUE(loading.clip_kinds.count(1)) << loading.text;
    // Progress runs 0..100: the clips must reach time 100.
    EXPECT_GE(loading.length, 100u) << loading.text;
}

// The sample names its music, which tools/musicgen writes at 120 beats a
// minute in 4/4: every clip of the main track must start on a bar line.
TEST_F(Sample, PartsChangeOnBarsOfTheMusic) {
    constexpr unsigned BAR_MS = 2000;
    const Inspected demo = inspect(*package, "demo");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(demo.text, m, std::regex(R"(music: sample\.ogg \(offset ([0-9]+) ms\))")))
        << demo.text;
    const unsigned offset_ms = unsigned(std::stoul(m[1]));
    const std::string& text = demo.text;
    const size_t track = text.find("  track 3:");
    ASSERT_NE(track, std::string::npos) << text;
    const std::string clips = text.substr(track, text.find("  track 4:") - track);
    const std::regex start(R"(start ([0-9]+),)");
    unsigned parts = 0;
    for (auto it = std::sregex_iterator(clips.begin(), clips.end(), start); it != std::sregex_iterator(); ++it) {
        const unsigned start_ms = unsigned(std::stoul((*it)[1])) * 10;
        EXPECT_GE(start_ms, offset_ms);
        EXPECT_EQ((start_ms - offset_ms) % BAR_MS, 0u) << "part at " << start_ms << " ms";
        ++parts;
    }
    EXPECT_GE(parts, 4u) << clips;
}

}  // namespace
