# Build settings shared by every target of the project.

add_compile_options(-Wall -Wextra -Wpedantic)
if(VM_WERROR)
  add_compile_options(-Werror)
endif()
if(VM_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Every header of the suite is included as "velmontari/<folder>/<name>.h", in the tree as once
# installed, so a client needs only the include folder of its prefix. In the tree,
# VM_BUILD_INCLUDE_DIR/velmontari holds one link per source folder (platform, holders, records,
# ...) to that folder; the umbrella headers and the product's export macro live in
# include/velmontari.
set(VM_BUILD_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)

# vm_link_header_folders(<folder>...)
# Makes VM_BUILD_INCLUDE_DIR/velmontari/<folder> a link to the source folder <folder>. A link to
# a folder that does not exist yet is made too, and finds the folder once it is there.
function(vm_link_header_folders)
  file(MAKE_DIRECTORY ${VM_BUILD_INCLUDE_DIR}/velmontari)
  foreach(folder IN LISTS ARGN)
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${VM_BUILD_INCLUDE_DIR}/velmontari/${folder}
      SYMBOLIC)
  endforeach()
endfunction()

# Installed programs find the libraries from bin/; each installed library finds the others
# beside itself.
#
# A target installed with a run path other than the one it is built with keeps room for the
# rewrite on install: its build run path ends in an empty entry, or is nothing but separators,
# and the loader takes an empty entry for the folder the program is started from. So no target
# is built with one run path and installed with another: the libraries, beside each other in
# the build tree as once installed, are built with their install run path, and vmeta is
# installed from a link of its own (tools/vmeta).
file(RELATIVE_PATH VM_BIN_TO_LIB /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
set(CMAKE_INSTALL_RPATH "$ORIGIN/${VM_BIN_TO_LIB}")

# vm_configure_library(<target> <short-name>)
# A shared library of the suite: hidden symbols (the public API carries the export macro),
# a versioned SONAME, include paths that work both in the tree and once installed, and a run
# path that finds the sibling libraries in the tree as once installed.
function(vm_configure_library target short)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    EXPORT_NAME ${short}
    INSTALL_RPATH "$ORIGIN"
    BUILD_WITH_INSTALL_RPATH ON)
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${VM_BUILD_INCLUDE_DIR}>
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  # clang links its sanitizer runtimes into the executable only, so a sanitized shared
  # library of a clang build leaves their symbols to the program that loads it.
  if(NOT (VM_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  # Calls inside a library bind to it when it is built, not by a look-up at every start.
  target_link_options(${target} PRIVATE -Wl,-Bsymbolic-functions -Wl,-O1 -Wl,--as-needed)
endfunction()
