// Image textures: decoding of package images, power-of-two fallback, mipmap
// building, filter codes and the "Bitmap", "Cubemap" and "TETexture" loaders.
// Depends on: storage (pools, XML, package reader), gen/tables (format
// table, size helpers), platform/log, stb_image, OpenGL through GLEW.
#include "gen/texture.h"
#include "platform/caps.h"
#include "storage/xml.h"

#include "platform/gl.h"
#include <stb_image.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gen/tables.h"
#include "platform/gl_release.h"
#include "platform/log.h"
#include "storage/package.h"
#include "storage/pool.h"

namespace {

// Adds a record of type T; null when the pool is full or holds smaller records.
template <typename T>
T* pool_add_record(HandlePool* pool) {
    // The size check keeps a T from being written into records laid out for a smaller type;
    // pool_get then gives the record for the new handle.
    if (!pool || pool->record_size < sizeof(T)) return nullptr;
    return pool_get<T>(pool, pool_add(pool));
}

constexpr GLint UNPACK_TIGHT = 1;     // rows of pixel buffers are tightly packed
constexpr GLint UNPACK_DEFAULT = 4;   // the GL default, restored after each upload
// Decoded images with more channels than this are rejected, and upload_mipmaps returns early for
// them, so every later stage sees 1 to 4 channels.
constexpr uint32_t CHANNELS_MAX = 4;

// Only input starting with these eight bytes gets the chunk walk in png_chunks_fit; any other
// format goes straight to the decoder.
constexpr uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t PNG_CHUNK_HEAD = 8;   // length (big-endian) and type
constexpr size_t PNG_CHUNK_CRC = 4;
constexpr uint8_t PNG_END_TYPE[4] = {'I', 'E', 'N', 'D'};

// Copies an attribute into a 32-byte field, keeping the last byte a terminator.
void copy_name31(const XmlNode* element, const char* attribute, char out[TEXTURE_NAME_SIZE]) {
    // Zeroing first leaves the field all zero when the attribute is absent, and strncpy with 31
    // never touches byte 31, so the terminator survives a long value.
    std::memset(out, 0, TEXTURE_NAME_SIZE);
    if (const char* value = xml_attribute(element, attribute))
        std::strncpy(out, value, TEXTURE_NAME_SIZE - 1);
}

// Zero-padded 32-byte field to a C string.
void name32_to_cstr(const char field[TEXTURE_NAME_SIZE], char out[TEXTURE_NAME_SIZE + 1]) {
    // A stored name may fill all 32 bytes with no zero, hence the 33-byte output whose last byte
    // is set explicitly.
    std::memcpy(out, field, TEXTURE_NAME_SIZE);
    out[TEXTURE_NAME_SIZE] = 0;
}

// Uploads level 0 of a 2D texture target from tightly packed rows.
void upload_level0(GLenum target, const DecodedImage* image, uint8_t texture_format) {
    // Rows of odd-width RGB images are not multiples of four bytes: width 5 with 3 channels gives
    // 15-byte rows, which alignment 4 would read as 16. The default is restored so later uploads
    // keep their usual layout.
    glPixelStorei(GL_UNPACK_ALIGNMENT, UNPACK_TIGHT);
    texture_image_2d(target, 0, texture_format_internal(texture_format), image->width, image->height,
                     image->channels, image->pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, UNPACK_DEFAULT);
}

// Used by texture_kept_channels to decide whether an upload drops to one or two channels.
bool internal_is_grey(uint32_t internal_format) {
    return internal_format == GL_LUMINANCE || internal_format == GL_LUMINANCE_ALPHA ||
           internal_format == GL_COMPRESSED_LUMINANCE || internal_format == GL_COMPRESSED_LUMINANCE_ALPHA;
}

// Used by texture_kept_channels to decide whether an alpha channel is kept.
bool internal_has_alpha(uint32_t internal_format) {
    return internal_format == GL_RGBA || internal_format == GL_LUMINANCE_ALPHA ||
           internal_format == GL_COMPRESSED_RGBA || internal_format == GL_COMPRESSED_LUMINANCE_ALPHA;
}

}  // namespace

