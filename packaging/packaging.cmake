# What a Debian package needs beyond the programs: a machine-readable
# copyright file made from LICENSE, a compressed changelog, compressed
# manual pages and the example drawing. Without gzip the manual pages and
# the changelog are installed as they are.

# The copyright file in Debian's machine-readable format, with the licence
# text of LICENSE.
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" _license)
string(REGEX REPLACE "^MIT License\n\n" "" _license "${_license}")
string(REGEX REPLACE "\n+$" "" _license "${_license}")
string(REGEX REPLACE "\n\n" "\n.\n" _license "${_license}")
string(REGEX REPLACE "\n" "\n " _license "${_license}")
file(WRITE "${PROJECT_BINARY_DIR}/packaging/copyright"
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: trifacet

Files: *
Copyright: 2026 the trifacet developers
License: Expat
 ${_license}
")
install(FILES "${PROJECT_BINARY_DIR}/packaging/copyright" DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(_docs "${PROJECT_SOURCE_DIR}/packaging/changelog"
          "${PROJECT_SOURCE_DIR}/man/trifacet.1" "${PROJECT_SOURCE_DIR}/man/trifacet-view.1")
find_program(GZIP gzip)
if(GZIP)
  set(_compressed)
  foreach(doc IN LISTS _docs)
    get_filename_component(_name "${doc}" NAME)
    set(_gz "${PROJECT_BINARY_DIR}/packaging/${_name}.gz")
    # -n: no name or time stamp, so that the bytes do not change.
    add_custom_command(OUTPUT "${_gz}" COMMAND "${GZIP}" -9n -c "${doc}" > "${_gz}" DEPENDS "${doc}" VERBATIM)
    list(APPEND _compressed "${_gz}")
  endforeach()
  add_custom_target(compressed_docs ALL DEPENDS ${_compressed})
  set(_changelog "${PROJECT_BINARY_DIR}/packaging/changelog.gz")
  set(_man "${PROJECT_BINARY_DIR}/packaging/trifacet.1.gz" "${PROJECT_BINARY_DIR}/packaging/trifacet-view.1.gz")
else()
  set(_changelog "${PROJECT_SOURCE_DIR}/packaging/changelog")
  set(_man "${PROJECT_SOURCE_DIR}/man/trifacet.1" "${PROJECT_SOURCE_DIR}/man/trifacet-view.1")
endif()
install(FILES ${_changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES "${PROJECT_SOURCE_DIR}/examples/two_layers.dxf" DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES ${_man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# cpack -G DEB
set(CPACK_PACKAGE_NAME trifacet)
set(CPACK_PACKAGE_VENDOR "the trifacet developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert DXF drawings to triangle meshes")
# Lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION "trifacet reads the 3D faces of a DXF drawing and writes them as triangles
to a RAW triangle file, byte-exact, on every CPU and in bounded memory. By
default it reads the 3DFACE entities of a drawing's text form as the old
converters did; with --entities it reads today's drawings, text or binary,
entity by entity: 3D faces, polyface, polygon and MESH entities, and the
blocks that INSERTs place. Layers are chosen by number or by name, in any
code page, and --info lists them.
.
trifacet-view draws a RAW, STL, OBJ, PLY or OFF mesh as a PNG or SVG
picture.")
set(CPACK_PACKAGE_CONTACT "trifacet developers <maintainers@trifacet.invalid>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# The programs and their documents; the library and the Python module are
# installed by cmake --install alone.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};trifacet;runtime;/;${PROJECT_BINARY_DIR};trifacet;Unspecified;/")
# The programs' .comment sections (the compiler's name) go, as Debian's
# own packages lose them.
if(CMAKE_OBJCOPY AND CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
  set(CPACK_TRIFACET_OBJCOPY "${CMAKE_OBJCOPY}")
  set(CPACK_TRIFACET_BINDIR "${CMAKE_INSTALL_BINDIR}")
  set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/packaging/strip_comments.cmake")
endif()
include(CPack)
