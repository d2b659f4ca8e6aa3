// The player's entry point: one run through the phases banner, launcher,
// OpenGL start-up, package discovery (or the package named on the command
// line), loading (loading document, then the demo document behind the loading
// screen), playback and teardown. In the browser build the page is the
// launcher: its choices come as the first argument and the package it
// downloaded as the second; they may start the demo later than 0 or hold one
// frame. The shell has the page fetch the music as soon as the document
// names it and hands the page the music's figures with every frame.
// Depends on every subsystem's entry points: launcher, video, package and
// document loader, tables, frame compositor, music, clock, input, log and,
// in the browser build, the page (platform/page*.h).
#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "demo/demo.h"
#ifndef __EMSCRIPTEN__
#include "launcher/launcher.h"
#endif
#include "loader/loader.h"
#include "platform/caps.h"
#include "platform/music.h"
#include "platform/video.h"
#include "render/frame.h"
#include "render/scene_draw.h"
#include "gen/tables.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/page.h"
#include "platform/page_choices.h"
#include "platform/settings.h"
#include "storage/package.h"

namespace {

constexpr uint32_t LOADING_FRAME_MS = 50;
constexpr LoadingProgress LOADING_FINISHED_ABOVE = 99;
constexpr int FINAL_LOADING_FRAMES = 2;        // fill both buffers with the finished screen
constexpr uint32_t MUSIC_LATE_TOLERANCE_MS = 100;
constexpr float SECONDS_PER_MS = 0.001f;
constexpr int HELD_FRAME_DRAWS = 2;            // both buffers show the held frame
constexpr uint32_t HELD_PASS_MS = 100;         // a held frame only looks for the quit request
#ifndef __EMSCRIPTEN__
constexpr const char* FORCE_PBO_SWITCH = "-forcepbo";
constexpr size_t FORCE_PBO_SWITCH_LENGTH = 9;
constexpr uint32_t LAUNCHER_PASS_MS = 30;
constexpr const char* AUTOSTART_VARIABLE = "TAVDEMO_AUTOSTART";
// A run that could open no display fails visibly to scripts; every other
// path ends with 0.
constexpr int EXIT_NO_DISPLAY = 1;
constexpr char SWITCH_PREFIX = '-';

// Unattended runs (scripts, CI, tests) set TAVDEMO_AUTOSTART=1: the launcher
// shows its first picture, then the demo starts as if START had been pressed
// on the untouched dialog. Empty or "0" leaves the launcher to the user.
bool autostart_requested() {
    const char* value = getenv(AUTOSTART_VARIABLE);
    return value && *value && strcmp(value, "0") != 0;
}

// The package named on the command line (a file manager opening a package
// passes its path): the first argument that does not begin with '-', so that
// "-forcepbo" may stand before it. Null when there is none: the player then
// plays the first package of the current folder.
const char* package_argument(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != SWITCH_PREFIX) return argv[i];
    }
    return nullptr;
}
#endif

// Everything one run keeps between its phases.
struct Run {
    const char* package_path;   // named on the command line (by the page in the browser), or null
    std::string music_folder;   // where the music is looked for: the package's folder
    PlayerSettings settings;
    RenderCaps caps;
    bool use_shaders;
    DemoPackage package;
    uint16_t width;
    uint16_t height;
    ViewportRect viewport;
    FrameClock* clock;
    uint32_t start_ms;   // demo time of the first frame (the page's t; 0 on the desktop)
    bool hold;           // draw the first frame and hold it (the page's paused)
    bool music_fetched;  // the page was asked for the music (browser build)
};

// Ends a run that stopped before the package was opened.
void quit_early() {
    video_shutdown();
#ifndef __EMSCRIPTEN__
    launcher_free_art();
#endif
}

#ifdef __EMSCRIPTEN__
// The page's choices instead of the launcher: always started, always shaders.
bool run_page_choices(const char* text, Run* run) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        show_error("Video init failed!");
        return false;
    }
    const PageChoices choices = page_choices_parse(text);
    log_line("Starting demo!");
    run->settings = choices.settings;
    run->start_ms = choices.start_ms;
    run->hold = choices.paused;
    return true;
}
#else

