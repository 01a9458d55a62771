// The header report: the decoded file header and information header in two framed sections.
#pragma once

#include <string_view>

namespace bmphead {

// Description of the compression method, from CompressionCode; empty for codes without one.
extern std::string_view CompressionText;

// Writes the report from the cursor, which stands at the first column of a row, and returns
// with the cursor at the first column of the row below the last line.
void WriteHeaderReport();

}  // namespace bmphead
