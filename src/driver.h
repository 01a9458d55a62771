// SPDX-License-Identifier: MIT
// The driver: one run of the viewer, from the command line to the key wait.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace bmphead {

inline constexpr std::size_t kHeaderBlockSize = 512;

// The variables of the run, all zero at start; the field decoding and the report use them too.
// The first command-line argument, whole.
extern std::string_view FileName;
extern platform::BlockFile BitmapFile;
// The first bytes of the file: element k holds the byte at file offset k, zero past the end.
extern std::array<std::uint8_t, kHeaderBlockSize> HeaderBuffer;
extern std::uint16_t BytesRead;
extern std::uint8_t TitleColumn;
// Low byte of the compression field, kept for the report's description.
extern std::uint8_t CompressionCode;
// Description of the compression method, from CompressionCode; empty for codes without one.
extern std::string_view CompressionText;

// For tests: every variable of the run back to zero, as at the start of a run.
void StartFreshRun();

// Screen column for a title of a name of `length` bytes, centred for 80 columns. Computed in
// 16-bit unsigned arithmetic and cut to 8 bits, so long names give columns off the screen,
// where the placement does nothing.
std::uint8_t ComputeTitleColumn(std::size_t length);

// Runs the viewer once and returns the exit status of the ends it reaches by itself.
int RunViewer();

}  // namespace bmphead
