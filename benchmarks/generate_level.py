#!/usr/bin/env python3
"""Writes a generated scenario of the stand-in host, for measuring how it grows.

    benchmarks/generate_level.py N > level.json             # N objects, all multi-selected
    benchmarks/generate_level.py N --sectors > level.json   # N sectors, all multi-selected

N objects are one third each sectors (boxes of 8 vertices and 6 surfaces of
4 vertices), things with a "frame" value and lights, laid out on a grid. The
current surface is the west wall of sector 0, so that every object has a
mirror image across x = 0.
"""

import argparse
import json
import sys

# The six faces of a box as corner numbers (bit 0: high x, bit 1: high y,
# bit 2: high z), counter-clockwise seen from outside.
FACES = [[0, 2, 3, 1], [4, 5, 7, 6], [0, 4, 6, 2], [1, 3, 7, 5], [0, 1, 5, 4], [2, 6, 7, 3]]


def sector(i):
    x, y = 4 * (i % 100), 4 * (i // 100)
    corners = [[x + 4 * (c & 1), y + 4 * ((c >> 1) & 1), 3 * ((c >> 2) & 1)] for c in range(8)]
    return {
        "ambient": 0.25,
        "color_map": "dflt.cmp",
        "volume": {"vt": "R4", "value": 0.75},
        "vertices": corners,
        "surfaces": [
            {
                "material": "wall.mat",
                "vertices": [
                    {"vertex": v, "uv": [k & 1, k >> 1], "light": 1.5, "rgb": [1, 0.75, 0.5]}
                    for k, v in enumerate(face)
                ],
            }
            for face in FACES
        ],
    }


def thing(i):
    x, y = 2 + 4 * (i % 100), 2 + 4 * (i // 100)
    return {
        "template": "walkplayer",
        "position": [x, y, 0],
        "orient": [0, 90, 0],
        "values": [["frame", f"({x}/{y}/0:0/90/0)"]],
    }


def light(i):
    x, y = 2 + 4 * (i % 100), 2 + 4 * (i // 100)
    return {"position": [x, y, 2.5], "intensity": [1.5, 4], "rgb": [1, 0.9, 0.8], "range": 6.0}


def positive(text):
    if not text.isdigit() or int(text) < 1:
        raise argparse.ArgumentTypeError(f"a whole number from 1 up, not '{text}'")
    return int(text)


def main(argv):
    parser = argparse.ArgumentParser(
        prog="benchmarks/generate_level.py", description=__doc__.split("\n\n")[0],
        epilog="The level is written to standard output.")
    # Optional to the parser, so that an unknown option is named before a
    # missing N.
    parser.add_argument("N", type=positive, nargs="?", help="the number of objects")
    parser.add_argument("--sectors", action="store_true", help="sectors only")
    args = parser.parse_args(argv[1:])
    if args.N is None:
        parser.error("N is required")
    n = args.N
    counts = [n, 0, 0] if args.sectors else [n - 2 * (n // 3), n // 3, n // 3]
    counts[0] = max(counts[0], 1)  # the plane's sector
    scenario = {
        "host": {
            "version": {"vt": "CY", "value": 0.85},
            "map_mode": 1,
            "current": {"sector": 0, "surface": 2, "thing": 0, "light": 0},
            "multi_selected": {
                "sectors": list(range(counts[0])),
                "things": list(range(counts[1])),
                "lights": list(range(counts[2])),
            },
        },
        "level": {
            "sectors": [sector(i) for i in range(counts[0])],
            "things": [thing(i) for i in range(counts[1])],
            "lights": [light(i) for i in range(counts[2])],
        },
    }
    json.dump(scenario, sys.stdout)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main(sys.argv)
