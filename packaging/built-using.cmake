# SPDX-License-Identifier: MIT
# Run by cpack on the finished package (CPACK_POST_BUILD_SCRIPTS, cmake/Install.cmake): adds the
# Built-Using field, which cpack's DEB generator cannot write, to the control file. dpkg-deb
# unpacks the package and builds it again from the same files; with SOURCE_DATE_EPOCH set
# (packaging/cpack-project.cmake) its archive times are that one and its members in name order,
# so the package stays reproducible.
find_program(BMPHEAD_DPKG_DEB dpkg-deb)
if(NOT BMPHEAD_DPKG_DEB)
  message(FATAL_ERROR "dpkg-deb is needed to add Built-Using to the package")
endif()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${package}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND ${BMPHEAD_DPKG_DEB} --raw-extract "${package}" "${tree}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb could not unpack ${package}")
  endif()

  file(READ "${tree}/DEBIAN/control" control)
  if(control MATCHES "(^|\n)Built-Using:")
    message(FATAL_ERROR "${package} has a Built-Using field already")
  endif()
  if(NOT control MATCHES "(^|\n)Description:")
    message(FATAL_ERROR "the control file of ${package} has no Description field")
  endif()
  # Before the description, whose continuation lines must stay the paragraph's last lines.
  string(REGEX REPLACE "(^|\n)Description:"
         "\\1Built-Using: ${CPACK_BMPHEAD_BUILT_USING}\nDescription:" control "${control}")
  file(WRITE "${tree}/DEBIAN/control" "${control}")
  # dpkg-deb wants the control folder at 0755 to 0775, whatever the umask gave it.
  file(CHMOD "${tree}/DEBIAN" DIRECTORY_PERMISSIONS
       OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  # dpkg-deb only lowers later times to SOURCE_DATE_EPOCH; the folders unpacked and the file
  # written here get it outright, as cpack gave it to everything else.
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    execute_process(COMMAND touch --no-dereference --date=@$ENV{SOURCE_DATE_EPOCH}
                            "${tree}" "${tree}/DEBIAN" "${tree}/DEBIAN/control"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "could not set the times in ${tree}")
    endif()
  endif()

  execute_process(COMMAND ${BMPHEAD_DPKG_DEB} --root-owner-group -Zgzip --build "${tree}" "${package}"
                  OUTPUT_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb could not build ${package} again")
  endif()
  file(REMOVE_RECURSE "${tree}")
endforeach()
