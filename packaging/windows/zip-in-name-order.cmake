# SPDX-License-Identifier: MIT
# Run by cpack on the finished ZIP (CPACK_POST_BUILD_SCRIPTS, cmake/Windows.cmake): writes it
# again from the same files with its entries in name order. cpack adds them in the order the
# file system lists its staging folder, which differs from one file system to another; the
# entries' times are SOURCE_DATE_EPOCH (packaging/cpack-project.cmake), written in UTC: a ZIP
# entry's main time field has no time zone, and would otherwise be the builder's local time.
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${CPACK_TEMPORARY_DIRECTORY}"
     "${CPACK_TEMPORARY_DIRECTORY}/*")
list(SORT files)
if(NOT files)
  message(FATAL_ERROR "nothing to put in the ZIP in ${CPACK_TEMPORARY_DIRECTORY}")
endif()
foreach(zip IN LISTS CPACK_PACKAGE_FILES)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${CMAKE_COMMAND} -E tar cf "${zip}.new" --format=zip -- ${files}
                  WORKING_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not write ${zip} again in name order")
  endif()
  file(RENAME "${zip}.new" "${zip}")
endforeach()
