// Procedural texture graph: node loading, the operator catalogue, graph
// marking and evaluation, and the upload of output nodes.
// Depends on: storage (pools, XML), gen/layer (Layer pixels),
// gen/texture (upload_mipmaps), gen/tables (CosTable,
// TextureFormatTable), OpenGL (GLEW) for output nodes only.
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
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gen/layer.h"
#include "gen/texture.h"
#include "platform/gl_release.h"
#include "gen/tables.h"

#include "gen/vector_clones.h"

#ifdef TAV_HAVE_VECTOR_CLONES
#define TAV_WARP_AVX2 1
#include <immintrin.h>
#endif

namespace {

constexpr uint32_t S = PROCEDURAL_SIZE;
constexpr uint32_t ROW_BYTES = S * PROCEDURAL_CHANNELS;             // 768
constexpr uint32_t PADDED_ROW_BYTES = ROW_BYTES + 2 * PROCEDURAL_CHANNELS;   // one wrapped pixel each side
constexpr uint32_t WRAP_MASK = S - 1;
constexpr float INT32_LIMIT = 2147483648.0f;   // 2^31
constexpr float WRAP_LIMIT = 4294967296.0f;    // 2^32: beyond it a float is a multiple of 256
constexpr float BYTE_MAX = 255.0f;
constexpr uint32_t BLUR_TAPS = 9;
constexpr int32_t EMBOSS_KERNELS = 4;
constexpr uint32_t WARP_TURN = COS_TABLE_TURN;   // 4096 entries per turn
constexpr float WARP_INV_SIZE = 1.0f / 256.0f;
constexpr float WARP_SCALE = 256.0f;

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

// Wraps a sample position into [0, 256), keeping the fraction; the one
// rounding of v + 256k is the same as adding 256 to a negative remainder.
// Branch-free so the row loop vectorises; from 2^32 on (and for NaN) a float
// is a multiple of 256 and wraps to 0. SSE2 builds use the lane versions below.
[[maybe_unused]] inline float wrap_position(float v) {
    v = std::fabs(v) < WRAP_LIMIT ? v : 0.0f;
    const float q = v * WARP_INV_SIZE;   // exact: a power of two
    int32_t k = static_cast<int32_t>(q);
    k -= static_cast<float>(k) > q ? 1 : 0;
    const float r = v - static_cast<float>(k) * WARP_SCALE;
    return r < WARP_SCALE ? r : 0.0f;
}

// CosTable entry for trunc(step * i) mod 4096, where step = (q * 4096) / 256.
inline float warp_cos(float step, uint32_t i) {
    const int64_t t = static_cast<int64_t>(step * static_cast<float>(i));
    return cos_table[WARP_TURN + static_cast<uint32_t>(t % WARP_TURN)];
}

// Per-row working set of the warp: normalised weights and the byte offsets
// of the four source texels, by column.
struct WarpRow {
    std::array<float, S> w00, w10, w01, w11;
    std::array<uint32_t, S> i00, i10, i01, i11;
};

#if defined(__SSE2__)
// wrap_position on four lanes.
inline __m128 wrap_position4(__m128 v) {
    const __m128 abs_mask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    v = _mm_and_ps(v, _mm_cmplt_ps(_mm_and_ps(v, abs_mask), _mm_set1_ps(WRAP_LIMIT)));
    const __m128 q = _mm_mul_ps(v, _mm_set1_ps(WARP_INV_SIZE));
    __m128i k = _mm_cvttps_epi32(q);
    k = _mm_add_epi32(k, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(k), q)));   // -1 where trunc > q
    const __m128 r = _mm_sub_ps(v, _mm_mul_ps(_mm_cvtepi32_ps(k), _mm_set1_ps(WARP_SCALE)));
    return _mm_and_ps(r, _mm_cmplt_ps(r, _mm_set1_ps(WARP_SCALE)));
}

