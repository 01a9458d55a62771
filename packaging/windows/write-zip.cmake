# SPDX-License-Identifier: MIT
# Run by cpack on the finished ZIP (CPACK_POST_BUILD_SCRIPTS, cmake/Windows.cmake): writes it
# again from the same staged files with write_zip.py, which fixes every field of each entry
# (name order, SOURCE_DATE_EPOCH as the time, fixed attributes, no owner). cpack's own archiver
# takes the order the file system lists the staging folder in and each file's owner.
foreach(zip IN LISTS CPACK_PACKAGE_FILES)
  execute_process(
    COMMAND "${CPACK_BMPHEAD_PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/write_zip.py" "${zip}"
            "${CPACK_TEMPORARY_DIRECTORY}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not write ${zip} with write_zip.py")
  endif()
endforeach()
