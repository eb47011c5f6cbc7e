# Installation: both libraries, their headers (kept in their folder layout under
# include/velmontari), a CMake package config (find_package(Velmontari)) and pkg-config files.

include(CMakePackageConfigHelpers)

set(VM_INSTALL_TARGETS velmontari_platform velmontari_metadata)

install(TARGETS ${VM_INSTALL_TARGETS} EXPORT VelmontariTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

foreach(dir platform ${VM_PRODUCT_DIRS})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${dir}/
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/velmontari/${dir}
    FILES_MATCHING PATTERN "*.h"
    # Headers private to the libraries' own sources.
    PATTERN "sqlite_statement.h" EXCLUDE
    PATTERN "vel_connection_state.h" EXCLUDE
    PATTERN "utf8_internal.h" EXCLUDE
    PATTERN "local_view_support.h" EXCLUDE
    PATTERN "vm_document_tree.h" EXCLUDE
    PATTERN "xml_names.h" EXCLUDE
    PATTERN "blob_library.h" EXCLUDE)
endforeach()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/velmontari/
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/velmontari FILES_MATCHING PATTERN "*.h")

set(VM_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Velmontari)
install(EXPORT VelmontariTargets NAMESPACE Velmontari:: DESTINATION ${VM_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VelmontariConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VelmontariConfig.cmake INSTALL_DESTINATION ${VM_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VelmontariConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VelmontariConfig.cmake
  ${PROJECT_BINARY_DIR}/VelmontariConfigVersion.cmake DESTINATION ${VM_CMAKE_DIR})

# From the folder of the pkg-config files back to the prefix.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  message(FATAL_ERROR "CMAKE_INSTALL_LIBDIR must be relative to the prefix: ${CMAKE_INSTALL_LIBDIR}")
endif()
file(RELATIVE_PATH VM_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
foreach(lib IN LISTS VM_INSTALL_TARGETS)
  string(REPLACE "velmontari_" "" VM_PC_NAME ${lib})
  set(VM_PC_LIB ${lib})
  if(lib STREQUAL "velmontari_metadata")
    set(VM_PC_REQUIRES "velmontari-platform")
  else()
    set(VM_PC_REQUIRES "")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/velmontari.pc.in
    ${PROJECT_BINARY_DIR}/velmontari-${VM_PC_NAME}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/velmontari-${VM_PC_NAME}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