// Returns false only when a PNG chunk before IEND declares more data than remains; null, short or
// non-PNG input returns true and is left to the decoder. Example: 33 bytes with one 13-byte chunk:
// at = 8, 13 <= 17, at = 29, 4 bytes of CRC remain, at = 33, the loop ends and returns true.
bool png_chunks_fit(const uint8_t* bytes, size_t size) {
    if (!bytes || size < sizeof PNG_SIGNATURE || std::memcmp(bytes, PNG_SIGNATURE, sizeof PNG_SIGNATURE) != 0)
        return true;
    for (size_t at = sizeof PNG_SIGNATURE; size - at >= PNG_CHUNK_HEAD;) {
        const uint32_t length = static_cast<uint32_t>(bytes[at]) << 24 | static_cast<uint32_t>(bytes[at + 1]) << 16 |
                                static_cast<uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
        // Written as a subtraction so a length near 2^32 cannot wrap the sum; it also keeps at <=
        // size, so the later size - at never underflows.
        if (length > size - at - PNG_CHUNK_HEAD) return false;
        if (std::memcmp(bytes + at + 4, PNG_END_TYPE, sizeof PNG_END_TYPE) == 0) return true;   // the decoder stops there
        at += PNG_CHUNK_HEAD + length;
        if (size - at < PNG_CHUNK_CRC) return true;   // cut short after the data: nothing more to reserve
        at += PNG_CHUNK_CRC;
    }
    return true;
}

// Every failure returns an image with null pixels and zero sizes; callers test pixels only. The
// header is sized before decoding, and the decoder's own result is checked again after.
DecodedImage decode_image(const uint8_t* bytes, size_t size) {
    DecodedImage image{};
    // The decoder takes an int length, so larger buffers are refused before the cast below.
    if (!bytes || size == 0 || size > static_cast<size_t>(INT_MAX)) return image;
    if (!png_chunks_fit(bytes, size)) return image;
    const int length = static_cast<int>(size);
    int width = 0, height = 0, channels = 0;
    // The header's size is checked before the decoder allocates anything for it.
    if (!stbi_info_from_memory(bytes, length, &width, &height, &channels)) return image;
    // The width * height product is formed in 64 bits so two large sides cannot overflow before
    // the pixel limit is compared.
    if (width <= 0 || height <= 0 || static_cast<uint32_t>(width) > IMAGE_MAX_SIDE ||
        static_cast<uint32_t>(height) > IMAGE_MAX_SIDE ||
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > IMAGE_MAX_PIXELS)
        return image;
    // A requested channel count of 0 keeps the file's own count, which the check below bounds to
    // 1..4.
    uint8_t* pixels = stbi_load_from_memory(bytes, length, &width, &height, &channels, 0);
    if (!pixels) return image;
    // A buffer that fails this check is returned through the decoder's own release, and no partial
    // image escapes.
    if (width <= 0 || height <= 0 || channels < 1 || channels > static_cast<int>(CHANNELS_MAX)) {
        stbi_image_free(pixels);
        return image;
    }
    image.width = static_cast<uint32_t>(width);
    image.height = static_cast<uint32_t>(height);
    image.channels = static_cast<uint32_t>(channels);
    image.pixels = pixels;
    return image;
}

// A null package or name, or an entry the package cannot read, all give the empty image.
DecodedImage load_image_entry(FILE* package, const char* name) {
    if (!package || !name) return DecodedImage{};
    std::optional<std::vector<uint8_t>> bytes = package_read_entry(package, name);
    if (!bytes) return DecodedImage{};
    return decode_image(bytes->data(), bytes->size());   // entry bytes go with the vector
}

// The image is reset to empty, so a second release frees a null pointer and does nothing.
void decoded_image_release(DecodedImage* image) {
    if (!image) return;
    std::free(image->pixels);
    *image = DecodedImage{};
}

