// The timeline: the "TrackN" element handler (clips, their cameras and the
// per-second index), clip selection at a demo time and camera evaluation.
// Depends on the handle pools, the XML readers and AnimValue.
#include "demo/timeline.h"
#include "demo/demo.h"
#include "storage/pool.h"
#include "storage/xml.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t TRACK_PREFIX_LENGTH = std::char_traits<char>::length(TRACK_RULES.name);
constexpr long FIRST_TRACK_NUMBER = 1;

// A clip's first nine children, by position; missing ones leave their value 0.
// The field of view reads by rules of its own: "ortographic" reads no value.
void camera_load(Camera* camera, const XmlNode* child) {
    for (uint32_t k = 0; k < CAMERA_VALUE_COUNT && child; ++k, child = child->next) {
        const XmlCase& read = anim_read_case(child, *xml_child_element(CLIP_CHILDREN[0], k), &camera->camera_values[k]);
        if (read.unused) {
            camera->projection_mode = PROJECTION_ORTHOGRAPHIC;
            continue;
        }
        const bool dynamic = read.handle == XML_POOL_VARIABLE;
        if (k == CAMERA_FOV)
            camera->projection_mode = dynamic ? PROJECTION_DYNAMIC_FOV : PROJECTION_PERSPECTIVE;
        else if (dynamic)
            camera->dynamic_flags |= CAMERA_DYNAMIC_BITS[k];
        else
            camera->dynamic_flags &= static_cast<uint8_t>(~CAMERA_DYNAMIC_BITS[k]);
    }
}

// Points the index entries of the seconds that clip `position`, running from
// `start` to `end`, begins within (or starts exactly at) to that clip. Seconds
// past the index are not recorded.
void index_clip(Track* track, uint32_t start, uint32_t end, int16_t position) {
    const uint32_t into_second = start % TIME_UNITS_PER_SECOND;
    uint32_t first;
    if (into_second == 0)
        first = start / TIME_UNITS_PER_SECOND;
    else if (into_second + (end - start) >= TIME_UNITS_PER_SECOND)
        first = start / TIME_UNITS_PER_SECOND + 1;
    else
        return;
    const uint32_t last = end / TIME_UNITS_PER_SECOND;
    for (uint32_t s = first; s <= last && s < SECOND_INDEX_SIZE; ++s) track->second_index[s] = position;
}

}  // namespace

Timeline* timeline_create() {
    Timeline* timeline = new Timeline{};
    for (Track& track : timeline->tracks) track.clips = small_pool_create(sizeof(Clip));
    return timeline;
}

void timeline_release(Timeline* timeline) {
    if (!timeline) return;
    for (Track& track : timeline->tracks)
        if (track.clips) small_pool_destroy(track.clips);
    delete timeline;
}

void track_load(Demo* demo, const XmlNode* element) {
    const long number = std::strtol(element->name + TRACK_PREFIX_LENGTH, nullptr, 10);
    if (number < FIRST_TRACK_NUMBER || number >= FIRST_TRACK_NUMBER + static_cast<long>(TRACK_COUNT)) return;
    Track* track = &demo->timeline->tracks[number - FIRST_TRACK_NUMBER];

    // Each Track element starts its running time at 0.
    uint32_t start = 0;
    for (const XmlNode* child = element->first_child; child; child = child->next) {
        const uint8_t handle = small_pool_add(track->clips);
        Clip* clip = small_pool_get<Clip>(track->clips, handle);
        if (!clip) return;   // the track is full
        std::memset(clip, 0, sizeof(Clip));
        const auto& a = CLIP_ATTRIBUTES;
        clip->scene_id = static_cast<uint16_t>(xml_attr_int(child, a[CLIP_ATTR_ID].name));
        clip->space_before = xml_attr_int(child, a[CLIP_ATTR_SPACE_BEFORE].name);
        clip->length = xml_attr_int(child, a[CLIP_ATTR_LENGTH].name);
        clip->offset = xml_attr_int(child, a[CLIP_ATTR_OFFSET].name);
        clip->kind = static_cast<uint8_t>(xml_attr_int(child, a[CLIP_ATTR_TYPE].name));
        // Only the types that draw into a texture read their target.
        if (!xml_case_number(*a[CLIP_ATTR_RTEX].cases, clip->kind).unused)
            clip->rtex = static_cast<uint16_t>(xml_attr_int(child, a[CLIP_ATTR_RTEX].name));
        clip->clearcolor = static_cast<uint16_t>(xml_attr_int(child, a[CLIP_ATTR_CLEARCOLOR].name));
        clip->clear_flags = static_cast<uint8_t>(
            ((xml_attr_int(child, a[CLIP_ATTR_CLEARCOLORBUFFER].name) & 1) ? CLIP_CLEAR_COLOR : 0) |
            ((xml_attr_int(child, a[CLIP_ATTR_CLEARZBUFFER].name) & 1) ? CLIP_CLEAR_DEPTH : 0) |
            ((xml_attr_int(child, a[CLIP_ATTR_ALLOWFREEMOVE].name) & 1) ? CLIP_FREE_MOVE : 0));
        camera_load(&clip->camera, child->first_child);
        clip->end_time = start + static_cast<uint32_t>(clip->space_before) + static_cast<uint32_t>(clip->length);
        index_clip(track, start, clip->end_time, static_cast<int16_t>(handle - 1));
        start = clip->end_time;
    }
}

const Clip* timeline_select(const Timeline* timeline, uint32_t track_number, uint32_t time, uint32_t* local_time) {
    if (track_number >= TRACK_COUNT) return nullptr;
    const Track& track = timeline->tracks[track_number];
    // Past the index the walk starts from its last entry: every clip that
    // ends later comes after it.
    uint32_t second = time / TIME_UNITS_PER_SECOND;
    if (second >= SECOND_INDEX_SIZE) second = SECOND_INDEX_SIZE - 1;
    const uint32_t count = track.clips->count;
    uint32_t i = static_cast<uint16_t>(track.second_index[second]);
    const Clip* clip = nullptr;
    while (i < count) {
        clip = small_pool_get<Clip>(track.clips, i + 1);
        if (time <= clip->end_time) break;
        ++i;
    }
    if (i >= count) return nullptr;
    const uint32_t start = i == 0 ? 0 : small_pool_get<Clip>(track.clips, i)->end_time;
    const uint32_t begin = start + static_cast<uint32_t>(clip->space_before);
    if (time < begin) return nullptr;   // in the clip's gap
    *local_time = time - begin;
    return clip;
}

void camera_evaluate(const Camera* camera, const HandlePool* variables, uint32_t value_time,
                     float out[CAMERA_VALUE_COUNT]) {
    for (uint32_t k = 0; k < CAMERA_VALUE_COUNT; ++k)
        out[k] = anim_value(camera->camera_values[k], camera_value_dynamic(camera, k), variables, value_time);
}
