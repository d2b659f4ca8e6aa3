// The web rule of `tavtool check`: which shader text the browser build cannot
// compile (a table of texts and the findings' places), and the warnings the
// checker places at the shader's own lines and columns.
// Depends on: tools/tavtool/checker/check_web_shader.cpp, check_document.cpp.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "checker/check.h"
#include "checker/check_web_shader.h"

namespace {

// One row of the table: a label shown in failure traces, the shader text, and the byte offsets at
// which check_web_shader must report findings, in the order given; an empty list means the text
// must pass.
struct Case {
    const char* name;
    const char* text;
    std::vector<size_t> offsets;   // where each finding starts
};

// Offsets count bytes from the text's start and point at the first character of the offending
// token. In "\n  #  version 100\n" the newline and two blanks take bytes 0 to 2, so the '#' is at
// 3. In the built-ins row "void main() { gl_Position = " is 28 bytes long, so
// gl_ModelViewProjectionMatrix starts at 28.
const Case CASES[] = {
    {"generated-style shader is clean",
     "attribute vec4 Position;\nuniform mat4 Modelview;\nvoid main(void)\n{\n  gl_Position = Modelview * Position;\n}",
     {}},
    {"version line", "#version 120\nvoid main() {}", {0}},
    {"version after blanks, spaced", "\n  #  version 100\n", {3}},
    {"fixed-function built-ins", "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }",
     {28, 59}},
    {"ftransform and texture coordinates", "void main(){gl_Position=ftransform();gl_TexCoord[0]=gl_MultiTexCoord0;}",
     {24, 37, 52}},
    {"samplers ES 2 lacks", "uniform sampler3D v;\nuniform sampler2DShadow s;", {8, 29}},
    {"comments skipped", "// #version 120 gl_Vertex\n/* gl_Normal\n#version 1 */ void main(){}", {}},
    {"longer names are other names", "float gl_VertexCount; vec4 my_gl_Vertex; int sampler3Dx;", {}},
    {"other directives pass", "#define X 1\n#ifdef GL_ES\nprecision mediump float;\n#endif", {}},
    {"hash inside a line is not a directive", "float a; # version", {}},
    {"unterminated comment ends the text", "void main(){} /* gl_Vertex", {}},
};

TEST(CheckWebShader, FindsWhatTheBrowserCannotCompile) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        std::vector<size_t> offsets;
        // Findings are collected in the order they are returned, so the comparison below also
        // checks their order; every message must mention the browser build.
        for (const WebShaderFinding& f : check_web_shader(c.text)) {
            offsets.push_back(f.offset);
            EXPECT_NE(f.message.find("browser build"), std::string::npos) << f.message;
        }
        EXPECT_EQ(offsets, c.offsets);
    }
    const std::vector<WebShaderFinding> version = check_web_shader("#version 120\n");
    ASSERT_EQ(version.size(), 1u);
    // rfind with a start of 0 can only match at position 0, so this checks that the message begins
    // with the given words.
    EXPECT_EQ(version[0].message.rfind("a #version line", 0), 0u) << version[0].message;
    const std::vector<WebShaderFinding> builtin = check_web_shader("x = gl_NormalMatrix;");
    ASSERT_EQ(builtin.size(), 1u);
    EXPECT_EQ(builtin[0].message.rfind("'gl_NormalMatrix' is desktop OpenGL only", 0), 0u) << builtin[0].message;
}

// The checker reports each finding as a warning at the shader text's own line
// and column (columns counted from the element's text on its first line).
TEST(CheckWebShader, CheckerWarnsAtTheShadersLines) {
    const std::string document =
        "<Demo title=\"t\">\n"                                                        // 1
        "<Data>\n"                                                                    // 2
        "<Material name=\"m\"><enable_glsl value=\"1\"/><vertex_shader>#version 120\n"  // 3
        "void main() { gl_Position = ftransform(); }</vertex_shader>\n"               // 4
        "<fragment_shader>void main() { gl_FragColor = vec4(1.0); }</fragment_shader></Material>\n"  // 5
        "</Data>\n"
        "</Demo>\n";
    FILE* empty = std::tmpfile();
    ASSERT_NE(empty, nullptr);
    const CheckDocumentResult result = check_document(document, false, CheckEntries{empty, false, {}, nullptr});
    // The temporary file is closed only after check_document has returned, so it stays open for
    // the whole check.
    std::fclose(empty);
    std::vector<std::string> web;
    for (const CheckDiagnostic& d : result.diagnostics) {
        // Only the web rule's diagnostics are kept, picked out by their wording; each must be a
        // warning, not an error.
        if (d.message.find("browser build") == std::string::npos) continue;
        EXPECT_FALSE(d.error) << d.message;
        // Cutting the message at its first colon leaves the element name that the message opens
        // with.
        web.push_back(std::to_string(d.line) + ":" + std::to_string(d.column) + " " +
                      d.message.substr(0, d.message.find(':')));
    }
    const std::vector<std::string> expected = {"3:59 vertex_shader", "4:29 vertex_shader"};
    EXPECT_EQ(web, expected);
}

}  // namespace
