// The panels' quads and text runs: the playhead, loop, bars, warning
// strips, labels cut to their bars, ruler steps and the statistics' graph
// land where the view says; and a studio frame (panel, waveform, statistics,
// pointer, zoom, free camera, texture refresh) calls no allocator at all,
// counted by replacing the global operator new of this test program; nor
// does the window side's frame (events, free camera in its clip, counters,
// panels and glyphs drawn with GL on Mesa).
// Depends on tools/tavtool/preview (preview_panel and the modules it draws,
// preview_studio), preview_overlay and tests/support (preview_fixture,
// gl_context).
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "gl_context.h"
#include "preview/preview_camera.h"
#include "preview/preview_panel.h"
#include "preview/preview_textures.h"
#include "preview/preview_studio.h"
#include "preview/preview_overlay.h"
#include "preview/preview_state.h"
#include "preview_fixture.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<uint64_t> allocations{0};
}  // namespace

// Every operator new of the program goes through here; while counting, each
// call is counted. (The array forms call these.) Not inlined, so that the
// compiler does not pair a call to new with the free inside delete.
[[gnu::noinline]] void* operator new(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

std::string track(int n, const std::string& clips) {
    return "<Track" + std::to_string(n) + ">" + clips + "</Track" + std::to_string(n) + ">";
}

// `tracks` tracks of `clips` clips of 1.5 s each, with a gap every third.
std::string busy_document(int tracks, int clips) {
    std::string things = test_scene("title") + test_scene("city");
    std::string timeline;
    for (int t = 1; t <= tracks; ++t) {
        std::string c;
        for (int k = 0; k < clips; ++k) c += test_clip(1 + k % 2, k % 3 == 0 ? 50 : 0, 150, k % 4);
        timeline += track(t, c);
    }
    return test_document(things, timeline);
}

struct Scene {
    PreviewDemo d;
    std::unique_ptr<TimelineLayout> layout = std::make_unique<TimelineLayout>();
    std::unique_ptr<PanelBuffers> panel = std::make_unique<PanelBuffers>();
    Waveform wave;
    PanelGeometry g{};
    TimelineView view{};
    PanelFrame frame{};
    explicit Scene(const std::string& xml, int32_t width = 1000) : d(xml) {
        timeline_layout_build(layout.get(), d.demo, nullptr, 2000);
        waveform_begin(&wave, 8000);
        std::vector<int16_t> samples(8000 * 30);
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t((i * 7919) % 20000 - 10000);
        waveform_add(&wave, samples.data(), uint32_t(samples.size()), 1);
        waveform_finish(&wave);
        panel_geometry_fit(&g, 0, 500, width, 300, layout->row_count);
        view_fit(&view, g.time_left, g.time_width, 0, layout->end);
        frame = {layout.get(), &wave, 0, &view, &g, 0, false, 0, 0, -1};
    }
    void build() {
        panel_list_clear(&panel->list);
        panel_build_timeline(panel.get(), &frame);
    }
    // Quads whose colour is `rgba` and that span x..x+width.
    int count_quads(uint8_t r, uint8_t g_, uint8_t b, float x0, float x1) const {
        int n = 0;
        const PanelDrawList& l = panel->list;
        for (uint32_t q = 0; q < l.quad_count; ++q) {
            const PanelVertex* v = l.vertices + q * PANEL_VERTICES_PER_QUAD;
            if (v[0].rgba[0] == r && v[0].rgba[1] == g_ && v[0].rgba[2] == b && v[0].x == x0 && v[1].x == x1) ++n;
        }
        return n;
    }
};

TEST(PreviewPanel, PlayheadLoopAndMarkersSitWhereTheViewSays) {
    Scene s(busy_document(3, 10));
    s.frame.playhead = 321;
    s.frame.looping = true;
    s.frame.loop_in = 150;
    s.frame.loop_out = 600;
    s.build();
    const float x = float(view_x_of_time(&s.view, 321));
    EXPECT_EQ(s.count_quads(255, 255, 255, x, x + 2), 1);
    EXPECT_EQ(s.count_quads(250, 220, 90, float(view_x_of_time(&s.view, 150)), float(view_x_of_time(&s.view, 600))), 1);
    EXPECT_EQ(s.panel->list.dropped, 0u);
    // Every quad stays inside the panel; quads are rectangles.
    const PanelDrawList& l = s.panel->list;
    for (uint32_t q = 0; q < l.quad_count; ++q) {
        const PanelVertex* v = l.vertices + q * PANEL_VERTICES_PER_QUAD;
        ASSERT_LT(v[0].x, v[1].x);
        ASSERT_LT(v[0].y, v[2].y);
        ASSERT_EQ(v[1].y, v[0].y);
        ASSERT_EQ(v[3].x, v[0].x);
        ASSERT_GE(v[0].x, float(s.g.x));
        ASSERT_LE(v[1].x, float(s.g.x + s.g.width));
        ASSERT_GE(v[0].y, float(s.g.y));
        ASSERT_LE(v[2].y, float(s.g.y + s.g.height));
    }
    // A playhead out of view draws nothing.
    s.frame.playhead = s.layout->end + 10000;
    s.build();
    int white = 0;
    for (uint32_t q = 0; q < l.quad_count; ++q) white += l.vertices[q * 4].rgba[0] == 255 && l.vertices[q * 4].rgba[1] == 255;
    EXPECT_EQ(white, 0);
}

TEST(PreviewPanel, BarsCarryTheirWarningsAndLabelsFitTheirBars) {
    const std::string timeline = track(1, test_clip(1, 0, 600) + test_clip(2, 0, 0) + test_clip(2, 0, 100)) +
                                 track(2, test_clip(1, 0, 300)) + track(2, test_clip(2, 100, 2500));
    Scene s(test_document(test_scene("title") + test_scene("a_long_scene_name"), timeline), 1040);
    view_fit(&s.view, s.g.time_left, s.g.time_width, 0, 1000);   // a hundredth a pixel
    s.build();
    const int32_t left = s.g.time_left;
    // Zero length at 600: a yellow marker of the smallest width.
    EXPECT_EQ(s.count_quads(235, 205, 60, float(left + 600), float(left + 600 + PANEL_MIN_BAR_WIDTH)), 1);
    // Track 2: 0..300 and 100..2600 overlap: red strips on both, cut at the
    // time area's right edge; the long one runs past the music (2000).
    EXPECT_EQ(s.count_quads(225, 60, 50, float(left), float(left + 300)), 1);
    EXPECT_EQ(s.count_quads(225, 60, 50, float(left + 100), float(left + s.g.time_width)), 1);
    EXPECT_EQ(s.count_quads(240, 140, 40, float(left + 100), float(left + s.g.time_width)), 1);
    // Labels: whole where they fit, cut to whole characters where not, none
    // on a bar too narrow for three.
    std::vector<std::string> labels, track_numbers;
    for (uint32_t i = 0; i < s.panel->list.text_count; ++i) {
        const PanelText& t = s.panel->list.texts[i];
        (t.x < float(left) ? track_numbers : labels).emplace_back(t.text, t.length);
    }
    auto count = [&](const std::string& text) { return std::count(labels.begin(), labels.end(), text); };
    EXPECT_EQ(count("title screen"), 2);               // track 1 clip 1, track 2 clip 1
    EXPECT_EQ(count("a_long_scen"), 1);                // 100 pixels: (100 - 6) / 8 = 11 characters
    EXPECT_EQ(count("a_long_scene_name screen"), 1);   // track 2's long clip; the zero-length one has none
    EXPECT_EQ(track_numbers, (std::vector<std::string>{"1", "2"}));
}

// A second element for a track starts again at 0: its bar lies before the
// first element's without overlapping it, and is drawn all the same. Bars
// that share their pixels with the one before are drawn once.
TEST(PreviewPanel, EveryBarOfARestartedTrackIsDrawn) {
    const std::string timeline = track(1, test_clip(1, 500, 100)) + track(1, test_clip(1, 0, 100)) +
                                 track(2, test_clip(1, 0, 1) + test_clip(1, 0, 1) + test_clip(1, 0, 1));
    Scene s(test_document(test_scene("title"), timeline), 1040);
    view_fit(&s.view, s.g.time_left, s.g.time_width, 0, 10000);   // ten hundredths a pixel
    s.build();
    const int32_t left = s.g.time_left;
    EXPECT_EQ(s.count_quads(64, 120, 200, float(left + 50), float(left + 60)), 1);
    EXPECT_EQ(s.count_quads(64, 120, 200, float(left), float(left + 10)), 1);
    // Track 2: 0..1 at [0, 3), 1..2 at [1, 4), 2..3 at [1, 4) again: skipped.
    EXPECT_EQ(s.count_quads(64, 120, 200, float(left), float(left + PANEL_MIN_BAR_WIDTH)), 1);
    EXPECT_EQ(s.count_quads(64, 120, 200, float(left + 1), float(left + 1 + PANEL_MIN_BAR_WIDTH)), 1);
}

TEST(PreviewPanel, RulerStepsAndTimeTexts) {
    const struct {
        int64_t scale;
        int64_t step;
    } steps[] = {{VIEW_MIN_SCALE, 2}, {VIEW_SUBUNITS, 100}, {VIEW_SUBUNITS / 2, 50}, {VIEW_SUBUNITS * 3, 500},
                 {VIEW_SUBUNITS * 30, 5000}, {VIEW_MAX_SCALE, 500000}};
    for (const auto& c : steps) {
        const TimelineView view{0, c.scale, 0, 100};
        EXPECT_EQ(panel_ruler_step(&view), c.step) << c.scale;
    }
    const struct {
        int64_t time, step;
        const char* text;
    } texts[] = {{1200, 100, "12"}, {1250, 50, "12.5"}, {1234, 2, "12.34"}, {5, 1, "0.05"}, {-150, 50, "-1.5"},
                 {7200000, 500000, "72000"}};
    for (const auto& c : texts) {
        char out[32];
        EXPECT_EQ(std::string(out, panel_time_text(c.time, c.step, out)), c.text);
    }
}

TEST(PreviewPanel, StatisticsGraphAndCounters) {
    auto panel = std::make_unique<PanelBuffers>();
    auto stats = std::make_unique<FrameStats>();
    frame_history_clear(&stats->history);
    for (int i = 0; i < 300; ++i) frame_history_add(&stats->history, 1000.0 + i * 16.0, i == 200 ? 50.0f : 16.0f);
    stats->counters = {1234, 567890, 3 * 1024 * 1024 + 300000, 2};
    stats->document_count = 2;
    stats->documents[0] = {"loading.xml", 12.34};
    stats->documents[1] = {"demo.xml", 456.0};
    panel_list_clear(&panel->list);
    panel_build_stats(panel.get(), stats.get(), 1000.0 + 299 * 16.0, 20, 30, 400, 200);
    std::vector<std::string> lines;
    for (uint32_t i = 0; i < panel->list.text_count; ++i)
        lines.emplace_back(panel->list.texts[i].text, panel->list.texts[i].length);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "frame 16.0 ms, longest 50.0 ms");
    EXPECT_EQ(lines[1], "draw calls 1234, triangles 567890");
    EXPECT_EQ(lines[2], "textures 3.3 MB, GL errors 2");
    EXPECT_EQ(lines[3], "loading.xml 12.3 ms, demo.xml 456.0 ms");
    // One red column (the 50 ms frame), the rest green.
    int red = 0, green = 0;
    for (uint32_t q = 0; q < panel->list.quad_count; ++q) {
        const uint8_t* c = panel->list.vertices[q * 4].rgba;
        red += c[0] == 225 && c[1] == 70;
        green += c[0] == 90 && c[1] == 190;
    }
    EXPECT_EQ(red, 1);
    EXPECT_GT(green, 100);
}