// Without NPOT support each side becomes texture_size_pow2(side, IMAGE_POW2_CAP): 300 becomes 256
// when the cap is at least 300, and 20 grows to 32, the minimum. Unreadable or empty images are
// left alone.
void image_fit_pow2(DecodedImage* image, bool npot) {
    if (npot || !image->pixels || image->width == 0 || image->height == 0) return;
    const uint32_t width = texture_size_pow2(image->width, IMAGE_POW2_CAP);
    const uint32_t height = texture_size_pow2(image->height, IMAGE_POW2_CAP);
    if (width == image->width && height == image->height) return;
    // The old pixel buffer is freed only after the nearest-neighbour copy has read it.
    uint8_t* resized = image_resample_nearest(image->pixels, image->width, image->height,
                                              image->channels, width, height);
    std::free(image->pixels);
    image->pixels = resized;
    image->width = width;
    image->height = height;
}

namespace {

// The 2 x 2 case with the channel count known at compile time, so that the
// per-channel loop unrolls.
template <uint32_t CHANNELS>
void mip_quads(const uint8_t* prev, uint32_t pw, uint32_t w, uint32_t h, uint8_t* out) {
    // Each output byte is the truncated mean of a 2 x 2 block: 10, 11, 12 and 13 sum to 46, and 46
    // >> 2 gives 11. Source rows 2y and 2y + 1 are read with the source row width pw.
    const size_t row = static_cast<size_t>(pw) * CHANNELS;
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* top = prev + static_cast<size_t>(2 * y) * row;
        const uint8_t* bottom = top + row;
        for (uint32_t x = 0; x < w; ++x) {
            for (uint32_t c = 0; c < CHANNELS; ++c)
                out[c] = static_cast<uint8_t>((top[c] + top[c + CHANNELS] + bottom[c] + bottom[c + CHANNELS]) >> 2);
            top += 2 * CHANNELS;
            bottom += 2 * CHANNELS;
            out += CHANNELS;
        }
    }
}

}  // namespace

// Three cases by the source shape: both sides above 1 averages 2 x 2 blocks, a single column
// averages vertical pairs, and a single row averages horizontal pairs. Channel counts other than 1
// to 3 take the four-channel block loop.
void mip_level_build(const uint8_t* prev, uint32_t pw, uint32_t ph, uint32_t channels, uint8_t* out) {
    const uint32_t w = mip_level_side(pw);
    const uint32_t h = mip_level_side(ph);
    if (pw > 1 && ph > 1) {
        switch (channels) {
            case 1: mip_quads<1>(prev, pw, w, h, out); return;
            case 2: mip_quads<2>(prev, pw, w, h, out); return;
            case 3: mip_quads<3>(prev, pw, w, h, out); return;
            default: mip_quads<4>(prev, pw, w, h, out); return;
        }
    }
    // In a one-pixel-wide image consecutive rows are adjacent pixels, so rows step by channels
    // bytes.
    if (pw == 1) {
        // One column: vertical pairs.
        for (uint32_t y = 0; y < h; ++y) {
            const uint8_t* top = prev + static_cast<size_t>(2 * y) * channels;
            const uint8_t* bottom = top + channels;
            for (uint32_t c = 0; c < channels; ++c)
                *out++ = static_cast<uint8_t>((top[c] + bottom[c]) >> 1);
        }
    } else {
        // One row: horizontal pairs.
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* left = prev + static_cast<size_t>(2 * x) * channels;
            const uint8_t* right = left + channels;
            for (uint32_t c = 0; c < channels; ++c)
                *out++ = static_cast<uint8_t>((left[c] + right[c]) >> 1);
        }
    }
}

// Client data format for a channel count: 1 luminance, 2 luminance-alpha, 3 RGB, anything else
// RGBA.
uint32_t texture_data_format(uint32_t channels) {
    switch (channels) {
        case 1: return GL_LUMINANCE;
        case 2: return GL_LUMINANCE_ALPHA;
        case 3: return GL_RGB;
        default: return GL_RGBA;
    }
}

