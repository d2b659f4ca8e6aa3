// The CPU cost a frame of `tavtool preview`'s studio panels: the timeline
// (ruler, 24 tracks of 200 clips with labels, loop, playhead), the waveform
// of five minutes of music read from its peak pyramid, and the statistics
// graph with its counters, written into the preallocated draw list, and the
// glyph quads the window side makes of its text runs. Each is
// reported beside a memcpy of the bytes the frame hands to GL (quad and glyph
// vertices), measured alternately in the same run; the target is under a
// millisecond a frame. Also the once-per-load costs (layout, waveform
// reduction) for scale.
// Depends on tools/tavtool/preview (the studio: preview_studio and its
// parts), the player's scene and timeline handlers and XML parser, Google
// Benchmark.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "demo/demo.h"
#include "demo/scene.h"
#include "demo/timeline.h"
#include "preview/preview_panel.h"
#include "preview/preview_studio.h"
#include "storage/xml.h"

namespace {

constexpr int TRACKS = 24;
constexpr int CLIPS = 200;
constexpr int CLIP_LENGTH = 150;              // hundredths: 200 clips are 5 minutes
constexpr uint32_t MUSIC_RATE = 44100;
constexpr uint32_t MUSIC_SECONDS = 300;
constexpr int32_t WINDOW_WIDTH = 1920;
constexpr int32_t PANEL_HEIGHT = 480;
constexpr int32_t STATS_WIDTH = 480;
constexpr int32_t STATS_HEIGHT = 200;
constexpr double FRAME_MS = 16.7;

std::string document() {
    std::string xml = "<Demo><Things><Scene name=\"title\"></Scene><Scene name=\"city_at_night\"></Scene></Things><Timeline>";
    const std::string camera =
        "<a type=\"static\" value=\"0\"/><a type=\"static\" value=\"0\"/><a type=\"static\" value=\"0\"/>"
        "<a type=\"static\" value=\"0\"/><a type=\"static\" value=\"0\"/><a type=\"static\" value=\"0\"/>"
        "<a type=\"static\" value=\"60\"/><a type=\"static\" value=\"100\"/><a type=\"static\" value=\"1.7\"/>";
    for (int t = 1; t <= TRACKS; ++t) {
        xml += "<Track" + std::to_string(t) + ">";
        for (int k = 0; k < CLIPS; ++k)
            xml += "<clip id=\"" + std::to_string(1 + k % 2) + "\" space_before=\"" + std::to_string(k % 5 == 0 ? 20 : 0) +
                   "\" length=\"" + std::to_string(CLIP_LENGTH - (k % 5 == 0 ? 20 : 0)) + "\" type=\"" +
                   std::to_string(k % 4) + "\" rtex=\"1\">" + camera + "</clip>";
        xml += "</Track" + std::to_string(t) + ">";
    }
    return xml + "</Timeline></Demo>";
}

// Everything one studio frame reads, made once.
struct Studio {
    XmlNode* root = nullptr;
    Demo* demo = nullptr;
    std::unique_ptr<TimelineLayout> layout = std::make_unique<TimelineLayout>();
    std::unique_ptr<PanelBuffers> panel = std::make_unique<PanelBuffers>();
    std::unique_ptr<FrameStats> stats = std::make_unique<FrameStats>();
    std::unique_ptr<StudioGlyphVertex[]> glyphs =
        std::make_unique<StudioGlyphVertex[]>(STUDIO_GLYPH_QUADS * PANEL_VERTICES_PER_QUAD);
    uint32_t glyph_count = 0;
    Waveform wave;
    PanelGeometry geometry{};
    TimelineView view{};
    PanelFrame frame{};
    double now = 0;

    Studio() {
        const std::string xml = document();
        root = xml_parse(xml.c_str());
        demo = demo_create();
        for (const XmlNode* s = root->first_child->first_child; s; s = s->next)
            for (const XmlNode* e = s->first_child; e; e = e->next)
                if (std::strcmp(e->name, "Scene") == 0) scene_load(demo, e);
                else track_load(demo, e);
        timeline_layout_build(layout.get(), demo, nullptr, int64_t(MUSIC_SECONDS) * 100);
        make_music(&wave);
        panel_geometry_fit(&geometry, 0, 1080 - PANEL_HEIGHT, WINDOW_WIDTH, PANEL_HEIGHT, layout->row_count);
        view_fit(&view, geometry.time_left, geometry.time_width, 0, layout->end);
        frame = {layout.get(), &wave, 0, &view, &geometry, 12345, true, 6000, 9000, 100};
        frame_history_clear(&stats->history);
        for (int i = 0; i < 400; ++i) step_clock();
        stats->counters = {420, 1234567, 64u << 20, 0};
        stats->document_count = 2;
        stats->documents[0] = {"loading.xml", 40.0};
        stats->documents[1] = {"demo.xml", 900.0};
    }
    ~Studio() { demo_unload(root, demo, nullptr); }

