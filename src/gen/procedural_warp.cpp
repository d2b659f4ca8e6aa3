// The procedural graph's warp operator (OP_WARP): each pixel samples the
// source at a position moved by two cosine waves and blends its four
// neighbours with distance weights. The per-row sampling is written three
// times, for SSE2 (four lanes), AVX2 (eight lanes, chosen at run time where
// the toolchain builds function clones) and plain C++ elsewhere; all three
// give the same bytes (the golden checksums hold them to it).
// Depends on gen/tables (the cosine table) and gen/procedural (the image size).
#include "gen/procedural_warp.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gen/procedural.h"
#include "gen/tables.h"

#include "gen/vector_clones.h"

#ifdef TAV_HAVE_VECTOR_CLONES
#define TAV_WARP_AVX2 1
#include <immintrin.h>
#endif

namespace {

constexpr uint32_t S = PROCEDURAL_SIZE;
constexpr uint32_t ROW_BYTES = S * PROCEDURAL_CHANNELS;
constexpr uint32_t WRAP_MASK = S - 1;
constexpr float WRAP_LIMIT = 4294967296.0f;    // 2^32: beyond it a float is a multiple of 256
constexpr uint32_t WARP_TURN = COS_TABLE_TURN;   // 4096 entries per turn
constexpr float WARP_INV_SIZE = 1.0f / 256.0f;
constexpr float WARP_SCALE = 256.0f;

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

TAV_VECTOR_CLONES void float_copy(const uint8_t* __restrict a, float* __restrict f) {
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

}  // namespace

void procedural_warp(const uint8_t* __restrict a, float amplitude_x, float amplitude_y, int32_t waves_x,
                     int32_t waves_y, uint8_t* __restrict out) {
    const int64_t q2 = std::llabs(static_cast<int64_t>(waves_x));
    const int64_t q3 = std::llabs(static_cast<int64_t>(waves_y));
    const float step_y = static_cast<float>(q3 * WARP_TURN) * WARP_INV_SIZE;
    const float step_x = static_cast<float>(q2 * WARP_TURN) * WARP_INV_SIZE;
    const float amp_x = amplitude_x * WARP_SCALE;
    const float amp_y = amplitude_y * WARP_SCALE;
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