// A whole studio frame with 24 tracks of 200 clips: no allocator call.
TEST(PreviewPanel, AFrameAllocatesNothing) {
    Scene s(busy_document(24, 200), 1600);
    auto stats = std::make_unique<FrameStats>();
    frame_history_clear(&stats->history);
    stats->document_count = 1;
    stats->documents[0] = {"demo.xml", 10};
    BrowserTextureList textures;
    textures.textures.resize(40);
    const float camera_values[CAMERA_VALUE_COUNT] = {0, 1, 5, 10, 20, 0, 60, 100, 1.5f};
    FreeCamera camera{};
    free_camera_start(&camera, camera_values, PROJECTION_PERSPECTIVE, 1.5f);
    TimelinePointer pointer{};
    s.frame.looping = true;
    s.frame.loop_out = 5000;

    const struct mallinfo2 before = mallinfo2();
    allocations = 0;
    counting = true;
    for (int frame = 0; frame < 50; ++frame) {
        const double now = 1000.0 + frame * 16.7;
        frame_history_add(&stats->history, now, 16.7f);
        view_zoom(&s.view, s.g.time_left + 300, frame % 2 == 0 ? 1 : -1);
        timeline_pointer_press(&pointer, s.layout.get(), &s.g, &s.view, s.g.time_left + 200, s.g.rows_top + 3, 2);
        timeline_pointer_motion(&pointer, s.layout.get(), &s.view, s.g.time_left + 250);
        timeline_pointer_release(&pointer, s.layout.get(), &s.view, s.g.time_left + 260);
        FreeCameraInput in{1, 0, 0, 3, 1, 0, frame % 2 == 0};
        free_camera_step(&camera, &in, 0.0167f);
        texture_list_refresh(&textures, s.d.demo);
        s.frame.playhead = frame * 30;
        panel_list_clear(&s.panel->list);
        panel_build_timeline(s.panel.get(), &s.frame);
        panel_build_stats(s.panel.get(), stats.get(), now, 0, 0, 400, 200);
    }
    counting = false;
    const struct mallinfo2 after = mallinfo2();
    EXPECT_EQ(allocations.load(), 0u);
    // malloc itself (the C library's arena) grew by nothing either.
    EXPECT_EQ(after.uordblks, before.uordblks);
    EXPECT_GT(s.panel->list.quad_count, 1000u);
    EXPECT_EQ(s.panel->list.dropped, 0u);
}

