// `tavtool preview PKG|FOLDER`: the author's loop. A resizable window plays
// the demo with its music; keys pause, seek, loop and jump between clips;
// the package (or every file of a content folder, packed in memory as
// scripts/pack-sample packs it) is watched and reloaded when it changes,
// keeping time, pause and loop. A reload that fails keeps the last good demo
// on screen and shows why. Frames are drawn by the player's own loader and
// compositor; the overlay is drawn after them. An edit the studio writes
// into the content folder's demo.xml is reloaded at once, at the same time.
// Depends on SDL2 (window, events), OpenGL (platform/gl.h), the player's
// loader, compositor (and its demo_end_time), tables and video helpers,
// tool_context (capabilities), core/frame_size (--size), preview_reload
// (packing and the checks before loading), preview_state, preview_music,
// preview_overlay and the studio (preview/preview_studio: timeline, free
// camera, textures, statistics).
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "commands.h"
#include "core/errors.h"
#include "core/files.h"
#include "core/frame_size.h"
#include "package/content_folder.h"
#include "package/package_check.h"
#include "demo/demo.h"
#include "demo/scene.h"
#include "demo/timeline.h"
#include "gen/tables.h"
#include "loader/loader.h"
#include "platform/caps.h"
#include "platform/gl.h"
#include "platform/music.h"
#include "platform/video.h"
#include "preview/preview_music.h"
#include "preview/preview_overlay.h"
#include "preview/preview_reload.h"
#include "preview/preview_state.h"
#include "preview/preview_studio.h"
#include "render/frame.h"
#include "render/scene_draw.h"
#include "storage/package.h"
#include "storage/pool.h"
#include "gl/tool_context.h"

