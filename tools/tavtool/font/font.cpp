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
// offset puts it where the font draws it.
// Depends on stb_truetype (compiled here, private to this file), stb_image_write,
// model.h (the OBJ conversion) and package_writer.h (compression, writing).
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC   // a private copy: the Windows stb archive has none, Linux's would clash
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"   // the parts of the library this tool does not call
#include <stb_truetype.h>
#pragma GCC diagnostic pop
#include <stb_image_write.h>

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "commands.h"
#include "core/errors.h"
#include "core/files.h"
#include "package/obj_model.h"
#include "package/package_writer.h"
#include "font/font_fragment.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* COMMAND = "font";


constexpr int DEFAULT_PIXELS_PER_EM = 64;
constexpr int MIN_PIXELS_PER_EM = 8;
constexpr int MAX_PIXELS_PER_EM = 1024;
constexpr int RGBA = 4;
constexpr uint8_t WHITE = 255;
// Entry names hold 32 bytes: NAME plus "_NN.png" must fit.
constexpr size_t MAX_NAME_LENGTH = 25;
constexpr size_t DEFAULT_NAME_LENGTH = 24;
// TrueType offset table: version tag, table count, then 16-byte table records.
constexpr size_t TRUETYPE_HEADER_SIZE = 12;
constexpr size_t TRUETYPE_TABLE_RECORD_SIZE = 16;

struct FontOptions {
    std::string font_path;
    std::string out_dir;
    int size = DEFAULT_PIXELS_PER_EM;
    std::string name;
    double em = 1.0;
    int first_bitmap = 1;
    int first_model = 1;
    int first_texture = 1;
    int first_material = 1;
};

// Transparent margin around the trimmed ink, in pixels: enough that linear
// filtering and the first mipmap levels see clear edges.
int glyph_margin(int pixels_per_em) { return std::max(2, pixels_per_em / 16); }

uint32_t read_be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// stb_truetype trusts its input: a file is handed to it only when its table
// directory lies inside the file (the first font of a collection is used).
bool font_tables_inside(const std::vector<uint8_t>& data, int offset) {
    const size_t start = size_t(offset);
    if (offset < 0 || data.size() < start + TRUETYPE_HEADER_SIZE) return false;
    const size_t tables = (size_t(data[start + 4]) << 8) | data[start + 5];
    if (data.size() < start + TRUETYPE_HEADER_SIZE + tables * TRUETYPE_TABLE_RECORD_SIZE) return false;
    for (size_t t = 0; t < tables; ++t) {
        const uint8_t* record = data.data() + start + TRUETYPE_HEADER_SIZE + t * TRUETYPE_TABLE_RECORD_SIZE;
        const uint64_t at = read_be32(record + 8), length = read_be32(record + 12);
        if (at + length > data.size()) return false;
    }
    return true;
}

struct GlyphImage {
    int width = 0, height = 0;
    int left = 0, top = 0;          // pixel position of the image's top-left corner from the pen, y down
    std::vector<uint8_t> rgba;
};

// The glyph drawn at `scale` pixels per font unit, trimmed to its ink and
// given a margin; false when it has no ink.
bool glyph_image(const stbtt_fontinfo* font, int glyph, float scale, int margin, GlyphImage* out) {
    if (stbtt_IsGlyphEmpty(font, glyph)) return false;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(font, glyph, scale, scale, &x0, &y0, &x1, &y1);
    const int w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0) return false;
    std::vector<uint8_t> coverage(size_t(w) * size_t(h), 0);
    stbtt_MakeGlyphBitmap(font, coverage.data(), w, h, w, scale, scale, glyph);

    int left = w, right = -1, top = h, bottom = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (coverage[size_t(y) * size_t(w) + size_t(x)]) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0) return false;

    out->width = right - left + 1 + 2 * margin;
    out->height = bottom - top + 1 + 2 * margin;
    out->left = x0 + left - margin;
    out->top = y0 + top - margin;
    out->rgba.assign(size_t(out->width) * size_t(out->height) * RGBA, WHITE);
    for (int y = 0; y < out->height; ++y)
        for (int x = 0; x < out->width; ++x) {
            const int sx = x - margin + left, sy = y - margin + top;
            const bool inside = sx >= left && sx <= right && sy >= top && sy <= bottom;
            out->rgba[(size_t(y) * size_t(out->width) + size_t(x)) * RGBA + 3] =
                inside ? coverage[size_t(sy) * size_t(w) + size_t(sx)] : 0;
        }
    return true;
}

std::vector<uint8_t> png_bytes(const GlyphImage& image) {
    std::vector<uint8_t> png;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* out = static_cast<std::vector<uint8_t>*>(context);
            const auto* bytes = static_cast<const uint8_t*>(data);
            out->insert(out->end(), bytes, bytes + size);
        },
        &png, image.width, image.height, RGBA, image.rgba.data(), image.width * RGBA);
    return png;
}

// A quad from (0, bottom) to (width, top) facing +Z, the image upright on it.
std::vector<uint8_t> quad_model(float width, float bottom, float top, const std::string& label) {
    tinyobj::attrib_t attrib;
    attrib.vertices = {0, bottom, 0, width, bottom, 0, width, top, 0, 0, top, 0};
    attrib.texcoords = {0, 0, 1, 0, 1, 1, 0, 1};   // OBJ counts v from the image's bottom
    attrib.normals = {0, 0, 1};
    tinyobj::shape_t shape;
    for (int corner : {0, 1, 2, 0, 2, 3}) shape.mesh.indices.push_back({corner, 0, corner});
    shape.mesh.num_face_vertices = {3, 3};
    std::vector<uint8_t> file;
    std::string error;
    if (!model_file_from_obj_data(attrib, {shape}, label, &file, &error)) tool_fail(COMMAND, error);
    return file;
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


void write_output(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::string error;
    if (!write_file_atomically(path.string(), bytes, &error)) tool_fail(COMMAND, error);
}

std::string slot_file(const std::string& name, uint32_t slot, const char* extension) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "_%02u", slot);
    return name + digits + extension;
}

