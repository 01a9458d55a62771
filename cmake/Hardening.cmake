# SPDX-License-Identifier: MIT
# Hardening and reproducibility flags of the tool and its library.
#
# The flags Debian's hardening set stands for, each where the toolchain takes it:
#   -D_FORTIFY_SOURCE=2              checked variants of the C library's buffer functions, at the
#                                    level dpkg-buildflags gives on Debian 12, in optimised builds
#                                    (it needs the optimiser)
#   -fstack-protector-strong         a canary in every function with an array or an address taken
#   -fstack-clash-protection         large stack frames are probed page by page
#   -fcf-protection                  IBT and shadow stack markings; only where the linked tool
#                                    gets them: the marking survives the link only when every
#                                    object carries it, and a C library built without it leaves
#                                    the tool unmarked, with nothing enforced and the cost paid
#   -Wformat -Werror=format-security a format string that is not a literal is an error
#   -z relro -z now                  relocations read-only after start-up, no lazy binding
#   -fPIE, -pie                      position-independent where the tool links dynamically or as
#                                    a static PIE (the default, see Static.cmake)
# On Windows (PE, mingw-w64) the same fortify level (which mingw-w64 10's headers ignore), stack
# protector (its run-time the tool's own, src/platform/windows/stack_guard.cpp) and format
# check; the ELF-only items have PE counterparts asked for explicitly instead of left to the
# linker's defaults: --dynamicbase (ASLR), --high-entropy-va (64-bit ASLR) and --nxcompat (no
# execution from data). Stack clash protection is the Windows ABI's own there: every frame over
# a page is probed (___chkstk_ms).
#
# A flag of this list that the toolchain refuses is an error where BMPHEAD_REQUIRE_HARDENING is
# ON, as the release and windows presets set it: a release is whole or not made. Elsewhere it
# is left out with a STATUS line. Only -fcf-protection is left out by design where it cannot
# work (above).
#
# Reproducibility: -ffile-prefix-map keeps the source and build folders out of what is compiled,
# and -Wdate-time warns about __DATE__ and __TIME__.
#
# Runs after cmake/Static.cmake, which says how the tool is linked, or from cmake/Windows.cmake.
# A sanitizer or fuzzing build gets none of the hardening: the sanitizers check far more, and
# the fortified calls would hide accesses from AddressSanitizer.

include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)

option(BMPHEAD_REQUIRE_HARDENING
       "Fail when the toolchain refuses a hardening or reproducibility flag the release promises"
       OFF)

set(bmphead_compile_options "")
set(bmphead_link_options "")

# bmphead_refused(WHAT): a promised flag the toolchain does not take.
function(bmphead_refused what)
  if(BMPHEAD_REQUIRE_HARDENING)
    message(FATAL_ERROR "bmphead: the toolchain does not take ${what}, which a release build "
                        "has (cmake/Hardening.cmake); use one that does, or configure without "
                        "BMPHEAD_REQUIRE_HARDENING for a build that is no release")
  endif()
  message(STATUS "bmphead: the toolchain does not take ${what}; left out")
endfunction()

# bmphead_try_compile_flag_as(VAR PROBE FLAG...): adds the FLAGs when the compiler takes
# PROBE, which is split at blanks.
function(bmphead_try_compile_flag_as var probe)
  set(CMAKE_REQUIRED_QUIET ON)
  set(CMAKE_REQUIRED_FLAGS "${probe}")
  check_cxx_source_compiles("int main() { return 0; }" ${var})
  if(${var})
    set(bmphead_compile_options ${bmphead_compile_options} ${ARGN} PARENT_SCOPE)
  else()
    bmphead_refused("${probe}")
  endif()
endfunction()

# bmphead_try_compile_flag(VAR FLAG...): adds the FLAGs when the compiler takes them all.
macro(bmphead_try_compile_flag var)
  string(JOIN " " bmphead_flags ${ARGN})
  bmphead_try_compile_flag_as(${var} "${bmphead_flags}" ${ARGN})
  unset(bmphead_flags)
endmacro()

# bmphead_try_link_flag(VAR FLAG): adds the link FLAG when the linker takes it.
function(bmphead_try_link_flag var flag)
  set(CMAKE_REQUIRED_QUIET ON)
  check_linker_flag(CXX "${flag}" ${var})
  if(${var})
    set(bmphead_link_options ${bmphead_link_options} ${flag} PARENT_SCOPE)
  else()
    bmphead_refused("${flag}")
  endif()
