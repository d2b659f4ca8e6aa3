// The part of a `tavtool preview` load or reload that needs no window: the
// package's bytes (a content folder packed in memory, or the package file
// read) and the checks that decide whether the reload failed before the
// player's loader sees anything: the header, the directory, and both
// documents (the loading screen may be left out) inflating and passing the
// strict document_check. Depends on content_folder, package_writer,
// preview_state and the player's package reader.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The package of a content folder, or the package file; false with a message
// when it cannot be made or read, or is not a package.
bool preview_package_bytes(const std::string& path, bool is_folder, std::vector<uint8_t>* bytes, std::string* error);

// The bytes as a read-only stream (null when it cannot be opened); the bytes
// must outlive it.
FILE* preview_memory_stream(std::vector<uint8_t>* bytes);

// The directory is whole and the documents are there and well formed; false
// with a message naming the document (as NAME.xml for a folder) and the line.
bool preview_package_check(FILE* stream, const std::string& path, bool is_folder, std::string* error);
