// The conversion `tavtool model` does, for other subcommands: a Wavefront OBJ
// file made into a model entry (compressed, as stored in a package).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// False with a message when the OBJ file cannot be read or converted.
bool model_entry_from_obj(const std::string& path, std::vector<uint8_t>* entry, std::string* error);