namespace {

// Names the subcommand in every tool_fail message and in the command row.
constexpr const char* COMMAND = "preview";

namespace fs = std::filesystem;

constexpr int DEFAULT_WIDTH = 960;
constexpr int DEFAULT_HEIGHT = 540;
// The source's signature is compared at most every 250 ms, not on every frame.
constexpr uint64_t WATCH_PERIOD_MS = 250;
// The frames-per-second shown is measured over windows of at least 500 ms.
constexpr uint64_t RATE_PERIOD_MS = 500;
constexpr uint32_t FRAME_FLOOR_MS = 8;       // at most about 120 frames a second when the swap does not wait
// Seek steps in hundredths of a second: 100 is 1 s, and with Shift LARGE_SEEK gives 10 s, as the
// key help says.
constexpr uint32_t SMALL_SEEK = 100;         // hundredths
constexpr uint32_t LARGE_SEEK = 1000;
// Bytes per pixel of the snapshot, read as GL_RGB with pack alignment 1.
constexpr int RGB = 3;
// An empty value is treated as unset, and then no SIGUSR1 handler is installed.
constexpr const char* SNAPSHOT_VARIABLE = "TAVTOOL_PREVIEW_SNAPSHOT";



// What the preview shows: where it comes from.
struct Source {
    std::string path;
    // True when the path is a directory; every load then packs the folder in memory instead of
    // reading a package file.
    bool is_folder;
    std::string name;   // the package's or folder's name, for the title
};

// One loaded demo with everything the loop needs from it.
struct LoadedDemo {
    std::vector<uint8_t> bytes;   // the package; the stream reads from it
    // Opened over a stream on bytes; release_demo closes it only when it was opened.
    DemoPackage package{};
    // Taken from the package's contents after loading; it is not freed on its own but goes with
    // the package.
    Demo* demo = nullptr;
    // With the studio's markers these are the stops for Page Up and Page Down.
    std::vector<uint32_t> clip_starts;
    // The demo's end time from preview_demo_end, in the transport's units; reload hands it to the
    // transport.
    uint32_t end = 0;
    std::string music_path;   // empty: no music
    std::string music_note;   // why there is none
    // Subtracted from the demo time in music_follow to get the music's position.
    int32_t music_offset_ms = 0;
    double pack_ms = 0;   // building or reading the package
    DocumentLoadTimes times[LOAD_DOCUMENTS];   // loading screen, demo
    std::vector<uint8_t> demo_text;              // for the clip lines the timeline prints
};

// A load that failed before package_open_stream leaves both fields unset, so nothing is closed;
// the reset clears every pointer so the struct can be reused.
void release_demo(LoadedDemo* loaded, const RenderCaps* caps) {
    if (loaded->package.contents || loaded->package.file_name) package_close(&loaded->package, caps);
    *loaded = LoadedDemo{};
}

// The music file the document names, found as the player finds it.
void find_music(const Source& source, const Demo* demo, LoadedDemo* loaded) {
    // music_file is a fixed array that may fill without a terminating zero; strnlen bounds the
    // copy and the extra zeroed byte ends the string.
    char name[sizeof demo->music_file + 1] = {};
    std::memcpy(name, demo->music_file, strnlen(demo->music_file, sizeof demo->music_file));
    loaded->music_offset_ms = demo->music_offset_ms;
    MusicChoice music = music_choose(source.path, source.is_folder, name);
    loaded->music_path = std::move(music.path);
    loaded->music_note = std::move(music.note);
}

// Performance counter ticks since counter, converted to milliseconds.
double ms_since(uint64_t counter) {
    return double(SDL_GetPerformanceCounter() - counter) * 1000.0 / double(SDL_GetPerformanceFrequency());
}

// Builds or reads the package and loads both documents as the player does.
bool load_demo(const Source& source, bool use_shaders, const RenderCaps* caps, LoadedDemo* loaded,
               std::string* error) {
    // pack_ms covers only building or reading the bytes, not the checks or the document loads.
    const uint64_t started = SDL_GetPerformanceCounter();
    if (!preview_package_bytes(source.path, source.is_folder, &loaded->bytes, error)) return false;
    loaded->pack_ms = ms_since(started);
    // The stream reads loaded->bytes in place, which is why the bytes are kept in the LoadedDemo
    // for as long as the package is open.
    FILE* stream = memory_stream(&loaded->bytes);
    if (!stream) {
        *error = "cannot read the package from memory";
        return false;
    }
    // The package has not been opened on this stream yet, so on failure the stream is closed here.
    if (!preview_package_check(stream, source.path, source.is_folder, error)) {
        std::fclose(stream);
        return false;
    }

    package_open_stream(&loaded->package, stream, source.name.c_str(), use_shaders);
    PackageContents* contents = loaded->package.contents;
    // Both documents load to the end here, the loading screen into times[0] and then the demo into
    // times[1], with no frames drawn in between.
    while (timed_document_step(&contents->loading, stream, use_shaders, caps, &loaded->times[0]) < LOADING_DONE) {}
    timed_document_finish(&contents->loading, &loaded->times[0]);
    while (timed_document_step(&contents->demo, stream, use_shaders, caps, &loaded->times[1]) < LOADING_DONE) {}
    timed_document_finish(&contents->demo, &loaded->times[1]);
    loaded->demo = contents->demo.demo;
    // A missing demo entry leaves demo_text empty; the studio then gets a size of 0.
    if (auto text = package_read_compressed(stream, PACKAGE_DEMO_ENTRY)) loaded->demo_text = std::move(*text);

    // A failure from here on leaves the package open; reload's release_demo on the failed
    // LoadedDemo closes it.
    if (!preview_demo_end(loaded->demo, source.is_folder ? CONTENT_DEMO_SOURCE : PACKAGE_DEMO_ENTRY, &loaded->end,
                          error))
        return false;
    loaded->clip_starts = timeline_clip_starts(loaded->demo->timeline);
    find_music(source, loaded->demo, loaded);
    return true;
}

// Set by the signal handler and taken by the main loop with exchange, so each request gives one
// snapshot.
std::atomic<bool> snapshot_requested{false};

#ifndef _WIN32
// The handler does nothing but an atomic store.
void request_snapshot(int) { snapshot_requested.store(true); }
#endif

// Resident memory in KiB, 0 where it cannot be told.
long resident_kib() {
#ifdef _WIN32
    return 0;
#else
    // The second field of statm is resident pages; with 4096-byte pages, 5000 pages give 5000 * 4
    // = 20000 KiB.
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return 0;
    long pages = 0, resident = 0;
    const int read = std::fscanf(statm, "%ld %ld", &pages, &resident);
    std::fclose(statm);
    return read == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : 0;
#endif
}

// Everything the main loop keeps between frames; functions below take it by pointer and the loop
// owns the one instance.
struct Preview {
    Source source;
    bool use_shaders = true;
    RenderCaps caps{};
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    int width = DEFAULT_WIDTH;
    int height = DEFAULT_HEIGHT;
    ViewportRect viewport{};
    Overlay overlay{};
    OverlayText text{};
    bool show_overlay = true;
    PreviewMusic music{};
    std::string sound_note;
    LoadedDemo current;
    // False until the first load succeeds; until then current holds nothing, and drawing, music
    // and the transport skip the demo.
    bool have_demo = false;
    std::string error;          // the last reload's failure, empty once one succeeds
    Transport transport{};
    // The signature taken at the last reload attempt; a differing one on the next watch tick
    // reloads.
    std::vector<WatchedFile> watched;
    uint64_t next_watch_ms = 0;
    // Counted only on successful loads and written into the snapshot's text.
    uint32_t reloads = 0;
    double last_reload_ms = 0;
    uint32_t frames = 0;
    uint32_t rate_frames = 0;
    // Start of the current frame-rate window; count_frame moves it on each time the rate is
    // computed.
    uint64_t rate_since_ms = 0;
    float rate = 0;
    // Reused between snapshots; it holds two frames: the rows as read, then the same rows flipped.
    std::vector<uint8_t> snapshot_pixels;
    // From the environment; null disables both the SIGUSR1 handler and snapshots.
    const char* snapshot_path = nullptr;
    Studio studio;
};

// SDL's millisecond ticks; every timer and the transport use this clock.
uint64_t now_ms() { return SDL_GetTicks64(); }

// The sound goes where the picture is: demo time minus the music's offset.
void music_follow(Preview* p) {
    if (!p->have_demo) return;
    // Transport time is in hundredths, 10 ms each: time 500 with an offset of 2000 ms places the
    // music at 3000 ms; before the offset the position is negative.
    const int64_t music_ms = int64_t(p->transport.time) * MS_PER_TIME_UNIT - p->current.music_offset_ms;
    preview_music_place(&p->music, music_ms, !p->transport.paused);
}

std::vector<std::string> watch_extras(const Preview* p) {
    std::vector<std::string> extra;
    // The music file joins the watched files, so replacing it also reloads.
    if (p->have_demo && !p->current.music_path.empty()) extra.push_back(p->current.music_path);
    return extra;
}

void reload(Preview* p) {
    const uint64_t started = SDL_GetPerformanceCounter();
    // The new demo loads into its own LoadedDemo; current is untouched until this load succeeds,
    // so a failure keeps the last good demo on screen.
    LoadedDemo next;
    std::string error;
    const bool ok = load_demo(p->source, p->use_shaders, &p->caps, &next, &error);
    // Taken even on failure, so a broken source that stays unchanged is not reloaded again every
    // 250 ms; only its next edit triggers a reload.
    p->watched = watch_signature(p->source.path, p->source.is_folder, watch_extras(p));
    if (!ok) {
        release_demo(&next, &p->caps);
        // The same error is printed only once, however often R or the watcher retries.
        if (error != p->error) std::fprintf(stderr, "tavtool preview: %s\n", error.c_str());
        p->error = error;
        return;
    }
    if (!p->error.empty()) std::fprintf(stderr, "tavtool preview: %s loads again\n", p->source.name.c_str());
    p->error.clear();
    const bool first = !p->have_demo;
    release_demo(&p->current, &p->caps);
    p->current = std::move(next);
    p->have_demo = true;
    // Taken again after success, because the new demo may name a different music file.
    p->watched = watch_signature(p->source.path, p->source.is_folder, watch_extras(p));
    std::string music_error;
    // A music file that fails to load becomes the yellow note in the overlay; the demo still
    // plays.
    if (!preview_music_load(&p->music, p->current.music_path, &music_error)) p->current.music_note = music_error;
    // The studio's document is the folder's demo source on disk, or for a package only the entry
    // name, since a package cannot be edited.
    const std::string document =
        p->source.is_folder ? (fs::path(p->source.path) / CONTENT_DEMO_SOURCE).string() : PACKAGE_DEMO_ENTRY;
    const LoadedDemo& c = p->current;
    // The text length passed excludes the last byte of demo_text, and is 0 when it is empty.
    const StudioLoad load{c.demo, c.package.contents->loading.demo, c.package.contents->demo.root,
                          reinterpret_cast<const char*>(c.demo_text.data()), c.demo_text.empty() ? 0 : c.demo_text.size() - 1,
                          document.c_str(), &c.music_path, &c.music_note, c.music_offset_ms, c.times};
    studio_load(&p->studio, &load);
    // Only the first load starts a transport; later loads change just its end, so time, pause and
    // loop survive a reload.
    if (first) p->transport = transport_create(p->current.end, now_ms());
    else transport_set_end(&p->transport, p->current.end, now_ms());
    music_follow(p);
    ++p->reloads;
    p->last_reload_ms = ms_since(started);
    std::printf("%s %s in %.0f ms (%s %.0f ms)\n", first ? "loaded" : "reloaded", p->source.name.c_str(),
                p->last_reload_ms, p->source.is_folder ? "packing" : "reading", p->current.pack_ms);
    std::fflush(stdout);
}

void resize(Preview* p, int width, int height) {
    // Sizes are held to at least 1 so the aspect ratio below never divides by zero.
    p->width = std::max(width, 1);
    p->height = std::max(height, 1);
    viewport_fit(uint16_t(p->width), uint16_t(p->height), &p->viewport, float(p->width) / float(p->height));
}

// Where Page Up and Page Down stop: clip starts and markers.
std::vector<uint32_t> stops(const Preview* p) {
    // Markers outside 0..UINT32_MAX cannot be transport times and are skipped; sorting and unique
    // make a marker on a clip start a single stop.
    std::vector<uint32_t> out = p->current.clip_starts;
    for (const StudioMarker& m : p->studio.marks.markers)
        if (m.time >= 0 && m.time <= int64_t(UINT32_MAX)) out.push_back(uint32_t(m.time));
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// One key; false when the preview should end.
bool handle_key(Preview* p, const SDL_KeyboardEvent& key) {
    const uint64_t now = now_ms();
    Transport* t = &p->transport;
    const bool shift = (key.keysym.mod & KMOD_SHIFT) != 0;
    const int64_t step = shift ? LARGE_SEEK : SMALL_SEEK;
    // Only seeks and pause toggles move where the music should be; every other key clears this so
    // the music is not placed again.
    bool moved = true;
    switch (key.keysym.sym) {
        case SDLK_ESCAPE: return false;
        case SDLK_SPACE: transport_set_paused(t, !t->paused, now); break;
        case SDLK_LEFT: transport_seek(t, int64_t(t->time) - step, now); break;
        case SDLK_RIGHT: transport_seek(t, int64_t(t->time) + step, now); break;
        case SDLK_HOME: transport_seek(t, 0, now); break;
        case SDLK_END: transport_seek(t, int64_t(t->end), now); break;
        case SDLK_PAGEUP: transport_seek(t, clip_start_before(stops(p), t->time), now); break;
        case SDLK_PAGEDOWN: transport_seek(t, clip_start_after(stops(p), t->time), now); break;
        case SDLK_LEFTBRACKET: transport_mark_in(t); moved = false; break;
        case SDLK_RIGHTBRACKET: transport_mark_out(t); moved = false; break;
        case SDLK_l: t->looping = !t->looping; moved = false; break;
        case SDLK_o: p->show_overlay = !p->show_overlay; moved = false; break;
        // R reloads whether or not the watched files changed.
        case SDLK_r: reload(p); moved = false; break;
        default: moved = false; break;
    }
    if (moved) music_follow(p);
    return true;
}

// Drains every pending event before the frame; false on quit or Escape ends the loop.
bool handle_events(Preview* p) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) return false;
        // A resize is applied here and the event still goes to the studio below.
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            resize(p, event.window.data1, event.window.data2);
        // The studio sees each event first; anything it uses, anything but STUDIO_IGNORED, never
        // reaches the preview's own keys.
        const StudioEventResult studio = studio_event(&p->studio, event, &p->transport, now_ms(), p->width, p->height);
        if (studio == STUDIO_MOVED) music_follow(p);
        // The studio has written demo.xml; the reload happens now instead of on the next watch
        // tick.
        if (studio == STUDIO_EDITED) reload(p);
        if (studio != STUDIO_IGNORED) continue;
        if (event.type == SDL_KEYDOWN && !handle_key(p, event.key)) return false;
    }
    return true;
}

