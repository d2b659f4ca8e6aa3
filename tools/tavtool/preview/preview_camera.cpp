// The free camera: flying in the player's camera conventions (the view is
// rotation Z, then X, then Y, then the translation by minus the position;
// the eye looks down its -Z axis), printing its values as a clip's camera
// children, and picking the clip it leaves.
#include "preview/preview_camera.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "demo/demo.h"
#include "edit/edit_variables.h"
#include "storage/pool.h"

namespace {

constexpr double DEGREES_TO_RADIANS = 3.14159265358979323846 / 180.0;
constexpr float HALF_TURN = 180.0f;
constexpr float FULL_TURN = 360.0f;
constexpr size_t NUMBER_SIZE = 32;

// The nine children as the sample and the authoring guide name them; the
// player reads them by position.
constexpr const char* CHILD_NAMES[CAMERA_VALUE_COUNT] = {"posx", "posy", "posz", "rotx", "roty",
                                                         "rotz", "fov",  "far",  "aspect"};

float finite_or(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

// -0 becomes 0 so that the printed text and the flown values agree.
float no_negative_zero(float value) { return value == 0.0f ? 0.0f : value; }

// Angles already in -180..180 come back unchanged, so both ends stay as they are; others shift by
// whole turns, e.g. 270 gives fmod(450, 360) = 90, minus 180 is -90, and -190 gives fmod(-10, 360)
// = -10, plus 360 is 350, minus 180 is 170.
float wrap_half_turn(float degrees) {
    if (degrees >= -HALF_TURN && degrees <= HALF_TURN) return degrees;
    float d = std::fmod(degrees + HALF_TURN, FULL_TURN);
    if (d < 0) d += FULL_TURN;
    return d - HALF_TURN;
}

// Rows of R = Rz * Rx * Ry, the rotation part of the player's view matrix.
void view_rotation(const float values[CAMERA_VALUE_COUNT], double rows[3][3]) {
    const double x = double(values[CAMERA_ROTATION_X]) * DEGREES_TO_RADIANS;
    const double y = double(values[CAMERA_ROTATION_Y]) * DEGREES_TO_RADIANS;
    const double z = double(values[CAMERA_ROTATION_Z]) * DEGREES_TO_RADIANS;
    const double cx = std::cos(x), sx = std::sin(x), cy = std::cos(y), sy = std::sin(y);
    const double cz = std::cos(z), sz = std::sin(z);
    const double rz[3][3] = {{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 1}};
    const double rx[3][3] = {{1, 0, 0}, {0, cx, -sx}, {0, sx, cx}};
    const double ry[3][3] = {{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}};
    // The product is formed as (Rz * Rx) * Ry, in the same order as the player's rotation Z, then
    // X, then Y.
    double zx[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) zx[r][c] = rz[r][0] * rx[0][c] + rz[r][1] * rx[1][c] + rz[r][2] * rx[2][c];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) rows[r][c] = zx[r][0] * ry[0][c] + zx[r][1] * ry[1][c] + zx[r][2] * ry[2][c];
}

// Scans the track's 1-based handles in order; the result is 0 when the clip is not on that track.
uint32_t clip_position(const Timeline* timeline, uint32_t track, const Clip* clip) {
    for (uint32_t h = 1; h <= timeline_clip_count(timeline, track); ++h)
        if (small_pool_get<Clip>(timeline->tracks[track].clips, h) == clip) return h;
    return 0;
}

}  // namespace

void free_camera_start(FreeCamera* camera, const float values[CAMERA_VALUE_COUNT], uint8_t projection_mode,
                       float window_aspect) {
    // Non-finite values are cleared before the checks below, so a NaN field of view or far
    // distance fails its test and takes the default.
    for (uint32_t k = 0; k < CAMERA_VALUE_COUNT; ++k) camera->values[k] = no_negative_zero(finite_or(values[k], 0.0f));
    float& fov = camera->values[CAMERA_FOV];
    // A field of view of exactly 0 or 180 also falls back to the default.
    if (projection_mode == PROJECTION_ORTHOGRAPHIC || !(fov > 0.0f && fov < HALF_TURN)) fov = FREE_CAMERA_DEFAULT_FOV;
    float& far_distance = camera->values[CAMERA_FAR];
    if (!(far_distance > CAMERA_NEAR)) far_distance = FREE_CAMERA_DEFAULT_FAR;
    float& aspect = camera->values[CAMERA_ASPECT];
    if (!(aspect > 0.0f)) aspect = window_aspect > 0.0f && std::isfinite(window_aspect) ? window_aspect : 1.0f;
    // Speed follows scene size, e.g. a far distance of 100 gives 5 units a second, one of 5 gives
    // 0.25 and is raised to 0.5, and one of 100000 gives 5000 and is held to 1000.
    camera->speed = std::clamp(far_distance * FREE_CAMERA_SPEED_PER_FAR, FREE_CAMERA_MIN_SPEED, FREE_CAMERA_MAX_SPEED);
}

// The view rotation maps world to camera, so its rows are the camera's axes in world space: row 0
// is right, row 1 is up, and row 2 points backward because the eye looks down -Z, hence the
// negation.
void free_camera_axes(const FreeCamera* camera, float forward[3], float right[3], float up[3]) {
    double rows[3][3];
    view_rotation(camera->values, rows);
    for (int i = 0; i < 3; ++i) {
        right[i] = float(rows[0][i]);
        up[i] = float(rows[1][i]);
        forward[i] = float(-rows[2][i]);
    }
}

