# SPDX-License-Identifier: MIT
# Hardening and reproducibility flags of the tool and its library.
#
# The flags Debian's hardening set stands for, each where the toolchain takes it; one it does not
# take is left out with a STATUS line:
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
# Reproducibility: -ffile-prefix-map keeps the source and build folders out of what is compiled,
# and -Wdate-time warns about __DATE__ and __TIME__.
#
# Runs after cmake/Static.cmake, which says how the tool is linked. A sanitizer or fuzzing build
# gets none of the hardening: the sanitizers check far more, and the fortified calls would hide
# accesses from AddressSanitizer.

include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)

set(bmphead_compile_options "")
set(bmphead_link_options "")

# bmphead_try_compile_flag(VAR FLAG...): adds the FLAGs when the compiler takes them all.
function(bmphead_try_compile_flag var)
  string(JOIN " " flags ${ARGN})
  set(CMAKE_REQUIRED_QUIET ON)
  set(CMAKE_REQUIRED_FLAGS "${flags}")
  check_cxx_source_compiles("int main() { return 0; }" ${var})
  if(${var})
    set(bmphead_compile_options ${bmphead_compile_options} ${ARGN} PARENT_SCOPE)
  else()
    message(STATUS "bmphead: the compiler does not take ${flags}; left out")
  endif()
endfunction()

# bmphead_try_link_flag(VAR FLAG): adds the link FLAG when the linker takes it.
function(bmphead_try_link_flag var flag)
  set(CMAKE_REQUIRED_QUIET ON)
  check_linker_flag(CXX "${flag}" ${var})
  if(${var})
    set(bmphead_link_options ${bmphead_link_options} ${flag} PARENT_SCOPE)
  else()
    message(STATUS "bmphead: the linker does not take ${flag}; left out")
  endif()
endfunction()

check_cxx_compiler_flag(-ffile-prefix-map=/old=. BMPHEAD_HAS_FILE_PREFIX_MAP)
if(BMPHEAD_HAS_FILE_PREFIX_MAP)
  # The build folder, often inside the source folder, last: the last map that fits a path wins.
  list(APPEND bmphead_compile_options
       -ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
else()
  message(STATUS "bmphead: the compiler does not take -ffile-prefix-map; left out")
endif()
bmphead_try_compile_flag(BMPHEAD_HAS_WDATE_TIME -Wdate-time)

if(BMPHEAD_SANITIZE OR BMPHEAD_FUZZ)
  message(STATUS "bmphead: no hardening flags in a sanitizer or fuzzing build")
else()
  set(bmphead_optimised $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
  list(APPEND bmphead_compile_options
       $<${bmphead_optimised}:-U_FORTIFY_SOURCE> $<${bmphead_optimised}:-D_FORTIFY_SOURCE=2>)
  bmphead_try_compile_flag(BMPHEAD_HAS_STACK_PROTECTOR_STRONG -fstack-protector-strong)
  bmphead_try_compile_flag(BMPHEAD_HAS_STACK_CLASH_PROTECTION -fstack-clash-protection)
  bmphead_try_compile_flag(BMPHEAD_HAS_FORMAT_SECURITY -Wformat -Werror=format-security)

  check_cxx_compiler_flag(-fcf-protection BMPHEAD_HAS_CF_PROTECTION)
  if(BMPHEAD_HAS_CF_PROTECTION)
    # The linker reports every input object without the marking; an error there means the tool
    # would come out unmarked.
    # Linked the way the tool is, so the run-time objects it gets are the ones tried.
    if(NOT BMPHEAD_LINK_PROBE_SOURCE)
      set(BMPHEAD_LINK_PROBE_SOURCE "#include <string>\nint main(int argc, char**) { return int(std::to_string(argc).size()); }\n")
    endif()
    string(MAKE_C_IDENTIFIER "BMPHEAD_CF_PROTECTION_MARKS_TOOL${BMPHEAD_STATIC_LINK_OPTIONS}" marked)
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

# The library holds all of the tool's code but main().
foreach(target bmphead bmphead_core)
  if(TARGET ${target})
    target_compile_options(${target} PRIVATE ${bmphead_compile_options})
  else()
    message(WARNING "cmake/Hardening.cmake: no target ${target} to harden")
  endif()
endforeach()
if(TARGET bmphead)
  target_link_options(bmphead PRIVATE ${bmphead_link_options})
endif()
unset(bmphead_compile_options)
unset(bmphead_link_options)
unset(bmphead_optimised)
unset(marked)
