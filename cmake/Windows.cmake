# SPDX-License-Identifier: MIT
# What the Windows build needs beyond the sources: one bmphead.exe that needs no DLL beyond
# those every Windows has, its tests run under wine, and the ZIP.
#
#   cmake --preset windows && cmake --build --preset windows    build-windows/bmphead.exe
#   ctest --preset windows                                      the unit tests under wine
#   (cd build-windows && cpack)                                 bmphead-<version>-win64.zip

# libstdc++, libgcc, winpthread and libssp linked in: a copied .exe runs on its own.
target_link_options(bmphead PRIVATE -static)
include(${CMAKE_CURRENT_LIST_DIR}/Hardening.cmake)

# The resources: the manifest and the version information, the versions from project() and the
# copyright line from LICENSE, each written once there.
enable_language(RC)
set(BMPHEAD_VERSION_QUAD ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
string(REPLACE "." "," BMPHEAD_VERSION_COMMAS ${BMPHEAD_VERSION_QUAD})
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE BMPHEAD_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
if(NOT BMPHEAD_COPYRIGHT)
  message(FATAL_ERROR "LICENSE has no Copyright line for the version information")
endif()
set(BMPHEAD_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/bmphead.manifest)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/bmphead.manifest.in ${BMPHEAD_MANIFEST} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/bmphead.rc.in
               ${CMAKE_CURRENT_BINARY_DIR}/bmphead.rc @ONLY)
target_sources(bmphead PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/bmphead.rc)
set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/bmphead.rc APPEND PROPERTY OBJECT_DEPENDS
             ${BMPHEAD_MANIFEST})

# Test programs run through wine, in a private prefix of the build's own (tests/windows/wine.sh).
set(BMPHEAD_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/wine.sh
    ${BMPHEAD_WINE_PREFIX})

# The ZIP: the tool, the README and the copyright notice, at its top level.
# The files of the source tree that go into the Windows ZIP beside bmphead.exe; each must exist.
set(BMPHEAD_ZIP_FILES README.md LICENSE packaging/copyright)
install(TARGETS bmphead RUNTIME DESTINATION .)
install(FILES ${BMPHEAD_ZIP_FILES} DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME bmphead)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME win64)
set(CPACK_STRIP_FILES ON)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)