// Sample positions, weights and texel offsets of one row, four columns at a time.
void warp_row_samples(float shift_x, float amp_y, const float* cy, uint32_t y, WarpRow& r) {
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128i mask = _mm_set1_epi32(static_cast<int32_t>(WRAP_MASK));
    const __m128i step = _mm_set1_epi32(1);
    __m128 xs = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
    for (uint32_t x = 0; x < S; x += 4, xs = _mm_add_ps(xs, _mm_set1_ps(4.0f))) {
        const __m128 sx = wrap_position4(_mm_add_ps(_mm_set1_ps(shift_x), xs));
        const __m128 sy = wrap_position4(
            _mm_add_ps(_mm_mul_ps(_mm_set1_ps(amp_y), _mm_loadu_ps(cy + x)), _mm_set1_ps(static_cast<float>(y))));
        const __m128i ix = _mm_cvttps_epi32(sx);
        const __m128i iy = _mm_cvttps_epi32(sy);
        const __m128 fx = _mm_sub_ps(sx, _mm_cvtepi32_ps(ix));
        const __m128 fy = _mm_sub_ps(sy, _mm_cvtepi32_ps(iy));
        const __m128 gx = _mm_sub_ps(one, fx), gy = _mm_sub_ps(one, fy);
        const __m128 fx2 = _mm_mul_ps(fx, fx), fy2 = _mm_mul_ps(fy, fy);
        const __m128 gx2 = _mm_mul_ps(gx, gx), gy2 = _mm_mul_ps(gy, gy);
        const __m128 a00 = _mm_sqrt_ps(_mm_add_ps(fx2, fy2));
        const __m128 a10 = _mm_sqrt_ps(_mm_add_ps(gx2, fy2));
        const __m128 a01 = _mm_sqrt_ps(_mm_add_ps(fx2, gy2));
        const __m128 a11 = _mm_sqrt_ps(_mm_add_ps(gy2, fy2));
        const __m128 inv = _mm_div_ps(one, _mm_add_ps(_mm_add_ps(_mm_add_ps(a00, a10), a01), a11));
        _mm_storeu_ps(&r.w00[x], _mm_mul_ps(a00, inv));
        _mm_storeu_ps(&r.w10[x], _mm_mul_ps(a10, inv));
        _mm_storeu_ps(&r.w01[x], _mm_mul_ps(a01, inv));
        _mm_storeu_ps(&r.w11[x], _mm_mul_ps(a11, inv));
        const __m128i ix1 = _mm_and_si128(_mm_add_epi32(ix, step), mask);
        const __m128i iy1 = _mm_and_si128(_mm_add_epi32(iy, step), mask);
        auto offset = [](__m128i row, __m128i col) {   // (row * 256 + col) * 3
            const __m128i t = _mm_add_epi32(_mm_slli_epi32(row, 8), col);
            return _mm_add_epi32(_mm_add_epi32(t, t), t);
        };
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&r.i00[x]), offset(iy, ix));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&r.i10[x]), offset(iy, ix1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&r.i01[x]), offset(iy1, ix));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&r.i11[x]), offset(iy1, ix1));
    }
}

#if defined(TAV_WARP_AVX2)
// The same on eight lanes, for processors with AVX2 (chosen at run time).
__attribute__((target("avx2"))) inline __m256 wrap_position8(__m256 v) {
    const __m256 abs_mask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    v = _mm256_and_ps(v, _mm256_cmp_ps(_mm256_and_ps(v, abs_mask), _mm256_set1_ps(WRAP_LIMIT), _CMP_LT_OS));
    const __m256 q = _mm256_mul_ps(v, _mm256_set1_ps(WARP_INV_SIZE));
    __m256i k = _mm256_cvttps_epi32(q);
    k = _mm256_add_epi32(k, _mm256_castps_si256(_mm256_cmp_ps(_mm256_cvtepi32_ps(k), q, _CMP_GT_OS)));
    const __m256 r = _mm256_sub_ps(v, _mm256_mul_ps(_mm256_cvtepi32_ps(k), _mm256_set1_ps(WARP_SCALE)));
    return _mm256_and_ps(r, _mm256_cmp_ps(r, _mm256_set1_ps(WARP_SCALE), _CMP_LT_OS));
}

// (row * 256 + col) * 3 on eight lanes.
__attribute__((target("avx2"))) inline __m256i texel_offset8(__m256i row, __m256i col) {
    const __m256i t = _mm256_add_epi32(_mm256_slli_epi32(row, 8), col);
    return _mm256_add_epi32(_mm256_add_epi32(t, t), t);
}

