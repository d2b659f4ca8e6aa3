// `tavtool font FONT.ttf OUTDIR`: everything a text object needs from a
// TrueType or OpenType font. For each of the 87 glyph slots of a Font, in
// their order: a glyph image (white, its coverage as alpha, trimmed to the
// ink, with a transparent margin), a flat model (a quad covering the image,
// made by the conversion of `tavtool model`) and the offset and width from
// the font's horizontal metrics (kerning is not used); then NAME.xml, the
// fragment an author pastes into a document: the Bitmaps, the Models, one
// TETexture and one blending Material, and the Font element naming them.
// Model units: one em of the font is --em units (default 1); the pen is at
// x = 0 and the baseline at y = 0, the quad starts at x = 0 and the glyph's
// offset puts it where the font draws it. Everything is made in memory
// first: a font that cannot be read leaves no file behind.
// Depends on font/font_glyphs.h (FreeType: the glyphs and their layout),
// font/font_fragment.h, stb_image_write, the package writer (compression) and
// core (files, failing).
#include <stb_image_write.h>


#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "core/errors.h"
#include "core/files.h"
#include "font/font_fragment.h"
#include "font/font_glyphs.h"
#include "package/package_writer.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* COMMAND = "font";

constexpr int MIN_PIXELS_PER_EM = 8;
constexpr int MAX_PIXELS_PER_EM = 1024;
// Model units per em: from a thousandth to a thousand.
constexpr double MIN_EM = 0.001;
constexpr double MAX_EM = 1000.0;
constexpr int RGBA = 4;
constexpr uint8_t WHITE = 255;
// Entry names hold 32 bytes: NAME plus "_NN.png" must fit.
constexpr size_t MAX_NAME_LENGTH = 25;
constexpr size_t DEFAULT_NAME_LENGTH = 24;


// A glyph image as a white PNG with the coverage as alpha.
std::vector<uint8_t> png_bytes(const FontGlyphImage& image) {
    std::vector<uint8_t> rgba(image.alpha.size() * RGBA, WHITE);
    for (size_t i = 0; i < image.alpha.size(); ++i) rgba[i * RGBA + 3] = image.alpha[i];
    std::vector<uint8_t> png;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* out = static_cast<std::vector<uint8_t>*>(context);
            const auto* bytes = static_cast<const uint8_t*>(data);
            out->insert(out->end(), bytes, bytes + size);
        },
        &png, image.width, image.height, RGBA, rgba.data(), image.width * RGBA);
    return png;
}

