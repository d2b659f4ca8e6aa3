// The OBJ conversion behind `tavtool model` and the content folders of pack,
// preview and check (and the glyphs of font): any text through
// tinyobjloader's reader and our triangles-to-model-file step. The reader is
// compiled into this target (its definitions take the place of the shared
// library's), so it is instrumented and checked as our own code is. A model
// the tool writes must be one the player reads: it parses with the player's
// model reader at exactly its size, has whole triangles whose indices name
// vertices, and no more vertices than a model holds. A refused file has a
// message that names it.
#define TINYOBJLOADER_IMPLEMENTATION
#include <tiny_obj_loader.h>
#undef TINYOBJLOADER_IMPLEMENTATION   // package/obj_model.h includes the header again

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gen/mesh.h"
#include "package/obj_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string LABEL = "input.obj";
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<uint8_t> file;
    std::string error;
    if (!model_file_from_obj_text(text, LABEL, &file, &error)) {
        if (error.compare(0, LABEL.size() + 2, LABEL + ": ") != 0 || error.size() == LABEL.size() + 2)
            __builtin_trap();   // every refusal names the file and says why
        return 0;
    }
    // malloc'd as the loader's block is, so the arrays are aligned for floats.
    uint8_t* block = static_cast<uint8_t*>(std::malloc(file.size()));
    std::memcpy(block, file.data(), file.size());
    Mesh mesh{};
    if (!mesh_parse_model(&mesh, block, file.size())) __builtin_trap();   // the player would refuse it
    if (mesh.vertex_count == 0 || mesh.vertex_count > MESH_MAX_VERTICES) __builtin_trap();
    if (mesh.index_count == 0 || mesh.index_count % 3 != 0) __builtin_trap();
    const size_t vertex_bytes =
        MODEL_POSITION_BYTES + MODEL_TEXCOORD_BYTES * mesh.texcoord_set_count + MODEL_NORMAL_BYTES;
    if (file.size() != MODEL_HEADER_SIZE + vertex_bytes * mesh.vertex_count + sizeof(uint16_t) * mesh.index_count)
        __builtin_trap();   // no byte the reader would pass over
    for (uint32_t i = 0; i < mesh.index_count; ++i)
        if (mesh.indices[i] >= mesh.vertex_count) __builtin_trap();
    std::free(block);
    return 0;
}
