// SPDX-License-Identifier: MIT
// The header report: the decoded file header and information header in two framed sections.
#pragma once

namespace bmphead {

// Writes the report from the cursor, which stands at the first column of a row, and returns
// with the cursor at the first column of the row below the last line.
void WriteHeaderReport();

}  // namespace bmphead
