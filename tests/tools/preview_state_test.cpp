// The window-free half of `tavtool preview`: the transport (playing, pause,
// seeking, the loop and the end), where a loaded demo ends, clip starts for
// Page Up/Down and the signature of a watched content folder.
// Depends on tools/tavtool/preview_state, the timeline handler and the XML
// parser, tests/support/temp_dir.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "demo/scene.h"
#include "demo/timeline.h"
#include "preview/preview_state.h"
#include "storage/xml.h"
#include "temp_dir.h"

namespace {

TEST(PreviewTransport, PlaysPausesSeeksAndStopsAtTheEnd) {
    Transport t = transport_create(1000, 5000);
    EXPECT_EQ(transport_advance(&t, 6234), TRANSPORT_MOVED);
    EXPECT_EQ(t.time, 123u);   // 1234 ms = 123 hundredths
    transport_set_paused(&t, true, 6234);
    transport_advance(&t, 9000);
    EXPECT_EQ(t.time, 123u);   // a pause holds the time
    transport_set_paused(&t, false, 9000);
    transport_advance(&t, 9100);
    EXPECT_EQ(t.time, 133u);   // and playing goes on from it

    transport_seek(&t, -50, 9100);
    EXPECT_EQ(t.time, 0u);
    transport_seek(&t, 5000, 9100);
    EXPECT_EQ(t.time, 999u);   // the last hundredth that shows anything
    transport_seek(&t, 990, 9100);
    EXPECT_EQ(transport_advance(&t, 9300), TRANSPORT_ENDED);
    EXPECT_EQ(t.time, 999u);
    EXPECT_TRUE(t.paused);
    transport_set_paused(&t, false, 9300);   // playing on from the end starts over
    EXPECT_EQ(t.time, 0u);
}

TEST(PreviewTransport, LoopGoesBackToItsInPointAndSurvivesANewLength) {
    Transport t = transport_create(1000, 0);
    transport_seek(&t, 100, 0);
    transport_mark_in(&t);
    transport_seek(&t, 250, 0);
    transport_mark_out(&t);
    t.looping = true;
    transport_seek(&t, 240, 0);
    EXPECT_EQ(transport_advance(&t, 200), TRANSPORT_LOOPED);   // 240 + 20 passes 250
    EXPECT_EQ(t.time, 100u);
    transport_advance(&t, 500);
    EXPECT_EQ(t.time, 130u);

    // A reload that shortens the demo keeps time and points that still fit.
    transport_set_end(&t, 200, 500);
    EXPECT_EQ(t.time, 130u);
    EXPECT_EQ(t.loop_in, 100u);
    EXPECT_EQ(t.loop_out, 199u);

    // An in point after the out point moves the out point to the end.
    transport_seek(&t, 150, 500);
    transport_mark_out(&t);
    transport_seek(&t, 180, 500);
    transport_mark_in(&t);
    EXPECT_EQ(t.loop_in, 180u);
    EXPECT_EQ(t.loop_out, 199u);
}

std::string clip(int space_before, int length) {
    std::string c = "<c id=\"1\" space_before=\"" + std::to_string(space_before) + "\" length=\"" +
                    std::to_string(length) + "\" offset=\"0\" type=\"0\" clearcolor=\"0\" clearcolorbuffer=\"1\""
                    " clearzbuffer=\"1\" allowfreemove=\"0\">";
    for (int i = 0; i < 9; ++i) c += "<v type=\"static\" value=\"1\"/>";
    return c + "</c>";
}

TEST(PreviewClipStarts, AreTheClipStartsOfEveryTrackInOrder) {
    Demo* demo = demo_create();
    XmlNode* doc = xml_parse(("<d><Track1>" + clip(0, 100) + clip(50, 100) + "</Track1><Track3>" + clip(20, 30) +
                              clip(0, 70) + "</Track3></d>")
                                 .c_str());
    for (XmlNode* track = doc->first_child->first_child; track; track = track->next) track_load(demo, track);
    const std::vector<uint32_t> starts = timeline_clip_starts(demo->timeline);
    EXPECT_EQ(starts, (std::vector<uint32_t>{0, 20, 50, 150}));

    struct Case {
        uint32_t time, before, after;
    };
    for (const Case& c : {Case{0, 0, 20}, Case{20, 0, 50}, Case{21, 20, 50}, Case{150, 50, 150}, Case{200, 150, 200}})
        EXPECT_TRUE(clip_start_before(starts, c.time) == c.before && clip_start_after(starts, c.time) == c.after)
            << "at " << c.time;
    xml_free(doc);
    demo_unload(nullptr, demo, nullptr);
}

// The preview ends where the player stops: at the first frame that draws
// nothing, which a gap left open on every track brings before the last clip
// ends; a demo whose first frame draws nothing is refused with the reason.
TEST(PreviewDemoEnd, IsWhereThePlayerStops) {
    struct Case {
        const char* what;
        const char* tracks;
        uint32_t end;            // 0: refused
        const char* refusal;
    };
    auto clip = [](int scene, int space_before, int length) {
        std::string c = "<c id=\"" + std::to_string(scene) + "\" space_before=\"" + std::to_string(space_before) +
                        "\" length=\"" + std::to_string(length) +
                        "\" offset=\"0\" type=\"0\" clearcolor=\"0\" clearcolorbuffer=\"1\" clearzbuffer=\"1\""
                        " allowfreemove=\"0\">";
        for (int i = 0; i < 9; ++i) c += "<v type=\"static\" value=\"1\"/>";
        return c + "</c>";
    };
    const std::string gap = "<Track1>" + clip(1, 0, 100) + clip(1, 200, 100) + "</Track1>";
    const std::string covered = gap + "<Track2>" + clip(1, 0, 350) + "</Track2>";
    const std::string late = "<Track1>" + clip(1, 10, 100) + "</Track1>";
    const Case cases[] = {
        {"a gap on every track ends the demo", gap.c_str(), 100, ""},
        {"a gap another track covers does not", covered.c_str(), 401, ""},
        {"no clips on track 1", "<Track2/>", 0, "demo.xml: Track1 has no clips, so the demo ends before its first frame"},
        {"nothing at 0", late.c_str(), 0, "demo.xml: nothing is drawn at 0.00 s, so the demo ends before its first frame"},
    };
    for (const Case& c : cases) {
        Demo* demo = demo_create();
        XmlNode* doc = xml_parse((std::string("<d><Scene name=\"s\"/>") + c.tracks + "</d>").c_str());
        scene_load(demo, doc->first_child->first_child);
        for (XmlNode* track = doc->first_child->first_child->next; track; track = track->next) track_load(demo, track);
        uint32_t end = 0;
        std::string error;
        EXPECT_EQ(preview_demo_end(demo, "demo.xml", &end, &error), c.end > 0) << c.what;
        EXPECT_EQ(end, c.end) << c.what;
        EXPECT_EQ(error, c.refusal) << c.what;
        xml_free(doc);
        demo_unload(nullptr, demo, nullptr);
    }
}

TEST(PreviewWatch, SeesTheFolderFilesThatArePackedAndTheirChanges) {
    TempDir dir;
    std::ofstream(dir.file("demo.xml")) << "<Demo/>";
    std::ofstream(dir.file("notes.md")) << "notes";
    std::ofstream(dir.file(".demo.xml.swp")) << "editor";
    const std::vector<std::string> extra = {dir.file("tune.ogg").string()};
    const std::vector<WatchedFile> before = watch_signature(dir.path.string(), true, extra);
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(before[0].path, dir.file("demo.xml").string());
    EXPECT_EQ(before[1].size, -1);   // the music is missing

    std::ofstream(dir.file("notes.md")) << "other notes";
    EXPECT_EQ(watch_signature(dir.path.string(), true, extra), before);   // notes are not packed
    std::ofstream(dir.file("demo.xml")) << "<Demo></Demo>";
    EXPECT_NE(watch_signature(dir.path.string(), true, extra), before);
}

}  // namespace
