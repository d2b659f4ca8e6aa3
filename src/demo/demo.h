// The Demo record that one document loads into: its pools and timeline.
#pragma once
#include <cstdint>
#include <cstdio>

#include "platform/music_file.h"

struct HandlePool;
struct RenderCaps;
struct XmlNode;

struct Timeline;

struct Demo {
    char music_file[MUSIC_NAME_BYTES];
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

Demo* demo_create();
void demo_unload(XmlNode* root, Demo* demo, const RenderCaps* caps);
