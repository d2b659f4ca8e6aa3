// The showcase demo in demos/showcase/: packed by scripts/pack-showcase with
// the real tools, it checks clean as a folder and as a package; its documents
// hold every capability the showcase is meant to show (the README's list);
// every clip starts on a beat of its 125-BPM music, which lasts exactly as
// long as the demo; and drawn with `tavtool render`, every part shows a
// picture of its own and the demo ends after its last bar.
// Depends on scripts/pack-showcase (tavtool model, font, pack; musicgen;
// oggenc), tavtool (check, extract, inspect, render), stb_image, stb_vorbis
// and the test support helpers (packed_demo, temp_dir).
#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_vorbis.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "packed_demo.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned BEAT = 48;    // hundredths at 125 beats a minute
constexpr unsigned LENGTH = 15360;   // 80 bars of 192 hundredths: 153.6 s

class Showcase : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new TempDir;
        package = new fs::path(dir->file("showcase.dpk"));
        // The folder form is checked on a copy that holds the glyphs, which
        // the source tree does not.
        folder = new fs::path(dir->file("showcase"));
        fs::copy(fs::path(TAV_SOURCE_DIR) / "demos" / "showcase", *folder, fs::copy_options::recursive);
        std::string messages;
        packed = pack_with_script("pack-showcase", *package, &messages, *folder) == 0;
        pack_messages = new std::string(messages);
    }
    static void TearDownTestSuite() {
        delete pack_messages;
        delete package;
        delete folder;
        delete dir;
    }
    void SetUp() override { ASSERT_TRUE(packed) << *pack_messages; }
    static std::string document(const std::string& entry) {
        std::string text;
        EXPECT_EQ(run_command(tavtool_command("extract --inflate " + quoted(*package) + " " + entry), &text), 0);
        return text;
    }
    static TempDir* dir;
    static fs::path* package;
    static fs::path* folder;
    static bool packed;
    static std::string* pack_messages;
};

TempDir* Showcase::dir = nullptr;
fs::path* Showcase::package = nullptr;
fs::path* Showcase::folder = nullptr;
bool Showcase::packed = false;
std::string* Showcase::pack_messages = nullptr;

// The values of one attribute over every element of a name whose tag also
// holds `also` (a pattern), e.g. every Effect2D's type, or the function of
// every texture2 slot in use.
std::set<int> values_of(const std::string& text, const std::string& element, const std::string& attribute,
                        const std::string& also = "") {
    std::set<int> found;
    const std::regex pattern("<" + element + "\\b(?=[^>]*" + also + ")[^>]*?\\b" + attribute + "=\"(-?[0-9]+)\"");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
        found.insert(std::stoi((*it)[1]));
    return found;
}

std::set<int> range(int first, int last) {
    std::set<int> out;
    for (int i = first; i <= last; ++i) out.insert(i);
    return out;
}

bool contains_all(const std::set<int>& have, const std::set<int>& want) {
    for (int w : want)
        if (!have.count(w)) return false;
    return true;
}

void expect_every_capability(const std::string& demo, const std::string& loading) {
    std::set<int> operators = range(101, 104);
    operators.merge(range(201, 210));
    operators.insert(255);
    struct Want {
        const char* element;
        const char* attribute;
        std::set<int> values;
        const char* also = "";
    };
    const char* in_use = "value=\"[1-9]";
    const Want wants[] = {
        {"Layer", "type", range(0, 5)},
        {"ProceduralTexture", "type", operators},
        {"Genmesh", "type", range(0, 4)},
        {"Effect2D", "type", range(0, 4)},
        {"segment", "type", range(0, 5)},
        {"Variable", "loop_type", range(0, 2)},
        {"blend_function", "value", range(0, 4)},
        {"wireframe", "value", range(0, 1)},
        {"enable_glsl", "value", range(0, 1)},
        {"texture1", "function", range(0, 3), in_use},
        {"texture2", "function", range(0, 5), in_use},
        {"texture1", "cgenmode", range(0, 2), in_use},
        {"fogtype", "value", range(0, 2)},
        {"billboard", "value", range(0, 1)},
        {"grid", "type", {0}},
        {"array", "type", {1}},
        {"wave", "type", {2}},
        {"scatter", "type", {3}},
        {"centroid", "type", {4}},
        {"clip", "type", range(0, 5)},
    };
    for (const Want& w : wants) {
        const std::set<int> have = values_of(demo, w.element, w.attribute, w.also);
        EXPECT_TRUE(contains_all(have, w.values)) << w.element << " " << w.attribute;
    }
    EXPECT_TRUE(std::regex_search(demo, std::regex("<texture3 value=\"[1-9]")));
    EXPECT_TRUE(std::regex_search(demo, std::regex("rotation=\"1\""))) << "a texture turning with the camera";
    EXPECT_TRUE(std::regex_search(demo, std::regex("<fov type=\"ortographic\"")));
    EXPECT_TRUE(std::regex_search(demo, std::regex("<fov type=\"dynamic\"")));
    EXPECT_TRUE(std::regex_search(demo, std::regex("<visibility value=\"[1-9]")));
    EXPECT_TRUE(std::regex_search(demo, std::regex("<time_shift value=\"[1-9]")));
    EXPECT_TRUE(std::regex_search(demo + loading, std::regex("<Effect2D [^>]*bpp=\"8\"")));
}