endfunction()

# Tried with a folder that has no blank, since the probe's flags are split at blanks; the real
# ones, whose folders may have one, go in as list items. The build folder, often inside the
# source folder, last: the last map that fits a path wins.
bmphead_try_compile_flag_as(BMPHEAD_HAS_FILE_PREFIX_MAP -ffile-prefix-map=/bmphead=.
  -ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
bmphead_try_compile_flag(BMPHEAD_HAS_WDATE_TIME -Wdate-time)

if(BMPHEAD_SANITIZE OR BMPHEAD_FUZZ)
  message(STATUS "bmphead: no hardening flags in a sanitizer or fuzzing build")
else()
  set(bmphead_optimised $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
  list(APPEND bmphead_compile_options
       $<${bmphead_optimised}:-U_FORTIFY_SOURCE> $<${bmphead_optimised}:-D_FORTIFY_SOURCE=2>)
  bmphead_try_compile_flag(BMPHEAD_HAS_STACK_PROTECTOR_STRONG -fstack-protector-strong)
  bmphead_try_compile_flag(BMPHEAD_HAS_FORMAT_SECURITY -Wformat -Werror=format-security)
  if(WIN32)
    # The flag on the link of every program that links the library's protected code: the
    # canary's run-time is the library's own, and libssp, which the flag adds, gives the rest.
    target_link_options(bmphead_core INTERFACE -fstack-protector-strong)
    foreach(flag dynamicbase high-entropy-va nxcompat)
      string(MAKE_C_IDENTIFIER "BMPHEAD_HAS_${flag}" has)
      bmphead_try_link_flag(${has} LINKER:--${flag})
    endforeach()
    unset(has)
  else()
    bmphead_try_compile_flag(BMPHEAD_HAS_STACK_CLASH_PROTECTION -fstack-clash-protection)

    check_cxx_compiler_flag(-fcf-protection BMPHEAD_HAS_CF_PROTECTION)
    if(BMPHEAD_HAS_CF_PROTECTION)
      # The linker reports every input object without the marking; an error there means the tool
      # would come out unmarked.
      # Linked the way the tool is, so the run-time objects it gets are the ones tried.
      string(MAKE_C_IDENTIFIER "BMPHEAD_CF_PROTECTION_MARKS_TOOL${BMPHEAD_STATIC_LINK_OPTIONS}"
             marked)
      set(CMAKE_REQUIRED_QUIET ON)
      set(CMAKE_REQUIRED_FLAGS -fcf-protection)
      set(CMAKE_REQUIRED_LINK_OPTIONS ${BMPHEAD_STATIC_LINK_OPTIONS} LINKER:-z,cet-report=error)
      check_cxx_source_compiles("${BMPHEAD_LINK_PROBE_SOURCE}" ${marked})
      unset(CMAKE_REQUIRED_LINK_OPTIONS)
      unset(CMAKE_REQUIRED_FLAGS)
      unset(CMAKE_REQUIRED_QUIET)
      if(${marked})
        list(APPEND bmphead_compile_options -fcf-protection)
      else()
        message(STATUS "bmphead: -fcf-protection left out: objects of the C or C++ run-time lack "
                       "the IBT and SHSTK marking, so the linked tool would carry none")
      endif()
    else()
      message(STATUS "bmphead: the compiler does not take -fcf-protection; left out")
    endif()

    bmphead_try_link_flag(BMPHEAD_HAS_RELRO LINKER:-z,relro)
    bmphead_try_link_flag(BMPHEAD_HAS_BIND_NOW LINKER:-z,now)

    if(BMPHEAD_STATIC_BINARY AND NOT BMPHEAD_STATIC_PIE_LINKED)
      message(STATUS "bmphead: fully static and so not position-independent (cmake/Static.cmake)")
    else()
      bmphead_try_compile_flag(BMPHEAD_HAS_FPIE -fPIE)
      if(NOT BMPHEAD_STATIC_PIE_LINKED)
        bmphead_try_link_flag(BMPHEAD_HAS_PIE -pie)
      endif()
    endif()
  endif()
endif()

# The library holds all of the tool's code but main().
target_compile_options(bmphead PRIVATE ${bmphead_compile_options})
target_compile_options(bmphead_core PRIVATE ${bmphead_compile_options})
target_link_options(bmphead PRIVATE ${bmphead_link_options})
unset(bmphead_compile_options)
unset(bmphead_link_options)
unset(bmphead_optimised)
unset(marked)
