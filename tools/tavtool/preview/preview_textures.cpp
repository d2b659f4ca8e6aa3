// The texture browser's list, the timed document walk and the browser's
// layout. The list is built once per load (it allocates then) and refreshed
// per frame without allocating.
#include "preview/preview_textures.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "demo/demo.h"
#include "demo/timeline.h"
#include "gen/effect.h"
#include "gen/procedural.h"
#include "gen/tables.h"
#include "gen/texture.h"
#include "storage/pool.h"
#include "storage/xml.h"

namespace {

// RGB also counts 4 bytes a texel in the memory estimate, as the header notes that drivers pad it.
constexpr uint64_t TEXEL_BYTES_RGBA = 4;
constexpr uint64_t TEXEL_BYTES_LUMINANCE = 1;
constexpr uint64_t TEXEL_BYTES_LUMINANCE_ALPHA = 2;
constexpr uint64_t MIP_CHAIN_NUMERATOR = 4;   // a full mip chain is 4/3 of level 0
constexpr uint64_t MIP_CHAIN_DENOMINATOR = 3;
// The cube cross's grid is 4 cells wide and 3 high, so a face is the largest square that lets four
// fit across and three down.
constexpr uint32_t CROSS_COLUMNS = 4;
constexpr uint32_t CROSS_ROWS = 3;

// Texture format codes in the order of the player's format table.
constexpr const char* FORMAT_NAMES[TEXTURE_FORMAT_COUNT] = {
    "RGB", "RGBA", "luminance", "luminance alpha", "compressed RGB", "compressed RGBA", "compressed luminance",
    "compressed luminance alpha",
};
// Indexed by the same format code as FORMAT_NAMES. Compressed formats count as their uncompressed
// twins, so the estimate is an upper bound for them.
constexpr uint64_t FORMAT_TEXEL_BYTES[TEXTURE_FORMAT_COUNT] = {
    TEXEL_BYTES_RGBA,      TEXEL_BYTES_RGBA, TEXEL_BYTES_LUMINANCE, TEXEL_BYTES_LUMINANCE_ALPHA,
    TEXEL_BYTES_RGBA,      TEXEL_BYTES_RGBA, TEXEL_BYTES_LUMINANCE, TEXEL_BYTES_LUMINANCE_ALPHA,
};

// The cross: cell (column, row) of each face, +X -X +Y -Y +Z -Z.
constexpr uint8_t CROSS_CELLS[CUBEMAP_FACE_COUNT][2] = {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 1}, {3, 1}};

// Takes the steady clock's duration in seconds as a double and scales it to milliseconds, so
// sub-millisecond steps keep their fraction.
double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * double(MS_PER_SECOND);
}

// Record name fields need not be terminated, so strnlen stops at the field's size. The copy is cut
// to BROWSER_TEXTURE_NAME_SIZE - 1 characters and always ends with a terminator.
void copy_name(char* out, const char* field, size_t field_size) {
    const size_t n = std::min(strnlen(field, field_size), size_t(BROWSER_TEXTURE_NAME_SIZE - 1));
    std::memcpy(out, field, n);
    out[n] = '\0';
}

// The handle doubles as the element's 1-based ordinal for the load-time lookup: Bitmap handle 3
// finds the third "Bitmap" record. Without times, or with no match, load_ms is -1 and the caption
// omits it.
BrowserTexture entry(uint8_t kind, uint16_t index, uint8_t format, uint8_t filter, const DocumentLoadTimes* times) {
    BrowserTexture t{};
    t.kind = kind;
    t.index = index;
    t.format = format;
    t.filter = filter;
    t.cube = kind == BROWSER_TEXTURE_CUBEMAP || kind == BROWSER_TEXTURE_CUBE_TARGET;
    t.live =
        kind == BROWSER_TEXTURE_RENDER_TARGET || kind == BROWSER_TEXTURE_CUBE_TARGET || kind == BROWSER_TEXTURE_EFFECT;
    t.load_ms = times ? element_load_ms(times, texture_element_name(kind), index) : -1.0;
    return t;
}

