// The part of a `tavtool preview` load or reload that needs no window: the
// package's bytes (a content folder packed in memory, or the package file
// read) and the checks that decide whether the reload failed before the
// player's loader sees anything: the header, the directory, and both
// documents (the loading screen may be left out) inflating and not malformed
// by the checker's rules. Depends on core/files, package (content folder,
// header check), the checker (document_malformation) and the player's
// package reader.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The package of a content folder, or the package file; false with a message
// when it cannot be made or read, or is not a package.
bool preview_package_bytes(const std::string& path, bool is_folder, std::vector<uint8_t>* bytes, std::string* error);

// The directory is whole and the documents are there and well formed; false
// with a message naming the document (as NAME.xml for a folder), its line and
// column.
bool preview_package_check(FILE* stream, const std::string& path, bool is_folder, std::string* error);