// The start-up dialog until the user starts or quits; false when the run ends
// here (already torn down), with its exit status in *status.
bool run_launcher(uint8_t forced_flags, PlayerSettings* settings, int* status) {
    const int opened = launcher_open(LAUNCHER_WIDTH, LAUNCHER_HEIGHT);
    if (opened == LAUNCHER_NO_DISPLAY) {
        quit_early();
        *status = EXIT_NO_DISPLAY;
        return false;
    }
    if (opened != 0) return false;

    launcher_load_art(launcher_screen);
    launcher_handle_event(InputEvent{EVENT_COMPOSE, 0, 0});
    launcher_present();

    const bool unattended = autostart_requested();
    while (!unattended) {
        const LauncherAction action = launcher_handle_event(poll_input());
        if (action == LAUNCHER_START) break;
        if (action == LAUNCHER_QUIT) {
            quit_early();
            return false;
        }
        if (action == LAUNCHER_PRESENT) launcher_present();
        SDL_Delay(LAUNCHER_PASS_MS);
    }

    log_line("Starting demo!");
    *settings = launcher_settings();
    settings->flags |= forced_flags;
    return true;
}
#endif

bool start_video(Run* run) {
    run->caps = RenderCaps{};
    if (video_start(&run->settings, &run->caps) != 0) {
        quit_early();
        return false;
    }
    run->use_shaders = (run->settings.flags & PLAYER_SHADERS) != 0;
    return true;
}

bool open_package(Run* run) {
    run->package = DemoPackage{};
    const int opened = run->package_path ? package_open_path(&run->package, run->package_path, run->use_shaders)
                                         : package_open(&run->package, run->use_shaders);
    if (opened != PACKAGE_OPENED) {
        log_failure(Failure::package, true, "%s",
                    opened == PACKAGE_NOT_FOUND ? "Sux... no dpk file." : "Cannot open dpk file.");
        package_close(&run->package, &run->caps);
        quit_early();
        return false;
    }
    log_line("Found %s.", run->package.file_name);
    if (run->package_path) run->music_folder = package_folder(run->package_path);
    return true;
}

// The drawing rectangle, the shared tables and the renderer's start-up state.
void prepare_drawing(Run* run) {
    run->width = static_cast<uint16_t>(run->settings.width);
    run->height = static_cast<uint16_t>(run->settings.height);
    run->viewport = ViewportRect{};
    viewport_fit(run->width, run->height, &run->viewport, run->settings.aspect);
    tables_init();
    gl_default_state(run->caps.fbo, run->use_shaders, &run->viewport);
}

void draw_loading_frame(Run* run, LoadingProgress progress) {
    demo_render_frame(run->package.contents->loading.demo, static_cast<uint32_t>(progress), run->width,
                      run->height, &run->viewport, &run->caps, run->use_shaders);
    swap_window();
}

// The music's name from its 32-byte field (terminated only when shorter).
std::string music_name(const Demo* demo) {
    return std::string(demo->music_file, strnlen(demo->music_file, MUSIC_NAME_BYTES));
}

// Once the demo document has named its music, the page starts downloading it
// (the browser's file system starts empty), so that it arrives while the
// rest loads; play waits for it only when the music starts.
void music_prefetch(Run* run, const Demo* demo) {
    if (run->music_fetched || !demo->music_file[0]) return;
    if (!(run->settings.flags & PLAYER_MUSIC) || run->hold) return;
    page_music_fetch(run->music_folder.c_str(), music_name(demo).c_str());
    run->music_fetched = true;
}

// Tells the page of a frame on screen, with the music's figures.
void frame_shown([[maybe_unused]] bool music_on) {
#ifdef __EMSCRIPTEN__
    const MusicStats stats = music_stats();
    page_frame_shown(PageFrame{stats.requests, stats.starved_requests, stats.lowest_queued_bytes, music_on});
#endif
}

// The loading document at once, then the demo document behind the loading
// screen, drawn about every 50 ms.
void load_documents(Run* run) {
    PackageContents* contents = run->package.contents;
    DocumentLoader* loading = &contents->loading;
    DocumentLoader* demo = &contents->demo;
    const bool load_shaders = contents->use_shaders != 0;

    while (demo_document_step(loading, contents->file, load_shaders, &run->caps) < LOADING_DONE) {
    }
    demo_document_finish(loading);

    run->clock = clock_create();
    LoadingProgress progress = 0;
    for (;;) {
        if (clock_elapsed_ms(run->clock) < LOADING_FRAME_MS) {
            progress = demo_document_step(demo, contents->file, load_shaders, &run->caps);
            music_prefetch(run, demo->demo);
            continue;
        }
        draw_loading_frame(run, progress);
        clock_reset(run->clock);
        if (progress > LOADING_FINISHED_ABOVE) break;
    }
    for (int i = 0; i < FINAL_LOADING_FRAMES; ++i) draw_loading_frame(run, LOADING_DONE);
    demo_document_finish(demo);
}

