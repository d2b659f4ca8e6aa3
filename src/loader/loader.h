// The loader layer: the package opened next to the player with both of its
// documents, and the document loader that walks a document into a Demo one
// element per step, dispatching each element to its subsystem's handler.
#pragma once
#include <cstdint>
#include <cstdio>

struct Demo;
struct RenderCaps;
struct XmlNode;

using LoadingProgress = int32_t;   // 0..100
constexpr LoadingProgress LOADING_DONE = 100;

struct DocumentLoader {
    XmlNode* root;           // parsed document tree (owned)
    int32_t element_total;
    int32_t elements_done;
    XmlNode* section;        // current section
    XmlNode* element;        // next element
    Demo* demo;              // owned
};

void demo_document_open(DocumentLoader* loader, FILE* package, const char* entry_name);
LoadingProgress demo_document_step(DocumentLoader* loader, FILE* package, bool use_shaders,
                                   const RenderCaps* caps);
void demo_document_finish(DocumentLoader* loader);

// The "Material" element: read into a new Material, then prepared for the
// renderer (pass plan or program). Nothing is created when the pool is full.
void material_element_load(Demo* demo, const XmlNode* element, bool use_shaders, const RenderCaps* caps);

struct PackageContents {
    DocumentLoader loading;
    DocumentLoader demo;
    FILE* file;
    uint8_t use_shaders;
};

struct DemoPackage {
    char* file_name;            // owned, null until a package file was found
    PackageContents* contents;  // owned, null until a package file was found
};

enum PackageOpenResult { PACKAGE_OPENED = 0, PACKAGE_NOT_FOUND = 1, PACKAGE_CANNOT_OPEN = 2 };

int package_open(DemoPackage* package, bool use_shaders);
// Opens the package at `path` (named on the command line) instead of looking
// for one: PACKAGE_OPENED, or PACKAGE_CANNOT_OPEN when it is missing, not a
// regular file or does not begin with the package header. file_name is the
// path as given.
int package_open_path(DemoPackage* package, const char* path, bool use_shaders);
// Opens both documents from a package already open as `stream` (a file or a
// package held in memory), under the name `name`; the package takes the
// stream and package_close closes it. The player itself uses package_open.
void package_open_stream(DemoPackage* package, FILE* stream, const char* name, bool use_shaders);
void package_close(DemoPackage* package, const RenderCaps* caps);
