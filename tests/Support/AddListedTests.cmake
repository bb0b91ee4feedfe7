# Runs at CTest time (a test include file per executable, see
# tests/CMakeLists.txt): asks the executable DRL_TEST_EXE for its tests and
# adds one CTest test per GoogleTest test. A test counts as skipped by its
# exit code (tests/Support/TestMain.cpp), not by GoogleTest's "SKIPPED" line,
# which a failing SetUpTestSuite prints too. When the listing fails or hangs
# (an executable that hangs at exit, say), the executable becomes one test of
# its own, DRL_TEST_NAME, which runs it whole and so fails or times out there;
# the other executables' tests are not affected. DRL_TEST_LOCK, when set, is a
# resource lock that every test of the executable holds.
execute_process(COMMAND "${DRL_TEST_EXE}" --gtest_list_tests
                WORKING_DIRECTORY "${DRL_TEST_DIR}"
                TIMEOUT 30
                RESULT_VARIABLE result
                OUTPUT_VARIABLE listing
                ERROR_QUIET)
if(NOT result EQUAL 0)
  add_test("${DRL_TEST_NAME}" "${DRL_TEST_EXE}")
  set_tests_properties("${DRL_TEST_NAME}" PROPERTIES WORKING_DIRECTORY "${DRL_TEST_DIR}"
                       SKIP_RETURN_CODE ${DRL_TEST_SKIP_CODE})
  return()
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
foreach(line IN LISTS lines)
  # Parameter comments ("  # GetParam() = ...") are not part of the names.
  string(REGEX REPLACE " *#.*" "" line "${line}")
  # Disabled tests (DISABLED_ names, such as the helpers that a test runs in
  # a second process) are listed but never run on their own.
  if(line MATCHES "^  " AND (line MATCHES "^  DISABLED_" OR suite MATCHES "^DISABLED_"))
    continue()
  elseif(line MATCHES "^  ([^ ]+)$")
    set(test "${suite}${CMAKE_MATCH_1}")
    add_test("${test}" "${DRL_TEST_EXE}" "--gtest_filter=${test}")
    set_tests_properties("${test}" PROPERTIES WORKING_DIRECTORY "${DRL_TEST_DIR}"
                         SKIP_RETURN_CODE ${DRL_TEST_SKIP_CODE})
    if(DRL_TEST_LOCK)
      set_tests_properties("${test}" PROPERTIES RESOURCE_LOCK ${DRL_TEST_LOCK})
    endif()
  elseif(line MATCHES "^([^ ].*\\.)$")
    set(suite "${CMAKE_MATCH_1}")
  endif()
endforeach()
