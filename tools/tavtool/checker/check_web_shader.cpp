// The web rule of `tavtool check`: a small lexer over the shader text that
// skips comments and looks at directives and identifiers.
#include "checker/check_web_shader.h"

#include <cstring>

namespace {

// The suffix every finding's message ends with, after the part that names what was found.
constexpr const char* NOT_IN_BROWSER = ": the browser build (WebGL 2, GLSL ES) cannot compile this shader";

// Identifiers of desktop GLSL that GLSL ES 1.00 does not have: the
// fixed-function state and attributes, and the samplers OpenGL ES 2 lacks.
constexpr const char* DESKTOP_ONLY[] = {
    "gl_Vertex", "gl_Normal", "gl_Color", "gl_SecondaryColor", "gl_FogCoord",
    "gl_MultiTexCoord0", "gl_MultiTexCoord1", "gl_MultiTexCoord2", "gl_MultiTexCoord3",
    "gl_MultiTexCoord4", "gl_MultiTexCoord5", "gl_MultiTexCoord6", "gl_MultiTexCoord7",
    "gl_ModelViewMatrix", "gl_ProjectionMatrix", "gl_ModelViewProjectionMatrix", "gl_NormalMatrix",
    "gl_TextureMatrix", "gl_ModelViewMatrixInverse", "gl_ProjectionMatrixInverse",
    "gl_ModelViewProjectionMatrixInverse", "gl_ModelViewMatrixTranspose", "gl_NormalScale",
    "gl_LightSource", "gl_LightModel", "gl_FrontMaterial", "gl_BackMaterial", "gl_FrontLightProduct",
    "gl_BackLightProduct", "gl_FrontLightModelProduct", "gl_BackLightModelProduct", "gl_Fog",
    "gl_TexCoord", "gl_FrontColor", "gl_BackColor", "gl_FrontSecondaryColor", "gl_BackSecondaryColor",
    "gl_FogFragCoord", "gl_ClipVertex", "gl_EyePlaneS", "gl_EyePlaneT", "gl_ObjectPlaneS", "gl_ObjectPlaneT",
    "gl_TextureEnvColor", "ftransform",
    "sampler1D", "sampler3D", "sampler1DShadow", "sampler2DShadow", "texture1D", "texture3D",
    "shadow1D", "shadow2D", "texture1DProj", "texture3DProj",
};

// ASCII only: a digit may continue an identifier but never start one.
bool identifier_start(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool identifier_part(char c) {
    return identifier_start(c) || (c >= '0' && c <= '9');
}

// Exact match against the whole identifier, so a longer name such as "gl_Vertex2" or "my_gl_Color"
// is not reported.
bool desktop_only(std::string_view word) {
    for (const char* name : DESKTOP_ONLY)
        if (word == name) return true;
    return false;
}

}  // namespace

std::vector<WebShaderFinding> check_web_shader(std::string_view text) {
    std::vector<WebShaderFinding> found;
    bool line_start = true;   // only blanks since the last line end
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // Stops on the newline without taking it, so the next pass sees it and marks the following
        // line's start.
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n') ++i;
            continue;
        }
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const size_t end = text.find("*/", i + 2);
            // A block comment that is never closed hides the rest of the text.
            i = end == std::string_view::npos ? text.size() : end + 2;
            continue;
        }
        if (c == '\n') {
            line_start = true;
            ++i;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        // Blanks may sit between '#' and the directive name: "#  version 330" is reported at the
        // offset of its '#'. Only the name is consumed, so the rest of a directive line is scanned
        // as ordinary text, and "#define P gl_Vertex" still reports gl_Vertex.
        if (c == '#' && line_start) {
            size_t word = i + 1;
            while (word < text.size() && (text[word] == ' ' || text[word] == '\t')) ++word;
            size_t end = word;
            while (end < text.size() && identifier_part(text[end])) ++end;
            if (text.substr(word, end - word) == "version")
                found.push_back({i, std::string("a #version line") + NOT_IN_BROWSER +
                                        " (its own precision line must come first); leave the line out"});
            line_start = false;
            i = end;
            continue;
        }
        // Any other character ends the line's start, so a '#' after code on the same line is not a
        // directive.
        line_start = false;
        if (identifier_start(c)) {
            size_t end = i;
            while (end < text.size() && identifier_part(text[end])) ++end;
            const std::string_view word = text.substr(i, end - i);
            if (desktop_only(word))
                found.push_back({i, "'" + std::string(word) + "' is desktop OpenGL only" + NOT_IN_BROWSER});
            i = end;
            continue;
        }
        // Digits, operators and punctuation move on one byte at a time.
        ++i;
    }
    return found;
}
