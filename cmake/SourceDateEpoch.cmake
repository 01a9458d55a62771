# SPDX-License-Identifier: MIT
# One time for everything a package records (cmake/Install.cmake, cmake/Windows.cmake):
# BMPHEAD_SOURCE_DATE_EPOCH is SOURCE_DATE_EPOCH from the environment, else the time of the last
# commit; empty with neither (a tree without git), when the times are those of the build.

set(BMPHEAD_SOURCE_DATE_EPOCH "")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(BMPHEAD_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
                    OUTPUT_VARIABLE BMPHEAD_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE bmphead_git_status ERROR_QUIET)
    if(NOT bmphead_git_status EQUAL 0)
      set(BMPHEAD_SOURCE_DATE_EPOCH "")
    endif()
  endif()
endif()
if(NOT BMPHEAD_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  if(NOT BMPHEAD_SOURCE_DATE_EPOCH STREQUAL "")
    message(WARNING "SOURCE_DATE_EPOCH is not a number of seconds: '${BMPHEAD_SOURCE_DATE_EPOCH}'")
  endif()
  message(STATUS "bmphead: no SOURCE_DATE_EPOCH and no commit; packages record build times")
  set(BMPHEAD_SOURCE_DATE_EPOCH "")
endif()
