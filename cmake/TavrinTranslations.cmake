# The translations: every po/<lang>.po compiled by msgfmt (which checks it,
# placeholders included) into <build>/share/locale/<lang>/LC_MESSAGES/tavrin.mo,
# where the programs and tests of the build tree find them as installed
# programs find /usr/share/locale; installed there by `cmake --install`. The
# Windows programs carry the same .mo files inside them instead:
# tavrin_catalogues is a source generated from them (cmake/EmbedCatalogues.cmake).
find_program(TAVRIN_MSGFMT msgfmt REQUIRED)
include(GNUInstallDirs)

file(GLOB TAVRIN_PO_FILES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/po/*.po")
set(TAVRIN_LOCALE_DIR "${PROJECT_BINARY_DIR}/share/locale")
set(mo_files "")
set(embed_arguments "")
foreach(po IN LISTS TAVRIN_PO_FILES)
  get_filename_component(language "${po}" NAME_WE)
  set(mo "${TAVRIN_LOCALE_DIR}/${language}/LC_MESSAGES/tavrin.mo")
  add_custom_command(
    OUTPUT "${mo}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${TAVRIN_LOCALE_DIR}/${language}/LC_MESSAGES"
    COMMAND "${TAVRIN_MSGFMT}" --check --output-file "${mo}" "${po}"
    DEPENDS "${po}"
    COMMENT "Catalogue ${language}: po/${language}.po"
    VERBATIM)
  list(APPEND mo_files "${mo}")
  list(APPEND embed_arguments "${language}=${mo}")
  if(NOT WIN32)
    install(FILES "${mo}" DESTINATION "${CMAKE_INSTALL_LOCALEDIR}/${language}/LC_MESSAGES")
  endif()
endforeach()
add_custom_target(tavrin_translations ALL DEPENDS ${mo_files})

set(embedded "${PROJECT_BINARY_DIR}/generated/common/EmbeddedCatalogues.cpp")
add_custom_command(
  OUTPUT "${embedded}"
  COMMAND "${CMAKE_COMMAND}" "-DOUTPUT=${embedded}" "-DCATALOGUES=${embed_arguments}"
          -P "${PROJECT_SOURCE_DIR}/cmake/EmbedCatalogues.cmake"
  DEPENDS ${mo_files} "${PROJECT_SOURCE_DIR}/cmake/EmbedCatalogues.cmake"
  COMMENT "Catalogues compiled into the program"
  VERBATIM)
add_library(tavrin_catalogues STATIC "${embedded}")
target_include_directories(tavrin_catalogues PUBLIC "${PROJECT_SOURCE_DIR}/src")
