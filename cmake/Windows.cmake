# SPDX-License-Identifier: MIT
# What the Windows build needs beyond the sources: one bmphead.exe that needs no DLL beyond
# those every Windows has, its tests run under wine, and the ZIP.
#
#   cmake --preset windows && cmake --build --preset windows    build-windows/bmphead.exe
#   ctest --preset windows                                      the unit tests under wine
#   (cd build-windows && cpack)                                 bmphead-<version>-win64.zip

# libstdc++, libgcc and winpthread linked in: a copied .exe runs on its own.
target_link_options(bmphead PRIVATE -static)
include(${CMAKE_CURRENT_LIST_DIR}/Hardening.cmake)

# The same commit gives the same .exe and ZIP: the linker writes the PE time stamp from
# SOURCE_DATE_EPOCH (and the checksum over the same bytes), so the link gets the commit's time;
# cpack gets it for the ZIP's entries and for the strip, which writes the time stamp again.
include(${CMAKE_CURRENT_LIST_DIR}/SourceDateEpoch.cmake)
if(NOT BMPHEAD_SOURCE_DATE_EPOCH STREQUAL "")
  set_property(TARGET bmphead PROPERTY RULE_LAUNCH_LINK
               "${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${BMPHEAD_SOURCE_DATE_EPOCH}")
endif()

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

# The ZIP: the tool, a README for its users and the licence, at its top level, under names that
# portable installs (scoop, winget) take as they are; text with Windows' CR LF line ends.
set(bmphead_zip_dir ${CMAKE_CURRENT_BINARY_DIR}/zip)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in ${bmphead_zip_dir}/README.txt
               @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${bmphead_zip_dir}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
install(TARGETS bmphead RUNTIME DESTINATION .)
install(FILES ${bmphead_zip_dir}/README.txt ${bmphead_zip_dir}/LICENSE.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME bmphead)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME win64)
set(CPACK_STRIP_FILES ON)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_BMPHEAD_SOURCE_DATE_EPOCH "${BMPHEAD_SOURCE_DATE_EPOCH}")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/cpack-project.cmake)
# The ZIP written again by a writer that fixes every field of it.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(CPACK_BMPHEAD_PYTHON ${Python3_EXECUTABLE})
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/windows/write-zip.cmake)
include(CPack)
