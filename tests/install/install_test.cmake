# Installs the current build into a temporary prefix and checks that the package serves a client
# from there: a client built with find_package(Velmontari) and one built with the flags of
# pkg-config (only PREFIX/include on its include path) both print the record version "8.5", and
# each installed library loads by its path alone, finding its siblings beside itself, as the
# installed vmeta finds them from bin/.
# A C client, compiled as C, includes the entry points' header and links the installed library.
# Arguments: BUILD_DIR, CLIENT_DIR, C_CLIENT_DIR, PROBE_SOURCE, WORK_DIR, SANITIZE, CXX, CC.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

include(${CMAKE_CURRENT_LIST_DIR}/run_helpers.cmake)

# Nothing of the environment may stand in for the run paths.
set(clean_env ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH)

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(file include/velmontari/metadata.h include/velmontari/platform.h
             include/velmontari/metadata_export.h include/velmontari/records/item_metadata.h
             lib/cmake/Velmontari/VelmontariConfig.cmake lib/pkgconfig/velmontari-metadata.pc
             lib/pkgconfig/velmontari-platform.pc)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(GLOB top_level RELATIVE ${prefix}/include ${prefix}/include/*)
if(NOT top_level STREQUAL "velmontari")
  message(FATAL_ERROR "the include folder holds more than velmontari/: ${top_level}")
endif()

set(flags "")
set(c_flags "")
set(sanitize "")
if(SANITIZE)
  set(sanitize -fsanitize=address,undefined)
  set(flags -DCMAKE_CXX_FLAGS=${sanitize} -DCMAKE_EXE_LINKER_FLAGS=${sanitize})
  set(c_flags -DCMAKE_C_FLAGS=${sanitize} -DCMAKE_EXE_LINKER_FLAGS=${sanitize})
endif()

# Each library loads by its path in a program that has no run path of its own.
run(${CXX} ${sanitize} ${PROBE_SOURCE} -o ${WORK_DIR}/load_library -ldl)
foreach(library velmontari_platform velmontari_metadata)
  run(${clean_env} ${WORK_DIR}/load_library ${prefix}/lib/lib${library}.so.0)
  expect_output("loading lib${library}" "loaded\n")
endforeach()
# The installed program runs from bin/ with nothing but its own run path to find the libraries,
# started in a folder of files named like the system libraries it loads: none of them is tried.
file(MAKE_DIRECTORY ${WORK_DIR}/stray)
foreach(name libc.so.6 libgcc_s.so.1 libstdc++.so.6 libsqlite3.so.0)
  file(WRITE ${WORK_DIR}/stray/${name} "not a library\n")
endforeach()
execute_process(COMMAND ${clean_env} ${prefix}/bin/vmeta --version
  WORKING_DIRECTORY ${WORK_DIR}/stray RESULT_VARIABLE result OUTPUT_VARIABLE run_output
  ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT run_output MATCHES "^vmeta ")
  message(FATAL_ERROR "the installed vmeta failed (${result}): '${run_output}' ${err}")
endif()

# A client through find_package.
run(${CMAKE_COMMAND} -S ${CLIENT_DIR} -B ${WORK_DIR}/build -G Ninja -DCMAKE_BUILD_TYPE=Debug
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix} ${flags})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${clean_env} ${WORK_DIR}/build/client)
expect_output("the find_package client" "8.5\n")

# A C client through find_package, on a record store of its own.
run(${CMAKE_COMMAND} -S ${C_CLIENT_DIR} -B ${WORK_DIR}/c_build -G Ninja -DCMAKE_BUILD_TYPE=Debug
    -DCMAKE_C_COMPILER=${CC} -DCMAKE_PREFIX_PATH=${prefix} ${c_flags})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/c_build)
file(MAKE_DIRECTORY ${WORK_DIR}/area)
run(${clean_env} VM_RECORD_STORE=${WORK_DIR}/records.db ${WORK_DIR}/c_build/c_client
    ${WORK_DIR}/area)
expect_output("the C client" "11 IS_DIR=true 17 IS_MODIFIED=false |1|/w/src/a.c\n")

# A client through pkg-config: its flags name the prefix the package was installed into, not the
# one it was configured for, and put only PREFIX/include on the include path.
set(pkg_config ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/lib/pkgconfig pkg-config)
run(${pkg_config} --cflags velmontari-metadata)
string(STRIP "${run_output}" cflags)
if(NOT cflags MATCHES "^-I[^ ]+$")
  message(FATAL_ERROR "pkg-config --cflags gave '${cflags}', expected one include folder")
endif()
string(SUBSTRING "${cflags}" 2 -1 include_dir)
get_filename_component(include_dir ${include_dir} REALPATH)
get_filename_component(expected_include ${prefix}/include REALPATH)
if(NOT include_dir STREQUAL expected_include)
  message(FATAL_ERROR "pkg-config names ${include_dir}, expected ${expected_include}")
endif()
run(${pkg_config} --libs velmontari-metadata)
string(STRIP "${run_output}" libs)
separate_arguments(libs UNIX_COMMAND "${libs}")
run(${CXX} -std=c++17 ${sanitize} ${cflags} ${CLIENT_DIR}/client.cpp -o ${WORK_DIR}/client_pc
    ${libs} -Wl,-rpath,${prefix}/lib)
run(${clean_env} ${WORK_DIR}/client_pc)
expect_output("the pkg-config client" "8.5\n")

file(REMOVE_RECURSE ${WORK_DIR})
message(STATUS "installed clients printed 8.5 through find_package and through pkg-config")
