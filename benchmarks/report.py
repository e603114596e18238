#!/usr/bin/env python3
"""Runs the benchmarks of whole Twinfold runs and prints their figures and ratios.

    benchmarks/report.py BUILD_DIR [--quick] [--wine WINDOWS_BUILD_DIR] [--only SECTIONS]

BUILD_DIR is a native build with the targets run_benchmarks, level_bench,
transport_benchmark, vokstandin and Twinfold built; WINDOWS_BUILD_DIR a
Windows build with vokstandin.exe and com_bench_plugin.exe, run under wine
(the COM part is left out without it). --quick leaves out the largest levels;
--only runs the sections named (com, in-process, socket, whole-run, growth,
separated by commas). Prints Markdown tables: each ratio is measured side by side in
one run, and each target is shown beside what was measured.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import time


def tool(build, *path):
    return os.path.join(build, *path)


def google_benchmark(binary, pattern):
    out = subprocess.run(
        [binary, f"--benchmark_filter={pattern}", "--benchmark_format=json"],
        check=True, capture_output=True, text=True).stdout
    return json.loads(out)["benchmarks"]


def verdict(value, limit, higher_is_better=False):
    holds = value >= limit if higher_is_better else value <= limit
    return "holds" if holds else "misses"


def table(header, rows):
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    for row in rows:
        print("| " + " | ".join(str(cell) for cell in row) + " |")
    print()


def in_process(build, quick):
    print("## In process: the plug-in against the floor of its host calls\n")
    sizes = "100|1000" if quick else "100|1000|10000"
    rows = []
    for b in google_benchmark(tool(build, "benchmarks", "run_benchmarks"),
                              f"BM_InProcessAgainstFloor/N:({sizes})/"):
        ratio = b["plugin_over_floor"]
        rows.append([b["name"].split("/")[1], int(b["host_calls"]), int(b["lookups"]),
                     f'{b["plugin_ms"]:.1f}', f'{b["floor_ms"]:.1f}', f"{ratio:.3f}",
                     f"≤ 1.10: {verdict(ratio, 1.10)}"])
    table(["level", "host calls", "look-ups", "plug-in ms", "floor ms", "plug-in / floor",
           "target"], rows)


def over_socket(build, quick):
    print("## Over the local socket: ids kept against naive late binding (sectors only)\n")
    sizes = "100" if quick else "100|1000"
    rows = []
    for b in google_benchmark(tool(build, "benchmarks", "run_benchmarks"),
                              f"BM_SocketAgainstNaive/N:({sizes})/"):
        parts = dict(p.split(":") for p in b["name"].split("/")[1:3])
        types = parts["types"] == "1"
        limit = 1.10 if types else 1.45
        trips = b["trips_per_call"]
        rows.append([parts["N"], "declared" if types else "none", int(b["host_calls"]),
                     int(b["lookups"]), int(b["round_trips"]), f"{trips:.3f}",
                     f'{b["naive_trips_per_call"]:.3f}', f'{b["us_per_sector"]:.0f}',
                     f'{b["naive_us_per_sector"]:.0f}', f'{b["naive_over_kept"]:.2f}',
                     f"≤ {limit:.2f}: {verdict(trips, limit)}"])
    table(["sectors", "types", "host calls", "look-ups", "round trips", "trips / call",
           "naive trips / call", "µs / sector", "naive µs / sector", "naive / kept",
           "target trips / call"], rows)


def socket_round_trip_us(build):
    runs = google_benchmark(tool(build, "tests", "transport", "transport_benchmark"),
                            "BM_CallOverSocket$")
    return runs[0]["real_time"] / 1000.0 if runs[0]["time_unit"] == "ns" else runs[0]["real_time"]


def whole_run(build, quick):
    n = 100 if quick else 1000
    print(f"## A whole `vokstandin run` at N = {n} against its round trips\n")
    trip_us = socket_round_trip_us(build)
    rows = []
    with tempfile.TemporaryDirectory() as work:
        scenario = os.path.join(work, "level.json")
        subprocess.run([tool(build, "benchmarks", "level_bench"), "write", str(n), "--out",
                        scenario], check=True)
        for types in (True, False):
            result = os.path.join(work, "result.json")
            command = [tool(build, "standin", "cli", "vokstandin"), "run", scenario, "--plugin",
                       tool(build, "plugin", "Twinfold"), "--out", result]
            if not types:
                command.append("--no-types")
            start = time.monotonic()
            subprocess.run(command, check=True, stderr=subprocess.DEVNULL)
            seconds = time.monotonic() - start
            with open(result) as f:
                data = json.load(f)
            calls, lookups = len(data["trace"]), data["lookups"]
            trips = calls + lookups + 1  # and the connection
            floor = trips * trip_us / 1e6
            ratio = seconds / floor
            rows.append(["declared" if types else "none", calls, lookups, trips,
                         f"{seconds:.2f}", f"{floor:.2f}", f"{ratio:.2f}",
                         f"≤ 1.3: {verdict(ratio, 1.3)}"])
    print(f"One round trip (transport benchmark BM_CallOverSocket): {trip_us:.1f} µs.\n")
    table(["types", "host calls", "look-ups", "round trips", "run s", "trips × round trip s",
           "ratio", "target"], rows)


def growth(build, quick):
    print("## Growth in process: time and peak memory against N, V, S and P\n")
    base = {"N": 1000, "V": 8, "S": 6, "P": 4}
    series = [("N", [1000, 2000, 4000] + ([] if quick else [10000])),
              ("V", [8, 16, 32]), ("S", [6, 12, 24]), ("P", [4, 8, 16])]
    rows = []
    for name, values in series:
        first = None
        for value in values:
            shape = dict(base, **{name: value})
            if shape["P"] > shape["V"]:
                shape["V"] = shape["P"]
            # The fastest of a few runs, each in a fresh process.
            runs = []
            for _ in range(1 if quick else 3):
                out = subprocess.run(
                    [tool(build, "benchmarks", "level_bench"), "run", str(shape["N"]), "-V",
                     str(shape["V"]), "-S", str(shape["S"]), "-P", str(shape["P"])],
                    check=True, capture_output=True, text=True).stdout.split()
                runs.append((float(out[2]), int(out[0]), int(out[3])))
            seconds, calls, kib = min(runs)
            per_call_us = 1e6 * seconds / calls
            if first is None:
                first = (value, calls, seconds)
            # Linear: time grows as the host calls do.
            growth_ratio = (seconds / first[2]) / (calls / first[1])
            rows.append([name, shape["N"], shape["V"], shape["S"], shape["P"], calls,
                         f"{seconds:.3f}", f"{per_call_us:.2f}", f"{growth_ratio:.2f}",
                         f"{kib / 1024:.0f}", f"{kib * 1024 / calls:.0f}"])
    table(["varied", "N", "V", "S", "P", "host calls", "s", "µs / call",
           "time growth / call growth", "peak MiB", "peak bytes / call"], rows)
    print("A time growth near 1.00 is linear in the host calls; the host calls are linear in "
          "N, in V and in S × P.\n")


def wine_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def com_under_wine(build, windows, quick):
    sectors = 3 if quick else 10
    print(f"## Through COM between two wine processes ({sectors} sectors)\n")
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with tempfile.TemporaryDirectory() as work:
        prefix = os.path.join(work, "prefix")
        subprocess.run([os.path.join(repo, "scripts", "wine-prefix.sh"), prefix], check=True)
        env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all",
                   WINEDLLOVERRIDES="winedbg.exe=d;mscoree,mshtml=")
        scenario = os.path.join(work, "level.json")
        subprocess.run([tool(build, "benchmarks", "level_bench"), "write", str(sectors),
                        "--sectors-only", "--out", scenario], check=True)
        # The types: the type library's, through the system's dispatch; the
        # stand-in's own description of each kind, and none, through its own.
        kinds = ("library", "declared", "none")
        configurations = [(types, naive) for types in kinds for naive in (False, True)]
        totals = {c: [0.0, 0, 0, 0, 0] for c in configurations}  # s, invokes, lookups, types, runs
        for _ in range(1 if quick else 3):
            for types, naive in configurations:
                command = ["timeout", "900", "wine", tool(windows, "standin", "cli", "vokstandin.exe"),
                           "run", wine_path(scenario), "--plugin",
                           wine_path(tool(windows, "benchmarks", "com", "com_bench_plugin.exe")),
                           "--out", wine_path(os.path.join(work, "result.json"))]
                command += ["--dispatch", "system" if types == "library" else "own"]
                if types == "none":
                    command.append("--no-types")
                run_env = dict(env, TWINFOLD_BENCH_NAIVE="1" if naive else "0",
                               TWINFOLD_BENCH_OUT=wine_path(os.path.join(work, "bench.txt")))
                subprocess.run(command, check=True, env=run_env, stderr=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL)
                with open(os.path.join(work, "bench.txt")) as f:
                    seconds, invokes, lookups, type_requests = f.read().split()
                total = totals[(types, naive)]
                total[0] += float(seconds)
                total[1] = int(invokes)
                total[2] = int(lookups)
                total[3] = int(type_requests)
                total[4] += 1
        subprocess.run(["wineserver", "-k"], env=env, check=False)
    rows = []
    for types in kinds:
        kept, naive = totals[(types, False)], totals[(types, True)]
        kept_s, naive_s = kept[0] / kept[4], naive[0] / naive[4]
        trips = (kept[1] + kept[2] + kept[3]) / kept[1]
        naive_trips = (naive[1] + naive[2] + naive[3]) / naive[1]
        limit = 1.45 if types == "none" else 1.30
        speedup = naive_s / kept_s
        label = {"library": "type library (system's dispatch)",
                 "declared": "own description (own dispatch)", "none": "none (own dispatch)"}
        rows.append([label[types], kept[1], kept[2], kept[3], f"{trips:.3f}",
                     f"{naive_trips:.3f}", f"{1e3 * kept_s / sectors:.0f}",
                     f"{1e3 * naive_s / sectors:.0f}", f"{speedup:.2f}",
                     f"≤ {limit:.2f}: {verdict(trips, limit)}",
                     f"≥ 1.25: {verdict(speedup, 1.25, higher_is_better=True)}"])
    table(["types", "host calls", "look-ups", "type requests", "trips / call",
           "naive trips / call", "ms / sector", "naive ms / sector", "naive / kept",
           "target trips / call", "target naive / kept"], rows)
    print("Round trips counted are the plug-in's requests (Invoke, GetIDsOfNames, GetTypeInfo, "
          "GetTypeAttr); releases of objects, the same in every column, are not counted.\n")


SECTIONS = ["com", "in-process", "socket", "whole-run", "growth"]


def sections_list(text):
    names = text.split(",")
    unknown = [name for name in names if name not in SECTIONS]
    if unknown:
        raise argparse.ArgumentTypeError(
            f"unknown section {', '.join(unknown)} (the sections are {', '.join(SECTIONS)})")
    return names


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        prog="benchmarks/report.py", description=__doc__.split("\n\n", 2)[2].strip(),
        formatter_class=argparse.RawDescriptionHelpFormatter)
    # Optional to the parser, so that an unknown option is named before a
    # missing folder.
    parser.add_argument("build", metavar="BUILD_DIR", nargs="?", help="a native build")
    parser.add_argument("--quick", action="store_true", help="leave out the largest levels")
    parser.add_argument("--wine", metavar="WINDOWS_BUILD_DIR", help="a Windows build")
    parser.add_argument("--only", metavar="SECTIONS", type=sections_list,
                        help="the sections to run, separated by commas: " + ", ".join(SECTIONS))
    args = parser.parse_args(argv[1:])
    if args.build is None:
        parser.error("BUILD_DIR is required")
    if not os.path.isdir(args.build):
        parser.error(f"no build folder '{args.build}'")
    if args.wine is not None and not os.path.isdir(args.wine):
        parser.error(f"no Windows build folder '{args.wine}'")
    return args


def main(argv):
    args = parse_arguments(argv)
    build, quick, windows, only = args.build, args.quick, args.wine, args.only
    print(f"# Twinfold benchmarks ({os.uname().nodename}, {os.cpu_count()} cores, "
          f"{time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())})\n")
    sections = [("com", com_under_wine if windows else None), ("in-process", in_process),
                ("socket", over_socket), ("whole-run", whole_run), ("growth", growth)]
    for name, section in sections:
        if section and (only is None or name in only):
            if name == "com":
                section(build, windows, quick)
            else:
                section(build, quick)


if __name__ == "__main__":
    main(sys.argv)
