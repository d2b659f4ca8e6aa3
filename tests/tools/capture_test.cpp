// `tavtool capture`: a 2-second package whose clear colour follows the demo
// time, with 1 s of music starting at 0.5 s. A range of it becomes an MP4
// with as many frames as the range holds and sound of the range's length, or
// PNG frames equal to `tavtool render` at the same times and a WAV that is
// the music shifted by its offset; equal input gives equal output; a later
// start shows what a capture from the start shows; faulty or interrupted runs
// fail with a message and leave nothing under the output's name.
// Depends on: tests/support (package_builder, temp_dir, music_fixture,
// document_text, rgb),
// the tavtool binary, ffmpeg and ffprobe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "document_text.h"
#include "music_fixture.h"
#include "package_builder.h"
#include "rgb.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t WAV_HEADER = 44;
constexpr size_t FRAME_BYTES = 4;
constexpr size_t RATE = 44100;

// Track 1 shows an empty scene for 2 s on a clear colour whose red rises
// linearly from 0 at time 0 to 1 at 2 s (Variable 1, through the Light).
std::string demo_document(const std::string& music = "tune.ogg") {
    return "<Demo enable_texture_combiners=\"1\" title=\"capture test\"><Data>"
           "<Variable name=\"ramp\" type=\"0\" loop_type=\"0\" loop_begin=\"0\" loop_end=\"0\">"
           "<segment type=\"1\" length=\"100000\"><p>0.005</p><p>0</p></segment></Variable>"
           "<Light name=\"sky\"><a>" + test_v("static", 0) + test_v("static", 0) + test_v("static", 0) +
           "</a><d><v type=\"dynamic\" value=\"1\"/>" + test_v("static", 0.25f) + test_v("static", 0.5f) + "</d><p>" +
           test_v("static", 0) + test_v("static", 0) + test_v("static", 0) + "</p></Light>"
           "<Scene name=\"empty\"/><Track1><c id=\"1\" space_before=\"0\" length=\"200\" offset=\"0\" type=\"0\""
           " rtex=\"0\" clearcolor=\"1\" clearcolorbuffer=\"1\" clearzbuffer=\"1\" allowfreemove=\"0\">" +
           test_ortho_camera() + "</c></Track1></Data><Music file=\"" + music + "\" offset=\"500\"/></Demo>";
}

std::string loading_document() { return "<Loading title=\"loading\"><Data></Data></Loading>"; }

std::vector<uint8_t> rgb_of_png(const fs::path& path) { return read_png_rgb(path).rgb; }

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

