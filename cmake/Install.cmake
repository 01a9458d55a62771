# SPDX-License-Identifier: MIT
# Install rules and the Debian package.
#
#   cmake --install <build> --prefix <dir> --strip   bin/bmphead, share/man/man1/bmphead.1.gz,
#                                                    share/doc/bmphead/copyright
#   cpack --config <build>/CPackConfig.cmake -G DEB  bmphead_<version>-<release>_<arch>.deb
#
# The version is the project's (CMakeLists.txt); the manual page's footer and the package get it
# from there. cmake/Static.cmake runs first and sets BMPHEAD_STATIC_BINARY to ON when the tool is
# linked fully statically; the package then has no dependencies, names the source packages of the
# libraries linked into it in Built-Using, and carries a lintian override.
#
# Two builds of one commit give the same package, byte for byte: every time stamp in it is
# SOURCE_DATE_EPOCH, taken from the environment or else from the time of the last commit.

include(GNUInstallDirs)

set(BMPHEAD_MAINTAINER "bmphead developers <bmphead@users.noreply.localhost>"
    CACHE STRING "Maintainer of the Debian package")
set(BMPHEAD_DEB_RELEASE 1 CACHE STRING "Debian revision of the package")
set(BMPHEAD_DEB_VERSION "${PROJECT_VERSION}-${BMPHEAD_DEB_RELEASE}")

# Directories made by the install get 0755 whatever the umask of the one who builds.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS bmphead RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

include(${CMAKE_CURRENT_LIST_DIR}/SourceDateEpoch.cmake)

# The changelog's date is that time; string(TIMESTAMP) reads it from the environment.
if(NOT BMPHEAD_SOURCE_DATE_EPOCH STREQUAL "" AND NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${BMPHEAD_SOURCE_DATE_EPOCH})
  string(TIMESTAMP BMPHEAD_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  unset(ENV{SOURCE_DATE_EPOCH})
else()
  string(TIMESTAMP BMPHEAD_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()

# Manual pages and Debian changelogs are shipped gzipped at maximum compression; -n leaves the
# name and time stamp out, so the same source always gives the same bytes.
set(bmphead_doc_dir ${CMAKE_CURRENT_BINARY_DIR}/doc)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/man/bmphead.1.in ${bmphead_doc_dir}/in/bmphead.1 @ONLY)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog.in
               ${bmphead_doc_dir}/in/changelog.Debian @ONLY)
find_program(BMPHEAD_GZIP gzip)
if(BMPHEAD_GZIP)
  set(bmphead_man_page ${bmphead_doc_dir}/bmphead.1.gz)
  set(bmphead_changelog ${bmphead_doc_dir}/changelog.Debian.gz)
  foreach(name bmphead.1 changelog.Debian)
    add_custom_command(
      OUTPUT ${bmphead_doc_dir}/${name}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${bmphead_doc_dir}/in/${name} ${bmphead_doc_dir}/${name}
      COMMAND ${BMPHEAD_GZIP} -9nf ${bmphead_doc_dir}/${name}
      DEPENDS ${bmphead_doc_dir}/in/${name}
      COMMENT "Compressing ${bmphead_doc_dir}/${name}.gz"
      VERBATIM)
  endforeach()
  add_custom_target(bmphead_docs ALL DEPENDS ${bmphead_man_page} ${bmphead_changelog})
else()
  message(STATUS "gzip not found: the manual page is installed uncompressed")
  set(bmphead_man_page ${bmphead_doc_dir}/in/bmphead.1)
  set(bmphead_changelog ${bmphead_doc_dir}/in/changelog.Debian)
endif()

install(FILES ${bmphead_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Files that only the Debian package needs; a plain `cmake --install` leaves them out.
install(FILES ${bmphead_changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT debian EXCLUDE_FROM_ALL)
if(BMPHEAD_STATIC_PIE_LINKED)
  install(FILES packaging/lintian-overrides.static-pie DESTINATION
          ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME bmphead COMPONENT debian
          EXCLUDE_FROM_ALL)
elseif(BMPHEAD_STATIC_BINARY)
  install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
          RENAME bmphead COMPONENT debian EXCLUDE_FROM_ALL)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bmphead)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${BMPHEAD_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "show the header of a BMP image file in the terminal")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# One package holding the default install and the Debian-only component.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_CURRENT_BINARY_DIR};bmphead;ALL;/"
    "${CMAKE_CURRENT_BINARY_DIR};bmphead;debian;/")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${BMPHEAD_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BMPHEAD_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "bmphead FILE clears the terminal and shows the 14-byte file header and the
40-byte information header of a BMP image as twelve labelled decimal values
in two framed sections, then waits for one key. Without a terminal it writes
the screen to standard error instead.")
if(BMPHEAD_STATIC_BINARY)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

# Built-Using of the static tool: the source package and exact version of each library archive
# linked into it (the C library, libstdc++ and libgcc), as the package manager has them now.
set(BMPHEAD_BUILT_USING "")
if(BMPHEAD_STATIC_BINARY)
  find_program(BMPHEAD_DPKG_QUERY dpkg-query)
  set(bmphead_sources "")
  foreach(archive libc.a libstdc++.a libgcc.a libgcc_eh.a)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${archive}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    set(source "")
    if(BMPHEAD_DPKG_QUERY AND IS_ABSOLUTE "${path}" AND EXISTS "${path}")
      file(REAL_PATH "${path}" path)
      # "libc6-dev:amd64: /usr/lib/x86_64-linux-gnu/libc.a"
      execute_process(COMMAND ${BMPHEAD_DPKG_QUERY} --search ${path}
                      OUTPUT_VARIABLE owner RESULT_VARIABLE status ERROR_QUIET)
      if(status EQUAL 0 AND owner MATCHES "^([^ ,:]+(:[^ ,:]+)?): ")
        execute_process(
          COMMAND ${BMPHEAD_DPKG_QUERY} --show "--showformat=\${source:Package} (= \${source:Version})"
                  ${CMAKE_MATCH_1}
          OUTPUT_VARIABLE source RESULT_VARIABLE status ERROR_QUIET)
        if(NOT status EQUAL 0 OR NOT source MATCHES "^[a-z0-9][a-z0-9.+-]+ \\(= [^)]+\\)$")
          set(source "")
        endif()
      endif()
    endif()
    if(source)
      list(APPEND bmphead_sources "${source}")
    else()
      message(STATUS "bmphead: no Debian package found for ${archive}; Built-Using leaves it out")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES bmphead_sources)
  list(SORT bmphead_sources)
  list(JOIN bmphead_sources ", " BMPHEAD_BUILT_USING)
  message(STATUS "bmphead: Built-Using: ${BMPHEAD_BUILT_USING}")
  unset(bmphead_sources)
endif()

# cpack's DEB generator has no variable for Built-Using; a script it runs on the finished .deb
# adds the field.
if(BMPHEAD_BUILT_USING)
  set(CPACK_BMPHEAD_BUILT_USING "${BMPHEAD_BUILT_USING}")
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/built-using.cmake)
endif()
# cpack takes its time stamps from SOURCE_DATE_EPOCH in its environment; this sets it there
# when the one who runs cpack has not.
set(CPACK_BMPHEAD_SOURCE_DATE_EPOCH "${BMPHEAD_SOURCE_DATE_EPOCH}")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_SOURCE_DIR}/packaging/cpack-project.cmake)

include(CPack)
