// Effect textures: the "Effect2D" element, an animated texture whose pixels
// the CPU computes from Variable-driven parameters (colour ramps, two plasmas,
// spreading dots, cosine bands), regenerated when the demo time changes.
// Depends on: storage (pools, XML), gen/tables
// (CosTable, TextureFormatTable), OpenGL. effect_render is pure; the rest
// needs the GL context current.
#pragma once
#include <cstdint>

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
