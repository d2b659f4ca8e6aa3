// The launcher's window and artwork: opens the window with its renderer and
// texture, decodes the embedded pictures, and shows the screen that
// launcher_state.cpp composes. Depends on SDL2, stb_image, the shared window
// handles and desktop size (platform/video.h) and the log.
#include "launcher/launcher.h"

#include <SDL.h>
#include <stb_image.h>

#include <cstdlib>
#include <memory>

#include "launcher/launcher_art.h"
#include "platform/log.h"
#include "platform/video.h"

namespace {

constexpr int PRIMARY_DISPLAY = 0;
constexpr int GREY_CHANNELS = 1;

struct StbImageFree {
    void operator()(uint8_t* pixels) const { stbi_image_free(pixels); }
};
using DecodedImage = std::unique_ptr<uint8_t, StbImageFree>;

// The decoded pictures that outlive the window: the background with its masks
// applied and the five distinct control images.
struct LauncherArt {
    DecodedImage background;
    DecodedImage resolution_highlight;
    DecodedImage aspect_highlight;
    DecodedImage renderer_highlight;
    DecodedImage check_mark;
    DecodedImage pressed_button;
};

LauncherArt art;
LauncherState launcher{};

DecodedImage decode(const EmbeddedFile& file, int channels) {
    int width = 0, height = 0, stored_channels = 0;
    return DecodedImage(stbi_load_from_memory(file.data, static_cast<int>(file.size), &width,
                                              &height, &stored_channels, channels));
}

}  // namespace

int launcher_open(int width, int height) {
    // No video at all, or only a driver that shows nothing: nobody could see
    // the dialog or press START, so the run ends here with a message.
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || video_shows_nothing()) {
        show_error(NO_DISPLAY_TEXT);
        return LAUNCHER_NO_DISPLAY;
    }
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(PRIMARY_DISPLAY, &mode) == 0) {
        desktop_size.width = static_cast<uint32_t>(mode.w);
        desktop_size.height = static_cast<uint32_t>(mode.h);
    }
    if (SDL_CreateWindowAndRenderer(width, height, 0, &video_window, &launcher_renderer) != 0 ||
        !video_window || !launcher_renderer) {
        log_line("Video init failed!");
        return 1;
    }
    launcher_texture = SDL_CreateTexture(launcher_renderer, SDL_PIXELFORMAT_RGB24,
                                         SDL_TEXTUREACCESS_TARGET, width, height);
    // Released with free by video_shutdown.
    launcher_screen = static_cast<uint8_t*>(calloc(static_cast<size_t>(width) * height,
                                                   LAUNCHER_CHANNELS));
    SDL_UpdateTexture(launcher_texture, nullptr, launcher_screen, width * LAUNCHER_CHANNELS);
    SDL_RenderClear(launcher_renderer);
    SDL_RenderCopy(launcher_renderer, launcher_texture, nullptr, nullptr);
    SDL_RenderPresent(launcher_renderer);
    SDL_SetWindowTitle(video_window, PLAYER_TITLE);
    // Dragging is followed through the held-button state, not motion events.
    SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);
    return 0;
}

void launcher_load_art(uint8_t* screen) {
    art.background = decode(launcher_art_background_jpg, LAUNCHER_CHANNELS);
    {
        const DecodedImage multiply = decode(launcher_art_multiply_mask_png, GREY_CHANNELS);
        const DecodedImage add = decode(launcher_art_add_mask_png, GREY_CHANNELS);
        // The embedded pictures are known to decode; should one not, the
        // dialog still works, only without that picture.
        if (art.background && multiply && add) {
            launcher_apply_masks(art.background.get(), multiply.get(), add.get(), LAUNCHER_PIXELS);
        }
    }
    art.resolution_highlight = decode(launcher_art_resolution_highlight_png, GREY_CHANNELS);
    art.aspect_highlight = decode(launcher_art_aspect_highlight_png, GREY_CHANNELS);
    art.renderer_highlight = decode(launcher_art_renderer_highlight_png, GREY_CHANNELS);
    art.check_mark = decode(launcher_art_check_mark_png, GREY_CHANNELS);
    art.pressed_button = decode(launcher_art_pressed_button_png, GREY_CHANNELS);

    const LauncherImages images{art.resolution_highlight.get(), art.aspect_highlight.get(),
                                art.renderer_highlight.get(), art.check_mark.get(),
                                art.pressed_button.get()};
    launcher.screen = screen;
    launcher.background = art.background.get();
    launcher.button_held = false;
    launcher_controls_init(launcher.controls, &images);
}

LauncherAction launcher_handle_event(InputEvent event) {
    return launcher_state_event(&launcher, event);
}

int launcher_present() {
    if (!launcher_renderer || !launcher_texture || !launcher_screen) return 1;
    SDL_UpdateTexture(launcher_texture, nullptr, launcher_screen, LAUNCHER_PITCH);
    SDL_RenderClear(launcher_renderer);
    SDL_RenderCopy(launcher_renderer, launcher_texture, nullptr, nullptr);
    SDL_RenderPresent(launcher_renderer);
    return 0;
}

PlayerSettings launcher_settings() {
    return launcher_state_settings(&launcher);
}

void launcher_free_art() {
    // The screen itself goes with video_shutdown.
    launcher = LauncherState{};
    art = LauncherArt{};
}
