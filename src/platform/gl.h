// The OpenGL header of every module that draws: GLEW on the desktop, OpenGL
// ES 3.0 (WebGL 2) in the browser build. Owns the names that differ between
// the two and TAV_DESKTOP_GL, which marks the code only desktop OpenGL has:
// the fixed-function pipeline (texture environments, texture-coordinate
// generation, lights, fog, client-state arrays, the matrix stacks), the
// generic compressed texture formats, mapped pixel buffers and GLEW itself.
// The browser build always draws with shaders and leaves that code out.
#pragma once

#ifdef __EMSCRIPTEN__

#include <GLES3/gl3.h>

#define TAV_DESKTOP_GL 0
#define GLAPIENTRY

// Framebuffer objects are core in OpenGL ES 3.0 under the same names without
// the EXT suffix, and so are the blend equations.
#define glGenFramebuffersEXT glGenFramebuffers
#define glDeleteFramebuffersEXT glDeleteFramebuffers
#define glBindFramebufferEXT glBindFramebuffer
#define glFramebufferTexture2DEXT glFramebufferTexture2D
#define glFramebufferRenderbufferEXT glFramebufferRenderbuffer
#define glCheckFramebufferStatusEXT glCheckFramebufferStatus
#define glGenRenderbuffersEXT glGenRenderbuffers
#define glDeleteRenderbuffersEXT glDeleteRenderbuffers
#define glBindRenderbufferEXT glBindRenderbuffer
#define glRenderbufferStorageEXT glRenderbufferStorage
#define GL_FRAMEBUFFER_EXT GL_FRAMEBUFFER
#define GL_RENDERBUFFER_EXT GL_RENDERBUFFER
#define GL_COLOR_ATTACHMENT0_EXT GL_COLOR_ATTACHMENT0
#define GL_DEPTH_ATTACHMENT_EXT GL_DEPTH_ATTACHMENT
#define GL_FRAMEBUFFER_COMPLETE_EXT GL_FRAMEBUFFER_COMPLETE
#define GL_FUNC_ADD_EXT GL_FUNC_ADD
#define GL_FUNC_REVERSE_SUBTRACT_EXT GL_FUNC_REVERSE_SUBTRACT

// OpenGL ES has no generic compressed formats: a document asking for one
// gets the uncompressed format (the desktop driver may pick that too).
#define GL_COMPRESSED_RGB GL_RGB
#define GL_COMPRESSED_RGBA GL_RGBA
#define GL_COMPRESSED_LUMINANCE GL_LUMINANCE
#define GL_COMPRESSED_LUMINANCE_ALPHA GL_LUMINANCE_ALPHA

#else

#include <GL/glew.h>

#define TAV_DESKTOP_GL 1

#endif