// The overlay's lines for this frame; fixed buffers only.
void compose_overlay(Preview* p) {
    // The lines are rebuilt every frame into the overlay's fixed buffers.
    OverlayText* text = &p->text;
    overlay_clear(text);
    const Transport& t = p->transport;
    char now[16], in[16], out[16];
    format_time(now, sizeof now, t.time);
    format_time(in, sizeof in, t.loop_in);
    format_time(out, sizeof out, t.loop_out);
    if (p->have_demo) {
        char loop[48] = "";
        if (t.looping) std::snprintf(loop, sizeof loop, "  looping %s..%s", in, out);
        overlay_add(text, OVERLAY_WHITE, "%s  %s%s  %.0f fps", now, t.paused ? "paused" : "playing", loop,
                    double(p->rate));
        char length[16];
        // Shows end minus one, the last time that plays; the test keeps an end of 0 from wrapping
        // below zero.
        format_time(length, sizeof length, t.end > 0 ? t.end - 1 : 0);
        overlay_add(text, OVERLAY_GREY, "%s  %s s  in %s out %s", p->source.name.c_str(), length, in, out);
        studio_overlay_lines(&p->studio, text, overlay_columns(uint32_t(p->width)));
        const Demo* demo = p->current.demo;
        // The track lines are left out while the studio's help is showing.
        for (uint32_t track = 0; track < TRACK_COUNT && !p->studio.show_help; ++track) {
            uint32_t local = 0;
            const Clip* clip = timeline_select(demo->timeline, track, t.time, &local);
            if (!clip) continue;
            const SmallHandlePool* clips = demo->timeline->tracks[track].clips;
            uint32_t number = 0;
            // The clip's number is its pool handle, found by scanning handles 1 to count; 0 if
            // none matches.
            for (uint32_t h = 1; h <= clips->count; ++h)
                if (small_pool_get<Clip>(clips, h) == clip) number = h;
            const Scene* scene = pool_get<Scene>(demo->scenes, clip->scene_id);
            // %.32s stops at 32 bytes, since a scene name that fills its field has no terminating
            // zero.
            overlay_add(text, OVERLAY_GREY, "track %u: clip %u  scene %u %.32s", track + 1, number, clip->scene_id,
                        scene ? scene->name : "(none)");
        }
        if (!p->current.music_note.empty()) overlay_add(text, OVERLAY_YELLOW, "%s", p->current.music_note.c_str());
    } else {
        overlay_add(text, OVERLAY_WHITE, "%s: nothing loaded yet", p->source.name.c_str());
    }
    if (!p->sound_note.empty()) overlay_add(text, OVERLAY_YELLOW, "%s", p->sound_note.c_str());
    if (!p->error.empty()) {
        // The error can be long; it is wrapped to the window's width in columns.
        overlay_add(text, OVERLAY_RED, "reload failed, showing the last good demo:");
        overlay_add_wrapped(text, OVERLAY_RED, p->error.c_str(), overlay_columns(uint32_t(p->width)));
    }
}

