// Effect textures: the "Effect2D" element, an animated texture whose pixels
// the CPU computes from Variable-driven parameters (colour ramps, two plasmas,
// spreading dots, cosine bands), regenerated when the demo time changes.
// Depends on: storage (pools, XML), gen/tables
// (CosTable, TextureFormatTable), OpenGL. effect_render is pure; the rest
// needs the GL context current.
#pragma once
#include <cstdint>
#include <iterator>

#include "storage/xml_rules.h"

struct HandlePool;
struct RenderCaps;
struct XmlNode;

constexpr uint32_t EFFECT_NAME_SIZE = 32;
constexpr uint32_t EFFECT_PARAM_VARS = 32;      // "p" children kept
constexpr uint32_t EFFECT_PARAM_COUNT = 3;      // parameters the generators read
constexpr uint32_t EFFECT_TIME_UNSET = 0xFFFF;  // last_time right after loading

enum EffectType : uint8_t {
    EFFECT_RAMP = 0,
    EFFECT_PLASMA = 1,
    EFFECT_SPREAD = 2,
    EFFECT_ROTATED_PLASMA = 3,
    EFFECT_BANDS = 4,
};

// The "resolution" texts and the image sides they give; any other text gives
// the last side.
inline constexpr const char* EFFECT_RESOLUTION_WORDS[] = {"64x64", "128x128", "256x256", "512x512"};
inline constexpr uint16_t EFFECT_RESOLUTION_SIDES[] = {64, 128, 256, 512};
// The "bpp" texts: exactly the first gives 8 bits, anything else 24.
inline constexpr const char* EFFECT_BPP_WORDS[] = {"8", "24"};

// What the "Effect2D" handler reads.
inline constexpr XmlRange EFFECT_TYPE_RANGE = {
    .low = 0, .high = EFFECT_BANDS, .label = "Effect2D type", .kind = nullptr, .beyond = "it draws nothing",
    .at_value = false};
inline constexpr const char* EFFECT_RESOLUTION_OTHERWISE = EFFECT_RESOLUTION_WORDS[std::size(EFFECT_RESOLUTION_WORDS) - 1];
inline constexpr const char* EFFECT_BPP_OTHERWISE = EFFECT_BPP_WORDS[1];
inline constexpr XmlWords EFFECT_RESOLUTION_TEXTS = {.words = EFFECT_RESOLUTION_WORDS, .otherwise = EFFECT_RESOLUTION_OTHERWISE};
inline constexpr XmlWords EFFECT_BPP_TEXTS = {.words = EFFECT_BPP_WORDS, .otherwise = EFFECT_BPP_OTHERWISE};
enum EffectAttribute : uint32_t {
    EFFECT_ATTR_NAME,
    EFFECT_ATTR_TYPE,
    EFFECT_ATTR_RESOLUTION,
    EFFECT_ATTR_BPP,
    EFFECT_ATTR_TEXTURE_FORMAT,
    EFFECT_ATTR_TEXTURE_FILTER,
    EFFECT_ATTR_COUNT
};
inline constexpr XmlValueRule EFFECT_ATTRIBUTES[EFFECT_ATTR_COUNT] = {
    {.name = "name", .need = XML_NEEDED, .kind = XML_VALUE_TEXT, .size = EFFECT_NAME_SIZE, .meaning = "the effect's name",
     .names_record = true},
    {.name = "type", .need = XML_NEEDED, .kind = XML_VALUE_INT, .bits = 8, .range = &EFFECT_TYPE_RANGE,
     .meaning = "0 colour ramps, 1 plasma, 2 spreading dots, 3 rotated plasma, 4 cosine bands (24 bits only)"},
    {.name = "resolution", .need = XML_NEEDED, .kind = XML_VALUE_TEXT, .words = &EFFECT_RESOLUTION_TEXTS,
     .absent = EFFECT_RESOLUTION_OTHERWISE, .meaning = "the image's size"},
    {.name = "bpp", .need = XML_NEEDED, .kind = XML_VALUE_TEXT, .words = &EFFECT_BPP_TEXTS, .absent = EFFECT_BPP_OTHERWISE,
     .meaning = "8 (grey) or 24 (colour) bits a pixel"},
    {.name = "texture_format", .need = XML_NEEDED, .kind = XML_VALUE_INT, .bits = 8,
     .meaning = "0 RGB, 1 RGBA, 2 luminance, 3 luminance-alpha, 4..7 the same compressed by the driver"},
    {.name = "texture_filter", .need = XML_NEEDED, .kind = XML_VALUE_INT, .bits = 8, .meaning = "kept; the texture is always linear"},
};
inline constexpr XmlElementRule EFFECT_PARAMETER_CHILD = {
    .name = "p", .label = "effect parameter",
    .text = {.need = XML_OPTIONAL, .kind = XML_VALUE_INT, .bits = 16, .handle = XML_POOL_VARIABLE, .early = true,
             .meaning = "a Variable handle (0: the parameter reads 0)"},
    .summary = "a parameter of the effect: a Variable, by handle"};