void write_package(const fs::path& path, const std::string& demo) {
    const std::vector<uint8_t> bytes = test_package({
        {PACKAGE_DEMO_ENTRY, test_compress(test_bytes(demo))},
        {PACKAGE_LOADING_ENTRY, test_compress(test_bytes(loading_document()))},
    });
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

class CaptureTool : public ::testing::Test {
protected:
    TempDir dir;
    fs::path package = dir.file("test.dpk");
    std::vector<uint8_t> music;   // the test music decoded

    void SetUp() override {
        write_package(package, demo_document());
        // The player finds the music in music/ too.
        fs::create_directory(dir.file("music"));
        ASSERT_TRUE(make_test_music(dir.file("music") / "tune.ogg", 1.0));
        music = decode_music(dir.file("music") / "tune.ogg");
    }

    int capture(const std::string& args, std::string* output, const std::string& env = "") {
        return run_command(env + std::string(TAV_TAVTOOL_PATH) + " capture '" + package.string() + "' " + args,
                           output, true);
    }

    std::string probe(const fs::path& file, const std::string& query) {
        std::string output;
        run_command("ffprobe -v error " + query + " -of default=nokey=1:noprint_wrappers=1 '" + file.string() + "'",
                    &output);
        return output;
    }
};

// 0.25 s .. 0.75 s at 20 fps: ten frames; the music starts 0.25 s in.
TEST_F(CaptureTool, PngFramesMatchRenderAndTheWavIsTheMusicAtItsOffset) {
    std::string output;
    const fs::path out = dir.file("frames");
    ASSERT_EQ(capture("'" + out.string() + "/' --from 0.25 --to 0.75 --fps 20 --size 160x90", &output), 0) << output;

    std::set<std::string> expected = {"audio.wav"};
    for (int k = 0; k < 10; ++k) expected.insert("frame_00000" + std::to_string(k) + ".png");
    EXPECT_EQ(names_in(out), expected);

    // Frame k is demo time 25 + 5k hundredths: frames 0 and 5 against render.
    const std::string prefix = dir.file("shot").string();
    ASSERT_EQ(run_command(std::string(TAV_TAVTOOL_PATH) + " render '" + package.string() +
                              "' --time 25,50 --size 160x90 --out '" + prefix + "'",
                          &output, true),
              0)
        << output;
    const std::vector<uint8_t> first = rgb_of_png(out / "frame_000000.png");
    ASSERT_EQ(first.size(), 160u * 90 * 3);
    EXPECT_EQ(first, rgb_of_png(dir.file("shot_000025.png")));
    EXPECT_EQ(rgb_of_png(out / "frame_000005.png"), rgb_of_png(dir.file("shot_000050.png")));
    EXPECT_NE(first, rgb_of_png(out / "frame_000005.png"));   // the colour moves

    // 0.5 s of sound: 0.25 s of silence, then the music's first 0.25 s.
    const std::vector<uint8_t> wav = read_bytes(out / "audio.wav");
    const size_t quarter = RATE / 4 * FRAME_BYTES;
    ASSERT_EQ(wav.size(), WAV_HEADER + 2 * quarter);
    EXPECT_TRUE(std::all_of(wav.begin() + WAV_HEADER, wav.begin() + WAV_HEADER + quarter,
                            [](uint8_t b) { return b == 0; }));
    ASSERT_GE(music.size(), quarter);
    EXPECT_TRUE(std::equal(music.begin(), music.begin() + quarter, wav.begin() + WAV_HEADER + quarter));
}

TEST_F(CaptureTool, VideoHoldsTheRangesFramesAndSoundAndIsTheSameTwice) {
    std::string output;
    const fs::path a = dir.file("a.mp4"), b = dir.file("b.mp4");
    const std::string args = " --from 1 --to 1.5 --fps 30 --size 160x90";
    ASSERT_EQ(capture("'" + a.string() + "'" + args, &output), 0) << output;
    ASSERT_EQ(capture("'" + b.string() + "'" + args, &output), 0) << output;

    EXPECT_EQ(probe(a, "-select_streams v:0 -show_entries stream=codec_name,width,height"), "h264\n160\n90\n");
    EXPECT_EQ(probe(a, "-count_frames -select_streams v:0 -show_entries stream=nb_read_frames"), "15\n");
    EXPECT_EQ(probe(a, "-select_streams a:0 -show_entries stream=codec_name,sample_rate"), "aac\n44100\n");
    const double seconds = std::atof(probe(a, "-select_streams a:0 -show_entries stream=duration").c_str());
    EXPECT_NEAR(seconds, 0.5, 0.03);
    EXPECT_EQ(read_bytes(a), read_bytes(b));
    EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"a.mp4", "b.mp4", "music", "test.dpk"}));
}

TEST_F(CaptureTool, TwoPngCapturesAreIdentical) {
    std::string output;
    ASSERT_EQ(capture("'" + dir.file("one").string() + "/' --fps 10 --size 64x36 --no-music", &output), 0) << output;
    // A --to past the end is cut to it.
    ASSERT_EQ(capture("'" + dir.file("two").string() + "/' --fps 10 --size 64x36 --no-music --to 9", &output), 0)
        << output;
    EXPECT_NE(output.find("the demo ends at 2.01 s"), std::string::npos) << output;
    // The whole demo: its clip ends after time 200, so frames 0 .. 2.0 s at 10 fps, no sound.
    const std::set<std::string> names = names_in(dir.file("one"));
    ASSERT_EQ(names.size(), 21u);
    EXPECT_EQ(names, names_in(dir.file("two")));
    for (const std::string& name : names)
        EXPECT_EQ(read_bytes(dir.file("one") / name), read_bytes(dir.file("two") / name)) << name;
}

