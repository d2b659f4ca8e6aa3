// Releasing one OpenGL object held in a record: delete it when the record
// holds a name, then zero the field so a second release does nothing.
// Needs a current context whenever the field is non-zero.
#pragma once
#include "platform/gl.h"

#include <cstdint>

// Every glDelete* that takes a count and an array of names.
using GlDeleteNames = void(GLAPIENTRY*)(GLsizei, const GLuint*);

inline void gl_release_names(uint32_t* name, GlDeleteNames delete_names) {
    if (!*name) return;
    GLuint id = *name;
    delete_names(1, &id);
    *name = 0;
}

inline void gl_release_texture(uint32_t* name) { gl_release_names(name, glDeleteTextures); }
inline void gl_release_buffer(uint32_t* name) { gl_release_names(name, glDeleteBuffers); }
inline void gl_release_renderbuffer(uint32_t* name) { gl_release_names(name, glDeleteRenderbuffersEXT); }
inline void gl_release_framebuffer(uint32_t* name) { gl_release_names(name, glDeleteFramebuffersEXT); }

inline void gl_release_program(uint32_t* name) {
    if (!*name) return;
    glDeleteProgram(*name);
    *name = 0;
}

inline void gl_release_shader(uint32_t* name) {
    if (!*name) return;
    glDeleteShader(*name);
    *name = 0;
}