inline constexpr XmlChildRule EFFECT_CHILDREN[] = {
    {.name = EFFECT_PARAMETER_CHILD.name, .element = &EFFECT_PARAMETER_CHILD, .max = EFFECT_PARAM_VARS, .take = XML_TAKE_ALL,
     .extra = XML_EXTRA_IGNORED, .noun = "parameter", .meaning = "the parameters p0, p1, ...: Variables read at each new time"},
};
inline constexpr XmlElementRule EFFECT_RULES = {
    .name = "Effect2D", .label = "Effect2D", .attributes = EFFECT_ATTRIBUTES, .children = EFFECT_CHILDREN,
    .summary = "a texture computed again whenever the demo time changes", .pool = XML_POOL_EFFECT};
static_assert(xml_rows_complete(EFFECT_ATTRIBUTES));

// Generator state; only EFFECT_SPREAD has one.
struct EffectState;

struct Effect2D {
    char name[EFFECT_NAME_SIZE];
    uint8_t type;
    uint16_t width;
    uint16_t height;
    uint8_t bpp;                              // 8 (luminance) or 24 (RGB)
    uint16_t param_vars[EFFECT_PARAM_VARS];   // Variable handles, 0 = none
    uint32_t texture;                         // GL texture name
    uint8_t texture_format;
    uint8_t texture_filter;                   // stored; the texture is always linear
    uint32_t pbo;                             // GL pixel unpack buffer, 0 without one
    uint32_t last_time;
    EffectState* effect_state;
};

// Image side for a "resolution" text: "64x64", "128x128", "256x256", else 512.
uint16_t effect_resolution(const char* text);
// Bits per pixel for a "bpp" text: exactly "8" gives 8, anything else 24.
uint8_t effect_bpp(const char* text);
// Bytes of one image: size * size * bpp / 8.
inline uint32_t effect_image_bytes(uint32_t size, uint32_t bpp) { return size * size * (bpp / 8); }

// State for an effect of this type and image shape; null for types without one.
// Creating the EFFECT_SPREAD state reseeds and consumes the C library's rand().
EffectState* effect_state_create(uint8_t type, uint32_t size, uint8_t bpp);
void effect_state_free(EffectState* state);   // null does nothing

// Fills `destination` (effect_image_bytes(size, bpp) bytes) with the effect's
// image for the parameter values; types above 4, EFFECT_BANDS with 8 bits,
// sizes above 512 and depths other than 8 and 24 write nothing. Needs CosTable.
void effect_render(uint8_t type, uint32_t size, uint8_t bpp, const float params[EFFECT_PARAM_COUNT],
                   EffectState* state, uint8_t* destination);

// Element loader called by the document loader: adds one record to `effects`
// and reads it (type, image shape, parameter Variable handles, generator
// state); null when the pool is full. effect_start then makes its image.
Effect2D* effect_load(HandlePool* effects, const XmlNode* element);
// Creates the texture (and pixel buffer with caps->pbo) and renders and
// uploads the image for the parameter values of time 0.
void effect_start(Effect2D* effect, const float params[EFFECT_PARAM_COUNT], const RenderCaps* caps);
// Whether the image was already made for `time` (true for null).
bool effect_is_current(const Effect2D* effect, uint32_t time);
// Parameters a per-frame update reads: two for EFFECT_RAMP, else one.
uint32_t effect_update_param_count(const Effect2D* effect);
// Regenerates and re-uploads the image for `time` from the parameter values
// unless it was already made for that time.
void effect_update(Effect2D* effect, const float params[EFFECT_PARAM_COUNT], uint32_t time, bool use_pbo);
// Demo unload: deletes the texture and buffer and frees the state. Safe on a
// zeroed or half-built record and on null.
void effect_release(Effect2D* effect, const RenderCaps* caps);
