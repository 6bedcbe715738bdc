# No path of the building machine in what is built: the compiler writes the
# names of source files into the objects (__FILE__, debug information, and
# through the debug information the build ID the linker computes), so the
# folders whose names differ from one builder to the next are mapped to fixed
# names. The same commit then builds the same programs in any checkout and
# with any dependency cache.
#
# tavrin_map_build_path(FOLDER NAME): file names under FOLDER are written as
# under NAME. For nested folders the inner one is mapped last (the last
# matching map wins).
function(tavrin_map_build_path folder name)
  add_compile_options("-ffile-prefix-map=${folder}=${name}")
endfunction()

tavrin_map_build_path("${PROJECT_SOURCE_DIR}" .)
tavrin_map_build_path("${PROJECT_BINARY_DIR}" build)
# The dependencies' install folders (the Windows libraries of
# scripts/steps/windows-deps.sh; FFmpeg's on Linux is mapped where it is
# found), each under its own folder name, which names version and recipe.
foreach(_tavrin_prefix IN LISTS CMAKE_PREFIX_PATH)
  get_filename_component(_tavrin_prefix_name "${_tavrin_prefix}" NAME)
  tavrin_map_build_path("${_tavrin_prefix}" "${_tavrin_prefix_name}")
endforeach()
