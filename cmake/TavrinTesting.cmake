# Every test has a time limit, so that a hang (a worker that never hands its
# frame on, a wait that never ends) fails that test at once instead of running
# to CI's own limit. Each suite names a generous limit for its slowest case in
# a release build; the sanitizer build (a Debug build under ASan and UBSan) runs
# some 3 to 5 times slower, so there every limit is multiplied by
# TAVRIN_TEST_TIMEOUT_FACTOR.
if(TAVRIN_SANITIZE)
  set(TAVRIN_TEST_TIMEOUT_FACTOR 6)
else()
  set(TAVRIN_TEST_TIMEOUT_FACTOR 1)
endif()
# The limit of a suite that names none, in seconds of a release build.
set(TAVRIN_TEST_TIMEOUT 60)

# tavrin_test_timeout(out seconds): the limit for this build of a test that
# gets `seconds` in a release build.
function(tavrin_test_timeout out seconds)
  math(EXPR scaled "${seconds} * ${TAVRIN_TEST_TIMEOUT_FACTOR}")
  set(${out} ${scaled} PARENT_SCOPE)
endfunction()

# add_tavrin_test(name SOURCES a.cpp b.cpp LIBS tavrin_raster ... [TIMEOUT seconds] [LANGUAGES])
# One GoogleTest executable; each case shows up in CTest on its own, with the
# suite's time limit (TAVRIN_TEST_TIMEOUT unless given).
function(add_tavrin_test name)
  cmake_parse_arguments(T "LANGUAGES" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT ${TAVRIN_TEST_TIMEOUT})
  endif()
  tavrin_test_timeout(timeout ${T_TIMEOUT})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} tavrin_test_support GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    TAVRIN_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    TAVRIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  tavrin_set_warnings(${name})
  # English whatever the machine's language: the suites compare our texts.
  # With LANGUAGES a test may switch the language through LANGUAGE
  # (ScopedLanguage.h), which gettext honours only under a locale the machine
  # has.
  set(properties TIMEOUT ${timeout} ENVIRONMENT LANGUAGE=en)
  if(T_LANGUAGES)
    set(properties TIMEOUT ${timeout} ENVIRONMENT "LANGUAGE=en;LANG=ja_JP.UTF-8"
      ENVIRONMENT_MODIFICATION "LC_ALL=unset:;LC_MESSAGES=unset:")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()
