/* SDL2's build configuration for the browser build of the player: SDL's own
 * Emscripten configuration less the subsystems the player never starts, so
 * scripts/build-web compiles SDL's sources from a short list instead of
 * running SDL's CMake configure (hundreds of checks, each a run of emcc).
 * scripts/build-web installs it as SDL_config.h beside SDL's headers: SDL
 * and the player read the same configuration. */
#ifndef SDL_config_h_
#define SDL_config_h_

#include "SDL_config_emscripten.h"

/* Video, events, timer and the browser's audio stay; no joysticks, sensors,
 * haptics, shared objects or 2D renderer (the player draws with WebGL 2). */
#undef SDL_AUDIO_DRIVER_DISK
#undef SDL_AUDIO_DRIVER_DUMMY
#undef SDL_JOYSTICK_EMSCRIPTEN
#define SDL_JOYSTICK_DISABLED 1
#undef SDL_SENSOR_DUMMY
#define SDL_SENSOR_DISABLED 1
#undef SDL_LOADSO_DLOPEN
#define SDL_LOADSO_DISABLED 1
#undef SDL_VIDEO_RENDER_OGL_ES2
#define SDL_RENDER_DISABLED 1

#endif /* SDL_config_h_ */
