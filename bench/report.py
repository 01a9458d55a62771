#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The benchmark's table and its targets, from the measurements of bench/run.sh.

Reads a TSV of name, instructions and peak resident memory (KB), and hyperfine's JSON exports
for the wall times. Exits 1 when a target is missed.
"""
import argparse
import json
import sys

# (what, measured ratio, comparison, limit)
TARGETS = (
    ("median wall time, bmphead / baseline", "median", "baseline", "<=", 1.2),
    ("median wall time, file / bmphead", "median", "file", ">=", 3.0),
    ("peak memory, bmphead / baseline", "rss", "baseline", "<=", 1.5),
)


def load(tsv, exports):
    rows = {}
    with open(tsv, encoding="utf-8") as lines:
        for line in lines:
            name, instructions, rss = line.rstrip("\n").split("\t")
            rows[name] = {"instructions": int(instructions), "rss": int(rss)}
    for export in exports:
        with open(export, encoding="utf-8") as data:
            for result in json.load(data)["results"]:
                rows[result["command"]]["median"] = result["median"]
                rows[result["command"]]["runs"] = len(result["times"])
    return rows


def shown_ratio(mine, theirs):
    value = mine / theirs
    return f"{value:.3f}" if value >= 0.01 else f"{value:.1e}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--machine", default="")
    parser.add_argument("--environment", default="")
    parser.add_argument("tsv")
    parser.add_argument("exports", nargs="+")
    args = parser.parse_args()
    rows = load(args.tsv, args.exports)
    tool = rows["bmphead"]

    header = ("program", "median wall", "runs", "instructions", "peak RSS",
              "bmphead/it: wall", "instr", "RSS")
    table = [header]
    for name, row in rows.items():
        table.append((
            name,
            f"{row['median'] * 1000:.3f} ms",
            str(row["runs"]),
            f"{row['instructions']:,}",
            f"{row['rss']:,} KB",
            shown_ratio(tool["median"], row["median"]),
            shown_ratio(tool["instructions"], row["instructions"]),
            shown_ratio(tool["rss"], row["rss"]),
        ))
    widths = [max(len(line[i]) for line in table) for i in range(len(header))]
    for number, line in enumerate(table):
        cells = [line[0].ljust(widths[0])] + [cell.rjust(widths[i]) for i, cell in enumerate(line) if i]
        print("  ".join(cells).rstrip())
        if number == 0:
            print("  ".join("-" * width for width in widths))
    print()
    if args.machine:
        print(f"machine: {args.machine}")
    if args.environment:
        print(f"environment: {args.environment}")
    print()

    failed = 0
    for what, measure, other, comparison, limit in TARGETS:
        if other == "file":
            ratio = rows[other][measure] / tool[measure]
        else:
            ratio = tool[measure] / rows[other][measure]
        met = ratio <= limit if comparison == "<=" else ratio >= limit
        failed += not met
        print(f"{'PASS' if met else 'FAIL'}  {what} = {ratio:.3f} (target {comparison} {limit})")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
