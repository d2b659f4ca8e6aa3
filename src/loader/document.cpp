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

// The step caps its own reports here, so LOADING_DONE (100) comes only once the walk runs out of
// sections, not with the last element.
constexpr LoadingProgress LOADING_LAST_STEP = 99;

// False for a null node or one without a name, so callers pass a sibling pointer straight in
// without checking it.
bool name_is(const XmlNode* node, const char* name) {
    return node && node->name && std::strcmp(node->name, name) == 0;
}

// Counts direct children only; for a section these are the elements that steps load one at a time.
int32_t count_children(const XmlNode* node) {
    int32_t n = 0;
    for (const XmlNode* c = node->first_child; c; c = c->next) ++n;
    return n;
}

// The file name is cut to MUSIC_NAME_BYTES, and the buffer is zeroed first so no bytes of an
// earlier name survive. An attribute that is absent leaves the Demo's current value in place.
void music_section_read(Demo* demo, const XmlNode* section) {
    const auto& a = MUSIC_SECTION_ATTRIBUTES;
    if (const char* file = xml_attribute(section, a[MUSIC_ATTR_FILE].name)) {
        std::memset(demo->music_file, 0, MUSIC_NAME_BYTES);
        std::memcpy(demo->music_file, file, strnlen(file, MUSIC_NAME_BYTES));
    }
    if (xml_attribute(section, a[MUSIC_ATTR_OFFSET].name)) demo->music_offset_ms = xml_attr_int(section, a[MUSIC_ATTR_OFFSET].name);
}

// Every handler behind one signature, for the dispatch rows.
void load_layer(Demo* demo, const XmlNode* e, FILE*, bool, const RenderCaps*) { layer_load(demo->layers, e); }
void load_procedural(Demo* demo, const XmlNode* e, FILE* package, bool, const RenderCaps* caps) {
    procedural_texture_load(demo->procedural_textures, e, package, caps);
}
void load_model(Demo* demo, const XmlNode* e, FILE* package, bool, const RenderCaps* caps) {
    mesh_load_model(demo->models, e, package, caps);
}
void load_variable(Demo* demo, const XmlNode* e, FILE*, bool, const RenderCaps*) { variable_load(demo, e); }
void load_light(Demo* demo, const XmlNode* e, FILE*, bool, const RenderCaps*) { light_load(demo, e); }
void load_effect(Demo* demo, const XmlNode* e, FILE*, bool, const RenderCaps* caps) { effect_element_load(demo, e, caps); }
void load_bitmap(Demo* demo, const XmlNode* e, FILE* package, bool, const RenderCaps* caps) {
    bitmap_load(demo->bitmaps, e, package, caps);
}
void load_cubemap(Demo* demo, const XmlNode* e, FILE* package, bool, const RenderCaps* caps) {
    cubemap_load(demo->cubemaps, e, package, caps);
}
void load_font(Demo* demo, const XmlNode* e, FILE*, bool, const RenderCaps*) { font_load(demo, e); }
void load_texture_ref(Demo* demo, const XmlNode* e, FILE* package, bool, const RenderCaps* caps) {
    texture_ref_load(demo->texture_refs, e, package, caps);
}
void load_material(Demo* demo, const XmlNode* e, FILE*, bool use_shaders, const RenderCaps* caps) {
    material_element_load(demo, e, use_shaders, caps);
}
void load_genmesh(Demo* demo, const XmlNode* e, FILE*, bool, const RenderCaps*) { genmesh_load(demo, e); }
void load_scene(Demo* demo, const XmlNode* e, FILE*, bool, const RenderCaps*) { scene_load(demo, e); }
void load_track(Demo* demo, const XmlNode* e, FILE*, bool, const RenderCaps*) { track_load(demo, e); }

}  // namespace

// Row order is the order document_section_move looks for them: Music first, then LoadingScreen.
// LoadingScreen has no read, so passing over it changes nothing.
constexpr DocumentSectionRow DOCUMENT_SECTIONS[DOCUMENT_SECTION_COUNT] = {
    {MUSIC_SECTION_RULES.name, &MUSIC_SECTION_RULES, music_section_read},
    {LOADING_SCREEN_SECTION_RULES.name, &LOADING_SCREEN_SECTION_RULES, nullptr},
};

// Only the Track row is numbered, so its name is matched as a prefix. The assertion below holds
// the first XML_POOL_COUNT rows to the order of the pools.
constexpr DocumentElementRow DOCUMENT_ELEMENTS[DOCUMENT_ELEMENT_COUNT] = {
    {LAYER_RULES.name, 0, &LAYER_RULES, load_layer},
    {PROCEDURAL_TEXTURE_RULES.name, 0, &PROCEDURAL_TEXTURE_RULES, load_procedural},
    {MODEL_RULES.name, 0, &MODEL_RULES, load_model},
    {VARIABLE_RULES.name, 0, &VARIABLE_RULES, load_variable},
    {LIGHT_RULES.name, 0, &LIGHT_RULES, load_light},
    {EFFECT_RULES.name, 0, &EFFECT_RULES, load_effect},
    {BITMAP_RULES.name, 0, &BITMAP_RULES, load_bitmap},
    {CUBEMAP_RULES.name, 0, &CUBEMAP_RULES, load_cubemap},
    {FONT_RULES.name, 0, &FONT_RULES, load_font},
    {TEXTURE_REF_RULES.name, 0, &TEXTURE_REF_RULES, load_texture_ref},
    {MATERIAL_RULES.name, 0, &MATERIAL_RULES, load_material},
    {GENMESH_RULES.name, 0, &GENMESH_RULES, load_genmesh},
    {SCENE_RULES.name, 0, &SCENE_RULES, load_scene},
    {TRACK_RULES.name, TRACK_COUNT, &TRACK_RULES, load_track},
};

