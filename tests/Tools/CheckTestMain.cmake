# Checks the exit codes of the tests' main (tests/Support/TestMain.cpp) on
# the probe program PROBE (run through EMULATOR when set): a pass is 0, a
# skip is SKIP_CODE, a pass beside a skip is 0, and a failing SetUpTestSuite,
# whose tests GoogleTest reports as skipped, is a failure. The emulator (the
# wine test runner) notes the exit code of a failure only.
set(cases
  "ProbePasses.*" 0
  "ProbeSkips.*" ${SKIP_CODE}
  "ProbeSetUpFails.*" 1
  "ProbePasses.*:ProbeSkips.*" 0
  "ProbeSkips.*:ProbeSetUpFails.*" 1)
list(LENGTH cases count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET cases ${i} filter)
  list(GET cases ${j} expected)
  execute_process(COMMAND ${EMULATOR} ${PROBE} --gtest_filter=${filter}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc STREQUAL expected)
    message(FATAL_ERROR "${filter}: exit code ${rc}, expected ${expected}\n${out}")
  endif()
  if(EMULATOR)
    string(FIND "${out}" "ended with exit code" noted)
    if(rc EQUAL 0 OR rc EQUAL SKIP_CODE)
      if(NOT noted EQUAL -1)
        message(FATAL_ERROR "${filter}: exit code ${rc} noted as a failure\n${out}")
      endif()
    elseif(noted EQUAL -1)
      message(FATAL_ERROR "${filter}: exit code ${rc} not noted\n${out}")
    endif()
  endif()
  message(STATUS "${filter}: ${rc}")
endforeach()
