// Every subcommand that reads a package holds on a package whose document
// nests elements 300,000 deep (a hostile or broken file: no walk of the tool
// may recurse once per level): each ends by itself within a time limit,
// with status 0, or 1 and a message (`check`: its report), never by a signal. The preview is
// started on a display of its own and ended with Escape.
// Depends on: tests/support (package_builder, temp_dir, private_display), the
// tavtool binary, timeout(1) and xdotool.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "document_text.h"
#include "private_display.h"
#include "package_builder.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int DEPTH = 300000;
// Seconds a subcommand may take on the package (a few on this machine;
// the sanitizer build is several times slower).
constexpr int TIME_LIMIT_S = 120;
// timeout(1)'s status when the limit was reached; a shell reports a
// signal as 128 plus its number.
constexpr int TIMED_OUT = 124;
constexpr int SIGNALLED = 128;

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A one-second demo drawing a red quad on blue, and a section holding a chain
// of DEPTH nested elements (one per line) with a Model element at its bottom.
std::string deep_document() {
    const auto v = [](const char* value) { return std::string("<v type=\"static\" value=\"") + value + "\"/>"; };
    const std::string zero = v("0");
    std::string d =
        "<Demo enable_texture_combiners=\"1\" title=\"deep\">\n<Data>\n<Model filename=\"quad.mdl\"/>\n"
        "<Light name=\"blue\"><a>" + zero + zero + zero + "</a><d>" + zero + zero + v("1") + "</d><p>" + zero + zero +
        zero + "</p></Light>\n"
        + test_flat_material("red", 1, 0, 0) + "\n"
        "<Scene name=\"quad\"><o name=\"q\" type=\"0\" object=\"1\" material=\"1\" font=\"0\" text=\"\">" + v("0.5") +
        v("0.5") + zero + zero + zero + zero + v("0.5") + v("0.5") + v("1") +
        "<vis value=\"0\"/><shift value=\"0\"/><bb value=\"0\"/></o></Scene>\n"
        "<Track1><c id=\"1\" space_before=\"0\" length=\"100\" offset=\"0\" type=\"0\" rtex=\"0\" clearcolor=\"1\""
        " clearcolorbuffer=\"1\" clearzbuffer=\"1\" allowfreemove=\"0\">" + test_ortho_camera() + "</c></Track1>\n</Data>\n<Nest>\n";
    d.reserve(d.size() + size_t(DEPTH) * 9 + 64);
    for (int i = 0; i < DEPTH; ++i) d += "<a>\n";
    d += "<Model filename=\"quad.mdl\"/>\n";
    for (int i = 0; i < DEPTH; ++i) d += "</a>\n";
    return d + "</Nest>\n</Demo>\n";
}

class DeepDocument : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new TempDir;
        const std::vector<uint8_t> bytes = test_package(
            {{PACKAGE_DEMO_ENTRY, test_compress(test_bytes(deep_document()))}, {"quad.mdl", test_quad_model()}});
        std::ofstream(dir->file("deep.dpk"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    static void TearDownTestSuite() { delete dir; }

    // "tavtool ARGS" in the package's folder under the time limit: its status
    // as the shell saw it, standard error in `err`, seconds taken in `seconds`.
    static int run(const std::string& args, std::string* err, double* seconds) {
        const auto started = std::chrono::steady_clock::now();
        std::string status;
        run_command("cd '" + dir->path.string() + "' && timeout " + std::to_string(TIME_LIMIT_S) + " " +
                        TAV_TAVTOOL_PATH + " " + args + " > out.txt 2> err.txt; echo $?",
                    &status);
        *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // `check` reports what it found on standard output (and ends 1 when
        // that holds an error); the others say why they stop on standard error.
        *err = read_text(dir->file("err.txt")) + read_text(dir->file("out.txt"));
        return std::atoi(status.c_str());
    }

    static TempDir* dir;
};

TempDir* DeepDocument::dir = nullptr;

// What a clean end is: 0, or 1 with a message; anything else says what went wrong.
void expect_clean_end(const std::string& command, int status, const std::string& err, double seconds) {
    EXPECT_NE(status, TIMED_OUT) << command << ": still running after " << TIME_LIMIT_S << " s";
    EXPECT_LT(status, SIGNALLED) << command << ": ended by signal " << status - SIGNALLED << "\n" << err;
    EXPECT_TRUE(status == 0 || status == 1) << command << ": status " << status << "\n" << err;
    if (status == 1) {
        EXPECT_TRUE(err.find("tavtool ") != std::string::npos || err.find(": error: ") != std::string::npos)
            << command << ": no message";
    }
    std::printf("  %-10s status %d in %.1f s\n", command.substr(0, command.find(' ')).c_str(), status, seconds);
}

TEST_F(DeepDocument, EverySubcommandThatReadsAPackageEndsCleanly) {
    const char* const commands[] = {
        "list deep.dpk",
        "extract deep.dpk demo.xmlz demo.xml --inflate",
        "inspect deep.dpk",
        "textures deep.dpk textures",
        "shaders deep.dpk",
        "render deep.dpk --time 50 --size 64x36 --out frame",
        "check deep.dpk",
        // A PNG folder: no encoder to wait for.
        "capture deep.dpk frames/ --from 0 --to 0.2 --fps 10 --size 64x36 --no-music",
    };
    for (const char* command : commands) {
        std::string err;
        double seconds = 0;
        const int status = run(command, &err, &seconds);
        expect_clean_end(command, status, err, seconds);
    }
}

// The preview opens its window on the package (or refuses it with a message)
// and ends on Escape.
TEST_F(DeepDocument, PreviewEndsCleanly) {
    PrivateDisplay display;   // keys go to the preview alone
    const auto started = std::chrono::steady_clock::now();
    run_command("cd '" + dir->path.string() +
                    "' && (env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy timeout " + std::to_string(TIME_LIMIT_S) +
                    " " TAV_TAVTOOL_PATH " preview deep.dpk --size 64x36 > preview-out.txt 2> preview-err.txt;"
                    " echo $? > preview-status.txt) > /dev/null 2>&1 &",
                nullptr);
    // Either the window shows or the preview has ended.
    std::string window;
    for (int i = 0; i < TIME_LIMIT_S * 10 && window.empty() && !fs::exists(dir->file("preview-status.txt")); ++i) {
        run_command("xdotool search --onlyvisible --name '^tavtool preview: deep.dpk' | head -n 1", &window);
        if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!window.empty()) {
        window = window.substr(0, window.find('\n'));
        run_command("xdotool windowfocus --sync " + window + " key Escape", nullptr);
    }
    std::string status;
    for (int i = 0; i < TIME_LIMIT_S * 10 && (status = read_text(dir->file("preview-status.txt"))).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_FALSE(status.empty()) << "the preview did not end";
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    expect_clean_end("preview", std::atoi(status.c_str()), read_text(dir->file("preview-err.txt")), seconds);
}

}  // namespace