std::string default_name(const std::string& font_path) {
    std::string name;
    for (char c : fs::path(font_path).stem().string()) {
        const char lower = char(std::tolower(static_cast<unsigned char>(c)));
        const bool keep = (lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9');
        if (keep) name += lower;
        else if (!name.empty() && name.back() != '_') name += '_';
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    if (name.size() > DEFAULT_NAME_LENGTH) name.resize(DEFAULT_NAME_LENGTH);
    return name.empty() ? "font" : name;
}

bool valid_name(const std::string& name) {
    if (name.empty() || name.size() > MAX_NAME_LENGTH) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

struct OutputFile {
    std::string name;
    std::vector<uint8_t> bytes;
};

// Writes the files into the folder; when one cannot be written, those this
// run wrote (and the folder, when this run made it) are removed again.
void write_outputs(const fs::path& dir, const std::vector<OutputFile>& files) {
    bool created = false;
    std::string error;
    if (!output_folder_ready(dir.string(), &error, &created)) tool_fail(COMMAND, error);
    for (size_t i = 0; i < files.size(); ++i) {
        if (write_file_atomically((dir / files[i].name).string(), files[i].bytes, &error)) continue;
        std::error_code ignored;
        for (size_t j = 0; j < i; ++j) fs::remove(dir / files[j].name, ignored);
        if (created) fs::remove(dir, ignored);
        tool_fail(COMMAND, error);
    }
}

struct FontEngineRelease {
    void operator()(FontEngine* engine) const { font_engine_destroy(engine); }
};

}  // namespace

void font_run(const FontOptions& o) {
    const std::string name = o.name.empty() ? default_name(o.font_path) : o.name;
    if (!valid_name(name))
        tool_fail(COMMAND, "--name must be 1 to " + std::to_string(MAX_NAME_LENGTH) +
             " letters, digits, '_' or '-' (file names are NAME_NN.png), not \"" + name + "\"");

    std::vector<uint8_t> data;
    std::string error;
    if (!read_whole_file(o.font_path, &data, &error)) tool_fail(COMMAND, error);
    const std::unique_ptr<FontEngine, FontEngineRelease> engine(font_engine_create());
    if (!engine) tool_fail(COMMAND, "FreeType cannot start");
    FontGlyphs glyphs;
    if (!font_glyphs_read(engine.get(), data.data(), data.size(), o.index, o.size, &glyphs, &error))
        tool_fail(COMMAND, o.font_path + ": " + error);

    FontLayout layout;
    std::array<FontQuad, FONT_SLOT_COUNT> quads;
    font_layout(glyphs, name, o.em, o.size, &layout, &quads);
    std::vector<OutputFile> files;
    uint32_t missing = 0;
    for (uint32_t slot = 0; slot < FONT_SLOT_COUNT; ++slot) {
        const FontGlyphOut& g = layout.glyphs[slot];
        if (glyphs.slots[slot].missing) {
            ++missing;
            std::fprintf(stderr, "tavtool font: %s has no glyph for %s (U+%04X, slot %u); it only advances the pen\n",
                         o.font_path.c_str(), FONT_SLOTS[slot].label, FONT_SLOTS[slot].codepoint, slot);
        }
        if (!g.has_mesh) continue;
        std::vector<uint8_t> model;
        if (!font_quad_model(quads[slot], g.model_file, &model, &error)) tool_fail(COMMAND, error);
        files.push_back({g.image_file, png_bytes(glyphs.slots[slot].image)});
        files.push_back({g.model_file, package_compress(model)});
    }

    FontFragmentInfo info;
    info.source = fs::path(o.font_path).filename().string();
    info.pixels_per_em = o.size;
    info.em = o.em;
    info.first_bitmap = o.first_bitmap;
    info.first_model = o.first_model;
    info.first_texture = o.first_texture;
    info.first_material = o.first_material;
    const std::string fragment = font_fragment(layout, info);
    files.push_back({name + ".xml", std::vector<uint8_t>(fragment.begin(), fragment.end())});
    const fs::path dir(o.out_dir);
    write_outputs(dir, files);

    uint32_t drawn = 0;
    for (const FontGlyphOut& g : layout.glyphs) drawn += g.has_mesh ? 1 : 0;
    std::printf("%s: %u glyphs drawn, %u only advance (%u missing from the font); paste %s\n", name.c_str(), drawn,
                FONT_SLOT_COUNT - drawn, missing, (dir / (name + ".xml")).string().c_str());
}

CommandRow font_command(FontOptions* o) {
    return {.name = COMMAND,
            .summary = "Make the glyph images, models and Font element of a TrueType or OpenType font",
            .options = {
                {.name = "FONT", .target = &o->font_path, .help = "TrueType or OpenType font file (.ttf, .otf, .ttc)",
                 .required = true},
                {.name = "OUTDIR", .target = &o->out_dir,
                 .help = "folder for NAME_NN.png, NAME_NN.mdl and NAME.xml (created when missing)", .required = true},
                {.name = "--size", .target = &o->size, .help = "pixels per em of the glyph images (default 64)",
                 .check = OPTION_RANGE, .low = MIN_PIXELS_PER_EM, .high = MAX_PIXELS_PER_EM},
                {.name = "--index", .target = &o->index,
                 .help = "which font of a collection (.ttc) to use, from 0 (default 0)", .check = OPTION_NON_NEGATIVE},
                {.name = "--name", .target = &o->name,
                 .help = "the Font's name and the files' prefix (default: from the font file name)"},
                {.name = "--em", .target = &o->em, .help = "model units per em: the text's size in the scene (default 1)",
                 .check = OPTION_RANGE, .low = MIN_EM, .high = MAX_EM},
                {.name = "--first-bitmap", .target = &o->first_bitmap,
                 .help = "handle the fragment's first Bitmap gets (default 1)", .check = OPTION_POSITIVE},
                {.name = "--first-model", .target = &o->first_model,
                 .help = "handle the fragment's first Model gets (default 1)", .check = OPTION_POSITIVE},
                {.name = "--first-texture", .target = &o->first_texture,
                 .help = "handle the fragment's TETexture gets (default 1)", .check = OPTION_POSITIVE},
                {.name = "--first-material", .target = &o->first_material,
                 .help = "handle the fragment's Material gets (default 1)", .check = OPTION_POSITIVE},
            }};
}
