// The studio's texture browser without a window: every texture a loaded demo
// has (Bitmaps, cube maps, procedural output nodes, render targets, effect
// textures) in a stable order with its element, index, size, format and the
// time its element took to load; the timed document walk that measures those
// times; where the browser draws a texture (a cube map's faces as a cross);
// and an estimate of texture memory.
// Depends on the player's loader (DocumentLoader, demo_document_step) and the
// records of gen/ and demo/. Loading needs the GL context; the rest does not.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "loader/loader.h"

struct Demo;

// --- timing the load --------------------------------------------------------
constexpr uint32_t ELEMENT_NAME_SIZE = 32;

struct ElementLoadTime {
    char name[ELEMENT_NAME_SIZE];   // element name, cut to fit
    uint32_t ordinal;               // 1-based among the dispatched elements of that name
    double ms;                      // its loading step
};

struct DocumentLoadTimes {
    std::vector<ElementLoadTime> elements;   // in loading order
    double steps_ms;    // every step together
    double finish_ms;   // demo_document_finish: the procedural graph is generated there
};

// demo_document_step, timed: the element the step dispatched gets its time.
LoadingProgress timed_document_step(DocumentLoader* loader, FILE* package, bool use_shaders, const RenderCaps* caps,
                                    DocumentLoadTimes* times);
// demo_document_finish, timed.
void timed_document_finish(DocumentLoader* loader, DocumentLoadTimes* times);
// The time of the `ordinal`-th element named `name`; negative when unknown.
double element_load_ms(const DocumentLoadTimes* times, const char* name, uint32_t ordinal);

// --- the list ---------------------------------------------------------------
enum BrowserTextureKind : uint8_t {
    BROWSER_TEXTURE_BITMAP = 0,          // an image file
    BROWSER_TEXTURE_RENDER_TARGET = 1,   // a Bitmap clips draw into
    BROWSER_TEXTURE_CUBEMAP = 2,
    BROWSER_TEXTURE_CUBE_TARGET = 3,     // a Cubemap clips draw into
    BROWSER_TEXTURE_PROCEDURAL = 4,      // an output node of the procedural graph
    BROWSER_TEXTURE_EFFECT = 5,          // an Effect2D
};

constexpr uint32_t BROWSER_TEXTURE_NAME_SIZE = 36;

struct BrowserTexture {
    uint8_t kind;       // BrowserTextureKind
    uint8_t format;     // the element's texture_format, as read
    uint8_t filter;     // texture_filter, as read
    bool cube;          // six faces: a GL_TEXTURE_CUBE_MAP
    bool live;          // drawn into or regenerated while playing: show it at the current time
    uint16_t index;     // the record's handle: the element's 1-based ordinal
    uint32_t width;
    uint32_t height;
    uint32_t texture;   // GL texture name (render targets get new ones when resized: refresh)
    double load_ms;     // its element's loading step; negative when unknown
    char name[BROWSER_TEXTURE_NAME_SIZE];
};

struct BrowserTextureList {
    std::vector<BrowserTexture> textures;
    double procedural_graph_ms;   // generating every procedural node, after the elements
};

// Lists `demo`'s textures: Bitmaps, then Cubemaps (by handle; those a clip
// draws into are render targets), then procedural output nodes, then
// Effect2Ds. `times` (null: unknown) gives each element's load time.
void texture_list_build(BrowserTextureList* list, const Demo* demo, const DocumentLoadTimes* times);
// Sizes and GL names again from the records (render targets change them
// while drawing). No allocation.
void texture_list_refresh(BrowserTextureList* list, const Demo* demo);

// "Bitmap", "Cubemap", "ProceduralTexture" or "Effect2D".
const char* texture_element_name(uint8_t kind);
// "RGB", "luminance alpha", "compressed RGBA", ...; codes past the table
// read as the player reads them (entry 0).
const char* texture_format_name(uint8_t code);
// "Bitmap 3 floor.png: 256 x 256 RGB, render target, 1.20 ms" into out
// (always terminated); its length.
size_t texture_caption(const BrowserTexture* texture, char* out, size_t size);
// Bytes the textures take, estimated: 4 a texel for RGB and RGBA (drivers
// pad RGB), 1 luminance, 2 luminance-alpha, compressed ones as uncompressed,
// a third more with mip levels, six faces for cube maps.
uint64_t texture_list_bytes(const BrowserTextureList* list);

// --- where the browser draws one --------------------------------------------
constexpr uint32_t TEXTURE_VIEW_MAX_RECTS = 6;

struct TextureViewRect {
    int32_t x, y, width, height;   // window pixels, y down
    uint8_t face;                  // cube face 0..5 (+X, -X, +Y, -Y, +Z, -Z); 0 for a 2D texture
};
// Fits the texture into the area (aspect kept, centred): one rect, or for a
// cube map six square faces as a cross (+Y above -X +Z +X -Z, -Y below).
// Returns the number of rects (0 for an empty texture or area).
uint32_t texture_view_layout(const BrowserTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height,
                             TextureViewRect out[TEXTURE_VIEW_MAX_RECTS]);
