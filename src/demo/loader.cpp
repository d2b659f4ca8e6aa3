// The document loader: opens a demo document from the package, walks it one
// element per step into a Demo, finishes it (procedural textures) and unloads it.
// Owns the Demo record and its pools; each element kind's handler lives with
// its record type and is only dispatched from here.
#include <cstdlib>
#include <cstring>

#include "demo/demo.h"
#include "storage/package.h"

#if __has_include("demo/timeline.h")
#include "demo/timeline.h"
#define TAV_HAVE_TIMELINE 1
#endif
#if __has_include("demo/variable.h")
#include "demo/variable.h"
#define TAV_HAVE_VARIABLE 1
#endif
#if __has_include("demo/light.h")
#include "demo/light.h"
#define TAV_HAVE_LIGHT 1
#endif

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
    (void)demo; (void)package; (void)use_shaders; (void)caps;
    const char* name = element->name;
    if (!name) return;
#ifdef TAV_HAVE_VARIABLE
    if (std::strcmp(name, "Variable") == 0) { variable_load(demo, element); return; }
#endif
#ifdef TAV_HAVE_LIGHT
    if (std::strcmp(name, "Light") == 0) { light_load(demo, element); return; }
#endif
#ifdef TAV_HAVE_TIMELINE
    if (std::strncmp(name, "Track", 5) == 0) { track_load(demo, element); return; }
#endif
}

}  // namespace

Demo* demo_create() {
    Demo* demo = static_cast<Demo*>(std::calloc(1, sizeof(Demo)));
    demo->music_file[0] = 0;
    demo->music_offset_ms = 0;
#ifdef TAV_HAVE_TIMELINE
    demo->timeline = timeline_create();
#endif
    // Record sizes are set by each kind's module when it lands; unknown kinds
    // get a 1-byte record size so that their pools stay valid and empty.
    demo->scenes = pool_create(1);
    demo->materials = pool_create(1);
#ifdef TAV_HAVE_LIGHT
    demo->lights = pool_create(sizeof(Light));
#else
    demo->lights = pool_create(1);
#endif
    demo->layers = pool_create(1);
    demo->procedural_textures = pool_create(1);
#ifdef TAV_HAVE_VARIABLE
    demo->variables = pool_create(sizeof(Variable));
#else
    demo->variables = pool_create(1);
#endif
    demo->effects2d = pool_create(1);
    demo->models = pool_create(1);
    demo->bitmaps = pool_create(1);
    demo->genmeshes = pool_create(1);
    demo->texture_refs = pool_create(1);
    demo->cubemaps = pool_create(1);
    demo->fonts = pool_create(1);
    return demo;
}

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
    (void)loader;
}

void demo_unload(XmlNode* root, Demo* demo, const RenderCaps* caps) {
    (void)caps;
    if (root) xml_free(root);
    if (!demo) return;
#ifdef TAV_HAVE_TIMELINE
    timeline_destroy(demo->timeline);
#endif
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
    std::free(demo);
}
