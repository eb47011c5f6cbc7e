# Checks two rules of the tree over every source file:
# - the product and the programs include only the C++ standard library and headers of the
#   suite, never a system or third-party header (only platform/ touches those);
# - a header of the suite is included as "velmontari/<folder>/<name>.h" (test and fuzz helpers
#   as "tests/..." and "fuzz/..."), in the tree as once installed. A program's own headers,
#   beside its sources under tools/, are included by their plain name, and by its tests as
#   "tools/<program>/<name>.h".
# Argument: SOURCE_DIR.
set(product_folders holders records errors session providers documents blob tools)
set(all_folders platform include tests bench fuzz ${product_folders})
set(faults "")
foreach(folder IN LISTS all_folders)
  file(GLOB_RECURSE files ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp
       ${SOURCE_DIR}/${folder}/*.c)
  list(FIND product_folders ${folder} is_product)
  foreach(file IN LISTS files)
    file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS includes)
      if(line MATCHES "\"([^\"]+)\"")
        set(included ${CMAKE_MATCH_1})
        get_filename_component(dir ${file} DIRECTORY)
        if(folder STREQUAL "tools" AND NOT included MATCHES "/" AND EXISTS ${dir}/${included})
          continue()
        endif()
        # Tests of a program's own rules include its headers by their path in the tree.
        if(folder STREQUAL "tests" AND included MATCHES "^tools/[a-z_]+/[a-z_]+\\.h$")
          continue()
        endif()
        if(NOT included MATCHES "^(velmontari|tests|fuzz)/")
          list(APPEND faults "${name}: ${line}")
        endif()
      elseif(is_product GREATER -1 AND line MATCHES "<([^>]+)>")
        # Standard C++ headers have plain names: <memory>, <cstring>.
        if(NOT CMAKE_MATCH_1 MATCHES "^[a-z_]+$")
          list(APPEND faults "${name}: ${line}")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "includes that break the layering or the include form:\n  ${text}")
endif()
