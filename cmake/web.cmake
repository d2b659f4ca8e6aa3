# The browser build of the player (Emscripten, WebGL 2): the same sources as
# the desktop player less the launcher (the page in web/ takes its place),
# against SDL2 and stb built for the web by scripts/build-web into
# TAV_WEB_DEPS. Writes tavdemo.js and tavdemo.wasm; scripts/build-web puts
# them beside web/index.html in dist/web/.
set(TAV_WEB_DEPS "" CACHE PATH "SDL2 and stb built for WebAssembly (scripts/build-web)")
if(NOT EXISTS "${TAV_WEB_DEPS}/lib/libSDL2.a")
  message(FATAL_ERROR "TAV_WEB_DEPS must name the folder scripts/build-web prepares")
endif()

file(GLOB_RECURSE TAV_WEB_SOURCES CONFIGURE_DEPENDS
  src/shell/*.cpp src/platform/*.cpp src/storage/*.cpp src/demo/*.cpp src/gen/*.cpp src/render/*.cpp
  src/loader/*.cpp)

add_executable(tavdemo ${TAV_WEB_SOURCES})
target_include_directories(tavdemo PRIVATE src "${TAV_WEB_DEPS}/include/SDL2" "${TAV_WEB_DEPS}/include/stb")
# The generators' loops vectorise with WebAssembly SIMD.
target_compile_options(tavdemo PRIVATE -msimd128)
target_link_libraries(tavdemo PRIVATE "${TAV_WEB_DEPS}/lib/libSDL2.a" "${TAV_WEB_DEPS}/lib/libstb.a")
target_link_options(tavdemo PRIVATE
  # WebGL 2 only; client-side vertex arrays (generated meshes) emulated.
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sFULL_ES3=1
  # The player's loops block; SDL's swap and delay hand the browser its turn.
  -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864
  # The page writes the package into the file system, then starts main.
  -sFORCE_FILESYSTEM=1 -sINVOKE_RUN=0 -sEXIT_RUNTIME=1
  "-sEXPORTED_RUNTIME_METHODS=['FS','callMain']"
  # SDL's audio resumes the browser's audio context on the first click (a
  # file: the names begin with '$', which the generators would expand).
  "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/cmake/web-library-funcs.json"
  -sENVIRONMENT=web)