// Handles of Bitmaps (kinds 1, 2, 5) and Cubemaps (kind 3) that clips draw into.
void find_targets(const Demo* demo, std::vector<bool>* bitmaps, std::vector<bool>* cubemaps) {
    // Sized count + 1 so a 1-based handle indexes directly; slot 0 stays unused by the builder.
    bitmaps->assign(size_t(demo->bitmaps->count) + 1, false);
    cubemaps->assign(size_t(demo->cubemaps->count) + 1, false);
    for (uint32_t t = 0; t < TRACK_COUNT; ++t) {
        for (uint32_t h = 1; h <= timeline_clip_count(demo->timeline, t); ++h) {
            const Clip* clip = small_pool_get<Clip>(demo->timeline->tracks[t].clips, h);
            std::vector<bool>* targets = nullptr;
            if (clip->kind == CLIP_TEXTURE || clip->kind == CLIP_HALF_TEXTURE || clip->kind == CLIP_CUBE_CROSS)
                targets = bitmaps;
            else if (clip->kind == CLIP_CUBEMAP)
                targets = cubemaps;
            // An rtex at or past the vector's size is skipped rather than marked, so a stray
            // handle cannot write out of bounds.
            if (targets && clip->rtex < targets->size()) (*targets)[clip->rtex] = true;
        }
    }
}

// Fills only size and GL name; when the pool lookup finds nothing the entry keeps its previous
// values.
void refresh_one(BrowserTexture* t, const Demo* demo) {
    switch (t->kind) {
        case BROWSER_TEXTURE_BITMAP:
        case BROWSER_TEXTURE_RENDER_TARGET:
            if (const Bitmap* b = pool_get<Bitmap>(demo->bitmaps, t->index)) {
                t->width = b->width;
                t->height = b->height;
                t->texture = b->texture;
            }
            break;
        case BROWSER_TEXTURE_CUBEMAP:
        case BROWSER_TEXTURE_CUBE_TARGET:
            if (const Cubemap* c = pool_get<Cubemap>(demo->cubemaps, t->index)) {
                t->width = c->width;
                t->height = c->height;
                t->texture = c->texture;
            }
            break;
        case BROWSER_TEXTURE_PROCEDURAL:
            if (const ProceduralTexture* p = pool_get<ProceduralTexture>(demo->procedural_textures, t->index)) {
                // Procedural outputs are always PROCEDURAL_SIZE square; the record itself holds no
                // size.
                t->width = PROCEDURAL_SIZE;
                t->height = PROCEDURAL_SIZE;
                t->texture = p->texture;
            }
            break;
        case BROWSER_TEXTURE_EFFECT:
            if (const Effect2D* e = pool_get<Effect2D>(demo->effects2d, t->index)) {
                t->width = e->width;
                t->height = e->height;
                t->texture = e->texture;
            }
            break;
        default: break;
    }
}

}  // namespace

LoadingProgress timed_document_step(DocumentLoader* loader, FILE* package, bool use_shaders, const RenderCaps* caps,
                                    DocumentLoadTimes* times) {
    // The element a step dispatches is the loader's next one, or, when the
    // step has to move on to a new section first, that section's first child.
    const XmlNode* element = loader->element;
    // The count before the step tells whether this step dispatched an element at all.
    const int32_t done = loader->elements_done;
    const auto start = std::chrono::steady_clock::now();
    const LoadingProgress progress = demo_document_step(loader, package, use_shaders, caps);
    const double ms = ms_since(start);
    times->steps_ms += ms;
    // A step that dispatched nothing still adds its time to steps_ms but gets no per-element
    // record.
    if (loader->elements_done == done) return progress;
    // A null element before the step means the loader had to enter a new section, so the
    // dispatched element is that section's first child.
    if (!element && loader->section) element = loader->section->first_child;
    ElementLoadTime record{};
    const char* name = element && element->name ? element->name : "";
    // The record is zero-initialised, so a name cut to ELEMENT_NAME_SIZE - 1 characters stays
    // terminated.
    std::memcpy(record.name, name, std::min(std::strlen(name), size_t(ELEMENT_NAME_SIZE - 1)));
    // The ordinal is one more than the earlier records with the same (cut) name: the third Bitmap
    // dispatched gets 3. Each step scans every earlier record.
    record.ordinal = 1;
    for (const ElementLoadTime& e : times->elements)
        if (std::strcmp(e.name, record.name) == 0) ++record.ordinal;
    record.ms = ms;
    times->elements.push_back(record);
    return progress;
}