// The music is the showcase's own piece at 125 beats a minute: every clip of
// every track starts on a beat, the demo lasts its 80 bars, and so does the music.
void expect_cut_to_the_music(const fs::path& package) {
    const Inspected demo = inspect(package, "demo");
    ASSERT_EQ(demo.status, 0) << demo.text;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(demo.text, m, std::regex(R"(music: showcase\.ogg \(offset ([0-9]+) ms\))")))
        << demo.text;
    const unsigned offset = unsigned(std::stoul(m[1])) / 10;
    unsigned clips = 0;
    for (const auto& [track, starts] : demo.clip_starts)
        for (unsigned start : starts) {
            EXPECT_EQ((start - offset) % BEAT, 0u) << "track " << track << ", clip at " << start;
            ++clips;
        }
    EXPECT_GE(clips, 40u);
    EXPECT_EQ(demo.length, LENGTH) << demo.text;
    EXPECT_GE(demo.records.count("fonts") ? demo.records.at("fonts") : 0u, 2u) << demo.text;

    const fs::path music = package.parent_path() / "showcase.ogg";
    int error = 0;
    stb_vorbis* ogg = stb_vorbis_open_filename(music.c_str(), &error, nullptr);
    ASSERT_NE(ogg, nullptr) << music << ": stb_vorbis error " << error;
    const stb_vorbis_info info = stb_vorbis_get_info(ogg);
    const double seconds = stb_vorbis_stream_length_in_seconds(ogg);
    stb_vorbis_close(ogg);
    EXPECT_EQ(info.sample_rate, 44100u);
    EXPECT_EQ(info.channels, 2);
    EXPECT_NEAR(seconds, LENGTH / 100.0, 0.01);

    const Inspected loading = inspect(package, "loading");
    ASSERT_EQ(loading.status, 0) << loading.text;
    EXPECT_GE(loading.length, 100u) << "the loading screen covers the whole progress";
}

// Each TEST runs in a process of its own and packs the showcase again, so the
// document checks share one.
TEST_F(Showcase, ChecksCleanShowsEveryCapabilityAndCutsToItsMusic) {
    for (const fs::path& target : {*folder, *package}) {
        std::string out;
        EXPECT_EQ(run_command(tavtool_command("check --werror " + quoted(target)), &out, true), 0) << target << "\n" << out;
        EXPECT_EQ(out, "0 errors, 0 warnings\n") << target;
    }
    expect_every_capability(document("demo.xmlz"), document("loading.xmlz"));
    expect_cut_to_the_music(*package);
}

struct Frame {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    double mean_difference(const Frame& other) const {
        double sum = 0;
        for (size_t i = 0; i < rgb.size() && i < other.rgb.size(); ++i) sum += std::abs(int(rgb[i]) - int(other.rgb[i]));
        return rgb.empty() ? 0 : sum / rgb.size();
    }
    // The spread of brightness: a blank (one-colour) frame has none.
    double spread() const {
        double sum = 0, squares = 0;
        const size_t n = rgb.size() / 3;
        for (size_t i = 0; i < n; ++i) {
            const double v = (rgb[3 * i] + rgb[3 * i + 1] + rgb[3 * i + 2]) / 3.0;
            sum += v;
            squares += v * v;
        }
        const double mean = sum / n;
        return std::sqrt(std::max(0.0, squares / n - mean * mean));
    }
};

Frame read_frame(const fs::path& path) {
    Frame frame;
    int channels = 0;
    uint8_t* data = stbi_load(path.c_str(), &frame.width, &frame.height, &channels, 3);
    if (data) {
        frame.rgb.assign(data, data + size_t(frame.width) * frame.height * 3);
        stbi_image_free(data);
    }
    return frame;
}

// One frame in the middle of each part, drawn small: each has a picture, each
// differs from the part before it, and after the last bar the demo has ended.
TEST_F(Showcase, EveryPartShowsItsOwnPictureAndTheDemoEnds) {
    const std::vector<unsigned> parts = {1300, 2300, 3500, 5000, 6800, 8500, 9900, 11100, 12900, 14500};
    std::string times;
    for (unsigned t : parts) times += std::to_string(t) + ",";
    times += std::to_string(LENGTH) + "," + std::to_string(LENGTH + 1);
    const fs::path prefix = dir->file("part");
    std::string out;
    ASSERT_EQ(run_command(tavtool_command("render " + quoted(*package) + " --time " + times + " --size 160x90 --out " +
                                          quoted(prefix)),
                          &out, true),
              0)
        << out;
    EXPECT_NE(out.find("time 15360, "), std::string::npos) << out;
    EXPECT_EQ(out.find("time 15360, 0 tracks"), std::string::npos) << "the last bar is still drawn\n" << out;
    EXPECT_NE(out.find("time 15361, 0 tracks drawn (the demo has ended)"), std::string::npos) << out;

    auto frame_at = [&](unsigned t) {
        char name[32];
        std::snprintf(name, sizeof name, "part_%06u.png", t);
        return read_frame(dir->file(name));
    };
    Frame previous;
    for (unsigned t : parts) {
        const Frame frame = frame_at(t);
        ASSERT_EQ(frame.width, 160) << t;
        EXPECT_GT(frame.spread(), 15.0) << "a picture, not a blank frame, at " << t;
        if (!previous.rgb.empty()) {
            EXPECT_GT(frame.mean_difference(previous), 12.0) << "a part of its own at " << t;
        }
        previous = frame;
    }
    EXPECT_LT(frame_at(LENGTH).spread(), 2.0) << "faded to black at the end";
}

}  // namespace
