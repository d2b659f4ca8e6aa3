// The OBJ conversion, for `tavtool model` and the subcommands that make or
// pack models of their own (`font`, a content folder packed for `preview` or
// `check`): Wavefront OBJ in, the player's model file out. Each returns false
// with a message naming the file when it cannot be converted. Depends on
// tinyobjloader.
#pragma once
#include <tiny_obj_loader.h>

#include <cstdint>
#include <string>
#include <vector>

// The model file, uncompressed (package_compress makes the entry). Only the
// statements a model is made of are read (v, vt, vn, f, o, g, s); others, the
// material libraries among them, are passed over.
bool model_file_from_obj(const std::string& path, std::vector<uint8_t>* out, std::string* error);
// The same for the text of an OBJ file; `label` names it in messages.
bool model_file_from_obj_text(const std::string& text, const std::string& label, std::vector<uint8_t>* out,
                              std::string* error);
// The same for OBJ data built in memory (faces already triangles); `label`
// names it in messages.
bool model_file_from_obj_data(const tinyobj::attrib_t& attrib, const std::vector<tinyobj::shape_t>& shapes,
                              const std::string& label, std::vector<uint8_t>* out, std::string* error);
// The compressed model entry, as stored in a package.
bool obj_to_model_entry(const std::string& path, std::vector<uint8_t>* entry, std::string* error);
