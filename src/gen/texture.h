// Image textures: the "Bitmap", "Cubemap" and "TETexture" elements and their
// records, image decoding from package entries, the texture-filter codes, the
// program's own mipmap builder and the power-of-two fallback.
// Depends on: storage (pools, XML, package), gen/tables
// (TextureFormatTable, texture_size_pow2, image_resample_nearest), stb_image, OpenGL.
// Decoding, resampling and mip-level computation are pure; uploads need the
// GL context current.
#pragma once
#include <cstdint>
#include <cstdio>

#include "storage/xml_rules.h"

struct HandlePool;
struct RenderCaps;
struct XmlNode;

constexpr uint32_t TEXTURE_NAME_SIZE = 32;
constexpr uint32_t CUBEMAP_FACE_COUNT = 6;   // xp, xn, yp, yn, zp, zn
constexpr uint32_t IMAGE_POW2_CAP = 4096;    // largest side of a power-of-two image
// Images larger than this are refused before decoding: no driver takes them
// and their pixel buffers would be enormous.
constexpr uint32_t IMAGE_MAX_SIDE = 16384;
constexpr uint64_t IMAGE_MAX_PIXELS = uint64_t{1} << 26;   // 8192 x 8192

// Filter codes of the "texture_filter" attribute.
enum TextureFilter : uint8_t {
    TEXTURE_FILTER_NEAREST = 0,
    TEXTURE_FILTER_LINEAR = 1,
    TEXTURE_FILTER_MIPMAP = 2,   // trilinear, levels built by upload_mipmaps
};

// Kind of texture a TextureRef names; 3 and any other value mean a Cubemap.
enum TextureKind : uint8_t {
    TEXTURE_KIND_PROCEDURAL = 0,
    TEXTURE_KIND_BITMAP = 1,
    TEXTURE_KIND_EFFECT = 2,
    TEXTURE_KIND_CUBEMAP = 3,
};

// The cube map's face attributes, in face order.
inline constexpr const char* CUBEMAP_FACE_ATTRIBUTES[CUBEMAP_FACE_COUNT] = {"xp", "xn", "yp", "yn", "zp", "zn"};

// What the "Bitmap", "Cubemap" and "TETexture" handlers read.
inline constexpr const char* TEXTURE_FORMAT_MEANING =
    "0 RGB, 1 RGBA, 2 luminance, 3 luminance-alpha, 4..7 the same compressed by the driver";
enum BitmapAttribute : uint32_t { BITMAP_ATTR_FILENAME, BITMAP_ATTR_TEXTURE_FORMAT, BITMAP_ATTR_TEXTURE_FILTER, BITMAP_ATTR_COUNT };
inline constexpr XmlValueRule BITMAP_ATTRIBUTES[BITMAP_ATTR_COUNT] = {
    {.name = "filename", .need = XML_NEEDED, .kind = XML_VALUE_TEXT, .size = TEXTURE_NAME_SIZE - 1,
     .meaning = "the image entry (PNG or JPEG)", .entry = XML_ENTRY_IMAGE, .names_record = true},
    {.name = "texture_format", .need = XML_NEEDED, .kind = XML_VALUE_INT, .bits = 8, .meaning = TEXTURE_FORMAT_MEANING},
    {.name = "texture_filter", .need = XML_NEEDED, .kind = XML_VALUE_INT, .bits = 8,
     .meaning = "0 nearest, 1 linear, 2 linear with mipmaps"},
};
inline constexpr XmlElementRule BITMAP_RULES = {
    .name = "Bitmap", .label = "Bitmap", .attributes = BITMAP_ATTRIBUTES,
    .summary = "an image texture, also a render target for clips", .pool = XML_POOL_BITMAP};