// Example: an RGBA image with internal GL_RGB keeps 3; an RGB image with GL_LUMINANCE keeps 1; a
// two-channel image with GL_RGBA keeps 2, because fewer than three channels always count as grey.
uint32_t texture_kept_channels(uint32_t internal_format, uint32_t channels) {
    const bool grey = channels <= 2 || internal_is_grey(internal_format);
    const bool alpha = (channels == 2 || channels == 4) && internal_has_alpha(internal_format);
    return grey ? (alpha ? 2 : 1) : (alpha ? 4 : 3);
}

// Grey outputs take the first input channel as is, so RGB becomes its red channel. Alpha always
// comes from the last input channel: 4 to 2 copies R then A.
void texture_pixels_keep(const uint8_t* in, uint32_t from, uint8_t* out, uint32_t to, size_t count) {
    const bool alpha = to == 2 || to == 4;   // kept only where the input has it
    for (size_t i = 0; i < count; ++i, in += from, out += to) {
        if (to <= 2) {
            out[0] = in[0];
        } else {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
        if (alpha) out[to - 1] = in[from - 1];
    }
}

// With desktop GL the pixels go up unchanged and GL converts to internal_format. Otherwise
// internal and data formats must be the same, so the pixels are first cut on the CPU to the
// channels texture_kept_channels keeps.
void texture_image_2d(uint32_t target, int32_t level, uint32_t internal_format, uint32_t width, uint32_t height,
                      uint32_t channels, const uint8_t* pixels, bool sub) {
    const GLsizei w = static_cast<GLsizei>(width), h = static_cast<GLsizei>(height);
#if TAV_DESKTOP_GL
    const GLenum format = texture_data_format(channels);
    if (sub)
        glTexSubImage2D(target, level, 0, 0, w, h, format, GL_UNSIGNED_BYTE, pixels);
    else
        glTexImage2D(target, level, static_cast<GLint>(internal_format), w, h, 0, format, GL_UNSIGNED_BYTE, pixels);
#else
    const uint32_t kept = texture_kept_channels(internal_format, channels);
    const GLenum format = texture_data_format(kept);
    // Null pixels only allocate storage, so there is nothing to reduce.
    if (pixels && kept != channels) {
        // Kept between uploads: an effect texture is refilled every frame.
        static std::vector<uint8_t> reduced;
        const size_t count = static_cast<size_t>(width) * height;
        if (reduced.size() < count * kept) reduced.resize(count * kept);
        texture_pixels_keep(pixels, channels, reduced.data(), kept, count);
        pixels = reduced.data();
    }
    if (sub)
        glTexSubImage2D(target, level, 0, 0, w, h, format, GL_UNSIGNED_BYTE, pixels);
    else
        glTexImage2D(target, level, static_cast<GLint>(format), w, h, 0, format, GL_UNSIGNED_BYTE, pixels);
#endif
}

// Levels 1 and up are built on the CPU and uploaded one by one, each level read from the one
// before. level & 1 alternates the two buffers, so a level never writes over its own input.
void upload_mipmaps(uint32_t width, uint32_t height, const uint8_t* pixels, uint32_t channels,
                    uint32_t internal_format) {
    if (!pixels || width == 0 || height == 0 || channels == 0 || channels > CHANNELS_MAX) return;
    if (width == 1 && height == 1) return;   // level 0 is already the last level
    // Two buffers of the first level's size serve every level, ping-pong.
    const size_t level1_bytes =
        static_cast<size_t>(mip_level_side(width)) * mip_level_side(height) * channels;
    std::vector<uint8_t> buffers[2] = {std::vector<uint8_t>(level1_bytes),
                                       std::vector<uint8_t>(level1_bytes)};
    glPixelStorei(GL_UNPACK_ALIGNMENT, UNPACK_TIGHT);
    const uint8_t* prev = pixels;
    uint32_t pw = width, ph = height;
    for (GLint level = 1;; ++level) {
        uint8_t* out = buffers[level & 1].data();
        mip_level_build(prev, pw, ph, channels, out);
        const uint32_t w = mip_level_side(pw), h = mip_level_side(ph);
        texture_image_2d(GL_TEXTURE_2D, level, internal_format, w, h, channels, out);
        // The chain ends once both sides reach 1, the last mip level.
        if (w == 1 && h == 1) break;
        prev = out;
        pw = w;
        ph = h;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, UNPACK_DEFAULT);
}

// Unknown codes leave the bound texture's filters as they are.
void apply_texture_filter(uint8_t code) {
    switch (code) {
        case TEXTURE_FILTER_NEAREST:
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            break;
        case TEXTURE_FILTER_LINEAR:
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            break;
        case TEXTURE_FILTER_MIPMAP:
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
            break;
        default:
            break;
    }
}

// Order matters: a texture name is generated and bound even when the image fails, level 0 must be
// uploaded before the mip levels, and the CPU pixels are freed at the end, so a Bitmap keeps only
// its GL texture and sizes.
void bitmap_load(HandlePool* bitmaps, const XmlNode* element, FILE* package, const RenderCaps* caps) {
    Bitmap* bitmap = pool_add_record<Bitmap>(bitmaps);
    if (!bitmap) return;   // pool full: the element is dropped
    *bitmap = Bitmap{};
    const auto& a = BITMAP_ATTRIBUTES;
    copy_name31(element, a[BITMAP_ATTR_FILENAME].name, bitmap->name);
    bitmap->texture_format = static_cast<uint8_t>(xml_attr_int(element, a[BITMAP_ATTR_TEXTURE_FORMAT].name));
    bitmap->texture_filter = static_cast<uint8_t>(xml_attr_int(element, a[BITMAP_ATTR_TEXTURE_FILTER].name));

    DecodedImage image = load_image_entry(package, xml_attribute(element, a[BITMAP_ATTR_FILENAME].name));
    if (!image.pixels)
        // The record stays (later handles keep their numbers) with an empty
        // texture, as a cube map with unusable faces does.
        log_failure(Failure::image, false, "Bitmap \"%s\" is missing or not a readable image.", bitmap->name);
    // After fitting, the recorded width and height are those of the uploaded power-of-two image,
    // not of the file.
    image_fit_pow2(&image, caps && caps->npot);
    bitmap->width = image.width;
    bitmap->height = image.height;
    bitmap->channels = image.channels;
    bitmap->pixels = image.pixels;

    GLuint texture = 0;
    glGenTextures(1, &texture);
    bitmap->texture = texture;
    glBindTexture(GL_TEXTURE_2D, texture);
    // image.pixels and bitmap->pixels are the same buffer here, so the free at the end releases
    // the decoded image too.
    if (bitmap->pixels) upload_level0(GL_TEXTURE_2D, &image, bitmap->texture_format);
    apply_texture_filter(bitmap->texture_filter);
    // Only the mipmap filter code gets CPU-built levels, using the internal format the table gives
    // for the document's format number.
    if (bitmap->pixels && bitmap->texture_filter == TEXTURE_FILTER_MIPMAP)
        upload_mipmaps(bitmap->width, bitmap->height, bitmap->pixels, bitmap->channels,
                       texture_format_internal(bitmap->texture_format));
    std::free(bitmap->pixels);
    bitmap->pixels = nullptr;
}

// The texture name is created first, so the record always holds one. Faces are not fitted to
// power-of-two sizes, and caps is unused.
void cubemap_load(HandlePool* cubemaps, const XmlNode* element, FILE* package, const RenderCaps* caps) {
    (void)caps;
    Cubemap* cubemap = pool_add_record<Cubemap>(cubemaps);
    if (!cubemap) return;   // pool full: the element is dropped
    *cubemap = Cubemap{};
    GLuint texture = 0;
    glGenTextures(1, &texture);
    cubemap->texture = texture;
    const auto& a = CUBEMAP_ATTRIBUTES;
    cubemap->texture_format = static_cast<uint8_t>(xml_attr_int(element, a[CUBEMAP_ATTR_TEXTURE_FORMAT].name));
    cubemap->texture_filter = static_cast<uint8_t>(xml_attr_int(element, a[CUBEMAP_ATTR_TEXTURE_FILTER].name));
    xml_attr_name32(element, a[CUBEMAP_ATTR_NAME].name, cubemap->name);
    for (uint32_t i = 0; i < CUBEMAP_FACE_COUNT; ++i)
        xml_attr_name32(element, a[CUBEMAP_ATTR_FIRST_FACE + i].name, cubemap->faces[i].file_name);

    DecodedImage faces[CUBEMAP_FACE_COUNT] = {};
    for (uint32_t i = 0; i < CUBEMAP_FACE_COUNT; ++i) {
        char entry[TEXTURE_NAME_SIZE + 1];
        name32_to_cstr(cubemap->faces[i].file_name, entry);
        faces[i] = load_image_entry(package, entry);
    }
    bool match = true;
    // Every face must have decoded and match face 0 in width, height and channels; one mismatch
    // leaves the cube map texture with no faces uploaded and no parameters set.
    for (uint32_t i = 0; i < CUBEMAP_FACE_COUNT; ++i)
        match = match && faces[i].pixels && faces[i].width == faces[0].width &&
                faces[i].height == faces[0].height && faces[i].channels == faces[0].channels;

    if (match) {
        cubemap->width = faces[0].width;
        cubemap->height = faces[0].height;
        cubemap->channels = faces[0].channels;
        for (uint32_t i = 0; i < CUBEMAP_FACE_COUNT; ++i) cubemap->faces[i].pixels = faces[i].pixels;
        glBindTexture(GL_TEXTURE_CUBE_MAP, texture);
        for (uint32_t i = 0; i < CUBEMAP_FACE_COUNT; ++i)
            upload_level0(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, &faces[i], cubemap->texture_format);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Any code other than nearest gives linear filtering, the mipmap code included, since no
        // mip levels are built for cube maps.
        const GLint filter = cubemap->texture_filter == TEXTURE_FILTER_NEAREST ? GL_NEAREST : GL_LINEAR;
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, filter);
    }
    // Decoded faces are released whether or not they matched; the face pointers are cleared
    // because they point into those freed buffers.
    for (uint32_t i = 0; i < CUBEMAP_FACE_COUNT; ++i) {
        decoded_image_release(&faces[i]);
        cubemap->faces[i].pixels = nullptr;
    }
}

