# Installing the library for other programs: the headers, the static
# library, a CMake package (find_package(trifacet CONFIG), the target
# trifacet::trifacet) and a pkg-config file. None of it goes into the Debian
# package of the programs.
include(CMakePackageConfigHelpers)

install(TARGETS trifacet_lib EXPORT trifacet-targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES include/trifacet/trifacet.h ${PROJECT_BINARY_DIR}/include/trifacet/version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/trifacet COMPONENT development)

set(TRIFACET_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/trifacet)
install(EXPORT trifacet-targets NAMESPACE trifacet:: FILE trifacet-targets.cmake
  DESTINATION ${TRIFACET_CMAKE_DIR} COMPONENT development)
file(WRITE ${PROJECT_BINARY_DIR}/cmake/trifacet-config.cmake
"# The trifacet library: the target trifacet::trifacet.
include(CMakeFindDependencyMacro)
find_dependency(Threads)
include(\"\${CMAKE_CURRENT_LIST_DIR}/trifacet-targets.cmake\")
")
write_basic_package_version_file(${PROJECT_BINARY_DIR}/cmake/trifacet-config-version.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/cmake/trifacet-config.cmake ${PROJECT_BINARY_DIR}/cmake/trifacet-config-version.cmake
  DESTINATION ${TRIFACET_CMAKE_DIR} COMPONENT development)

# pkg-config finds the prefix from where the file lies, so that the package
# works wherever it is installed (cmake --install --prefix).
set(_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH _pc_to_prefix /prefix/${_pc_dir} /prefix)
string(REGEX REPLACE "/$" "" _pc_to_prefix "${_pc_to_prefix}")
file(WRITE ${PROJECT_BINARY_DIR}/packaging/trifacet.pc
"prefix=\${pcfiledir}/${_pc_to_prefix}
libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}
includedir=\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}

Name: trifacet
Description: ${PROJECT_DESCRIPTION}
Version: ${PROJECT_VERSION}
Cflags: -I\${includedir}
Libs: -L\${libdir} -ltrifacet -pthread
")
install(FILES ${PROJECT_BINARY_DIR}/packaging/trifacet.pc DESTINATION ${_pc_dir} COMPONENT development)