// Adds rather than assigns, so several finish calls on one times record accumulate.
void timed_document_finish(DocumentLoader* loader, DocumentLoadTimes* times) {
    const auto start = std::chrono::steady_clock::now();
    demo_document_finish(loader);
    times->finish_ms += ms_since(start);
}

// A linear scan for the exact name and ordinal pair; -1 when no step recorded it.
double element_load_ms(const DocumentLoadTimes* times, const char* name, uint32_t ordinal) {
    for (const ElementLoadTime& e : times->elements)
        if (e.ordinal == ordinal && std::strcmp(e.name, name) == 0) return e.ms;
    return -1.0;
}

void texture_list_build(BrowserTextureList* list, const Demo* demo, const DocumentLoadTimes* times) {
    list->textures.clear();
    // The procedural graph is generated inside demo_document_finish, so its time is the finish
    // time.
    list->procedural_graph_ms = times ? times->finish_ms : -1.0;
    // With no demo the list is left empty, which clears any previous load's entries.
    if (!demo) return;
    std::vector<bool> bitmap_targets, cubemap_targets;
    find_targets(demo, &bitmap_targets, &cubemap_targets);
    for (uint16_t h = 1; h <= demo->bitmaps->count; ++h) {
        const Bitmap* b = pool_get<Bitmap>(demo->bitmaps, h);
        BrowserTexture t = entry(bitmap_targets[h] ? BROWSER_TEXTURE_RENDER_TARGET : BROWSER_TEXTURE_BITMAP, h,
                                 b->texture_format, b->texture_filter, times);
        copy_name(t.name, b->name, sizeof b->name);
        list->textures.push_back(t);
    }
    for (uint16_t h = 1; h <= demo->cubemaps->count; ++h) {
        const Cubemap* c = pool_get<Cubemap>(demo->cubemaps, h);
        BrowserTexture t = entry(cubemap_targets[h] ? BROWSER_TEXTURE_CUBE_TARGET : BROWSER_TEXTURE_CUBEMAP, h,
                                 c->texture_format, c->texture_filter, times);
        copy_name(t.name, c->name, sizeof c->name);
        list->textures.push_back(t);
    }
    for (uint16_t h = 1; h <= demo->procedural_textures->count; ++h) {
        const ProceduralTexture* p = pool_get<ProceduralTexture>(demo->procedural_textures, h);
        // Other procedural node types are skipped, so the list's procedural handles can have gaps.
        if (p->type != OP_OUTPUT) continue;   // only output nodes keep a texture
        BrowserTexture t = entry(BROWSER_TEXTURE_PROCEDURAL, h, p->texture_format, p->texture_filter, times);
        copy_name(t.name, p->name, sizeof p->name);
        list->textures.push_back(t);
    }
    for (uint16_t h = 1; h <= demo->effects2d->count; ++h) {
        const Effect2D* e = pool_get<Effect2D>(demo->effects2d, h);
        BrowserTexture t = entry(BROWSER_TEXTURE_EFFECT, h, e->texture_format, e->texture_filter, times);
        copy_name(t.name, e->name, sizeof e->name);
        list->textures.push_back(t);
    }
    // Build only fills kind, format, filter, name and time; the refresh supplies sizes and GL
    // names from the records.
    texture_list_refresh(list, demo);
}

// Walks the existing entries in place, so the order and count stay as built and nothing is
// allocated.
void texture_list_refresh(BrowserTextureList* list, const Demo* demo) {
    if (!demo) return;
    for (BrowserTexture& t : list->textures) refresh_one(&t, demo);
}

const char* texture_element_name(uint8_t kind) {
    switch (kind) {
        case BROWSER_TEXTURE_BITMAP:
        case BROWSER_TEXTURE_RENDER_TARGET: return "Bitmap";
        case BROWSER_TEXTURE_CUBEMAP:
        case BROWSER_TEXTURE_CUBE_TARGET: return "Cubemap";
        case BROWSER_TEXTURE_PROCEDURAL: return "ProceduralTexture";
        case BROWSER_TEXTURE_EFFECT: return "Effect2D";
        default: return "?";
    }
}

// Codes past the table read as entry 0, "RGB".
const char* texture_format_name(uint8_t code) { return FORMAT_NAMES[code < TEXTURE_FORMAT_COUNT ? code : 0]; }

