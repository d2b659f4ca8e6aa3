// `tavtool textures`: writes every generated image of a document as a PNG so
// that authors can see their textures: each Layer's pattern, each output
// node's texture, each Bitmap's uploaded image and each Effect2D's texture at
// a chosen time. Textures are read back from OpenGL (level 0), so the files
// show what the player samples, after any power-of-two resize or format
// conversion.
// Depends on the tool context (hidden GL context, package loading), the
// generators of gen/ (layers are regenerated from their records because the
// loader frees their pixels once the graph is built), OpenGL (platform/gl.h)
// and stb_image_write.
#include <stb_image_write.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "commands.h"
#include "core/names.h"
#include "core/errors.h"
#include "core/files.h"
#include "demo/effect_params.h"
#include "demo/demo.h"
#include "gen/effect.h"
#include "gen/layer.h"
#include "gen/procedural.h"
#include "gen/texture.h"
#include "loader/loader.h"
#include "platform/gl.h"
#include "storage/package.h"
#include "storage/pool.h"
#include "package/package_check.h"
#include "gl/tool_context.h"

namespace {

constexpr const char* COMMAND = "textures";

namespace fs = std::filesystem;

constexpr int RGB = 3;
constexpr int RGBA = 4;
constexpr int HANDLE_DIGITS = 3;



// An image ready for the PNG writer: rows top first, 3 or 4 bytes per pixel.
struct Picture {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<uint8_t> pixels;
};

// Level 0 of a 2D texture as GL holds it. GL keeps the first uploaded row at
// t = 0 and every source uploads its top row first, so the rows come back top
// first. Luminance textures are read as luminance (reading them as RGB would
// give red only) and widened to grey RGB / RGBA. False when level 0 has no image.
bool read_texture(uint32_t texture, Picture* out) {
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint width = 0, height = 0, luminance = 0, intensity = 0, alpha = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    if (width <= 0 || height <= 0) return false;
    // Component sizes rather than the internal format enum: they also tell
    // what a driver-chosen compressed format holds.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_LUMINANCE_SIZE, &luminance);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTENSITY_SIZE, &intensity);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &alpha);
    const bool grey = luminance > 0 || intensity > 0;
    const bool has_alpha = alpha > 0 && intensity == 0;

    out->width = width;
    out->height = height;
    out->channels = has_alpha ? RGBA : RGB;
    const size_t pixel_count = static_cast<size_t>(width) * static_cast<size_t>(height);
    out->pixels.resize(pixel_count * static_cast<size_t>(out->channels));

    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!grey) {
        glGetTexImage(GL_TEXTURE_2D, 0, has_alpha ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, out->pixels.data());
        return true;
    }
    const int grey_channels = has_alpha ? 2 : 1;
    std::vector<uint8_t> raw(pixel_count * static_cast<size_t>(grey_channels));
    glGetTexImage(GL_TEXTURE_2D, 0, has_alpha ? GL_LUMINANCE_ALPHA : GL_LUMINANCE, GL_UNSIGNED_BYTE, raw.data());
    for (size_t i = 0; i < pixel_count; ++i) {
        uint8_t* to = out->pixels.data() + i * static_cast<size_t>(out->channels);
        const uint8_t* from = raw.data() + i * static_cast<size_t>(grey_channels);
        to[0] = to[1] = to[2] = from[0];
        if (has_alpha) to[3] = from[1];
    }
    return true;
}

class Writer {
public:
    explicit Writer(fs::path dir) : dir_(std::move(dir)) {}

    // Writes kind_HHH.png; throws when the file cannot be written.
    void write(const char* kind, uint32_t handle, const Picture& picture) {
        char digits[32];
        std::snprintf(digits, sizeof digits, "_%0*u.png", HANDLE_DIGITS, handle);
        const std::string path = (dir_ / (std::string(kind) + digits)).string();
        if (!stbi_write_png(path.c_str(), picture.width, picture.height, picture.channels, picture.pixels.data(),
                            picture.width * picture.channels))
            tool_fail(COMMAND, "cannot write " + path);
        std::printf("%s, %d x %d\n", path.c_str(), picture.width, picture.height);
        ++written_;
    }

    // A record whose texture holds no image (a Bitmap whose entry is missing).
    void skip(const char* kind, uint32_t handle, const std::string& name) {
        std::printf("%s %u \"%s\": no image, nothing written\n", kind, handle, name.c_str());
        ++skipped_;
    }

    unsigned written() const { return written_; }
    unsigned skipped() const { return skipped_; }

private:
    fs::path dir_;
    unsigned written_ = 0;
    unsigned skipped_ = 0;
};

