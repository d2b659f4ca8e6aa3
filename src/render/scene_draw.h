// Scene rendering: draws every object of one scene with the camera already in
// MATRIX_VIEW and MATRIX_PROJECTION — models, generated meshes and text,
// expanded into instances by manipulators, each with its material.
#pragma once
#include <cstdint>

#include "demo/scene.h"
#include "gen/mesh.h"

struct Demo;
struct RenderCaps;

// yaw, roll and pitch are the camera's rotations about Y, Z and X in degrees;
// time is the clip's value time in hundredths of a second.
void scene_draw(const Scene* scene, Demo* demo, float yaw, float roll, float pitch, uint32_t time,
                const RenderCaps* caps, bool use_shaders);

// Starts a frame's draw-call budget (16384 calls over all scenes and passes;
// calls beyond it are dropped) and the clock that decides when a long frame
// checks whether the viewer has asked to quit (then the rest of the frame is
// dropped). The frame compositor calls it before each frame.
void scene_draw_frame_begin();

// What the frame drew so far (since scene_draw_frame_begin): draw calls as
// the budget counts them (one per instance of a mesh and pass) and the
// triangles of the meshes those calls drew (wireframe ones too).
struct DrawCounts {
    uint32_t calls;
    uint64_t triangles;
};
DrawCounts scene_draw_counts();

// Builds the mesh's line list for wireframe drawing, once: for every triangle
// (a, b, c) the pairs (a, b), (b, c), (c, a). Kept in the mesh and freed with
// it; a mesh that already has one is left alone. Pure.
void line_indices_build(Mesh* mesh);

// Frees the renderer's reused per-frame storage (instance lists, deformed
// vertex arrays and their buffer objects). For the end of playback, with the
// GL context still current.
void scene_draw_release();

// An object's time: scene time plus its shift, in float, truncated to whole
// hundredths. A negative sum is 0 and one beyond the 32-bit range is the
// largest time.
uint32_t object_time(uint32_t scene_time, float time_shift);
