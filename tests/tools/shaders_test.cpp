// tavtool shaders: on a package built in memory, the tool prints each
// material's program kind (generated, shared from an earlier material, own
// GLSL), its uniforms with their Variables, the texts exactly as generated,
// and the compile and link logs, including the errors of a broken own
// program; --material and --doc select; bad arguments fail with a message.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "package_builder.h"
#include "temp_dir.h"

namespace {

// Four materials: a static red; one whose dynamic green and blue name Variables 1 and 9, and there
// is no Variable 9; a copy of red that should share its program; and own GLSL whose vertex shader
// uses an undeclared name.
const std::string DEMO_XML =
    "<Demo enable_texture_combiners=\"1\" title=\"t\">\n"
    "<Data>\n"
    "<Variable name=\"pulse\" type=\"0\"><segment type=\"0\" length=\"100\" p0=\"0.5\"/></Variable>\n"
    "<Material name=\"red\"><red type=\"static\" value=\"1\"/><green type=\"static\" value=\"0\"/>"
    "<blue type=\"static\" value=\"0\"/><alpha type=\"static\" value=\"1\"/></Material>\n"
    "<Material name=\"pulsing\"><red type=\"static\" value=\"1\"/><green type=\"dynamic\" value=\"1\"/>"
    "<blue type=\"dynamic\" value=\"9\"/><alpha type=\"static\" value=\"1\"/></Material>\n"
    "<Material name=\"red again\"><red type=\"static\" value=\"1\"/><green type=\"static\" value=\"0\"/>"
    "<blue type=\"static\" value=\"0\"/><alpha type=\"static\" value=\"1\"/></Material>\n"
    "<Material name=\"broken\"><enable_glsl value=\"1\"/><glsl_uniforms u1=\"1\"/>"
    "<vertex_shader>void main(void) { gl_Position = undeclared; }</vertex_shader>"
    "<fragment_shader>void main(void) { gl_FragColor = vec4(1.0); }</fragment_shader></Material>\n"
    "</Data>\n"
    "</Demo>\n";

// A second document with one static material, reached only through --doc loading.
const std::string LOADING_XML =
    "<Loading enable_texture_combiners=\"1\" title=\"l\"><Data>"
    "<Material name=\"bar\"><red type=\"static\" value=\"0.25\"/><green type=\"static\" value=\"0.5\"/>"
    "<blue type=\"static\" value=\"0.75\"/><alpha type=\"static\" value=\"1\"/></Material>"
    "</Data></Loading>";

// The generated vertex shader expected for the static red. The material's colour appears as a
// literal vec4 and no uniforms are declared.
const std::string VS_RED =
    "attribute vec4 Position;\nuniform mat4 Projection;\nuniform mat4 Modelview;\nattribute vec3 Normal;\n"
    "uniform mat3 NormalMatrix;\nvarying vec4 Color;\nvoid main(void)\n{\n  vec4 mp = Modelview * Position;\n"
    "  Color = vec4(1.000000, 0.000000, 0.000000, 1.000000);\n  gl_Position = Projection * mp;\n}\n";

// Each test gets a new temporary folder and a freshly written package.
class ShadersTool : public ::testing::Test {
protected:
    TempDir dir;
    std::string package;

