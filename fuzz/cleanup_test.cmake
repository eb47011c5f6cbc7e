# Writes the seed corpus into a folder whose parents do not exist yet, runs every fuzz target
# briefly over its seeds with TMPDIR pointed at a fresh folder, and checks that the folder is
# empty afterwards: fuzz targets remove what they make.
# Arguments: SEEDS (the seed writer), TARGETS (a list of paths), WORK_DIR.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/tmp)
set(seeds ${WORK_DIR}/not/yet/seeds)
execute_process(COMMAND ${SEEDS} ${seeds} RESULT_VARIABLE result ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the seed writer failed (${result}): ${err}")
endif()
foreach(target IN LISTS TARGETS)
  get_filename_component(name ${target} NAME)
  if(NOT IS_DIRECTORY ${seeds}/${name})
    message(FATAL_ERROR "no seeds written for ${name}")
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${WORK_DIR}/tmp ${target} -runs=200 ${seeds}/${name}
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${name} failed (${result}): ${err}")
  endif()
  file(GLOB_RECURSE left LIST_DIRECTORIES true ${WORK_DIR}/tmp/*)
  if(left)
    message(FATAL_ERROR "${name} left behind: ${left}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
