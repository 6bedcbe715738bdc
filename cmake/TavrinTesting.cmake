# add_tavrin_test(name SOURCES a.cpp b.cpp LIBS tavrin_raster ...)
# One GoogleTest executable; each case shows up in CTest on its own.
function(add_tavrin_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} tavrin_test_support GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    TAVRIN_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    TAVRIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  tavrin_set_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()