enum CubemapAttribute : uint32_t {
    CUBEMAP_ATTR_NAME,
    CUBEMAP_ATTR_TEXTURE_FORMAT,
    CUBEMAP_ATTR_TEXTURE_FILTER,
    CUBEMAP_ATTR_FIRST_FACE,   // then one a face, in face order
    CUBEMAP_ATTR_COUNT = CUBEMAP_ATTR_FIRST_FACE + CUBEMAP_FACE_COUNT
};
inline constexpr XmlValueRule CUBEMAP_ATTRIBUTES[CUBEMAP_ATTR_COUNT] = {
    {.name = "name", .need = XML_NEEDED, .kind = XML_VALUE_TEXT, .size = TEXTURE_NAME_SIZE, .meaning = "the cube map's name",
     .names_record = true},
    {.name = "texture_format", .need = XML_NEEDED, .kind = XML_VALUE_INT, .bits = 8, .meaning = TEXTURE_FORMAT_MEANING},
    {.name = "texture_filter", .need = XML_NEEDED, .kind = XML_VALUE_INT, .bits = 8, .meaning = "0 nearest, else linear"},
    {.name = CUBEMAP_FACE_ATTRIBUTES[0], .need = XML_NEEDED, .kind = XML_VALUE_TEXT, .size = TEXTURE_NAME_SIZE,
     .meaning = "the image entry of the +x face", .entry = XML_ENTRY_IMAGE},
    {.name = CUBEMAP_FACE_ATTRIBUTES[1], .need = XML_NEEDED, .kind = XML_VALUE_TEXT, .size = TEXTURE_NAME_SIZE,
     .meaning = "the image entry of the -x face", .entry = XML_ENTRY_IMAGE},
    {.name = CUBEMAP_FACE_ATTRIBUTES[2], .need = XML_NEEDED, .kind = XML_VALUE_TEXT, .size = TEXTURE_NAME_SIZE,
     .meaning = "the image entry of the +y face", .entry = XML_ENTRY_IMAGE},
    {.name = CUBEMAP_FACE_ATTRIBUTES[3], .need = XML_NEEDED, .kind = XML_VALUE_TEXT, .size = TEXTURE_NAME_SIZE,
     .meaning = "the image entry of the -y face", .entry = XML_ENTRY_IMAGE},
    {.name = CUBEMAP_FACE_ATTRIBUTES[4], .need = XML_NEEDED, .kind = XML_VALUE_TEXT, .size = TEXTURE_NAME_SIZE,
     .meaning = "the image entry of the +z face", .entry = XML_ENTRY_IMAGE},
    {.name = CUBEMAP_FACE_ATTRIBUTES[5], .need = XML_NEEDED, .kind = XML_VALUE_TEXT, .size = TEXTURE_NAME_SIZE,
     .meaning = "the image entry of the -z face", .entry = XML_ENTRY_IMAGE},
};
inline constexpr XmlElementRule CUBEMAP_RULES = {
    .name = "Cubemap", .label = "Cubemap", .attributes = CUBEMAP_ATTRIBUTES,
    .summary = "a cube map of six images of one size, also a render target for clips", .pool = XML_POOL_CUBEMAP};
inline constexpr XmlRange TEXTURE_KIND_RANGE = {
    .low = 0, .high = TEXTURE_KIND_CUBEMAP, .label = "TETexture type", .kind = nullptr,
    .beyond = "it reads as a Cubemap", .at_value = true};
// What a TETexture's id names, by its type (3 and any other: a Cubemap).
enum TextureRefAttribute : uint32_t { TEXTURE_REF_ATTR_TYPE, TEXTURE_REF_ATTR_ID, TEXTURE_REF_ATTR_COUNT };
inline constexpr XmlCase TEXTURE_REF_CASES[] = {
    {.low = TEXTURE_KIND_PROCEDURAL, .high = TEXTURE_KIND_PROCEDURAL, .handle = XML_POOL_PROCEDURAL_TEXTURE},
    {.low = TEXTURE_KIND_BITMAP, .high = TEXTURE_KIND_BITMAP, .handle = XML_POOL_BITMAP},
    {.low = TEXTURE_KIND_EFFECT, .high = TEXTURE_KIND_EFFECT, .handle = XML_POOL_EFFECT},
};
inline constexpr XmlCases TEXTURE_REF_BY_TYPE = {
    .by = TEXTURE_REF_ATTR_TYPE, .cases = TEXTURE_REF_CASES, .otherwise = {.handle = XML_POOL_CUBEMAP}};
inline constexpr XmlValueRule TEXTURE_REF_ATTRIBUTES[TEXTURE_REF_ATTR_COUNT] = {
    {.name = "type", .need = XML_NEEDED, .kind = XML_VALUE_INT, .bits = 8, .range = &TEXTURE_KIND_RANGE,
     .meaning = "what id names: 0 a ProceduralTexture (an output node), 1 a Bitmap, 2 an Effect2D, 3 a Cubemap"},
    {.name = "id", .need = XML_NEEDED, .kind = XML_VALUE_INT,
     .meaning = "a handle of the kind type names", .cases = &TEXTURE_REF_BY_TYPE},
};
inline constexpr XmlElementRule TEXTURE_REF_RULES = {
    .name = "TETexture", .label = "TETexture", .attributes = TEXTURE_REF_ATTRIBUTES,
    .summary = "a texture as materials name it: a procedural texture, bitmap, effect or cube map",
    .pool = XML_POOL_TEXTURE_REF};
static_assert(xml_rows_complete(BITMAP_ATTRIBUTES) && xml_rows_complete(CUBEMAP_ATTRIBUTES) &&
              xml_rows_complete(TEXTURE_REF_ATTRIBUTES));

// One decoded image; pixel buffers everywhere in this module are malloc'd
// (stb_image's allocator) and released with free(). All zero = no image.
struct DecodedImage {
    uint32_t width;
    uint32_t height;
    uint32_t channels;
    uint8_t* pixels;
};

struct Bitmap {
    char name[TEXTURE_NAME_SIZE];   // "filename", always terminated
    uint32_t width;
    uint32_t height;
    uint32_t channels;
    uint32_t texture;               // GL texture name
    uint8_t texture_format;         // TextureFormatTable code, as read
    uint8_t texture_filter;
    uint8_t* pixels;                // only between decoding and upload
    uint32_t depth_renderbuffer;    // render targets: GL depth renderbuffer, 0 until first use
};

