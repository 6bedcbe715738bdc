# Compiles to single-threaded WebAssembly (wasm32) with Debian's emscripten
# (package emscripten) and the libraries that scripts/steps/web-deps.sh builds
# (zlib, libspng, libwebp, FFmpeg), named in CMAKE_PREFIX_PATH and found
# through their pkg-config files there. Used by the preset web of
# CMakePresets.json, which scripts/web.sh runs:
#   cmake --preset web -DCMAKE_PREFIX_PATH="$(bash scripts/steps/web-deps.sh | paste -sd';')"
# emscripten's own toolchain file, beside its compiler driver.
find_program(TAVRIN_EMCC emcc REQUIRED)
get_filename_component(TAVRIN_EMCC_REAL "${TAVRIN_EMCC}" REALPATH)
get_filename_component(TAVRIN_EMSCRIPTEN_ROOT "${TAVRIN_EMCC_REAL}" DIRECTORY)
include("${TAVRIN_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake")

# The folders of scripts/steps/web-deps.sh are searched as emscripten's sysroot
# is; the build machine's libraries never are.
list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})
set(ENV{PKG_CONFIG_LIBDIR} "")
set(ENV{PKG_CONFIG_PATH} "")
set(ZLIB_ROOT "")

# The core reports every error as a C++ exception, which emscripten compiles
# without catching unless asked.
set(CMAKE_CXX_FLAGS_INIT "${CMAKE_CXX_FLAGS_INIT} -fexceptions")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${CMAKE_EXE_LINKER_FLAGS_INIT} -fexceptions")
