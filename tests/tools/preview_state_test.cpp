// The window-free half of `tavtool preview`: the transport (playing, pause,
// seeking, the loop and the end), clip starts for Page Up/Down, the document
// check that decides a failed reload (the checker's first malformation, with
// its line), and the signature of a watched content folder.
// Depends on tools/tavtool/preview_state, the timeline handler and the XML
// parser, tests/support/temp_dir.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "demo/demo.h"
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
    EXPECT_EQ(timeline_end(demo->timeline), 251u);   // the second clip of track 1 shows up to 250

    struct Case {
        uint32_t time, before, after;
    };
    for (const Case& c : {Case{0, 0, 20}, Case{20, 0, 50}, Case{21, 20, 50}, Case{150, 50, 150}, Case{200, 150, 200}})
        EXPECT_TRUE(clip_start_before(starts, c.time) == c.before && clip_start_after(starts, c.time) == c.after)
            << "at " << c.time;
    xml_free(doc);
    demo_unload(nullptr, demo, nullptr);
}

TEST(PreviewDocumentCheck, FindsWhatThePlayersParserWouldForgiveWithItsLine) {
    struct Case {
        const char* text;
        int32_t line;        // 0: the document passes
        const char* problem;
    };
    const Case cases[] = {
        {"<?xml version=\"1.0\"?>\n<!-- note -->\n<Demo a=\"1\">\n<S><x b=\"2\"/>text</S>\n</Demo>\n", 0, ""},
        {"<Demo>\n<S>\n</Demo>", 3, "closes 'S' (line 2)"},
        {"<Demo>\n<x b=1/>\n</Demo>", 2, "no double-quoted value"},
        {"<Demo>\n<x b='1'/>\n</Demo>", 2, "no double-quoted value"},
        {"<Demo>\n<!-- a\n b/> -->\n</Demo>", 3, "inside a comment"},
        {"<Demo>\n<x>a/></x>\n</Demo>", 2, "in text"},
        {"<Demo>\n<S>\n", 2, "'S' is never closed"},
        {"<Demo>\n<!-- open\n", 2, "comment never closed"},
        {"<Demo/>\n<Other/>", 2, "only the first top-level element"},
        {"<Demo>\n</S>\n</Demo>", 2, "closes 'Demo' (line 1)"},
        {"<Demo>\n<x b=\"1></x>\n</Demo>", 2, "'>' inside the value"},
        {"\n\n", 1, "no root element"},
        {"<Demo>\n< x/>\n</Demo>", 2, "white space after '<'"},
        {"junk\n<Demo/>", 1, "outside the root element"},
    };
    for (const Case& c : cases) {
        const std::optional<CheckDiagnostic> problem = document_malformation(c.text);
        EXPECT_EQ(!problem, c.line == 0) << c.text << "\n" << (problem ? problem->message : "");
        if (c.line == 0 || !problem) continue;
        EXPECT_EQ(problem->line, c.line) << c.text << "\n" << problem->message;
        EXPECT_NE(problem->message.find(c.problem), std::string::npos) << c.text << "\n" << problem->message;
    }
    // The player reads up to the first zero byte: what follows is not looked at.
    EXPECT_FALSE(document_malformation(std::string("<Demo/>\n") + '\0' + "<More/>"));
}

TEST(PreviewDocumentCheck, PassesTheSampleDocuments) {
    for (const char* name : {"demo.xml", "loading.xml"}) {
        std::ifstream in(std::string(TAV_SOURCE_DIR) + "/content/" + name, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(text.empty()) << name;
        const std::optional<CheckDiagnostic> problem = document_malformation(text);
        EXPECT_FALSE(problem) << name << ":" << problem->line << ": " << problem->message;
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
