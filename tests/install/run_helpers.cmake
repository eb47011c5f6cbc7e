# The helpers of the install tests: run a command (in RUN_DIR when it is set) that must succeed,
# keeping its output in run_output, and compare that output with what was expected.

function(run)
  set(dir_option "")
  if(DEFINED RUN_DIR)
    set(dir_option WORKING_DIRECTORY ${RUN_DIR})
  endif()
  execute_process(COMMAND ${ARGN} ${dir_option} RESULT_VARIABLE result OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

function(expect_output what expected)
  if(NOT run_output STREQUAL expected)
    message(FATAL_ERROR "${what} printed '${run_output}', expected '${expected}'")
  endif()
endfunction()
