// The document loader: opens a demo document from the package, walks it one
// element per step into a Demo and finishes it (procedural textures). Each
// element kind's handler lives with its record type and is only dispatched
// from here; materials are prepared for the renderer in the same step.
#include <cstdlib>
#include <cstring>

#include "loader/loader.h"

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
#include "platform/caps.h"
#include "render/material_prepare.h"
#include "storage/package.h"
#include "storage/pool.h"
#include "storage/xml.h"

namespace {

constexpr size_t MUSIC_FILE_SIZE = sizeof(Demo::music_file);
constexpr LoadingProgress LOADING_LAST_STEP = 99;

bool name_is(const XmlNode* node, const char* name) {
    return node && node->name && std::strcmp(node->name, name) == 0;
}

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
    else if (std::strcmp(name, "Material") == 0) material_element_load(demo, element, use_shaders, caps);
    else if (std::strcmp(name, "Genmesh") == 0) genmesh_load(demo, element);
    else if (std::strcmp(name, "Scene") == 0) scene_load(demo, element);
    else if (std::strncmp(name, "Track", 5) == 0) track_load(demo, element);
}

}  // namespace

void demo_document_open(DocumentLoader* loader, FILE* package, const char* entry_name) {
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
        XmlNode* root_element = loader->root->first_child;
        if (root_element) {
            loader->section = root_element->first_child;
            if (loader->section) loader->element = loader->section->first_child;
            for (const XmlNode* s = root_element->first_child; s; s = s->next)
                loader->element_total += count_children(s);
            // The document settings are read but carry nothing the player uses.
            (void)xml_attr_int(root_element, "enable_texture_combiners");
            (void)xml_attribute(root_element, "title");
        }
    }
    loader->demo = demo_create();
}

LoadingProgress demo_document_step(DocumentLoader* loader, FILE* package, bool use_shaders,
                                   const RenderCaps* caps) {
    if (!loader->section) return LOADING_DONE;
    Demo* demo = loader->demo;

    // Only a move to a new section looks at section names: "Music" first, then
    // "LoadingScreen"; the first section's children are taken as they come.
    while (!loader->element) {
        loader->section = loader->section->next;
        if (!loader->section) return LOADING_DONE;
        if (name_is(loader->section, "Music")) {
            if (const char* file = xml_attribute(loader->section, "file")) {
                std::memset(demo->music_file, 0, MUSIC_FILE_SIZE);
                std::memcpy(demo->music_file, file, strnlen(file, MUSIC_FILE_SIZE));
            }
            if (xml_attribute(loader->section, "offset"))
                demo->music_offset_ms = xml_attr_int(loader->section, "offset");
            loader->section = loader->section->next;
            if (!loader->section) return LOADING_DONE;
        }
        if (name_is(loader->section, "LoadingScreen")) {
            loader->section = loader->section->next;
            if (!loader->section) return LOADING_DONE;
        }
        loader->element = loader->section->first_child;
    }

    element_dispatch(demo, loader->element, package, use_shaders, caps);
    loader->elements_done += 1;
    loader->element = loader->element->next;

    LoadingProgress progress = static_cast<LoadingProgress>(
        static_cast<float>(loader->elements_done) / static_cast<float>(loader->element_total) * 100.0f);
    return progress < LOADING_LAST_STEP ? progress : LOADING_LAST_STEP;
}

void demo_document_finish(DocumentLoader* loader) {
    Demo* demo = loader->demo;
    if (!demo) return;
    procedural_graph_generate(demo->procedural_textures, demo->layers, LAYER_SIZE);
    // Only the GL textures are needed from here on.
    pool_each<Layer>(demo->layers, [](Layer* layer) { layer_release_pixels(layer); });
    pool_each<ProceduralTexture>(demo->procedural_textures,
                                    [](ProceduralTexture* node) { procedural_texture_release_pixels(node); });
}

void material_element_load(Demo* demo, const XmlNode* element, bool use_shaders, const RenderCaps* caps) {
    if (Material* material = material_load(demo, element))
        material_prepare(demo, material, use_shaders, caps);
}