__attribute__((target("avx2"))) void warp_row_samples_avx2(float shift_x, float amp_y, const float* cy, uint32_t y,
                                                          WarpRow& r) {
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256i mask = _mm256_set1_epi32(static_cast<int32_t>(WRAP_MASK));
    const __m256i step = _mm256_set1_epi32(1);
    __m256 xs = _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
    for (uint32_t x = 0; x < S; x += 8, xs = _mm256_add_ps(xs, _mm256_set1_ps(8.0f))) {
        const __m256 sx = wrap_position8(_mm256_add_ps(_mm256_set1_ps(shift_x), xs));
        const __m256 sy = wrap_position8(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(amp_y), _mm256_loadu_ps(cy + x)),
                                                       _mm256_set1_ps(static_cast<float>(y))));
        const __m256i ix = _mm256_cvttps_epi32(sx);
        const __m256i iy = _mm256_cvttps_epi32(sy);
        const __m256 fx = _mm256_sub_ps(sx, _mm256_cvtepi32_ps(ix));
        const __m256 fy = _mm256_sub_ps(sy, _mm256_cvtepi32_ps(iy));
        const __m256 gx = _mm256_sub_ps(one, fx), gy = _mm256_sub_ps(one, fy);
        const __m256 fx2 = _mm256_mul_ps(fx, fx), fy2 = _mm256_mul_ps(fy, fy);
        const __m256 gx2 = _mm256_mul_ps(gx, gx), gy2 = _mm256_mul_ps(gy, gy);
        const __m256 a00 = _mm256_sqrt_ps(_mm256_add_ps(fx2, fy2));
        const __m256 a10 = _mm256_sqrt_ps(_mm256_add_ps(gx2, fy2));
        const __m256 a01 = _mm256_sqrt_ps(_mm256_add_ps(fx2, gy2));
        const __m256 a11 = _mm256_sqrt_ps(_mm256_add_ps(gy2, fy2));
        const __m256 inv =
            _mm256_div_ps(one, _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(a00, a10), a01), a11));
        _mm256_storeu_ps(&r.w00[x], _mm256_mul_ps(a00, inv));
        _mm256_storeu_ps(&r.w10[x], _mm256_mul_ps(a10, inv));
        _mm256_storeu_ps(&r.w01[x], _mm256_mul_ps(a01, inv));
        _mm256_storeu_ps(&r.w11[x], _mm256_mul_ps(a11, inv));
        const __m256i ix1 = _mm256_and_si256(_mm256_add_epi32(ix, step), mask);
        const __m256i iy1 = _mm256_and_si256(_mm256_add_epi32(iy, step), mask);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(&r.i00[x]), texel_offset8(iy, ix));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(&r.i10[x]), texel_offset8(iy, ix1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(&r.i01[x]), texel_offset8(iy1, ix));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(&r.i11[x]), texel_offset8(iy1, ix1));
    }
}
#endif
#else
void warp_row_samples(float shift_x, float amp_y, const float* cy, uint32_t y, WarpRow& r) {
    for (uint32_t x = 0; x < S; ++x) {
        const float sx = wrap_position(shift_x + static_cast<float>(x));
        const float sy = wrap_position(amp_y * cy[x] + static_cast<float>(y));
        const uint32_t ix = static_cast<uint32_t>(static_cast<int32_t>(sx));
        const uint32_t iy = static_cast<uint32_t>(static_cast<int32_t>(sy));
        const float fx = sx - static_cast<float>(static_cast<int32_t>(ix));
        const float fy = sy - static_cast<float>(static_cast<int32_t>(iy));
        const float gx = 1.0f - fx, gy = 1.0f - fy;
        const float a00 = std::sqrt(fx * fx + fy * fy);
        const float a10 = std::sqrt(gx * gx + fy * fy);
        const float a01 = std::sqrt(fx * fx + gy * gy);
        const float a11 = std::sqrt(gy * gy + fy * fy);
        const float inv = 1.0f / (a00 + a10 + a01 + a11);
        r.w00[x] = a00 * inv;
        r.w10[x] = a10 * inv;
        r.w01[x] = a01 * inv;
        r.w11[x] = a11 * inv;
        const uint32_t ix1 = (ix + 1) & WRAP_MASK;
        const uint32_t iy1 = (iy + 1) & WRAP_MASK;
        r.i00[x] = (iy * S + ix) * PROCEDURAL_CHANNELS;
        r.i10[x] = (iy * S + ix1) * PROCEDURAL_CHANNELS;
        r.i01[x] = (iy1 * S + ix) * PROCEDURAL_CHANNELS;
        r.i11[x] = (iy1 * S + ix1) * PROCEDURAL_CHANNELS;
    }
}
#endif

