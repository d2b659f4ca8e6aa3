// The launcher's artwork as encoded files compiled into the program: the
// sources are generated at build time from src/launcher/art/ (CMakeLists.txt),
// the pictures themselves by scripts/make-launcher-art.
#pragma once
#include <cstddef>

struct EmbeddedFile {
    const unsigned char* data;
    size_t size;
};

extern const EmbeddedFile launcher_art_background_jpg;        // RGB backdrop, 460 x 384
extern const EmbeddedFile launcher_art_multiply_mask_png;     // grey, 460 x 384
extern const EmbeddedFile launcher_art_add_mask_png;          // grey, 460 x 384, the captions
extern const EmbeddedFile launcher_art_resolution_highlight_png;
extern const EmbeddedFile launcher_art_aspect_highlight_png;
extern const EmbeddedFile launcher_art_renderer_highlight_png;
extern const EmbeddedFile launcher_art_check_mark_png;
extern const EmbeddedFile launcher_art_pressed_button_png;
