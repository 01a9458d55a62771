#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""packaging/windows/write_zip.py on a folder of two files, one a program, made in reverse
name order: the ZIP it writes has its entries in name order, SOURCE_DATE_EPOCH as each entry's
time in UTC (the time zone of the build far from it), the fixed attributes and no extra field,
and the same bytes whatever the time zone and umask."""

import os
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

WRITE_ZIP = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "packaging",
                         "windows", "write_zip.py")
# An odd second: a ZIP entry's time counts seconds in twos.
EPOCH = 1700000001


class WriteZip(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="bmphead-zip-")
        self.addCleanup(self.dir.cleanup)
        self.files = os.path.join(self.dir.name, "files")
        os.mkdir(self.files)
        # The later name first, so that the folder's own order is not name order.
        for name, data, mode in (("bmphead.exe", b"MZ program", 0o700),
                                 ("README.txt", b"text\r\n", 0o600)):
            path = os.path.join(self.files, name)
            with open(path, "wb") as f:
                f.write(data)
            os.chmod(path, mode)
            os.utime(path, (0, 0))  # the files' own times must not count

    def write(self, name, tz, umask):
        path = os.path.join(self.dir.name, name)
        env = dict(os.environ, SOURCE_DATE_EPOCH=str(EPOCH), TZ=tz)
        subprocess.run([sys.executable, "-B", WRITE_ZIP, path, self.files], env=env, check=True,
                       timeout=60, preexec_fn=lambda: os.umask(umask))
        return path

    def test_every_field_of_every_entry_is_fixed(self):
        path = self.write("far.zip", "XYZ-14", 0o077)  # 14 hours east of UTC
        with zipfile.ZipFile(path) as archive:
            entries = archive.infolist()
            self.assertEqual([entry.filename for entry in entries], ["README.txt", "bmphead.exe"])
            for entry, mode in zip(entries, (0o100644, 0o100755)):
                with self.subTest(entry=entry.filename):
                    self.assertEqual(entry.date_time, time.gmtime(EPOCH - 1)[:6])
                    self.assertEqual(entry.create_system, 3)
                    self.assertEqual(entry.external_attr >> 16, mode)
                    self.assertEqual(entry.extra, b"")
            self.assertEqual(archive.read("README.txt"), b"text\r\n")
        with open(path, "rb") as far, open(self.write("utc.zip", "UTC", 0o022), "rb") as utc:
            self.assertEqual(far.read(), utc.read(), "the ZIP in UTC and 14 hours east of it")


if __name__ == "__main__":
    unittest.main(verbosity=2)
