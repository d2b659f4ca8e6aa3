// Opening the demo package: the file found next to the player (or the one
// named on the command line), both of its documents opened through the
// document loader; closing releases both Demos.
// Depends on storage/package (discovery), loader/document and demo/demo.
#include "loader/loader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "demo/demo.h"
#include "platform/caps.h"
#include "storage/package.h"
#include "storage/xml.h"

int package_open(DemoPackage* package, bool use_shaders) {
    package->file_name = nullptr;
    package->contents = nullptr;

    char* found = package_find_file();
    if (!found) return PACKAGE_NOT_FOUND;

    package->file_name = found;
    PackageContents* contents = new PackageContents{};
    contents->use_shaders = use_shaders ? 1 : 0;
    package->contents = contents;
    contents->file = std::fopen(package->file_name, "rb");
    if (!contents->file) return PACKAGE_CANNOT_OPEN;

    demo_document_open(&contents->loading, contents->file, PACKAGE_LOADING_ENTRY);
    demo_document_open(&contents->demo, contents->file, PACKAGE_DEMO_ENTRY);
    return PACKAGE_OPENED;
}

int package_open_path(DemoPackage* package, const char* path, bool use_shaders) {
    package->file_name = nullptr;
    package->contents = nullptr;
    FILE* file = package_open_named(path);
    if (!file) return PACKAGE_CANNOT_OPEN;
    package_open_stream(package, file, path, use_shaders);
    return PACKAGE_OPENED;
}

void package_open_stream(DemoPackage* package, FILE* stream, const char* name, bool use_shaders) {
    package->file_name = strdup(name);
    PackageContents* contents = new PackageContents{};
    contents->use_shaders = use_shaders ? 1 : 0;
    contents->file = stream;
    package->contents = contents;
    demo_document_open(&contents->loading, stream, PACKAGE_LOADING_ENTRY);
    demo_document_open(&contents->demo, stream, PACKAGE_DEMO_ENTRY);
}

void package_close(DemoPackage* package, const RenderCaps* caps) {
    if (!package) return;
    std::free(package->file_name);
    package->file_name = nullptr;
    PackageContents* contents = package->contents;
    if (!contents) return;
    if (contents->file) std::fclose(contents->file);
    // A package that could not be opened has empty loaders: nothing of theirs to release.
    if (contents->loading.root || contents->loading.demo)
        demo_unload(contents->loading.root, contents->loading.demo, caps);
    if (contents->demo.root || contents->demo.demo)
        demo_unload(contents->demo.root, contents->demo.demo, caps);
    delete contents;
    package->contents = nullptr;
}