void write_layers(const Demo* demo, Writer* writer) {
    Picture picture;
    picture.width = picture.height = static_cast<int>(LAYER_SIZE);
    picture.channels = static_cast<int>(LAYER_CHANNELS);
    picture.pixels.resize(LAYER_BYTES);
    for (uint32_t h = 1; h <= demo->layers->count; ++h) {
        const Layer* layer = pool_get<Layer>(demo->layers, h);
        if (!layer) continue;
        // A copy of the record generating into our own buffer: the loaded
        // record stays as the loader left it. The buffer starts black, as
        // layer_load's does, for types that generate nothing.
        Layer copy = *layer;
        std::fill(picture.pixels.begin(), picture.pixels.end(), uint8_t{0});
        copy.pixels = picture.pixels.data();
        generate_layer(&copy, LAYER_SIZE);
        writer->write("layer", h, picture);
    }
}

void write_output_nodes(const Demo* demo, Writer* writer) {
    Picture picture;
    for (uint32_t h = 1; h <= demo->procedural_textures->count; ++h) {
        const ProceduralTexture* node = pool_get<ProceduralTexture>(demo->procedural_textures, h);
        if (!node || node->type != OP_OUTPUT || node->texture == 0) continue;
        if (read_texture(node->texture, &picture)) writer->write("procedural", h, picture);
        else writer->skip("procedural", h, fixed_name(node->name, sizeof node->name));
    }
}

void write_bitmaps(const Demo* demo, Writer* writer) {
    Picture picture;
    for (uint32_t h = 1; h <= demo->bitmaps->count; ++h) {
        const Bitmap* bitmap = pool_get<Bitmap>(demo->bitmaps, h);
        if (!bitmap) continue;
        if (bitmap->texture && read_texture(bitmap->texture, &picture)) writer->write("bitmap", h, picture);
        else writer->skip("bitmap", h, fixed_name(bitmap->name, sizeof bitmap->name));
    }
}

void write_effects(const Demo* demo, uint32_t time, Writer* writer) {
    Picture picture;
    for (uint32_t h = 1; h <= demo->effects2d->count; ++h) {
        Effect2D* effect = pool_get<Effect2D>(demo->effects2d, h);
        if (!effect) continue;
        // The shader material path (the tool loads for shaders) regenerates
        // without the pixel buffer object.
        effect_refresh(effect, demo->variables, time, false);
        if (effect->texture && read_texture(effect->texture, &picture)) writer->write("effect", h, picture);
        else writer->skip("effect", h, fixed_name(effect->name, sizeof effect->name));
    }
}


}  // namespace

void textures_run(const TexturesOptions& o) {
    std::error_code ec;
    if (!fs::is_regular_file(o.package_path, ec)) tool_fail(COMMAND, "no package file " + o.package_path);
    package_require_sound(COMMAND, o.package_path);
    const fs::path dir(o.out_dir);
    std::string folder_error;
    if (!output_folder_ready(dir.string(), &folder_error)) tool_fail(COMMAND, folder_error);

    ToolDocument loaded;
    tool_document_open(COMMAND, o.package_path, o.doc, &loaded);
    const DocumentLoader& document = *loaded.loader;
    const char* entry = loaded.entry;

    Writer writer(dir);
    std::string failure;
    std::exception_ptr write_failed;   // the writer's, thrown again once the package is closed
    if (!document.root || !document.demo) {
        failure = o.package_path + " holds no readable " + entry;
    } else {
        try {
            write_layers(document.demo, &writer);
            write_output_nodes(document.demo, &writer);
            write_bitmaps(document.demo, &writer);
            write_effects(document.demo, o.time, &writer);
        } catch (const ToolFailure&) {
            write_failed = std::current_exception();
        }
    }
    tool_document_close(&loaded);
    if (write_failed) std::rethrow_exception(write_failed);
    if (!failure.empty()) tool_fail(COMMAND, failure);
    if (writer.written() == 0 && writer.skipped() == 0) std::printf("%s has no images; nothing written\n", entry);
}

CommandRow textures_command(TexturesOptions* o) {
    return {.name = COMMAND,
            .summary = "Write every generated image of a document as a PNG file",
            .options = {
                {.name = "PKG", .target = &o->package_path, .help = "package file", .required = true},
                {.name = "OUTDIR", .target = &o->out_dir, .help = "folder for the PNG files (created when missing)",
                 .required = true},
                {.name = "--doc", .target = &o->doc, .help = "document: demo or loading", .check = OPTION_ONE_OF,
                 .one_of = {"demo", "loading"}},
                {.name = "--time", .target = &o->time,
                 .help = "demo time of the effect textures, in hundredths of a second (default 0)"},
            }};
}