    void SetUp() override {
        package = dir.file("show.dpk").string();
        // The package holds both documents, which the tool lists as demo.xmlz and loading.xmlz.
        const std::vector<uint8_t> bytes = test_document_package(DEMO_XML, LOADING_XML);
        std::ofstream(package, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Captures the tool's output, which each test searches with find.
    int run(const std::string& args, std::string* out) {
        return run_command(std::string(TAV_TAVTOOL_PATH) + " shaders " + args, out, true);
    }
    // The part of the output that belongs to material `n`.
    static std::string section(const std::string& out, int n) {
        // A section runs from a material's header up to the newline before the next material's
        // header, or to the end of the output. If the material is absent it is empty, so every
        // later find on it fails.
        const size_t start = out.find("material " + std::to_string(n) + " \"");
        if (start == std::string::npos) return "";
        const size_t end = out.find("\nmaterial " + std::to_string(n + 1) + " \"", start);
        return out.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
};

TEST_F(ShadersTool, PrintsEveryMaterialWithItsProgramTextsAndLogs) {
    std::string out;
    ASSERT_EQ(run("'" + package + "'", &out), 0) << out;
    EXPECT_NE(out.find("document: demo.xmlz (4 materials)"), std::string::npos) << out;

    const std::string red = section(out, 1);
    EXPECT_NE(red.find("material 1 \"red\": generated program\n  uniforms: none\n"), std::string::npos) << red;
    // The reported size is one less than the printed text, which ends with a newline. The fragment
    // shader below prints 64 characters under a count of 63 in the same way.
    EXPECT_NE(red.find("  vertex shader (" + std::to_string(VS_RED.size() - 1) + " bytes):\n" + VS_RED),
              std::string::npos)
        << red;
    EXPECT_NE(red.find("  fragment shader (63 bytes):\nvarying vec4 Color;\nvoid main(void)\n{\n  gl_FragColor = "
                       "Color;\n}\n"),
              std::string::npos)
        << red;
    // Empty VS and FS logs mean both shaders compiled without messages.
    EXPECT_NE(red.find("  compile log:\nVS:\nFS:\n  link: linked\n"), std::string::npos) << red;

    const std::string pulsing = section(out, 2);
    // Dynamic channels become uniforms in channel order: green takes u1, bound to Variable 1.
    EXPECT_NE(pulsing.find("    u1   variable 1 \"pulse\"\n"), std::string::npos) << pulsing;
    // Blue takes u2, bound to Variable 9. With no such Variable, the uniform reads 0.
    EXPECT_NE(pulsing.find("    u2   variable 9 (no such Variable: reads 0)\n"), std::string::npos) << pulsing;
    EXPECT_NE(pulsing.find("  Color = vec4(1.000000, u1, u2, 1.000000);\n"), std::string::npos) << pulsing;

    const std::string again = section(out, 3);
    // The same colours as material 1 give the same generated program, and its texts are still
    // printed in full.
    EXPECT_NE(again.find("material 3 \"red again\": program of material 1 \"red\"\n"), std::string::npos) << again;
    EXPECT_NE(again.find(VS_RED), std::string::npos);

    const std::string broken = section(out, 4);
    EXPECT_NE(broken.find("material 4 \"broken\": own GLSL\n"), std::string::npos) << broken;
    // u1 is bound from glsl_uniforms, but the own source never declares it.
    EXPECT_NE(broken.find("    u1   variable 1 \"pulse\" (not in the program)\n"), std::string::npos) << broken;
    EXPECT_NE(broken.find("void main(void) { gl_Position = undeclared; }\n"), std::string::npos);
    // Later searches start at the log, so the "undeclared" in the printed shader source cannot
    // satisfy them.
    const size_t log = broken.find("  compile log:\nVS:");
    ASSERT_NE(log, std::string::npos) << broken;
    EXPECT_NE(broken.find("undeclared", log), std::string::npos) << broken;   // the compiler's complaint
    EXPECT_NE(broken.find("error", log), std::string::npos) << broken;
    EXPECT_NE(broken.find("  link: FAILED\n"), std::string::npos) << broken;
    // The player's own load-time report names the material once.
    EXPECT_NE(out.find("Material \"broken\": its own shader program failed to compile"), std::string::npos) << out;
}

TEST_F(ShadersTool, SelectsOneMaterialAndTheLoadingDocument) {
    std::string out;
    // --material 3 prints only that material, so no material 1 header follows a newline.
    ASSERT_EQ(run("'" + package + "' --material 3", &out), 0) << out;
    EXPECT_NE(out.find("material 3 \"red again\""), std::string::npos) << out;
    EXPECT_EQ(out.find("\nmaterial 1 \""), std::string::npos) << out;

    // --doc loading switches to the other document, whose colours print to six decimals.
    ASSERT_EQ(run("'" + package + "' --doc loading", &out), 0) << out;
    EXPECT_NE(out.find("document: loading.xmlz (1 material)\nmaterial 1 \"bar\": generated program"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Color = vec4(0.250000, 0.500000, 0.750000, 1.000000);"), std::string::npos);
}

TEST_F(ShadersTool, BadArgumentsFailWithAMessage) {
    std::string out;
    // The demo has 4 materials, so 5 is refused with status 1. Below, 0 is refused as well, since
    // numbering starts at 1.
    EXPECT_EQ(run("'" + package + "' --material 5", &out), 1);
    EXPECT_NE(out.find("tavtool shaders: no material 5 in demo.xmlz"), std::string::npos) << out;
    EXPECT_NE(run("'" + dir.file("missing.dpk").string() + "'", &out), 0);
    EXPECT_NE(out.find("tavtool shaders: cannot open"), std::string::npos) << out;
    EXPECT_NE(run("'" + package + "' --doc music", &out), 0);
    EXPECT_NE(run("'" + package + "' --material 0", &out), 0);
}

}  // namespace
