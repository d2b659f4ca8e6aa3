// The Demo record that one document loads into, and the document loader that
// walks a document one element per step.
#pragma once
#include <cstdint>
#include <cstdio>

#include "platform/caps.h"
#include "storage/pool.h"
#include "storage/xml.h"

struct Timeline;

using LoadingProgress = int32_t;   // 0..100
constexpr LoadingProgress LOADING_DONE = 100;

struct Demo {
    char music_file[32];
    int32_t music_offset_ms;
    Timeline* timeline;
    HandlePool* scenes;               // Scene
    HandlePool* materials;            // Material
    HandlePool* lights;               // Light
    HandlePool* layers;               // Layer
    HandlePool* procedural_textures;  // ProceduralTexture
    HandlePool* variables;            // Variable
    HandlePool* effects2d;            // Effect2D
    HandlePool* models;               // Mesh
    HandlePool* bitmaps;              // Bitmap
    HandlePool* genmeshes;            // Genmesh
    HandlePool* texture_refs;         // TextureRef
    HandlePool* cubemaps;             // Cubemap
    HandlePool* fonts;                // Font
};

struct DocumentLoader {
    XmlNode* root;           // parsed document tree (owned)
    int32_t element_total;
    int32_t elements_done;
    XmlNode* section;        // current section
    XmlNode* element;        // next element
    Demo* demo;              // owned
};

struct DemoPackage;

Demo* demo_create();
void demo_document_open(DocumentLoader* loader, FILE* package, const char* entry_name);
LoadingProgress demo_document_step(DocumentLoader* loader, FILE* package, bool use_shaders,
                                   const RenderCaps* caps);
void demo_document_finish(DocumentLoader* loader);
void demo_unload(XmlNode* root, Demo* demo, const RenderCaps* caps);
