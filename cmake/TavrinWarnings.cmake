# One place for the project's warning flags. Applied PRIVATE per target, so the
# system GoogleTest and Qt headers are not held to them.
function(tavrin_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow)
  # g++ 12 at -O3 reports -Wrestrict on plain std::string concatenation
  # ("lit" + str + "lit"), a known false positive of that release.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(TAVRIN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# A library of the core: sources in this folder, includes written from src/.
function(tavrin_add_core_library target)
  cmake_parse_arguments(L "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${target} STATIC ${L_SOURCES})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${target} PUBLIC ${L_DEPENDS})
  tavrin_set_warnings(${target})
endfunction()
