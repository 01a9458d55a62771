#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes src/platform/char_width_table.h, the columns each code point takes on the screen
and whether terminals may draw it otherwise, from the Unicode Character Database (Debian's
unicode-data package puts it in /usr/share/unicode) and the C library's wcwidth.

    python3 tools/gen_char_widths.py [UCD_DIRECTORY] [-o OUTPUT]

Reads UnicodeData.txt (general categories and names), EastAsianWidth.txt,
DerivedCoreProperties.txt (Default_Ignorable_Code_Point), Jamo.txt (the short names the
Hangul syllables' names are made of) and emoji/emoji-data.txt (Emoji_Presentation, of the
emoji version that goes with the Unicode version: 15.0 for 15.0.0), and asks the running C
library's wcwidth, through ctypes in the C.UTF-8 locale, for the columns of every code
point. The table lists every
code point that is not plain one column with no dispute, as sorted, non-overlapping ranges
of one kind and one dispute, adjacent ranges merged where both agree; a code point absent
from it takes one column and is not disputed. A comment above each row names its first and
last code point, so a reader sees what the row is without a lookup: the character's name;
for the blocks UnicodeData.txt gives as a First and Last pair, the name the standard derives (CJK UNIFIED IDEOGRAPH-4E00,
HANGUL SYLLABLE GA); and for a code point with no name, its code point label (<control-0000>,
<reserved-0378>, <noncharacter-FDD0>, <surrogate-D800>, <private-use-E000>).

A code point gets the first kind below whose test it meets:

  Placeholder  shown as '?': controls (Cc), format characters (Cf: bidirectional
               controls and marks, zero-width space and joiners, soft hyphen, byte order
               mark), surrogates (Cs), line and paragraph separators (Zl, Zp), variation
               selectors (U+FE00..U+FE0F, U+E0100..U+E01EF), any other
               Default_Ignorable_Code_Point, and unassigned code points (Cn), whose width
               terminals of other Unicode versions disagree on.
  Joining      joins the character before it and takes no column: Mn, Me, and the Hangul
               medial and final jamo U+1160..U+11FF and U+D7B0..U+D7FF.
  Two          East_Asian_Width W or F.
  One          everything else, private use (Co) and spacing marks (Mc) included.

So Placeholder wins over the rest: a variation selector or U+034F is Mn but Placeholder, the
Hangul fillers U+115F, U+1160 and U+3164 are ignorable and Placeholder though W or a medial
jamo, and an unassigned code point stays Placeholder where EastAsianWidth.txt gives W to a
whole block. Joining wins over Two: a mark that is W (U+302A, U+3099) still takes no column
of its own.