// The test hook: on SIGUSR1 the demo's frame (before the overlay) goes to
// $TAVTOOL_PREVIEW_SNAPSHOT as a PPM, and the overlay's lines with a few
// counters to the same name plus ".txt" (written first).
void write_snapshot(Preview* p) {
    // PPM rows run top to bottom and glReadPixels returns them bottom to top, so the buffer holds
    // the read rows and then a flipped copy.
    const size_t stride = size_t(p->width) * RGB;
    p->snapshot_pixels.resize(stride * size_t(p->height) * 2);
    uint8_t* rows = p->snapshot_pixels.data();
    uint8_t* flipped = rows + stride * size_t(p->height);
    // With a pixel pack buffer bound, glReadPixels would write into it; unbinding makes rows a
    // client memory address.
    if (GLEW_ARB_pixel_buffer_object) glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    // Alignment 1 keeps rows exactly width * 3 bytes: a width of 961 gives 2883, not 2884 padded
    // to four.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Reads the back buffer before the swap, while it holds the demo without the overlay.
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, p->width, p->height, GL_RGB, GL_UNSIGNED_BYTE, rows);
    for (int y = 0; y < p->height; ++y)
        std::memcpy(flipped + size_t(y) * stride, rows + size_t(p->height - 1 - y) * stride, stride);

    std::string lines;
    for (uint32_t i = 0; i < p->text.count; ++i) lines += std::string(p->text.lines[i]) + "\n";
    char counters[160];
    std::snprintf(counters, sizeof counters, "time %u\npaused %d\nframes %u\nreloads %u\nresident_kib %ld\n",
                  p->transport.time, p->transport.paused ? 1 : 0, p->frames, p->reloads, resident_kib());
    lines += counters;
    lines += studio_snapshot_text(&p->studio);
    const std::string base = p->snapshot_path;
    char header[64];
    const int header_size = std::snprintf(header, sizeof header, "P6\n%d %d\n255\n", p->width, p->height);
    std::vector<uint8_t> image(header, header + header_size);
    image.insert(image.end(), flipped, flipped + stride * size_t(p->height));
    std::string error;
    // The text file is written first; if it fails, the image is not written.
    if (!write_file_atomically(base + ".txt", std::vector<uint8_t>(lines.begin(), lines.end()), &error) ||
        !write_file_atomically(base, image, &error))
        std::fprintf(stderr, "tavtool preview: cannot write the snapshot %s: %s\n", base.c_str(), error.c_str());
}