TEST_F(CaptureTool, FaultsFailWithAMessageAndLeaveNothingBehind) {
    struct Case {
        std::string args;
        std::string env;
        const char* message;
    };
    const std::string video = "'" + dir.file("out.mp4").string() + "'";
    for (const Case& c : {
             Case{video, "PATH=/nonexistent ", "ffmpeg is not installed"},
             Case{"'" + dir.file("absent/out.mp4").string() + "'", "", "cannot write to"},
             Case{"'" + dir.file("absent/frames").string() + "/'", "", "cannot write to"},
             Case{video + " --from 2.01", "", "is not before the demo's end at 2.01 s"},
             Case{video + " --from 1 --to 0.5", "", "is not after --from"},
             Case{video + " --from=-1", "", "may not be negative"},
             Case{video + " --to 1O", "", "--to must be seconds"},
             Case{video + " --size 161x90", "", "even sides"},
         }) {
        std::string output;
        EXPECT_NE(capture(c.args, &output, c.env), 0) << c.args;
        EXPECT_NE(output.find(c.message), std::string::npos) << c.args << "\n" << output;
        EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"music", "test.dpk"})) << c.args;
    }
}

// ffmpeg gets the names as arguments, never through a shell; when it fails,
// the capture fails and leaves nothing.
TEST_F(CaptureTool, OutputNamesAreNeverCommandsAndAFailingEncoderIsAnError) {
    std::string output;
    const std::string odd = "a;touch pwned;$(touch pwned2).mp4";
    ASSERT_EQ(capture("'" + dir.file(odd).string() + "' --to 0.1 --size 64x36", &output), 0) << output;
    EXPECT_EQ(names_in(dir.path), (std::set<std::string>{odd, "music", "test.dpk"}));

    fs::create_directory(dir.file("bin"));
    std::ofstream(dir.file("bin") / "ffmpeg") << "#!/bin/sh\necho ffmpeg refuses >&2\nexit 1\n";
    fs::permissions(dir.file("bin") / "ffmpeg", fs::perms::owner_all);
    EXPECT_NE(capture("'" + dir.file("out.mp4").string() + "' --to 1 --size 64x36", &output,
                      "PATH='" + dir.file("bin").string() + ":/usr/bin:/bin' "),
              0);
    EXPECT_NE(output.find("ffmpeg refuses"), std::string::npos) << output;
    EXPECT_NE(output.find("tavtool capture: ffmpeg"), std::string::npos) << output;
    EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"bin", odd, "music", "test.dpk"}));
}

// The music is refused as the player refuses it: a name leaving the demo's
// folder gives a note and silence, even where such a file exists.
TEST_F(CaptureTool, MusicOutsideTheDemosFolderIsRefused) {
    fs::create_directory(dir.file("demo"));
    fs::copy_file(dir.file("music") / "tune.ogg", dir.file("tune.ogg"));
    package = dir.file("demo") / "test.dpk";
    write_package(package, demo_document("../tune.ogg"));
    std::string output;
    const fs::path out = dir.file("frames");
    ASSERT_EQ(capture("'" + out.string() + "/' --from 0.5 --to 1 --fps 10 --size 32x18", &output), 0) << output;
    EXPECT_NE(output.find("music file ../tune.ogg is outside the demo's folder"), std::string::npos) << output;
    const std::vector<uint8_t> wav = read_bytes(out / "audio.wav");
    ASSERT_EQ(wav.size(), WAV_HEADER + RATE / 2 * FRAME_BYTES);
    EXPECT_TRUE(std::all_of(wav.begin() + WAV_HEADER, wav.end(), [](uint8_t b) { return b == 0; }));
}