TAV_VECTOR_CLONES void float_copy(CBytes a, float* __restrict f) {
    for (uint32_t i = 0; i < PROCEDURAL_BYTES; ++i) f[i] = static_cast<float>(a[i]);
}

// Weighted sum of the four source texels, channel by channel in the order
// w00 A00 + w10 A10 + w01 A01 + w11 A11. `src` is A as floats with one
// padding float, so a texel's R, G, B (and one more) load as four lanes.
void warp_row_blend(const float* src, const WarpRow& r, uint8_t* dst) {
#if defined(__SSE2__)
    auto blend = [&](uint32_t x) {
        __m128 v = _mm_mul_ps(_mm_set1_ps(r.w00[x]), _mm_loadu_ps(src + r.i00[x]));
        v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(r.w10[x]), _mm_loadu_ps(src + r.i10[x])));
        v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(r.w01[x]), _mm_loadu_ps(src + r.i01[x])));
        v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(r.w11[x]), _mm_loadu_ps(src + r.i11[x])));
        __m128i bytes = _mm_cvttps_epi32(v);   // 0..255
        bytes = _mm_packs_epi32(bytes, bytes);
        return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(bytes, bytes)));
    };
    // Four bytes per pixel: the fourth is overwritten by the next pixel; the
    // last pixel of the row stores exactly three.
    for (uint32_t x = 0; x + 1 < S; ++x) {
        const uint32_t rgbx = blend(x);
        std::memcpy(dst + x * PROCEDURAL_CHANNELS, &rgbx, sizeof(rgbx));
    }
    const uint32_t rgbx = blend(S - 1);
    std::memcpy(dst + (S - 1) * PROCEDURAL_CHANNELS, &rgbx, PROCEDURAL_CHANNELS);
#else
    for (uint32_t x = 0; x < S; ++x) {
        for (uint32_t c = 0; c < PROCEDURAL_CHANNELS; ++c) {
            const float v = r.w00[x] * src[r.i00[x] + c] + r.w10[x] * src[r.i10[x] + c] +
                            r.w01[x] * src[r.i01[x] + c] + r.w11[x] * src[r.i11[x] + c];
            dst[x * PROCEDURAL_CHANNELS + c] = static_cast<uint8_t>(static_cast<int32_t>(v));
        }
    }
#endif
}

void op_warp(CBytes a, const float* p, Bytes out) {
    const int64_t q2 = std::llabs(static_cast<int64_t>(param_int(p[2])));
    const int64_t q3 = std::llabs(static_cast<int64_t>(param_int(p[3])));
    const float step_y = static_cast<float>(q3 * WARP_TURN) * WARP_INV_SIZE;
    const float step_x = static_cast<float>(q2 * WARP_TURN) * WARP_INV_SIZE;
    const float amp_x = p[0] * WARP_SCALE;
    const float amp_y = p[1] * WARP_SCALE;
    // cx depends only on the row and cy only on the column.
    std::array<float, S> cy;
    for (uint32_t x = 0; x < S; ++x) cy[x] = warp_cos(step_x, x);

    static thread_local std::vector<float> source(PROCEDURAL_BYTES + 1, 0.0f);
    float_copy(a, source.data());
    static thread_local WarpRow row;
#if defined(TAV_WARP_AVX2)
    static const bool use_avx2 = __builtin_cpu_supports("avx2");
#endif
    for (uint32_t y = 0; y < S; ++y) {
        const float shift_x = amp_x * warp_cos(step_y, y);
#if defined(TAV_WARP_AVX2)
        if (use_avx2) warp_row_samples_avx2(shift_x, amp_y, cy.data(), y, row);
        else warp_row_samples(shift_x, amp_y, cy.data(), y, row);
#else
        warp_row_samples(shift_x, amp_y, cy.data(), y, row);
#endif
        warp_row_blend(source.data(), row, out + y * ROW_BYTES);
    }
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
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), S, S, 0, GL_RGB, GL_UNSIGNED_BYTE, node->pixels);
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
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal_format_of(node->texture_format)), S, S, 0, GL_RGB,
                 GL_UNSIGNED_BYTE, nullptr);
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