size_t texture_caption(const BrowserTexture* t, char* out, size_t size) {
    // A zero-size buffer gets nothing written, not even a terminator.
    if (size == 0) return 0;
    const char* role = "";
    if (t->kind == BROWSER_TEXTURE_RENDER_TARGET || t->kind == BROWSER_TEXTURE_CUBE_TARGET) role = ", render target";
    else if (t->kind == BROWSER_TEXTURE_EFFECT) role = ", effect";
    else if (t->kind == BROWSER_TEXTURE_PROCEDURAL) role = ", procedural";
    char load[32] = "";
    // The time appears only when known; an unknown time is negative and omitted.
    if (t->load_ms >= 0) std::snprintf(load, sizeof load, ", %.2f ms", t->load_ms);
    const int n = std::snprintf(out, size, "%s %u %s: %u x %u%s %s%s%s", texture_element_name(t->kind), t->index,
                                t->name[0] ? t->name : "(no name)", t->width, t->height, t->cube ? " x 6" : "",
                                texture_format_name(t->format), role, load);
    // snprintf returns the untruncated length, so it is clipped to size - 1: a 40-character
    // caption into 16 bytes returns 15. A formatting error returns 0.
    return n < 0 ? 0 : std::min(size_t(n), size - 1);
}

uint64_t texture_list_bytes(const BrowserTextureList* list) {
    uint64_t total = 0;
    for (const BrowserTexture& t : list->textures) {
        // The product is taken in 64 bits. For example, a 256 x 256 RGBA texture is 262144 bytes.
        uint64_t bytes = uint64_t(t.width) * t.height * FORMAT_TEXEL_BYTES[t.format < TEXTURE_FORMAT_COUNT ? t.format : 0];
        // Render targets lose their mip filter when first drawn into; effects never have one.
        if (t.filter == TEXTURE_FILTER_MIPMAP && !t.live) bytes = bytes * MIP_CHAIN_NUMERATOR / MIP_CHAIN_DENOMINATOR;
        // Six faces apply after the mip factor, so a mipmapped RGBA 256 cube map counts 349525 * 6
        // bytes.
        if (t.cube) bytes *= CUBEMAP_FACE_COUNT;
        total += bytes;
    }
    return total;
}

uint32_t texture_view_layout(const BrowserTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height,
                             TextureViewRect out[TEXTURE_VIEW_MAX_RECTS]) {
    // An empty texture or a non-positive area yields no rects, and out is left untouched.
    if (texture->width == 0 || texture->height == 0 || width <= 0 || height <= 0) return 0;
    if (texture->cube) {
        // Example: an 800 x 500 area gives min(200, 166) = 166. The cross is then 664 x 498,
        // centred with left = x + 68 and top = y + 1.
        const int32_t cell = std::min(width / int32_t(CROSS_COLUMNS), height / int32_t(CROSS_ROWS));
        if (cell <= 0) return 0;
        const int32_t left = x + (width - cell * int32_t(CROSS_COLUMNS)) / 2;
        const int32_t top = y + (height - cell * int32_t(CROSS_ROWS)) / 2;
        for (uint32_t f = 0; f < CUBEMAP_FACE_COUNT; ++f)
            out[f] = {left + CROSS_CELLS[f][0] * cell, top + CROSS_CELLS[f][1] * cell, cell, cell, uint8_t(f)};
        return CUBEMAP_FACE_COUNT;
    }
    // The largest size of the texture's shape that fits, in whole pixels.
    const uint64_t tw = texture->width, th = texture->height;
    int32_t w = width;
    // Fits the full width first, in 64-bit to keep the product from overflowing. A 512 x 256
    // texture in 300 x 200 gives h = 150, so it is centred 25 pixels down.
    int32_t h = int32_t(uint64_t(width) * th / tw);
    // Too tall at full width means height is the limit, and the width is scaled from it instead.
    if (h > height) {
        h = height;
        w = int32_t(uint64_t(height) * tw / th);
    }
    // A very thin texture can round one side to zero in a small area; that counts as nothing to
    // draw.
    if (w <= 0 || h <= 0) return 0;
    out[0] = {x + (width - w) / 2, y + (height - h) / 2, w, h, 0};
    return 1;
}