// The window side of 50 frames with every panel on, the free camera flying
// in its clip and the pointer scrubbing, zooming and dragging a loop.
TEST(PreviewStudio, AFrameAllocatesNothing) {
    ASSERT_TRUE(test_gl_context(640, 360));
    PreviewDemo d(busy_document(24, 200));
    Studio studio;
    studio_create(&studio);
    Overlay overlay{};
    overlay_create(&overlay);
    const std::string no_music, note = "no music: the document names none";
    DocumentLoadTimes times[LOAD_DOCUMENTS] = {};
    const StudioLoad load{d.demo, nullptr, d.root, d.text.c_str(), d.text.size(), "demo.xml", &no_music, &note, 0,
                          times};
    studio_load(&studio, &load);
    Transport transport = transport_create(30000, 0);
    studio.show_timeline = studio.show_stats = studio.show_textures = studio.show_help = true;
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_c;
    ASSERT_EQ(studio_event(&studio, key, &transport, 0, 640, 360), STUDIO_TAKEN);
    ASSERT_TRUE(studio.flying);
    studio_draw(&studio, &overlay, &transport, 640, 360);   // fits the panel: where the pointer goes
    const int32_t x = studio.geometry.time_left + 100, y = studio.geometry.rows_top + 2;
    OverlayText text{};

    // The first frames warm the driver up (Mesa compiles its state variants
    // then, with its own allocations); the rest are counted.
    constexpr int WARM_UP = 20, FRAMES = 70;
    constexpr size_t DRIVER_CHURN_BYTES = 64 * 1024;
    struct mallinfo2 before{};
    for (int frame = 0; frame < FRAMES; ++frame) {
        if (frame == WARM_UP) {
            glFinish();
            before = mallinfo2();
            allocations = 0;
            counting = true;
        }
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = frame % 2 == 0 ? y : studio.geometry.ruler_top + 2;   // scrub, or drag a loop
        studio_event(&studio, e, &transport, uint64_t(frame), 640, 360);
        e = SDL_Event{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x + frame;
        e.motion.y = y;
        studio_event(&studio, e, &transport, uint64_t(frame), 640, 360);
        e = SDL_Event{};
        e.type = SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x + frame;
        studio_event(&studio, e, &transport, uint64_t(frame), 640, 360);
        e = SDL_Event{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = frame % 2 == 0 ? 1 : -1;
        studio_event(&studio, e, &transport, uint64_t(frame), 640, 360);
        studio_frame_begin(&studio, transport.time);
        studio_frame_after_demo(&studio, transport.time, 640, 360);
        overlay_clear(&text);
        studio_overlay_lines(&studio, &text, 80);
        studio_draw(&studio, &overlay, &transport, 640, 360);
        test_gl_swap();
        studio_frame_end(&studio);
    }
    glFinish();
    counting = false;
    const struct mallinfo2 after = mallinfo2();
    EXPECT_EQ(allocations.load(), 0u);
    // The arena also holds what Mesa and X11 allocate while drawing and
    // swapping (a few hundred bytes of churn); a vertex list copied a frame
    // would be hundreds of kilobytes.
    EXPECT_LT(after.uordblks, before.uordblks + DRIVER_CHURN_BYTES);
    EXPECT_GT(studio.panel->list.quad_count, 100u);
    EXPECT_GT(studio.panel->list.text_count, 10u);
    EXPECT_TRUE(transport.looping);   // the loop drags were applied
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    overlay_release(&overlay);
}

}  // namespace
