# Points pkg-config at the FFmpeg that scripts/steps/linux-ffmpeg.sh built for the
# Linux programs (static libraries whose .pc files list everything a static
# link needs), and only at it: a build that found the system's FFmpeg instead
# would load its 138 shared libraries at every start.
# TAVRIN_FFMPEG_PREFIX names another install folder; empty, the script finds
# its own in the cache for the installed libavcodec-dev's version and its
# current recipe.
set(_tavrin_ffmpeg_prefix "${TAVRIN_FFMPEG_PREFIX}")
if(NOT _tavrin_ffmpeg_prefix)
  execute_process(
    COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/steps/linux-ffmpeg.sh" --find
    OUTPUT_VARIABLE _tavrin_ffmpeg_prefix
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE _tavrin_ffmpeg_found)
  if(NOT _tavrin_ffmpeg_found EQUAL 0)
    message(FATAL_ERROR "Our FFmpeg is not built for this version of libavcodec-dev yet: run "
                        "bash scripts/setup-debian.sh (or scripts/steps/linux-ffmpeg.sh), or set TAVRIN_FFMPEG_PREFIX")
  endif()
endif()
if(NOT EXISTS "${_tavrin_ffmpeg_prefix}/lib/pkgconfig/libavcodec.pc")
  message(FATAL_ERROR "${_tavrin_ffmpeg_prefix} holds no FFmpeg (lib/pkgconfig/libavcodec.pc)")
endif()
message(STATUS "FFmpeg: ${_tavrin_ffmpeg_prefix}")
get_filename_component(_tavrin_ffmpeg_name "${_tavrin_ffmpeg_prefix}" NAME)
tavrin_map_build_path("${_tavrin_ffmpeg_prefix}" "${_tavrin_ffmpeg_name}")
# pkg_check_modules keeps what it found while its arguments stay the same:
# another folder (a new version or recipe) must be looked up anew.
if(NOT "${_tavrin_ffmpeg_prefix}" STREQUAL "${_TAVRIN_FFMPEG_PREFIX_USED}")
  unset(__pkg_config_checked_FFMPEG CACHE)
  # The libraries' paths are kept apart, one cache entry each: a build folder
  # that once found the system's FFmpeg would otherwise go on linking it.
  get_cmake_property(_tavrin_cached CACHE_VARIABLES)
  foreach(_tavrin_name IN LISTS _tavrin_cached)
    if(_tavrin_name MATCHES "^pkgcfg_lib_FFMPEG_")
      unset(${_tavrin_name} CACHE)
    endif()
  endforeach()
  set(_TAVRIN_FFMPEG_PREFIX_USED "${_tavrin_ffmpeg_prefix}" CACHE INTERNAL "")
endif()
set(ENV{PKG_CONFIG_PATH} "${_tavrin_ffmpeg_prefix}/lib/pkgconfig:$ENV{PKG_CONFIG_PATH}")
