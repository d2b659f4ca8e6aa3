// The procedural texture graph: "ProceduralTexture" elements are nodes with an
// operator, up to two input nodes, an optional Layer, nine parameters and the
// list of nodes that consume their image. The whole graph of a document is
// evaluated once after loading; output nodes (OP_OUTPUT) own a GL texture.
// Depends on: storage (pools, XML), gen/layer (Layer pixels),
// gen/texture (upload_mipmaps), gen/tables (CosTable,
// TextureFormatTable), OpenGL for loading and uploading output nodes only.
// The operators are pure functions on 256 x 256 RGB byte images.
// Node pixels exist from evaluation until the document loader releases them;
// only the output textures stay, until demo unload.
#pragma once
#include <cstdint>
#include <cstdio>

#include "storage/xml_rules.h"

struct HandlePool;
struct RenderCaps;
struct XmlNode;

constexpr uint32_t PROCEDURAL_SIZE = 256;
constexpr uint32_t PROCEDURAL_CHANNELS = 3;
constexpr uint32_t PROCEDURAL_BYTES = PROCEDURAL_SIZE * PROCEDURAL_SIZE * PROCEDURAL_CHANNELS;
constexpr uint32_t PROCEDURAL_NAME_SIZE = 34;
constexpr uint32_t PROCEDURAL_PARAM_COUNT = 9;     // further parameter children are ignored
constexpr uint32_t PROCEDURAL_MAX_OUTPUTS = 255;   // further "output" children are ignored

enum ProceduralState : uint8_t {
    PT_DONE = 0,
    PT_PENDING = 1,
    PT_WAITING = 2,
};

enum ProceduralOp : uint8_t {
    OP_LAYER_ADD = 101,
    OP_LAYER_MULTIPLY = 102,
    OP_LAYER_MAX = 103,
    OP_LAYER_MIN = 104,
    OP_INVERT = 201,
    OP_SCALE = 202,
    OP_OFFSET = 203,
    OP_WARP = 204,
    OP_BLUR = 205,
    OP_EMBOSS = 206,
    OP_ADD = 207,
    OP_MULTIPLY = 208,
    OP_MAX = 209,
    OP_MIN = 210,
    OP_OUTPUT = 255,
};
// Types below this read a Layer ("layer_id").
constexpr uint8_t PROCEDURAL_FIRST_IMAGE_OP = 201;

// Texture filter codes of output nodes.
constexpr uint8_t PROCEDURAL_FILTER_NEAREST = 0;
constexpr uint8_t PROCEDURAL_FILTER_LINEAR = 1;
constexpr uint8_t PROCEDURAL_FILTER_MIPMAP = 2;   // the only code that uploads mip levels

// What the "ProceduralTexture" handler reads. A type below 201 reads a
// Layer; an output node (type 255) reads only its first child.
inline constexpr XmlElementRule PROCEDURAL_NODE_CHILD = {
    .name = nullptr, .label = "node",
    .text = {.need = XML_OPTIONAL, .kind = XML_VALUE_INT, .handle = XML_POOL_PROCEDURAL_TEXTURE,
             .meaning = "a node handle (0: none)"},
    .summary = "a node of the graph, by handle"};
enum ProceduralAttribute : uint32_t {
    PROCEDURAL_ATTR_NAME,
    PROCEDURAL_ATTR_TYPE,
    PROCEDURAL_ATTR_TEXTURE_FORMAT,
    PROCEDURAL_ATTR_TEXTURE_FILTER,
    PROCEDURAL_ATTR_XPOS,
    PROCEDURAL_ATTR_YPOS,
    PROCEDURAL_ATTR_LAYER_ID,
    PROCEDURAL_ATTR_COUNT
};
inline constexpr XmlCase PROCEDURAL_LAYER_CASES[] = {
    {.low = 0, .high = PROCEDURAL_FIRST_IMAGE_OP - 1, .handle = XML_POOL_LAYER},
};
inline constexpr XmlCases PROCEDURAL_LAYER_BY_TYPE = {
    .by = PROCEDURAL_ATTR_TYPE, .cases = PROCEDURAL_LAYER_CASES, .otherwise = {.unused = true}};
inline constexpr XmlValueRule PROCEDURAL_ATTRIBUTES[PROCEDURAL_ATTR_COUNT] = {
    {.name = "name", .need = XML_NEEDED, .kind = XML_VALUE_TEXT, .size = PROCEDURAL_NAME_SIZE, .meaning = "the node's name",
     .names_record = true},
    {.name = "type", .need = XML_NEEDED, .kind = XML_VALUE_INT, .bits = 8,
     .meaning = "the operator: 101..104 with a Layer, 201..210 on images, 255 output (a texture)"},
    {.name = "texture_format", .need = XML_NEEDED, .kind = XML_VALUE_INT, .bits = 8,
     .meaning = "an output's texture format: 0 RGB, 1 RGBA, 2 luminance, 3 luminance-alpha, 4..7 the same compressed"},
    {.name = "texture_filter", .need = XML_NEEDED, .kind = XML_VALUE_INT, .bits = 8,
     .meaning = "an output's filter: 0 nearest, 1 linear, 2 linear with mipmaps"},
    {.name = "xpos", .need = XML_NEEDED, .kind = XML_VALUE_INT, .meaning = "kept, not used"},
    {.name = "ypos", .need = XML_NEEDED, .kind = XML_VALUE_INT, .meaning = "kept, not used"},
    {.name = "layer_id", .need = XML_NEEDED_WHEN, .kind = XML_VALUE_INT,
     .meaning = "the Layer a type below 201 reads (other types do not read it)", .cases = &PROCEDURAL_LAYER_BY_TYPE},
};
inline constexpr XmlCase PROCEDURAL_OUTPUT_CASES[] = {
    {.low = OP_OUTPUT, .high = OP_OUTPUT, .unused = true, .label = "an output node"},
};
inline constexpr XmlCases PROCEDURAL_PAST_INPUT_A = {
    .by = PROCEDURAL_ATTR_TYPE, .cases = PROCEDURAL_OUTPUT_CASES, .otherwise = {}};
