// Layer generators and the "Layer" element handler.
// Depends on: storage (pools, XML), gen/tables (GradientTiles).
// Every generator is one pass over the image with no allocation: colour bytes
// are looked up from small per-call tables where a value repeats (sine rows,
// tile values), and per-pixel arithmetic is kept in flat loops the compiler
// can vectorise. Each colour byte is a value truncated toward zero and stored
// as its low 8 bits.
#include "gen/layer.h"
#include "platform/caps.h"
#include "storage/xml.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gen/tables.h"
#include "storage/pool.h"

#include "gen/vector_clones.h"

namespace {

constexpr float LAYER_BYTE_MAX = 255.0f;
constexpr uint32_t LAYER_RAND_MUL = 1103515245u;
constexpr uint32_t LAYER_RAND_ADD = 12345u;
constexpr uint32_t LAYER_RAND_MASK = 0x7FFF;
constexpr float LAYER_RAND_SCALE = 1.0f / 32768.0f;   // exact: a power of two
constexpr float INT32_LIMIT = 2147483648.0f;          // 2^31
constexpr double TWO_PI = 6.283185307179586476925286766559;
constexpr double SINE_AMPLITUDE = 63.5;
constexpr double SINE_OFFSET = 127.0;
constexpr int32_t RADIAL_INNER_MAX = 127;
constexpr float RADIAL_CROSSOVER = 127.0f;
constexpr uint32_t BLOB_EXPONENT_MIN = 1;
constexpr uint32_t BLOB_EXPONENT_MAX = 7;
constexpr uint32_t BLOB_LATTICE_MAX = (LAYER_SIZE / 2 + 1) * (LAYER_SIZE / 2 + 1);
constexpr uint32_t BLOB_CASES = 16;
constexpr uint32_t BRICK_COUNT_MAX = LAYER_SIZE;   // more than one per pixel is pointless
constexpr uint32_t NOISE_LANES = 16;               // independent generator lanes per block

using Rgb = std::array<uint8_t, LAYER_CHANNELS>;

// Truncation toward zero, low 8 bits. Values of 2^31 and beyond (and NaN) give 0:
// such floats are multiples of 256, so their low 8 bits are 0 anyway.
inline uint8_t low8(float v) {
    float s = std::fabs(v) < INT32_LIMIT ? v : 0.0f;
    return static_cast<uint8_t>(static_cast<int32_t>(s));
}

// Truncation toward zero of a parameter into an integer, saturating at the
// int32 range; NaN gives 0.
inline int32_t param_int(float v) {
    if (!(v == v)) return 0;
    if (v >= INT32_LIMIT) return INT32_MAX;
    if (v <= -INT32_LIMIT) return INT32_MIN;
    return static_cast<int32_t>(v);
}

inline Rgb colour_of(float r, float g, float b) { return {low8(r), low8(g), low8(b)}; }

void fill_solid(uint8_t* out, size_t pixels, Rgb c) {
    for (size_t i = 0; i < pixels; ++i) {
        out[i * 3 + 0] = c[0];
        out[i * 3 + 1] = c[1];
        out[i * 3 + 2] = c[2];
    }
}

// --- type 0: solid colour -------------------------------------------------
// One row is painted, the others are copies of it.
void generate_solid(const float* p, uint8_t* out, uint32_t s) {
    fill_solid(out, s, colour_of(p[0] * LAYER_BYTE_MAX, p[1] * LAYER_BYTE_MAX, p[2] * LAYER_BYTE_MAX));
    const size_t stride = size_t{s} * LAYER_CHANNELS;
    for (uint32_t y = 1; y < s; ++y) std::memcpy(out + y * stride, out, stride);
}

// --- type 1: sine interference --------------------------------------------
// sin(x*ax) depends on the column only and sin(y*ay) on the row only, so both
// are computed once per column / row; a pixel is then a sum, a truncation and
// a colour lookup by v (0..254).
void generate_sine(const float* p, uint8_t* out, uint32_t s) {
    const float step = static_cast<float>(TWO_PI / s);
    const float ax = p[3] * step;
    const float ay = step * p[4];
    std::array<double, LAYER_SIZE> col_sine;
    for (uint32_t x = 0; x < s; ++x) col_sine[x] = std::sin(static_cast<double>(static_cast<float>(x) * ax));
    constexpr uint32_t V_COUNT = 256;
    std::array<Rgb, V_COUNT> lut;
    for (uint32_t v = 0; v < V_COUNT; ++v) {
        float fv = static_cast<float>(v);
        lut[v] = colour_of(fv * p[0], fv * p[1], fv * p[2]);
    }
    std::array<uint8_t, LAYER_SIZE> row_v;
    for (uint32_t y = 0; y < s; ++y) {
        const double row_sine = std::sin(static_cast<double>(static_cast<float>(y) * ay));
        for (uint32_t x = 0; x < s; ++x) {
            double d = (col_sine[x] + row_sine) * SINE_AMPLITUDE + SINE_OFFSET;
            d = d >= 0.0 ? d : 0.0;   // NaN (an infinite frequency) reads as 0
            row_v[x] = static_cast<uint8_t>(static_cast<int32_t>(d));
        }
        uint8_t* row = out + size_t{y} * s * LAYER_CHANNELS;
        for (uint32_t x = 0; x < s; ++x) {
            const Rgb& c = lut[row_v[x]];
            row[x * 3 + 0] = c[0];
            row[x * 3 + 1] = c[1];
            row[x * 3 + 2] = c[2];
        }
    }
}

// --- type 2: radial gradient ----------------------------------------------
// A pixel depends only on (w - x)^2 and (w - y)^2, so the quarter up to the
// centre row and column is computed and the rest mirrored: column x equals
// column 2w - x and row y equals row 2w - y.
void generate_radial(const float* p, uint8_t* out, uint32_t s) {
    const uint32_t w = s / 2;
    const uint32_t last = w < s - 1 ? w : s - 1;   // last computed row and column
    int32_t b = param_int(p[7]);
    b = b < 0 ? 0 : (b > RADIAL_INNER_MAX ? RADIAL_INNER_MAX : b);
    const double a = p[6];
    const float span = static_cast<float>(static_cast<int32_t>(w) - b);
    const float wf = static_cast<float>(w);
    const size_t stride = size_t{s} * LAYER_CHANNELS;
    std::array<float, LAYER_SIZE> tw, uw;
    for (uint32_t y = 0; y <= last; ++y) {
        const int32_t dy = static_cast<int32_t>(w) - static_cast<int32_t>(y);
        for (uint32_t x = 0; x <= last; ++x) {
            const int32_t dx = static_cast<int32_t>(w) - static_cast<int32_t>(x);
            const float f = static_cast<float>(a * std::sqrt(static_cast<double>(dy * dy + dx * dx)) - b);
            float t = (f > 0.0f ? f : 0.0f) / span * wf;
            const bool inner = t <= RADIAL_CROSSOVER;
            t = inner ? t * 2.0f : LAYER_BYTE_MAX;
            tw[x] = t;
            uw[x] = inner ? LAYER_BYTE_MAX - t : 0.0f;
        }
        uint8_t* row = out + y * stride;
        for (uint32_t x = 0; x <= last; ++x) {
            row[x * 3 + 0] = low8(tw[x] * p[3] + uw[x] * p[0]);
            row[x * 3 + 1] = low8(tw[x] * p[4] + uw[x] * p[1]);
            row[x * 3 + 2] = low8(tw[x] * p[5] + uw[x] * p[2]);
        }
        for (uint32_t x = last + 1; x < s; ++x) std::memcpy(row + x * 3, row + (2 * w - x) * 3, LAYER_CHANNELS);
    }
    for (uint32_t y = last + 1; y < s; ++y) std::memcpy(out + y * stride, out + (2 * w - y) * stride, stride);
}

// --- type 3: random blobs -------------------------------------------------
// How a cell case reads its tile: shape, and index = base + ty*row_step + tx*col_step
// expressed in units of (n - 1) for base and n for strides (see blob_view).
struct BlobCase {
    int8_t shape;    // -1: black, -2: full colour
    bool mirror_x;
    bool mirror_y;
    bool swap;       // read row and column exchanged
};

constexpr BlobCase BLOB_CASE_TABLE[BLOB_CASES] = {
    {-1, false, false, false},  // 0: none
    {0, true, true, false},     // 1: BR
    {0, false, true, false},    // 2: BL
    {1, false, false, false},   // 3: BL, BR
    {0, true, false, false},    // 4: TR
    {1, false, false, true},    // 5: TR, BR (grows with tx)
    {2, false, false, false},   // 6: TR, BL
    {3, false, false, false},   // 7: TR, BL, BR
    {0, false, false, false},   // 8: TL
    {2, true, false, false},    // 9: TL, BR
    {1, true, false, true},     // 10: TL, BL (grows as tx falls)
    {3, true, false, false},    // 11: TL, BL, BR
    {1, false, true, false},    // 12: TL, TR
    {3, false, true, false},    // 13: TL, TR, BR
    {3, true, true, false},     // 14: TL, TR, BL
    {-2, false, false, false},  // 15: all
};

struct TileView {
    int32_t base;
    int32_t row_step;   // per ty
    int32_t col_step;   // per tx
};

// Tile index of (ty, tx) = base + ty*row_step + tx*col_step.
TileView blob_view(const BlobCase& c, int32_t n) {
    const int32_t last = n - 1;
    if (c.swap) {
        // Tile row comes from tx (mirrored: n-1-tx), tile column from ty.
        return c.mirror_x ? TileView{last * n, 1, -n} : TileView{0, 1, n};
    }
    TileView v{0, n, 1};
    if (c.mirror_y) { v.base += last * n; v.row_step = -n; }
    if (c.mirror_x) { v.base += last; v.col_step = -1; }
    return v;
}

void generate_blobs(const float* p, uint8_t* out, uint32_t s) {
    const float kr = std::rint(p[3]);
    const uint32_t k = !(kr >= static_cast<float>(BLOB_EXPONENT_MIN)) ? BLOB_EXPONENT_MIN
                       : (kr >= static_cast<float>(BLOB_EXPONENT_MAX)) ? BLOB_EXPONENT_MAX
                                                                        : static_cast<uint32_t>(kr);
    const uint32_t n = 1u << k;
    const uint32_t m = s / n;
    if (m == 0 || !gradient_tiles) return;
    const uint32_t side = m + 1;

    float density = p[5];
    density = density > 0.0f ? (density < 1.0f ? density : 1.0f) : 0.0f;
    const float bias = 2.0f * density - 1.0f;
    uint32_t state = static_cast<uint32_t>(static_cast<int64_t>(std::fabs(p[4]) < 9.2e18f ? p[4] : 0.0f));

    std::array<uint8_t, BLOB_LATTICE_MAX> lattice;
    for (uint32_t i = 0; i < side * side; ++i) {
        float v = layer_rand(&state) + bias;
        v = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
        lattice[i] = static_cast<uint8_t>(std::rint(v));   // ties to even
    }
    // Wrap the lattice so that the pattern tiles seamlessly.
    lattice[side * side - 1] = lattice[0];
    for (uint32_t i = 0; i <= m; ++i) {
        lattice[i * side + m] = lattice[i * side];
        lattice[m * side + i] = lattice[i];
    }

    std::array<Rgb, 256> lut;
    for (uint32_t t = 0; t < lut.size(); ++t) {
        const float ft = static_cast<float>(t);
        lut[t] = colour_of(ft * p[0], ft * p[1], ft * p[2]);
    }
    const Rgb full = colour_of(p[0] * LAYER_BYTE_MAX, p[1] * LAYER_BYTE_MAX, p[2] * LAYER_BYTE_MAX);
    const size_t stride = size_t{s} * LAYER_CHANNELS;
    const int32_t ni = static_cast<int32_t>(n);

    for (uint32_t j = 0; j < m; ++j) {
        for (uint32_t i = 0; i < m; ++i) {
            const uint32_t code = 8u * lattice[j * side + i] + 4u * lattice[j * side + i + 1] +
                                  2u * lattice[(j + 1) * side + i] + lattice[(j + 1) * side + i + 1];
            const BlobCase& bc = BLOB_CASE_TABLE[code];
            uint8_t* cell = out + size_t{j} * n * stride + size_t{i} * n * LAYER_CHANNELS;
            if (bc.shape < 0) {
                const Rgb c = bc.shape == -2 ? full : Rgb{0, 0, 0};
                for (uint32_t ty = 0; ty < n; ++ty) fill_solid(cell + ty * stride, n, c);
                continue;
            }
            const uint8_t* tile = gradient_tile(k, static_cast<uint32_t>(bc.shape));
            const TileView v = blob_view(bc, ni);
            for (int32_t ty = 0; ty < ni; ++ty) {
                uint8_t* row = cell + size_t(ty) * stride;
                const int32_t row_base = v.base + ty * v.row_step;
                for (int32_t tx = 0; tx < ni; ++tx) {
                    const Rgb& c = lut[tile[row_base + tx * v.col_step]];
                    row[tx * 3 + 0] = c[0];
                    row[tx * 3 + 1] = c[1];
                    row[tx * 3 + 2] = c[2];
                }
            }
        }
    }
}

// --- type 4: bricks -------------------------------------------------------
int32_t brick_count(float v) {
    int32_t c = param_int(v);
    return c < 1 ? 1 : (c > static_cast<int32_t>(BRICK_COUNT_MAX) ? static_cast<int32_t>(BRICK_COUNT_MAX) : c);
}

void generate_bricks(const float* p, uint8_t* out, uint32_t s) {
    const Rgb brick = colour_of(p[0] * LAYER_BYTE_MAX, p[1] * LAYER_BYTE_MAX, p[2] * LAYER_BYTE_MAX);
    const Rgb mortar = colour_of(p[3] * LAYER_BYTE_MAX, p[4] * LAYER_BYTE_MAX, p[5] * LAYER_BYTE_MAX);
    const float sf = static_cast<float>(s);
    const float row_height = sf / static_cast<float>(brick_count(p[6]));
    const float brick_width = sf / static_cast<float>(brick_count(p[7]));
    const float hm = static_cast<float>(param_int(p[8]));
    const float vm = static_cast<float>(param_int(p[9]));
    int32_t shift = param_int(p[10]) % static_cast<int32_t>(s);
    if (shift < 0) shift += static_cast<int32_t>(s);

    std::array<uint8_t, LAYER_SIZE * LAYER_CHANNELS> mortar_row, brick_row, shifted_row;
    fill_solid(mortar_row.data(), s, mortar);
    for (uint32_t x = 0; x < s; ++x) {
        // Repeated subtraction, not fmod: the rounding of each step is part of the pattern.
        float c = static_cast<float>(x);
        while (c > brick_width) c -= brick_width;
        const Rgb& col = (c < vm || vm > brick_width - c) ? mortar : brick;
        std::memcpy(&brick_row[x * 3], col.data(), LAYER_CHANNELS);
    }
    for (uint32_t x = 0; x < s; ++x)
        std::memcpy(&shifted_row[x * 3], &brick_row[((x + shift) % s) * 3], LAYER_CHANNELS);

    const size_t stride = size_t{s} * LAYER_CHANNELS;
    for (uint32_t y = 0; y < s; ++y) {
        float e = static_cast<float>(y);
        uint32_t band = 0;
        while (e > row_height) { e -= row_height; ++band; }
        const uint8_t* src = (e < hm || hm > row_height - e) ? mortar_row.data()
                             : (band & 1u)                    ? shifted_row.data()
                                                              : brick_row.data();
        std::memcpy(out + y * stride, src, stride);
    }
}

// --- type 5: noise --------------------------------------------------------
// The generator is a serial recurrence; NOISE_LANES lanes step it NOISE_LANES
// positions at a time (state' = A^L * state + C_L) so that a block of pixels
// is independent arithmetic. The sequence is exactly layer_rand's.
// With colour factors below 2^31 in size every product r * c (r < 1) converts
// directly; otherwise the general low8 is used.
template <bool LARGE>
inline uint8_t noise_byte(float v) {
    if constexpr (LARGE) return low8(v);
    else return static_cast<uint8_t>(static_cast<int32_t>(v));
}

template <bool LARGE>
__attribute__((always_inline)) inline void noise_fill(const float c[3], uint32_t state, uint8_t* out,
                                                      size_t pixels) {
    uint32_t lanes[NOISE_LANES];
    uint32_t mul = 1, add = 0;   // composition of NOISE_LANES steps
    for (uint32_t l = 0; l < NOISE_LANES; ++l) {
        state = state * LAYER_RAND_MUL + LAYER_RAND_ADD;
        lanes[l] = state;
        add = add * LAYER_RAND_MUL + LAYER_RAND_ADD;
        mul *= LAYER_RAND_MUL;
    }
    const float c0 = c[0], c1 = c[1], c2 = c[2];
    size_t i = 0;
    for (; i + NOISE_LANES <= pixels; i += NOISE_LANES) {
        float r[NOISE_LANES];
        for (uint32_t l = 0; l < NOISE_LANES; ++l) {
            r[l] = static_cast<float>((lanes[l] >> 16) & LAYER_RAND_MASK) * LAYER_RAND_SCALE;
            lanes[l] = lanes[l] * mul + add;
        }
        uint8_t* px = out + i * LAYER_CHANNELS;
        for (uint32_t l = 0; l < NOISE_LANES; ++l) {
            px[l * 3 + 0] = noise_byte<LARGE>(r[l] * c0);
            px[l * 3 + 1] = noise_byte<LARGE>(r[l] * c1);
            px[l * 3 + 2] = noise_byte<LARGE>(r[l] * c2);
        }
    }
    for (uint32_t l = 0; i < pixels; ++i, ++l) {   // only when pixels is not a multiple of the lanes
        const float r = static_cast<float>((lanes[l] >> 16) & LAYER_RAND_MASK) * LAYER_RAND_SCALE;
        out[i * 3 + 0] = low8(r * c0);
        out[i * 3 + 1] = low8(r * c1);
        out[i * 3 + 2] = low8(r * c2);
    }
}

// The clones sit on plain functions (clang multiversions no templates); each
// inlines its variant of the fill, so every clone vectorises its own copy.
TAV_VECTOR_CLONES void noise_fill_small(const float c[3], uint32_t state, uint8_t* out, size_t pixels) {
    noise_fill<false>(c, state, out, pixels);
}

TAV_VECTOR_CLONES void noise_fill_large(const float c[3], uint32_t state, uint8_t* out, size_t pixels) {
    noise_fill<true>(c, state, out, pixels);
}

void generate_noise(const float* p, uint8_t* out, uint32_t s) {
    const float c[3] = {LAYER_BYTE_MAX * p[0], LAYER_BYTE_MAX * p[1], LAYER_BYTE_MAX * p[2]};
    const uint32_t state = static_cast<uint32_t>(static_cast<int64_t>(std::fabs(p[3]) < 9.2e18f ? p[3] : 0.0f));
    const bool small = std::fabs(c[0]) < INT32_LIMIT && std::fabs(c[1]) < INT32_LIMIT && std::fabs(c[2]) < INT32_LIMIT;
    if (small) noise_fill_small(c, state, out, size_t{s} * s);
    else noise_fill_large(c, state, out, size_t{s} * s);
}

}  // namespace

