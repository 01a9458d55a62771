// SPDX-License-Identifier: MIT
// For the statically linked tests of a Linux cross build: GoogleTest can stream its results to
// a host over the network (--gtest_stream_result_to), which these tests never ask for. Its call
// of getaddrinfo would pull the C library's resolver into the static link, which needs the
// shared libraries of that very C library at run time and warns so at every link; here the
// lookup simply fails.
#include <netdb.h>

extern "C" int getaddrinfo(const char* __restrict /*name*/, const char* __restrict /*service*/,
                           const addrinfo* __restrict /*hints*/, addrinfo** __restrict result) {
  *result = nullptr;
  return EAI_FAIL;
}

extern "C" void freeaddrinfo(addrinfo* /*list*/) noexcept {}
