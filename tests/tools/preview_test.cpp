// `tavtool preview` in a real window on a display of its own, driven with
// xdotool: a content folder (a document, an OBJ model, a piece of music) is
// played; pause holds the picture, a seek shows what `tavtool render` draws at
// that time, Page Up/Down and the loop move the time; saving the document
// reloads it (a new colour shows up, time and pause kept), a broken document
// or model keeps the last picture and shows the error, and the fix recovers;
// many reloads do not make the process grow. Pictures come from the preview's
// snapshot hook (SIGUSR1 writes the demo's frame and the overlay's lines).
// Sound goes to SDL's disk audio driver.
// Depends on the tavtool binary, xdotool, tests/support (preview_window,
// music_fixture, document_text, rgb: render's PNGs read back).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "document_text.h"
#include "music_fixture.h"
#include "preview_window.h"
#include "sanitizers.h"

namespace {

namespace fs = std::filesystem;

constexpr int WIDTH = 320;
constexpr int HEIGHT = 180;
constexpr const char* SIZE = "320x180";

// A quad of the material's colour moves from x 0.2 to 0.8 over 6 s on blue;
// track 2 has a clip from 3 s that draws nothing (a second clip start).
std::string document(const char* colour) {
    const double r = colour[0] == 'r', g = colour[0] == 'g', b = colour[0] == 'w';
    const std::string zero = test_v("static", 0);
    return "<Demo enable_texture_combiners=\"1\" title=\"preview test\">\n<Data>\n"
           "<Variable name=\"x\" type=\"0\" loop_type=\"0\" loop_begin=\"0\" loop_end=\"0\">"
           "<segment type=\"1\" length=\"600\"><p>0.001</p><p>0.2</p></segment></Variable>\n"
           "<Model filename=\"quad.mdl\"/>\n"
           "<Light name=\"blue\"><a>" + zero + zero + zero + "</a><d>" + zero + zero + test_v("static", 1) + "</d><p>" +
           zero + zero + zero + "</p></Light>\n"
           + test_flat_material("quad", r, g, b) + "\n"
           "<Scene name=\"moving quad\"><o name=\"q\" type=\"0\" object=\"1\" material=\"1\" font=\"0\" text=\"\">" +
           test_v("dynamic", 1) + test_v("static", 0.5) + zero + zero + zero + zero + test_v("static", 0.25) + test_v("static", 0.25) +
           test_v("static", 1) + "<vis value=\"0\"/><shift value=\"0\"/><bb value=\"0\"/></o></Scene>\n"
           "<Track1><c id=\"1\" space_before=\"0\" length=\"600\" offset=\"0\" type=\"0\" rtex=\"0\" clearcolor=\"1\""
           " clearcolorbuffer=\"1\" clearzbuffer=\"1\" allowfreemove=\"0\">" + test_ortho_camera() + "</c></Track1>\n"
           "<Track2><c id=\"0\" space_before=\"300\" length=\"300\" offset=\"0\" type=\"0\" rtex=\"0\" clearcolor=\"0\""
           " clearcolorbuffer=\"0\" clearzbuffer=\"0\" allowfreemove=\"0\">" + test_ortho_camera() + "</c></Track2>\n"
           "</Data>\n<Music file=\"tune.ogg\" offset=\"0\"/>\n</Demo>\n";
}

constexpr const char* QUAD_OBJ =
    "v -0.5 -0.5 0\nv 0.5 -0.5 0\nv 0.5 0.5 0\nv -0.5 0.5 0\nvn 0 0 1\nf 1//1 2//1 3//1 4//1\n";

// The quad's centre at a time: x from 0.2 to 0.8 of the width, y in the middle.
Rgb quad_colour(const Snapshot& s, long time) {
    return s.at(int((0.2 + 0.001 * double(time)) * WIDTH), HEIGHT / 2);
}

class Preview : public PreviewWindow {
protected:
    void SetUp() override {
        fs::create_directory(show);
        write_text(show / "demo.xml", document("red"));
        write_text(show / "quad.obj", QUAD_OBJ);
        write_text(show / "notes.md", "not packed");
        ASSERT_TRUE(make_test_music(show / "tune.ogg", 1.0));
    }
};

TEST_F(Preview, PauseHoldsSeekShowsTheRenderedPictureAndTheLoopComesBack) {
    start();
    const Snapshot first = loaded();
    ASSERT_EQ(first.counter("reloads"), 1) << first.text;
    EXPECT_EQ(first.text.find("no music"), std::string::npos) << first.text;   // tune.ogg in the folder
    EXPECT_NE(first.text.find("track 1: clip 1  scene 1 moving quad"), std::string::npos) << first.text;

    keys("space");
    const Snapshot a = snapshot();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const Snapshot b = snapshot();
    EXPECT_EQ(a.counter("paused"), 1);
    EXPECT_EQ(a.counter("time"), b.counter("time"));
    EXPECT_TRUE(a.rgb == b.rgb) << "the picture moved while paused";
    EXPECT_NE(b.text.find("paused"), std::string::npos);

    // Seeks: the time is exact and the picture is the one render draws then.
    keys("Home Right Right");
    const Snapshot seeked = snapshot();
    EXPECT_EQ(seeked.counter("time"), 200);
    EXPECT_EQ(quad_colour(seeked, 200), RED);

    const fs::path stage = dir.file("stage");
    fs::create_directory(stage);
    std::string output;
    const std::string tool = TAV_TAVTOOL_PATH;
    ASSERT_EQ(run_command(tool + " model '" + (show / "quad.obj").string() + "' '" + (stage / "quad.mdl").string() +
                              "' && " + tool + " pack '" + dir.file("show.dpk").string() + "' '" +
                              (show / "demo.xml").string() + "' '" + (stage / "quad.mdl").string() + "' && " + tool +
                              " render '" + dir.file("show.dpk").string() + "' --time 200 --size " + SIZE +
                              " --out '" + dir.file("render").string() + "'",
                          &output, true),
              0)
        << output;
    const RgbImage rendered = read_png_rgb(dir.file("render_000200.png"));
    ASSERT_EQ(rendered.rgb.size(), seeked.rgb.size());
    size_t differing = 0;
    for (size_t i = 0; i < seeked.rgb.size(); ++i)
        differing += std::abs(int(rendered.rgb[i]) - int(seeked.rgb[i])) > 2;
    EXPECT_EQ(differing, 0u) << "the window differs from tavtool render at 2.00 s";

    keys("shift+Right");
    EXPECT_EQ(snapshot().counter("time"), 600);   // held at the demo's last hundredth
    keys("Prior");
    EXPECT_EQ(snapshot().counter("time"), 300);   // track 2's clip starts at 3 s
    keys("Prior");
    EXPECT_EQ(snapshot().counter("time"), 0);
    keys("Next");
    EXPECT_EQ(snapshot().counter("time"), 300);
    keys("Left shift+Left");
    EXPECT_EQ(snapshot().counter("time"), 0);
    keys("End");
    EXPECT_EQ(snapshot().counter("time"), 600);

    // A loop from 1 s to 2 s, played for about 1.5 s: the time stays inside and comes back.
    keys("Home Right bracketleft Right bracketright l space");
    std::vector<long> times;
    for (int i = 0; i < 12; ++i) {
        const Snapshot s = snapshot();
        times.push_back(s.counter("time"));
        EXPECT_NE(s.text.find("playing  looping 1.00..2.00"), std::string::npos) << s.text;
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
    }
    bool went_back = false;
    for (size_t i = 0; i < times.size(); ++i) {
        EXPECT_TRUE(times[i] >= 100 && times[i] <= 200) << "time " << times[i];
        if (i > 0 && times[i] < times[i - 1]) went_back = true;
    }
    EXPECT_TRUE(went_back) << "the loop never returned to its in point";
    EXPECT_EQ(quit(), 0);
}

TEST_F(Preview, SavingReloadsKeepingTimeAndABrokenFileKeepsTheLastPicture) {
    start();
    loaded();
    keys("space Home Right");
    const Snapshot red = snapshot();
    ASSERT_EQ(red.counter("time"), 100);
    EXPECT_EQ(quad_colour(red, 100), RED);
    EXPECT_EQ(red.at(5, 5), BLUE);

    write_text(show / "demo.xml", document("green"));
    int waited = 0;
    const Snapshot green = snapshot_until([](const Snapshot& s) { return quad_colour(s, 100) == GREEN; }, &waited);
    EXPECT_EQ(quad_colour(green, 100), GREEN) << green.text;
    EXPECT_EQ(green.counter("time"), 100);
    EXPECT_EQ(green.counter("paused"), 1);
    EXPECT_LT(waited, 1500) << "the reload took too long to show";

    // A tag left open: the old picture stays, the overlay and standard error say why.
    std::string broken = document("red");
    broken.replace(broken.find("</Scene>"), 8, "</Scen>");
    write_text(show / "demo.xml", broken);
    const Snapshot failed = snapshot_until([](const Snapshot& s) { return s.text.find("reload failed") != std::string::npos; });
    EXPECT_NE(failed.text.find("demo.xml:"), std::string::npos) << failed.text;
    EXPECT_EQ(quad_colour(failed, 100), GREEN);
    EXPECT_NE(read_text(dir.file("err.txt")).find("tavtool preview: demo.xml:"), std::string::npos);

    write_text(show / "demo.xml", document("red"));
    const Snapshot fixed = snapshot_until([](const Snapshot& s) { return quad_colour(s, 100) == RED; });
    EXPECT_EQ(fixed.text.find("reload failed"), std::string::npos) << fixed.text;
    EXPECT_EQ(fixed.counter("time"), 100);

    // A model that no longer converts is a failed reload too.
    write_text(show / "quad.obj", "v 0 0 0\nf 1 2 9\n");
    const Snapshot bad_model =
        snapshot_until([](const Snapshot& s) { return s.text.find("reload failed") != std::string::npos; });
    EXPECT_NE(bad_model.text.find("quad.obj"), std::string::npos) << bad_model.text;
    EXPECT_EQ(quad_colour(bad_model, 100), RED);
    write_text(show / "quad.obj", QUAD_OBJ);
    const Snapshot back =
        snapshot_until([](const Snapshot& s) { return s.text.find("reload failed") == std::string::npos; });
    EXPECT_EQ(quad_colour(back, 100), RED);
    EXPECT_EQ(quit(), 0);
}

// A package file is watched too: packing it again reloads it, and the music
// beside it plays.
TEST_F(Preview, ARepackedPackageReloads) {
    const fs::path stage = dir.file("stage"), package = dir.file("pkg") / "show.dpk";
    fs::create_directories(stage);
    fs::create_directories(package.parent_path());
    fs::copy_file(show / "tune.ogg", package.parent_path() / "tune.ogg");
    const std::string tool = TAV_TAVTOOL_PATH;
    const auto pack = [&](const char* colour) {
        write_text(stage / "demo.xml", document(colour));
        std::string output;
        EXPECT_EQ(run_command(tool + " model '" + (show / "quad.obj").string() + "' '" + (stage / "quad.mdl").string() +
                                  "' && " + tool + " pack '" + package.string() + "' '" + (stage / "demo.xml").string() +
                                  "' '" + (stage / "quad.mdl").string() + "'",
                              &output, true),
                  0)
            << output;
    };
    pack("red");
    start(package.string(), "show.dpk");
    const Snapshot first = loaded();
    EXPECT_EQ(first.text.find("no music"), std::string::npos) << first.text;
    keys("space Home Right");
    EXPECT_EQ(quad_colour(snapshot(), 100), RED);
    pack("green");
    const Snapshot green = snapshot_until([](const Snapshot& s) { return quad_colour(s, 100) == GREEN; });
    EXPECT_EQ(quad_colour(green, 100), GREEN) << green.text;
    EXPECT_EQ(green.counter("time"), 100);
    EXPECT_EQ(quit(), 0);
}

// Started where no display can be opened (over ssh, in a service), the studio
// says so and ends instead of running unseen until killed.
TEST_F(Preview, NoDisplayEndsWithAMessage) {
    const fs::path folder = dir.file("nodisplay");
    fs::create_directories(folder);
    write_text(folder / "demo.xml", document("red"));
    std::string output;
    const int status = run_command("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy timeout 60 '" +
                                       std::string(TAV_TAVTOOL_PATH) + "' preview '" + folder.string() + "'",
                                   &output, true);
    EXPECT_NE(status, 0) << output;
    EXPECT_NE(status, 124) << "still running after 60 s: " << output;
    EXPECT_NE(output.find("no display could be opened"), std::string::npos) << output;
}

TEST_F(Preview, ManyReloadsDoNotGrowTheProcess) {
    start();
    loaded();
    keys("space");
    const auto reload = [&](int times) {
        for (int i = 0; i < times; i += 20) keys("--repeat 20 --delay 15 r");
    };
    reload(40);
    const Snapshot warm = snapshot_until([](const Snapshot& s) { return s.counter("reloads") >= 41; });
    ASSERT_EQ(warm.counter("reloads"), 41) << warm.text;
    reload(200);
    const Snapshot later = snapshot_until([](const Snapshot& s) { return s.counter("reloads") >= 241; });
    ASSERT_EQ(later.counter("reloads"), 241) << later.text;
    const long growth = later.counter("resident_kib") - warm.counter("resident_kib");
    std::printf("resident memory after 40 reloads %ld KiB, after 240 %ld KiB\n", warm.counter("resident_kib"),
                later.counter("resident_kib"));
    // In the sanitizer build freed memory is held back on purpose, so the
    // size says nothing there; the leak check at exit decides instead.
    if (!TAV_ADDRESS_SANITIZER) {
        EXPECT_LT(growth, 2048) << "the process grew by " << growth << " KiB over 200 reloads";
    }
    EXPECT_EQ(quit(), 0);
}

}  // namespace
