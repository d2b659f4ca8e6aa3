// The studio in `tavtool preview`'s window, driven with xdotool: clicking
// the timeline lands on the time under the pointer, dragging scrubs (the
// picture is `tavtool render`'s at that time), a drag on the ruler sets the
// loop, the wheel zooms around the pointer and a double click prints the
// clip's document line; the camera printed by P, pasted into the clip, gives
// the free camera's picture; F12 writes what `tavtool render` draws; the
// texture browser shows a procedural texture exactly as `tavtool textures`
// writes it; overlapping, zero-length and past-the-music clips and missing
// music still show, and a failed reload keeps the panel. The studio's state
// comes from the preview's snapshot hook (its lines beside the picture).
// Depends on the tavtool binary, xdotool, tests/support (preview_window,
// music_fixture, document_text, rgb) and the studio's view (preview/preview_timeline).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "document_text.h"
#include "music_fixture.h"
#include "preview/preview_timeline.h"
#include "preview_window.h"

namespace {

namespace fs = std::filesystem;

constexpr int PIXEL_TOLERANCE = 2;   // per channel, as the preview's own picture tests allow
constexpr int TEXTURE_SIDE = 256;    // the layers' size: the browser shows it 1:1 in a window this size

// Nine camera children: a perspective camera at (x, y, z) looking down -Z.
std::string perspective(double x, double y, double z) {
    return test_v("static", x) + test_v("static", y) + test_v("static", z) + test_v("static", 0) + test_v("static", 0) +
           test_v("static", 0) + test_v("static", 60) + test_v("static", 100) + test_v("static", 320.0 / 180.0);
}

std::string clip(int scene, int gap, int length, const std::string& camera) {
    return "<c id=\"" + std::to_string(scene) + "\" space_before=\"" + std::to_string(gap) + "\" length=\"" +
           std::to_string(length) + "\" offset=\"0\" type=\"0\" rtex=\"0\" clearcolor=\"1\" clearcolorbuffer=\"1\""
           " clearzbuffer=\"1\" allowfreemove=\"0\">\n" + camera + "\n</c>";
}

// A yellow quad sliding from x -0.6 to 0.6 over 6 s in front of a perspective
// camera, on blue; `tracks` are the Track elements, `things` more Data.
std::string document(const std::string& tracks, const std::string& music = "tune.ogg",
                     const std::string& things = "") {
    const std::string o = test_v("static", 0);
    return "<Demo enable_texture_combiners=\"1\" title=\"studio test\">\n<Data>\n"
           "<Variable name=\"x\" type=\"0\" loop_type=\"0\" loop_begin=\"0\" loop_end=\"0\">"
           "<segment type=\"1\" length=\"600\"><p>0.002</p><p>-0.6</p></segment></Variable>\n"
           "<Model filename=\"quad.mdl\"/>\n" + things +
           "<Light name=\"sky\"><a>" + o + o + o + "</a><d>" + o + test_v("static", 0.2) + test_v("static", 0.8) +
           "</d><p>" + o + o + o + "</p></Light>\n"
           + test_flat_material("flat", 1, 0.9, 0) + "\n"
           "<Scene name=\"slide\"><o name=\"q\" type=\"0\" object=\"1\" material=\"1\" font=\"0\" text=\"\">" +
           test_v("dynamic", 1) + o + o + o + o + o + test_v("static", 1) + test_v("static", 1) + test_v("static", 1) +
           "<vis value=\"0\"/><shift value=\"0\"/><bb value=\"0\"/></o></Scene>\n" + tracks +
           "\n</Data>\n<Music file=\"" + music + "\" offset=\"0\"/>\n</Demo>\n";
}

std::string one_track() { return "<Track1>" + clip(1, 0, 600, perspective(0, 0, 2)) + "</Track1>"; }

constexpr const char* QUAD =
    "v -0.5 -0.5 0\nv 0.5 -0.5 0\nv 0.5 0.5 0\nv -0.5 0.5 0\nvn 0 0 1\nf 1//1 2//1 3//1 4//1\n";

size_t differing_pixels(const std::vector<uint8_t>& a, const uint8_t* b, size_t size) {
    size_t differing = 0;
    for (size_t i = 0; i < size; ++i) differing += std::abs(int(a[i]) - int(b[i])) > PIXEL_TOLERANCE;
    return differing;
}

class PreviewStudioWindow : public PreviewWindow {
protected:
    void SetUp() override {
        fs::create_directory(show);
        write_text(show / "demo.xml", document(one_track()));
        write_text(show / "quad.obj", QUAD);
        ASSERT_TRUE(make_test_music(show / "tune.ogg", 1.0));
    }

