# Registers the cases of a GoogleTest program with ctest, each case a test of
# its own, labelled by the subsystem it concerns (docs/ARCHITECTURE.md,
# "Running the tests").
#
#   tabelko_gtest_cases(<program> LABELS <label>... [CASES <pattern>...])
#
# CASES picks the program's cases that carry these labels, as --gtest_filter
# patterns (DocumentTest.*, */SavePointTest.*/Word*); without it, the call
# takes every case that no earlier call for the program picked.  The cases
# are listed when ctest starts, so that building runs no test program.
include(GoogleTest)

function(tabelko_gtest_cases program)
  cmake_parse_arguments(arg "" "" "LABELS;CASES" ${ARGN})
  if(NOT arg_LABELS)
    message(FATAL_ERROR "tabelko_gtest_cases(${program}): no LABELS")
  endif()
  get_property(picked TARGET ${program} PROPERTY TABELKO_PICKED_CASES)
  if(arg_CASES)
    list(JOIN arg_CASES ":" filter)
    set_property(TARGET ${program} APPEND PROPERTY TABELKO_PICKED_CASES ${arg_CASES})
  elseif(picked)
    list(JOIN picked ":" others)
    set(filter "*-${others}")
  else()
    set(filter "*")
  endif()
  # The labels are set once the cases are listed: the discovery's own
  # PROPERTIES would take a list of labels apart.
  get_property(calls TARGET ${program} PROPERTY TABELKO_GTEST_CALLS)
  math(EXPR calls "${calls} + 1")
  set_property(TARGET ${program} PROPERTY TABELKO_GTEST_CALLS ${calls})
  set(cases ${program}_cases_${calls})
  gtest_discover_tests(${program} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 30 NO_PRETTY_VALUES
                       TEST_FILTER "${filter}" TEST_LIST ${cases})
  set(label_file "${CMAKE_CURRENT_BINARY_DIR}/${cases}_labels.cmake")
  file(WRITE "${label_file}"
       "foreach(case IN LISTS ${cases})\n"
       "  set_tests_properties(\"\${case}\" PROPERTIES LABELS \"${arg_LABELS}\")\n"
       "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${label_file}")
endfunction()
