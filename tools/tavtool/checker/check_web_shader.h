// The web rule of `tavtool check`: shader text that compiles on the desktop
// but not in the browser build, where WebGL 2 compiles it as GLSL ES 1.00
// after a precision line of its own. Pure: text in, findings out; the
// checker places them in the document.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct WebShaderFinding {
    size_t offset;         // byte offset into the shader text
    std::string message;   // why the browser build cannot compile it
};

// Every place in `text` (a vertex or fragment shader as the document holds
// it) the browser build cannot take: a #version line, the desktop's
// fixed-function built-ins (gl_ModelViewMatrix, gl_Vertex, ftransform, ...)
// and sampler kinds OpenGL ES 2 lacks. Comments are skipped. In text order.
std::vector<WebShaderFinding> check_web_shader(std::string_view text);
