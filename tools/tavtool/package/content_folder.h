// A content folder (like content/) turned into a package the way
// scripts/pack-sample does it: every regular file in name order, notes
// (*.md) and hidden files left out, Wavefront models (NAME.obj) converted
// into model entries NAME.mdl, documents (NAME.xml) compressed as NAME.xmlz.
// Depends on the package writer and the OBJ conversion.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "package/package_writer.h"

// The documents' files in a content folder (packed as PACKAGE_DEMO_ENTRY and
// PACKAGE_LOADING_ENTRY).
constexpr const char* CONTENT_DEMO_SOURCE = "demo.xml";
constexpr const char* CONTENT_LOADING_SOURCE = "loading.xml";

// Whether a file of a content folder goes into its package.
bool content_file_packed(const std::string& file_name);

// The package entries of the folder, in name order. A file that cannot
// become an entry ends the walk with a message; with `unpackable`, it is left
// out instead and recorded there (entry name -> why), names too long for a
// package and empty files included.
bool content_folder_inputs(const std::string& folder, std::vector<PackageInput>* entries, std::string* error,
                           std::map<std::string, std::string>* unpackable = nullptr);

// The whole package of the folder, laid out in memory.
bool content_folder_pack(const std::string& folder, std::vector<uint8_t>* package, std::string* error);
