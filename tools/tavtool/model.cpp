// `tavtool model IN.obj OUT`: a Wavefront OBJ file converted into a model
// entry for a demo package (package/obj_model) and written safely.
#include <string>
#include <vector>

#include "commands.h"
#include "core/errors.h"
#include "core/files.h"
#include "package/obj_model.h"

namespace {

constexpr const char* COMMAND = "model";

}  // namespace

void model_run(const ModelOptions& o) {
    std::vector<uint8_t> entry;
    std::string error;
    if (!obj_to_model_entry(o.in, &entry, &error)) tool_fail(COMMAND, error);
    if (!write_file_atomically(o.out, entry, &error)) tool_fail(COMMAND, error);
}

CommandRow model_command(ModelOptions* o) {
    return {.name = COMMAND,
            .summary = "Convert a Wavefront OBJ file into a model entry",
            .options = {
                {.name = "IN", .target = &o->in, .help = "OBJ file (positions, normals, one texture-coordinate set)",
                 .required = true},
                {.name = "OUT", .target = &o->out,
                 .help = "model entry to write (name it as the Model element's filename)", .required = true},
            }};
}
