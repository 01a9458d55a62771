# SPDX-License-Identifier: MIT
# Read by cpack before it makes a package (CPACK_PROJECT_CONFIG_FILE, cmake/Install.cmake and
# cmake/Windows.cmake): the time stamps in the .deb and the Windows ZIP are SOURCE_DATE_EPOCH,
# the one cpack is run with or else the one the build was configured with, so that the same
# commit gives the same package.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "${CPACK_BMPHEAD_SOURCE_DATE_EPOCH}" STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_BMPHEAD_SOURCE_DATE_EPOCH}")
endif()
