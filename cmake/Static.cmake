# SPDX-License-Identifier: MIT
# Static linking of the tool.
#
# A run of bmphead is one look at a header, so starting the process is most of its cost. With the
# shared libstdc++ the dynamic loader maps and relocates it before main; a fully static binary
# starts in a small fraction of those instructions. Where the C library has no static archive,
# libstdc++ and libgcc are still linked in, which saves most of it.
#
# The static tool is a static PIE, so that it is loaded at a random address like any other
# program. Its start-up code then relocates every pointer in the data of the C and C++ libraries
# it carries. Packed relative relocations (DT_RELR, where the linker writes them and the C
# library's start-up applies them) make that work smaller (bench/README.md has the figures);
# BMPHEAD_STATIC_PIE=OFF links a plain static tool instead.
#
# Only the `bmphead` target is touched, and not at all in a sanitizer build (the sanitizer
# run-times need the shared C library). The tests keep the default linking.
#
# Sets, for cmake/Hardening.cmake and cmake/Install.cmake:
#   BMPHEAD_STATIC_BINARY        ON when the tool is linked fully statically (the Debian package
#                                then has no dependencies, a Built-Using field and an override)
#   BMPHEAD_STATIC_PIE_LINKED    ON when it is a static PIE (with packed relocations or not)
#   BMPHEAD_STATIC_LINK_OPTIONS  the link options chosen here
#   BMPHEAD_LINK_PROBE_SOURCE    a program that uses what the tool uses from libstdc++ and the C
#                                library, to try a way of linking before the tool's link does

include(CheckCXXSourceCompiles)
include(CheckCXXSourceRuns)

set(BMPHEAD_STATIC_BINARY OFF)
set(BMPHEAD_STATIC_PIE_LINKED OFF)
set(BMPHEAD_STATIC_LINK_OPTIONS "")

# Link statically where the platform allows it. OFF keeps the platform's default linking.
option(BMPHEAD_STATIC "Link the bmphead executable statically where possible" ON)
option(BMPHEAD_STATIC_PIE "Link the static bmphead as a static PIE" ON)

# A missing static archive of libstdc++ or of the C library shows up with this program, and not
# at the tool's link.
set(BMPHEAD_LINK_PROBE_SOURCE [=[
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

if(BMPHEAD_STATIC AND NOT BMPHEAD_SANITIZE AND TARGET bmphead)
  set(CMAKE_REQUIRED_QUIET ON)
  if(BMPHEAD_STATIC_PIE)
    # The first way of linking a static PIE that works, best first. lld, because GNU ld writes
    # no program header table entry (PT_PHDR) into an executable without a dynamic loader, and
    # without it hardening-check takes a position-independent executable for a shared library.
    # Packed relative relocations run, not only linked: a C library whose start-up does not know
    # the packed form would leave the pointers unrelocated.
    set(ways LLD_PACKED GNU_LD_PACKED PLAIN)
    set(options_LLD_PACKED -fuse-ld=lld -static-pie LINKER:--pack-dyn-relocs=relr)
    set(options_GNU_LD_PACKED -static-pie LINKER:-z,pack-relative-relocs)
    set(options_PLAIN -static-pie)
    set(said_LLD_PACKED "linked by lld, with packed relocations")
    set(said_GNU_LD_PACKED "with packed relocations")
    set(said_PLAIN "its relocations not packed")
    set(CMAKE_REQUIRED_FLAGS -fPIE)
    foreach(way IN LISTS ways)
      set(CMAKE_REQUIRED_LINK_OPTIONS ${options_${way}})
      if(way STREQUAL "PLAIN")
        check_cxx_source_compiles("${BMPHEAD_LINK_PROBE_SOURCE}" BMPHEAD_LINKS_STATIC_PIE_${way})
      elseif(NOT CMAKE_CROSSCOMPILING)
        check_cxx_source_runs("${BMPHEAD_LINK_PROBE_SOURCE}" BMPHEAD_LINKS_STATIC_PIE_${way})
      endif()
      unset(CMAKE_REQUIRED_LINK_OPTIONS)
      if(BMPHEAD_LINKS_STATIC_PIE_${way})
        set(BMPHEAD_STATIC_LINK_OPTIONS ${options_${way}})
        set(BMPHEAD_STATIC_BINARY ON)
        set(BMPHEAD_STATIC_PIE_LINKED ON)
        message(STATUS "bmphead: linked fully statically, as a static PIE ${said_${way}}")
        break()
      endif()
    endforeach()
    unset(CMAKE_REQUIRED_FLAGS)
    if(NOT BMPHEAD_STATIC_PIE_LINKED)
      message(STATUS "bmphead: the toolchain links no static PIE; trying a plain static link")
    endif()
  endif()

  if(NOT BMPHEAD_STATIC_BINARY)
    set(CMAKE_REQUIRED_LINK_OPTIONS -static)
    check_cxx_source_compiles("${BMPHEAD_LINK_PROBE_SOURCE}" BMPHEAD_LINKS_FULLY_STATIC)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    if(BMPHEAD_LINKS_FULLY_STATIC)
      set(BMPHEAD_STATIC_LINK_OPTIONS -static)
      set(BMPHEAD_STATIC_BINARY ON)
      message(STATUS "bmphead: linked fully statically")
    endif()
  endif()

  if(NOT BMPHEAD_STATIC_BINARY)
    set(CMAKE_REQUIRED_LINK_OPTIONS -static-libstdc++ -static-libgcc)
    check_cxx_source_compiles("${BMPHEAD_LINK_PROBE_SOURCE}" BMPHEAD_LINKS_STATIC_RUNTIME)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    if(BMPHEAD_LINKS_STATIC_RUNTIME)
      set(BMPHEAD_STATIC_LINK_OPTIONS -static-libstdc++ -static-libgcc)
      message(STATUS "bmphead: no static C library; libstdc++ and libgcc linked statically")
    else()
      message(STATUS "bmphead: no static C++ run-time; linked dynamically")
    endif()
  endif()
  unset(CMAKE_REQUIRED_QUIET)

  if(BMPHEAD_STATIC_LINK_OPTIONS)
    target_link_options(bmphead PRIVATE ${BMPHEAD_STATIC_LINK_OPTIONS})
  endif()
endif()