// The page's poster frame: the demo at its start time, drawn into both
// buffers and then held, without music, until the viewer leaves.
void hold_frame(Run* run) {
    for (int i = 0; i < HELD_FRAME_DRAWS; ++i) {
        demo_render_frame(run->package.contents->demo.demo, run->start_ms / MS_PER_TIME_UNIT, run->width,
                          run->height, &run->viewport, &run->caps, run->use_shaders);
        swap_window();
        frame_shown(false);
    }
    while (poll_input().code != EVENT_QUIT) video_wait_ms(HELD_PASS_MS);
}

// Music, then frames at elapsed ms / 10 until the demo ends or the user quits;
// logs the average frame rate. A run started later than 0 (the page's t)
// starts its music at the same point.
void play(Run* run) {
    if (run->hold) {
        run->settings.flags &= static_cast<uint8_t>(~PLAYER_MUSIC);
        hold_frame(run);
        return;
    }
    const Demo* demo = run->package.contents->demo.demo;
    PlayerSettings& settings = run->settings;
    FrameClock* clock = run->clock;
    const uint32_t music_offset = static_cast<uint32_t>(demo->music_offset_ms);
    // A run that starts after the music's offset starts the music part-way in,
    // at once; the late-start pull below then aims at the start time.
    const uint32_t music_due = run->start_ms > music_offset ? run->start_ms : music_offset;
    if (settings.flags & PLAYER_MUSIC) {
        music_prefetch(run, demo);   // nothing to do when a loading step asked already
        page_music_wait();
        if (music_start_at(demo->music_file, music_due - music_offset, run->music_folder.c_str()) != 0)
            settings.flags &= static_cast<uint8_t>(~PLAYER_MUSIC);
    }

    clock_reset(clock);
    clock_shift(clock, 0u - run->start_ms);   // elapsed time starts at start_ms
    uint32_t frames = 0;
    bool music_started = false;
    for (;;) {
        const uint32_t now = clock_elapsed_ms(clock);
        if (demo_render_frame(run->package.contents->demo.demo, now / MS_PER_TIME_UNIT, run->width, run->height,
                              &run->viewport, &run->caps, run->use_shaders) == 0) {
            break;
        }
        ++frames;
        if ((settings.flags & PLAYER_MUSIC) && music_offset < clock_elapsed_ms(clock)) {
            if (!music_started) {
                audio_unpause();
                // A late start pulls playback time back onto the music.
                if (clock_elapsed_ms(clock) - music_due > MUSIC_LATE_TOLERANCE_MS) {
                    clock_shift(clock, clock_elapsed_ms(clock) - music_due);
                }
            }
            music_started = true;
        }
        music_pump();
        swap_window();
        frame_shown((settings.flags & PLAYER_MUSIC) != 0);
        if (poll_input().code == EVENT_QUIT) break;
    }

    const float frame_count = static_cast<float>(frames);
    const float seconds = static_cast<float>(clock_elapsed_ms(clock) - run->start_ms) * SECONDS_PER_MS;
    // A run that ends before its first frame (a damaged package) within the
    // same millisecond would report 0/0, printed as "-nan".
    const float rate = frames > 0 && seconds > 0 ? frame_count / seconds : 0.0f;
    log_line("Average frame rate was %.2f fps.", static_cast<double>(rate));
}

// Everything the run made, in reverse.
void tear_down(Run* run) {
    clock_free(run->clock);
    tables_free();
    package_close(&run->package, &run->caps);
    scene_draw_release();   // the renderer's reused instance and deform buffers
    if (run->settings.flags & PLAYER_MUSIC) music_stop();
    video_shutdown();
    rtt_framebuffer_forget();   // went with the context
#ifndef __EMSCRIPTEN__
    launcher_free_art();
#endif
}

}  // namespace

int main(int argc, char** argv) {
    log_line("%s", PLAYER_TITLE);

    Run run{};
#ifdef __EMSCRIPTEN__
    if (!run_page_choices(argc > 1 ? argv[1] : "", &run)) return 0;
    run.package_path = argc > 2 ? argv[2] : nullptr;   // written into the file system by the page
#else
    uint8_t forced_flags = 0;
    if (argc > 1 && strncmp(argv[1], FORCE_PBO_SWITCH, FORCE_PBO_SWITCH_LENGTH) == 0) {
        forced_flags = PLAYER_FORCE_PBO;
    }
    run.package_path = package_argument(argc, argv);
    int status = 0;
    if (!run_launcher(forced_flags, &run.settings, &status)) return status;
#endif
    if (!start_video(&run)) return 0;
    if (!open_package(&run)) return 0;
    prepare_drawing(&run);
    load_documents(&run);
    play(&run);
    tear_down(&run);
    return 0;
}
