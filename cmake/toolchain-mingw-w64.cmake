# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (packages
# g++-mingw-w64-x86-64 and libz-mingw-w64-dev) and the libraries that
# scripts/steps/windows-deps.sh builds (libspng, libwebp, FFmpeg), named in
# CMAKE_PREFIX_PATH and found through their pkg-config files there. Used by
# the preset windows of CMakePresets.json, which scripts/cross-windows.sh runs:
#   cmake --preset windows -DCMAKE_PREFIX_PATH="$(bash scripts/steps/windows-deps.sh | paste -sd';')"
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TAVRIN_MINGW_TRIPLET x86_64-w64-mingw32)
# The POSIX thread model: the conversion runs on worker threads (std::thread,
# std::mutex), which the win32 model of g++ 12 does not offer.
set(CMAKE_C_COMPILER ${TAVRIN_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAVRIN_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TAVRIN_MINGW_TRIPLET}-windres)

# Libraries and headers come from the mingw sysroot only (<prefix>/<triplet>
# beside the compiler's bin folder); programs run during the build (none
# today) would come from the build machine.
find_program(TAVRIN_MINGW_CXX ${CMAKE_CXX_COMPILER} REQUIRED)
get_filename_component(TAVRIN_MINGW_BIN "${TAVRIN_MINGW_CXX}" DIRECTORY)
get_filename_component(TAVRIN_MINGW_SYSROOT "${TAVRIN_MINGW_BIN}/../${TAVRIN_MINGW_TRIPLET}" ABSOLUTE)
# The folders of scripts/steps/windows-deps.sh are searched as the sysroot is.
set(CMAKE_FIND_ROOT_PATH "${TAVRIN_MINGW_SYSROOT}" ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must not offer the build machine's libraries to Windows programs;
# it finds those of scripts/steps/windows-deps.sh through CMAKE_PREFIX_PATH.
set(ENV{PKG_CONFIG_LIBDIR} "${TAVRIN_MINGW_SYSROOT}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# libgcc, libstdc++, zlib, libspng and libwebp are linked into the .exe, so it
# imports only system DLLs (KERNEL32, msvcrt) and FFmpeg's, which are shipped
# beside it. CMakeLists.txt makes find_library prefer static archives and take
# an import library (FFmpeg's, by full path) only where there is none; -static
# then keeps every other library out of the DLL search.
set(ZLIB_USE_STATIC_LIBS ON)
# ld writes the time of the link into a Windows program's header unless told
# not to: without it, the same sources link to the same bytes. (The zip's
# stripped copies are dated by the commit: scripts/package-windows.sh.)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")
