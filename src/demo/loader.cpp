// The document loader: opens a demo document from the package, walks it one
// element per step into a Demo, finishes it (procedural textures) and unloads it.
// Owns the Demo record and its pools; each element kind's handler lives with
// its record type and is only dispatched from here.
#include <cstdlib>
#include <cstring>

#include "demo/demo.h"
#include "demo/effect_params.h"
#include "demo/genmesh.h"
#include "demo/light.h"
#include "demo/material.h"
#include "demo/scene.h"
#include "demo/timeline.h"
#include "demo/variable.h"
#include "gen/effect.h"
#include "gen/layer.h"
#include "gen/mesh.h"
#include "gen/procedural.h"
#include "gen/texture.h"
#include "storage/package.h"

namespace {

// Bound for copying the music name into the Demo.
constexpr size_t MUSIC_FILE_SIZE = sizeof(Demo::music_file);
// Progress returned by a step never passes 99; loading ends only with LOADING_DONE.
constexpr LoadingProgress LOADING_LAST_STEP = 99;

// Null-safe: a null node or a node without a name never matches.
bool name_is(const XmlNode* node, const char* name) {
    return node && node->name && std::strcmp(node->name, name) == 0;
}

// Counts direct children only.
int32_t count_children(const XmlNode* node) {
    int32_t n = 0;
    for (const XmlNode* c = node->first_child; c; c = c->next) ++n;
    return n;
}

// Dispatches one element to the handler of its kind; unknown names are skipped.
void element_dispatch(Demo* demo, const XmlNode* element, FILE* package, bool use_shaders,
                      const RenderCaps* caps) {
    const char* name = element->name;
    if (!name) return;
    // Names are matched exactly, except that any name starting with "Track" goes to track_load;
    // names matching nothing are ignored but still counted as done.
    if (std::strcmp(name, "Layer") == 0) layer_load(demo->layers, element);
    else if (std::strcmp(name, "ProceduralTexture") == 0) procedural_texture_load(demo->procedural_textures, element, package, caps);
    else if (std::strcmp(name, "Model") == 0) mesh_load_model(demo->models, element, package, caps);
    else if (std::strcmp(name, "Variable") == 0) variable_load(demo, element);
    else if (std::strcmp(name, "Light") == 0) light_load(demo, element);
    else if (std::strcmp(name, "Effect2D") == 0) effect_element_load(demo, element, caps);
    else if (std::strcmp(name, "Bitmap") == 0) bitmap_load(demo->bitmaps, element, package, caps);
    else if (std::strcmp(name, "Cubemap") == 0) cubemap_load(demo->cubemaps, element, package, caps);
    else if (std::strcmp(name, "Font") == 0) font_load(demo, element);
    else if (std::strcmp(name, "TETexture") == 0) texture_ref_load(demo->texture_refs, element, package, caps);
    else if (std::strcmp(name, "Material") == 0) material_load(demo, element, use_shaders, caps);
    else if (std::strcmp(name, "Genmesh") == 0) genmesh_load(demo, element);
    else if (std::strcmp(name, "Scene") == 0) scene_load(demo, element);
    else if (std::strncmp(name, "Track", 5) == 0) track_load(demo, element);
}

// Calls release on every record of a pool, first to last.
template <typename T, typename Release>
void release_each(HandlePool* pool, Release release) {
    // Handles run from 1 to count; handle 0 never names a record.
    if (!pool) return;
    for (uint32_t h = 1; h <= pool->count; ++h) release(pool_get<T>(pool, h));
}

}  // namespace

// Same construction as in demo.cpp: a zeroed record, a timeline and one empty pool per record
// kind.
Demo* demo_create() {
    Demo* demo = static_cast<Demo*>(std::calloc(1, sizeof(Demo)));
    demo->music_file[0] = 0;
    demo->music_offset_ms = 0;
    demo->timeline = timeline_create();
    demo->scenes = pool_create(sizeof(Scene));
    demo->materials = pool_create(sizeof(Material));
    demo->lights = pool_create(sizeof(Light));
    demo->layers = pool_create(sizeof(Layer));
    demo->procedural_textures = pool_create(sizeof(ProceduralTexture));
    demo->variables = pool_create(sizeof(Variable));
    demo->effects2d = pool_create(sizeof(Effect2D));
    demo->models = pool_create(sizeof(Mesh));
    demo->bitmaps = pool_create(sizeof(Bitmap));
    demo->genmeshes = pool_create(sizeof(Genmesh));
    demo->texture_refs = pool_create(sizeof(TextureRef));
    demo->cubemaps = pool_create(sizeof(Cubemap));
    demo->fonts = pool_create(sizeof(Font));
    return demo;
}

void demo_document_open(DocumentLoader* loader, FILE* package, const char* entry_name) {
    // Counters and cursors are reset first, so a missing package, an unreadable entry or a failed
    // parse leaves a loader with no section.
    loader->root = nullptr;
    loader->element_total = 0;
    loader->elements_done = 0;
    loader->section = nullptr;
    loader->element = nullptr;

    if (package) {
        auto text = package_read_compressed(package, entry_name);
        if (text) loader->root = xml_parse(reinterpret_cast<const char*>(text->data()));
    }
    if (loader->root) {
        // The document's root element; its children are the sections, and theirs are the elements.
        XmlNode* root_element = loader->root->first_child;
        if (root_element) {
            loader->section = root_element->first_child;
            if (loader->section) loader->element = loader->section->first_child;
            // Children of every section are counted, including sections that are skipped later, so
            // elements_done can stay below element_total.
            for (const XmlNode* s = root_element->first_child; s; s = s->next)
                loader->element_total += count_children(s);
            // The document settings are read but carry nothing the player uses.
            (void)xml_attr_int(root_element, "enable_texture_combiners");
            (void)xml_attribute(root_element, "title");
        }
    }
    // A Demo is made even without a document, so step, finish and unload always have a record.
    loader->demo = demo_create();
}

