// Layers: the "Layer" element and its 256 x 256 RGB pattern image, made by one
// of six deterministic generators (solid colour, sine interference, radial
// gradient, random blobs, bricks, noise). Layers are the source images the
// procedural texture graph reads by handle.
// Depends on: storage (pools, XML), gen/tables
// (GradientTiles, built by tables_init). Generation is pure; no GL here.
// Pixels live from loading until the document's procedural textures are built,
// then layer_release_pixels frees them; the record itself lives until unload.
#pragma once
#include <cstdint>

#include "storage/xml_rules.h"

struct HandlePool;
struct RenderCaps;
struct XmlNode;

constexpr uint32_t LAYER_SIZE = 256;                 // side of every layer image
constexpr uint32_t LAYER_CHANNELS = 3;               // R, G, B
constexpr uint32_t LAYER_BYTES = LAYER_SIZE * LAYER_SIZE * LAYER_CHANNELS;   // 196608
constexpr uint32_t LAYER_PARAM_COUNT = 25;           // children beyond this are ignored
constexpr uint32_t LAYER_NAME_SIZE = 32;

enum LayerType : uint32_t {
    LAYER_SOLID = 0,
    LAYER_SINE = 1,
    LAYER_RADIAL = 2,
    LAYER_BLOBS = 3,
    LAYER_BRICKS = 4,
    LAYER_NOISE = 5,
};
constexpr uint32_t LAYER_TYPE_COUNT = 6;

struct Layer {
    uint32_t type;                      // LayerType; others generate a black image
    char name[LAYER_NAME_SIZE];         // zero-padded, not always terminated
    float params[LAYER_PARAM_COUNT];    // children's texts in order; missing ones are 0
    uint8_t* pixels;                    // LAYER_BYTES, malloc'd; null once released
};

// What the "Layer" handler reads.
inline constexpr XmlRange LAYER_TYPE_RANGE = {
    .low = 0, .high = int32_t(LAYER_TYPE_COUNT) - 1, .label = "Layer type", .kind = "a pattern",
    .beyond = "the layer stays black", .at_value = false};
enum LayerAttribute : uint32_t { LAYER_ATTR_NAME, LAYER_ATTR_TYPE, LAYER_ATTR_COUNT };
inline constexpr XmlValueRule LAYER_ATTRIBUTES[LAYER_ATTR_COUNT] = {
    {.name = "name", .need = XML_NEEDED, .kind = XML_VALUE_TEXT, .size = LAYER_NAME_SIZE, .meaning = "the layer's name",
     .names_record = true},
    {.name = "type", .need = XML_NEEDED, .kind = XML_VALUE_INT, .range = &LAYER_TYPE_RANGE,
     .meaning = "the pattern: 0 solid colour, 1 sine interference, 2 radial gradient, 3 random blobs, 4 bricks, 5 noise"},
};
inline constexpr XmlChildRule LAYER_CHILDREN[] = {
    {.name = nullptr, .element = &XML_NUMBER_CHILD, .max = LAYER_PARAM_COUNT, .take = XML_TAKE_ALL,
     .extra = XML_EXTRA_IGNORED, .noun = "parameter", .meaning = "the pattern's parameters, in order"},
};
inline constexpr XmlElementRule LAYER_RULES = {
    .name = "Layer", .label = "Layer", .attributes = LAYER_ATTRIBUTES, .children = LAYER_CHILDREN,
    .summary = "a 256 x 256 RGB pattern image that procedural textures read", .pool = XML_POOL_LAYER};
static_assert(xml_rows_complete(LAYER_ATTRIBUTES));

// The layers' own random generator: state = state * 1103515245 + 12345 (mod 2^32),
// returns ((state >> 16) & 0x7FFF) / 32768, in [0, 1).
float layer_rand(uint32_t* state);

// Fills layer->pixels (size x size RGB; the player always asks LAYER_SIZE,
// a smaller size reaches the same branches for less work) by type.
// A type outside 0..5 leaves the pixels as they are (black from layer_load).
// Blobs need the GradientTiles of tables_init.
void generate_layer(Layer* layer, uint32_t size);

// "Layer" element handler: adds a Layer to demo->layers, reads "type", "name"
// and the children's texts, allocates the pixels zero-filled and generates
// them. Does nothing when the pool is full or was made for smaller records.
void layer_load(HandlePool* layers, const XmlNode* element);

// layer_load without the generation: the record added and read, its pixels
// allocated zero-filled. Null when nothing was added.
Layer* layer_add(HandlePool* layers, const XmlNode* element);

// Frees the pixel buffer (after the procedural textures are built, or at
// unload). Safe on a zeroed record, a released record and on null.
void layer_release_pixels(Layer* layer);
