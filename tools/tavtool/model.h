// The conversion behind `tavtool model`, for the subcommands that make models
// of their own (`tavtool font`): Wavefront OBJ data in, the player's model
// file (uncompressed; package_compress makes the entry) out. Failures throw
// CLI::RuntimeError with a "tavtool model: LABEL: ..." message.
#pragma once
#include <tiny_obj_loader.h>

#include <cstdint>
#include <string>
#include <vector>

std::vector<uint8_t> model_file_from_obj(const std::string& path);
// The same for OBJ data built in memory (faces already triangles); `label`
// names it in messages.
std::vector<uint8_t> model_file_from_obj_data(const tinyobj::attrib_t& attrib,
                                              const std::vector<tinyobj::shape_t>& shapes, const std::string& label);
