// Effect textures: the "Effect2D" loader, the five per-frame image generators
// and the texture regeneration on demand, through a pixel buffer object when
// one is available.
// Depends on: storage (pools, XML),
// gen/tables (CosTable, TextureFormatTable), OpenGL through GLEW.
#include "gen/effect.h"
#include "platform/caps.h"
#include "storage/pool.h"
#include "storage/xml.h"
#include "platform/gl_release.h"

#include "platform/gl.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "gen/tables.h"
#include "gen/texture.h"

// Holds the only generator state any type keeps: the spread image that persists between frames.
// render_spread refuses to touch it unless size, bpp and the image length all match the call, so
// one state serves exactly one image shape.
struct EffectState {
    uint32_t size;
    uint8_t bpp;
    int32_t last;                 // integer part of P0 the image was last spread for
    std::vector<uint8_t> image;   // the persistent dot image
};

namespace {

// Adds a record of type T; null when the pool is full or holds smaller records.
template <typename T>
T* pool_add_record(HandlePool* pool) {
    // The size check lets a pool built for smaller records refuse the add rather than hand out a
    // slot too small for T.
    if (!pool || pool->record_size < sizeof(T)) return nullptr;
    return pool_get<T>(pool, pool_add(pool));
}

// Bounds the stack tables in render_ramp, render_plasma and render_rotated_plasma; effect_render
// rejects larger sizes before any generator runs.
constexpr uint32_t EFFECT_MAX_SIZE = 512;   // largest side a "resolution" gives
constexpr uint32_t EFFECT_TYPE_COUNT = 5;
constexpr uint8_t BPP_LUMINANCE = 8;
constexpr uint8_t BPP_RGB = 24;
constexpr uint32_t RGB_BYTES = 3;
// Ramp bytes therefore run 0..254 and never reach 255.
constexpr uint32_t RAMP_PERIOD = 255;       // ramps repeat every 255 pixels, not 256
constexpr uint32_t COS_MASK = COS_TABLE_TURN - 1;
constexpr GLint UNPACK_TIGHT = 1;
constexpr GLint UNPACK_DEFAULT = 4;

// Plasma channel tables, indexed 2k (column term) and 2k+1 (row term) for channel k.
constexpr float PLASMA_A[6] = {0.10f, 0.12f, 0.09f, 0.07f, 0.13f, 0.135f};
constexpr float PLASMA_B[6] = {0.18f, 0.20f, 0.17f, 0.22f, 0.12f, 0.20f};
constexpr float PLASMA_C[6] = {0.12f, 0.15f, 0.13f, 0.14f, 0.10f, 0.08f};
constexpr float TABLE_STEPS_PER_RADIAN = 651.8986469f;   // K
constexpr float PLASMA_Q_SCALE = 63.0f;
constexpr float PLASMA_KU = 9.72684185518603f;
constexpr float PLASMA_KV = 12.96912246068074f;
constexpr float ROTATED_RU_SLOPE = 0.0024543671875f;
constexpr float ROTATED_RU_BASE = 0.00981746875f;
constexpr float ROTATED_RV_SLOPE = 0.0027611630859375f;
constexpr float ROTATED_RV_BASE = 0.0064427138671875f;

constexpr float RAND_SCALE = 1.0f / 2147483648.0f;   // 2^-31: rand() to [0, 1]
constexpr float DOT_CHANNEL_SCALE = 1.0f / 8388608.0f;   // 2^-23: rand() to 0..256
constexpr float DOT_GREY_SCALE = 3.0f / 33554432.0f;     // 3 * 2^-25: rand() to 0..192
constexpr float DOT_GREY_BASE = 64.0f;
constexpr uint32_t DOT_AREA = 400;          // one dot per 400 pixels
constexpr uint32_t SPREAD_AREA = 8;         // one spread attempt per 8 pixels
constexpr uint32_t SPREAD_RGB_THRESHOLD = 32;
constexpr uint8_t SPREAD_GREY_THRESHOLD = 64;
constexpr unsigned SPREAD_SEED = 5;
constexpr uint32_t SPREAD_MIN_SIZE = 4;     // spreading needs a 1-pixel border

constexpr int32_t BANDS_STEP = 10;
constexpr int32_t BANDS_GREEN_PHASE = 1808;
constexpr int32_t BANDS_ROW_PHASE = 1000;
constexpr int32_t BANDS_GREEN_F = 9;
constexpr float BANDS_SCALE = 255.0f;

// cos(2*pi*n/4096) for any integer n: the table read from its middle entry
// with the signed remainder.
inline float cos_step(int32_t n) { return cos_table[COS_TABLE_TURN + n % static_cast<int32_t>(COS_TABLE_TURN)]; }

// Each (cos + 1) factor lies in 0..2, so the product times 63 lies in 0..252 and always fits a
// byte: both cosines 1 give 4 * 63 = 252, either cosine -1 gives 0.
inline uint8_t plasma_q(int32_t a, int32_t b) {
    return static_cast<uint8_t>(static_cast<int32_t>((cos_step(a) + 1.0f) * (cos_step(b) + 1.0f) * PLASMA_Q_SCALE));
}

// Per-channel factors of the plasma formula: channel = q(trunc(ax*X + bx), trunc(ay*Y + by)).
struct PlasmaChannels {
    float ax[3], bx[3], ay[3], by[3];
};

// Folds the frame-constant terms into per-channel slope and offset pairs, already scaled to
// cos_table steps. Each pixel then costs one multiply-add and one truncation per axis per channel.
// qx and qy stretch the column and row frequencies, and f shifts the phases.
PlasmaChannels plasma_channels(float qx, float qy, float f) {
    PlasmaChannels ch{};
    for (uint32_t k = 0; k < 3; ++k) {
        ch.ax[k] = (PLASMA_A[2 * k] * qx + 1.0f) * PLASMA_C[2 * k] * TABLE_STEPS_PER_RADIAN;
        ch.bx[k] = PLASMA_B[2 * k] * f * TABLE_STEPS_PER_RADIAN;
        ch.ay[k] = (PLASMA_A[2 * k + 1] * qy + 1.0f) * PLASMA_C[2 * k + 1] * TABLE_STEPS_PER_RADIAN;
        ch.by[k] = PLASMA_B[2 * k + 1] * f * TABLE_STEPS_PER_RADIAN;
    }
    return ch;
}

// The float-to-int cast truncates toward zero; negative step counts are fine because cos_step
// takes the signed remainder.
inline uint8_t plasma_channel(const PlasmaChannels& ch, uint32_t k, float x, float y) {
    return plasma_q(static_cast<int32_t>(ch.ax[k] * x + ch.bx[k]), static_cast<int32_t>(ch.ay[k] * y + ch.by[k]));
}

// Takes the cursor by reference and advances it by 1 byte for luminance or 3 for RGB, so callers
// write a row as a plain sequence of calls.
inline void plasma_pixel(const PlasmaChannels& ch, bool rgb, float x, float y, uint8_t*& out) {
    *out++ = plasma_channel(ch, 0, x, y);
    if (rgb) {
        *out++ = plasma_channel(ch, 1, x, y);
        *out++ = plasma_channel(ch, 2, x, y);
    }
}

// Luminance takes its offset from p[0] + p[2], RGB from p[0] + p[1]. Pixel (x, y) reads ramp[y +
// x] for luminance. For RGB, red is ramp[y], green ramp[x] and blue ramp[y + x].
void render_ramp(uint32_t size, uint8_t bpp, const float* p, uint8_t* out) {
    // Every channel is (F + k) mod 255 for some k = x, y or x + y, with F + k in
    // unsigned 32-bit arithmetic: one table of those values replaces the divisions.
    const float sum = bpp == BPP_LUMINANCE ? p[0] + p[2] : p[0] + p[1];
    // A negative sum wraps through the unsigned cast. For a sum of -1, f is 4294967295, which is
    // 255 * 16843009, so ramp[0] is 0.
    const uint32_t f = static_cast<uint32_t>(static_cast<int32_t>(sum));
    uint8_t ramp[2 * EFFECT_MAX_SIZE];
    // Fills indices 0..2*size-2, the largest y + x read. A size of 0 fills nothing.
    for (uint32_t k = 0; k + 1 < 2 * size; ++k) ramp[k] = static_cast<uint8_t>((f + k) % RAMP_PERIOD);
    if (bpp == BPP_LUMINANCE) {
        for (uint32_t y = 0; y < size; ++y) {
            // Each luminance row is the ramp shifted by one more entry, which makes the diagonal
            // bands.
            std::memcpy(out, ramp + y, size);
            out += size;
        }
        return;
    }
    for (uint32_t y = 0; y < size; ++y) {
        const uint8_t red = ramp[y];
        const uint8_t* blue = ramp + y;
        for (uint32_t x = 0; x < size; ++x) {
            *out++ = red;
            *out++ = ramp[x];
            *out++ = blue[x];
        }
    }
}

// All frame-dependent terms come from p[0] / 2. The warped coordinates u and v come from one
// cosine per index, and each pixel combines them linearly: X = hc*u[x] + sh*v[y], Y = sh*u[x] +
// h1c*v[y].
void render_plasma(uint32_t size, uint8_t bpp, const float* p, uint8_t* out) {
    const float f = 0.5f * p[0];
    const double g = f;
    const float h = static_cast<float>(std::sin(0.1 * g) + 1.88);
    const float theta = static_cast<float>(0.01 * g);
    const double s_theta = std::sin(static_cast<double>(theta));
    const double c_theta = std::cos(static_cast<double>(theta));
    const float l = static_cast<float>(std::cos(0.11 * g));
    const float qx = static_cast<float>(std::cos(0.13 * g + 6.0)) - 1.0f;
    const float qy = static_cast<float>(std::cos(0.17 * g + 8.0)) - 1.0f;
    const float ku = (0.3f * l + 0.7f) * PLASMA_KU;
    const float kv = (0.2f * l + 0.8f) * PLASMA_KV;
    const float ou = static_cast<float>(0.06 * g);
    const float ov = static_cast<float>(0.08 * g);
    const float hc = static_cast<float>(h * c_theta);
    const float sh = static_cast<float>(s_theta * h);
    const float h1c = static_cast<float>(h * (1.0 - c_theta));

    // Sized by EFFECT_MAX_SIZE; effect_render's size check is what keeps the loop below in bounds.
    float u[EFFECT_MAX_SIZE];
    float v[EFFECT_MAX_SIZE];
    for (uint32_t i = 0; i < size; ++i) {
        // (1 - cos) * 63 spans 0..126, so u[i] lies in ou..ou+126 and slides with time through ou.
        u[i] = (1.0f - cos_step(static_cast<int32_t>(static_cast<float>(i) * ku))) * PLASMA_Q_SCALE + ou;
        v[i] = (1.0f - cos_step(static_cast<int32_t>(static_cast<float>(i) * kv))) * PLASMA_Q_SCALE + ov;
    }
    const PlasmaChannels ch = plasma_channels(qx, qy, f);
    const bool rgb = bpp != BPP_LUMINANCE;
    for (uint32_t y = 0; y < size; ++y) {
        const float row_x = sh * v[y];
        const float row_y = v[y] * h1c;
        for (uint32_t x = 0; x < size; ++x)
            plasma_pixel(ch, rgb, hc * u[x] + row_x, u[x] * sh + row_y, out);
    }
}

// Unlike render_plasma, the warping cosine depends on both x and y here. That costs two cos_step
// lookups per pixel before the three channels.
void render_rotated_plasma(uint32_t size, uint8_t bpp, const float* p, uint8_t* out) {
    const float f = 0.5f * p[0];
    const double g = f;
    const float theta = static_cast<float>(0.15 * g);
    const float s_theta = std::sin(theta);
    const float c_theta = std::cos(theta);
    const double cd = std::cos(static_cast<double>(theta));
    const float l = static_cast<float>(std::cos(0.11 * g));
    const float qx = static_cast<float>(std::cos(0.13 * g) + 6.0) - 1.0f;
    const float qy = static_cast<float>(std::cos(0.17 * g) + 8.0) - 1.0f;
    const float a = static_cast<float>((std::sin(0.1 * g) + 1.88) * 20.0);
    const float w = PLASMA_Q_SCALE * a;
    const float ou = static_cast<float>(a * g * 0.08);
    const float ov = static_cast<float>(a * g * 0.06);
    const float ru = (ROTATED_RU_SLOPE * l + ROTATED_RU_BASE) * TABLE_STEPS_PER_RADIAN;
    const float rv = (ROTATED_RV_SLOPE * l + ROTATED_RV_BASE) * TABLE_STEPS_PER_RADIAN;
    const float one_minus_cd = static_cast<float>(1.0 - cd);

    // Only the column products are tabled; the row terms sy and oy are computed once per row.
    float cx[EFFECT_MAX_SIZE];
    float sx[EFFECT_MAX_SIZE];
    for (uint32_t i = 0; i < size; ++i) {
        cx[i] = c_theta * static_cast<float>(i);
        sx[i] = s_theta * static_cast<float>(i);
    }
    const PlasmaChannels ch = plasma_channels(qx, qy, f);
    const bool rgb = bpp != BPP_LUMINANCE;
    for (uint32_t y = 0; y < size; ++y) {
        const float fy = static_cast<float>(y);
        const float sy = s_theta * fy;
        const float oy = fy * one_minus_cd;
        for (uint32_t x = 0; x < size; ++x) {
            const float big_x = (1.0f - cos_step(static_cast<int32_t>((sy + cx[x]) * ru))) * w + ou;
            const float big_y = (1.0f - cos_step(static_cast<int32_t>((oy + sx[x]) * rv))) * w + ov;
            plasma_pixel(ch, rgb, big_x, big_y, out);
        }
    }
}

// Rendering copies the persistent image every call but spreads it only when the integer part of
// p[0] changes. At equal integer parts, successive frames are identical.
void render_spread(uint32_t size, uint8_t bpp, const float* p, EffectState* state, uint8_t* out) {
    const size_t bytes = effect_image_bytes(size, bpp);
    // The state must have been made for this very image shape.
    if (!state || state->size != size || state->bpp != bpp || state->image.size() != bytes) return;
    // The state starts with last = 0, so a p[0] in [0, 1) on the first frame leaves the initial
    // dots unspread.
    const int32_t level = static_cast<int32_t>(p[0]);
    if (level != state->last && size >= SPREAD_MIN_SIZE) {
        state->last = level;
        uint8_t* d = state->image.data();
        // rand() times (size - 3) * 2^-31 plus 1 keeps r and t in 1..size-2, so all four
        // neighbours lie inside the image. For size 64, centres fall in 1..62 and neighbours in
        // 0..63.
        const float scale = static_cast<float>(size - 3) * RAND_SCALE;
        // For example, 256 * 256 / 8 gives 8192 attempts per integer step of p[0].
        const uint32_t attempts = size * size / SPREAD_AREA;
        const size_t pixel = bpp == BPP_RGB ? RGB_BYTES : 1;
        const size_t row = size * pixel;
        for (uint32_t i = 0; i < attempts; ++i) {
            // These draws continue the rand() sequence that effect_state_create seeded, shared
            // with any other rand() user.
            const uint32_t r = static_cast<uint32_t>(static_cast<float>(std::rand()) * scale + 1.0f);
            const uint32_t t = static_cast<uint32_t>(static_cast<float>(std::rand()) * scale + 1.0f);
            uint8_t* c = d + r * row + t * pixel;
            if (bpp == BPP_RGB) {
                // A pixel copies itself to its four neighbours only when its channel sum exceeds
                // 32, so black background never spreads.
                if (static_cast<uint32_t>(c[0]) + c[1] + c[2] > SPREAD_RGB_THRESHOLD) {
                    std::memcpy(c + pixel, c, RGB_BYTES);
                    std::memcpy(c + row, c, RGB_BYTES);
                    std::memcpy(c - pixel, c, RGB_BYTES);
                    std::memcpy(c - row, c, RGB_BYTES);
                }
            } else if (c[0] > SPREAD_GREY_THRESHOLD) {
                c[1] = c[0];
                c[row] = c[0];
                c[-1] = c[0];
                *(c - row) = c[0];
            }
        }
    }
    // Copied even when no spread happened, so the output always reflects the current state.
    std::memcpy(out, state->image.data(), bytes);
}

// For 8 bits this writes nothing; render_defined zero-fills that case instead.
void render_bands(uint32_t size, uint8_t bpp, const float* p, uint8_t* out) {
    if (bpp != BPP_RGB) return;
    const int32_t f = static_cast<int32_t>(p[0]);
    const uint32_t uf = static_cast<uint32_t>(f);
    // Masking with 4095 in unsigned arithmetic keeps every index in 0..4095.
    for (uint32_t y = 0; y < size; ++y) {
        // uf is unsigned and 2^32 is a multiple of 4096, so masking a wrapped negative frame gives
        // the same index as a true modulo.
        const float red_row = cos_table[COS_TABLE_TURN + ((BANDS_STEP * uf + BANDS_STEP * y) & COS_MASK)];
        const float green_row = cos_table[COS_TABLE_TURN + ((y + uf + BANDS_ROW_PHASE) & COS_MASK)];
        uint16_t hx = static_cast<uint16_t>(f);
        for (uint32_t x = 0; x < size; ++x) {
            // Red is the sum of two cosines, in -2..2, so red * 255 spans -510..510. The cast
            // keeps the low 8 bits: red = -0.5 gives -127, stored as 129.
            const float red = cos_table[COS_TABLE_TURN + (hx & COS_MASK)] + red_row;
            const float green =
                cos_table[COS_TABLE_TURN + ((hx + BANDS_GREEN_F * uf + BANDS_GREEN_PHASE) & COS_MASK)] + green_row;
            *out++ = static_cast<uint8_t>(static_cast<int32_t>(red * BANDS_SCALE));
            *out++ = static_cast<uint8_t>(static_cast<int32_t>(green * BANDS_SCALE));
            *out++ = 255;
            // hx wraps at 65536, a multiple of 4096, so the wrap never changes the masked index.
            hx = static_cast<uint16_t>(hx + BANDS_STEP);
        }
    }
}

// Channels of an effect's image: luminance at 8 bits, RGB at 24.
uint32_t effect_channels(uint8_t bpp) { return bpp == BPP_LUMINANCE ? 1 : 3; }

// Whether effect_render fills the image for this type and depth.
bool effect_writes_pixels(uint8_t type, uint8_t bpp) {
    // For records from effect_load, bpp is 8 or 24 and the side at most 512. Bands at 8 bits is
    // then the only in-range case effect_render leaves unwritten.
    return type < EFFECT_TYPE_COUNT && !(type == EFFECT_BANDS && bpp != BPP_RGB);
}

// effect_render, with an image the generators leave unwritten shown as black
// rather than as stale or undefined memory.
void render_defined(Effect2D* effect, const float params[EFFECT_PARAM_COUNT], uint8_t* out, uint32_t bytes) {
    if (!effect_writes_pixels(effect->type, effect->bpp)) {
        // Zero-filling matters most for the mapped pixel buffer, whose fresh storage holds
        // undefined bytes.
        std::memset(out, 0, bytes);
        return;
    }
    effect_render(effect->type, effect->width, effect->bpp, params, effect->effect_state, out);
}

// Renders the effect's image and hands it to the bound texture, either through
// the pixel buffer (fresh storage, mapped write-only) or from a temporary buffer.
// `allocate` chooses glTexImage2D (first upload) over glTexSubImage2D.
void effect_render_upload(Effect2D* effect, const float params[EFFECT_PARAM_COUNT], bool use_pbo,
                          bool allocate) {
    const uint32_t size = effect->width;
    const uint32_t bytes = effect_image_bytes(size, effect->bpp);
    const void* source = nullptr;   // offset 0 of the bound pixel buffer, or the scratch buffer
#if TAV_DESKTOP_GL   // WebGL maps no buffers: its capability report leaves pixel buffers off
    if (use_pbo && effect->pbo) {
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, effect->pbo);
        // Passing null gives the buffer fresh storage of the image size. The mapping then need not
        // wait for a previous upload still reading the old contents.
        glBufferData(GL_PIXEL_UNPACK_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
        // With source still null, texture_image_2d reads from offset 0 of the bound unpack buffer
        // instead of client memory.
        if (void* mapped = glMapBuffer(GL_PIXEL_UNPACK_BUFFER, GL_WRITE_ONLY)) {
            render_defined(effect, params, static_cast<uint8_t*>(mapped), bytes);
            glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
        }
    } else
#endif
    {
        // One scratch buffer, grown to the largest effect and kept, so that
        // regenerating a frame allocates nothing.
        static std::vector<uint8_t> scratch;
        // The buffer is shared by every effect and only ever grows, so it ends at the largest
        // image regenerated.
        if (scratch.size() < bytes) scratch.resize(bytes);
        render_defined(effect, params, scratch.data(), bytes);
        source = scratch.data();
    }
    glBindTexture(GL_TEXTURE_2D, effect->texture);
    // Rows are packed with no padding. The default of 4 is restored afterwards so later uploads
    // see the usual state.
    glPixelStorei(GL_UNPACK_ALIGNMENT, UNPACK_TIGHT);
    texture_image_2d(GL_TEXTURE_2D, 0, texture_format_internal(effect->texture_format), size, size,
                     effect_channels(effect->bpp), static_cast<const uint8_t*>(source), !allocate);
    // Filtering is set only when the storage is first allocated and is always linear;
    // texture_filter is never read here.
    if (allocate) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, UNPACK_DEFAULT);
    // Unbinding matters: while a pixel unpack buffer is bound, GL reads later upload pointers as
    // offsets into it.
    if (use_pbo && effect->pbo) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
}

}  // namespace