float layer_rand(uint32_t* state) {
    *state = *state * LAYER_RAND_MUL + LAYER_RAND_ADD;
    return static_cast<float>((*state >> 16) & LAYER_RAND_MASK) * LAYER_RAND_SCALE;
}

void generate_layer(Layer* layer, uint32_t size) {
    if (!layer || !layer->pixels) return;
    // The pixel buffer holds LAYER_SIZE x LAYER_SIZE pixels; never write beyond it.
    const uint32_t s = size < LAYER_SIZE ? size : LAYER_SIZE;
    if (s == 0) return;
    const float* p = layer->params;
    uint8_t* out = layer->pixels;
    switch (layer->type) {
        case LAYER_SOLID: generate_solid(p, out, s); break;
        case LAYER_SINE: generate_sine(p, out, s); break;
        case LAYER_RADIAL: generate_radial(p, out, s); break;
        case LAYER_BLOBS: generate_blobs(p, out, s); break;
        case LAYER_BRICKS: generate_bricks(p, out, s); break;
        case LAYER_NOISE: generate_noise(p, out, s); break;
        default: break;   // unknown generator: the image stays as it is (black)
    }
}

void layer_load(HandlePool* layers, const XmlNode* element) {
    if (Layer* layer = layer_add(layers, element)) generate_layer(layer, LAYER_SIZE);
}

Layer* layer_add(HandlePool* layers, const XmlNode* element) {
    if (!layers || !element) return nullptr;
    HandlePool* pool = layers;
    if (!pool || pool->record_size < sizeof(Layer)) return nullptr;
    const uint16_t handle = pool_add(pool);
    if (handle == 0) return nullptr;   // pool full: the element is dropped
    Layer* layer = pool_get<Layer>(pool, handle);
    std::memset(layer, 0, sizeof(Layer));
    layer->type = static_cast<uint32_t>(xml_attr_int(element, LAYER_ATTRIBUTES[LAYER_ATTR_TYPE].name));
    xml_attr_name32(element, LAYER_ATTRIBUTES[LAYER_ATTR_NAME].name, layer->name);
    uint32_t count = 0;
    for (const XmlNode* child = element->first_child; child && count < LAYER_PARAM_COUNT; child = child->next)
        layer->params[count++] = xml_text_float(child);
    layer->pixels = static_cast<uint8_t*>(std::calloc(LAYER_BYTES, 1));
    return layer;
}

void layer_release_pixels(Layer* layer) {
    if (!layer) return;
    std::free(layer->pixels);
    layer->pixels = nullptr;
}
