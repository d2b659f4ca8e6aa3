// `tavtool shaders`: the GLSL programs of a document's materials as the
// player builds them (offscreen, with shaders on): for each material whether
// it uses its own GLSL, a generated program or the program shared from an
// earlier material, its uniforms u1..uN with their Variables, the vertex and
// fragment texts exactly as compiled, and the compile and link logs. Shows an
// author why a material draws black.
// Depends on: commands.h, tool_context.h, demo (Material, Variable),
// render/material_shader.h (the program a material draws with), OpenGL
// (platform/gl.h).

#include <cstdio>
#include <string>

#include "commands.h"
#include "core/errors.h"
#include "core/names.h"
#include "demo/demo.h"
#include "demo/material.h"
#include "demo/variable.h"
#include "loader/loader.h"
#include "platform/gl.h"
#include "render/material_shader.h"
#include "storage/pool.h"
#include "package/package_check.h"
#include "gl/tool_context.h"

namespace {

constexpr const char* COMMAND = "shaders";

constexpr GLsizei LINK_LOG_SIZE = 4096;

std::string material_name(const Material* m) { return fixed_name(m->name, MATERIAL_NAME_SIZE); }

// The text a record holds, by its length (it has no terminator to trust).
std::string source_text(const char* text, uint32_t length) { return text ? std::string(text, length) : std::string(); }

void print_uniforms(const Material* m, const ProgramRecord* used, const HandlePool* variables) {
    // Variables come from the material itself, also on a shared program.
    const ProgramRecord* own = m->enable_glsl ? &m->document_program : m->generated_program;
    std::printf("  uniforms:");
    bool any = false;
    for (uint32_t k = 0; k < MATERIAL_UNIFORM_COUNT; ++k) {
        const int32_t handle = own ? own->uniform_variables[k] : 0;
        const bool in_program = used && used->uniform_locations[k] != PROGRAM_LOCATION_NONE;
        if (handle == 0 && !in_program) continue;
        if (!any) std::printf("\n");
        any = true;
        std::printf("    u%-3u variable %d", k + 1, handle);
        const Variable* variable = pool_get<Variable>(variables, static_cast<uint32_t>(handle));
        if (handle == 0) std::printf(" (none: not set)");
        else if (variable) std::printf(" \"%s\"", fixed_name(variable->name, VARIABLE_NAME_SIZE).c_str());
        else std::printf(" (no such Variable: reads 0)");
        if (!in_program) std::printf(" (not in the program)");
        std::printf("\n");
    }
    if (!any) std::printf(" none\n");
}

void print_material(uint32_t handle, const Material* m, const Demo* demo) {
    std::printf("material %u \"%s\": ", handle, material_name(m).c_str());
    const ProgramRecord* used = material_shader_program(m, demo->materials);
    if (m->enable_glsl) {
        std::printf("own GLSL\n");
    } else if (m->generated_program && m->generated_program->shared_from != 0) {
        const int32_t from = m->generated_program->shared_from;
        const Material* first = pool_get<Material>(demo->materials, static_cast<uint32_t>(from));
        std::printf("program of material %d \"%s\"\n", from, first ? material_name(first).c_str() : "");
    } else {
        std::printf("generated program\n");
    }
    if (!used) {
        std::printf("  no program\n");
        return;
    }
    print_uniforms(m, used, demo->variables);
    std::printf("  vertex shader (%u bytes):\n%s\n", used->vertex_length,
                source_text(used->vertex_source, used->vertex_length).c_str());
    std::printf("  fragment shader (%u bytes):\n%s\n", used->fragment_length,
                source_text(used->fragment_source, used->fragment_length).c_str());
    std::printf("  compile log:\n%s\n", fixed_name(used->info_log, PROGRAM_INFO_LOG_SIZE).c_str());
    GLint linked = GL_FALSE;
    char link_log[LINK_LOG_SIZE] = {};
    if (used->program != 0) {
        glGetProgramiv(used->program, GL_LINK_STATUS, &linked);
        glGetProgramInfoLog(used->program, LINK_LOG_SIZE, nullptr, link_log);
    }
    std::printf("  link: %s\n", linked == GL_TRUE ? "linked" : "FAILED");
    std::printf("  link log:\n%s\n", link_log);
}

}  // namespace

CommandRow shaders_command(ShadersOptions* o) {
    return {.name = COMMAND,
            .summary = "Print the GLSL programs of a document's materials and their logs",
            .options = {
                {.name = "PKG", .target = &o->package, .help = "package file", .required = true},
                {.name = "--doc", .target = &o->doc, .help = "document: demo or loading", .check = OPTION_ONE_OF,
                 .one_of = {"demo", "loading"}},
                {.name = "--material", .target = &o->material, .help = "only the material with this handle (1-based)",
                 .check = OPTION_POSITIVE},
            }};
}

void shaders_run(const ShadersOptions& o) {
    package_require_sound(COMMAND, o.package);
    ToolDocument document;
    tool_document_open(COMMAND, o.package, o.doc, &document);
    const char* entry = document.entry;
    const Demo* demo = document.loader->demo;
    const uint32_t count = demo && demo->materials ? demo->materials->count : 0;
    std::string failure;
    std::printf("document: %s (%u material%s)\n", entry, count, count == 1 ? "" : "s");
    if (o.material > 0) {
        const Material* m = pool_get<Material>(demo->materials, static_cast<uint32_t>(o.material));
        if (m) print_material(static_cast<uint32_t>(o.material), m, demo);
        else failure = "no material " + std::to_string(o.material) + " in " + entry;
    } else {
        for (uint32_t handle = 1; handle <= count; ++handle)
            print_material(handle, pool_get<Material>(demo->materials, handle), demo);
    }
    std::fflush(stdout);
    tool_document_close(&document);
    if (!failure.empty()) tool_fail(COMMAND, failure);
}
