# Install rules and the Debian package.
#
#   cmake --install <build> --prefix <dir> --strip   bin/bmphead, share/man/man1/bmphead.1.gz,
#                                                    share/doc/bmphead/copyright
#   cpack --config <build>/CPackConfig.cmake -G DEB  bmphead_<version>-<release>_<arch>.deb
#
# cmake/Static.cmake runs first and sets BMPHEAD_STATIC_BINARY to ON when the tool is linked
# fully statically; the package then has no dependencies and carries a lintian override.

include(GNUInstallDirs)

set(BMPHEAD_MAINTAINER "bmphead developers <bmphead@users.noreply.localhost>"
    CACHE STRING "Maintainer of the Debian package")
set(BMPHEAD_DEB_RELEASE 1 CACHE STRING "Debian revision of the package")
set(BMPHEAD_DEB_VERSION "${PROJECT_VERSION}-${BMPHEAD_DEB_RELEASE}")

# Directories made by the install get 0755 whatever the umask of the one who builds.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS bmphead RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages and Debian changelogs are shipped gzipped at maximum compression; -n leaves the
# name and time stamp out, so the same source always gives the same bytes.
set(bmphead_doc_dir ${CMAKE_CURRENT_BINARY_DIR}/doc)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog.in
               ${bmphead_doc_dir}/in/changelog.Debian @ONLY)
find_program(BMPHEAD_GZIP gzip)
if(BMPHEAD_GZIP)
  set(bmphead_man_page ${bmphead_doc_dir}/bmphead.1.gz)
  set(bmphead_changelog ${bmphead_doc_dir}/changelog.Debian.gz)
  foreach(pair "man/bmphead.1|${bmphead_man_page}"
               "${bmphead_doc_dir}/in/changelog.Debian|${bmphead_changelog}")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 source)
    list(GET pair 1 output)
    if(NOT IS_ABSOLUTE "${source}")
      set(source ${CMAKE_CURRENT_SOURCE_DIR}/${source})
    endif()
    string(REGEX REPLACE "\\.gz$" "" plain "${output}")
    add_custom_command(
      OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${plain}
      COMMAND ${BMPHEAD_GZIP} -9nf ${plain}
      DEPENDS ${source}
      COMMENT "Compressing ${output}"
      VERBATIM)
  endforeach()
  add_custom_target(bmphead_docs ALL DEPENDS ${bmphead_man_page} ${bmphead_changelog})
else()
  message(STATUS "gzip not found: the manual page is installed uncompressed")
  set(bmphead_man_page ${CMAKE_CURRENT_SOURCE_DIR}/man/bmphead.1)
  set(bmphead_changelog ${bmphead_doc_dir}/in/changelog.Debian)
endif()

install(FILES ${bmphead_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Files that only the Debian package needs; a plain `cmake --install` leaves them out.
install(FILES ${bmphead_changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT debian EXCLUDE_FROM_ALL)
if(BMPHEAD_STATIC_BINARY)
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

include(CPack)
