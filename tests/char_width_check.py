#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks src/platform/char_width_table.h, the generated table behind platform::ClassOf.

    char_width_check.py [--table HEADER] [--ucd DIRECTORY]               (compare)
    char_width_check.py [--table HEADER] [--ucd DIRECTORY] --regenerate

compare: works out the kind and the dispute of every code point 0..U+10FFFF independently
of the generator, the kind and the Ambiguous and Terminals disputes from Python's own
unicodedata, the Emoji dispute from Emoji_Presentation in the UCD directory's
emoji/emoji-data.txt (read here, unicodedata has no emoji properties), the Library and
Newer disputes from the C library's wcwidth (through ctypes, in C.UTF-8), and compares them
with the table. When Python's Unicode version is not the
table's, the code points assigned in one version and not the other are left out of the
unicodedata reading and counted (which those are comes from DerivedAge.txt in the UCD
directory); of them only the C library's disputes are checked, on the table's kind. When
the C library is not the one the table names, its disputes are not checked (the code
points the table gives them are counted), the rest is; so with no emoji-data.txt of the
table's emoji version, for the Emoji dispute. Everything checked must match
exactly, and so must the names on each row wherever unicodedata has a name for that code
point.

--regenerate: runs tools/gen_char_widths.py on the UCD directory into a temporary file and
checks it is byte for byte the committed header, so the table cannot drift from its
generator. It needs the C library the table names.

