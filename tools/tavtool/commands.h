// The subcommands of tavtool, each in the file or folder of its name. Each
// has a plain options record, a function that describes its command line as
// rows bound to a record (core/options.h), and a run function that does the
// work. main.cpp, the one file that sees the command-line parser, builds the
// parser from the rows and runs the subcommand named. A subcommand fails by
// throwing ToolFailure (core/errors.h): main prints the message on standard
// error and exits with its status.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/options.h"

struct PackOptions {
    std::string out;
    std::vector<std::string> files;
};
CommandRow pack_command(PackOptions* o);
void pack_run(const PackOptions& o);

struct ListOptions {
    std::string package;
};
CommandRow list_command(ListOptions* o);
void list_run(const ListOptions& o);

struct ExtractOptions {
    std::string package;
    std::string name;
    std::string out;   // empty: standard output
    bool inflate = false;
};
CommandRow extract_command(ExtractOptions* o);
void extract_run(const ExtractOptions& o);

struct ModelOptions {
    std::string in;
    std::string out;
};
CommandRow model_command(ModelOptions* o);
void model_run(const ModelOptions& o);

struct InspectOptions {
    std::string package;
    std::string doc = "demo";
};
CommandRow inspect_command(InspectOptions* o);
void inspect_run(const InspectOptions& o);

struct TexturesOptions {
    std::string package_path;
    std::string out_dir;
    std::string doc = "demo";
    uint32_t time = 0;
};
CommandRow textures_command(TexturesOptions* o);
void textures_run(const TexturesOptions& o);

struct RenderOptions {
    std::string package_path;
    std::vector<uint32_t> times;
    std::string size;
    bool fixed = false;
    bool shaders = false;
    std::string doc = "demo";
    bool no_fbo = false;
    bool no_vbo = false;
    bool no_npot = false;
    bool no_combiners = false;
    int units = 0;   // 0 = as probed
    std::string out;
};
CommandRow render_command(RenderOptions* o);
void render_run(const RenderOptions& o);

constexpr int CAPTURE_DEFAULT_FPS = 60;

struct CaptureOptions {
    std::string package_path;
    std::string out;
    std::string size;
    int fps = CAPTURE_DEFAULT_FPS;
    std::string from;
    std::string to;
    bool fixed = false;
    bool shaders = false;
    bool no_music = false;
    bool measure = false;
};
CommandRow capture_command(CaptureOptions* o);
void capture_run(const CaptureOptions& o);

struct ShadersOptions {
    std::string package;
    std::string doc = "demo";
    int material = 0;   // 0: every material
};
CommandRow shaders_command(ShadersOptions* o);
void shaders_run(const ShadersOptions& o);

struct PreviewOptions {
    std::string source;
    std::string size;
    bool fixed = false;
    bool shaders = false;
};
CommandRow preview_command(PreviewOptions* o);
void preview_run(const PreviewOptions& o);

struct CheckOptions {
    std::string target;   // a package or a folder of sources
    bool werror = false;
    std::string rules;    // md, xsd or dict: print the rules instead
};
CommandRow check_command(CheckOptions* o);
void check_run(const CheckOptions& o);

struct RenumberOptions {
    std::string file;
    std::string insert;    // KIND:N
    std::string remove;    // KIND:N (--delete)
    std::string move;      // KIND:FROM:TO
    std::string element;   // the new element's text, with --insert
    bool force = false;    // delete even when handles name the record: they become 0
    bool dry_run = false;
};
CommandRow renumber_command(RenumberOptions* o);
void renumber_run(const RenumberOptions& o);

struct LspOptions {};
CommandRow lsp_command(LspOptions* o);
void lsp_run(const LspOptions& o);

constexpr int FONT_DEFAULT_PIXELS_PER_EM = 64;

struct FontOptions {
    std::string font_path;
    std::string out_dir;
    int size = FONT_DEFAULT_PIXELS_PER_EM;
    int index = 0;
    std::string name;
    double em = 1.0;
    int first_bitmap = 1;
    int first_model = 1;
    int first_texture = 1;
    int first_material = 1;
};
CommandRow font_command(FontOptions* o);
void font_run(const FontOptions& o);