struct CubemapFace {
    char file_name[TEXTURE_NAME_SIZE];   // zero-padded, not always terminated
    uint8_t* pixels;                     // only between decoding and upload
};

struct Cubemap {
    char name[TEXTURE_NAME_SIZE];
    uint32_t width;      // 0 until all six faces were uploaded
    uint32_t height;
    uint32_t channels;
    uint32_t texture;    // GL texture name, created even when no image is uploaded
    uint8_t texture_format;
    uint8_t texture_filter;
    CubemapFace faces[CUBEMAP_FACE_COUNT];
    uint32_t depth_renderbuffer;   // render targets: GL depth renderbuffer, 0 until first use
};

struct TextureRef {
    uint8_t kind;   // TextureKind
    uint32_t id;    // 1-based handle in the pool of that kind, as read
};

// --- pure helpers ---------------------------------------------------------

// Decodes an in-memory PNG/JPEG with its own channel count. The zero record
// when the bytes are not an image or its size is 0 or beyond the limits above
// (checked from the header before anything is allocated), or when a PNG
// chunk runs past the end of the bytes (png_chunks_fit).
DecodedImage decode_image(const uint8_t* bytes, size_t size);
// False for a PNG with a chunk whose stated length runs past the end of the
// bytes. stb_image reserves a chunk's stated length before reading it, so
// such a file (damaged, or made to do this) would have a few bytes ask for up
// to 2 GiB. True for anything else, PNG or not.
bool png_chunks_fit(const uint8_t* bytes, size_t size);
// Entry `name` of the package, decoded; the zero record when the name is null,
// the entry is absent or it does not decode.
DecodedImage load_image_entry(FILE* package, const char* name);
void decoded_image_release(DecodedImage* image);
// Without non-power-of-two support (npot false) brings the image to the
// power-of-two size texture_size_pow2 picks for each side (capped at 4096) by
// nearest-neighbour resampling; the old pixels are released. With support, or
// for an empty image, nothing changes.
void image_fit_pow2(DecodedImage* image, bool npot);

// Size of the mip level below (w, h): integer halving, never below 1.
inline uint32_t mip_level_side(uint32_t side) { return side > 1 ? side / 2 : 1; }
// Builds the next mip level of `prev` (pw x ph, `channels` bytes per texel)
// into `out` (mip_level_side(pw) x mip_level_side(ph) texels) by truncating
// averages of the texels each output texel covers. Channels 1..4; not for a
// 1 x 1 level.
void mip_level_build(const uint8_t* prev, uint32_t pw, uint32_t ph, uint32_t channels, uint8_t* out);

// GL pixel data format of a channel count: 1 luminance, 2 luminance-alpha,
// 3 RGB, 4 RGBA (anything else RGBA).
uint32_t texture_data_format(uint32_t channels);

// What a texture of `internal_format` keeps of pixels with `channels`
// channels, as a channel count: desktop OpenGL converts the data into the
// internal format (grey from the red channel; alpha 1 where either has none),
// so a luminance texture of RGB pixels keeps 1 channel and an RGB texture of
// RGBA pixels 3. Never more than `channels`.
uint32_t texture_kept_channels(uint32_t internal_format, uint32_t channels);
// Writes `count` pixels of `from` channels as `to` channels (a count from
// texture_kept_channels): grey is the red channel, alpha stays when both have it.
void texture_pixels_keep(const uint8_t* in, uint32_t from, uint8_t* out, uint32_t to, size_t count);

// --- GL uploads -----------------------------------------------------------

// glTexImage2D (or glTexSubImage2D of the whole level when `sub`) of the bound
// texture with pixels of `channels` channels (null: storage only), stored as
// `internal_format` keeps them. OpenGL ES (the browser build) converts
// nothing, and takes an unsized internal format only with the same data
// format: there the pixels are first reduced to what desktop OpenGL would
// keep, and the level is stored in that format, so both builds sample alike.
void texture_image_2d(uint32_t target, int32_t level, uint32_t internal_format, uint32_t width, uint32_t height,
                      uint32_t channels, const uint8_t* pixels, bool sub = false);

// Uploads levels 1, 2, ... down to 1 x 1 of the bound GL_TEXTURE_2D; level 0
// is the caller's. `internal_format` is a GL internal format.
void upload_mipmaps(uint32_t width, uint32_t height, const uint8_t* pixels, uint32_t channels,
                    uint32_t internal_format);
// Sets the filters of the bound GL_TEXTURE_2D by filter code; codes above 2
// leave them alone.
void apply_texture_filter(uint8_t code);

// Element loaders called by the document loader; each adds one record.
void bitmap_load(HandlePool* bitmaps, const XmlNode* element, FILE* package, const RenderCaps* caps);
void cubemap_load(HandlePool* cubemaps, const XmlNode* element, FILE* package, const RenderCaps* caps);
void texture_ref_load(HandlePool* texture_refs, const XmlNode* element, FILE* package, const RenderCaps* caps);

// Demo unload: delete the texture and any pixels still held. Safe on a zeroed
// or half-built record and on null.
void bitmap_release(Bitmap* bitmap);
void cubemap_release(Cubemap* cubemap);
