# The build's vmeta, started from a folder holding files named like the system libraries that it
# and the suite's libraries load, still runs: no run path of the program or of the libraries
# names the folder it is started from, so none of those files is tried.
# Arguments: VMETA, WORK_DIR.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
foreach(name libc.so.6 libgcc_s.so.1 libstdc++.so.6 libsqlite3.so.0)
  file(WRITE ${WORK_DIR}/${name} "not a library\n")
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${VMETA} --version
  WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE_RECURSE ${WORK_DIR})
if(NOT result EQUAL 0 OR NOT out MATCHES "^vmeta ")
  message(FATAL_ERROR "vmeta --version, started in a folder of stray libraries, failed "
    "(${result}):\n${out}${err}")
endif()