// Only the type and id attributes are read, both as integers; package and caps are not used.
void texture_ref_load(HandlePool* texture_refs, const XmlNode* element, FILE* package, const RenderCaps* caps) {
    (void)package;
    (void)caps;
    TextureRef* ref = pool_add_record<TextureRef>(texture_refs);
    if (!ref) return;   // pool full: the element is dropped
    *ref = TextureRef{};
    ref->kind = static_cast<uint8_t>(xml_attr_int(element, TEXTURE_REF_ATTRIBUTES[TEXTURE_REF_ATTR_TYPE].name));
    ref->id = static_cast<uint32_t>(xml_attr_int(element, TEXTURE_REF_ATTRIBUTES[TEXTURE_REF_ATTR_ID].name));
}

// After bitmap_load the pixels are already null, so the free here only matters for bitmaps filled
// some other way.
void bitmap_release(Bitmap* bitmap) {
    if (!bitmap) return;
    gl_release_texture(&bitmap->texture);
    // Created by the frame compositor when the bitmap is a render target.
    gl_release_renderbuffer(&bitmap->depth_renderbuffer);
    std::free(bitmap->pixels);
    bitmap->pixels = nullptr;
}

// Each face pointer is freed and cleared, so releasing the same cube map twice frees only null
// pointers.
void cubemap_release(Cubemap* cubemap) {
    if (!cubemap) return;
    gl_release_texture(&cubemap->texture);
    gl_release_renderbuffer(&cubemap->depth_renderbuffer);
    for (CubemapFace& face : cubemap->faces) {
        std::free(face.pixels);
        face.pixels = nullptr;
    }
}
