// Every generator's output against committed checksums: the layers, every
// procedural operator, the effect images and the generated meshes must give
// the same bytes whatever the compiler (GCC or clang), the build type and the
// vector clone the processor picks. A changed checksum is a changed picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "gen/effect.h"
#include "gen/layer.h"
#include "gen/meshgen.h"
#include "gen/procedural.h"
#include "gen/tables.h"

namespace {

// FNV-1a, 64 bits.
uint64_t fnv(const void* data, size_t size, uint64_t hash = 0xcbf29ce484222325ull) {
    // Each byte is XORed into the hash, then multiplied by the prime, and the product wraps modulo
    // 2^64 through unsigned overflow. Passing an earlier result as the seed continues one hash
    // across several buffers, as mesh_hash does.
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    return hash;
}

class GoldenTest : public ::testing::Test {
protected:
    // The tables are built once before the suite's first test and freed after its last, so every
    // generator call below runs with them in place.
    static void SetUpTestSuite() { tables_init(); }
    static void TearDownTestSuite() { tables_free(); }
};

// Builds a zeroed Layer of the given type and copies the parameters in. generate_layer then fills
// a zeroed LAYER_BYTES buffer owned by the returned vector. Parameters beyond those given stay
// zero.
std::vector<uint8_t> layer_image(uint32_t type, std::vector<float> params) {
    Layer layer{};
    layer.type = type;
    std::memcpy(layer.params, params.data(), params.size() * sizeof(float));
    std::vector<uint8_t> pixels(LAYER_BYTES, 0);
    // The layer only borrows this storage. Nothing is freed when the Layer goes out of scope, and
    // the vector is returned with the image in it.
    layer.pixels = pixels.data();
    generate_layer(&layer, LAYER_SIZE);
    return pixels;
}

struct LayerCase {
    uint32_t type;
    std::vector<float> params;
    uint64_t expected;
};

TEST_F(GoldenTest, Layers) {
    const LayerCase cases[] = {
        {LAYER_SOLID, {0.2f, 0.5f, 1.7f}, 0xd8aa9be970492325ull},
        {LAYER_SINE, {1.0f, 0.5f, 0.25f, 3.0f, 5.0f, 0.3f, 7.0f, 2.0f, 1.1f}, 0x024ca96a0c7e7f91ull},
        {LAYER_SINE, {0.9f, 0.1f, 0.6f, 13.0f, 0.5f, 2.5f, 1.5f, 9.0f, 0.7f, 0.4f}, 0x9bf066ae8d3a7733ull},
        {LAYER_RADIAL, {1.0f, 0.2f, 0.1f, 0.0f, 0.3f, 0.9f, 128.0f, 100.0f, 20.0f, 90.0f}, 0x1b3e8a1958be6b57ull},
        {LAYER_BLOBS, {1.0f, 0.8f, 0.2f, 3.0f, 7.0f, 0.5f}, 0xa7a37c2635a77c7dull},
        {LAYER_BLOBS, {0.3f, 0.9f, 0.7f, 5.0f, 21.0f, 0.4f}, 0x8ea5662154ca55afull},
        {LAYER_BRICKS, {0.7f, 0.3f, 0.2f, 0.8f, 0.8f, 0.8f, 6.0f, 12.0f, 2.0f, 3.0f, 0.5f}, 0x2cc940c2d389084eull},
        {LAYER_NOISE, {0.5f, 0.9f, 1.0f, 1234.0f}, 0xa87092be57638f1cull},
        {LAYER_NOISE, {1e8f, -3e9f, 0.25f, 77.0f}, 0x70c94676ee6841c0ull},   // the large-factor path
    };
    // Several cases share a type, so the failure message adds the first parameter to tell them
    // apart.
    for (const LayerCase& c : cases) {
        const std::vector<uint8_t> image = layer_image(c.type, c.params);
        EXPECT_EQ(fnv(image.data(), image.size()), c.expected) << "layer type " << c.type << " params[0] "
                                                              << c.params[0];
    }
}

struct OperatorCase {
    uint8_t type;
    float params[PROCEDURAL_PARAM_COUNT];
    uint64_t expected;
};

TEST_F(GoldenTest, ProceduralOperators) {
    // The three inputs are built once and passed to every operator. b uses eight sine parameters,
    // so it is not the same image as the first sine case in Layers.
    const std::vector<uint8_t> a = layer_image(LAYER_BLOBS, {1.0f, 0.8f, 0.2f, 3.0f, 7.0f, 0.5f});
    const std::vector<uint8_t> b = layer_image(LAYER_SINE, {1.0f, 0.5f, 0.25f, 3.0f, 5.0f, 0.3f, 7.0f, 2.0f});
    const std::vector<uint8_t> l = layer_image(LAYER_NOISE, {0.5f, 0.9f, 1.0f, 99.0f});
    // Operator parameters that are not listed are zero. OP_OUTPUT expects the same checksum as the
    // first blobs case in Layers, whose parameters match a, so it should hand back a's bytes
    // unchanged.
    const OperatorCase cases[] = {
        {OP_LAYER_ADD, {0.6f, 0.7f}, 0xfda1ddeef05d9563ull},
        {OP_LAYER_MULTIPLY, {1.3f}, 0x1f4fddd2aa132746ull},
        {OP_LAYER_MAX, {0.9f, 1.1f}, 0xd2eb7128d049e042ull},
        {OP_LAYER_MIN, {1.2f, 0.4f}, 0x22b118b64aa10549ull},
        {OP_INVERT, {}, 0x39b4b3987dea1cd1ull},
        {OP_SCALE, {1.7f}, 0xfc24b1743a4905a8ull},
        {OP_OFFSET, {37.0f, -91.0f}, 0xc4e52415e6cf9111ull},
        {OP_WARP, {3.5f, 7.25f, 2.0f, 11.0f}, 0xb588a6068142d615ull},
        {OP_WARP, {-0.3f, 19.0f, 0.7f, 4.5f}, 0xa7255851160be17bull},
        {OP_BLUR, {}, 0x79f4d3f7b81bb953ull},
        {OP_EMBOSS, {1.0f}, 0xeff4e6770cc01fc6ull},
        {OP_EMBOSS, {3.0f}, 0xc82de6cd107672e5ull},
        {OP_ADD, {0.5f, 0.8f}, 0xdf27fcb23f5c827dull},
        {OP_MULTIPLY, {2.1f}, 0x39667b0c9d98c850ull},
        {OP_MAX, {0.7f, 1.4f}, 0x39f3e64f4a97b7acull},
        {OP_MIN, {1.6f, 0.9f}, 0xe91b749946a72060ull},
        {OP_OUTPUT, {}, 0xa7a37c2635a77c7dull},
    };
    std::vector<uint8_t> out(PROCEDURAL_BYTES);
    for (const OperatorCase& c : cases) {
        // The single output buffer is zeroed before each case, so bytes an operator leaves
        // unwritten hash as zero rather than as the previous case's result.
        std::fill(out.begin(), out.end(), uint8_t{0});
        procedural_operator_apply(c.type, c.params, a.data(), b.data(), l.data(), out.data());
        EXPECT_EQ(fnv(out.data(), out.size()), c.expected) << "operator " << int(c.type) << " p0 " << c.params[0];
    }
}

struct EffectCase {
    uint8_t type;
    uint32_t size;
    // Bits per pixel; the cases use 24 and 8. effect_image_bytes turns size and bpp into the
    // buffer length.
    uint8_t bpp;
    float params[EFFECT_PARAM_COUNT];
    uint64_t expected;
};

TEST_F(GoldenTest, EffectImages) {
    const EffectCase cases[] = {
        {EFFECT_RAMP, 128, 24, {0.3f, 1.5f, 40.0f}, 0x216a8108a75f7c28ull},
        {EFFECT_PLASMA, 128, 24, {1.25f, 3.0f, 0.5f}, 0x358145f9fe153429ull},
        {EFFECT_PLASMA, 64, 8, {7.5f, 0.25f, 2.0f}, 0x7e4e09392f546ad6ull},
        {EFFECT_SPREAD, 64, 24, {0.5f, 2.0f, 1.0f}, 0x959a7d64ffcf8171ull},
        {EFFECT_ROTATED_PLASMA, 128, 24, {2.5f, 1.0f, 0.75f}, 0x74a6fc2babf39285ull},
        {EFFECT_BANDS, 128, 24, {12.0f, 0.6f, 3.0f}, 0xa8df7f05c4277ca5ull},
    };
    for (const EffectCase& c : cases) {
        std::vector<uint8_t> out(effect_image_bytes(c.size, c.bpp), 0);
        EffectState* state = effect_state_create(c.type, c.size, c.bpp);
        // Three frames go into the same buffer with the same state. The checksum therefore covers
        // the third frame and whatever the state carries from frame to frame. The state is freed
        // before the check.
        for (int frame = 0; frame < 3; ++frame) effect_render(c.type, c.size, c.bpp, c.params, state, out.data());
        effect_state_free(state);
        EXPECT_EQ(fnv(out.data(), out.size()), c.expected) << "effect " << int(c.type) << " bpp " << int(c.bpp);
    }
}

// Chains one hash over the two counts, then the positions and normals at three floats per vertex,
// each texture-coordinate set at two floats, and the 16-bit indices. The counts come first, so
// meshes that differ only in size still hash differently.
uint64_t mesh_hash(const Mesh& mesh) {
    uint64_t h = fnv(&mesh.vertex_count, sizeof mesh.vertex_count);
    h = fnv(&mesh.index_count, sizeof mesh.index_count, h);
    h = fnv(mesh.positions, size_t{mesh.vertex_count} * 3 * sizeof(float), h);
    h = fnv(mesh.normals, size_t{mesh.vertex_count} * 3 * sizeof(float), h);
    for (uint32_t s = 0; s < mesh.texcoord_set_count; ++s)
        h = fnv(mesh.texcoords[s], size_t{mesh.vertex_count} * 2 * sizeof(float), h);
    return fnv(mesh.indices, size_t{mesh.index_count} * sizeof(uint16_t), h);
}

struct MeshCase {
    uint8_t kind;
    float steps[3][GENMESH_UPDATE_PARAMS];   // three updates in a row
    uint64_t expected;
};

TEST_F(GoldenTest, GeneratedMeshes) {
    const MeshCase cases[] = {
        {GENMESH_WATER_GRID, {{3.0f}, {9.0f}, {17.0f}}, 0x2062a877cd11e7f8ull},
        {GENMESH_RIPPLE_GRID, {{0.5f}, {1.75f}, {2.2f}}, 0xefedab5af428bfbdull},
        {GENMESH_ROSE_FAN, {{0.3f, 1.0f}, {1.1f, 0.5f}, {2.7f, 0.25f}}, 0xf78c31880461e41eull},
        {GENMESH_CONE_FAN, {{12.0f, 2.0f, 0.4f}, {40.0f, 3.0f, 0.9f}, {7.0f, 1.5f, 1.2f}}, 0x6c2f35b960fc0f57ull},
        {GENMESH_CYLINDER_PIPE, {{0.0f, 30.0f, 2.0f, 0.2f}, {10.0f, 60.0f, 2.0f, 0.3f}, {5.0f, 90.0f, 17.0f, 0.1f}},
         0xd7e4fcfa299d713dull},
    };
    for (const MeshCase& c : cases) {
        // State and mesh start zeroed. The order is create, then three generate steps, then
        // release; the hash is taken after the third step and before release. Parameters not
        // listed in a step are zero.
        GenmeshState state{};
        Mesh mesh{};
        genmesh_create(c.kind, &state, &mesh);
        for (const auto& step : c.steps) genmesh_state_generate(c.kind, &state, &mesh, step);
        EXPECT_EQ(mesh_hash(mesh), c.expected) << "genmesh kind " << int(c.kind);
        genmesh_state_release(c.kind, &state, &mesh);
    }
}

}  // namespace
