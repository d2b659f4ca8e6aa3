// Procedural texture graph: node loading, the operator catalogue, graph
// marking and evaluation, and the upload of output nodes.
// Depends on: storage (pools, XML), gen/layer (Layer pixels),
// gen/texture (upload_mipmaps), gen/tables (TextureFormatTable),
// gen/procedural_warp (the warp operator), OpenGL (platform/gl.h) for output
// nodes only.
// Operators are flat passes over 196608 bytes (or 65536 pixels) with __restrict
// buffers; neighbourhood operators read from rows padded by one wrapped pixel
// on each side so the inner loops need no wrap test. Scratch images are
// per-thread and reused, never allocated per call or per pixel.
#include "gen/procedural.h"
#include "platform/caps.h"
#include "storage/pool.h"
#include "storage/xml.h"

#include "platform/gl.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gen/layer.h"
#include "gen/procedural_warp.h"
#include "gen/texture.h"
#include "platform/gl_release.h"
#include "gen/tables.h"

#include "gen/vector_clones.h"


namespace {

constexpr uint32_t S = PROCEDURAL_SIZE;
constexpr uint32_t ROW_BYTES = S * PROCEDURAL_CHANNELS;             // 768
constexpr uint32_t PADDED_ROW_BYTES = ROW_BYTES + 2 * PROCEDURAL_CHANNELS;   // one wrapped pixel each side
constexpr uint32_t WRAP_MASK = S - 1;
constexpr float INT32_LIMIT = 2147483648.0f;   // 2^31
constexpr float BYTE_MAX = 255.0f;
constexpr uint32_t BLUR_TAPS = 9;
constexpr int32_t EMBOSS_KERNELS = 4;

// Absent inputs and layers read as this image; it is never written.
uint8_t black_image[PROCEDURAL_BYTES];

// trunc, then clamped to 0..255 (NaN gives 0).
inline uint8_t clamp_byte(float v) {
    v = v > 0.0f ? v : 0.0f;
    v = v < BYTE_MAX ? v : BYTE_MAX;
    return static_cast<uint8_t>(static_cast<int32_t>(v));
}

// trunc; values above 255 become 255, the rest keep their low 8 bits.
// Capping in float first gives the same byte (255.x truncates to 255) and
// keeps the conversion in range; NaN gives 255.
inline uint8_t trunc_capped_low8(float v) {
    v = v < BYTE_MAX ? v : BYTE_MAX;
    v = v > -INT32_LIMIT ? v : -INT32_LIMIT;
    return static_cast<uint8_t>(static_cast<int32_t>(v));
}

// trunc of a parameter, saturating at the int32 range; NaN gives 0.
inline int32_t param_int(float v) {
    if (!(v == v)) return 0;
    if (v >= INT32_LIMIT) return INT32_MAX;
    if (v <= -INT32_LIMIT) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// --- per-byte operators -----------------------------------------------------
using Bytes = uint8_t* __restrict;
using CBytes = const uint8_t* __restrict;

TAV_VECTOR_CLONES void op_weighted_add(CBytes a, CBytes x, float pa, float px, Bytes out) {
    for (uint32_t i = 0; i < PROCEDURAL_BYTES; ++i)
        out[i] = clamp_byte(static_cast<float>(x[i]) * px + static_cast<float>(a[i]) * pa);
}

TAV_VECTOR_CLONES void op_product_low8(CBytes a, CBytes x, float p, Bytes out) {
    for (uint32_t i = 0; i < PROCEDURAL_BYTES; ++i)
        out[i] = trunc_capped_low8(static_cast<float>(x[i] * a[i]) * p);
}

TAV_VECTOR_CLONES void op_product_clamped(CBytes a, CBytes x, float p, Bytes out) {
    for (uint32_t i = 0; i < PROCEDURAL_BYTES; ++i)
        out[i] = clamp_byte(static_cast<float>(x[i] * a[i]) * p);
}

// trunc is monotone, so the larger (smaller) of two truncations is the
// truncation of the larger (smaller) value: one conversion per byte.
TAV_VECTOR_CLONES void op_max(CBytes a, CBytes x, float pa, float px, Bytes out) {
    for (uint32_t i = 0; i < PROCEDURAL_BYTES; ++i) {
        const float vx = static_cast<float>(x[i]) * px;
        const float va = static_cast<float>(a[i]) * pa;
        out[i] = trunc_capped_low8(vx > va ? vx : va);
    }
}

TAV_VECTOR_CLONES void op_min(CBytes a, CBytes x, float pa, float px, Bytes out) {
    for (uint32_t i = 0; i < PROCEDURAL_BYTES; ++i) {
        const float va = static_cast<float>(a[i]) * pa;
        const float vx = static_cast<float>(x[i]) * px;
        out[i] = trunc_capped_low8(va < vx ? va : vx);
    }
}

TAV_VECTOR_CLONES void op_invert(CBytes a, Bytes out) {
    for (uint32_t i = 0; i < PROCEDURAL_BYTES; ++i) out[i] = static_cast<uint8_t>(255 - a[i]);
}

TAV_VECTOR_CLONES void op_scale(CBytes a, float p, Bytes out) {
    for (uint32_t i = 0; i < PROCEDURAL_BYTES; ++i) out[i] = trunc_capped_low8(static_cast<float>(a[i]) * p);
}

// --- neighbourhood operators --------------------------------------------------
uint32_t wrap_param(float v) { return static_cast<uint32_t>(param_int(v)) & WRAP_MASK; }

void op_offset(CBytes a, float p0, float p1, Bytes out) {
    const uint32_t e = wrap_param(p0);
    const uint32_t d = wrap_param(p1) * PROCEDURAL_CHANNELS;
    for (uint32_t y = 0; y < S; ++y) {
        const uint8_t* src = a + ((y + e) & WRAP_MASK) * ROW_BYTES;
        uint8_t* dst = out + y * ROW_BYTES;
        std::memcpy(dst, src + d, ROW_BYTES - d);
        std::memcpy(dst + (ROW_BYTES - d), src, d);
    }
}

// Copies row y of `a` into `dst` with the last pixel before it and the first after it.
inline void pad_row(const uint8_t* a, uint32_t y, uint8_t* dst) {
    const uint8_t* src = a + y * ROW_BYTES;
    std::memcpy(dst, src + ROW_BYTES - PROCEDURAL_CHANNELS, PROCEDURAL_CHANNELS);
    std::memcpy(dst + PROCEDURAL_CHANNELS, src, ROW_BYTES);
    std::memcpy(dst + PROCEDURAL_CHANNELS + ROW_BYTES, src, PROCEDURAL_CHANNELS);
}

// The blur factor is 0.111111111, a little below 1/9, so trunc(sum * factor)
// is floor(sum / 9) except on exact multiples of 9, which drop by one (9 x 255
// blurs to 254): that is (sum - 1) / 9 in integers, for every sum 1..2295.
inline uint8_t blur_of_sum(uint32_t sum) { return static_cast<uint8_t>(sum ? (sum - 1) / BLUR_TAPS : 0); }

// Column sums over three rows first, then three neighbouring column sums.
TAV_VECTOR_CLONES void op_blur(CBytes a, Bytes out) {
    std::array<uint16_t, PADDED_ROW_BYTES> sums;
    for (uint32_t y = 0; y < S; ++y) {
        const uint8_t* up = a + ((y - 1) & WRAP_MASK) * ROW_BYTES;
        const uint8_t* mid = a + y * ROW_BYTES;
        const uint8_t* down = a + ((y + 1) & WRAP_MASK) * ROW_BYTES;
        uint16_t* inner = sums.data() + PROCEDURAL_CHANNELS;
        for (uint32_t i = 0; i < ROW_BYTES; ++i)
            inner[i] = static_cast<uint16_t>(up[i] + mid[i] + down[i]);
        for (uint32_t c = 0; c < PROCEDURAL_CHANNELS; ++c) {
            sums[c] = inner[ROW_BYTES - PROCEDURAL_CHANNELS + c];
            inner[ROW_BYTES + c] = inner[c];
        }
        uint8_t* dst = out + y * ROW_BYTES;
        const uint16_t* s = sums.data();
        for (uint32_t i = 0; i < ROW_BYTES; ++i)
            dst[i] = blur_of_sum(s[i] + s[i + PROCEDURAL_CHANNELS] + s[i + 2 * PROCEDURAL_CHANNELS]);
    }
}

// Kernels by k = 1..4: rows top to bottom, columns left to right.
constexpr int32_t EMBOSS_KERNEL[EMBOSS_KERNELS][3][3] = {
    {{-2, -1, 0}, {-1, 1, 1}, {0, 1, 2}},
    {{0, -1, -2}, {1, 1, -1}, {2, 1, 0}},
    {{2, 1, 0}, {1, 1, -1}, {0, -1, -2}},
    {{0, 1, 2}, {-1, 1, 1}, {-2, -1, 0}},
};

template <int K>
__attribute__((always_inline)) inline void emboss_rows(CBytes a, Bytes out) {
    constexpr auto& w = EMBOSS_KERNEL[K];
    constexpr uint32_t C = PROCEDURAL_CHANNELS;
    std::array<std::array<uint8_t, PADDED_ROW_BYTES>, 3> rows;
    for (uint32_t y = 0; y < S; ++y) {
        pad_row(a, (y - 1) & WRAP_MASK, rows[0].data());
        pad_row(a, y, rows[1].data());
        pad_row(a, (y + 1) & WRAP_MASK, rows[2].data());
        const uint8_t* t = rows[0].data();
        const uint8_t* m = rows[1].data();
        const uint8_t* b = rows[2].data();
        uint8_t* dst = out + y * ROW_BYTES;
        for (uint32_t i = 0; i < ROW_BYTES; ++i) {
            int32_t s = w[0][0] * t[i] + w[0][1] * t[i + C] + w[0][2] * t[i + 2 * C] +
                        w[1][0] * m[i] + w[1][1] * m[i + C] + w[1][2] * m[i + 2 * C] +
                        w[2][0] * b[i] + w[2][1] * b[i + C] + w[2][2] * b[i + 2 * C];
            s = s > 0 ? s : 0;
            dst[i] = static_cast<uint8_t>(s < 255 ? s : 255);
        }
    }
}

TAV_VECTOR_CLONES void op_emboss(CBytes a, float p0, Bytes out) {
    int32_t k = param_int(p0);
    k = k < 1 ? 1 : (k > EMBOSS_KERNELS ? EMBOSS_KERNELS : k);
    switch (k) {
        case 1: emboss_rows<0>(a, out); break;
        case 2: emboss_rows<1>(a, out); break;
        case 3: emboss_rows<2>(a, out); break;
        default: emboss_rows<3>(a, out); break;
    }
}

void op_warp(CBytes a, const float* p, Bytes out) {
    procedural_warp(a, p[0], p[1], param_int(p[2]), param_int(p[3]), out);
}

void operator_dispatch(uint8_t type, const float* p, CBytes a, CBytes b, CBytes l, Bytes out) {
    switch (type) {
        case OP_LAYER_ADD: op_weighted_add(a, l, p[0], p[1], out); break;
        case OP_LAYER_MULTIPLY: op_product_low8(a, l, p[0], out); break;
        case OP_LAYER_MAX: op_max(a, l, p[0], p[1], out); break;
        case OP_LAYER_MIN: op_min(a, l, p[0], p[1], out); break;
        case OP_INVERT: op_invert(a, out); break;
        case OP_SCALE: op_scale(a, p[0], out); break;
        case OP_OFFSET: op_offset(a, p[0], p[1], out); break;
        case OP_WARP: op_warp(a, p, out); break;
        case OP_BLUR: op_blur(a, out); break;
        case OP_EMBOSS: op_emboss(a, p[0], out); break;
        case OP_ADD: op_weighted_add(a, b, p[0], p[1], out); break;
        case OP_MULTIPLY: op_product_clamped(a, b, p[0], out); break;
        case OP_MAX: op_max(a, b, p[0], p[1], out); break;
        case OP_MIN: op_min(a, b, p[0], p[1], out); break;
        case OP_OUTPUT: std::memcpy(out, a, PROCEDURAL_BYTES); break;
        default: break;
    }
}

bool is_catalogued(uint8_t type) {
    return (type >= OP_LAYER_ADD && type <= OP_LAYER_MIN) || (type >= OP_INVERT && type <= OP_MIN) ||
           type == OP_OUTPUT;
}

// --- graph helpers --------------------------------------------------------------
ProceduralTexture* node_at(const HandlePool* nodes, uint32_t handle) {
    return nodes ? pool_get<ProceduralTexture>(nodes, handle) : nullptr;
}

// An input that is 0 or names no node is absent and never holds a node back.
bool input_ready(const HandlePool* nodes, uint32_t handle) {
    const ProceduralTexture* in = handle ? node_at(nodes, handle) : nullptr;
    return !in || in->state == PT_DONE;
}

const uint8_t* input_image(const HandlePool* nodes, uint32_t handle) {
    const ProceduralTexture* in = handle ? node_at(nodes, handle) : nullptr;
    return in && in->pixels ? in->pixels : black_image;
}

uint32_t internal_format_of(uint8_t code) {
    return texture_format_table[code < TEXTURE_FORMAT_COUNT ? code : 0];
}

void output_upload(const ProceduralTexture* node) {
    if (node->texture == 0) return;   // no GL texture to fill
    const uint32_t format = internal_format_of(node->texture_format);
    glBindTexture(GL_TEXTURE_2D, node->texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    texture_image_2d(GL_TEXTURE_2D, 0, format, S, S, PROCEDURAL_CHANNELS, node->pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (node->texture_filter == PROCEDURAL_FILTER_MIPMAP)
        upload_mipmaps(S, S, node->pixels, PROCEDURAL_CHANNELS, format);
}

// Computes one node's image from its inputs and marks it done.
void node_compute(HandlePool* nodes, HandlePool* layers, ProceduralTexture* node) {
    if (!node->pixels) node->pixels = static_cast<uint8_t*>(std::calloc(PROCEDURAL_BYTES, 1));
    const uint8_t* a = input_image(nodes, node->input_a);
    const uint8_t* b = input_image(nodes, node->input_b);
    const uint8_t* l = black_image;
    if (node->type < PROCEDURAL_FIRST_IMAGE_OP && layers) {
        const Layer* layer = pool_get<Layer>(layers, node->layer);
        if (layer && layer->pixels) l = layer->pixels;
    }
    procedural_operator_apply(node->type, node->params, a, b, l, node->pixels);
    node->state = PT_DONE;
    if (node->type == OP_OUTPUT) output_upload(node);
}

bool name_is(const XmlNode* node, const char* name) {
    return node->name && std::strcmp(node->name, name) == 0;
}

uint32_t text_handle(const XmlNode* node) { return static_cast<uint32_t>(xml_text_int(node)); }

void apply_output_filter(uint8_t code) {
    const GLint mag = code == PROCEDURAL_FILTER_NEAREST ? GL_NEAREST : GL_LINEAR;
    const GLint min = code == PROCEDURAL_FILTER_NEAREST ? GL_NEAREST
                      : code == PROCEDURAL_FILTER_LINEAR ? GL_LINEAR
                                                         : GL_LINEAR_MIPMAP_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
}

}  // namespace

void procedural_operator_apply(uint8_t type, const float params[PROCEDURAL_PARAM_COUNT], const uint8_t* a,
                               const uint8_t* b, const uint8_t* l, uint8_t* out) {
    if (!is_catalogued(type)) return;
    if (out == a || out == b || out == l) {
        // Kernels assume distinct buffers: compute aside, then copy.
        static thread_local std::vector<uint8_t> scratch(PROCEDURAL_BYTES);
        operator_dispatch(type, params, a, b, l, scratch.data());
        std::memcpy(out, scratch.data(), PROCEDURAL_BYTES);
        return;
    }
    operator_dispatch(type, params, a, b, l, out);
}

void procedural_texture_load(HandlePool* procedural_textures, const XmlNode* element, FILE* package,
                             const RenderCaps* caps) {
    (void)package;
    (void)caps;
    if (!procedural_textures || !element) return;
    HandlePool* pool = procedural_textures;
    if (!pool || pool->record_size < sizeof(ProceduralTexture)) return;
    const uint16_t handle = pool_add(pool);
    if (handle == 0) return;   // pool full: the element is dropped
    ProceduralTexture* node = pool_get<ProceduralTexture>(pool, handle);
    std::memset(node, 0, sizeof(ProceduralTexture));

    const auto& a = PROCEDURAL_ATTRIBUTES;
    node->type = static_cast<uint8_t>(xml_attr_int(element, a[PROCEDURAL_ATTR_TYPE].name));
    if (const char* name = xml_attribute(element, a[PROCEDURAL_ATTR_NAME].name))
        std::memcpy(node->name, name, strnlen(name, PROCEDURAL_NAME_SIZE));
    // Only the types that combine with a Layer read one.
    if (!xml_case_number(*a[PROCEDURAL_ATTR_LAYER_ID].cases, node->type).unused)
        node->layer = static_cast<uint32_t>(xml_attr_int(element, a[PROCEDURAL_ATTR_LAYER_ID].name));
    node->texture_format = static_cast<uint8_t>(xml_attr_int(element, a[PROCEDURAL_ATTR_TEXTURE_FORMAT].name));
    node->texture_filter = static_cast<uint8_t>(xml_attr_int(element, a[PROCEDURAL_ATTR_TEXTURE_FILTER].name));
    node->xpos = xml_attr_int(element, a[PROCEDURAL_ATTR_XPOS].name);
    node->ypos = xml_attr_int(element, a[PROCEDURAL_ATTR_YPOS].name);
    node->state = PT_PENDING;

    const XmlNode* child = element->first_child;
    if (child) {
        node->input_a = text_handle(child);
        child = child->next;
    }
    // An output node reads its first child only.
    if (!xml_case_number(*PROCEDURAL_CHILDREN[PROCEDURAL_CHILD_INPUT_B].when, node->type).unused) {
        if (child && name_is(child, PROCEDURAL_CHILDREN[PROCEDURAL_CHILD_INPUT_B].name)) {
            node->input_b = text_handle(child);
            child = child->next;
        }
        for (; child && name_is(child, PROCEDURAL_CHILDREN[PROCEDURAL_CHILD_OUTPUTS].name); child = child->next)
            if (node->output_count < PROCEDURAL_MAX_OUTPUTS) node->outputs[node->output_count++] = text_handle(child);
        for (uint32_t i = 0; child && i < PROCEDURAL_PARAM_COUNT; child = child->next)
            node->params[i++] = xml_text_float(child);
    }
    if (node->type != OP_OUTPUT) return;

    GLuint texture = 0;
    glGenTextures(1, &texture);
    node->texture = texture;
    glBindTexture(GL_TEXTURE_2D, texture);
    texture_image_2d(GL_TEXTURE_2D, 0, internal_format_of(node->texture_format), S, S, PROCEDURAL_CHANNELS, nullptr);
    apply_output_filter(node->texture_filter);
}

void mark_waiting(HandlePool* nodes, uint32_t node) {
    ProceduralTexture* start = node_at(nodes, node);
    if (!start) return;
    // Explicit stack: each node is pushed once, when it turns waiting, so
    // the walk is bounded by the pool size even through a cycle.
    std::vector<ProceduralTexture*> stack{start};
    while (!stack.empty()) {
        ProceduralTexture* n = stack.back();
        stack.pop_back();
        for (uint32_t i = 0; i < n->output_count; ++i) {
            ProceduralTexture* x = node_at(nodes, n->outputs[i]);
            if (x && x->state != PT_WAITING) {
                x->state = PT_WAITING;
                stack.push_back(x);
            }
        }
    }
}

void procedural_node_evaluate(HandlePool* nodes, HandlePool* layers, uint32_t size, uint32_t node) {
    (void)size;   // images are always PROCEDURAL_SIZE square
    ProceduralTexture* first = node_at(nodes, node);
    if (!first) return;
    node_compute(nodes, layers, first);
    // Depth-first through `outputs`, in list order, as a recursive walk would
    // go; a consumer that is already done is not computed again, which ends
    // any cycle and keeps the work to one computation per node.
    struct Frame {
        ProceduralTexture* node;
        uint32_t next;
    };
    std::vector<Frame> stack{{first, 0}};
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next >= f.node->output_count) {
            stack.pop_back();
            continue;
        }
        ProceduralTexture* x = node_at(nodes, f.node->outputs[f.next++]);
        if (!x || x->state == PT_DONE) continue;
        if (!input_ready(nodes, x->input_a) || !input_ready(nodes, x->input_b)) continue;
        x->state = PT_PENDING;
        node_compute(nodes, layers, x);
        stack.push_back({x, 0});
    }
}

void procedural_graph_generate(HandlePool* procedural_textures, HandlePool* layers, uint32_t size) {
    HandlePool* nodes = procedural_textures;
    if (!nodes) return;
    const uint32_t count = nodes->count;
    for (uint32_t h = 1; h <= count; ++h) {
        const ProceduralTexture* n = node_at(nodes, h);
        if (n && n->state == PT_PENDING) mark_waiting(nodes, h);
    }
    for (bool found = true; found;) {
        found = false;
        for (uint32_t h = 1; h <= count; ++h) {
            const ProceduralTexture* n = node_at(nodes, h);
            if (n && n->state == PT_PENDING) {
                found = true;
                procedural_node_evaluate(nodes, layers, size, h);
            }
        }
    }
}

void procedural_texture_release_pixels(ProceduralTexture* node) {
    if (!node) return;
    std::free(node->pixels);
    node->pixels = nullptr;
}

void procedural_texture_release(ProceduralTexture* node) {
    if (!node) return;
    if (node->type == OP_OUTPUT) gl_release_texture(&node->texture);
    procedural_texture_release_pixels(node);
}
