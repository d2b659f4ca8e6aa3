// A demo document (the inflated XML) walked as the document loader walks it,
// with the handlers that need no GL: Variables, Layers (two an input),
// Lights, Fonts, Genmeshes, Scenes and Tracks. Then what loaded is evaluated
// as playback does: every Variable, every track's clip and its camera, every
// light and object transform at times from the start to far past the end,
// every Genmesh at three of them. Materials, procedural textures, models,
// effects, bitmaps and cube maps make GL objects and are left to the GL
// tests (the model parser has its own target).
#include <cstdint>
#include <cstring>
#include <string>

#include "demo/anim.h"
#include "demo/demo.h"
#include "demo/genmesh.h"
#include "demo/light.h"
#include "demo/scene.h"
#include "demo/timeline.h"
#include "demo/variable.h"
#include "gen/layer.h"
#include "gen/tables.h"
#include "loader/loader.h"
#include "storage/pool.h"
#include "storage/xml.h"

namespace {

constexpr uint32_t TIMES[] = {0, 1, 99, 100, 1234, 6000, 71999, 72000, 500000, 0x7FFFFFFFu, 0xFFFFFFFFu};
// A Genmesh is rebuilt whole at each update, most of the target's time: the
// start, a time inside the sample and one past any end reach its paths, the
// other times would only repeat that work with other values.
constexpr uint32_t GENMESH_TIMES[] = {0, 6000, 0xFFFFFFFFu};

// Each Layer allocates a whole 256 x 256 image (a mapping of its own under
// the sanitizers): a few per input reach every generator over the corpus;
// more would repeat them with other values and take most of the target's time.
constexpr uint32_t LAYERS_PER_INPUT = 2;
// And generates a 128 x 128 corner of it, the smallest size at which every
// generator takes every branch it takes at 256 (the largest blob cells are
// 128 pixels wide): a quarter of the pixels, which were most of the time.
constexpr uint32_t LAYER_FUZZ_SIZE = 128;

// The loader's row for the element, when its handler needs no GL; a Layer
// as its handler reads it, generated at LAYER_FUZZ_SIZE.
void dispatch(Demo* demo, const XmlNode* element) {
    const DocumentElementRow* row = document_element_row(element->name);
    if (!row) return;
    const XmlElementRule* rules = row->rules;
    if (rules == &LAYER_RULES) {
        if (demo->layers->count >= LAYERS_PER_INPUT) return;
        if (Layer* layer = layer_add(demo->layers, element)) generate_layer(layer, LAYER_FUZZ_SIZE);
        return;
    }
    if (rules == &VARIABLE_RULES || rules == &LIGHT_RULES || rules == &FONT_RULES ||
        rules == &GENMESH_RULES || rules == &SCENE_RULES || rules == &TRACK_RULES)
        row->load(demo, element, nullptr, false, nullptr);
}

// The loader's section walk: the first section's children as they come, then
// each later section's, with "Music" and "LoadingScreen" passed over.
void load(Demo* demo, XmlNode* root) {
    const XmlNode* root_element = root->first_child;
    if (!root_element) return;
    for (const XmlNode* section = root_element->first_child; section; section = document_section_move(section).next)
        for (const XmlNode* element = section->first_child; element; element = element->next) dispatch(demo, element);
}

bool is_genmesh_time(uint32_t time) {
    for (uint32_t t : GENMESH_TIMES)
        if (t == time) return true;
    return false;
}

void evaluate(Demo* demo, uint32_t time) {
    volatile float sink = 0.0f;   // keeps the evaluations
    pool_each<Variable>(demo->variables, [&](Variable* v) { sink = sink + variable_evaluate(v, time); });
    for (uint32_t track = 0; track < TRACK_COUNT; ++track) {
        uint32_t local = 0;
        const Clip* clip = timeline_select(demo->timeline, track, time, &local);
        if (!clip) continue;
        float camera[CAMERA_VALUE_COUNT];
        camera_evaluate(&clip->camera, demo->variables, clip_value_time(clip, local), camera);
        sink = sink + camera[CAMERA_FOV];
    }
    pool_each<Light>(demo->lights, [&](Light* light) {
        float values[LIGHT_VALUE_COUNT];
        light_evaluate(light, demo->variables, time, values);
        sink = sink + values[0];
    });
    pool_each<Scene>(demo->scenes, [&](Scene* scene) {
        for (uint32_t h = 1; h <= scene->objects->count; ++h) {
            const SceneObject* object = small_pool_get<SceneObject>(scene->objects, h);
            for (uint32_t k = 0; k < SCENE_TRANSFORM_COUNT; ++k)
                sink = sink + anim_value(object->transform[k], (object->dynamic_flags >> k) & 1u, demo->variables, time);
        }
    });
    if (!is_genmesh_time(time)) return;
    for (uint32_t h = 1; h <= demo->genmeshes->count; ++h) {
        const Mesh* mesh = genmesh_update(h, demo->genmeshes, demo->variables, time);
        if (!mesh) __builtin_trap();   // every loaded handle names a Genmesh
        for (uint32_t i = 0; i < mesh->index_count; ++i)
            if (mesh->indices[i] >= mesh->vertex_count) __builtin_trap();   // the renderer trusts the indices
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool tables = [] {
        tables_init();   // the player builds them before loading
        return true;
    }();
    (void)tables;
    std::string text(reinterpret_cast<const char*>(data), size);
    XmlNode* root = xml_parse(text.c_str());
    Demo* demo = demo_create();
    load(demo, root);
    for (uint32_t time : TIMES) evaluate(demo, time);
    demo_unload(root, demo, nullptr);
    return 0;
}