void draw_frame(Preview* p, bool snapshot) {
    // A black window first, as the player's is before its first frame: the
    // letterbox bars stay black whatever size the window takes.
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, p->width, p->height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // After the whole window is cleared, drawing is limited to the letterboxed viewport.
    glViewport(p->viewport.x, p->viewport.y, p->viewport.width, p->viewport.height);
    glEnable(GL_SCISSOR_TEST);
    if (p->have_demo) {
        // studio_frame_begin runs before the demo is drawn at the transport's time.
        studio_frame_begin(&p->studio, p->transport.time);
        demo_render_frame(p->current.demo, p->transport.time, uint16_t(p->width), uint16_t(p->height), &p->viewport,
                          &p->caps, p->use_shaders);
    }
    // Runs whether or not a demo is loaded.
    studio_frame_after_demo(&p->studio, p->transport.time, p->width, p->height);
    compose_overlay(p);
    // The snapshot is taken after the demo but before the studio and overlay draw, while the
    // overlay's text is already composed for the text file.
    if (snapshot) write_snapshot(p);
    studio_draw(&p->studio, &p->overlay, &p->transport, p->width, p->height);
    if (p->show_overlay) overlay_draw(&p->overlay, &p->text, uint32_t(p->width), uint32_t(p->height));
    SDL_GL_SwapWindow(p->window);
}

