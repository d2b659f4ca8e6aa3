# Cross build for 64-bit Windows with Debian's mingw-w64 (posix thread model).
# The Windows libraries (SDL2, GLEW, FreeType, stb, tinyobjloader, zlib) are found through
# pkg-config files under TAV_WINDOWS_DEPS, prepared by scripts/build-windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TAV_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TAV_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAV_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TAV_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TAV_MINGW})
if(DEFINED ENV{TAV_WINDOWS_DEPS})
  list(APPEND CMAKE_FIND_ROOT_PATH $ENV{TAV_WINDOWS_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Only SDL2.dll ships beside the programs: the C and C++ runtimes, winpthreads,
# GLEW, FreeType, stb and zlib are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
