// The timeline: 24 tracks of clips that show a scene through a camera for a
// while, each track with a per-second index that finds its clip at any time.
// Owns the Camera, Clip and Timeline records, the "TrackN" element handler,
// clip selection and camera value evaluation (the matrices are built by the
// frame compositor). Depends on AnimValue, the handle pools, the XML tree and
// the Demo record.
#pragma once
#include <cstdint>

#include "demo/anim.h"
#include "platform/clock.h"

struct Demo;
struct HandlePool;
struct SmallHandlePool;
struct XmlNode;

// Camera values, in the order of Camera::camera_values.
enum : uint32_t {
    CAMERA_POSITION_X = 0,
    CAMERA_POSITION_Y = 1,
    CAMERA_POSITION_Z = 2,
    CAMERA_ROTATION_X = 3,   // degrees
    CAMERA_ROTATION_Y = 4,
    CAMERA_ROTATION_Z = 5,
    CAMERA_FOV = 6,          // vertical field of view, degrees
    CAMERA_FAR = 7,
    CAMERA_ASPECT = 8,
};
constexpr uint32_t CAMERA_VALUE_COUNT = 9;

// Dynamic bit of each camera value; the field of view has none, its
// projection mode tells instead.
constexpr uint8_t CAMERA_DYNAMIC_BITS[CAMERA_VALUE_COUNT] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x00, 0x02, 0x01};

enum : uint8_t {
    PROJECTION_PERSPECTIVE = 0,    // static field of view
    PROJECTION_ORTHOGRAPHIC = 1,   // unit square, origin top left
    PROJECTION_DYNAMIC_FOV = 2,    // field of view from a Variable (and any mode above)
};
constexpr float CAMERA_NEAR = 0.1f;
// The field of view's "type" word for an orthographic camera, as documents spell it.
constexpr const char* CAMERA_ORTHOGRAPHIC_WORD = "ortographic";

// What the "TrackN" handler reads. A clip's first nine children are its
// camera values; the field of view may also be "ortographic".
inline constexpr const char* CAMERA_VALUE_NAMES[CAMERA_VALUE_COUNT] = {
    "posx", "posy", "posz", "rotx", "roty", "rotz", "fov", "far", "aspect"};
inline constexpr const char* CAMERA_FOV_WORDS[] = {ANIM_TYPE_WORDS[ANIM_WORD_STATIC], ANIM_TYPE_WORDS[ANIM_WORD_DYNAMIC],
                                                   CAMERA_ORTHOGRAPHIC_WORD};
inline constexpr XmlWords CAMERA_FOV_TEXTS = {.words = CAMERA_FOV_WORDS, .otherwise = nullptr};
inline constexpr XmlCase CAMERA_FOV_CASES[] = {
    {.word = ANIM_TYPE_WORDS[ANIM_WORD_DYNAMIC], .handle = XML_POOL_VARIABLE, .kind = XML_VALUE_INT},
    {.word = CAMERA_ORTHOGRAPHIC_WORD, .unused = true},
};
inline constexpr XmlCases CAMERA_FOV_BY_TYPE = {.by = ANIM_ATTR_TYPE, .cases = CAMERA_FOV_CASES, .otherwise = {}};
inline constexpr XmlValueRule CAMERA_FOV_ATTRIBUTES[ANIM_ATTR_COUNT] = {
    {.name = ANIM_VALUE_ATTRIBUTES[ANIM_ATTR_TYPE].name, .need = XML_NEEDED, .kind = XML_VALUE_TEXT,
     .words = &CAMERA_FOV_TEXTS, .absent = ANIM_TYPE_WORDS[ANIM_WORD_STATIC],
     .meaning = "dynamic: a Variable; ortographic: the unit square, no value; static: a number"},
    {.name = ANIM_VALUE_ATTRIBUTES[ANIM_ATTR_VALUE].name, .need = XML_NEEDED_WHEN, .kind = XML_VALUE_REAL,
     .meaning = "the vertical field of view in degrees, or the Variable's handle (not read when ortographic)",
     .cases = &CAMERA_FOV_BY_TYPE},
};
inline constexpr XmlElementRule CAMERA_FOV_RULES = {
    .name = nullptr, .label = "field of view", .attributes = CAMERA_FOV_ATTRIBUTES,
    .summary = "the camera's field of view (the seventh value)"};

struct Camera {
    AnimValue camera_values[CAMERA_VALUE_COUNT];
    uint8_t dynamic_flags;     // CAMERA_DYNAMIC_BITS
    uint8_t projection_mode;
};

