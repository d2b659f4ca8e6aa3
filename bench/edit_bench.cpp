// From the end of a studio drag to the edited demo loaded, on the sample,
// beside a plain reload of the same folder, measured alternately in the same
// run: the drag's last request made and written into demo.xml (edit/
// edit_session.h), then the folder packed in memory, checked and both
// documents loaded as `tavtool preview` reloads them (preview_reload and the
// player's loader), in a hidden OpenGL context. Wall-clock milliseconds
// (loading uses the driver); counters edit_ms, reload_ms and x_reload (the
// ratio; the aim: about 1, and under 150 ms). Depends on the edit engine,
// preview/preview_reload, gl/tool_context, the player's loader and Google
// Benchmark.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "bench_sample.h"
#include "core/files.h"
#include "edit/edit_session.h"
#include "gen/tables.h"
#include "gl/tool_context.h"
#include "loader/loader.h"
#include "package/content_folder.h"
#include "preview/preview_reload.h"
#include "render/scene_draw.h"
#include "storage/package.h"

namespace {

namespace fs = std::filesystem;

double now_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The preview's reload: packed, checked, both documents loaded; false on failure.
bool reload(const std::string& folder, const RenderCaps* caps) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!preview_package_bytes(folder, true, &bytes, &error)) return false;
    FILE* stream = memory_stream(&bytes);
    if (!stream) return false;
    if (!preview_package_check(stream, folder, true, &error)) {
        std::fclose(stream);
        return false;
    }
    DemoPackage package{};
    package_open_stream(&package, stream, "bench", true);
    PackageContents* contents = package.contents;
    while (demo_document_step(&contents->loading, stream, true, caps) < LOADING_DONE) {}
    demo_document_finish(&contents->loading);
    while (demo_document_step(&contents->demo, stream, true, caps) < LOADING_DONE) {}
    demo_document_finish(&contents->demo);
    package_close(&package, caps);
    return true;
}

void BM_EditToDemoVersusReload(benchmark::State& state) {
    std::string error;
    if (!tool_gl_create(TOOL_CONTEXT_SIDE, TOOL_CONTEXT_SIDE, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const RenderCaps caps = tool_probe_caps(true);
    tables_init();
    const fs::path folder = fs::temp_directory_path() / ("tav_edit_bench_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::copy(fs::path(TAV_SOURCE_DIR) / "content", folder);
    EditSession session;
    if (!edit_session_open(&session, (folder / CONTENT_DEMO_SOURCE).string(), &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // The sample's THE END (track 4's clip, 19.5 s on) dragged by a tenth of
    // a second and back: the drag's first motion is made before the clock
    // starts; its last one, its end (one undo step) and the reload are timed.
    const EditMap map = edit_map(session.file.text);
    const int64_t start = map.tracks[3].clips.empty() ? 0 : map.tracks[3].clips[0].start;
    int64_t shift = 10;
    auto drag_to = [&](int64_t time) {
        EditRequest r;
        r.kind = EDIT_MOVE;
        r.track = 3;
        r.clip = 1;
        r.time = time;
        edit_session_apply(&session, r, true);
    };
    auto edit_and_reload = [&] {
        drag_to(start - shift / 2);
        const double t = now_ms();
        drag_to(start - shift);
        edit_session_drag_end(&session);
        shift = -shift;
        const bool loaded = reload(folder.string(), &caps);
        return loaded ? now_ms() - t : -1.0;
    };
    for (auto _ : state)
        if (edit_and_reload() < 0) state.SkipWithError("the edited sample did not load");
    std::vector<double> edits, reloads;
    for (int i = 0; i < RATIO_SAMPLES / 4; ++i) {
        edits.push_back(edit_and_reload());
        const double t = now_ms();
        reload(folder.string(), &caps);
        reloads.push_back(now_ms() - t);
    }
    const double edit = median(edits), plain = median(reloads);
    state.counters["edit_ms"] = edit;
    state.counters["reload_ms"] = plain;
    state.counters["x_reload"] = plain > 0 ? edit / plain : 0;
    state.counters["undo_steps"] = double(session.history.done.size());
    scene_draw_release();
    tables_free();
    tool_gl_release();
    fs::remove_all(folder);
}
BENCHMARK(BM_EditToDemoVersusReload)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
