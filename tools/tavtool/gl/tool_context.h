// What the author's tool needs to load a package the way the player does:
// an OpenGL context without a visible window, the capability probe, a
// package opened from a path with both documents stepped to the end and
// finished, and the document a `--doc demo|loading` option picks; for the
// tools that only read what was loaded (inspect, shaders, textures), all of
// it in one step.
#pragma once
#include <string>

#include "loader/loader.h"
#include "platform/caps.h"
#include "storage/package.h"

// The side of the hidden context of a tool that draws nothing.
constexpr int TOOL_CONTEXT_SIDE = 64;

// Creates a hidden OpenGL context (SDL's offscreen driver on Mesa, else a
// hidden window on the display). False with a message when none can be made.
bool tool_gl_create(int width, int height, std::string* error);
void tool_gl_release();

// The capabilities the player would probe with every launcher option on.
RenderCaps tool_probe_caps(bool use_shaders);

// Opens the package at `path` and loads both documents exactly as the player
// does: every step of the loading screen's document, then of the demo's,
// then both finishes.
// Release with package_close.
bool tool_package_load(const std::string& path, bool use_shaders, const RenderCaps* caps,
                       DemoPackage* package, std::string* error);

// The document `doc` names ("loading", else the demo) and its entry name.
const DocumentLoader& tool_document_pick(const DemoPackage& package, const std::string& doc,
                                         const char** entry = nullptr);

// A document of a package as the player loads it, in a hidden context.
struct ToolDocument {
    RenderCaps caps;
    DemoPackage package;
    const DocumentLoader* loader;   // the document --doc picked
    const char* entry;              // its entry name
};
// The hidden context (TOOL_CONTEXT_SIDE), the capabilities with shaders, the
// package at `path` loaded and `doc` picked; throws ToolFailure
// ("tavtool COMMAND: ...") after releasing what it made when any step fails.
void tool_document_open(const char* command, const std::string& path, const std::string& doc, ToolDocument* out);
void tool_document_close(ToolDocument* document);
