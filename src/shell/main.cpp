// The player's entry point: one run through the phases banner, launcher,
// OpenGL start-up, package discovery, loading (loading document, then the demo
// document behind the loading screen), playback and teardown.
// Depends on every subsystem's entry points: launcher, video, package and
// document loader, tables, frame compositor, music, clock, input and log.
#include <SDL.h>

#include <cstdint>
#include <cstring>

#include "demo/demo.h"
#include "launcher/launcher.h"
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
#include "platform/settings.h"
#include "storage/package.h"

namespace {

constexpr const char* FORCE_PBO_SWITCH = "-forcepbo";
constexpr size_t FORCE_PBO_SWITCH_LENGTH = 9;
constexpr uint32_t LAUNCHER_PASS_MS = 30;
constexpr uint32_t LOADING_FRAME_MS = 50;
constexpr LoadingProgress LOADING_FINISHED_ABOVE = 99;
constexpr int FINAL_LOADING_FRAMES = 2;        // fill both buffers with the finished screen
constexpr uint32_t MUSIC_LATE_TOLERANCE_MS = 100;
constexpr uint32_t MS_PER_DEMO_TICK = 10;      // demo time is in hundredths of a second
constexpr float SECONDS_PER_MS = 0.001f;

}  // namespace

int main(int argc, char** argv) {
    uint8_t forced_flags = 0;
    if (argc > 1 && strncmp(argv[1], FORCE_PBO_SWITCH, FORCE_PBO_SWITCH_LENGTH) == 0) {
        forced_flags = PLAYER_FORCE_PBO;
    }

    log_line("%s", PLAYER_TITLE);

    if (launcher_open(LAUNCHER_WIDTH, LAUNCHER_HEIGHT) != 0) return 0;

    launcher_load_art(launcher_screen);
    launcher_handle_event(InputEvent{EVENT_COMPOSE, 0, 0});
    launcher_present();

    for (;;) {
        const LauncherAction action = launcher_handle_event(poll_input());
        if (action == LAUNCHER_START) break;
        if (action == LAUNCHER_QUIT) {
            video_shutdown();
            launcher_free_art();
            return 0;
        }
        if (action == LAUNCHER_PRESENT) launcher_present();
        SDL_Delay(LAUNCHER_PASS_MS);
    }

    log_line("Starting demo!");
    PlayerSettings settings = launcher_settings();
    settings.flags |= forced_flags;

    RenderCaps caps{};
    if (video_start(&settings, &caps) != 0) {
        video_shutdown();
        launcher_free_art();
        return 0;
    }

    const bool use_shaders = (settings.flags & PLAYER_SHADERS) != 0;
    DemoPackage package{};
    const int opened = package_open(&package, use_shaders);
    if (opened != PACKAGE_OPENED) {
        log_line(opened == PACKAGE_NOT_FOUND ? "Sux... no dpk file." : "Cannot open dpk file.");
        package_close(&package, &caps);
        video_shutdown();
        launcher_free_art();
        return 0;
    }
    log_line("Found %s.", package.file_name);

    const uint16_t width = static_cast<uint16_t>(settings.width);
    const uint16_t height = static_cast<uint16_t>(settings.height);
    ViewportRect viewport{};
    viewport_fit(width, height, &viewport, settings.aspect);
    tables_init();
    gl_default_state(caps.fbo, use_shaders, &viewport);

    PackageContents* contents = package.contents;
    DocumentLoader* loading = &contents->loading;
    DocumentLoader* demo = &contents->demo;
    const bool load_shaders = contents->use_shaders != 0;

    while (demo_document_step(loading, contents->file, load_shaders, &caps) < LOADING_DONE) {
    }
    demo_document_finish(loading);

    // The demo document loads behind the loading screen, drawn about every 50 ms.
    FrameClock* clock = clock_create();
    LoadingProgress progress = 0;
    for (;;) {
        if (clock_elapsed_ms(clock) < LOADING_FRAME_MS) {
            progress = demo_document_step(demo, contents->file, load_shaders, &caps);
            continue;
        }
        demo_render_frame(loading->demo, static_cast<uint32_t>(progress), width, height, &viewport,
                          &caps, use_shaders);
        swap_window();
        clock_reset(clock);
        if (progress > LOADING_FINISHED_ABOVE) break;
    }
    for (int i = 0; i < FINAL_LOADING_FRAMES; ++i) {
        demo_render_frame(loading->demo, LOADING_DONE, width, height, &viewport, &caps, use_shaders);
        swap_window();
    }
    demo_document_finish(demo);

    if ((settings.flags & PLAYER_MUSIC) && music_start(demo->demo->music_file) != 0) {
        settings.flags &= static_cast<uint8_t>(~PLAYER_MUSIC);
    }
    const uint32_t music_offset = static_cast<uint32_t>(demo->demo->music_offset_ms);

    clock_reset(clock);
    uint32_t frames = 0;
    bool music_started = false;
    for (;;) {
        const uint32_t now = clock_elapsed_ms(clock);
        if (demo_render_frame(demo->demo, now / MS_PER_DEMO_TICK, width, height, &viewport, &caps,
                              use_shaders) == 0) {
            break;
        }
        ++frames;
        if ((settings.flags & PLAYER_MUSIC) && music_offset < clock_elapsed_ms(clock)) {
            if (!music_started) {
                audio_unpause();
                // A late start pulls playback time back onto the music.
                if (clock_elapsed_ms(clock) - music_offset > MUSIC_LATE_TOLERANCE_MS) {
                    clock_shift(clock, clock_elapsed_ms(clock) - music_offset);
                }
            }
            music_started = true;
        }
        swap_window();
        if (poll_input().code == EVENT_QUIT) break;
    }

    const float frame_count = static_cast<float>(frames);
    const float seconds = static_cast<float>(clock_elapsed_ms(clock)) * SECONDS_PER_MS;
    const float rate = frame_count / seconds;
    log_line("Average frame rate was %.2f fps.", static_cast<double>(rate));

    clock_free(clock);
    tables_free();
    package_close(&package, &caps);
    scene_draw_release();   // the renderer's reused instance and deform buffers
    if (settings.flags & PLAYER_MUSIC) music_stop();
    video_shutdown();
    rtt_framebuffer_forget();   // went with the context
    launcher_free_art();
    return 0;
}
