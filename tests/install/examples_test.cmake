# Installs the current build into a temporary prefix, builds each program of examples/ against it
# with find_package(Velmontari), warnings as errors, and runs them on a small work area made with
# the installed vmeta, in which a file of each kind of change is left: each must print what the
# records and the files say.
# Arguments: BUILD_DIR, EXAMPLES_DIR, WORK_DIR, SANITIZE, CXX, CC.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
set(area ${WORK_DIR}/area)

include(${CMAKE_CURRENT_LIST_DIR}/run_helpers.cmake)
set(RUN_DIR ${area})

function(hex_of text out)
  string(HEX "${text}" hex)
  set(${out} ${hex} PARENT_SCOPE)
endfunction()

set(env ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH VM_RECORD_STORE=${WORK_DIR}/records.db)
file(MAKE_DIRECTORY ${area})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

set(warnings "-Wall -Wextra -Wpedantic -Werror")
set(sanitize "")
if(SANITIZE)
  set(sanitize "-fsanitize=address,undefined")
endif()
foreach(example read_record folder_states c_entry_points)
  run(${CMAKE_COMMAND} -S ${EXAMPLES_DIR}/${example} -B ${WORK_DIR}/${example} -G Ninja
      -DCMAKE_BUILD_TYPE=Debug -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX}
      -DCMAKE_C_COMPILER=${CC} "-DCMAKE_CXX_FLAGS=${warnings} ${sanitize}"
      "-DCMAKE_C_FLAGS=${warnings} ${sanitize}" "-DCMAKE_EXE_LINKER_FLAGS=${sanitize}"
      --no-warn-unused-cli)
  run(${CMAKE_COMMAND} --build ${WORK_DIR}/${example})
endforeach()

# The work area: tracked as fetched, then one file edited, one deleted, one moved, one touched
# (same size, another time), one added, one left alone.
set(vmeta ${env} ${prefix}/bin/vmeta)
run(${vmeta} init . --project demo --part main)
file(WRITE ${area}/keep.txt "left alone\n")
file(WRITE ${area}/touched.txt "same size\n")
file(WRITE ${area}/src/main.c "int main(void) { return 0; }\n")
file(WRITE ${area}/src/util.h "int util(void);\n")
file(WRITE ${area}/docs/old.txt "gone soon\n")
run(${vmeta} track . --spec /demo/main --version 3)
file(APPEND ${area}/src/main.c "/* edited */\n")
file(REMOVE ${area}/docs/old.txt)
file(MAKE_DIRECTORY ${area}/include)
run(${vmeta} mv src/util.h include/util.h)
run(touch -d "2001-02-03 04:05:06" touched.txt)
file(WRITE ${area}/new.txt "not tracked\n")

# One file's record: the moved file's, which remembers where it came from.
string(MD5 util_md5 "int util(void);\n")
hex_of("/demo/main/src/util.h" util_spec)
run(${env} ${WORK_DIR}/read_record/read_record include/util.h)
expect_output("read_record" "item spec (hex): ${util_spec}\nversion:    3\nsize:       16\n\
checksum:   ${util_md5}\nmoved from: src/util.h\n")
execute_process(COMMAND ${env} ${WORK_DIR}/read_record/read_record new.txt
  WORKING_DIRECTORY ${area} RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT result EQUAL 1 OR NOT err MATCHES "^new.txt has no record: QRX")
  message(FATAL_ERROR "read_record of an untracked file: ${result} '${err}'")
endif()

# The folder view, entry by entry: files before folders, a moved file where it was.
run(${env} ${WORK_DIR}/folder_states/folder_states ${area})
expect_output("folder_states" "keep.txt       unchanged
new.txt        untracked
touched.txt    touched
docs/          folder
docs/old.txt   missing
include/       folder
src/           folder
src/main.c     modified
src/util.h     unchanged, moved to include/util.h
")

# The C entry points read the record store, which vmeta store put fills.
run(${vmeta} store put keep.txt --spec /demo/main/keep.txt --version 3)
run(${vmeta} store put src/main.c --spec /demo/main/src/main.c --version 3)
file(APPEND ${area}/src/main.c "/* edited again */\n")
run(${env} ${WORK_DIR}/c_entry_points/metadata_string ${area}/keep.txt ${area}/src/main.c)
if(NOT run_output MATCHES "^${area}/keep.txt: unchanged [^\n]*ITEM_SPEC=/demo/main/keep.txt [^\n]*\
IS_MODIFIED=false \n${area}/src/main.c: modified [^\n]*ITEM_SPEC=/demo/main/src/main.c [^\n]*\
IS_MODIFIED=true \n$")
  message(FATAL_ERROR "metadata_string printed\n${run_output}")
endif()
execute_process(COMMAND ${env} ${WORK_DIR}/c_entry_points/metadata_string ${area}/new.txt
  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT result EQUAL 1 OR NOT err MATCHES "no metadata string")
  message(FATAL_ERROR "metadata_string of a path without a record: ${result} '${err}'")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
message(STATUS "the examples built against the installed package and printed the work area")