// Clip kinds: the drawing target.
enum : uint8_t {
    CLIP_SCREEN = 0,
    CLIP_TEXTURE = 1,
    CLIP_HALF_TEXTURE = 2,
    CLIP_CUBEMAP = 3,
    CLIP_SAME_TARGET = 4,
    CLIP_CUBE_CROSS = 5,
};

// Clip clear_flags bits.
constexpr uint8_t CLIP_CLEAR_COLOR = 0x01;
constexpr uint8_t CLIP_CLEAR_DEPTH = 0x02;
constexpr uint8_t CLIP_FREE_MOVE = 0x04;

inline constexpr XmlRange CLIP_KIND_RANGE = {
    .low = CLIP_SCREEN, .high = CLIP_CUBE_CROSS, .label = "clip type", .kind = nullptr,
    .beyond = "it draws into whatever target is current", .at_value = false};

struct Clip {
    uint16_t scene_id;       // Scene handle; 0 draws nothing
    int32_t space_before;    // gap before the clip, hundredths
    int32_t offset;          // added to the local time to give the value time
    int32_t length;          // duration after the gap, hundredths
    uint8_t kind;            // CLIP_*
    uint16_t rtex;           // Bitmap (kinds 1, 2, 5) or Cubemap (kind 3) handle
    Camera camera;
    uint16_t clearcolor;     // Light handle; 0 = black
    uint32_t end_time;       // end of the clip on its track
    uint8_t clear_flags;     // CLIP_CLEAR_* and CLIP_FREE_MOVE
};

constexpr uint32_t TRACK_COUNT = 24;              // tracks 1..24 in documents, 0..23 here
constexpr uint32_t SECOND_INDEX_SIZE = 720;       // whole seconds covered by the index
constexpr uint32_t TIME_UNITS_PER_SECOND = 100;   // demo time is in hundredths
constexpr int64_t MS_PER_TIME_UNIT = MS_PER_SECOND / TIME_UNITS_PER_SECOND;

// A clip's render target: a Bitmap for types 1, 2 and 5, a Cubemap for 3;
// other types read no rtex.
enum ClipAttribute : uint32_t {
    CLIP_ATTR_ID,
    CLIP_ATTR_SPACE_BEFORE,
    CLIP_ATTR_LENGTH,
    CLIP_ATTR_OFFSET,
    CLIP_ATTR_TYPE,
    CLIP_ATTR_RTEX,
    CLIP_ATTR_CLEARCOLOR,
    CLIP_ATTR_CLEARCOLORBUFFER,
    CLIP_ATTR_CLEARZBUFFER,
    CLIP_ATTR_ALLOWFREEMOVE,
    CLIP_ATTR_COUNT
};
inline constexpr XmlCase CLIP_TARGET_CASES[] = {
    {.low = CLIP_TEXTURE, .high = CLIP_HALF_TEXTURE, .handle = XML_POOL_BITMAP},
    {.low = CLIP_CUBEMAP, .high = CLIP_CUBEMAP, .handle = XML_POOL_CUBEMAP},
    {.low = CLIP_CUBE_CROSS, .high = CLIP_CUBE_CROSS, .handle = XML_POOL_BITMAP},
};
inline constexpr XmlCases CLIP_TARGET_BY_TYPE = {
    .by = CLIP_ATTR_TYPE, .cases = CLIP_TARGET_CASES, .otherwise = {.unused = true}};