void count_frame(Preview* p, uint64_t now) {
    ++p->frames;
    ++p->rate_frames;
    if (now - p->rate_since_ms >= RATE_PERIOD_MS) {
        // Frames over the elapsed window: 60 frames in 500 ms give 120 fps; then the window
        // restarts.
        p->rate = float(p->rate_frames) * 1000.0f / float(now - p->rate_since_ms);
        p->rate_frames = 0;
        p->rate_since_ms = now;
    }
}

void open_window(Preview* p) {
    // Every failure below undoes what was opened before it ends the command through tool_fail.
    if (SDL_Init(SDL_INIT_VIDEO) != 0) tool_fail(COMMAND, std::string("cannot start SDL video: ") + SDL_GetError());
    // Without a display SDL falls back to a driver that shows nothing: the
    // studio would run on, unseen, until killed.
    if (video_shows_nothing()) {
        SDL_Quit();
        tool_fail(COMMAND, "no display could be opened (DISPLAY or WAYLAND_DISPLAY): the preview needs a desktop "
                           "session; tavtool render and capture draw without one");
    }
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    const std::string title = "tavtool preview: " + p->source.name;
    p->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, p->width, p->height,
                                 SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
    if (p->window) p->context = SDL_GL_CreateContext(p->window);
    // One test covers both a missing window and a missing context.
    if (!p->context) {
        // The message is copied before SDL_DestroyWindow and SDL_Quit, which may change
        // SDL_GetError.
        const std::string why = SDL_GetError();
        if (p->window) SDL_DestroyWindow(p->window);
        SDL_Quit();
        tool_fail(COMMAND, "cannot open an OpenGL window: " + why);
    }
    // glewExperimental makes GLEW load every entry point the driver exports, not only those its
    // extension list names; the OpenGL 1.3 test follows.
    glewExperimental = GL_TRUE;
    glewInit();
    if (!GLEW_VERSION_1_3) {
        SDL_GL_DeleteContext(p->context);
        SDL_DestroyWindow(p->window);
        SDL_Quit();
        tool_fail(COMMAND, "OpenGL 1.3 is required");
    }
    // A swap interval of 1 waits for vertical sync; FRAME_FLOOR_MS bounds the rate when the swap
    // does not wait.
    SDL_GL_SetSwapInterval(1);
    // On a high-density display the drawable can be larger than the window, so the sizes become
    // pixels.
    SDL_GL_GetDrawableSize(p->window, &p->width, &p->height);
}

