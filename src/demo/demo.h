// The Demo record that one document loads into: its pools and timeline.
#pragma once
#include <cstdint>
#include <cstdio>

struct HandlePool;
struct RenderCaps;
struct XmlNode;

struct Timeline;

constexpr uint32_t MUSIC_FILE_NAME_SIZE = 32;   // bytes of the Music section's "file" kept

struct Demo {
    char music_file[MUSIC_FILE_NAME_SIZE];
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
