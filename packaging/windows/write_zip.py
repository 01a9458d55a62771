#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""write_zip.py ZIP FOLDER: writes ZIP from every file under FOLDER, in name order, with every
field of each entry fixed by the files' names and contents alone: the time is SOURCE_DATE_EPOCH
from the environment (in UTC, as a ZIP entry's time has no zone; the files' own times when it
is not set), the attributes those of a Unix file, 0755 for a program and 0644 for the rest, and
no extra field, so no owner, no further times. Whoever builds it, wherever and whenever, gets
the same bytes."""

import os
import stat
import sys
import time
import zipfile

EARLIEST = (1980, 1, 1, 0, 0, 0)  # the first time a ZIP entry can hold


def entry_time(path):
    epoch = os.environ.get("SOURCE_DATE_EPOCH", "")
    seconds = int(epoch) if epoch.isdigit() else int(os.stat(path).st_mtime)
    return max(EARLIEST, tuple(time.gmtime(seconds)[:6]))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.split(":")[0])
    zip_path, folder = sys.argv[1:]
    names = sorted(os.path.relpath(os.path.join(top, name), folder).replace(os.sep, "/")
                   for top, _, files in os.walk(folder) for name in files)
    if not names:
        sys.exit(f"write_zip.py: nothing to put in the ZIP in {folder}")
    with zipfile.ZipFile(zip_path + ".new", "w") as archive:
        for name in names:
            path = os.path.join(folder, name)
            entry = zipfile.ZipInfo(name, entry_time(path))
            entry.create_system = 3  # Unix, whose attributes follow
            program = os.stat(path).st_mode & stat.S_IXUSR
            entry.external_attr = (stat.S_IFREG | (0o755 if program else 0o644)) << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as data:
                archive.writestr(entry, data.read(), compresslevel=9)
    os.replace(zip_path + ".new", zip_path)


if __name__ == "__main__":
    main()