void font_run(const FontOptions& o) {
    const std::string name = o.name.empty() ? default_name(o.font_path) : o.name;
    if (!valid_name(name))
        tool_fail(COMMAND, "--name must be 1 to " + std::to_string(MAX_NAME_LENGTH) +
             " letters, digits, '_' or '-' (file names are NAME_NN.png), not \"" + name + "\"");

    std::vector<uint8_t> data;
    std::string error;
    if (!read_whole_file(o.font_path, &data, &error)) tool_fail(COMMAND, error);
    const int offset = data.size() >= TRUETYPE_HEADER_SIZE ? stbtt_GetFontOffsetForIndex(data.data(), 0) : -1;
    stbtt_fontinfo font{};
    if (!font_tables_inside(data, offset) || !stbtt_InitFont(&font, data.data(), offset))
        tool_fail(COMMAND, o.font_path + ": not a TrueType or OpenType font this tool can read");

    const fs::path dir(o.out_dir);
    if (!output_folder_ready(dir.string(), &error)) tool_fail(COMMAND, error);

    // Pixels and model units per font unit.
    const float scale = stbtt_ScaleForMappingEmToPixels(&font, float(o.size));
    const double unit = o.em * double(stbtt_ScaleForMappingEmToPixels(&font, 1.0f));
    const double pixel = o.em / o.size;
    const int margin = glyph_margin(o.size);

    FontLayout layout;
    layout.name = name;
    uint32_t missing = 0;
    for (uint32_t slot = 0; slot < FONT_SLOT_COUNT; ++slot) {
        const FontSlot& s = FONT_SLOTS[slot];
        FontGlyphOut& g = layout.glyphs[slot];
        int glyph = stbtt_FindGlyphIndex(&font, int(s.codepoint));
        if (glyph == 0) {
            // Drawn as nothing; the pen moves as the font's missing-glyph box would.
            ++missing;
            std::fprintf(stderr, "tavtool font: %s has no glyph for %s (U+%04X, slot %u); it only advances the pen\n",
                         o.font_path.c_str(), s.label, s.codepoint, slot);
        }
        int advance = 0, bearing = 0;
        stbtt_GetGlyphHMetrics(&font, glyph, &advance, &bearing);
        g.width = advance * unit;
        GlyphImage image;
        if (glyph == 0 || !glyph_image(&font, glyph, scale, margin, &image)) continue;
        g.has_mesh = true;
        g.offset = -image.left * pixel;
        const std::string png = slot_file(name, slot, ".png"), mdl = slot_file(name, slot, ".mdl");
        write_output(dir / png, png_bytes(image));
        const float width = float(image.width * pixel);
        const float top = float(-image.top * pixel), bottom = float(-(image.top + image.height) * pixel);
        write_output(dir / mdl, package_compress(quad_model(width, bottom, top, mdl)));
        g.image_file = png;
        g.model_file = mdl;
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
    write_output(dir / (name + ".xml"), std::vector<uint8_t>(fragment.begin(), fragment.end()));

    uint32_t drawn = 0;
    for (const FontGlyphOut& g : layout.glyphs) drawn += g.has_mesh ? 1 : 0;
    std::printf("%s: %u glyphs drawn, %u only advance (%u missing from the font); paste %s\n", name.c_str(), drawn,
                FONT_SLOT_COUNT - drawn, missing, (dir / (name + ".xml")).string().c_str());
}

}  // namespace

void add_font_command(CLI::App& app) {
    auto* cmd = app.add_subcommand(
        "font", "Make the glyph images, models and Font element of a TrueType or OpenType font");
    static FontOptions o;
    cmd->add_option("FONT", o.font_path, "TrueType or OpenType font file (.ttf, .otf; the first font of a .ttc)")
        ->required();
    cmd->add_option("OUTDIR", o.out_dir, "folder for NAME_NN.png, NAME_NN.mdl and NAME.xml (created when missing)")
        ->required();
    cmd->add_option("--size", o.size, "pixels per em of the glyph images (default 64)")
        ->check(CLI::Range(MIN_PIXELS_PER_EM, MAX_PIXELS_PER_EM));
    cmd->add_option("--name", o.name, "the Font's name and the files' prefix (default: from the font file name)");
    cmd->add_option("--em", o.em, "model units per em: the text's size in the scene (default 1)")
        ->check(CLI::Range(0.001, 1000.0));
    cmd->add_option("--first-bitmap", o.first_bitmap, "handle the fragment's first Bitmap gets (default 1)")
        ->check(CLI::PositiveNumber);
    cmd->add_option("--first-model", o.first_model, "handle the fragment's first Model gets (default 1)")
        ->check(CLI::PositiveNumber);
    cmd->add_option("--first-texture", o.first_texture, "handle the fragment's TETexture gets (default 1)")
        ->check(CLI::PositiveNumber);
    cmd->add_option("--first-material", o.first_material, "handle the fragment's Material gets (default 1)")
        ->check(CLI::PositiveNumber);
    cmd->callback([]() { font_run(o); });
}
