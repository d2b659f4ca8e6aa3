// What the author's tool needs to load a package the way the player does:
// an OpenGL context without a visible window, the capability probe, and a
// package opened from a path with both documents stepped to the end and finished.
#pragma once
#include <string>

#include "loader/loader.h"
#include "platform/caps.h"
#include "storage/package.h"

// Creates a hidden OpenGL context (SDL's offscreen driver on Mesa, else a
// hidden window on the display). False with a message when none can be made.
bool tool_gl_create(int width, int height, std::string* error);
void tool_gl_release();

// The capabilities the player would probe with every launcher option on.
RenderCaps tool_probe_caps(bool use_shaders);

// Opens the package at `path` and loads both documents exactly as the player
// does: every step of "loading.xmlz", then of "demo.xmlz", then both finishes.
// Release with package_close.
bool tool_package_load(const std::string& path, bool use_shaders, const RenderCaps* caps,
                       DemoPackage* package, std::string* error);
