// The driver: one run of the viewer, from the command line to the key wait.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace bmphead {

// The first command-line argument, whole.
extern std::string_view FileName;
extern platform::BlockFile BitmapFile;
extern std::uint16_t BytesRead;
extern std::uint8_t TitleColumn;

// Screen column for a title of a name of `length` bytes, centred for 80 columns. Computed in
// 16-bit unsigned arithmetic and cut to 8 bits, so long names give columns off the screen,
// where the placement does nothing.
std::uint8_t ComputeTitleColumn(std::size_t length);

// Runs the viewer once and returns the exit status of the ends it reaches by itself.
int RunViewer();

}  // namespace bmphead