Exits 77 (CTest's skip) when what a check needs is not there.
"""

import argparse
import ctypes
import difflib
import locale
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import unicodedata

ROOT = pathlib.Path(__file__).resolve().parent.parent
MAX_CODE_POINT = 0x10FFFF
SKIP = 77

# Default_Ignorable_Code_Point is not in unicodedata. It is derived as
# Other_Default_Ignorable_Code_Point + Cf + Variation_Selector, less White_Space and a few
# Cf exceptions; every Cf is hidden anyway, so the exceptions change nothing here. The two
# lists from PropList.txt, unchanged since Unicode 14.0:
OTHER_DEFAULT_IGNORABLE = [
    (0x034F, 0x034F), (0x115F, 0x1160), (0x17B4, 0x17B5), (0x2065, 0x2065),
    (0x3164, 0x3164), (0xFFA0, 0xFFA0), (0xFFF0, 0xFFF8), (0xE0000, 0xE0000),
    (0xE0002, 0xE001F), (0xE0080, 0xE00FF), (0xE01F0, 0xE0FFF),
]  # fmt: skip
VARIATION_SELECTOR = [(0x180B, 0x180D), (0x180F, 0x180F), (0xFE00, 0xFE0F), (0xE0100, 0xE01EF)]
HIDDEN_CATEGORIES = {"Cc", "Cf", "Cs", "Cn", "Zl", "Zp"}
HANGUL_JOINING_JAMO = [(0x1160, 0x11FF), (0xD7B0, 0xD7FF)]
KINDS = {"One", "Two", "Joining", "Placeholder"}
DISPUTES = {"None", "Ambiguous", "Library", "Newer", "Terminals", "Emoji"}
KIND_COLUMNS = {"One": 1, "Two": 2, "Joining": 0}
WIDTH_LOCALE = "C.UTF-8"


class Skip(Exception):
    pass


def fail(message):
    print(f"FAIL: {message}")
    return 1


def version_tuple(text):
    return tuple(int(part) for part in text.split("."))


def in_ranges(point, ranges):
    return any(first <= point <= last for first, last in ranges)


def noncharacter(point):
    """Cn for good, but DerivedAge.txt gives them an age: the same 66 in every version."""
    return 0xFDD0 <= point <= 0xFDEF or point & 0xFFFE == 0xFFFE


def expected_kind(point):
    """The rule the screen model follows, from unicodedata alone."""
    char = chr(point)
    category = unicodedata.category(char)
    if (
        category in HIDDEN_CATEGORIES
        or in_ranges(point, VARIATION_SELECTOR)
        or in_ranges(point, OTHER_DEFAULT_IGNORABLE)
    ):
        return "Placeholder"
    if category in ("Mn", "Me") or in_ranges(point, HANGUL_JOINING_JAMO):
        return "Joining"
    if unicodedata.east_asian_width(char) in ("W", "F"):
        return "Two"
    return "One"


def c_library():
    """'glibc 2.36', or None where the C library does not say."""
    try:
        return os.confstr("CS_GNU_LIBC_VERSION") or None
    except (ValueError, OSError):
        return None


def c_library_widths():
    """wcwidth of every code point in C.UTF-8; None where the locale is not there."""
    try:
        locale.setlocale(locale.LC_CTYPE, WIDTH_LOCALE)
    except locale.Error:
        return None
    wcwidth = ctypes.CDLL(None).wcwidth
    wcwidth.argtypes = [ctypes.c_int32]
    wcwidth.restype = ctypes.c_int
    return [wcwidth(point) for point in range(MAX_CODE_POINT + 1)]


def library_dispute(kind, columns):
    """Library or Newer where the C library's columns say so, else None."""
    if kind == "Placeholder":
        return None
    if columns == -1:
        return "Newer"
    return "Library" if columns != KIND_COLUMNS[kind] else None


def expected_dispute(point, kind, columns, emoji):
    """The dispute the console is told of; columns None leaves out the C library's, emoji is
    whether the code point is Emoji_Presentation."""
    if kind == "Placeholder":
        return "None"
    if columns is not None and (reason := library_dispute(kind, columns)):
        return reason
    char = chr(point)
    if kind == "One" and unicodedata.east_asian_width(char) == "A":
        return "Ambiguous"
    if kind == "One" and unicodedata.category(char) == "Mc":
        return "Terminals"
    if kind == "Joining":
        return "Terminals"
    if kind == "Two" and emoji:
        return "Emoji"
    return "None"


def parse_table(path):
    """(version, library, [(first, last, kind, dispute, first_name, last_name)]) from the
    header; checks the shape ClassOf relies on."""
    text = path.read_text(encoding="utf-8")
    version = re.search(r'kUnicodeVersion = "(\d+\.\d+\.\d+)";', text)
    header = re.match(r"// SPDX-License-Identifier: MIT\n"
                      r"// Generated by tools/gen_char_widths.py from the Unicode Character "
                      r"Database (\d+\.\d+\.\d+)\.\n// Do not edit.*\n"
                      r"// Disputes compared with the wcwidth of (.+) in C\.UTF-8\.\n", text)
    body = re.search(r"kRanges = std::to_array<Range>\(\{\n(.*?)\n\}\);", text, re.S)
    if not (version and header and body) or header.group(1) != version.group(1):
        raise ValueError(f"{path}: not the generator's layout (version, C library, kRanges)")
    ranges = []
    lines = body.group(1).split("\n")
    for comment, line in zip(lines[::2], lines[1::2] + [""]):
        # Each row has the names of its first and last code point above it, one if they are one.
        match = re.fullmatch(r"    // ([^.]+?)(?:\.\.([^.]+))?\n"
                             r"    \{0x([0-9A-F]{4,6}), 0x([0-9A-F]{4,6}), (\w+), (\w+)\},",
                             comment + "\n" + line)
        if not match or (match.group(3) == match.group(4)) != (match.group(2) is None):
            raise ValueError(f"{path}: unexpected table lines {comment!r}, {line!r}")
        first_name = match.group(1)
        ranges.append((int(match.group(3), 16), int(match.group(4), 16), match.group(5),
                       match.group(6), first_name, match.group(2) or first_name))
    problems = []
    for index, (first, last, kind, dispute, _, _) in enumerate(ranges):
        where = f"range {index} U+{first:04X}..U+{last:04X}"
        if kind not in KINDS or dispute not in DISPUTES:
            problems.append(f"{where}: kind {kind}, dispute {dispute}")
        elif kind == "One" and dispute == "None":
            problems.append(f"{where}: One with no dispute is the default and is not listed")
        elif kind == "Placeholder" and dispute != "None":
            problems.append(f"{where}: Placeholder with a dispute ({dispute})")
        if first > last or last > MAX_CODE_POINT:
            problems.append(f"{where}: not a range of code points")
        if index:
            before = ranges[index - 1]
            if before[1] >= first:
                problems.append(f"{where}: overlaps or precedes the one before")
            elif before[1] + 1 == first and before[2:4] == (kind, dispute):
                problems.append(f"{where}: continues the one before with the same kind and "
                                f"dispute, unmerged")
    if problems:
        raise ValueError(f"{path}: " + "; ".join(problems[:5]))
    return version.group(1), header.group(2), ranges


def table_classes(ranges):
    """The kind and the dispute of every code point, as the table gives them."""
    kinds = ["One"] * (MAX_CODE_POINT + 1)
    disputes = ["None"] * (MAX_CODE_POINT + 1)
    for first, last, kind, dispute, _, _ in ranges:
        kinds[first : last + 1] = [kind] * (last + 1 - first)
        disputes[first : last + 1] = [dispute] * (last + 1 - first)
    return kinds, disputes


def read_ages(ucd, needed_version):
    """Version each code point was assigned in, None if unassigned, from DerivedAge.txt."""
    path = ucd / "DerivedAge.txt"
    try:
        with open(path, encoding="utf-8") as data:
            first_line = data.readline()
            lines = data.readlines()
    except OSError as error:
        raise Skip(f"the versions differ and DerivedAge.txt is not readable: {error}") from error
    match = re.match(r"# DerivedAge-(\d+\.\d+\.\d+)\.txt", first_line)
    if not match or version_tuple(match.group(1)) < version_tuple(needed_version):
        raise Skip(f"{path} is not of Unicode {needed_version} or later: {first_line.strip()!r}")
    ages = [None] * (MAX_CODE_POINT + 1)
    for line in lines:
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        points, age = (field.strip() for field in line.split(";"))
        first, _, last = points.partition("..")
        first, last = int(first, 16), int(last or first, 16)
        ages[first : last + 1] = [version_tuple(age)] * (last + 1 - first)
    return ages


def read_emoji_presentation(ucd, table_version):
    """The code points that are Emoji_Presentation, from emoji-data.txt of the emoji version
    of the table's Unicode (15.0 for 15.0.0); None, and why, where there is no such file."""
    path = ucd / "emoji" / "emoji-data.txt"
    wanted = ".".join(table_version.split(".")[:2])
    try:
        text = path.read_text(encoding="utf-8")
    except OSError as error:
        return None, f"{path} is not readable: {error}"
    version = re.search(r"^# Used with Emoji Version (\d+\.\d+)", text, re.M)
    if not version or version.group(1) != wanted:
        return None, f"{path} is not for emoji {wanted}"
    points = set()
    for line in text.splitlines():
        fields = line.split("#", 1)[0].split(";")
        if len(fields) == 2 and fields[1].strip() == "Emoji_Presentation":
            first, _, last = fields[0].strip().partition("..")
            points.update(range(int(first, 16), int(last or first, 16) + 1))
    if not points:
        return None, f"{path} has no Emoji_Presentation"
    return points, None


def compare(table_path, ucd):
    table_version, table_library, ranges = parse_table(table_path)
    python_version = unicodedata.unidata_version
    library = c_library()
    print(f"table: Unicode {table_version} and {table_library}, {len(ranges)} ranges; "
          f"Python {sys.version.split()[0]} unicodedata: Unicode {python_version}; "
          f"C library: {library or 'unnamed'}")
    kinds, disputes = table_classes(ranges)
    emoji, why = read_emoji_presentation(ucd, table_version)
    if emoji is None:
        print(f"not checked: the Emoji dispute, as {why}")
    columns = None
    if library != table_library:
        print(f"not checked: the Library and Newer disputes, which need {table_library}")
    elif (columns := c_library_widths()) is None:
        print(f"not checked: the Library and Newer disputes, which need the {WIDTH_LOCALE} locale")

    # With two versions, a code point assigned in only one of them is left out: new characters
    # get their kind in the newer version only. A property that changed on a character both
    # versions have is not left out; it shows below as a mismatch to be looked at.
    skipped = {}
    assigned_in_table = None
    if table_version != python_version:
        ages = read_ages(ucd, table_version)
        limit = version_tuple(table_version)
        assigned_in_table = [age is not None and age <= limit for age in ages]

    mismatches = []  # (point, "kind" or "dispute", the table's, the expected)
    library_only = 0
    unchecked = 0
    for point in range(MAX_CODE_POINT + 1):
        if assigned_in_table is not None:
            assigned_in_python = unicodedata.category(chr(point)) != "Cn" or noncharacter(point)
            if assigned_in_table[point] != assigned_in_python:
                newer = table_version if assigned_in_table[point] else python_version
                skipped[newer] = skipped.get(newer, 0) + 1
                # Only the C library can still judge these, on the table's kind.
                if columns is not None:
                    library_only += 1
                    expected = library_dispute(kinds[point], columns[point])
                    got = disputes[point] if disputes[point] in ("Library", "Newer") else None
                    if got != expected:
                        mismatches.append((point, "dispute", disputes[point],
                                           expected or "neither Library nor Newer"))
                continue
        expected = expected_kind(point)
        if kinds[point] != expected:
            mismatches.append((point, "kind", kinds[point], expected))
            continue
        if (columns is None and disputes[point] in ("Library", "Newer")) or (
            emoji is None and disputes[point] == "Emoji"
        ):
            unchecked += 1
            continue
        expected = expected_dispute(point, expected, None if columns is None else columns[point],
                                    emoji is not None and point in emoji)
        if disputes[point] != expected:
            mismatches.append((point, "dispute", disputes[point], expected))

    for newer, count in sorted(skipped.items()):
        older = python_version if newer == table_version else table_version
        print(f"skipped {count} code points assigned in Unicode {newer} but not in {older}")
    if mismatches:
        for point, what, got, expected in mismatches[:10]:
            char = chr(point)
            wcwidth = "" if columns is None else f", wcwidth {columns[point]}"
            print(f"  U+{point:04X}: {what}: table {got}, expected {expected} "
                  f"({unicodedata.category(char)}, width {unicodedata.east_asian_width(char)}"
                  f"{wcwidth})")
        return fail(f"{len(mismatches)} code points differ from unicodedata and the C library")
    checked = MAX_CODE_POINT + 1 - sum(skipped.values())
    print(f"ok: {checked} code points match unicodedata"
          + (" and the C library" if columns is not None else "")
          + (f", of them {unchecked} whose Library, Newer or Emoji dispute is not checked"
             if unchecked else ""))
    if library_only:
        print(f"ok: of the {library_only} skipped, each has the C library's dispute")

    # The names on each row, where unicodedata has one (not for labels such as <control-0000>
    # nor characters newer than Python's data); derived ones (CJK, Hangul) included.
    wrong_names = [(point, name) for first, last, _, _, first_name, last_name in ranges
                   for point, name in ((first, first_name), (last, last_name))
                   if unicodedata.name(chr(point), name) != name]
    if wrong_names:
        for point, name in wrong_names[:10]:
            print(f"  U+{point:04X}: table {name!r}, unicodedata {unicodedata.name(chr(point))!r}")
        return fail(f"{len(wrong_names)} names on the table's rows differ from unicodedata")
    print(f"ok: the names on all {len(ranges)} rows match unicodedata where it has them")
    return 0


def regenerate(table_path, ucd):
    if not (ucd / "UnicodeData.txt").is_file():
        raise Skip(f"no Unicode Character Database in {ucd} (apt-get install unicode-data)")
    committed_version, committed_library, _ = parse_table(table_path)
    # The disputes are the C library's view too: only the same library can write them again.
    library = c_library()
    if library != committed_library:
        raise Skip(f"the table was generated with {committed_library}, this machine has "
                   f"{library or 'a C library that does not say its version'}")
    if c_library_widths() is None:
        raise Skip(f"no {WIDTH_LOCALE} locale, in which the table's widths were read")
    committed = table_path.read_bytes()
    with tempfile.TemporaryDirectory() as scratch:
        fresh_path = pathlib.Path(scratch) / "char_width_table.h"
        subprocess.run(
            [sys.executable, "-B", str(ROOT / "tools/gen_char_widths.py"), str(ucd),
             "-o", str(fresh_path)],
            check=True,
        )
        fresh = fresh_path.read_bytes()
    fresh_version = re.search(rb'kUnicodeVersion = "([\d.]+)"', fresh).group(1).decode()
    if fresh_version != committed_version:
        raise Skip(f"{ucd} is Unicode {fresh_version}, the committed table {committed_version}: "
                   f"run tools/gen_char_widths.py to move the table to {fresh_version}")
    if fresh != committed:
        diff = difflib.unified_diff(
            committed.decode().splitlines(), fresh.decode().splitlines(),
            "committed", "regenerated", lineterm="", n=1,
        )
        print("\n".join(list(diff)[:30]))
        return fail(f"{table_path} is not what tools/gen_char_widths.py writes from {ucd}")
    print(f"ok: the generator writes the committed table from Unicode {fresh_version} in {ucd}")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n", 1)[0])
    parser.add_argument("--table", type=pathlib.Path,
                        default=ROOT / "src/platform/char_width_table.h")
    parser.add_argument("--ucd", type=pathlib.Path, default=pathlib.Path("/usr/share/unicode"))
    parser.add_argument("--regenerate", action="store_true")
    args = parser.parse_args()
    try:
        if args.regenerate:
            return regenerate(args.table, args.ucd)
        return compare(args.table, args.ucd)
    except Skip as reason:
        print(f"SKIP: {reason}")
        return SKIP
    except (OSError, ValueError, subprocess.CalledProcessError) as error:
        return fail(str(error))


if __name__ == "__main__":
    sys.exit(main())