// Spreading dots grow at every new whole value of their clock (one a
// hundredth here), so a frame shows how many frames came before it.
std::string spreading_document() {
    std::string values;
    for (float value : {0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f}) values += test_v("static", value);
    return "<Demo enable_texture_combiners=\"1\" title=\"spread\"><Data>"
           "<Variable name=\"clock\" type=\"0\" loop_type=\"0\" loop_begin=\"0\" loop_end=\"0\">"
           "<segment type=\"1\" length=\"100000\"><p>1</p><p>0</p></segment></Variable>"
           "<Effect2D name=\"dots\" type=\"2\" resolution=\"64x64\" bpp=\"24\" texture_format=\"0\""
           " texture_filter=\"0\"><p>1</p></Effect2D><TETexture type=\"2\" id=\"1\"/>"
           "<Model filename=\"quad.mdl\"/>" +
           test_flat_material("shown", 1, 1, 1,
                              "<texture1 value=\"1\" wrapmode=\"1\" cgenmode=\"0\" rotation=\"0\" function=\"2\"/>") +
           "<Scene name=\"s\"><o name=\"q\" type=\"0\" object=\"1\" material=\"1\" font=\"0\" text=\"\">" +
           values + "<vis value=\"0\"/><shift value=\"0\"/><bb value=\"0\"/></o></Scene>"
           "<Track1><c id=\"1\" space_before=\"0\" length=\"200\" offset=\"0\" type=\"0\" rtex=\"0\""
           " clearcolor=\"0\" clearcolorbuffer=\"1\" clearzbuffer=\"1\" allowfreemove=\"0\">" +
           test_ortho_camera() + "</c></Track1></Data></Demo>";
}

// A capture that starts later first draws the frames before it: its frames
// are those of a capture from the start, which a lone frame is not.
TEST_F(CaptureTool, ALaterStartShowsWhatTheWholeCaptureShows) {
    std::string output;
    const fs::path model = dir.file("quad.mdl");
    ASSERT_EQ(run_command(std::string(TAV_TAVTOOL_PATH) + " model '" + TAV_SOURCE_DIR + "/content/quad.obj' '" +
                              model.string() + "'",
                          &output, true),
              0)
        << output;
    const std::vector<uint8_t> bytes = test_package({
        {PACKAGE_DEMO_ENTRY, test_compress(test_bytes(spreading_document()))},
        {PACKAGE_LOADING_ENTRY, test_compress(test_bytes(loading_document()))},
        {"quad.mdl", read_bytes(model)},
    });
    std::ofstream(package, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());

    const std::string size = " --fps 10 --size 64x64 --no-music";
    ASSERT_EQ(capture("'" + dir.file("whole").string() + "/' --to 1" + size, &output), 0) << output;
    ASSERT_EQ(capture("'" + dir.file("late").string() + "/' --from 0.5 --to 1" + size, &output), 0) << output;
    ASSERT_EQ(run_command(std::string(TAV_TAVTOOL_PATH) + " render '" + package.string() +
                              "' --time 50 --size 64x64 --out '" + dir.file("alone").string() + "'",
                          &output, true),
              0)
        << output;
    const std::vector<uint8_t> whole = rgb_of_png(dir.file("whole") / "frame_000005.png");
    ASSERT_EQ(whole.size(), 64u * 64 * 3);
    EXPECT_NE(whole, rgb_of_png(dir.file("alone_000050.png")));   // the history shows
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(rgb_of_png(dir.file("late") / ("frame_00000" + std::to_string(k) + ".png")),
                  rgb_of_png(dir.file("whole") / ("frame_00000" + std::to_string(k + 5) + ".png")))
            << k;
}

// Stopped half-way, a capture removes what it had written.
TEST_F(CaptureTool, InterruptedCaptureLeavesNothingBehind) {
    std::string output;
    const std::string command = "cd '" + dir.path.string() + "' && (" + TAV_TAVTOOL_PATH +
                                " capture test.dpk out.mp4 --fps 240 --size 1280x720 & pid=$!;"
                                " for i in $(seq 100); do ls -A | grep -q partial && break; sleep 0.1; done;"
                                " sleep 0.5; kill -TERM $pid; wait $pid; echo status $?)";
    ASSERT_EQ(run_command(command, &output, true), 0) << output;
    EXPECT_NE(output.find("interrupted"), std::string::npos) << output;
    EXPECT_EQ(output.find("status 0"), std::string::npos) << output;
    EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"music", "test.dpk"}));
}

}  // namespace