void free_camera_step(FreeCamera* camera, const FreeCameraInput* input, float seconds) {
    float* v = camera->values;
    v[CAMERA_ROTATION_Y] = wrap_half_turn(v[CAMERA_ROTATION_Y] + input->look_x * FREE_CAMERA_LOOK_DEGREES);
    // Pitch stops at straight up and down, unless the clip's camera already
    // looked beyond (it is then left free).
    const float pitch = v[CAMERA_ROTATION_X] + input->look_y * FREE_CAMERA_LOOK_DEGREES;
    // E.g. a pitch of 80 with look_y 100 gives 80 + 20 = 100, held at 90; a clip camera starting
    // at 120 is only wrapped.
    if (std::fabs(v[CAMERA_ROTATION_X]) <= FREE_CAMERA_PITCH_LIMIT)
        v[CAMERA_ROTATION_X] = std::clamp(pitch, -FREE_CAMERA_PITCH_LIMIT, FREE_CAMERA_PITCH_LIMIT);
    else
        v[CAMERA_ROTATION_X] = wrap_half_turn(pitch);
    // Positive wheel steps narrow the view, e.g. two steps from 60 give 55; the result stays
    // within 5..150.
    v[CAMERA_FOV] = std::clamp(v[CAMERA_FOV] - float(input->wheel) * FREE_CAMERA_FOV_STEP, FREE_CAMERA_MIN_FOV,
                               FREE_CAMERA_MAX_FOV);

    float forward[3], right[3], up[3];
    // The axes come from the rotation just updated, so this frame's movement already follows this
    // frame's look.
    free_camera_axes(camera, forward, right, up);
    float move[3];
    for (int i = 0; i < 3; ++i) move[i] = forward[i] * input->forward + right[i] * input->right + up[i] * input->up;
    const float length = std::sqrt(move[0] * move[0] + move[1] * move[1] + move[2] * move[2]);
    if (length > 0.0f) {
        // Two keys at once are no faster than one.
        const float distance = camera->speed * (input->fast ? FREE_CAMERA_FAST : 1.0f) * seconds / std::max(length, 1.0f);
        for (int i = 0; i < 3; ++i) v[CAMERA_POSITION_X + i] += move[i] * distance;
    }
    // Values are cleared again so that a non-finite `seconds` or input cannot leave NaN or -0 in
    // the camera.
    for (uint32_t k = 0; k < CAMERA_VALUE_COUNT; ++k) v[k] = no_negative_zero(finite_or(v[k], 0.0f));
}

void free_camera_record(const FreeCamera* camera, Camera* out) {
    *out = Camera{};
    for (uint32_t k = 0; k < CAMERA_VALUE_COUNT; ++k) out->camera_values[k] = anim_constant(camera->values[k]);
    out->dynamic_flags = 0;
    // The record is reset first, then each value becomes a constant animation with no dynamic
    // flags and a perspective projection, so the field of view is used.
    out->projection_mode = PROJECTION_PERSPECTIVE;
}

size_t float_text(float value, char* out, size_t size) {
    if (size == 0) return 0;
    const std::string text = edit_number_text(value);
    // Text longer than the buffer is cut to size - 1 bytes and still terminated.
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return n;
}

size_t free_camera_xml(const FreeCamera* camera, const char* indent, char* out, size_t size) {
    size_t used = 0;
    for (uint32_t k = 0; k < CAMERA_VALUE_COUNT; ++k) {
        char number[NUMBER_SIZE];
        float_text(camera->values[k], number, sizeof number);
        const int n = std::snprintf(out + used, size - used, "%s<%s type=\"static\" value=\"%s\"/>\n", indent,
                                    CHILD_NAMES[k], number);
        // snprintf returns the length it wanted; a failure or a cut line empties the whole output
        // instead of leaving a partial list.
        if (n < 0 || size_t(n) >= size - used) {
            if (size) out[0] = '\0';
            return 0;
        }
        used += size_t(n);
    }
    return used;
}

bool free_camera_pick(const Demo* demo, uint32_t time, uint32_t selected_track, uint32_t selected_clip,
                      uint32_t* track, uint32_t* clip, uint32_t* value_time) {
    const Timeline* timeline = demo ? demo->timeline : nullptr;
    if (!timeline) return false;
    // Three candidates, each -1 while unset; their priority is the selected clip, then a
    // perspective screen clip, then any active clip.
    int32_t chosen = -1;
    int32_t screen = -1;
    int32_t any = -1;
    // Each track's active clip and its local time are kept, so the value time of whichever one
    // wins is computed after the loop without selecting again.
    const Clip* clips[TRACK_COUNT] = {};
    uint32_t local[TRACK_COUNT] = {};
    for (uint32_t t = 0; t < TRACK_COUNT; ++t) {
        clips[t] = timeline_select(timeline, t, time, &local[t]);
        if (!clips[t]) continue;
        if (any < 0) any = int32_t(t);
        if (screen < 0 && clips[t]->kind == CLIP_SCREEN && clips[t]->camera.projection_mode != PROJECTION_ORTHOGRAPHIC)
            screen = int32_t(t);
        // selected_track is 1-based, hence t + 1, so a selected_track of 0 never matches a track.
        if (t + 1 == selected_track && clip_position(timeline, t, clips[t]) == selected_clip) chosen = int32_t(t);
    }
    if (chosen < 0) chosen = screen >= 0 ? screen : any;
    if (chosen < 0) return false;
    *track = uint32_t(chosen);
    *clip = clip_position(timeline, uint32_t(chosen), clips[chosen]);
    *value_time = clip_value_time(clips[chosen], local[chosen]);
    return true;
}