    // `tavtool render` of the folder's document at `time`, as RGB rows.
    std::vector<uint8_t> rendered(long time) {
        const fs::path stage = dir.file("stage");
        fs::create_directories(stage);
        const std::string tool = TAV_TAVTOOL_PATH;
        std::string output;
        EXPECT_EQ(run_command(tool + " model '" + (show / "quad.obj").string() + "' '" + (stage / "quad.mdl").string() +
                                  "' && " + tool + " pack '" + dir.file("show.dpk").string() + "' '" +
                                  (show / "demo.xml").string() + "' '" + (stage / "quad.mdl").string() + "' && " +
                                  tool + " render '" + dir.file("show.dpk").string() + "' --time " +
                                  std::to_string(time) + " --size " + std::to_string(width) + "x" +
                                  std::to_string(height) + " --out '" + dir.file("render").string() + "'",
                              &output, true),
                  0)
            << output;
        char name[32];
        std::snprintf(name, sizeof name, "render_%06ld.png", time);
        return read_png(dir.file(name));
    }

    std::vector<uint8_t> read_png(const fs::path& path) {
        RgbImage image = read_png_rgb(path);
        EXPECT_EQ(image.width, width) << path;
        EXPECT_EQ(image.height, height) << path;
        return std::move(image.rgb);
    }

    Snapshot with_timeline() {
        keys("space Tab");
        return snapshot_until([](const Snapshot& s) { return s.counter("timeline") == 1 && s.counter("paused") == 1; });
    }