// The loop skips the last word, so "512x512", null and any unknown text all give 512. For example,
// "128x128" gives 128 and "1024x1024" gives 512.
uint16_t effect_resolution(const char* text) {
    constexpr size_t LAST = std::size(EFFECT_RESOLUTION_SIDES) - 1;
    static_assert(EFFECT_RESOLUTION_SIDES[LAST] == EFFECT_MAX_SIZE, "any other text gives the largest side");
    for (size_t i = 0; text && i < LAST; ++i)
        if (std::strcmp(text, EFFECT_RESOLUTION_WORDS[i]) == 0) return EFFECT_RESOLUTION_SIDES[i];
    return EFFECT_MAX_SIZE;
}

uint8_t effect_bpp(const char* text) {
    // Only an exact "8" gives luminance; null or any other text gives 24 bits.
    return text && std::strcmp(text, EFFECT_BPP_WORDS[0]) == 0 ? BPP_LUMINANCE : BPP_RGB;
}

// The image starts zeroed, black, with one dot per 400 pixels: 256 * 256 gives 163 dots. srand(5)
// makes the layout the same on every load but restarts the process-wide rand() sequence.
EffectState* effect_state_create(uint8_t type, uint32_t size, uint8_t bpp) {
    if (type != EFFECT_SPREAD) return nullptr;
    EffectState* state = new EffectState{size, bpp, 0, std::vector<uint8_t>(effect_image_bytes(size, bpp))};
    uint8_t* d = state->image.data();
    const uint32_t pixels = size * size;
    const uint32_t dots = pixels / DOT_AREA;
    const float position_scale = static_cast<float>(pixels) * RAND_SCALE;
    std::srand(SPREAD_SEED);
    for (uint32_t i = 0; i < dots; ++i) {
        // rand() near RAND_MAX rounds up to 2^31 as a float: keep the last pixel.
        uint32_t index = static_cast<uint32_t>(static_cast<float>(std::rand()) * position_scale);
        if (index >= pixels) index = pixels - 1;
        if (bpp == BPP_RGB) {
            uint8_t* c = d + static_cast<size_t>(index) * RGB_BYTES;
            for (uint32_t k = 0; k < RGB_BYTES; ++k)
                c[k] = static_cast<uint8_t>(static_cast<int32_t>(static_cast<float>(std::rand()) * DOT_CHANNEL_SCALE));
        } else {
            // Grey dots span 64..256 before the byte cast, so most stay at or above the spread
            // threshold.
            d[index] = static_cast<uint8_t>(
                static_cast<int32_t>(static_cast<float>(std::rand()) * DOT_GREY_SCALE + DOT_GREY_BASE));
        }
    }
    return state;
}