void close_window(Preview* p) {
    // Demo, music, overlay and GL tables are released while the context still exists; the context,
    // window and SDL go last.
    release_demo(&p->current, &p->caps);
    preview_music_close(&p->music);
    overlay_release(&p->overlay);
    scene_draw_release();
    tables_free();
    rtt_framebuffer_release();
    SDL_GL_DeleteContext(p->context);
    SDL_DestroyWindow(p->window);
    SDL_Quit();
}

}  // namespace

void preview_run(const PreviewOptions& o) {
    Preview p;
    std::error_code ec;
    p.source.path = o.source;
    // With an error code, a path that cannot be inspected counts as a package file instead of
    // throwing.
    p.source.is_folder = fs::is_directory(o.source, ec);
    fs::path shown = fs::path(o.source).lexically_normal();
    // A trailing slash leaves an empty file name: "demos/intro/" becomes "demos/intro", whose name
    // is "intro".
    if (shown.filename().empty()) shown = shown.parent_path();
    p.source.name = shown.filename().string();
    // A source of "." has no name of its own; the absolute path's last part names it instead.
    if (p.source.name.empty() || p.source.name == ".") p.source.name = fs::absolute(o.source, ec).filename().string();
    if (!o.size.empty()) {
        uint16_t width = 0, height = 0;
        if (!frame_size_parse(o.size, &width, &height)) tool_fail(COMMAND, frame_size_message(o.size));
        p.width = width;
        p.height = height;
    }
    // Shaders are the default; only --fixed turns them off, and --shaders excludes --fixed.
    p.use_shaders = !o.fixed;

    // Before the window shows: whoever waits for the window may ask for a
    // snapshot at once, and SIGUSR1 without a handler ends the process.
    p.snapshot_path = std::getenv(SNAPSHOT_VARIABLE);
    // An empty value counts as unset.
    if (p.snapshot_path && !*p.snapshot_path) p.snapshot_path = nullptr;
#ifndef _WIN32
    if (p.snapshot_path) std::signal(SIGUSR1, request_snapshot);
#endif

    open_window(&p);
    // Capabilities can only be probed once the context from open_window is current.
    p.caps = tool_probe_caps(p.use_shaders);
    resize(&p, p.width, p.height);
    tables_init();
    gl_default_state(p.caps.fbo, p.use_shaders, &p.viewport);
    overlay_create(&p.overlay);
    studio_create(&p.studio);
    std::string edit_error;
    // A source the studio cannot edit is reported and the preview goes on, read-only.
    if (!studio_edit_open(&p.studio, p.source.path, p.source.is_folder, &edit_error))
        std::fprintf(stderr, "tavtool preview: %s\n", edit_error.c_str());
    // Without an audio device the note is shown in the overlay and the demo plays silent.
    if (!preview_music_open_device(&p.music, &p.sound_note))
        std::fprintf(stderr, "tavtool preview: %s\n", p.sound_note.c_str());

    // If the first load fails, have_demo stays false and the overlay says nothing is loaded yet;
    // the watcher keeps retrying.
    reload(&p);
    // The rate window and watch timer start after the first load, so its time counts in neither.
    p.rate_since_ms = now_ms();
    p.next_watch_ms = now_ms() + WATCH_PERIOD_MS;
    for (;;) {
        // A request taken before the events are read shows every key that
        // came before it.
        const bool snapshot = p.snapshot_path && snapshot_requested.exchange(false);
        if (!handle_events(&p)) break;
        // The studio reports an edit made outside an event; the edited demo.xml is reloaded at
        // once.
        if (studio_edit_frame(&p.studio)) reload(&p);
        const uint64_t started = now_ms();
        // started is taken before the watch, so reload time counts toward the frame floor below.
        if (started >= p.next_watch_ms) {
            p.next_watch_ms = started + WATCH_PERIOD_MS;
            if (watch_signature(p.source.path, p.source.is_folder, watch_extras(&p)) != p.watched) reload(&p);
        }
        // Any result other than TRANSPORT_MOVED places the music again; a plain advance leaves it
        // playing as it is.
        if (p.have_demo && transport_advance(&p.transport, now_ms()) != TRANSPORT_MOVED) music_follow(&p);
        draw_frame(&p, snapshot);
        studio_frame_end(&p.studio);
        count_frame(&p, now_ms());
        // Sleeps the rest of FRAME_FLOOR_MS; a slower frame sleeps not at all.
        const uint64_t spent = now_ms() - started;
        if (spent < FRAME_FLOOR_MS) SDL_Delay(uint32_t(FRAME_FLOOR_MS - spent));
    }
    close_window(&p);
}

