// The Demo record: its pools created empty, and everything its records hold
// released in a fixed order. Depends on every demo and gen record type.
#include "demo/demo.h"

#include <cstdlib>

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
#include "storage/pool.h"
#include "storage/xml.h"

// Zeroes the whole record with calloc, then gives it a timeline and one empty pool per record
// kind, each pool sized for that kind's record, so later handlers only add to pools that already
// exist.
Demo* demo_create() {
    Demo* demo = static_cast<Demo*>(std::calloc(1, sizeof(Demo)));
    // Already zero from calloc; the music name is set empty and the offset set to 0 again
    // explicitly.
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

// The parsed document tree is freed even when `demo` is null; with a record, every pool's records
// are released first, then the pools, then the record itself.
void demo_unload(XmlNode* root, Demo* demo, const RenderCaps* caps) {
    if (root) xml_free(root);
    if (!demo) return;
    // Each pool_each call runs its release on every record in that pool; the order of these calls
    // is fixed, and `caps` is passed on only to the mesh and effect releases.
    pool_each<ProceduralTexture>(demo->procedural_textures,
                                    [](ProceduralTexture* node) { procedural_texture_release(node); });
    pool_each<Mesh>(demo->models, [caps](Mesh* mesh) { mesh_release(mesh, caps); });
    pool_each<Effect2D>(demo->effects2d, [caps](Effect2D* effect) { effect_release(effect, caps); });
    pool_each<Bitmap>(demo->bitmaps, [](Bitmap* bitmap) { bitmap_release(bitmap); });
    pool_each<Cubemap>(demo->cubemaps, [](Cubemap* cubemap) { cubemap_release(cubemap); });
    pool_each<Material>(demo->materials, [](Material* material) { material_release(material); });
    pool_each<Genmesh>(demo->genmeshes, [](Genmesh* genmesh) { genmesh_release(genmesh); });
    // The timeline is released between the generated meshes and the scenes.
    timeline_release(demo->timeline);
    pool_each<Scene>(demo->scenes, [](Scene* scene) { scene_release(scene); });
    // Layers own no GL object; their pixels went at finish (or go with the pool).
    pool_each<Layer>(demo->layers, [](Layer* layer) { layer_release_pixels(layer); });
    // Pools are destroyed only after all releases, because pool_each reads each record from the
    // pool's own storage; lights, variables, texture refs and fonts get no per-record release and
    // go straight to pool_destroy.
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
    // The record goes last, as it holds every pool pointer used above.
    std::free(demo);
}