void effect_state_free(EffectState* state) { delete state; }

void effect_render(uint8_t type, uint32_t size, uint8_t bpp, const float params[EFFECT_PARAM_COUNT],
                   EffectState* state, uint8_t* destination) {
    // The per-column tables hold EFFECT_MAX_SIZE entries, and only the two
    // depths have a pixel layout.
    if (!destination || size > EFFECT_MAX_SIZE || type >= EFFECT_TYPE_COUNT) return;
    if (bpp != BPP_LUMINANCE && bpp != BPP_RGB) return;
    switch (type) {
        case EFFECT_RAMP: render_ramp(size, bpp, params, destination); break;
        case EFFECT_PLASMA: render_plasma(size, bpp, params, destination); break;
        case EFFECT_SPREAD: render_spread(size, bpp, params, state, destination); break;
        case EFFECT_ROTATED_PLASMA: render_rotated_plasma(size, bpp, params, destination); break;
        case EFFECT_BANDS: render_bands(size, bpp, params, destination); break;
        default: break;
    }
}

Effect2D* effect_load(HandlePool* effects, const XmlNode* element) {
    Effect2D* effect = pool_add_record<Effect2D>(effects);
    if (!effect) return nullptr;   // pool full: the element is dropped
    *effect = Effect2D{};
    const auto& a = EFFECT_ATTRIBUTES;
    xml_attr_name32(element, a[EFFECT_ATTR_NAME].name, effect->name);
    effect->type = static_cast<uint8_t>(xml_attr_int(element, a[EFFECT_ATTR_TYPE].name));
    effect->texture_format = static_cast<uint8_t>(xml_attr_int(element, a[EFFECT_ATTR_TEXTURE_FORMAT].name));
    effect->texture_filter = static_cast<uint8_t>(xml_attr_int(element, a[EFFECT_ATTR_TEXTURE_FILTER].name));
    const uint16_t size = effect_resolution(xml_attribute(element, a[EFFECT_ATTR_RESOLUTION].name));
    effect->width = size;
    effect->height = size;
    effect->bpp = effect_bpp(xml_attribute(element, a[EFFECT_ATTR_BPP].name));
    // Any time other than 0xFFFF counts as new, so the first effect_update regenerates.
    // effect_start itself leaves last_time unchanged.
    effect->last_time = EFFECT_TIME_UNSET;

    // Leading "p" children; those past the 32nd are ignored.
    uint32_t count = 0;
    // The scan stops at the first child that is not a "p", or has no name; later children are not
    // read even if they are "p".
    for (const XmlNode* child = element->first_child; child && child->name && std::strcmp(child->name, EFFECT_CHILDREN[0].name) == 0;
         child = child->next) {
        if (count < EFFECT_PARAM_VARS)
            effect->param_vars[count++] = static_cast<uint16_t>(xml_text_int(child));
    }

    // Sized from the record's own shape, so render_spread's shape check passes for this record.
    effect->effect_state = effect_state_create(effect->type, size, effect->bpp);
    return effect;
}

