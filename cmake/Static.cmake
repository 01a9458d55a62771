# Static linking of the tool.
#
# A run of bmphead is one look at a header, so starting the process is most of its cost. With the
# shared libstdc++ the dynamic loader maps and relocates it before main; a fully static binary
# starts in a small fraction of those instructions. Where the C library has no static archive,
# libstdc++ and libgcc are still linked in, which saves most of it.
#
# Only the `bmphead` target is touched, and not at all in a sanitizer build (the sanitizer
# run-times need the shared C library). The tests keep the default linking.
#
# Sets BMPHEAD_STATIC_BINARY to ON when the tool is linked fully statically; the install rules
# read it to give the Debian package no dependencies and its lintian override.

include(CheckCXXSourceCompiles)

set(BMPHEAD_STATIC_BINARY OFF)

# Link statically where the platform allows it. OFF keeps the platform's default linking.
option(BMPHEAD_STATIC "Link the bmphead executable statically where possible" ON)

if(BMPHEAD_STATIC AND NOT BMPHEAD_SANITIZE AND TARGET bmphead)
  # The probe uses what the tool uses from libstdc++ and the C library, so a missing static
  # archive of either shows up here and not at the tool's link.
  set(bmphead_static_probe [=[
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <fcntl.h>
#include <unistd.h>
int main(int argc, char** argv) {
  std::optional<std::string> text;
  try {
    if (argc > 5) throw std::runtime_error(argv[0]);
    text.emplace(argc > 1 ? argv[1] : "x");
  } catch (const std::exception& error) {
    std::fputs(error.what(), stderr);
  }
  const int fd = ::open(text->c_str(), O_RDONLY | O_CLOEXEC);
  return fd < 0 ? 0 : ::close(fd);
}
]=])

  set(CMAKE_REQUIRED_QUIET ON)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static)
  check_cxx_source_compiles("${bmphead_static_probe}" BMPHEAD_LINKS_FULLY_STATIC)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)

  if(BMPHEAD_LINKS_FULLY_STATIC)
    target_link_options(bmphead PRIVATE -static)
    set(BMPHEAD_STATIC_BINARY ON)
    message(STATUS "bmphead: linked fully statically")
  else()
    set(CMAKE_REQUIRED_LINK_OPTIONS -static-libstdc++ -static-libgcc)
    check_cxx_source_compiles("${bmphead_static_probe}" BMPHEAD_LINKS_STATIC_RUNTIME)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    if(BMPHEAD_LINKS_STATIC_RUNTIME)
      target_link_options(bmphead PRIVATE -static-libstdc++ -static-libgcc)
      message(STATUS "bmphead: no static C library; libstdc++ and libgcc linked statically")
    else()
      message(STATUS "bmphead: no static C++ run-time; linked dynamically")
    endif()
  endif()
  unset(CMAKE_REQUIRED_QUIET)
  unset(bmphead_static_probe)
endif()
