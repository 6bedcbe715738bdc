# What `cmake --install` puts where a Linux desktop expects it: both
# programs, their manual pages, the desktop entry, the icons, the AppStream
# metadata, the MIME types of splash.ani and splash.ini, and the README with
# the demo's settings file. Included at the end of the top-level
# CMakeLists.txt, once the programs' targets exist. The Windows build has its
# own download (scripts/package-windows.sh), so none of this applies there.
if(WIN32)
  return()
endif()

include(GNUInstallDirs)
# The package is called tavrin, and so is its documentation folder (Qt's
# project setup has already fixed CMAKE_INSTALL_DOCDIR to the project's name).
set(TAVRIN_INSTALL_DOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/tavrin")

set(TAVRIN_PROGRAMS tavrin-cli)
if(TARGET tavrin)
  list(APPEND TAVRIN_PROGRAMS tavrin)
endif()
install(TARGETS ${TAVRIN_PROGRAMS} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

# The manual pages are made from the programs' own --help at build time, so
# they say what the programs say, in English and in Japanese; tavrin-cli's
# command sections follow its usage line, which its table of commands makes. The window's
# page borrows the settings file reference from tavrin-cli's help, which holds
# the one copy of it.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND AND NOT CMAKE_CROSSCOMPILING)
  set(help_to_man "${PROJECT_SOURCE_DIR}/cmake/help-to-man.py")
  set(man_dir "${PROJECT_BINARY_DIR}/man")
  set(settings_section "The settings file=SPLASH.INI")
  add_custom_command(
    OUTPUT "${man_dir}/tavrin-cli.1"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${man_dir}"
    COMMAND Python3::Interpreter "${help_to_man}" --program $<TARGET_FILE:tavrin-cli> --name tavrin-cli
            --summary "turn frames, clips and animated images into splash.ani" --section "${settings_section}"
            --see-also "tavrin(1)" --output "${man_dir}/tavrin-cli.1"
    DEPENDS tavrin-cli "${help_to_man}"
    COMMENT "Manual page tavrin-cli(1) from tavrin-cli --help"
    VERBATIM)
  set(man_pages "${man_dir}/tavrin-cli.1")
  # The Japanese pages, from the Japanese --help.
  add_custom_command(
    OUTPUT "${man_dir}/ja/tavrin-cli.1"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${man_dir}/ja"
    COMMAND Python3::Interpreter "${help_to_man}" --program $<TARGET_FILE:tavrin-cli> --name tavrin-cli
            --summary "フレーム、動画、アニメーション画像を splash.ani に変換する" --section "設定ファイルは=SPLASH.INI"
            --see-also "tavrin(1)" --language ja
            --output "${man_dir}/ja/tavrin-cli.1"
    DEPENDS tavrin-cli tavrin_translations "${PROJECT_SOURCE_DIR}/po/ja.po" "${help_to_man}"
    COMMENT "Manual page tavrin-cli(1) in Japanese from tavrin-cli --help"
    VERBATIM)
  set(japanese_man_pages "${man_dir}/ja/tavrin-cli.1")
  if(TARGET tavrin)
    add_custom_command(
      OUTPUT "${man_dir}/tavrin.1"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${man_dir}"
      COMMAND Python3::Interpreter "${help_to_man}" --program $<TARGET_FILE:tavrin> --name tavrin
              --summary "turn numbered frames into splash.ani in a window, and play splash.ani"
              --section "${settings_section}" --section-source $<TARGET_FILE:tavrin-cli> --see-also "tavrin-cli(1)"
              --output "${man_dir}/tavrin.1"
      DEPENDS tavrin tavrin-cli "${help_to_man}"
      COMMENT "Manual page tavrin(1) from tavrin --help"
      VERBATIM)
    list(APPEND man_pages "${man_dir}/tavrin.1")
    add_custom_command(
      OUTPUT "${man_dir}/ja/tavrin.1"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${man_dir}/ja"
      COMMAND Python3::Interpreter "${help_to_man}" --program $<TARGET_FILE:tavrin> --name tavrin
              --summary "ウィンドウで連番のフレームを splash.ani に変換し、splash.ani を再生する"
              --section "設定ファイルは=SPLASH.INI" --section-source $<TARGET_FILE:tavrin-cli>
              --see-also "tavrin-cli(1)" --language ja --output "${man_dir}/ja/tavrin.1"
      DEPENDS tavrin tavrin-cli tavrin_translations "${PROJECT_SOURCE_DIR}/po/ja.po" "${help_to_man}"
      COMMENT "Manual page tavrin(1) in Japanese from tavrin --help"
      VERBATIM)
    list(APPEND japanese_man_pages "${man_dir}/ja/tavrin.1")
  endif()
  add_custom_target(tavrin-man ALL DEPENDS ${man_pages} ${japanese_man_pages})
  # The command-line tool's tests check the pages' command sections.
  if(TARGET cli_tests)
    add_dependencies(cli_tests tavrin-man)
    target_compile_definitions(cli_tests PRIVATE TAVRIN_MAN_DIR="${man_dir}")
  endif()
  install(FILES ${man_pages} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  install(FILES ${japanese_man_pages} DESTINATION "${CMAKE_INSTALL_MANDIR}/ja/man1")
endif()

set(data "${PROJECT_SOURCE_DIR}/data")
if(TARGET tavrin)
  install(FILES "${data}/tavrin.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
  install(FILES "${data}/org.tavrin.fixversion.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
  install(FILES "${data}/icons/tavrin.svg" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
  foreach(size 16 24 32 48 64 128 256)
    install(FILES "${data}/icons/tavrin-${size}.png" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
            RENAME tavrin.png)
  endforeach()
endif()
install(FILES "${data}/tavrin-mime.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/mime/packages" RENAME tavrin.xml)
install(FILES "${PROJECT_SOURCE_DIR}/README.md" DESTINATION "${TAVRIN_INSTALL_DOCDIR}")
install(FILES "${PROJECT_SOURCE_DIR}/examples/demo/splash.ini" DESTINATION "${TAVRIN_INSTALL_DOCDIR}/examples")
