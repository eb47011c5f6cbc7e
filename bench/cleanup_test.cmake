# Runs every benchmark program briefly with TMPDIR pointed at a fresh folder and checks that the
# folder is empty afterwards: benchmarks remove what they make, large files included.
# Arguments: PROGRAMS (a list of paths), WORK_DIR.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
foreach(program IN LISTS PROGRAMS)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${WORK_DIR} VM_RECORD_STORE=${WORK_DIR}/records.db
            ${program} --benchmark_min_time=0.001
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${program} failed (${result}): ${err}")
  endif()
  file(GLOB_RECURSE left LIST_DIRECTORIES true ${WORK_DIR}/*)
  if(left)
    message(FATAL_ERROR "${program} left behind: ${left}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
