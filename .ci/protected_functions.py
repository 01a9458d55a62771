#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""protected_functions.py BUILD: every function of the tool's own objects in BUILD that needs a
stack canary has one, and every one that can call a checked (fortified) C library function
does.

hardening-check says yes when any one object of a program has a canary or a checked call, so a
tool with all but one object built without the flags passes it. Here each of the tool's
objects (the targets bmphead and bmphead_core, from BUILD/compile_commands.json) is compiled
once more with its own command and the flags added at the end, where they win: what that
reference object protects is what needs it. Each function with a canary (a call of
__stack_chk_fail) or a checked call (__*_chk) in the reference must have the same in the
built object. Exits 1 when one lacks it, 2 when the check cannot run.
"""

import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

FLAGS = ["-fstack-protector-strong", "-U_FORTIFY_SOURCE", "-D_FORTIFY_SOURCE=2"]
OBJECT_DIRS = ("/CMakeFiles/bmphead.dir/", "/CMakeFiles/bmphead_core.dir/")
FUNCTION = re.compile(r"^[0-9a-f]+ <(.+)>:$")
CANARY = re.compile(r"R_\w+\s+(__stack_chk_fail(?:_local)?)\b")
CHECKED = re.compile(r"R_\w+\s+(__\w+_chk)\b")


def protected(objdump, path):
    """{function: {"canary": bool, "checked": {names}}} for the functions of an object."""
    listing = subprocess.run([objdump, "-drC", "--no-show-raw-insn", path], check=True,
                             capture_output=True, text=True).stdout
    functions, current = {}, None
    for line in listing.splitlines():
        match = FUNCTION.match(line)
        if match:
            current = functions.setdefault(match.group(1), {"canary": False, "checked": set()})
            continue
        if current is None:
            continue
        if CANARY.search(line):
            current["canary"] = True
        else:
            checked = CHECKED.search(line)
            if checked:
                current["checked"].add(checked.group(1))
    return functions


def output_of(entry):
    """The compile command's words and the object it writes, as an absolute path."""
    words = shlex.split(entry["command"])
    return words, os.path.normpath(os.path.join(entry["directory"], words[words.index("-o") + 1]))


def reference(entry, scratch, index):
    """The entry's object compiled again with FLAGS last; the built object's path and its."""
    words, built = output_of(entry)
    again = os.path.join(scratch, f"{index}.o")
    words[words.index("-o") + 1] = again
    # No dependency file: the build's own is left as it is.
    words = [word for word in words if word not in ("-MD", "-MMD")]
    for flag in ("-MT", "-MF", "-MQ"):
        while flag in words:
            at = words.index(flag)
            del words[at:at + 2]
    subprocess.run(words + FLAGS, cwd=entry["directory"], check=True, capture_output=True)
    return built, again


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.split("\n\n")[0])
    build = os.path.abspath(sys.argv[1])
    objdump = os.environ.get("OBJDUMP", "objdump")
    try:
        with open(os.path.join(build, "compile_commands.json")) as commands:
            entries = [entry for entry in json.load(commands)
                       if any(part in output_of(entry)[1] for part in OBJECT_DIRS)]
    except (OSError, ValueError) as error:
        print(f"protected_functions.py: {error}", file=sys.stderr)
        return 2
    if not entries:
        print(f"protected_functions.py: no object of the tool in {build}", file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory() as scratch:
        try:
            with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as pool:
                pairs = list(pool.map(lambda item: reference(item[1], scratch, item[0]),
                                      enumerate(entries)))
            results = [(built, protected(objdump, built), protected(objdump, again))
                       for built, again in pairs]
        except (OSError, subprocess.CalledProcessError) as error:
            print(f"protected_functions.py: {error}", file=sys.stderr)
            return 2
    missing, canaries, checked = [], 0, 0
    for built, has, needs in results:
        name = os.path.relpath(built, build)
        for function, need in needs.items():
            got = has.get(function, {"canary": False, "checked": set()})
            if need["canary"]:
                canaries += 1
                if not got["canary"]:
                    missing.append(f"{name}: {function}: no stack canary")
            if need["checked"]:
                checked += 1
                for call in sorted(need["checked"] - got["checked"]):
                    missing.append(f"{name}: {function}: calls no {call}")
    if canaries == 0:
        print("protected_functions.py: no function of the tool needs a canary, even with "
              f"{FLAGS[0]}: the check sees nothing", file=sys.stderr)
        return 2
    for line in missing:
        print(f"protected_functions.py: {line}", file=sys.stderr)
    print(f"{len(results)} objects of the tool: {canaries} functions need a stack canary, "
          f"{checked} a checked call; " + ("all have them" if not missing else
                                          f"{len(missing)} lack one"))
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