inline constexpr XmlValueRule CLIP_ATTRIBUTES[CLIP_ATTR_COUNT] = {
    {.name = "id", .need = XML_NEEDED, .kind = XML_VALUE_INT, .bits = 16, .handle = XML_POOL_SCENE,
     .meaning = "the Scene shown (0: nothing)"},
    {.name = "space_before", .need = XML_NEEDED, .kind = XML_VALUE_INT, .meaning = "the gap before the clip, hundredths"},
    {.name = "length", .need = XML_NEEDED, .kind = XML_VALUE_INT, .meaning = "hundredths"},
    {.name = "offset", .need = XML_NEEDED, .kind = XML_VALUE_INT,
     .meaning = "added to the clip's local time: the time its scene and camera are read at"},
    {.name = "type", .need = XML_NEEDED, .kind = XML_VALUE_INT, .bits = 8, .range = &CLIP_KIND_RANGE,
     .meaning = "the target: 0 screen, 1 the Bitmap rtex, 2 rtex at half the screen, 3 the Cubemap rtex, "
                "4 whatever is current, 5 six views into the Bitmap rtex"},
    {.name = "rtex", .need = XML_NEEDED_WHEN, .kind = XML_VALUE_INT, .bits = 16,
     .meaning = "types 1, 2, 5: a Bitmap handle; type 3: a Cubemap handle", .cases = &CLIP_TARGET_BY_TYPE},
    {.name = "clearcolor", .need = XML_NEEDED, .kind = XML_VALUE_INT, .bits = 16, .handle = XML_POOL_LIGHT,
     .meaning = "the Light whose diffuse colour clears (0: black)"},
    {.name = "clearcolorbuffer", .need = XML_NEEDED, .kind = XML_VALUE_INT, .meaning = "1: clear the colours first"},
    {.name = "clearzbuffer", .need = XML_NEEDED, .kind = XML_VALUE_INT, .meaning = "1: clear the depths first"},
    {.name = "allowfreemove", .need = XML_NEEDED, .kind = XML_VALUE_INT, .meaning = "kept"},
};
inline constexpr XmlChildAt CAMERA_FOV_AT[] = {{.position = CAMERA_FOV, .element = &CAMERA_FOV_RULES}};
inline constexpr XmlChildRule CLIP_CHILDREN[] = {
    {.name = nullptr, .element = &ANIM_VALUE_RULES, .min = CAMERA_VALUE_COUNT, .max = CAMERA_VALUE_COUNT,
     .take = XML_TAKE_ALL, .extra = XML_EXTRA_UNREAD_STOP, .noun = "camera value",
     .missing = "the missing ones read as 0", .positions = CAMERA_VALUE_NAMES,
     .meaning = "position x, y, z; rotation about X, Y, Z (degrees); field of view; far plane; aspect",
     .at = CAMERA_FOV_AT},
};
inline constexpr XmlElementRule CLIP_RULES = {
    .name = nullptr, .label = "clip", .attributes = CLIP_ATTRIBUTES, .children = CLIP_CHILDREN,
    .summary = "a clip (any element name): a scene shown through a camera for a while"};
inline constexpr XmlChildRule TRACK_CHILDREN[] = {
    {.name = nullptr, .element = &CLIP_RULES, .max = SMALL_POOL_CAPACITY, .take = XML_TAKE_ALL,
     .extra = XML_EXTRA_STOP, .noun = "clip", .fate = "dropped", .meaning = "one after the other from time 0"},
};
inline constexpr XmlElementRule TRACK_RULES = {
    .name = "Track", .label = "track", .children = TRACK_CHILDREN,
    .summary = "a track of the timeline: Track1 .. Track24, drawn in that order each frame"};
static_assert(xml_rows_complete(CLIP_ATTRIBUTES));

struct Track {
    int16_t second_index[SECOND_INDEX_SIZE];   // 0-based position of a clip at or before each second
    SmallHandlePool* clips;                    // Clip, in time order; position p has handle p + 1
};

struct Timeline {
    Track tracks[TRACK_COUNT];
};

// A Timeline with 24 empty tracks (index all 0); timeline_release frees it and
// its clip pools (null does nothing).
Timeline* timeline_create();
void timeline_release(Timeline* timeline);

// Element whose name begins with "Track": appends its clips to the track whose
// number follows the first five characters. Numbers outside 1..24 are ignored,
// as are clips past the 255th of a track.
void track_load(Demo* demo, const XmlNode* element);

// The active clip of track 0..23 at demo time `time`, and its local time; null
// when the track shows nothing (past its last clip or in a clip's gap).
const Clip* timeline_select(const Timeline* timeline, uint32_t track, uint32_t time, uint32_t* local_time);

inline uint32_t timeline_clip_count(const Timeline* timeline, uint32_t track) {
    return track < TRACK_COUNT ? timeline->tracks[track].clips->count : 0;
}

// The time at which a clip's animated values and scene are evaluated.
inline uint32_t clip_value_time(const Clip* clip, uint32_t local_time) {
    return local_time + static_cast<uint32_t>(clip->offset);
}

inline bool camera_value_dynamic(const Camera* camera, uint32_t k) {
    if (k == CAMERA_FOV) return camera->projection_mode >= PROJECTION_DYNAMIC_FOV;
    return (camera->dynamic_flags & CAMERA_DYNAMIC_BITS[k]) != 0;
}

// The nine camera values at `value_time`, in CAMERA_* order. An orthographic
// camera's field of view is not read from the document and comes out 0.
void camera_evaluate(const Camera* camera, const HandlePool* variables, uint32_t value_time,
                     float out[CAMERA_VALUE_COUNT]);
