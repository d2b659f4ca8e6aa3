// The studio's free camera: it leaves a clip's camera from that camera's
// current nine values and flies (move along its own axes, look with the
// mouse, faster with Shift, field of view on the wheel). Its nine values are
// the player's own camera values, so drawing them through the player's
// camera path (free_camera_record put in the clip's place) is exactly the
// picture that its printed XML gives when pasted into the clip.
// Depends on the timeline records (Camera, Clip, camera_evaluate) only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "demo/timeline.h"

struct Demo;

constexpr float FREE_CAMERA_DEFAULT_FOV = 60.0f;   // for cameras without one (orthographic)
constexpr float FREE_CAMERA_DEFAULT_FAR = 100.0f;
constexpr float FREE_CAMERA_MIN_FOV = 5.0f;
constexpr float FREE_CAMERA_MAX_FOV = 150.0f;
constexpr float FREE_CAMERA_FOV_STEP = 2.5f;           // degrees a wheel step
constexpr float FREE_CAMERA_LOOK_DEGREES = 0.2f;       // a pixel of mouse motion
constexpr float FREE_CAMERA_PITCH_LIMIT = 90.0f;
constexpr float FREE_CAMERA_FAST = 5.0f;               // speed factor with Shift
constexpr float FREE_CAMERA_SPEED_PER_FAR = 0.05f;     // units a second per unit of far distance
constexpr float FREE_CAMERA_MIN_SPEED = 0.5f;
constexpr float FREE_CAMERA_MAX_SPEED = 1000.0f;

struct FreeCamera {
    float values[CAMERA_VALUE_COUNT];   // CAMERA_* order: what P prints
    float speed;                        // units a second without Shift
};

// What the keys and mouse did since the last step.
struct FreeCameraInput {
    float forward;   // +1 forward (W), -1 back (S)
    float right;     // +1 right (D), -1 left (A)
    float up;        // +1 up (E), -1 down (Q), along the camera's own up
    float look_x;    // mouse motion in pixels, right positive
    float look_y;    // down positive
    int32_t wheel;   // wheel steps, positive (away from the user) narrows the field of view
    bool fast;       // Shift
};

// Starts from a clip camera's evaluated values (camera_evaluate). Values
// that are not finite become 0; an orthographic camera (its field of view
// is not read) or a field of view outside 0..180 starts at the default; a
// far distance at or below the near one gets the default; an aspect that is
// not positive gets `window_aspect`.
void free_camera_start(FreeCamera* camera, const float values[CAMERA_VALUE_COUNT], uint8_t projection_mode,
                       float window_aspect);
// One frame of flying: `seconds` since the last step.
void free_camera_step(FreeCamera* camera, const FreeCameraInput* input, float seconds);
// The camera's axes in world space, unit length: where it looks, its right
// and its up, from the rotation the player's view matrix applies.
void free_camera_axes(const FreeCamera* camera, float forward[3], float right[3], float up[3]);

// A static perspective Camera record with these values, to stand in a
// clip's place while the frame is drawn (swap it with clip->camera, draw,
// swap back).
void free_camera_record(const FreeCamera* camera, Camera* out);

// The nine camera children of a clip in the document's syntax, one a line,
// each line starting with `indent`; numbers in the fewest digits that read
// back (strtod, then float, as the player reads) to the same float. Returns
// the length, or 0 when `size` is too small (out is then empty).
size_t free_camera_xml(const FreeCamera* camera, const char* indent, char* out, size_t size);
// The shortest "%.Ng" text of `value` that reads back to it; -0 prints "0".
size_t float_text(float value, char* out, size_t size);

// The clip whose camera the free camera leaves at demo time `time`: the
// selected clip (track 1..24, clip 1-based; 0 for none) when it is active,
// else the first active clip drawn to the screen with a perspective camera,
// else the first active clip. False when no clip is active. Gives its track
// (0-based), its 1-based position and its value time.
bool free_camera_pick(const Demo* demo, uint32_t time, uint32_t selected_track, uint32_t selected_clip,
                      uint32_t* track, uint32_t* clip, uint32_t* value_time);