// The option targets point into o, so o must outlive the parsing that fills it.
CommandRow preview_command(PreviewOptions* o) {
    return {.name = COMMAND,
            .summary = "Play a package or a content folder in a window; reload it when it changes",
            .options = {
                {.name = "SOURCE", .target = &o->source,
                 .help = "package file, or a content folder packed in memory as pack-sample packs it",
                 .required = true, .check = OPTION_EXISTING_PATH},
                {.name = "--size", .target = &o->size, .help = "window size WIDTHxHEIGHT (default 960x540)"},
                {.name = "--fixed", .target = &o->fixed, .help = "draw with the fixed-function pipeline"},
                {.name = "--shaders", .target = &o->shaders, .help = "draw with generated GLSL shaders (the default)",
                 .excludes = "--fixed"},
            },
            .footer = "Keys: Space pause/resume; Left/Right seek 1 s (Shift: 10 s); Home/End; [ and ] loop in/out at the\n"
                      "current time, L loop on/off; Page Up/Down previous/next clip start; R reload; O overlay; Escape quits.\n"
                      "Studio: Tab timeline (click seeks, drag on the waveform scrubs, drag on the ruler loops, wheel zooms,\n"
                      "double click prints the clip's FILE:LINE); C free camera (W/S A/D E/Q, Shift faster, drag to look, wheel field of view);\n"
                      "P prints the view as camera XML, Enter writes it into the clip; X textures (Up/Down); F statistics;\n"
                      "F12 screenshot; H help. Editing (a content folder; a package is read-only): drag a clip on the timeline to\n"
                      "move it, its right edge to change its length, onto another row to change its track (snapping to beats,\n"
                      "the playhead and clip edges; Shift: none); Ctrl+Z undo, Ctrl+Shift+Z or Ctrl+Y redo. Every edit is\n"
                      "written into demo.xml at once. M marker at the playhead; B first beat there, - and = tempo (Shift: 10);\n"
                      "kept in the folder's .tavstudio; Page Up/Down stop at markers too. V curves of the Variables the clip\n"
                      "reads (Up/Down): drag a boundary, a constant's or a line's end value, a spline point."};
}