void effect_start(Effect2D* effect, const float params[EFFECT_PARAM_COUNT], const RenderCaps* caps) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    effect->texture = texture;
    // A pixel buffer is made only with caps->pbo. effect->pbo stays 0 otherwise, and the upload
    // tests that field as well as the flag.
    const bool use_pbo = caps && caps->pbo;
    if (use_pbo) {
        GLuint pbo = 0;
        glGenBuffers(1, &pbo);
        effect->pbo = pbo;
    }
    // The first upload allocates the texture storage and sets its filtering.
    effect_render_upload(effect, params, use_pbo, true);
}

bool effect_is_current(const Effect2D* effect, uint32_t time) {
    // A null effect counts as current, so effect_update returns before dereferencing it.
    return !effect || time == effect->last_time;
}

uint32_t effect_update_param_count(const Effect2D* effect) {
    return effect->type == EFFECT_RAMP ? 2 : 1;
}

void effect_update(Effect2D* effect, const float params[EFFECT_PARAM_COUNT], uint32_t time, bool use_pbo) {
    if (effect_is_current(effect, time)) return;
    // The time is recorded before rendering, so a repeated call for the same time skips the work.
    effect->last_time = time;
    effect_render_upload(effect, params, use_pbo, false);
}

void effect_release(Effect2D* effect, const RenderCaps* caps) {
    (void)caps;   // the buffer exists exactly when the record names one
    if (!effect) return;
    gl_release_texture(&effect->texture);
    gl_release_buffer(&effect->pbo);
    effect_state_free(effect->effect_state);
    // Nulling the pointer makes a second release pass null to effect_state_free, which does
    // nothing.
    effect->effect_state = nullptr;
}
