// Timeline: "TrackN" elements, the per-second index, clip selection, clip
// fields and cameras.
#include <gtest/gtest.h>

#include <string>

#include "demo/timeline.h"
#include "demo/demo.h"
#include "demo/variable.h"
#include "storage/pool.h"
#include "storage/xml.h"

namespace {

// A Demo with the timeline and the Variables that cameras read.
struct TimelineDemo {
    // Value-initialised, so every Demo member the fixture leaves unset starts zero.
    Demo demo{};
    // The camera tests need both members: tracks are filled by track_load, and cameras are
    // evaluated against demo.variables.
    TimelineDemo() {
        demo.timeline = timeline_create();
        demo.variables = pool_create(sizeof(Variable));
    }
    // Each fixture owns its own timeline and pool. Tests that build one fixture per loop pass
    // therefore start from empty tracks every time.
    ~TimelineDemo() {
        timeline_release(demo.timeline);
        pool_destroy(demo.variables);
    }
    // Loads one element (a track or a Variable) given as XML.
    void load(const std::string& xml) {
        // The string must hold one top-level element, which first_child passes on. The tree is
        // freed right after loading, so tests later read only what the loaders stored in the Demo.
        XmlNode* document = xml_parse(xml.c_str());
        const XmlNode* element = document->first_child;
        // Only the exact name "Variable" goes to variable_load. Every other name, malformed track
        // names included, goes to track_load, which decides from the name whether and where to
        // store it.
        if (std::string(element->name) == "Variable")
            variable_load(&demo, element);
        else
            track_load(&demo, element);
        xml_free(document);
    }
    // Indexes the track array with no range check, so k must be below TRACK_COUNT. Tests name a
    // track by its zero-based index, one less than the N in "TrackN".
    const Track& track(uint32_t k) const { return demo.timeline->tracks[k]; }
    // Positions are zero-based here while small-pool handles start at 1, hence the +1: position 0
    // reads handle 1.
    const Clip* clip(uint32_t k, uint32_t position) const {
        return small_pool_get<Clip>(track(k).clips, position + 1);
    }
};

// Builds one Clip element with fixed id, type and clearcolor. Length, gap and offset are written
// as decimal text, and the optional camera string becomes the element's children.
std::string clip(int length, int space_before = 0, int offset = 0, const std::string& camera = "") {
    return "<Clip id=\"1\" space_before=\"" + std::to_string(space_before) + "\" length=\"" + std::to_string(length) +
           "\" offset=\"" + std::to_string(offset) + "\" type=\"0\" clearcolor=\"0\">" + camera + "</Clip>";
}

// Both tags carry the number, e.g. track(3, ...) gives "<Track3>...</Track3>", which lands in
// tracks[2].
std::string track(int number, const std::string& clips) {
    return "<Track" + std::to_string(number) + ">" + clips + "</Track" + std::to_string(number) + ">";
}

// One camera slot child. Its type is "static", "dynamic" or a projection word for slot 6, and its
// value is the constant or the Variable handle as text.
std::string value(const char* type, const char* v) {
    return std::string("<v type=\"") + type + "\" value=\"" + v + "\"/>";
}

// Selection at `time` on track 0: the clip's position (-1 = nothing) and local time.
struct Selection {
    // -1 means no clip is active. -2 means timeline_select returned a pointer that matches no
    // position of the track.
    int position;
    uint32_t local;
};

// Maps the returned clip pointer back to its position by comparing it with every clip of the
// track, so tests can assert positions instead of addresses.
Selection select(const TimelineDemo& f, uint32_t time, uint32_t track_index = 0) {
    // Preset to a value no test expects, so a selection that left the local time unwritten cannot
    // pass by accident.
    uint32_t local = 0xDEADBEEF;
    const Clip* c = timeline_select(f.demo.timeline, track_index, time, &local);
    // With no clip, local time is reported as 0 whatever timeline_select left in it. That is why
    // the parameterised test compares local time only for found clips.
    if (!c) return {-1, 0};
    for (uint32_t p = 0; p < f.track(track_index).clips->count; ++p)
        if (f.clip(track_index, p) == c) return {static_cast<int>(p), local};
    return {-2, 0};
}

// Each of the TRACK_COUNT tracks starts with an allocated but empty clip pool and an all-zero
// second index. Selecting at time 0 yields null even when the local-time pointer is null.
TEST(Timeline, CreatesTwentyFourEmptyTracks) {
    TimelineDemo f;
    for (uint32_t k = 0; k < TRACK_COUNT; ++k) {
        ASSERT_NE(f.track(k).clips, nullptr);
        EXPECT_EQ(f.track(k).clips->count, 0);
        for (uint32_t s = 0; s < SECOND_INDEX_SIZE; ++s) ASSERT_EQ(f.track(k).second_index[s], 0);
        EXPECT_EQ(timeline_select(f.demo.timeline, k, 0, nullptr), nullptr);
    }
    // Releasing a null timeline must simply return.
    timeline_release(nullptr);
}

// Entry s of the second index holds the position of the last clip whose span covers time s × 100,
// both ends included. A span runs from the previous clip's end, gap included, to the clip's own
// end. A clip lying strictly between two such times, like 150..180, writes no entry.
TEST(TimelineIndex, ClipInsideOneSecondSetsNoEntryAndIsFoundByWalking) {
    TimelineDemo f;
    // 0..150, 150..180, 180..280
    f.load(track(1, clip(150) + clip(30) + clip(100)));
    const Track& t = f.track(0);
    EXPECT_EQ(t.second_index[0], 0);
    EXPECT_EQ(t.second_index[1], 0);   // the 150..180 clip sets nothing
    EXPECT_EQ(t.second_index[2], 2);
    EXPECT_EQ(t.second_index[3], 0);
    EXPECT_EQ(f.clip(0, 1)->end_time, 180u);
    // 170 lies in second 1, whose entry names position 0. That clip ends at 150, so the selection
    // moves on to position 1 and reports 170 − 150 = 20 as local time.
    const Selection s = select(f, 170);
    EXPECT_EQ(s.position, 1);
    EXPECT_EQ(s.local, 20u);
    const Selection end = select(f, 180);   // a clip's end time is still inside it
    EXPECT_EQ(end.position, 1);
    EXPECT_EQ(end.local, 30u);
    // One hundredth past 180 belongs to the next clip, reached by walking on from the same entry.
    EXPECT_EQ(select(f, 181).position, 2);
}

// Spans are 0..100, 100..200 and 200..450. The first two meet at 100, and the later clip's
// position 1 takes entry 1. The third clip takes entries 2 to 4 and stops before 500.
TEST(TimelineIndex, LaterClipOverwritesSharedEntries) {
    TimelineDemo f;
    f.load(track(1, clip(100) + clip(100) + clip(250)));
    const Track& t = f.track(0);
    EXPECT_EQ(t.second_index[0], 0);
    EXPECT_EQ(t.second_index[1], 1);
    EXPECT_EQ(t.second_index[2], 2);
    EXPECT_EQ(t.second_index[4], 2);
    EXPECT_EQ(t.second_index[5], 0);
}

// Expected outcome of one selection. Position follows the Selection convention, and local is
// compared only when position is not negative.
struct SelectCase {
    const char* what;
    uint32_t time;
    int position;
    uint32_t local;
};

// Two clips of 100 without gaps, then one of 100 after a gap of 50 (250..350).
const SelectCase SELECT_CASES[] = {
    {"start of the first clip", 0, 0, 0},
    {"inside the first clip", 99, 0, 99},
    {"the second clip starts at its predecessor's end", 100, 1, 0},
    {"last hundredth of the second clip", 199, 1, 99},
    // At 200 the index already points at the third clip, which is in its gap.
    {"a second boundary belongs to the clip indexed there", 200, -1, 0},
    {"gap shows nothing", 201, -1, 0},
    {"last hundredth of the gap", 249, -1, 0},
    {"after the gap", 250, 2, 0},
    {"end of the last clip", 350, 2, 100},
    {"past the last clip", 351, -1, 0},
    {"far past the last clip", 60000, -1, 0},
    {"past the index", 100000, -1, 0},
};

class TimelineSelect : public ::testing::TestWithParam<SelectCase> {};

TEST_P(TimelineSelect, FindsTheActiveClip) {
    const SelectCase& c = GetParam();
    TimelineDemo f;
    // The third clip has space_before 50, so its span is 200..350, with nothing shown before 250.
    f.load(track(1, clip(100) + clip(100) + clip(100, 50)));
    const Selection s = select(f, c.time);
    EXPECT_EQ(s.position, c.position) << c.what;
    if (c.position >= 0) {
        EXPECT_EQ(s.local, c.local) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TimelineSelect, ::testing::ValuesIn(SELECT_CASES));

// The gap counts towards the clip's span: end_time is 50 + 100. Local time is 0 at time 50 and
// reaches 100 at the clip's end.
TEST(TimelineSelect, SpaceBeforeShowsNothingInTheGap) {
    TimelineDemo f;
    f.load(track(1, clip(100, 50)));
    EXPECT_EQ(f.clip(0, 0)->end_time, 150u);
    EXPECT_EQ(select(f, 0).position, -1);
    EXPECT_EQ(select(f, 49).position, -1);
    EXPECT_EQ(select(f, 50).position, 0);
    EXPECT_EQ(select(f, 50).local, 0u);
    EXPECT_EQ(select(f, 150).local, 100u);
}

// The second clip spans 100..200, so time 130 is local 30. clip_value_time adds the clip's offset
// of 1000, giving the time at which its values are read.
TEST(TimelineSelect, OffsetGivesTheValueTime) {
    TimelineDemo f;
    f.load(track(1, clip(100) + clip(100, 0, 1000)));
    uint32_t local = 0;
    const Clip* c = timeline_select(f.demo.timeline, 0, 130, &local);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(local, 30u);
    EXPECT_EQ(clip_value_time(c, local), 1030u);
}

// TRACK_COUNT is one past the last valid index. Both calls check the index instead of reading past
// the array.
TEST(TimelineSelect, TrackOutsideTheTimelineShowsNothing) {
    TimelineDemo f;
    f.load(track(1, clip(100)));
    uint32_t local = 0;
    EXPECT_EQ(timeline_select(f.demo.timeline, TRACK_COUNT, 10, &local), nullptr);
    EXPECT_EQ(timeline_clip_count(f.demo.timeline, TRACK_COUNT), 0u);
    EXPECT_EQ(timeline_clip_count(f.demo.timeline, 0), 1u);
}

// TrackN loads into index N − 1. The third element's child is named "c", yet it still adds a clip,
// so children are taken as clips whatever their tag.
TEST(TrackLoad, NumberFollowsTheFirstFiveCharacters) {
    TimelineDemo f;
    f.load(track(12, clip(100)));
    f.load(track(24, clip(100) + clip(100)));
    f.load("<Track1><c length=\"5\"/></Track1>");
    EXPECT_EQ(f.track(11).clips->count, 1);
    EXPECT_EQ(f.track(23).clips->count, 2);
    EXPECT_EQ(f.track(0).clips->count, 1);
}

// Each name fails the 1..24 check: zero, 25, a sign, a non-digit, no digits, and 4294967297. That
// last one is 2^32 + 1, which would read as 1 if wrapped to 32 bits.
TEST(TrackLoad, NumbersOutsideOneToTwentyFourAreIgnored) {
    TimelineDemo f;
    for (const char* name : {"Track0", "Track25", "Track-1", "TrackX", "Track", "Track4294967297"})
        f.load(std::string("<") + name + ">" + clip(100) + "</" + name + ">");
    for (uint32_t k = 0; k < TRACK_COUNT; ++k) EXPECT_EQ(f.track(k).clips->count, 0) << "track " << k;
}

// A second "Track3" element appends to the same pool but restarts its running time at 0. Its
// 70-long clip therefore ends at 70, not 170.
TEST(TrackLoad, EachTrackElementRestartsItsRunningTime) {
    TimelineDemo f;
    f.load(track(3, clip(100)));
    f.load(track(3, clip(70)));
    EXPECT_EQ(f.track(2).clips->count, 2);
    EXPECT_EQ(f.clip(2, 0)->end_time, 100u);
    EXPECT_EQ(f.clip(2, 1)->end_time, 70u);
}

TEST(TrackLoad, ClipsPastTheIndexAreKeptButNotIndexed) {
    TimelineDemo f;
    // 0..80000 covers the whole index; 80000..80100 lies beyond it.
    f.load(track(1, clip(80000) + clip(100)));
    f.load(track(2, clip(100)));
    const Track& t = f.track(0);
    EXPECT_EQ(t.clips->count, 2);
    // The first clip spans every indexed time as position 0, so every entry stays 0. The clip
    // beyond the index writes no entry.
    for (uint32_t s = 0; s < SECOND_INDEX_SIZE; ++s) ASSERT_EQ(t.second_index[s], 0) << s;
    EXPECT_EQ(f.track(1).clips->count, 1);   // the neighbouring track is intact
    EXPECT_EQ(f.track(1).second_index[0], 0);
    // Both 71999 and the inclusive end 80000 resolve to position 0. 80050 is found past the index
    // at local 80050 − 80000 = 50.
    EXPECT_EQ(select(f, 71999).position, 0);
    EXPECT_EQ(select(f, 80000).position, 0);
    const Selection late = select(f, 80050);
    EXPECT_EQ(late.position, 1);
    EXPECT_EQ(late.local, 50u);
    EXPECT_EQ(select(f, 80101).position, -1);
    // The largest time value selects nothing instead of reading beyond the index.
    EXPECT_EQ(select(f, 0xFFFFFFFFu).position, -1);
}

TEST(TrackLoad, ClipsBeginningPastTheIndexAreFoundFromTheLastEntry) {
    TimelineDemo f;
    // 0..71950, 71950..72050 (would index second 720), 72050..72550.
    f.load(track(1, clip(71950) + clip(100) + clip(500)));
    // Entry 719 names position 0, since 71900 lies in the first clip. The second clip would set
    // entry 720, which lies past the index.
    EXPECT_EQ(f.track(0).second_index[719], 0);
    // 72000 is beyond the index, so the search starts from the last entry and walks on: 72000 −
    // 71950 = 50 local.
    const Selection first = select(f, 72000);
    EXPECT_EQ(first.position, 1);
    EXPECT_EQ(first.local, 50u);
    const Selection s = select(f, 72100);
    // The third clip starts at 72050, so 72100 is local 50.
    EXPECT_EQ(s.position, 2);
    EXPECT_EQ(s.local, 50u);
}

// Each clip is 10 long, so the 255 kept clips end at 2550. The extra clips are dropped, not
// written past the pool.
TEST(TrackLoad, ClipsPastTheTwoHundredFiftyFifthAreIgnored) {
    TimelineDemo f;
    std::string clips;
    for (int k = 0; k < 260; ++k) clips += clip(10);
    f.load(track(1, clips));
    EXPECT_EQ(f.track(0).clips->count, SMALL_POOL_CAPACITY);
    EXPECT_EQ(select(f, 2550).position, 254);
    EXPECT_EQ(select(f, 2551).position, -1);
    // Clip 249 ends and clip 250 starts at 2500, and the later one owns entry 25.
    EXPECT_EQ(f.track(0).second_index[25], 250);
}

TEST(ClipLoad, ReadsTheClipFields) {
    TimelineDemo f;
    f.load(track(1,
                 "<Clip id=\"7\" space_before=\"20\" length=\"300\" offset=\"-40\" type=\"1\" rtex=\"3\" "
                 "clearcolor=\"2\" clearcolorbuffer=\"1\" clearzbuffer=\"3\" allowfreemove=\"2\"/>"
                 "<Clip id=\"65545\" length=\"10\" type=\"5\" rtex=\"4\" clearzbuffer=\"1\" allowfreemove=\"1\"/>"));
    const Clip* a = f.clip(0, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->scene_id, 7);
    EXPECT_EQ(a->space_before, 20);
    EXPECT_EQ(a->length, 300);
    // The offset is signed and keeps its negative value.
    EXPECT_EQ(a->offset, -40);
    EXPECT_EQ(a->kind, CLIP_TEXTURE);
    EXPECT_EQ(a->rtex, 3);
    EXPECT_EQ(a->clearcolor, 2);
    // allowfreemove="2" has bit 0 clear, so the first clip gets no CLIP_FREE_MOVE.
    EXPECT_EQ(a->clear_flags, CLIP_CLEAR_COLOR | CLIP_CLEAR_DEPTH);   // bit 0 of each attribute
    // end_time adds space_before to the length: 20 + 300.
    EXPECT_EQ(a->end_time, 320u);
    // The second clip has no gap and starts at 320, so it ends at 330. Its id 65545 keeps 65545 −
    // 65536 = 9.
    const Clip* b = f.clip(0, 1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->scene_id, 9);   // narrowed to 16 bits
    EXPECT_EQ(b->kind, CLIP_CUBE_CROSS);
    EXPECT_EQ(b->rtex, 4);
    EXPECT_EQ(b->clearcolor, 0);
    // clearzbuffer and allowfreemove are 1, so their flags are set. With no clearcolorbuffer
    // attribute, the colour flag stays clear.
    EXPECT_EQ(b->clear_flags, CLIP_CLEAR_DEPTH | CLIP_FREE_MOVE);
    EXPECT_EQ(b->end_time, 330u);
}

// Every clip is given rtex 9. The table shows that kinds 1, 2, 3 and 5 keep it, while 0, 4 and 6
// leave it 0.
TEST(ClipLoad, RenderTargetIsReadOnlyForTextureKinds) {
    const struct {
        int kind;
        uint16_t rtex;
    } cases[] = {{0, 0}, {1, 9}, {2, 9}, {3, 9}, {4, 0}, {5, 9}, {6, 0}};
    for (const auto& c : cases) {
        TimelineDemo f;
        f.load(track(1, "<Clip length=\"10\" type=\"" + std::to_string(c.kind) + "\" rtex=\"9\"/>"));
        EXPECT_EQ(f.clip(0, 0)->rtex, c.rtex) << "kind " << c.kind;
    }
}

// Distinct constants for slots 0 to 8. The last one is non-integral, so the float parse is
// checked.
const char* const NINE_STATIC[] = {"1", "2", "3", "10", "20", "30", "45", "500", "1.5"};

// Slot 6 always carries fov_type, so a dynamic_position of 6 would not make it dynamic. The
// dynamic slot gets the handle 77, and -1 gives an all-static camera.
std::string camera_with(int dynamic_position, const char* fov_type = "static") {
    std::string camera;
    for (int k = 0; k < 9; ++k) {
        const char* type = k == 6 ? fov_type : (k == dynamic_position ? "dynamic" : "static");
        camera += value(type, k == dynamic_position ? "77" : NINE_STATIC[k]);
    }
    return camera;
}

// Static slots fill camera_values in child order, and "static" at slot 6 selects perspective
// projection.
TEST(CameraLoad, StaticValuesInPositionOrder) {
    TimelineDemo f;
    f.load(track(1, clip(100, 0, 0, camera_with(-1))));
    const Camera& cam = f.clip(0, 0)->camera;
    EXPECT_EQ(cam.dynamic_flags, 0);
    EXPECT_EQ(cam.projection_mode, PROJECTION_PERSPECTIVE);
    const float expected[9] = {1, 2, 3, 10, 20, 30, 45, 500, 1.5f};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(cam.camera_values[k].value, expected[k]) << k;
}

// Bits descend from 0x80 for slot 0. Slot 6 has no bit because its type selects the projection, so
// slots 7 and 8 take 0x02 and 0x01.
TEST(CameraLoad, DynamicBitOfEachPosition) {
    const struct {
        int position;
        uint8_t bit;
    } cases[] = {{0, 0x80}, {1, 0x40}, {2, 0x20}, {3, 0x10}, {4, 0x08}, {5, 0x04}, {7, 0x02}, {8, 0x01}};
    for (const auto& c : cases) {
        TimelineDemo f;
        f.load(track(1, clip(100, 0, 0, camera_with(c.position))));
        const Camera& cam = f.clip(0, 0)->camera;
        EXPECT_EQ(cam.dynamic_flags, c.bit) << "position " << c.position;
        // The dynamic slot stores the handle read from the value text, not a float.
        EXPECT_EQ(cam.camera_values[c.position].variable, 77u) << "position " << c.position;
        EXPECT_EQ(cam.projection_mode, PROJECTION_PERSPECTIVE);
    }
}

TEST(CameraLoad, FieldOfViewChildSetsTheProjectionMode) {
    const struct {
        const char* type;
        uint8_t mode;
    } cases[] = {{"ortographic", PROJECTION_ORTHOGRAPHIC},
                 {"dynamic", PROJECTION_DYNAMIC_FOV},
                 {"static", PROJECTION_PERSPECTIVE},
                 {"orthographic", PROJECTION_PERSPECTIVE},   // only the document's spelling counts
                 {"Dynamic", PROJECTION_PERSPECTIVE}};
    for (const auto& c : cases) {
        TimelineDemo f;
        f.load(track(1, clip(100, 0, 0, camera_with(-1, c.type))));
        const Camera& cam = f.clip(0, 0)->camera;
        EXPECT_EQ(cam.projection_mode, c.mode) << c.type;
        // Whatever word slot 6 carries, it changes only projection_mode and never sets a
        // dynamic_flags bit.
        EXPECT_EQ(cam.dynamic_flags, 0) << c.type;
        // An orthographic camera stores 0 in the field-of-view slot. A dynamic one stores 45 as a
        // Variable handle, and any other word keeps the constant 45.
        if (c.mode == PROJECTION_ORTHOGRAPHIC) {
            EXPECT_EQ(cam.camera_values[CAMERA_FOV].value, 0.0f);
        } else if (c.mode == PROJECTION_DYNAMIC_FOV) {
            EXPECT_EQ(cam.camera_values[CAMERA_FOV].variable, 45u);
        } else {
            EXPECT_EQ(cam.camera_values[CAMERA_FOV].value, 45.0f);
        }
    }
}

// Three children fill slots 0 to 2, and the rest stay zero. The single dynamic slot, 1, gives
// 0x40.
TEST(CameraLoad, FewerThanNineChildrenLeaveTheRestZero) {
    TimelineDemo f;
    f.load(track(1, clip(100, 0, 0, value("static", "4") + value("dynamic", "2") + value("static", "6"))));
    const Camera& cam = f.clip(0, 0)->camera;
    EXPECT_EQ(cam.camera_values[0].value, 4.0f);
    EXPECT_EQ(cam.camera_values[1].variable, 2u);
    EXPECT_EQ(cam.camera_values[2].value, 6.0f);
    for (int k = 3; k < 9; ++k) EXPECT_EQ(cam.camera_values[k].variable, 0u) << k;
    EXPECT_EQ(cam.dynamic_flags, 0x40);
    EXPECT_EQ(cam.projection_mode, PROJECTION_PERSPECTIVE);
}

TEST(CameraLoad, ChildrenPastTheNinthAreNotRead) {
    TimelineDemo f;
    f.load(track(1, clip(100, 0, 0, camera_with(-1) + value("dynamic", "5"))));
    // The tenth child is dynamic, yet the flags stay 0, so reading stops after nine children.
    EXPECT_EQ(f.clip(0, 0)->camera.dynamic_flags, 0);
}

// Slots 1, 6 and 8 read Variable 1, which at time 10 gives 2 × 10 + 5 = 25. The other slots keep
// their constants.
TEST(CameraEvaluate, ReadsConstantsAndVariablesAtTheValueTime) {
    TimelineDemo f;
    // Variable 1: 2x + 5.
    f.load("<Variable name=\"v\"><s type=\"1\" length=\"1000\"><p>2</p><p>5</p></s></Variable>");
    std::string camera;
    for (int k = 0; k < 9; ++k)
        camera += (k == 1 || k == 6 || k == 8) ? value("dynamic", "1") : value("static", NINE_STATIC[k]);
    f.load(track(1, clip(100, 0, 0, camera)));
    const Camera& cam = f.clip(0, 0)->camera;
    // The field of view has no dynamic_flags bit, yet camera_value_dynamic reports it dynamic
    // here, so that slot is judged by the projection mode.
    EXPECT_TRUE(camera_value_dynamic(&cam, CAMERA_FOV));
    float out[CAMERA_VALUE_COUNT];
    camera_evaluate(&cam, f.demo.variables, 10, out);
    const float expected[9] = {1, 25, 3, 10, 20, 30, 25, 500, 25};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(out[k], expected[k]) << k;
}

TEST(CameraEvaluate, HandlesAreStoredAsReadAndMissingVariablesReadZero) {
    TimelineDemo f;
    // "-1" is read as the handle 0xFFFFFFFF. The pool holds no Variables, so neither 5000 nor that
    // handle names one, and both evaluate to 0.
    f.load(track(1, clip(100, 0, 0, value("dynamic", "5000") + value("dynamic", "-1"))));
    const Camera& cam = f.clip(0, 0)->camera;
    EXPECT_EQ(cam.camera_values[0].variable, 5000u);
    EXPECT_EQ(cam.camera_values[1].variable, 0xFFFFFFFFu);
    float out[CAMERA_VALUE_COUNT];
    camera_evaluate(&cam, f.demo.variables, 10, out);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
}

TEST(CameraEvaluate, OrthographicCameraIgnoresTheFieldOfViewValue) {
    TimelineDemo f;
    f.load(track(1, clip(100, 0, 0, camera_with(-1, "ortographic"))));
    float out[CAMERA_VALUE_COUNT];
    camera_evaluate(&f.clip(0, 0)->camera, f.demo.variables, 0, out);
    // With orthographic projection slot 6 reads 0, while slot 7 keeps its constant 500.
    EXPECT_EQ(out[CAMERA_FOV], 0.0f);
    EXPECT_EQ(out[CAMERA_FAR], 500.0f);
}

}  // namespace