enum ProceduralChild : uint32_t {
    PROCEDURAL_CHILD_INPUT_A,
    PROCEDURAL_CHILD_INPUT_B,
    PROCEDURAL_CHILD_OUTPUTS,
    PROCEDURAL_CHILD_PARAMETERS,
    PROCEDURAL_CHILD_COUNT
};
inline constexpr XmlChildRule PROCEDURAL_CHILDREN[PROCEDURAL_CHILD_COUNT] = {
    {.name = nullptr, .element = &PROCEDURAL_NODE_CHILD, .max = 1, .take = XML_TAKE_UP_TO_MAX,
     .noun = "input", .meaning = "input A (the first child, any name)"},
    {.name = "input", .element = &PROCEDURAL_NODE_CHILD, .max = 1, .take = XML_TAKE_UP_TO_MAX,
     .noun = "input", .meaning = "input B (an output node, type 255, reads only its first child)",
     .when = &PROCEDURAL_PAST_INPUT_A},
    {.name = "output", .element = &PROCEDURAL_NODE_CHILD, .max = PROCEDURAL_MAX_OUTPUTS, .take = XML_TAKE_ALL,
     .extra = XML_EXTRA_IGNORED, .noun = "output",
     .meaning = "a node that reads this one's image: a node runs once every node listing it has run",
     .when = &PROCEDURAL_PAST_INPUT_A},
    {.name = nullptr, .element = &XML_NUMBER_CHILD, .max = PROCEDURAL_PARAM_COUNT, .take = XML_TAKE_ALL,
     .extra = XML_EXTRA_IGNORED, .noun = "parameter", .meaning = "the operator's parameters p0.., in order",
     .when = &PROCEDURAL_PAST_INPUT_A},
};
inline constexpr XmlElementRule PROCEDURAL_TEXTURE_RULES = {
    .name = "ProceduralTexture", .label = "ProceduralTexture", .attributes = PROCEDURAL_ATTRIBUTES,
    .children = PROCEDURAL_CHILDREN,
    .summary = "a node of the texture graph: an operator on up to two nodes and a Layer",
    .pool = XML_POOL_PROCEDURAL_TEXTURE};
static_assert(xml_rows_complete(PROCEDURAL_ATTRIBUTES) && xml_rows_complete(PROCEDURAL_CHILDREN));

struct ProceduralTexture {
    uint8_t type;                                  // ProceduralOp; others leave the image black
    char name[PROCEDURAL_NAME_SIZE];               // zero-padded, not always terminated
    uint32_t layer;                                // Layer handle (types below 201), else 0
    float params[PROCEDURAL_PARAM_COUNT];          // missing ones are 0
    uint32_t input_a;                              // node handle, 0 = none
    uint32_t input_b;
    uint8_t output_count;
    uint32_t outputs[PROCEDURAL_MAX_OUTPUTS];      // consumers of this node's image
    uint8_t* pixels;                               // PROCEDURAL_BYTES, malloc'd; null until evaluated
    uint32_t texture;                              // GL texture name, OP_OUTPUT only
    uint8_t texture_format;                        // TextureFormatTable index as read
    uint8_t texture_filter;
    uint8_t state;                                 // ProceduralState
    int32_t xpos;                                  // stored only
    int32_t ypos;
};

// --- pure operators ---------------------------------------------------------
// Computes `out` from the images a, b (inputs) and l (layer), each
// PROCEDURAL_BYTES long and never null (absent images are black), by the
// operator `type` with parameters params[0..8]. A type not in the catalogue
// leaves `out` unchanged; OP_OUTPUT copies a. `out` may be the same buffer as
// a, b or l.
void procedural_operator_apply(uint8_t type, const float params[PROCEDURAL_PARAM_COUNT], const uint8_t* a,
                               const uint8_t* b, const uint8_t* l, uint8_t* out);

// --- graph ------------------------------------------------------------------
// "ProceduralTexture" element handler. Output nodes create their empty GL
// texture here, so the GL context must be current for them.
void procedural_texture_load(HandlePool* procedural_textures, const XmlNode* element, FILE* package, const RenderCaps* caps);

// Sets every node reachable from `node` through `outputs` to PT_WAITING.
// Nodes already waiting are not walked again, so a cycle ends the walk.
void mark_waiting(HandlePool* nodes, uint32_t node);

// Computes node `node` (a handle in `nodes`), marks it done and evaluates the
// consumers in its `outputs` whose inputs are all done. Output nodes with a
// texture are uploaded (GL context current).
void procedural_node_evaluate(HandlePool* nodes, HandlePool* layers, uint32_t size, uint32_t node);

// Evaluates the whole graph of a document; `size` is the image side, always
// PROCEDURAL_SIZE (other values are treated as PROCEDURAL_SIZE).
void procedural_graph_generate(HandlePool* procedural_textures, HandlePool* layers, uint32_t size);

// Frees the node's pixel buffer (the document loader does this after generation).
void procedural_texture_release_pixels(ProceduralTexture* node);
// Demo unload: deletes the GL texture of an output node and frees the pixels.
// Safe on a zeroed or half-built record and on null.
void procedural_texture_release(ProceduralTexture* node);
