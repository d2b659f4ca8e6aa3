// `tavtool inspect`: what a document of a package holds, as the player loads it:
// title, music, the number of records of each kind, and the timeline.

#include <cstdio>
#include <string>

#include "commands.h"
#include "core/errors.h"
#include "core/names.h"
#include "demo/demo.h"
#include "demo/timeline.h"
#include "gl/tool_context.h"
#include "loader/loader.h"
#include "package/package_check.h"
#include "storage/pool.h"
#include "storage/xml.h"

namespace {

constexpr const char* COMMAND = "inspect";

// Maps a clip's kind byte to the word printed beside its number; any value outside the six named
// kinds prints as "same-target", the same word as CLIP_SAME_TARGET.
const char* clip_kind_name(uint8_t kind) {
    switch (kind) {
        case CLIP_SCREEN: return "screen";
        case CLIP_TEXTURE: return "texture";
        case CLIP_HALF_TEXTURE: return "half-texture";
        case CLIP_CUBEMAP: return "cubemap";
        case CLIP_SAME_TARGET: return "same-target";
        case CLIP_CUBE_CROSS: return "cube-cross";
        default: return "same-target";
    }
}

void print_document(const DocumentLoader& doc, const char* entry) {
    const Demo* demo = doc.demo;
    std::printf("document: %s\n", entry);
    // The parsed tree's first child is the document's root element; with no tree or an empty one
    // only the title line changes, and music, counts and timeline are still read from the loaded
    // demo.
    const XmlNode* root_element = doc.root ? doc.root->first_child : nullptr;
    if (!root_element) {
        std::printf("  (missing or empty)\n");
    } else {
        const char* title = xml_attribute(root_element, "title");
        std::printf("title: %s\n", title ? title : "");
    }
    // The music name is read from a fixed-size character field; an empty result is shown as
    // "(none)".
    std::string music = fixed_name(demo->music_file, sizeof demo->music_file);
    std::printf("music: %s (offset %d ms)\n", music.empty() ? "(none)" : music.c_str(), demo->music_offset_ms);

    struct Count { const char* name; const HandlePool* pool; };
    const Count counts[] = {
        {"scenes", demo->scenes}, {"materials", demo->materials}, {"lights", demo->lights},
        {"layers", demo->layers}, {"procedural_textures", demo->procedural_textures},
        {"variables", demo->variables}, {"effects2d", demo->effects2d}, {"models", demo->models},
        {"bitmaps", demo->bitmaps}, {"genmeshes", demo->genmeshes}, {"texture_refs", demo->texture_refs},
        {"cubemaps", demo->cubemaps}, {"fonts", demo->fonts},
    };
    std::printf("records:\n");
    // A pool the loader never created prints as 0 records.
    for (const Count& c : counts) std::printf("  %-20s %u\n", c.name, c.pool ? c.pool->count : 0u);

    std::printf("timeline:\n");
    uint32_t length = 0;
    const Timeline* timeline = demo->timeline;
    // The loop does nothing when the demo has no timeline; tracks are printed counting from 1 and
    // empty ones are skipped.
    for (uint32_t track = 0; timeline && track < TRACK_COUNT; ++track) {
        uint32_t count = timeline_clip_count(timeline, track);
        if (count == 0) continue;
        std::printf("  track %u: %u clip%s\n", track + 1, count, count == 1 ? "" : "s");
        uint32_t previous_end = 0;
        for (uint32_t i = 1; i <= count; ++i) {
            const Clip* clip = small_pool_get<Clip>(timeline->tracks[track].clips, i);
            // A clip's start is the previous clip's end plus its signed gap, in unsigned
            // arithmetic: previous end 300 and gap 50 give 350, and a gap of -20 wraps back to
            // 280.
            uint32_t start = previous_end + static_cast<uint32_t>(clip->space_before);
            std::printf("    clip %u: scene %u, kind %u (%s), start %u, end %u, gap %d\n", i, clip->scene_id,
                        clip->kind, clip_kind_name(clip->kind), start, clip->end_time, clip->space_before);
            previous_end = clip->end_time;
        }
        // After the inner loop previous_end holds the track's last clip end, and length keeps the
        // largest of these over all tracks.
        if (previous_end > length) length = previous_end;
    }
    // Length is printed in hundredths of a second as well as seconds: 1250 shows as "12.50 s".
    std::printf("length: %u (%.2f s)\n", length, length / 100.0);
}

}  // namespace

CommandRow inspect_command(InspectOptions* o) {
    return {.name = COMMAND,
            .summary = "Print what a document of a package holds",
            .options = {
                {.name = "PKG", .target = &o->package, .help = "package file", .required = true},
                {.name = "--doc", .target = &o->doc, .help = "document to inspect: demo or loading",
                 .check = OPTION_ONE_OF, .one_of = {"demo", "loading"}},
            }};
}

// The package is checked with package_require_sound before the document is opened, and the
// document is closed only after printing.
void inspect_run(const InspectOptions& o) {
    package_require_sound(COMMAND, o.package);
    ToolDocument document;
    tool_document_open(COMMAND, o.package, o.doc, &document);
    print_document(*document.loader, document.entry);
    tool_document_close(&document);
}
