// The studio's timeline panel without a window: clips laid out as bars
// (overlaps, zero-length clips, clips past the music and past the index
// still shown and marked), x <-> time exact at every zoom, zoom around the
// pointer, the pointer's seek / scrub / loop / select actions, and the
// document line of a clip.
// Depends on tools/tavtool/preview/preview_timeline and tests/support/preview_fixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "preview/preview_timeline.h"
#include "storage/xml.h"
#include "preview_fixture.h"

namespace {

// Left pixel and pixel width of the time area in the views the parameterised and fixed tests
// build.
constexpr int32_t LEFT = 100;
constexpr int32_t WIDTH = 640;

// Builds a layout from the demo, plus the loading document's clips when `loading` is given;
// `music_end` left at TIMELINE_NO_TIME means the music's end is unknown, so no bar is marked past
// the music.
std::unique_ptr<TimelineLayout> layout_of(const PreviewDemo& d, int64_t music_end = TIMELINE_NO_TIME,
                                          const PreviewDemo* loading = nullptr) {
    auto layout = std::make_unique<TimelineLayout>();
    timeline_layout_build(layout.get(), d.demo, loading ? loading->demo : nullptr, music_end);
    return layout;
}

// Wraps clips in one track element, e.g. track(7, x) gives "<Track7>x</Track7>"; one track number
// may be used for several elements, as layout_document does for track 7.
std::string track(int n, const std::string& clips) {
    return "<Track" + std::to_string(n) + ">" + clips + "</Track" + std::to_string(n) + ">";
}

// Scenes 1 "title" and 2 "city"; track 1 two clips back to back, track 4 a
// gap then a texture clip, track 7 two elements (the second restarts at 0, so
// it overlaps the first), a zero-length clip and one with a negative length,
// track 9 a clip past 720 s. Tracks 2, 3, 5, 6, 8 and 10..24 are empty.
std::string layout_document() {
    // The scenes are numbered in this order, so clips naming scene 1 get "title", scene 2 "city",
    // and scene 0 or 9 have no scene.
    const std::string things = test_scene("title") + test_scene("city");
    // The expected bars below show how test_clip's arguments read: a gap before the clip, then its
    // length, then kind and target. Each Track element starts again at time 0, which is why the
    // track 7 clip with gap 900 starts at 900 and, with length -200, ends at 700.
    const std::string timeline =
        track(1, test_clip(1, 0, 600) + test_clip(2, 0, 400)) + track(4, test_clip(2, 250, 100, 1, 2)) +
        track(7, test_clip(1, 0, 500) + test_clip(0, 0, 0)) + track(7, test_clip(9, 100, 300, 3, 1)) +
        track(7, test_clip(2, 900, -200)) + track(9, test_clip(1, 71900, 200, 4));
    return test_document(things, timeline);
}

TEST(PreviewTimeline, LaysOutEveryClipOfTheTracksThatHaveClips) {
    PreviewDemo d(layout_document());
    const auto layout = layout_of(d, 800);
    // One row per track that has clips, in track order; rows carry zero-based track numbers (track
    // 1 is 0, track 9 is 8), while the bars' clip numbers start at 1.
    ASSERT_EQ(layout->row_count, 4u);
    const uint16_t tracks[] = {0, 3, 6, 8};
    for (uint32_t r = 0; r < 4; ++r) EXPECT_EQ(layout->rows[r].track, tracks[r]);
    // 2 bars on track 1, 1 on track 4, 4 on track 7 across its three elements, and 1 on track 9.
    ASSERT_EQ(layout->bar_count, 8u);

    struct Want {
        int64_t start, end;
        uint16_t track, clip;
        uint8_t flags;
        const char* label;
    };
    // With music ending at 800, a bar is past the music if either end is beyond 800: 600..1000 by
    // its end, 900..700 by its start. The zero-length bar at 500 touches 0..500 only at its end
    // and is not an overlap, while 0..500 and 100..400 both get BAR_OVERLAP. Clip numbers keep
    // counting across track 7's elements (1, 2, then 3, then 4).
    const Want want[] = {
        {0, 600, 0, 1, 0, "title screen"},
        {600, 1000, 0, 2, BAR_PAST_MUSIC, "city screen"},
        {250, 350, 3, 1, 0, "city texture 2"},
        {0, 500, 6, 1, BAR_OVERLAP, "title screen"},
        {500, 500, 6, 2, BAR_ZERO_LENGTH | BAR_NO_SCENE, "no scene screen"},
        {100, 400, 6, 3, BAR_OVERLAP | BAR_NO_SCENE, "scene 9 missing cube map 1"},
        {900, 700, 6, 4, BAR_REVERSED | BAR_PAST_MUSIC, "city screen"},
        {71900, 72100, 8, 1, BAR_PAST_MUSIC | BAR_PAST_INDEX, "title same target"},
    };
    for (uint32_t i = 0; i < 8; ++i) {
        const TimelineBar& b = layout->bars[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(b.start, want[i].start);
        EXPECT_EQ(b.end, want[i].end);
        EXPECT_EQ(b.track, want[i].track);
        EXPECT_EQ(b.clip, want[i].clip);
        EXPECT_EQ(b.flags, want[i].flags);
        EXPECT_STREQ(b.label, want[i].label);
        EXPECT_EQ(b.label_length, std::string(want[i].label).size());
    }
    // The layout's end is the latest bar end, 72100 from track 9, not the reversed bar's 900 start
    // nor the last bar's start.
    EXPECT_EQ(layout->end, 72100);
    EXPECT_EQ(layout->loading_end, TIMELINE_NO_TIME);
}

TEST(PreviewTimeline, UnknownMusicMarksNothingAndTheLoadingScreensEndIsItsLatestClip) {
    PreviewDemo d(layout_document());
    // Two loading tracks, 0..60 and 20..90: the loading end is the latest end, 90, not the first
    // track's 60 or the lengths' sum.
    PreviewDemo loading(test_document("", track(1, test_clip(1, 0, 60)) + track(2, test_clip(1, 20, 70))));
    const auto layout = layout_of(d, TIMELINE_NO_TIME, &loading);
    for (uint32_t i = 0; i < layout->bar_count; ++i) EXPECT_FALSE(layout->bars[i].flags & BAR_PAST_MUSIC);
    EXPECT_EQ(layout->loading_end, 90);
}

// Screen and same-target kinds print no target even when one is given (3 and 9 here); an unknown
// kind prints its number.
TEST(PreviewTimeline, ClipKindsAreNamedWithTheirTargets) {
    const struct {
        uint8_t kind;
        uint16_t rtex;
        const char* text;
    } cases[] = {{CLIP_SCREEN, 3, "screen"},        {CLIP_TEXTURE, 2, "texture 2"},
                 {CLIP_HALF_TEXTURE, 1, "half texture 1"}, {CLIP_CUBEMAP, 4, "cube map 4"},
                 {CLIP_SAME_TARGET, 9, "same target"}, {CLIP_CUBE_CROSS, 5, "cube cross 5"},
                 {17, 0, "kind 17"}};
    for (const auto& c : cases) {
        char text[32];
        clip_kind_text(c.kind, c.rtex, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
}

// Views at zooms on both sides of one hundredth a pixel, with origins that
// are not whole hundredths (and before 0).
struct ViewCase {
    // Subunits per pixel; a scale of VIEW_SUBUNITS is one hundredth per pixel, smaller is zoomed
    // in.
    int64_t scale;
    // Subunit at the left edge of the time area's first pixel; may be negative and need not fall
    // on a hundredth.
    int64_t origin;
};

// Scales one subunit either side of VIEW_SUBUNITS, the two limits and large zooms; an origin like
// -VIEW_SUBUNITS * 3 - 17 lies inside hundredth -4, which checks rounding down below zero.
const ViewCase VIEW_CASES[] = {
    {VIEW_MIN_SCALE, 0},
    {VIEW_MIN_SCALE, -VIEW_SUBUNITS * 3 - 17},
    {VIEW_SUBUNITS / 3, 12345},
    {VIEW_SUBUNITS / 2 + 7, -999},
    {VIEW_SUBUNITS - 1, 65535},
    {VIEW_SUBUNITS, 0},
    {VIEW_SUBUNITS, VIEW_SUBUNITS * 100 + 1},
    {VIEW_SUBUNITS + 1, -1},
    {VIEW_SUBUNITS * 3 / 2, 31337},
    {VIEW_SUBUNITS * 7, VIEW_SUBUNITS * 500},
    {VIEW_SUBUNITS * 100 + 12345, -VIEW_SUBUNITS * 40 + 3},
    {VIEW_MAX_SCALE, VIEW_SUBUNITS * 9 + 5},
};

class ViewTest : public ::testing::TestWithParam<ViewCase> {};

TEST_P(ViewTest, PixelAndTimeMapExactly) {
    // Brace order is origin, scale, left pixel, width.
    const TimelineView view{GetParam().origin, GetParam().scale, LEFT, WIDTH};
    const bool zoomed_out = view.scale >= VIEW_SUBUNITS;
    int64_t previous = INT64_MIN;
    for (int32_t x = LEFT; x < LEFT + WIDTH; ++x) {
        // Computed in 64 bits so VIEW_MAX_SCALE times the width cannot overflow.
        const int64_t edge = view.origin + int64_t(x - LEFT) * view.scale;   // the pixel's left edge
        const int64_t t = view_time_at_x(&view, x);
        // The hundredth under the pixel holds its left edge.
        ASSERT_LE(t * VIEW_SUBUNITS, edge) << x;
        ASSERT_GT((t + 1) * VIEW_SUBUNITS, edge) << x;
        // Times never go backwards as x moves right.
        ASSERT_GE(t, previous);
        previous = t;
        // Zoomed out every pixel has its own hundredth and gets it back.
        if (zoomed_out) ASSERT_EQ(view_x_of_time(&view, t), x) << x;
        else ASSERT_LE(view_x_of_time(&view, t), x) << x;
    }
    // Zoomed in every hundredth has its own pixels and gets its time back.
    if (!zoomed_out)
        for (int64_t t = view_time_at_x(&view, LEFT) + 1; t <= view_time_at_x(&view, LEFT + WIDTH - 1); ++t) {
            const int32_t x = view_x_of_time(&view, t);
            ASSERT_EQ(view_time_at_x(&view, x), t) << t;
            // Each later hundredth starts on a strictly later pixel, so no hundredth is skipped or
            // shares a start pixel.
            ASSERT_GT(view_x_of_time(&view, t + 1), x) << t;
        }
}

TEST_P(ViewTest, ZoomKeepsTheTimeUnderThePointer) {
    for (int32_t x : {LEFT, LEFT + 1, LEFT + 333, LEFT + WIDTH - 1}) {
        TimelineView view{GetParam().origin, GetParam().scale, LEFT, WIDTH};
        // The subunit under the pointer, which every zoom must keep exactly, not just to the
        // hundredth.
        const int64_t edge = view.origin + int64_t(x - LEFT) * view.scale;
        // Mixed directions, with counts large enough (40, -25) to run the scale into both limits.
        for (int32_t steps : {1, 3, -2, 10, -25, 40, -7, 1, -1}) {
            const int64_t before = view.scale;
            view_zoom(&view, x, steps);
            ASSERT_EQ(view.origin + int64_t(x - LEFT) * view.scale, edge) << x << " " << steps;
            // The expected time is the edge floor-divided by VIEW_SUBUNITS, written out so
            // negative edges round down.
            ASSERT_EQ(view_time_at_x(&view, x), edge >= 0 ? edge / VIEW_SUBUNITS : -((-edge + VIEW_SUBUNITS - 1) / VIEW_SUBUNITS));
            ASSERT_GE(view.scale, VIEW_MIN_SCALE);
            ASSERT_LE(view.scale, VIEW_MAX_SCALE);
            // Positive steps zoom in (smaller scale), negative ones zoom out; at a limit the scale
            // may stay put.
            if (steps > 0) {
                ASSERT_TRUE(view.scale < before || before == VIEW_MIN_SCALE);
            } else {
                ASSERT_TRUE(view.scale > before || before == VIEW_MAX_SCALE);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Zooms, ViewTest, ::testing::ValuesIn(VIEW_CASES));

TEST(PreviewTimelineView, FitShowsTheRangeAndOneWheelStepIsAFifth) {
    TimelineView view{};
    // 1000 pixels for hundredths 0..1000 gives exactly one hundredth per pixel.
    view_fit(&view, LEFT, 1000, 0, 1000);
    EXPECT_EQ(view.scale, VIEW_SUBUNITS);
    EXPECT_EQ(view_time_at_x(&view, LEFT), 0);
    EXPECT_EQ(view_time_at_x(&view, LEFT + 999), 999);
    EXPECT_EQ(view_x_of_time(&view, 500), LEFT + 500);
    view_zoom(&view, LEFT + 500, 1);
    // One step in multiplies the scale by 4/5; the time under the pointer stays 500.
    EXPECT_EQ(view.scale, VIEW_SUBUNITS * 4 / 5);
    EXPECT_EQ(view_time_at_x(&view, LEFT + 500), 500);
    view_pan(&view, 10);
    // Panning by 10 pixels moves the picture left: time 500 is now 10 pixels further left.
    EXPECT_EQ(view_time_at_x(&view, LEFT + 490), 500);
    // A pointer left of the time area zooms around its first pixel.
    view_fit(&view, LEFT, 1000, 200, 1200);
    // Pointer x 0 is left of LEFT, so the zoom keeps the time at LEFT, 200, in place.
    view_zoom(&view, 0, 5);
    EXPECT_EQ(view_time_at_x(&view, LEFT), 200);
}

TEST(PreviewPanelGeometry, RegionsAndRowsFitThePanel) {
    PanelGeometry g{};
    // Left 10, top 300, 800 wide, 200 high, 4 rows: room enough for the largest row height.
    panel_geometry_fit(&g, 10, 300, 800, 200, 4);
    EXPECT_EQ(g.time_left, 10 + PANEL_LABEL_WIDTH);
    EXPECT_EQ(g.row_height, PANEL_MAX_ROW_HEIGHT);
    EXPECT_EQ(g.visible_rows, 4u);
    int32_t row = 0;
    // x 9 is just left of the panel's left edge 10.
    EXPECT_EQ(panel_region_at(&g, 9, 350, &row), REGION_OUTSIDE);
    EXPECT_EQ(panel_region_at(&g, 20, 350, &row), REGION_LABELS);
    EXPECT_EQ(panel_region_at(&g, 400, 300, &row), REGION_RULER);
    EXPECT_EQ(panel_region_at(&g, 400, g.wave_top, &row), REGION_WAVE);
    EXPECT_EQ(panel_region_at(&g, 400, g.rows_top + g.row_height * 2 + 1, &row), REGION_ROWS);
    EXPECT_EQ(row, 2);
    // Just below the last visible row but still inside the panel: still the rows region, with row
    // -1.
    EXPECT_EQ(panel_region_at(&g, 400, g.rows_top + g.row_height * 4, &row), REGION_ROWS);
    EXPECT_EQ(row, -1);
    // y 500 is top 300 plus height 200: the bottom edge is outside.
    EXPECT_EQ(panel_region_at(&g, 400, 500, &row), REGION_OUTSIDE);
    // 24 rows in a low panel: the smallest rows, the rest cut.
    panel_geometry_fit(&g, 0, 0, 800, PANEL_RULER_HEIGHT + PANEL_WAVE_HEIGHT + 100, 24);
    EXPECT_EQ(g.row_height, PANEL_MIN_ROW_HEIGHT);
    EXPECT_EQ(g.visible_rows, uint32_t(100 / PANEL_MIN_ROW_HEIGHT));
}

class PointerTest : public ::testing::Test {
protected:
    // `d` is declared before `layout`, so it is built first, as layout_of needs; the panel is the
    // label column plus WIDTH pixels wide.
    PointerTest() : d(layout_document()), layout(layout_of(d, 800)) {
        panel_geometry_fit(&g, 0, 400, WIDTH + PANEL_LABEL_WIDTH, 300, layout->row_count);
        view_fit(&view, g.time_left, g.time_width, 0, 1280);   // two hundredths a pixel
    }
    // Middle pixel of a row, away from its borders.
    int32_t row_y(int32_t row) const { return g.rows_top + row * g.row_height + g.row_height / 2; }
    int32_t x_of(int64_t t) const { return view_x_of_time(&view, t); }
    PreviewDemo d;
    std::unique_ptr<TimelineLayout> layout;
    PanelGeometry g{};
    TimelineView view{};
    TimelinePointer pointer{};
};

TEST_F(PointerTest, ClickSeeksAndDraggingScrubs) {
    // Click count 1 on a row seeks to the time under the pointer.
    TimelineAction a = timeline_pointer_press(&pointer, layout.get(), &g, &view, x_of(300), row_y(1), 1);
    EXPECT_EQ(a.kind, ACTION_SEEK);
    EXPECT_EQ(a.time, 300);
    // While the button is held, motion keeps seeking: scrubbing.
    a = timeline_pointer_motion(&pointer, layout.get(), &view, x_of(420));
    EXPECT_EQ(a.kind, ACTION_SEEK);
    EXPECT_EQ(a.time, 420);
    // Dragged out of the panel to the left: time 0, never before.
    a = timeline_pointer_motion(&pointer, layout.get(), &view, -50);
    EXPECT_EQ(a.time, 0);
    // Release seeks too and ends the drag; the motion after it does nothing.
    a = timeline_pointer_release(&pointer, layout.get(), &view, x_of(500));
    EXPECT_EQ(a.kind, ACTION_SEEK);
    EXPECT_EQ(a.time, 500);
    EXPECT_EQ(timeline_pointer_motion(&pointer, layout.get(), &view, x_of(600)).kind, ACTION_NONE);
    // The waveform seeks too; the labels and outside do nothing.
    EXPECT_EQ(timeline_pointer_press(&pointer, layout.get(), &g, &view, x_of(700), g.wave_top + 3, 1).kind, ACTION_SEEK);
    // x 5 is in the label column; y 10 is above the panel top at 400.
    EXPECT_EQ(timeline_pointer_press(&pointer, layout.get(), &g, &view, 5, row_y(0), 1).kind, ACTION_NONE);
    EXPECT_EQ(timeline_pointer_press(&pointer, layout.get(), &g, &view, x_of(700), 10, 1).kind, ACTION_NONE);
    // A press that did nothing starts no drag, so motion stays inert.
    EXPECT_EQ(timeline_pointer_motion(&pointer, layout.get(), &view, x_of(600)).kind, ACTION_NONE);
}

TEST_F(PointerTest, DragOnTheRulerSetsTheLoopEitherWay) {
    // A ruler press does nothing yet; the loop's first end is anchored at the press time.
    TimelineAction a = timeline_pointer_press(&pointer, layout.get(), &g, &view, x_of(800), g.ruler_top + 2, 1);
    EXPECT_EQ(a.kind, ACTION_NONE);
    // Dragging left of the anchor still gives in < out: 200..800.
    a = timeline_pointer_motion(&pointer, layout.get(), &view, x_of(200));
    EXPECT_EQ(a.kind, ACTION_LOOP);
    EXPECT_EQ(a.loop_in, 200);
    EXPECT_EQ(a.loop_out, 800);
    // The anchor stays at 800 while the other end moves past it to 1000.
    a = timeline_pointer_release(&pointer, layout.get(), &view, x_of(1000));
    EXPECT_EQ(a.kind, ACTION_LOOP);
    EXPECT_EQ(a.loop_in, 800);
    EXPECT_EQ(a.loop_out, 1000);
    // A click on the ruler that never moved seeks there.
    timeline_pointer_press(&pointer, layout.get(), &g, &view, x_of(640), g.ruler_top + 2, 1);
    // Motion onto the same x is no drag, so release falls back to a seek.
    EXPECT_EQ(timeline_pointer_motion(&pointer, layout.get(), &view, x_of(640)).kind, ACTION_NONE);
    a = timeline_pointer_release(&pointer, layout.get(), &view, x_of(640));
    EXPECT_EQ(a.kind, ACTION_SEEK);
    EXPECT_EQ(a.time, 640);
}

TEST_F(PointerTest, DoubleClickOnABarSelectsItsClip) {
    // Row 2 is track 7: clip 1 (0..500) overlaps clip 3 (100..400), drawn later.
    TimelineAction a = timeline_pointer_press(&pointer, layout.get(), &g, &view, x_of(50), row_y(2), 2);
    EXPECT_EQ(a.kind, ACTION_SELECT_CLIP);
    EXPECT_EQ(a.track, 7);
    EXPECT_EQ(a.clip, 1);
    // At 200 both bars are under the pointer and the later one, clip 3, wins; the pointer time
    // comes back too.
    a = timeline_pointer_press(&pointer, layout.get(), &g, &view, x_of(200), row_y(2), 2);
    EXPECT_EQ(a.track, 7);
    EXPECT_EQ(a.clip, 3);
    EXPECT_EQ(a.time, 200);
    // The zero-length clip at 500 is hit within its few pixels.
    a = timeline_pointer_press(&pointer, layout.get(), &g, &view, x_of(500) + PANEL_MIN_BAR_WIDTH - 1, row_y(2), 2);
    EXPECT_EQ(a.clip, 2);
    // A single click only seeks; a double click where no bar is seeks.
    EXPECT_EQ(timeline_pointer_press(&pointer, layout.get(), &g, &view, x_of(200), row_y(2), 1).kind, ACTION_SEEK);
    // Row 1 is track 4, whose only bar is 250..350; at 100 there is none, so the double click
    // seeks.
    EXPECT_EQ(timeline_pointer_press(&pointer, layout.get(), &g, &view, x_of(100), row_y(1), 2).kind, ACTION_SEEK);
    a = timeline_pointer_press(&pointer, layout.get(), &g, &view, x_of(300), row_y(1), 2);
    EXPECT_EQ(a.kind, ACTION_SELECT_CLIP);
    EXPECT_EQ(a.track, 4);
    // a.bar indexes layout->bars and names the same clip.
    EXPECT_EQ(layout->bars[a.bar].clip, a.clip);
}

// Every element the parser made starts where the scan says, in the sample.
TEST(ClipDocumentLine, ElementOffsetsFollowTheParser) {
    const std::string text = test_read_file(std::string(TAV_SOURCE_DIR) + "/content/demo.xml");
    ASSERT_FALSE(text.empty());
    // Parses the project's sample document; more than 1000 elements are required below so the
    // check covers a large file.
    XmlNode* root = xml_parse(text.c_str());
    uint32_t n = 0;
    // n counts nodes in the order the walk returns them, from 0; element_offset's index must
    // follow the same order.
    for (const XmlNode* node = document_order_next(root, root); node; node = document_order_next(root, node), ++n) {
        size_t offset = 0;
        ASSERT_TRUE(element_offset(text.data(), text.size(), n, &offset)) << n;
        // The element's name follows the byte at the reported offset.
        ASSERT_EQ(text.compare(offset + 1, std::strlen(node->name), node->name), 0) << n << " " << node->name;
    }
    EXPECT_GT(n, 1000u);
    size_t offset = 0;
    // One past the last element finds nothing.
    EXPECT_FALSE(element_offset(text.data(), text.size(), n, &offset));
    xml_free(root);
}

// One-based line of the first `needle` at or after `from`, counted as newlines before it plus one.
uint32_t line_of(const std::string& text, const std::string& needle, size_t from = 0) {
    const size_t at = text.find(needle, from);
    EXPECT_NE(at, std::string::npos) << needle;
    return 1 + uint32_t(std::count(text.begin(), text.begin() + long(at), '\n'));
}

TEST(ClipDocumentLine, FindsTheSamplesClips) {
    const std::string text = test_read_file(std::string(TAV_SOURCE_DIR) + "/content/demo.xml");
    XmlNode* root = xml_parse(text.c_str());
    uint32_t line = 0;
    const size_t track3 = text.find("<Track3>");
    // Clips are counted from 1 within a track; clip 2 of track 3 is searched for only after
    // "<Track3>".
    ASSERT_TRUE(clip_document_line(text.data(), text.size(), root, 3, 2, &line));
    EXPECT_EQ(line, line_of(text, "<clip id=\"2\"", track3));
    ASSERT_TRUE(clip_document_line(text.data(), text.size(), root, 4, 1, &line));
    EXPECT_EQ(line, line_of(text, "<clip id=\"6\""));
    // Clip 5 is beyond track 3's clips, clip 0 never exists, and track 5 yields no line.
    EXPECT_FALSE(clip_document_line(text.data(), text.size(), root, 3, 5, &line));
    EXPECT_FALSE(clip_document_line(text.data(), text.size(), root, 5, 1, &line));
    EXPECT_FALSE(clip_document_line(text.data(), text.size(), root, 3, 0, &line));
    xml_free(root);
}

// Comments, declarations, '<' in attribute values, several elements for one
// track (numbered "Track2" and "Track02"), a track inside the skipped Music
// section, and the first section taken whatever its name.
TEST(ClipDocumentLine, CountsClipsAsTheLoaderDoes) {
    // Wanted lines for track 2 are 4, 9, 10 and 14: the first section counts whatever its name,
    // the commented-out track and the later Music and LoadingScreen tracks do not, and "Track02"
    // counts as track 2.
    const std::string text =
        "<?xml version=\"1.0\"?>\n"                          // 1
        "<!DOCTYPE demo>\n"                                  // 2
        "<Demo>\n"                                           // 3
        "<Music><Track2><clip/></Track2></Music>\n"          // 4: the first section: dispatched
        "<!-- <Track2><clip></clip></Track2> -->\n"          // 5
        "<Music file=\"a<b.ogg\"><Track2><c/></Track2></Music>\n"   // 6: skipped
        "<LoadingScreen><Track2><c/></Track2></LoadingScreen>\n"   // 7: skipped
        "<Timeline>\n"                                       // 8
        "<Track2><clip a=\"x\"/>\n"                          // 9
        "<clip/></Track2>\n"                                 // 10
        "<Track1><clip/></Track1>\n"                         // 11
        "<Track02>\n"                                        // 12
        "\n"                                                 // 13
        "  <clip b=\"/\"/>\n"                                // 14
        "</Track02>\n"                                       // 15
        "</Timeline>\n"
        "</Demo>\n";
    XmlNode* root = xml_parse(text.c_str());
    const uint32_t want[] = {4, 9, 10, 14};
    for (uint32_t k = 1; k <= 4; ++k) {
        uint32_t line = 0;
        ASSERT_TRUE(clip_document_line(text.data(), text.size(), root, 2, k, &line)) << k;
        EXPECT_EQ(line, want[k - 1]) << k;
    }
    uint32_t line = 0;
    EXPECT_FALSE(clip_document_line(text.data(), text.size(), root, 2, 5, &line));
    ASSERT_TRUE(clip_document_line(text.data(), text.size(), root, 1, 1, &line));
    // Track 1's own clip, counted separately from track 2's.
    EXPECT_EQ(line, 11u);
    xml_free(root);

    char location[64];
    // Returns the length of the text written, "path:line: Track n clip k".
    EXPECT_EQ(clip_location_format(location, sizeof location, "content/demo.xml", 1600, 3, 2),
              std::strlen("content/demo.xml:1600: Track 3 clip 2"));
    EXPECT_STREQ(location, "content/demo.xml:1600: Track 3 clip 2");
}

}  // namespace
