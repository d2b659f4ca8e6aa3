// The studio's edits in `tavtool preview`'s window, driven with xdotool as
// an author would: a clip dragged along the timeline changes only its own
// gap and the next clip's in the file, and the studio shows the edited demo
// at the same time; Ctrl+Z gives the file back byte for byte and Ctrl+Y
// makes the edit again; Enter with the free camera on writes its view into
// the clip (only the nine values change) and the clip's picture is then the
// free camera's; a clip dragged onto another row moves to that track; a
// move into the next clip stops there and says so; markers and the beat grid
// go into .tavstudio; a spline point dragged changes only that number; the
// author's editor saving during a drag loses nothing; a package refuses
// edits and says to open the folder. Depends on the tavtool
// binary, xdotool, tests/support (preview_window, document_text, rgb) and
// the studio's view (preview/preview_timeline).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "document_text.h"
#include "preview/preview_timeline.h"
#include "preview_window.h"

namespace {

namespace fs = std::filesystem;

constexpr int PIXEL_TOLERANCE = 2;

std::string camera_at(double z) {
    std::string c;
    for (double v : {0.0, 0.0, z, 0.0, 0.0, 0.0, 60.0, 100.0, 320.0 / 180.0}) c += "\n  " + test_v("static", v);
    return c;
}

std::string clip(int gap, int length, int scene = 1, int clear = 1) {
    const std::string c = std::to_string(clear);
    return "<c id=\"" + std::to_string(scene) + "\" space_before=\"" + std::to_string(gap) + "\" length=\"" +
           std::to_string(length) + "\" offset=\"0\" type=\"0\" rtex=\"0\" clearcolor=\"1\" clearcolorbuffer=\"" + c +
           "\" clearzbuffer=\"" + c + "\" allowfreemove=\"0\">" + camera_at(2) + "\n</c>";
}

// A yellow quad on blue; two clips of its scene on track 1: 0-2 s and 4-6 s;
// an empty scene on track 2 all along, clearing nothing, so that every frame
// draws (the demo ends at its first frame that draws nothing).
std::string document_with(const std::string& tracks) {
    const std::string o = test_v("static", 0);
    return "<Demo enable_texture_combiners=\"1\" title=\"edit test\">\n<Data>\n"
           "<Model filename=\"quad.mdl\"/>\n"
           "<Light name=\"sky\"><a>" + o + o + o + "</a><d>" + o + test_v("static", 0.2) + test_v("static", 0.8) +
           "</d><p>" + o + o + o + "</p></Light>\n" + test_flat_material("flat", 1, 0.9, 0) + "\n"
           "<Scene name=\"q\"><o name=\"q\" type=\"0\" object=\"1\" material=\"1\" font=\"0\" text=\"\">" + o + o + o +
           o + o + o + test_v("static", 1) + test_v("static", 1) + test_v("static", 1) +
           "<vis value=\"0\"/><shift value=\"0\"/><bb value=\"0\"/></o></Scene>\n<Scene name=\"empty\"></Scene>\n"
           "<!-- the author's note: kept -->\n" +
           tracks + "</Data>\n</Demo>\n";
}

std::string document(int first_gap = 0, int second_gap = 200) {
    return document_with("<Track1>\n" + clip(first_gap, 200) + "\n" + clip(second_gap, 200) + "\n</Track1>\n<Track2>" +
                         clip(0, 600, 2, 0) + "</Track2>\n");
}

constexpr const char* QUAD =
    "v -0.5 -0.5 0\nv 0.5 -0.5 0\nv 0.5 0.5 0\nv -0.5 0.5 0\nvn 0 0 1\nf 1//1 2//1 3//1 4//1\n";

// The text with its first `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

class PreviewEditWindow : public PreviewWindow {
protected:
    std::string original = document();
    void SetUp() override {
        fs::create_directory(show);
        write_text(show / "demo.xml", original);
        write_text(show / "quad.obj", QUAD);
    }
    // Paused at 1 s with the timeline open.
    Snapshot ready() {
        start();
        loaded();
        keys("space Home Right Tab");
        return snapshot_until([](const Snapshot& s) { return s.counter("timeline") == 1 && s.counter("paused") == 1; });
    }
    int row_y(const Snapshot& s) { return int(s.counter("rows_top")) + int(s.counter("row_height")) / 2; }
    std::string text() { return read_text(show / "demo.xml"); }
};

TEST_F(PreviewEditWindow, ADraggedClipChangesOnlyItsGapsAndUndoGivesTheFileBack) {
    const Snapshot before = ready();
    const TimelineView view = snapshot_view(before);
    ASSERT_GT(view.width, 0) << before.text;
    const int y = row_y(before);
    // The first clip grabbed at 0.5 s and let go at 1.5 s (Shift: no snapping).
    const int x0 = view_x_of_time(&view, 50), x1 = view_x_of_time(&view, 150);
    const long moved = view_time_at_x(&view, x1) - view_time_at_x(&view, x0);
    ASSERT_GT(moved, 50);
    xdotool("mousemove --window WINDOW " + std::to_string(x0) + " " + std::to_string(y) +
            " keydown shift mousedown 1 sleep 0.1 mousemove --window WINDOW " + std::to_string((x0 + x1) / 2) + " " +
            std::to_string(y) + " sleep 0.2 mousemove --window WINDOW " + std::to_string(x1) + " " +
            std::to_string(y) + " sleep 0.2 mouseup 1 keyup shift");
    const std::string expected = document(int(moved), int(200 - moved));
    Snapshot after = snapshot_until([&](const Snapshot& s) { return s.counter("undo_steps") == 1; });
    EXPECT_EQ(text(), expected);
    EXPECT_EQ(after.counter("undo_steps"), 1) << after.text;
    EXPECT_EQ(after.counter("time"), 100) << "the edited demo is shown at the same time";
    EXPECT_GE(after.counter("reloads"), 2) << after.text;
    // Ctrl+Z: the file as it was, byte for byte; Ctrl+Y: the edit again.
    keys("ctrl+z");
    after = snapshot_until([](const Snapshot& s) { return s.counter("redo_steps") == 1; });
    EXPECT_EQ(text(), original);
    keys("ctrl+y");
    after = snapshot_until([](const Snapshot& s) { return s.counter("undo_steps") == 1; });
    EXPECT_EQ(text(), expected);
    keys("ctrl+shift+z");   // nothing left to redo
    keys("ctrl+z");
    snapshot_until([](const Snapshot& s) { return s.counter("undo_steps") == 0; });
    EXPECT_EQ(text(), original);
    EXPECT_EQ(quit(), 0);
}

TEST_F(PreviewEditWindow, AMoveIntoTheNextClipStopsThereAndTheOverlaySaysWhy) {
    const Snapshot before = ready();
    const TimelineView view = snapshot_view(before);
    const int y = row_y(before);
    // The first clip (0-2 s) dragged 3 s later: the second starts at 4 s.
    const int x0 = view_x_of_time(&view, 100), x1 = view_x_of_time(&view, 400);
    xdotool("mousemove --window WINDOW " + std::to_string(x0) + " " + std::to_string(y) +
            " keydown shift mousedown 1 sleep 0.1 mousemove --window WINDOW " + std::to_string(x1) + " " +
            std::to_string(y) + " sleep 0.3 mouseup 1 keyup shift");
    const Snapshot after = snapshot_until([](const Snapshot& s) { return s.counter("undo_steps") == 1; });
    EXPECT_NE(after.text.find("stopped at clip 2 of track 1: clips may not overlap"), std::string::npos) << after.text;
    EXPECT_EQ(text(), document(200, 0));
    EXPECT_EQ(quit(), 0);
}

TEST_F(PreviewEditWindow, AClipDraggedOntoAnotherRowMovesToThatTrack) {
    // Track 2's clip ends at 2 s: the first clip's second (4-6 s) fits there.
    original = document_with("<Track1>\n" + clip(0, 200) + "\n" + clip(200, 200) + "\n</Track1>\n<Track2>" +
                             clip(0, 200, 2, 0) + "</Track2>\n");
    write_text(show / "demo.xml", original);
    const Snapshot before = ready();
    const TimelineView view = snapshot_view(before);
    const int y = row_y(before), below = y + int(before.counter("row_height"));
    const int x = view_x_of_time(&view, 500);
    xdotool("mousemove --window WINDOW " + std::to_string(x) + " " + std::to_string(y) +
            " keydown shift mousedown 1 sleep 0.1 mousemove --window WINDOW " + std::to_string(x) + " " +
            std::to_string(below) + " sleep 0.3 mouseup 1 keyup shift");
    snapshot_until([](const Snapshot& s) { return s.counter("undo_steps") == 1; });
    // Out of track 1 with its line; after track 2's clip, its gap (2 s) as it was.
    EXPECT_EQ(text(), document_with("<Track1>\n" + clip(0, 200) + "\n</Track1>\n<Track2>" + clip(0, 200, 2, 0) +
                                    clip(200, 200) + "</Track2>\n"));
    keys("ctrl+z");
    snapshot_until([](const Snapshot& s) { return s.counter("undo_steps") == 0; });
    EXPECT_EQ(text(), original);
    EXPECT_EQ(quit(), 0);
}

TEST_F(PreviewEditWindow, AnEditorSaveDuringADragLosesNothing) {
    const Snapshot before = ready();
    const TimelineView view = snapshot_view(before);
    const int y = row_y(before);
    const int x0 = view_x_of_time(&view, 50), x1 = view_x_of_time(&view, 100), x2 = view_x_of_time(&view, 150);
    xdotool("mousemove --window WINDOW " + std::to_string(x0) + " " + std::to_string(y) +
            " keydown shift mousedown 1 sleep 0.1 mousemove --window WINDOW " + std::to_string(x1) + " " +
            std::to_string(y) + " sleep 0.3");
    snapshot_until([](const Snapshot& s) { return s.counter("edit_writes") >= 1; });
    // The author's editor saves its own change while the button is held.
    const std::string saved = replaced(text(), "<!-- the author's note: kept -->", "<!-- the author's note: changed -->");
    write_text(show / "demo.xml", saved);
    xdotool("mousemove --window WINDOW " + std::to_string(x2) + " " + std::to_string(y) +
            " sleep 0.3 mouseup 1 keyup shift");
    const Snapshot after = snapshot_until([](const Snapshot& s) { return s.counter("undo_steps") == 1; });
    const long moved = view_time_at_x(&view, x2) - view_time_at_x(&view, x0);
    const std::string final_text = text();
    EXPECT_NE(final_text.find("the author's note: changed"), std::string::npos) << final_text;
    EXPECT_NE(final_text.find("space_before=\"" + std::to_string(moved) + "\" length=\"200\""), std::string::npos)
        << final_text;
    EXPECT_NE(final_text.find("space_before=\"" + std::to_string(200 - moved) + "\""), std::string::npos);
    // Undo goes back to the author's text, not past it.
    keys("ctrl+z");
    snapshot_until([](const Snapshot& s) { return s.counter("undo_steps") == 0; });
    EXPECT_EQ(text(), saved);
    EXPECT_EQ(after.counter("redo_steps"), 0);
    EXPECT_EQ(quit(), 0);
}

TEST_F(PreviewEditWindow, EnterWritesTheFreeCameraIntoTheClip) {
    ready();
    keys("c");
    xdotool("keydown d sleep 0.3 keyup d keydown w sleep 0.2 keyup w");
    keys("Return");
    const Snapshot written = snapshot_until([](const Snapshot& s) { return s.counter("undo_steps") == 1; });
    const std::string after = text();
    // Only the first clip's camera values changed.
    const size_t first = original.find("<c "), second = original.find("<c ", first + 1);
    EXPECT_EQ(after.substr(after.find("<c ", after.find("<c ") + 1)), original.substr(second));
    EXPECT_EQ(after.substr(0, first), original.substr(0, first));
    EXPECT_NE(after, original);
    EXPECT_EQ(after.find("dynamic"), std::string::npos);
    // Leaving the free camera: the clip's own picture is the free camera's.
    keys("c");
    const Snapshot own = snapshot_until([](const Snapshot& s) { return s.counter("flying") == 0; });
    size_t differing = 0;
    for (size_t i = 0; i < own.rgb.size(); ++i) differing += std::abs(int(own.rgb[i]) - int(written.rgb[i])) > PIXEL_TOLERANCE;
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(quit(), 0);
}

TEST_F(PreviewEditWindow, MarkersAndTheBeatGridGoIntoTheStudioFileAndPageKeysStopAtMarkers) {
    ready();
    // A marker at 1 s and at 3 s, the first beat at 3 s; none of it touches the document.
    keys("m Right Right m b");
    Snapshot marked = snapshot_until([](const Snapshot& s) { return s.counter("markers") == 2; });
    EXPECT_EQ(marked.counter("first_beat"), 300) << marked.text;
    EXPECT_EQ(marked.counter("tempo_bpm"), 120);
    EXPECT_GT(marked.counter("beats_drawn"), 0);
    const std::string studio = read_text(show / ".tavstudio");
    EXPECT_NE(studio.find("tempo 120 3.00\nmarker 1.00 M1\nmarker 3.00 M2\n"), std::string::npos) << studio;
    EXPECT_EQ(text(), original);
    // From 2 s Page Up stops at the marker at 1 s (the clips start at 0 and 4 s), Page Down at 3 s.
    keys("Home Right Right Prior");
    EXPECT_EQ(snapshot().counter("time"), 100);
    keys("Next");
    EXPECT_EQ(snapshot().counter("time"), 300);
    // A tempo step; the file follows.
    keys("equal");
    snapshot_until([](const Snapshot& s) { return s.counter("tempo_bpm") == 121; });
    EXPECT_NE(read_text(show / ".tavstudio").find("tempo 121 3.00"), std::string::npos);
    // The author's own edit of the file, read again on R.
    write_text(show / ".tavstudio", "tavstudio 1\ntempo 90 0.5\nmarker 2.00 drop\n");
    keys("r");
    const Snapshot reread = snapshot_until([](const Snapshot& s) { return s.counter("tempo_bpm") == 90; });
    EXPECT_EQ(reread.counter("markers"), 1) << reread.text;
    EXPECT_EQ(reread.counter("first_beat"), 50);
    EXPECT_EQ(quit(), 0);
}

// The first clip's height from a spline Variable: 0 at 0, 0.2 at 0.5 s, 0 at 1 s, -0.2 at 1.5 s, 0 at 2 s.
std::string with_spline(const std::string& doc) {
    std::string spline = "<segment type=\"4\" length=\"1000\">";
    for (double p : {0.0, 0.0, 50.0, 0.2, 100.0, 0.0, 150.0, -0.2, 200.0, 0.0})
        spline += "<p>" + std::string(p == 0.2 ? "0.2" : p == -0.2 ? "-0.2" : std::to_string(int(p))) + "</p>";
    for (int k = 10; k < 24; ++k) spline += "<p>0</p>";
    spline += "</segment>";
    std::string out = replaced(doc, "<Model filename=", "<Variable name=\"lift\" type=\"0\" loop_type=\"0\" loop_begin=\"0\" "
                                                         "loop_end=\"0\">" + spline + "</Variable>\n<Model filename=");
    // The first clip's second camera value (y) reads it.
    const size_t first = out.find("<c id=\"1\"");
    const size_t y = out.find("<v type=\"static\"", out.find("<v type=\"static\"", first) + 1);
    out.replace(y, std::string("<v type=\"static\"").size(), "<v type=\"dynamic\"");
    out.replace(out.find("value=\"0", y) , std::string("value=\"0").size(), "value=\"1");
    return out;
}

TEST_F(PreviewEditWindow, ASplinePointDraggedChangesOnlyThatNumber) {
    original = with_spline(original);
    write_text(show / "demo.xml", original);
    ready();
    keys("v");
    const Snapshot s =
        snapshot_until([](const Snapshot& s) { return s.counter("curves") == 1 && s.counter("curves_variables") == 1; });
    ASSERT_EQ(s.counter("curves_variable"), 1) << s.text;
    const double low = double(s.counter("curves_low_micro")) / 1e6, high = double(s.counter("curves_high_micro")) / 1e6;
    const long left = s.counter("curves_left"), width = s.counter("curves_plot_width");
    const long top = s.counter("curves_top"), bottom = s.counter("curves_bottom");
    ASSERT_GT(high, low);
    // The point at 0.5 s, 0.2, dragged 15 pixels up.
    const long x = left + 50 * (width - 1) / std::max(s.counter("curves_length"), 1L);
    const long y = bottom - std::lround((0.2 - low) / (high - low) * double(bottom - top));
    xdotool("mousemove --window WINDOW " + std::to_string(x) + " " + std::to_string(y) +
            " mousedown 1 sleep 0.1 mousemove --window WINDOW " + std::to_string(x) + " " + std::to_string(y - 8) +
            " sleep 0.2 mousemove --window WINDOW " + std::to_string(x) + " " + std::to_string(y - 15) +
            " sleep 0.2 mouseup 1");
    snapshot_until([](const Snapshot& s) { return s.counter("undo_steps") == 1; });
    const std::string after = text();
    // Everything but that number is as it was.
    const size_t at = original.find("<p>50</p><p>0.2</p>") + std::string("<p>50</p><p>").size();
    ASSERT_EQ(after.compare(0, at, original, 0, at), 0);
    const size_t tail = original.size() - (at + 3);
    ASSERT_GE(after.size(), tail);
    EXPECT_EQ(after.substr(after.size() - tail), original.substr(at + 3));
    const std::string number = after.substr(at, after.size() - tail - at);
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    EXPECT_EQ(*end, '\0') << number;
    const double expected = low + double(15 + (bottom - y)) / double(bottom - top) * (high - low);
    EXPECT_NEAR(value, expected, (high - low) / double(bottom - top)) << number;
    keys("ctrl+z");
    snapshot_until([](const Snapshot& s) { return s.counter("undo_steps") == 0; });
    EXPECT_EQ(text(), original);
    EXPECT_EQ(quit(), 0);
}

TEST_F(PreviewEditWindow, APackageRefusesEditsAndNamesTheFolderForm) {
    const std::string tool = TAV_TAVTOOL_PATH;
    std::string output;
    ASSERT_EQ(run_command(tool + " model '" + (show / "quad.obj").string() + "' '" + dir.file("quad.mdl").string() +
                              "' && " + tool + " pack '" + dir.file("show.dpk").string() + "' '" +
                              (show / "demo.xml").string() + "' '" + dir.file("quad.mdl").string() + "'",
                          &output, true),
              0)
        << output;
    start("show.dpk", "show.dpk");
    loaded();
    keys("space Home Right Tab");
    const Snapshot before =
        snapshot_until([](const Snapshot& s) { return s.counter("timeline") == 1 && s.counter("paused") == 1; });
    const TimelineView view = snapshot_view(before);
    const int y = row_y(before);
    xdotool("mousemove --window WINDOW " + std::to_string(view_x_of_time(&view, 50)) + " " + std::to_string(y) +
            " mousedown 1 sleep 0.1 mousemove --window WINDOW " + std::to_string(view_x_of_time(&view, 120)) + " " +
            std::to_string(y) + " sleep 0.2 mouseup 1");
    const Snapshot after =
        snapshot_until([](const Snapshot& s) { return s.text.find("content folder") != std::string::npos; });
    EXPECT_NE(after.text.find("is a package"), std::string::npos) << after.text;
    EXPECT_EQ(after.counter("edit_writes"), 0);
    EXPECT_EQ(text(), original);
    EXPECT_EQ(quit(), 0);
}

}  // namespace