// Row k fills pool k, and only those rows make records.
constexpr bool rows_fill_their_pools() {
    // Each row k below XML_POOL_COUNT must name pool k, and every later row must name
    // XML_POOL_NONE. Reordering the table or the pools then breaks the build instead of filling
    // the wrong pool.
    for (uint32_t k = 0; k < DOCUMENT_ELEMENT_COUNT; ++k)
        if (DOCUMENT_ELEMENTS[k].rules->pool != (k < XML_POOL_COUNT ? XmlPool(k) : XML_POOL_NONE)) return false;
    return true;
}
static_assert(rows_fill_their_pools());

// A linear scan in which the first matching row wins; a null name matches nothing. For the
// numbered row only strlen(row.name) characters are compared, so "Track12" picks the Track row.
const DocumentElementRow* document_element_row(const char* name) {
    if (!name) return nullptr;
    for (const DocumentElementRow& row : DOCUMENT_ELEMENTS) {
        if (row.numbered ? std::strncmp(name, row.name, std::strlen(row.name)) == 0 : std::strcmp(name, row.name) == 0)
            return &row;
    }
    return nullptr;
}

// Each row is tried once, in row order, against the next sibling. If Music and then LoadingScreen
// follow section A and B comes after them, both are passed and next is B. If LoadingScreen comes
// before Music, row 1 takes LoadingScreen and Music becomes next, so its children load as
// elements.
SectionMove document_section_move(const XmlNode* section) {
    SectionMove move{};
    XmlNode* next = section ? section->next : nullptr;
    for (uint32_t k = 0; k < DOCUMENT_SECTION_COUNT && next; ++k) {
        if (!name_is(next, DOCUMENT_SECTIONS[k].name)) continue;
        move.passed[k] = next;
        next = next->next;
    }
    move.next = next;
    return move;
}

// Every field is reset first, so a missing package, a missing entry or text that fails to parse
// leaves a loader whose first step returns LOADING_DONE. A Demo is created in every case, for
// finish and close.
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
            // The total counts the children of every section, including those of sections that a
            // move passes over.
            for (const XmlNode* s = root_element->first_child; s; s = s->next)
                loader->element_total += count_children(s);
            // The document settings are read but carry nothing the player uses.
            (void)xml_attr_int(root_element, DOCUMENT_ATTRIBUTES[DOCUMENT_ATTR_COMBINERS].name);
            (void)xml_attribute(root_element, DOCUMENT_ATTRIBUTES[DOCUMENT_ATTR_TITLE].name);
        }
    }
    loader->demo = demo_create();
}

// Loads at most one element per call. When the current section is used up, it moves on, reading
// the sections it passes, until a section has children; an empty section costs no step of its own.
LoadingProgress demo_document_step(DocumentLoader* loader, FILE* package, bool use_shaders,
                                   const RenderCaps* caps) {
    if (!loader->section) return LOADING_DONE;
    Demo* demo = loader->demo;

    // Only a move to a new section looks at section names; the sections it
    // passes over give what they hold before the next one's elements load.
    while (!loader->element) {
        const SectionMove move = document_section_move(loader->section);
        for (uint32_t k = 0; k < DOCUMENT_SECTION_COUNT; ++k)
            if (move.passed[k] && DOCUMENT_SECTIONS[k].read) DOCUMENT_SECTIONS[k].read(demo, move.passed[k]);
        loader->section = move.next;
        // The end of the document: this call returns LOADING_DONE without loading anything.
        if (!loader->section) return LOADING_DONE;
        loader->element = loader->section->first_child;
    }

    // Dispatches the element to the handler of its kind; unknown names are skipped.
    if (const DocumentElementRow* row = document_element_row(loader->element->name))
        row->load(demo, loader->element, package, use_shaders, caps);
    // Skipped elements count too, so progress still reaches the total when some names are unknown.
    loader->elements_done += 1;
    loader->element = loader->element->next;

    // Example: 3 of 8 elements done gives 37.5, truncated to 37. The last element gives 100, which
    // is held to LOADING_LAST_STEP, and the call after it returns LOADING_DONE.
    LoadingProgress progress = static_cast<LoadingProgress>(
        static_cast<float>(loader->elements_done) / static_cast<float>(loader->element_total) * 100.0f);
    return progress < LOADING_LAST_STEP ? progress : LOADING_LAST_STEP;
}

// Runs after the walk. The procedural graph is generated at LAYER_SIZE from the loaded layers, and
// only then are the pixel copies of the layers and procedural textures released.
void demo_document_finish(DocumentLoader* loader) {
    Demo* demo = loader->demo;
    if (!demo) return;
    procedural_graph_generate(demo->procedural_textures, demo->layers, LAYER_SIZE);
    // Only the GL textures are needed from here on.
    pool_each<Layer>(demo->layers, [](Layer* layer) { layer_release_pixels(layer); });
    pool_each<ProceduralTexture>(demo->procedural_textures,
                                    [](ProceduralTexture* node) { procedural_texture_release_pixels(node); });
}

// When material_load returns null, preparation is skipped, so only materials that were created
// reach the renderer.
void material_element_load(Demo* demo, const XmlNode* element, bool use_shaders, const RenderCaps* caps) {
    if (Material* material = material_load(demo, element))
        material_prepare(demo, material, use_shaders, caps);
}