    // Presses, moves with the button held and takes a snapshot, then releases.
    Snapshot drag(int x0, int x1, int y) {
        xdotool("mousemove --window WINDOW " + std::to_string(x0) + " " + std::to_string(y) + " mousedown 1 sleep 0.1"
                " mousemove --window WINDOW " + std::to_string((x0 + x1) / 2) + " " + std::to_string(y) +
                " sleep 0.1 mousemove --window WINDOW " + std::to_string(x1) + " " + std::to_string(y) + " sleep 0.2");
        const Snapshot held = snapshot();
        xdotool("mouseup 1");
        return held;
    }
};

TEST_F(PreviewStudioWindow, TheTimelineSeeksScrubsLoopsZoomsAndPrintsTheClipsLine) {
    start();
    loaded();
    const Snapshot before = with_timeline();
    const TimelineView view = snapshot_view(before);
    ASSERT_GT(view.width, 0) << before.text;
    EXPECT_EQ(before.counter("bars"), 1);
    const int wave_y = int(before.counter("wave_top")) + 5;
    const int row_y = int(before.counter("rows_top")) + int(before.counter("row_height")) / 2;

    // A click in the waveform strip: the time under the pointer.
    const int click_x = view.left + view.width / 3;
    xdotool("mousemove --window WINDOW " + std::to_string(click_x) + " " + std::to_string(wave_y) + " click 1");
    const Snapshot clicked = snapshot();
    EXPECT_EQ(clicked.counter("time"), view_time_at_x(&view, click_x)) << clicked.text;

    // A drag in the waveform strip (one on a clip's bar moves the clip): while
    // the button is held the time and the picture follow the pointer.
    const int drag_x = view.left + view.width * 3 / 4;
    const Snapshot held = drag(click_x, drag_x, wave_y);
    const long scrubbed = view_time_at_x(&view, drag_x);
    EXPECT_EQ(held.counter("time"), scrubbed) << held.text;
    const std::vector<uint8_t> expected = rendered(scrubbed);
    ASSERT_EQ(expected.size(), held.rgb.size());
    EXPECT_EQ(differing_pixels(held.rgb, expected.data(), expected.size()), 0u)
        << "the scrubbed picture differs from tavtool render at " << scrubbed;

    // A drag on the ruler sets the loop between the two times.
    const int ruler_y = int(before.counter("panel_top")) + PANEL_RULER_HEIGHT / 2;
    const int in_x = view.left + view.width / 5, out_x = view.left + view.width / 2;
    drag(in_x, out_x, ruler_y);
    const Snapshot looped = snapshot();
    char first[16], last[16];
    std::snprintf(first, sizeof first, "%.2f", double(view_time_at_x(&view, in_x)) / 100);
    std::snprintf(last, sizeof last, "%.2f", double(view_time_at_x(&view, out_x)) / 100);
    EXPECT_NE(looped.text.find(std::string("looping ") + first + ".." + last), std::string::npos)
        << first << ".." << last << looped.text;

    // The wheel zooms in around the pointer: the time under it stays.
    const int zoom_x = view.left + view.width * 2 / 3;
    xdotool("mousemove --window WINDOW " + std::to_string(zoom_x) + " " + std::to_string(wave_y) +
            " click 4 sleep 0.1 click 4 sleep 0.1");
    const Snapshot zoomed = snapshot();
    const TimelineView closer = snapshot_view(zoomed);
    EXPECT_LT(closer.scale, view.scale) << zoomed.text;
    EXPECT_EQ(view_time_at_x(&closer, zoom_x), view_time_at_x(&view, zoom_x));

    // A double click on the clip prints where it is written.
    xdotool("mousemove --window WINDOW " + std::to_string(zoom_x) + " " + std::to_string(row_y) +
            " click --repeat 2 --delay 60 1");
    const std::string doc = read_text(show / "demo.xml");
    const size_t at = doc.find("<Track1><c ");
    const long line = 1 + long(std::count(doc.begin(), doc.begin() + long(at), '\n'));
    // The document as the folder was named on the command line, for an editor started there.
    const std::string wanted = "show/demo.xml:" + std::to_string(line) + ": Track 1 clip 1";
    const Snapshot selected = snapshot_until([&](const Snapshot&) { return out().find(wanted) != std::string::npos; });
    EXPECT_NE(out().find(wanted), std::string::npos) << wanted << "\n" << out();
    EXPECT_NE(selected.text.find("\nselected 1 1\n"), std::string::npos) << selected.text;
    EXPECT_EQ(quit(), 0);
}

TEST_F(PreviewStudioWindow, ThePrintedCameraPastedIntoTheClipGivesTheFreeCamerasPicture) {
    start();
    loaded();
    keys("space Home Right Right");
    const Snapshot clip_view = snapshot();
    keys("c");
    // Fly forward and to the right a little, and look about with the button held.
    xdotool("keydown d sleep 0.3 keyup d keydown w sleep 0.2 keyup w");
    xdotool("mousemove --window WINDOW 100 60 mousedown 1 mousemove --window WINDOW 130 75 sleep 0.1 "
            "mousemove --window WINDOW 150 80 sleep 0.1 mouseup 1");
    keys("p");
    // The nine lines P printed, whatever else came before them.
    std::vector<std::string> lines;
    snapshot_until([&](const Snapshot&) {
        const std::string printed = out();
        lines.clear();
        for (size_t from = 0, end; (end = printed.find('\n', from)) != std::string::npos; from = end + 1) {
            const std::string line = printed.substr(from, end - from);
            if (line.find("type=\"static\"") != std::string::npos) lines.push_back(line);
        }
        return lines.size() >= 9;
    });
    ASSERT_EQ(lines.size(), 9u) << out();
    // Taken once P has printed: the window handles its events in order, so
    // every move before P is in this picture (a picture taken earlier can
    // miss the last mouse motion on a loaded machine).
    const Snapshot flown = snapshot_until([](const Snapshot& s) { return s.counter("flying") == 1; });
    EXPECT_NE(flown.rgb, clip_view.rgb) << "the free camera did not move";
    std::string camera;
    for (const std::string& line : lines) camera += line + "\n";
    keys("c");
    write_text(show / "demo.xml", document("<Track1>" + clip(1, 0, 600, camera) + "</Track1>"));
    const Snapshot pasted = snapshot_until(
        [](const Snapshot& s) { return s.counter("reloads") >= 2 && s.counter("flying") == 0; });
    ASSERT_EQ(pasted.counter("reloads"), 2) << pasted.text;
    EXPECT_EQ(pasted.counter("time"), 200);
    EXPECT_EQ(differing_pixels(pasted.rgb, flown.rgb.data(), flown.rgb.size()), 0u)
        << "the pasted camera draws another picture than the free camera showed:\n" << camera;
    EXPECT_EQ(quit(), 0);
}

TEST_F(PreviewStudioWindow, F12WritesTheFrameTavtoolRenderDraws) {
    start();
    loaded();
    keys("space Home Right Right Tab f F12");
    const std::string shot = dir.file("shot_000200.png").string();
    snapshot_until([&](const Snapshot&) { return out().find("screenshot shot_000200.png") != std::string::npos; });
    ASSERT_NE(out().find("screenshot shot_000200.png (320 x 180)"), std::string::npos) << out();
    const std::vector<uint8_t> picture = read_png(shot);
    const std::vector<uint8_t> expected = rendered(200);
    ASSERT_EQ(picture.size(), expected.size());
    EXPECT_EQ(differing_pixels(picture, expected.data(), expected.size()), 0u)
        << "the screenshot is not the demo's frame (panels drawn into it?)";
    EXPECT_EQ(quit(), 0);
}

// Two layers (solid, vertical sine), a node copying the sine and its output,
// as `tavtool textures` tests them.
std::string procedural_things() {
    const auto node = [](const char* name, int type, int layer, const std::string& children) {
        return std::string("<ProceduralTexture name=\"") + name + "\" type=\"" + std::to_string(type) +
               "\" layer_id=\"" + std::to_string(layer) +
               "\" texture_format=\"0\" texture_filter=\"2\" xpos=\"0\" ypos=\"0\">" + children + "</ProceduralTexture>";
    };
    return "<Layer type=\"0\" name=\"orange\"><r>1</r><g>0.5</g><b>0</b></Layer>"
           "<Layer type=\"1\" name=\"waves\"><r>1</r><g>1</g><b>1</b><fx>0</fx><fy>1</fy></Layer>" +
           node("copy", 101, 2, "<a>0</a><output>2</output><p>0</p><p>1</p>") +
           node("up", 203, 0, "<a>1</a><output>3</output><p>1</p><p>0</p>") + node("out", 255, 0, "<a>2</a>") + "\n";
}

TEST_F(PreviewStudioWindow, TheTextureBrowserShowsTheProceduralTextureAsTexturesWritesIt) {
    width = height = TEXTURE_SIDE;
    write_text(show / "demo.xml", document(one_track(), "tune.ogg", procedural_things()));
    start();
    loaded();
    keys("space x");
    const Snapshot browsing = snapshot_until([](const Snapshot& s) { return s.counter("textures") == 1; });
    ASSERT_GE(browsing.counter("texture_count"), 1) << browsing.text;
    const long kind = browsing.counter("texture_kind"), handle = browsing.counter("texture_index");
    EXPECT_EQ(kind, 4) << browsing.text;   // the first texture: the graph's output

    const fs::path stage = dir.file("stage"), pngs = dir.file("textures");
    fs::create_directories(stage);
    const std::string tool = TAV_TAVTOOL_PATH;
    std::string output;
    ASSERT_EQ(run_command(tool + " model '" + (show / "quad.obj").string() + "' '" + (stage / "quad.mdl").string() +
                              "' && " + tool + " pack '" + dir.file("show.dpk").string() + "' '" +
                              (show / "demo.xml").string() + "' '" + (stage / "quad.mdl").string() + "' && " + tool +
                              " textures '" + dir.file("show.dpk").string() + "' '" + pngs.string() + "'",
                          &output, true),
              0)
        << output;
    char name[32];
    std::snprintf(name, sizeof name, "procedural_%03ld.png", handle);
    const std::vector<uint8_t> expected = read_png(pngs / name);
    ASSERT_EQ(expected.size(), browsing.rgb.size()) << name << " " << output;
    EXPECT_EQ(differing_pixels(browsing.rgb, expected.data(), expected.size()), 0u)
        << "the browser's picture is not " << name;
    // X goes back to the demo's picture.
    keys("x");
    const Snapshot demo = snapshot_until([](const Snapshot& s) { return s.counter("textures") == 0; });
    EXPECT_NE(demo.rgb, browsing.rgb);
    EXPECT_EQ(quit(), 0);
}

TEST_F(PreviewStudioWindow, BadTimelinesStillShowAndAFailedReloadKeepsThePanel) {
    // Track 2 overlaps itself (a negative gap) and has a clip of no length;
    // everything runs past the one-second music, which is missing besides.
    const std::string tracks = one_track() + "\n<Track2>" + clip(1, 100, 300, perspective(0, 0, 3)) +
                               clip(1, -150, 200, perspective(0, 0, 3)) + clip(1, 10, 0, perspective(0, 0, 3)) +
                               "</Track2>";
    write_text(show / "demo.xml", document(tracks, "gone.ogg"));
    start();
    loaded();
    with_timeline();
    const Snapshot drawn = snapshot_until([](const Snapshot& s) { return s.counter("panel_quads") > 0; });
    EXPECT_EQ(drawn.counter("bars"), 4) << drawn.text;
    EXPECT_GE(drawn.counter("overlaps"), 2);
    EXPECT_EQ(drawn.counter("zero_length"), 1);
    EXPECT_EQ(drawn.counter("wave_levels"), 0);
    EXPECT_NE(drawn.text.find("wave_note no music: gone.ogg"), std::string::npos) << drawn.text;
    EXPECT_GT(drawn.counter("panel_texts"), 0);

    // With music, the clips that end after it are marked.
    write_text(show / "demo.xml", document(tracks));
    const Snapshot music = snapshot_until([](const Snapshot& s) { return s.counter("wave_levels") > 0; });
    EXPECT_EQ(music.counter("past_music"), 4) << music.text;

    // A broken document: the last good panel stays, and the error shows.
    std::string broken = document(tracks);
    broken.replace(broken.find("</Scene>"), 8, "</Scen>");
    write_text(show / "demo.xml", broken);
    const Snapshot failed =
        snapshot_until([](const Snapshot& s) { return s.text.find("reload failed") != std::string::npos; });
    const Snapshot after = snapshot();
    EXPECT_NE(failed.text.find("demo.xml:"), std::string::npos) << failed.text;
    EXPECT_EQ(after.counter("bars"), 4);
    EXPECT_EQ(after.counter("timeline"), 1);
    EXPECT_GT(after.counter("panel_quads"), 0);
    EXPECT_GT(after.counter("wave_levels"), 0);
    EXPECT_EQ(quit(), 0);
}

}  // namespace
