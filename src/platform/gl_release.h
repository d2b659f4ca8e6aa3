// Releasing one OpenGL object held in a record: delete it when the record
// holds a name, then zero the field so a second release does nothing.
// Needs a current context whenever the field is non-zero.
#pragma once
#include <GL/glew.h>

#include <cstdint>

inline void gl_release_texture(uint32_t* name) {
    if (!*name) return;
    GLuint id = *name;
    glDeleteTextures(1, &id);
    *name = 0;
}

inline void gl_release_buffer(uint32_t* name) {
    if (!*name) return;
    GLuint id = *name;
    glDeleteBuffers(1, &id);
    *name = 0;
}

inline void gl_release_renderbuffer(uint32_t* name) {
    if (!*name) return;
    GLuint id = *name;
    glDeleteRenderbuffersEXT(1, &id);
    *name = 0;
}

inline void gl_release_framebuffer(uint32_t* name) {
    if (!*name) return;
    GLuint id = *name;
    glDeleteFramebuffersEXT(1, &id);
    *name = 0;
}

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