LoadingProgress demo_document_step(DocumentLoader* loader, FILE* package, bool use_shaders,
                                   const RenderCaps* caps) {
    // No section means no document, or the last section is done.
    if (!loader->section) return LOADING_DONE;
    Demo* demo = loader->demo;

    // Only a move to a new section looks at section names: "Music" first, then
    // "LoadingScreen"; the first section's children are taken as they come.
    while (!loader->element) {
        // Runs only when the current section has no elements left.
        loader->section = loader->section->next;
        if (!loader->section) return LOADING_DONE;
        if (name_is(loader->section, "Music")) {
            if (const char* file = xml_attribute(loader->section, "file")) {
                // The buffer is zeroed first, so a shorter name ends in zeros.
                std::memset(demo->music_file, 0, MUSIC_FILE_SIZE);
                std::memcpy(demo->music_file, file, strnlen(file, MUSIC_FILE_SIZE));
            }
            // Without an "offset" attribute the offset keeps its earlier value (0 from creation).
            if (xml_attribute(loader->section, "offset"))
                demo->music_offset_ms = xml_attr_int(loader->section, "offset");
            // A Music section holds no elements of its own, so the cursor moves past it.
            loader->section = loader->section->next;
            if (!loader->section) return LOADING_DONE;
        }
        if (name_is(loader->section, "LoadingScreen")) {
            loader->section = loader->section->next;
            if (!loader->section) return LOADING_DONE;
        }
        // A section without children leaves element null, and the loop moves on to the next
        // section.
        loader->element = loader->section->first_child;
    }

    // Exactly one element is handled per call.
    element_dispatch(demo, loader->element, package, use_shaders, caps);
    loader->elements_done += 1;
    loader->element = loader->element->next;

    // Float ratio truncated to a whole percent: 50 of 200 elements gives 25.
    LoadingProgress progress = static_cast<LoadingProgress>(
        static_cast<float>(loader->elements_done) / static_cast<float>(loader->element_total) * 100.0f);
    return progress < LOADING_LAST_STEP ? progress : LOADING_LAST_STEP;
}

void demo_document_finish(DocumentLoader* loader) {
    // Call after all steps: the procedural graph is generated from the layers at LAYER_SIZE, and
    // only then are the pixel copies of layers and procedural textures released.
    Demo* demo = loader->demo;
    if (!demo) return;
    procedural_graph_generate(demo->procedural_textures, demo->layers, LAYER_SIZE);
    // Only the GL textures are needed from here on.
    release_each<Layer>(demo->layers, [](Layer* layer) { layer_release_pixels(layer); });
    release_each<ProceduralTexture>(demo->procedural_textures,
                                    [](ProceduralTexture* node) { procedural_texture_release_pixels(node); });
}

// Same release order as in demo.cpp; the tree is freed even without a Demo.
void demo_unload(XmlNode* root, Demo* demo, const RenderCaps* caps) {
    if (root) xml_free(root);
    if (!demo) return;
    release_each<ProceduralTexture>(demo->procedural_textures,
                                    [](ProceduralTexture* node) { procedural_texture_release(node); });
    release_each<Mesh>(demo->models, [caps](Mesh* mesh) { mesh_release(mesh, caps); });
    release_each<Effect2D>(demo->effects2d, [caps](Effect2D* effect) { effect_release(effect, caps); });
    release_each<Bitmap>(demo->bitmaps, [](Bitmap* bitmap) { bitmap_release(bitmap); });
    release_each<Cubemap>(demo->cubemaps, [](Cubemap* cubemap) { cubemap_release(cubemap); });
    release_each<Material>(demo->materials, [](Material* material) { material_release(material); });
    release_each<Genmesh>(demo->genmeshes, [](Genmesh* genmesh) { genmesh_release(genmesh); });
    // Here the timeline is freed with timeline_destroy, in the same place in the order.
    timeline_destroy(demo->timeline);
    release_each<Scene>(demo->scenes, [](Scene* scene) { scene_release(scene); });
    // Layers own no GL object; their pixels went at finish (or go with the pool).
    release_each<Layer>(demo->layers, [](Layer* layer) { layer_release_pixels(layer); });
    // Pools go only after every release has read its records from them.
    pool_destroy(demo->scenes);
    pool_destroy(demo->materials);
    pool_destroy(demo->lights);
    pool_destroy(demo->layers);
    pool_destroy(demo->procedural_textures);
    pool_destroy(demo->variables);
    pool_destroy(demo->effects2d);
    pool_destroy(demo->models);
    pool_destroy(demo->bitmaps);
    pool_destroy(demo->genmeshes);
    pool_destroy(demo->texture_refs);
    pool_destroy(demo->cubemaps);
    pool_destroy(demo->fonts);
    // The record last, since it holds all the pool pointers.
    std::free(demo);
}