    // One second of stereo (a tone under a swell), repeated.
    static const std::vector<int16_t>& music_second() {
        static std::vector<int16_t> chunk = [] {
            std::vector<int16_t> c(size_t(MUSIC_RATE) * 2);
            for (uint32_t i = 0; i < MUSIC_RATE; ++i) {
                const double t = double(i) / MUSIC_RATE;
                const int16_t v = int16_t(12000.0 * std::sin(t * 440.0 * 6.283) * std::sin(t * 3.1416));
                c[2 * i] = v;
                c[2 * i + 1] = int16_t(-v / 2);
            }
            return c;
        }();
        return chunk;
    }

    static void make_music(Waveform* w) {
        waveform_begin(w, MUSIC_RATE);
        for (uint32_t s = 0; s < MUSIC_SECONDS; ++s) waveform_add(w, music_second().data(), MUSIC_RATE, 2);
        waveform_finish(w);
    }

    void step_clock() {
        now += FRAME_MS;
        frame_history_add(&stats->history, now, float(FRAME_MS));
    }

    void build_frame() {
        panel_list_clear(&panel->list);
        panel_build_timeline(panel.get(), &frame);
        panel_build_stats(panel.get(), stats.get(), now, 0, 0, STATS_WIDTH, STATS_HEIGHT);
        glyph_count = studio_glyphs_build(&panel->list, glyphs.get());
    }

    size_t handed_bytes() const {
        const PanelDrawList& l = panel->list;
        return size_t(l.quad_count) * PANEL_VERTICES_PER_QUAD * sizeof(PanelVertex) +
               size_t(glyph_count) * PANEL_VERTICES_PER_QUAD * sizeof(StudioGlyphVertex);
    }
};

Studio& studio() {
    static Studio s;
    return s;
}

void frame_benchmark(benchmark::State& state, int64_t first, int64_t last) {
    Studio& s = studio();
    view_fit(&s.view, s.geometry.time_left, s.geometry.time_width, first, last);
    for (auto _ : state) {
        s.step_clock();
        s.build_frame();
        benchmark::DoNotOptimize(s.panel->list.vertices);
    }
    report_against_memcpy(state, [&] { s.build_frame(); }, s.handed_bytes());
    state.counters["quads"] = s.panel->list.quad_count;
    state.counters["texts"] = s.panel->list.text_count;
    state.counters["glyphs"] = s.glyph_count;
    state.counters["handed_KB"] = double(s.handed_bytes()) / 1024.0;
    state.counters["dropped"] = s.panel->list.dropped;
}

// The whole five minutes in view: every clip a few pixels wide.
void BM_StudioFrameAllClips(benchmark::State& state) { frame_benchmark(state, 0, studio().layout->end); }
BENCHMARK(BM_StudioFrameAllClips);

// Twenty seconds in view: labelled bars, fine waveform levels.
void BM_StudioFrameZoomed(benchmark::State& state) { frame_benchmark(state, 6000, 8000); }
BENCHMARK(BM_StudioFrameZoomed);

// Once per load: laying out 4800 clips.
void BM_StudioLayoutBuild(benchmark::State& state) {
    Studio& s = studio();
    for (auto _ : state) {
        timeline_layout_build(s.layout.get(), s.demo, nullptr, int64_t(MUSIC_SECONDS) * 100);
        benchmark::DoNotOptimize(s.layout->bars);
    }
}
BENCHMARK(BM_StudioLayoutBuild)->Unit(benchmark::kMillisecond);

// Once per music load: reducing five minutes of stereo samples.
void BM_StudioWaveformReduce(benchmark::State& state) {
    for (auto _ : state) {
        Waveform w;
        Studio::make_music(&w);
        benchmark::DoNotOptimize(w.peaks.data());
    }
}
BENCHMARK(BM_StudioWaveformReduce)->Unit(benchmark::kMillisecond);

}  // namespace