A code point that is not Placeholder gets the first dispute below whose test it meets, None
if it meets none; a Placeholder one is shown as '?' on every terminal and gets None. The
columns of a kind are 1 for One, 2 for Two and 0 for Joining.

  Library    wcwidth gives other columns than the kind (neither -1 nor the kind's): the
             hexagrams U+4DC0..U+4DFF and U+3248..U+324F are two in glibc 2.36, One here.
  Newer      wcwidth gives -1: the character is newer than the C library's Unicode, so
             terminals of its age do not know it (draw it in no column, or one).
  Ambiguous  the kind is One and East_Asian_Width is A (Cyrillic, Greek, private use,
             § ① — … ※): two columns in a terminal set for CJK text.
  Terminals  a spacing mark (Mc) of kind One, or any code point of kind Joining (Mn, Me,
             the Hangul medial and final jamo): the C library agrees with the table, but
             terminals are known to differ (Mc takes no column in kitty, mlterm, konsole and
             the Linux console, one in xterm, tmux and VTE; the Linux console gives a
             combining mark a column of its own; screen gives U+D7B0..U+D7FF one).
  Emoji      the kind is Two and Emoji_Presentation is Yes: a wide emoji, which the Linux
             console draws in one column. An emoji of kind One (the regional indicators
             U+1F1E6..U+1F1FF, East_Asian_Width N) and a character that is Emoji but not
             Emoji_Presentation (U+2764, drawn as text unless a variation selector follows)
             are not Emoji. Nothing else is disputed.

The C library's reasons come first, as they are what the machine itself draws with: Library
over Ambiguous keeps U+3248..U+324F (A, and two in glibc) as Library, and Newer over
Terminals and Emoji makes the marks and the emoji new in Unicode 15.0 Newer. Library
and Newer cannot meet (wcwidth is -1 or it is not); a spacing mark that is A would be
Ambiguous (Unicode 15.0 has none). Emoji meets neither Ambiguous nor Terminals, which are
of kind One or Joining, so its place after them changes nothing. A Terminals character is
measured after a base letter, as it may join one; an Emoji one alone, as it never joins.

The output depends on the data and the C library alone (no date, no path), so the same
files and the same C library give the same bytes; the header names the C library and its
version, and a test regenerates the table to check the committed one where the C library is
the one named.
"""

import argparse
import ctypes
import locale
import os
import pathlib
import re
import sys

MAX_CODE_POINT = 0x10FFFF
SCRIPT = "tools/gen_char_widths.py"
DEFAULT_UCD = "/usr/share/unicode"
DEFAULT_OUTPUT = pathlib.Path(__file__).resolve().parent.parent / "src/platform/char_width_table.h"

HIDDEN_CATEGORIES = {"Cc", "Cf", "Cs", "Cn", "Zl", "Zp"}
JOINING_CATEGORIES = {"Mn", "Me"}
VARIATION_SELECTORS = [(0xFE00, 0xFE0F), (0xE0100, 0xE01EF)]
HANGUL_JOINING_JAMO = [(0x1160, 0x11FF), (0xD7B0, 0xD7FF)]
KINDS = ("One", "Two", "Joining", "Placeholder")
DISPUTES = ("None", "Ambiguous", "Library", "Newer", "Terminals", "Emoji")
KIND_COLUMNS = {"One": 1, "Two": 2, "Joining": 0}
EMOJI_DATA = "emoji/emoji-data.txt"
# The locale the C library's widths are read in: UTF-8 on every glibc since 2.35, and set by
# name, so the caller's locale does not matter.
WIDTH_LOCALE = "C.UTF-8"


class DataError(Exception):
    pass


def parse_points(field):
    """'0041' or '0041..005A' as an inclusive (first, last)."""
    first, _, last = field.strip().partition("..")
    return int(first, 16), int(last or first, 16)


def file_version(path):
    """The version in a data file's first line, '# EastAsianWidth-15.0.0.txt'."""
    with open(path, encoding="utf-8") as data:
        first_line = data.readline()
    match = re.match(r"#\s*" + re.escape(path.stem) + r"-(\d+\.\d+\.\d+)\.txt\s*$", first_line)
    if not match:
        raise DataError(f"{path}: no version in the first line: {first_line.strip()!r}")
    return match.group(1)


def property_lines(path, empty_values=False):
    """(first, last, value) for each data line of a 'points ; value # comment' file."""
    with open(path, encoding="utf-8") as data:
        for number, line in enumerate(data, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            fields = [field.strip() for field in line.split(";")]
            if len(fields) < 2 or not (fields[1] or empty_values):
                raise DataError(f"{path}:{number}: expected 'points;value': {line!r}")
            first, last = parse_points(fields[0])
            yield first, last, fields[1]


# The blocks of UnicodeData.txt given as a First and Last pair whose characters have names,
# and the prefix the standard puts before their code point to make one (rule NR2 of its
# chapter 4.8); the Hangul syllables' names are made from their jamo (rule NR1).
DERIVED_NAME_PREFIXES = {"CJK Ideograph": "CJK UNIFIED IDEOGRAPH-",
                         "Tangut Ideograph": "TANGUT IDEOGRAPH-"}
HANGUL_SYLLABLES = "Hangul Syllable"
# The code point labels of what has no name, by general category.
LABELS = {"Cc": "control", "Cs": "surrogate", "Co": "private-use"}


def read_jamo_short_names(path):
    """The short names of the leading, vowel and trailing jamo, by index in each."""
    short = {first: name for first, _, name in property_lines(path, empty_values=True)}
    leading = [short[0x1100 + i] for i in range(19)]
    vowels = [short[0x1161 + i] for i in range(21)]
    trailing = [""] + [short[0x11A8 + i] for i in range(27)]
    return leading, vowels, trailing


def hangul_syllable_name(point, jamo):
    leading, vowels, trailing = jamo
    index = point - 0xAC00
    return ("HANGUL SYLLABLE " + leading[index // (21 * 28)] + vowels[index % (21 * 28) // 28]
            + trailing[index % 28])


def label(point, category):
    if category == "Cn":
        noncharacter = 0xFDD0 <= point <= 0xFDEF or point & 0xFFFE == 0xFFFE
        return f"<{'noncharacter' if noncharacter else 'reserved'}-{point:04X}>"
    return f"<{LABELS[category]}-{point:04X}>"


def block_name(point, block, category, jamo):
    """The name of a code point in a First and Last block, or its label if it has none."""
    if block.startswith(HANGUL_SYLLABLES):
        return hangul_syllable_name(point, jamo)
    for start, prefix in DERIVED_NAME_PREFIXES.items():
        if block.startswith(start):
            return f"{prefix}{point:04X}"
    if category in LABELS:
        return label(point, category)
    raise DataError(f"no rule for the names of the block <{block}, First>")


def read_categories(path, jamo):
    """General category and name of every code point: Cn and no name where UnicodeData.txt
    lists none."""
    categories = ["Cn"] * (MAX_CODE_POINT + 1)
    names = [None] * (MAX_CODE_POINT + 1)
    range_start = None
    with open(path, encoding="utf-8") as data:
        for number, line in enumerate(data, 1):
            fields = line.rstrip("\n").split(";")
            if len(fields) < 3:
                continue
            point, name, category = int(fields[0], 16), fields[1], fields[2]
            # Large blocks are one pair of lines, '<CJK Ideograph, First>' and '..., Last>'.
            if name.endswith(", First>"):
                range_start = (point, name[: -len("First>")], category)
                continue
            if name.endswith(", Last>"):
                if range_start is None or range_start[1:] != (name[: -len("Last>")], category):
                    raise DataError(f"{path}:{number}: range end without its start: {name}")
                categories[range_start[0] : point + 1] = [category] * (point + 1 - range_start[0])
                block = range_start[1][1:].rstrip(", ")
                for each in range(range_start[0], point + 1):
                    names[each] = block_name(each, block, category, jamo)
                range_start = None
                continue
            if range_start is not None:
                raise DataError(f"{path}:{number}: range start without its end")
            categories[point] = category
            names[point] = label(point, category) if name.startswith("<") else name
    names = [label(point, "Cn") if name is None else name for point, name in enumerate(names)]
    return categories, names


def read_east_asian_widths(path):
    widths = ["N"] * (MAX_CODE_POINT + 1)
    # Defaults for code points the file does not list, '# @missing: 3400..4DBF; W'; a later
    # line overrides an earlier one. Listed lines come after and override both.
    with open(path, encoding="utf-8") as data:
        for line in data:
            match = re.match(r"#\s*@missing:\s*([0-9A-Fa-f.]+)\s*;\s*(\w+)", line)
            if match:
                first, last = parse_points(match.group(1))
                widths[first : last + 1] = [match.group(2)] * (last + 1 - first)
    for first, last, width in property_lines(path):
        widths[first : last + 1] = [width] * (last + 1 - first)
    return widths


def read_binary_property(path, name):
    """Which code points have the property `name` in `path` (DerivedCoreProperties.txt's
    Default_Ignorable_Code_Point, emoji-data.txt's Emoji_Presentation)."""
    has = [False] * (MAX_CODE_POINT + 1)
    found = False
    for first, last, value in property_lines(path):
        if value == name:
            has[first : last + 1] = [True] * (last + 1 - first)
            found = True
    if not found:
        raise DataError(f"{path}: no {name} lines")
    return has


def emoji_version(path):
    """The emoji version emoji-data.txt is for, '15.0': it names no Unicode version of its own
    in its first line, but says 'Used with Emoji Version 15.0' in its header."""
    with open(path, encoding="utf-8") as data:
        for line in data:
            if not line.startswith("#"):
                break
            match = re.match(r"#\s*Used with Emoji Version (\d+\.\d+)\b", line)
            if match:
                return match.group(1)
    raise DataError(f"{path}: no 'Used with Emoji Version' in its header")


def in_ranges(point, ranges):
    return any(first <= point <= last for first, last in ranges)


def kind_of(category, width, ignorable, point):
    """The kind of one code point, in the order the docstring gives."""
    if category in HIDDEN_CATEGORIES or ignorable or in_ranges(point, VARIATION_SELECTORS):
        return "Placeholder"
    if category in JOINING_CATEGORIES or in_ranges(point, HANGUL_JOINING_JAMO):
        return "Joining"
    if width in ("W", "F"):
        return "Two"
    return "One"


def dispute_of(kind, category, width, columns, emoji):
    """The dispute of one code point, in the order the docstring gives; columns is what
    the C library's wcwidth gives it, emoji its Emoji_Presentation."""
    if kind == "Placeholder":
        return "None"
    if columns != -1 and columns != KIND_COLUMNS[kind]:
        return "Library"
    if columns == -1:
        return "Newer"
    if kind == "One" and width == "A":
        return "Ambiguous"
    if (kind == "One" and category == "Mc") or kind == "Joining":
        return "Terminals"
    if kind == "Two" and emoji:
        return "Emoji"
    return "None"


def c_library_name():
    """'glibc 2.36', the C library this process runs with."""
    try:
        name = os.confstr("CS_GNU_LIBC_VERSION")
    except (ValueError, OSError):
        name = None
    if not name:
        raise DataError("the C library does not say its name and version (only glibc does)")
    return name


def c_library_widths():
    """(name, [wcwidth of every code point]) of the running C library in a UTF-8 locale."""
    name = c_library_name()
    try:
        locale.setlocale(locale.LC_CTYPE, WIDTH_LOCALE)
    except locale.Error as error:
        raise DataError(f"{name}: cannot set the locale {WIDTH_LOCALE}: {error}") from error
    wcwidth = ctypes.CDLL(None).wcwidth
    wcwidth.argtypes = [ctypes.c_int32]  # wchar_t on Linux
    wcwidth.restype = ctypes.c_int
    return name, [wcwidth(point) for point in range(MAX_CODE_POINT + 1)]


def build_ranges(ucd):
    versioned = ("EastAsianWidth.txt", "DerivedCoreProperties.txt", "Jamo.txt")
    versions = {name: file_version(ucd / name) for name in versioned}
    if len(set(versions.values())) != 1:
        raise DataError(f"{ucd}: the data files are of different versions: {versions}")
    version = next(iter(versions.values()))
    emoji = emoji_version(ucd / EMOJI_DATA)
    # Emoji versions follow Unicode's since 11.0: emoji 15.0 goes with Unicode 15.0.x.
    if version.rsplit(".", 1)[0] != emoji:
        raise DataError(f"{ucd / EMOJI_DATA} is for emoji {emoji}, the rest for Unicode {version}")
    categories, names = read_categories(ucd / "UnicodeData.txt",
                                        read_jamo_short_names(ucd / "Jamo.txt"))
    widths = read_east_asian_widths(ucd / "EastAsianWidth.txt")
    ignorables = read_binary_property(ucd / "DerivedCoreProperties.txt",
                                      "Default_Ignorable_Code_Point")
    presentation = read_binary_property(ucd / EMOJI_DATA, "Emoji_Presentation")
    library, columns = c_library_widths()

    ranges = []  # [first, last, kind, dispute], merged as they are built
    for point in range(MAX_CODE_POINT + 1):
        kind = kind_of(categories[point], widths[point], ignorables[point], point)
        dispute = dispute_of(kind, categories[point], widths[point], columns[point],
                             presentation[point])
        if kind == "One" and dispute == "None":
            continue
        if ranges and ranges[-1][1] == point - 1 and ranges[-1][2:] == [kind, dispute]:
            ranges[-1][1] = point
        else:
            ranges.append([point, point, kind, dispute])
    return version, library, [(first, last, kind, dispute, names[first], names[last])
                              for first, last, kind, dispute in ranges]


def render(version, library, ranges):
    lines = [
        "// SPDX-License-Identifier: MIT",
        f"// Generated by {SCRIPT} from the Unicode Character Database {version}.",
        f"// Do not edit: run `python3 {SCRIPT} [UCD directory]` again.",
        f"// Disputes compared with the wcwidth of {library} in {WIDTH_LOCALE}.",
        "// Code points that do not take one column on the screen or whose columns terminals",
        "// dispute, as sorted, non-overlapping ranges, each below the names of its first and",
        "// last code point; a code point in none of them takes one, undisputed. Only",
        "// char_width.cpp includes this.",
        "#pragma once",
        "",
        "#include <array>",
        "#include <cstdint>",
        "#include <string_view>",
        "",
        '#include "platform/char_width.h"',
        "",
        "namespace platform::char_width_table {",
        "",
        f'inline constexpr std::string_view kUnicodeVersion = "{version}";',
        "",
        "struct Range {",
        "  std::uint32_t first;",
        "  std::uint32_t last;",
        "  CharWidth kind;",
        "  Dispute dispute;",
        "};",
        "",
        "using enum CharWidth;",
        "using enum Dispute;",
        "",
        "// clang-format off",
        "inline constexpr std::array kRanges = std::to_array<Range>({",
    ]
    for first, last, kind, dispute, first_name, last_name in ranges:
        names = first_name if first == last else f"{first_name}..{last_name}"
        lines.append(f"    // {names}")
        lines.append(f"    {{0x{first:04X}, 0x{last:04X}, {kind}, {dispute}}},")
    lines += [
        "});",
        "// clang-format on",
        "",
        "}  // namespace platform::char_width_table",
        "",
    ]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n", 1)[0])
    parser.add_argument("ucd", nargs="?", default=DEFAULT_UCD, help="directory of the UCD files")
    parser.add_argument("-o", "--output", default=str(DEFAULT_OUTPUT), help="header to write")
    args = parser.parse_args()
    try:
        version, library, ranges = build_ranges(pathlib.Path(args.ucd))
    except (OSError, ValueError, DataError) as error:
        print(f"gen_char_widths: {error}", file=sys.stderr)
        return 1
    with open(args.output, "w", encoding="utf-8", newline="\n") as out:
        out.write(render(version, library, ranges))
    counts = {kind: sum(1 for r in ranges if r[2] == kind) for kind in KINDS}
    disputes = {dispute: sum(1 for r in ranges if r[3] == dispute) for dispute in DISPUTES[1:]}
    print(f"gen_char_widths: Unicode {version}, {library}, {len(ranges)} ranges {counts}, "
          f"disputed {disputes} -> {args.output}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
