#!/usr/bin/env python3
"""Runs the benchmarks of whole Twinfold runs and prints their figures and ratios.

    benchmarks/report.py BUILD_DIR [--quick] [--wine WINDOWS_BUILD_DIR] [--only SECTIONS]

BUILD_DIR is a native build with the targets run_benchmarks, level_bench,
standin_scale, transport_benchmark, vokstandin and Twinfold built;
WINDOWS_BUILD_DIR a Windows build with vokstandin.exe and com_bench_plugin.exe,
run under wine (the COM part is left out without it). --quick leaves out the
largest levels; --only runs the sections named (in-process, com, socket,
whole-run, growth, stand-in, separated by commas).

Prints Markdown tables. Every timed figure is the median of at least five
runs with its spread (the lowest and highest run); a ratio is taken from
runs made side by side (one after the other, alternating), run by run, and
its median and spread are shown. A target's verdict rests on a confidence
interval of the median taken from the sorted runs themselves (no shape of
their distribution assumed): it holds where the whole interval meets the
target, misses where none of it does, and is unsure where the interval
crosses it; the interval and its confidence are printed beside the verdict.
Instruction counts (callgrind, where valgrind is installed) do not depend on
the machine's load; the load average is printed with each section.
"""

import argparse
import json
import math
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = 5  # runs behind every timed figure


def tool(build, *path):
    return os.path.join(build, *path)


def google_benchmark(binary, pattern, *extra):
    out = subprocess.run(
        [binary, f"--benchmark_filter={pattern}", "--benchmark_format=json", *extra],
        check=True, capture_output=True, text=True).stdout
    return json.loads(out)["benchmarks"]


def load_average():
    one, five, _ = os.getloadavg()
    return f"{one:.1f} (1 min), {five:.1f} (5 min)"


def machine_line():
    used = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
    return (f"{os.uname().nodename}: {os.cpu_count()} cores, {used} of them open to these "
            f"runs; load average {load_average()}")


def spread(values, digits=1, scale=1.0):
    """median (lowest–highest)"""
    values = [v * scale for v in values]
    median = statistics.median(values)
    return f"{median:.{digits}f} ({min(values):.{digits}f}–{max(values):.{digits}f})"


CONFIDENCE = 0.95  # the least confidence of a verdict's interval, where the runs allow it


def median_interval_ranks(n, confidence=CONFIDENCE):
    """(lo, hi, coverage): the 1-based ranks, among n sorted runs, of the
    narrowest interval [x_lo, x_hi] that holds the median with at least
    `confidence`, and the confidence it has. The median lies below x_k
    exactly when fewer than k runs fall below it, which for runs drawn from
    any continuous distribution has the chance of k - 1 or fewer heads in n
    fair coin tosses; the interval from rank k to rank n + 1 - k misses the
    median on either side with that chance. Where even the lowest to the
    highest run falls short of `confidence` (5 runs and fewer: 93.75 % at 5),
    that is the interval, with its lower confidence."""
    if n < 1:
        raise ValueError("no runs")
    below = 0  # chance of fewer than k runs below the median, times 2^n
    best = (1, n, 1 - 2 / 2 ** n)
    for k in range(1, n // 2 + 1):
        below += math.comb(n, k - 1)
        coverage = 1 - 2 * below / 2 ** n
        if coverage < confidence:
            break
        best = (k, n + 1 - k, coverage)
    return best


def median_interval(values, confidence=CONFIDENCE):
    """(low, high, coverage): the confidence interval of the median of the runs."""
    ordered = sorted(values)
    lo, hi, coverage = median_interval_ranks(len(ordered), confidence)
    return ordered[lo - 1], ordered[hi - 1], coverage


def verdict(values, limit, higher_is_better=False):
    """holds where the median's whole confidence interval meets the limit,
    misses where none of it does, unsure where it crosses the limit; a
    single value (a count) is its own interval."""
    if not isinstance(values, (list, tuple)):
        values = [values]
    low, high, _ = median_interval(values)
    meets = [(v >= limit if higher_is_better else v <= limit) for v in (low, high)]
    if all(meets):
        return "holds"
    if not any(meets):
        return "misses"
    return "unsure (the interval crosses it)"


def target(values, limit, higher_is_better=False, digits=2):
    """"≤ 1.10: holds, 96 % interval 1.02–1.08" (no interval for a single value)."""
    sign = "≥" if higher_is_better else "≤"
    text = f"{sign} {limit:.{digits}f}: {verdict(values, limit, higher_is_better)}"
    if isinstance(values, (list, tuple)) and len(values) > 1:
        low, high, coverage = median_interval(values)
        text += f", {coverage * 100:.0f} % interval {low:.{digits + 1}f}–{high:.{digits + 1}f}"
    return text


def table(header, rows):
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    for row in rows:
        print("| " + " | ".join(str(cell) for cell in row) + " |")
    print()


def section_heading(title):
    print(f"## {title}\n")
    print(f"Load average at the start: {load_average()}.\n")


# In process: cold and warm, against the floor -------------------------------

def level_bench_runs(build, n, runs, floor=None, extra=(), beside=None):
    """[(host_calls, lookups, seconds, peak_kib)] of `runs` runs in one fresh process:
    the plug-in's, or the saved floor's; `beside`, a saved floor loaded but not run, so
    that the plug-in's runs start from the same memory as the floor's."""
    command = [tool(build, "benchmarks", "level_bench"), "run", str(n), "--runs", str(runs),
               *extra]
    if floor:
        command += ["--floor", floor]
    elif beside:
        command += ["--beside-floor", beside]
    out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    rows = [line.split() for line in out.splitlines() if line.strip()]
    return [(int(r[0]), int(r[1]), float(r[2]), int(r[3])) for r in rows]


def callgrind_counts(build, n, replay, run_floor, work):
    """Instructions of the first (cold) and second (warm) run in one process, of the
    floor saved in `replay` or of the plug-in beside it."""
    prefix = os.path.join(work, f"cg-{n}-{'floor' if run_floor else 'plugin'}")
    command = ["valgrind", "--tool=callgrind", "--collect-atstart=no",
               f"--callgrind-out-file={prefix}.%p", tool(build, "benchmarks", "level_bench"),
               "run", str(n), "--runs", "2", "--floor" if run_floor else "--beside-floor", replay]
    subprocess.run(command, check=True, capture_output=True)
    counts = {}
    for name in os.listdir(work):
        match = re.fullmatch(re.escape(os.path.basename(prefix)) + r"\.\d+\.(\d+)", name)
        if match:
            with open(os.path.join(work, name)) as f:
                totals = [line for line in f if line.startswith("totals:")]
            counts[int(match.group(1))] = int(totals[0].split()[1])
    return counts[1], counts[2]


def in_process(build, quick):
    section_heading("In process: the plug-in against the floor of its host calls, cold and warm")
    sizes = [100, 1000] if quick else [100, 1000, 10000]
    # A cold run, one a process, scatters with whatever else the machine
    # does at that moment (at N = 10,000 five pairs spread over 0.89-1.41),
    # and a run at N = 100 takes a few milliseconds, which a scheduling
    # hiccup can double: three times the pairs at every N, nine times at
    # N = 100 (a pair of processes takes 0.2 s there), and three times the
    # warm runs at N = 100.
    def pairs(n):
        return 9 * RUNS if n <= 100 else 3 * RUNS

    def warm_runs(n):
        return 3 * RUNS if n <= 100 else RUNS
    time_rows, instruction_rows = [], []
    with tempfile.TemporaryDirectory() as work:
        for n in sizes:
            replay = os.path.join(work, f"replay-{n}.bin")
            subprocess.run([tool(build, "benchmarks", "level_bench"), "replay", str(n), "--out",
                            replay], check=True)
            plugin_cold, floor_cold, plugin_warm, floor_warm = [], [], [], []
            cold_ratios, warm_ratios = [], []
            calls = lookups = 0
            for i in range(pairs(n)):
                # Side by side, the order alternating.
                order = [None, replay] if i % 2 == 0 else [replay, None]
                got = {}
                for floor in order:
                    got[floor] = level_bench_runs(build, n, 1 + warm_runs(n), floor,
                                                  beside=replay)
                plugin, floor = got[None], got[replay]
                calls, lookups = plugin[0][0], plugin[0][1]
                plugin_cold.append(plugin[0][2])
                floor_cold.append(floor[0][2])
                pw = statistics.median(r[2] for r in plugin[1:])
                fw = statistics.median(r[2] for r in floor[1:])
                plugin_warm.append(pw)
                floor_warm.append(fw)
                cold_ratios.append(plugin[0][2] / floor[0][2])
                warm_ratios.append(pw / fw)
            time_rows.append([f"{n:,}", f"{calls:,}", lookups,
                              spread(plugin_cold, scale=1e3), spread(floor_cold, scale=1e3),
                              spread(cold_ratios, 3), target(cold_ratios, 1.10),
                              spread(plugin_warm, scale=1e3), spread(floor_warm, scale=1e3),
                              spread(warm_ratios, 3), target(warm_ratios, 1.10)])
            if shutil.which("valgrind") and (n <= 1000 or not quick):
                p_cold, p_warm = callgrind_counts(build, n, replay, False, work)
                f_cold, f_warm = callgrind_counts(build, n, replay, True, work)
                instruction_rows.append([
                    f"{n:,}", f"{p_cold / calls:.0f}", f"{f_cold / calls:.0f}",
                    f"{p_cold / f_cold:.3f}", target(p_cold / f_cold, 1.10),
                    f"{p_warm / calls:.0f}", f"{f_warm / calls:.0f}",
                    f"{p_warm / f_warm:.3f}", target(p_warm / f_warm, 1.10),
                    f"{(p_warm - f_warm) / calls:.0f}"])
    print(f"By time: each figure over {pairs(1000)} pairs of fresh processes ({pairs(100)} at "
          f"N = 100), one running the plug-in and one the floor, side by side, each with the "
          f"saved floor loaded before its runs (the same memory taken in both). Cold is a "
          f"process's first run, warm the median of its next {warm_runs(1000)} "
          f"({warm_runs(100)} at N = 100). Milliseconds.\n")
    table(["N", "host calls", "look-ups", "plug-in cold ms", "floor cold ms", "cold ratio",
           "target", "plug-in warm ms", "floor warm ms", "warm ratio", "target"], time_rows)
    if instruction_rows:
        print("By instructions (callgrind; the same from run to run, whatever the load): "
              "instructions per host call, of the first run in a process and of the second.\n")
        table(["N", "plug-in cold", "floor cold", "cold ratio", "target", "plug-in warm",
               "floor warm", "warm ratio", "target", "plug-in's own per call"],
              instruction_rows)
    else:
        print("(valgrind is not installed: no instruction counts.)\n")


# Identity floor of the look-ups ----------------------------------------------

def lookup_floors(trace):
    """The look-ups that sharing ids by object identity cannot go below, and
    those of sharing them by declared type: one per member on each reference
    (each object a call gives is a new reference until the next one of its
    label), and one per member of each kind of object."""
    members_of = {"App": set()}
    identity = 0
    typed = set()
    references = 1
    for entry in trace:
        label = entry["object"]
        members = members_of.setdefault(label, set())
        if entry["member"] not in members:
            members.add(entry["member"])
            identity += 1
        typed.add((label.split("[")[0], entry["member"]))
        result = entry.get("result")
        if isinstance(result, dict) and result.get("vt") == "DISPATCH":
            members_of[result["value"]] = set()
            references += 1
    return identity, len(typed), references


# Over the local socket ------------------------------------------------------

def over_socket(build, quick):
    section_heading("Over the local socket: ids kept against naive late binding (sectors only)")
    sizes = "100" if quick else "100|500"
    runs = google_benchmark(tool(build, "benchmarks", "run_benchmarks"),
                            f"BM_SocketAgainstNaive/N:({sizes})/",
                            f"--benchmark_repetitions={RUNS}")
    by_level = {}
    for b in runs:
        if b.get("run_type") != "iteration":
            continue
        parts = dict(p.split(":") for p in b["name"].split("/")[1:3])
        by_level.setdefault((int(parts["N"]), parts["types"] == "1"), []).append(b)
    rows = []
    for (n, types), reps in sorted(by_level.items(), key=lambda kv: (not kv[0][1], kv[0][0])):
        # The same calls in every repetition: the floor of the look-ups from one run's counts.
        first = reps[0]
        limit = 1.10 if types else 1.45
        trips = first["trips_per_call"]
        rows.append([n, "declared" if types else "none", f'{int(first["host_calls"]):,}',
                     f'{int(first["lookups"]):,}', f'{int(first["round_trips"]):,}',
                     f"{trips:.3f}", f'{first["naive_trips_per_call"]:.3f}',
                     spread([b["us_per_sector"] for b in reps], 0),
                     spread([b["naive_us_per_sector"] for b in reps], 0),
                     spread([b["naive_over_kept"] for b in reps], 2),
                     target(trips, limit), target([b["naive_over_kept"] for b in reps], 1.25,
                                                   True)])
    table(["sectors", "types", "host calls", "look-ups", "round trips", "trips / call",
           "naive trips / call", "µs / sector", "naive µs / sector", "naive / kept",
           "target trips / call", "target naive / kept"], rows)
    print(f"Each row {RUNS} repetitions, each a run with ids kept and one with naive late "
          "binding side by side; the counts are the same in every repetition.\n")


def socket_round_trip_us(build):
    runs = google_benchmark(tool(build, "tests", "transport", "transport_benchmark"),
                            "BM_CallOverSocket$", "--benchmark_min_time=0.2")
    unit = {"ns": 1e-3, "us": 1.0, "ms": 1e3}[runs[0]["time_unit"]]
    return runs[0]["real_time"] * unit


def whole_run(build, quick):
    n = 100 if quick else 1000
    section_heading(f"A whole `vokstandin run` at N = {n} against its round trips")
    rows = []
    trip_times = []
    with tempfile.TemporaryDirectory() as work:
        scenario = os.path.join(work, "level.json")
        subprocess.run([tool(build, "benchmarks", "level_bench"), "write", str(n), "--out",
                        scenario], check=True)
        for types in (True, False):
            ratios, seconds_list = [], []
            for _ in range(RUNS):
                # The round trip measured right before the run it is set against.
                trip_us = socket_round_trip_us(build)
                trip_times.append(trip_us)
                result = os.path.join(work, "result.json")
                command = [tool(build, "standin", "cli", "vokstandin"), "run", scenario,
                           "--plugin", tool(build, "plugin", "Twinfold"), "--out", result]
                if not types:
                    command.append("--no-types")
                start = time.monotonic()
                subprocess.run(command, check=True, stderr=subprocess.DEVNULL)
                seconds = time.monotonic() - start
                with open(result) as f:
                    data = json.load(f)
                calls, lookups = len(data["trace"]), data["lookups"]
                trips = calls + lookups + 1  # and the connection
                seconds_list.append(seconds)
                ratios.append(seconds / (trips * trip_us / 1e6))
            identity, typed, _ = lookup_floors(data["trace"])
            rows.append(["declared" if types else "none", f"{calls:,}", f"{lookups:,}",
                         f"{typed:,}" if types else f"{identity:,}", f"{trips:,}",
                         spread(seconds_list, 2), spread(ratios, 2), target(ratios, 1.3)])
    print(f"One round trip (transport benchmark BM_CallOverSocket, measured before each run): "
          f"{spread(trip_times, 1)} µs.\n")
    table(["types", "host calls", "look-ups", "look-up floor", "round trips", "run s",
           "run / (trips × round trip)", "target"], rows)
    print("The look-up floor, counted from the run's trace, is one look-up per member of each "
          "kind of object where types are declared, and one per member on each reference where "
          "they are not, every object a call gives taken as a new reference; a plug-in that "
          "still holds an object when a call gives it again shares its ids and may go below.\n")


# Growth --------------------------------------------------------------------

def growth(build, quick):
    section_heading("Growth in process: time and peak memory against N, V, S and P")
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
            runs = []
            for _ in range(RUNS):  # each in a fresh process: cold runs
                runs += level_bench_runs(build, shape["N"], 1, extra=[
                    "-V", str(shape["V"]), "-S", str(shape["S"]), "-P", str(shape["P"])])
            calls, kib = runs[0][0], max(r[3] for r in runs)
            seconds = [r[2] for r in runs]
            median = statistics.median(seconds)
            if first is None:
                first = (calls, median)
            growth_ratio = (median / first[1]) / (calls / first[0])
            rows.append([name, shape["N"], shape["V"], shape["S"], shape["P"], f"{calls:,}",
                         spread(seconds, 3), spread([s / calls for s in seconds], 2, 1e6),
                         f"{growth_ratio:.2f}", f"{kib / 1024:.0f}",
                         f"{kib * 1024 / calls:.0f}"])
    table(["varied", "N", "V", "S", "P", "host calls", "s", "µs / call",
           "time growth / call growth", "peak MiB", "peak bytes / call"], rows)
    print(f"Each point {RUNS} runs, each the first in a fresh process. A time growth near 1.00 "
          "(of the medians) is linear in the host calls; the host calls are linear in N, in V "
          "and in S × P.\n")


# The stand-in host on big levels -------------------------------------------

def standin_scale(build, scenario, result):
    out = subprocess.run([tool(build, "benchmarks", "standin_scale"), scenario, result],
                         check=True, capture_output=True, text=True).stdout
    figures = {}
    for line in out.splitlines():
        match = re.match(r"(load|run|write result)\s+([\d.]+) s \(processor ([\d.]+) s\)", line)
        if match:
            figures[match.group(1)] = float(match.group(3))
        match = re.match(r"of it the system's\s+load ([\d.]+) s, run ([\d.]+) s, "
                         r"write result ([\d.]+) s", line)
        if match:
            figures["system write"] = float(match.group(3))
        match = re.match(r"host calls\s+(\d+)", line)
        if match:
            figures["calls"] = int(match.group(1))
    return figures


def stand_in(build, quick):
    section_heading("The stand-in host on big levels: result writing and `render`")
    sizes = [1000, 3000] if quick else [1000, 10000, 30000]
    rows = []
    with tempfile.TemporaryDirectory() as work:
        for n in sizes:
            scenario = os.path.join(work, f"level-{n}.json")
            subprocess.run([tool(build, "benchmarks", "level_bench"), "write", str(n), "--out",
                            scenario], check=True)
            shares, writes, systems, own_shares, renders = [], [], [], [], []
            labels = 0
            result = None
            for run in range(RUNS):
                # Each run writes its result as a new file, as a user's run does; the file
                # of the run before is removed first, so that no run pays in its writing
                # for the kernel dropping the pages of another.
                if result:
                    os.remove(result)
                result = os.path.join(work, f"level-{n}.result-{run}.json")
                f = standin_scale(build, scenario, result)
                total = f["load"] + f["run"] + f["write result"]
                shares.append(f["write result"] / total)
                writes.append(f["write result"])
                systems.append(f["system write"])
                own = f["write result"] - f["system write"]
                own_shares.append(own / (total - f["system write"]))
                calls = f["calls"]
            svg = os.path.join(work, "level.svg")
            for _ in range(RUNS):
                start = time.monotonic()
                subprocess.run([tool(build, "standin", "cli", "vokstandin"), "render", result,
                                "--svg", svg], check=True, stderr=subprocess.DEVNULL)
                renders.append(time.monotonic() - start)
            with open(svg) as f:
                labels = f.read().count("<text")
            rows.append([f"{n:,}", f"{calls:,}", spread(writes, 2), spread(systems, 2),
                         spread(shares, 0, 100), f"≤ 25: {verdict(shares, 0.25)}",
                         spread(own_shares, 0, 100), f"{labels:,}", spread(renders, 2),
                         spread([r / max(labels, 1) for r in renders], 1, 1e6),
                         spread([r / calls for r in renders], 2, 1e6)])
    table(["N", "host calls", "result writing s", "of it the system's s", "share of the run %",
           "target", "share, the system's writing left out %", "labels drawn", "render s",
           "render µs / label", "render µs / host call"], rows)
    print("The share is the processor time of writing the result file against that of the "
          "whole in-process run (loading the scenario, the plug-in's run, writing the result), "
          f"each of {RUNS} runs in a fresh process that writes its result as a new file (the "
          "file of the run before removed before the run starts, outside what is measured). "
          "The system's part of writing is the kernel taking the pages of the new file; left "
          "out of both sides, the share is that of the "
          "stand-in's own making of the text. `render` draws the result file; linear in the "
          "labels is a flat µs / label.\n")


# Through COM under wine ----------------------------------------------------

def wine_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


# The types of the COM runs, and their names in the tables.
COM_TYPES = {"library": "type library", True: "declared", False: "none"}
# Rounds of each configuration: the runs without types, whose naive / kept
# lies nearest its target, get more, so that their median's interval is
# narrow enough to decide (25 runs: the 8th to the 18th, 95.7 %; 15, the
# 4th to the 12th, left the mixed level's 1.36 against 1.25 undecided).
COM_ROUNDS = {"library": RUNS, True: RUNS, False: 25}


# com_bench_plugin.exe's line: the run's seconds, its requests and the
# seconds waited on each kind, the host objects it let go of, the seconds
# taken to get "VOK.App".
COM_FIGURES = ["seconds", "invokes", "lookups", "type_requests", "type_attributes",
               "invoke_seconds", "lookup_seconds", "type_seconds", "releases",
               "release_seconds", "connect_seconds"]


def com_run(build, windows, work, env, scenario, types, naive):
    """The figures of one run of com_bench_plugin.exe under a fresh
    vokstandin.exe, by the names of COM_FIGURES; its trace in work/result.json."""
    result = os.path.join(work, "result.json")
    command = ["timeout", "900", "wine", tool(windows, "standin", "cli", "vokstandin.exe"),
               "run", wine_path(scenario), "--plugin",
               wine_path(tool(windows, "benchmarks", "com", "com_bench_plugin.exe")),
               "--out", wine_path(result)]
    command += ["--dispatch", "system" if types == "library" else "own"]
    if types is False:
        command.append("--no-types")
    run_env = dict(env, TWINFOLD_BENCH_NAIVE="1" if naive else "0",
                   TWINFOLD_BENCH_OUT=wine_path(os.path.join(work, "bench.txt")))
    subprocess.run(command, check=True, env=run_env, stderr=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL)
    with open(os.path.join(work, "bench.txt")) as f:
        return dict(zip(COM_FIGURES, (float(v) if "." in v or "e" in v else int(v)
                                      for v in f.read().split())))


def requests(run):
    return run["invokes"] + run["lookups"] + run["type_requests"]


def round_trips(run):
    return requests(run) + run["releases"]


def unwaited(run):
    """Seconds of the run not spent waiting on the host."""
    return run["seconds"] - sum(run[f"{kind}_seconds"] for kind in
                                ("invoke", "lookup", "type", "release", "connect"))


def com_rounds(types, quick):
    return 1 if quick else COM_ROUNDS[types]


def com_under_wine(build, windows, quick):
    levels = [("sample", None)] + [(f"{n} sectors", n) for n in ([3] if quick else [10])] + \
        [(f"{n} mixed", -n) for n in ([6] if quick else [30])]
    section_heading("Through COM between two wine processes")
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    rows, request_rows, wait_rows = [], [], []
    with tempfile.TemporaryDirectory() as work:
        prefix = os.path.join(work, "prefix")
        subprocess.run([os.path.join(repo, "scripts", "wine-prefix.sh"), prefix], check=True)
        env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all",
                   WINEDLLOVERRIDES="winedbg.exe=d;mscoree,mshtml=")
        for name, size in levels:
            scenario = os.path.join(work, "level.json")
            if size is None:
                shutil.copy(os.path.join(repo, "examples", "sample_level.json"), scenario)
            else:
                command = [tool(build, "benchmarks", "level_bench"), "write", str(abs(size)),
                           "--out", scenario]
                if size > 0:
                    command.append("--sectors-only")
                subprocess.run(command, check=True)
            # The types: the type library's, served through the system's
            # dispatch; the stand-in's own description of each kind (True) and
            # none (False), through its own dispatch.
            got = {(types, naive): [] for types in COM_TYPES for naive in (False, True)}
            traces = {}
            # A first run, not counted: the level's files and the programs
            # read into memory, and the wineserver running, for every
            # configuration alike.
            com_run(build, windows, work, env, scenario, False, False)
            for i in range(max(com_rounds(types, quick) for types in COM_TYPES)):
                # Neither side always first: the order of the types turns
                # from round to round, and kept and naive swap places.
                order = [t for t in COM_TYPES if i < com_rounds(t, quick)]
                order = order[i % len(order):] + order[:i % len(order)]
                for types in order:
                    for naive in ((False, True) if i % 2 == 0 else (True, False)):
                        got[(types, naive)].append(
                            com_run(build, windows, work, env, scenario, types, naive))
                        if not naive:
                            with open(os.path.join(work, "result.json")) as f:
                                traces[types] = json.load(f)["trace"]
            for types in COM_TYPES:
                kept, naive = got[(types, False)], got[(types, True)]
                last = kept[-1]
                invokes, lookups = last["invokes"], last["lookups"]
                type_requests, attributes = last["type_requests"], last["type_attributes"]
                identity, typed, references = lookup_floors(traces[types])
                kinds = len({e["object"].split("[")[0] for e in traces[types]})
                floor = typed if types else identity
                speedups = [n["seconds"] / k["seconds"] for k, n in zip(kept, naive)]
                rows.append([name, COM_TYPES[types], f"{invokes:,}", len(kept),
                             f"{requests(last) / invokes:.3f}",
                             f"{requests(naive[-1]) / invokes:.3f}", f"{last['releases']:,}",
                             spread([k["seconds"] for k in kept], 0, 1e3),
                             spread([n["seconds"] for n in naive], 0, 1e3),
                             spread([k["seconds"] / round_trips(k) for k in kept], 2, 1e3),
                             spread([n["seconds"] / round_trips(n) for n in naive], 2, 1e3),
                             spread([k["connect_seconds"] for k in kept], 0, 1e3),
                             spread([unwaited(k) for k in kept], 0, 1e3),
                             f"{round_trips(naive[-1]) / round_trips(last):.2f}",
                             spread(speedups, 2), target(speedups, 1.25, True)])
                if types:
                    infos = type_requests - attributes
                    goal = (f"look-ups ≤ {typed}: {verdict(lookups, typed)}; GetTypeInfo "
                            f"{infos} ≤ {references}: {verdict(infos, references)}; GetTypeAttr "
                            f"{attributes} ≤ {kinds} kinds: {verdict(attributes, kinds)}")
                else:
                    goal = (f"look-ups ≤ {identity}: {verdict(lookups, identity)}; "
                            f"type requests ≤ 1: {verdict(type_requests, 1)}")
                request_rows.append([name, COM_TYPES[types], f"{invokes:,}",
                                     f"{lookups:,}", f"{floor:,}", f"{type_requests:,}",
                                     f"{references:,}", goal])
                per_kind = {kind: [k[f"{kind}_seconds"] / k[count] for k in kept if k[count]]
                            for kind, count in [("invoke", "invokes"), ("lookup", "lookups"),
                                                ("type", "type_requests"),
                                                ("release", "releases")]}
                naive_per_kind = {kind: [n[f"{kind}_seconds"] / n[count] for n in naive]
                                  for kind, count in [("invoke", "invokes"),
                                                      ("lookup", "lookups")]}
                wait_rows.append([name, COM_TYPES[types],
                                  spread(per_kind["invoke"], 2, 1e3),
                                  spread(naive_per_kind["invoke"], 2, 1e3),
                                  spread(per_kind["lookup"], 2, 1e3) if per_kind["lookup"] else "",
                                  spread(naive_per_kind["lookup"], 2, 1e3),
                                  spread(per_kind["type"], 2, 1e3) if per_kind["type"] else "",
                                  spread(per_kind["release"], 2, 1e3)])
        subprocess.run(["wineserver", "-k"], env=env, check=False)
    table(["level", "types", "host calls", "rounds", "requests / call", "naive requests / call",
           "releases", "run ms", "naive run ms", "ms / round trip", "naive ms / round trip",
           "getting \"VOK.App\" ms", "not waiting ms", "naive trips / trips", "naive / kept",
           "target naive / kept"], rows)
    print("Milliseconds waited on one request of each kind, with ids kept and (naive) with "
          "naive late binding:\n")
    table(["level", "types", "Invoke", "naive Invoke", "GetIDsOfNames", "naive GetIDsOfNames",
           "type request", "release"], wait_rows)
    table(["level", "types", "host calls", "look-ups", "look-up floor", "type requests",
           "new references", "goal"], request_rows)
    print("Requests counted are the plug-in's (Invoke, GetIDsOfNames, GetTypeInfo, GetTypeAttr: "
          "the type requests are the last two, GetTypeAttr once for each type not seen before). "
          "Releases are the host objects the plug-in lets go of during its run, the same number "
          "with ids kept and naive; each is a round trip too. A run's time is the plug-in's "
          "whole run, from asking for \"VOK.App\" to its end; its message box, which waits "
          "for a person (here for vokstandin to find and close it), is shown after it, and "
          "the application object's release is not timed either. A round trip is a request or "
          "a release; ms / round trip is the run's time over them, and naive trips / trips "
          "what naive / kept would be if only the round trips took time, all alike. Getting "
          "\"VOK.App\" and \"not waiting\" (the run's time less that waited on requests, "
          "releases and getting \"VOK.App\": the plug-in's own work and what COM does within "
          "the process) are the same on both sides and lower the ratio. The look-up floor, from "
          "the run's trace: one per member of each kind of object where types are declared, one "
          "per member on each reference where they are not. Each round runs every configuration "
          "once, each with ids kept and with naive late binding side by side, the order of the "
          "types turning and kept and naive swapping places from round to round, after one run "
          "of each level that is not counted"
          + ("" if quick else f"; {COM_ROUNDS[True]} rounds, {COM_ROUNDS[False]} of the runs "
             "without types") + ". Types \"type library\": the host served through the "
          "system's dispatch, its types those of vokstandin.exe's type library; \"declared\" and "
          "\"none\": through the stand-in's own dispatch, with its own description of each kind "
          "or none.\n")


SECTIONS = ["in-process", "com", "socket", "whole-run", "growth", "stand-in"]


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
    print(f"# Twinfold benchmarks ({time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())})\n")
    print(machine_line() + "\n")
    sections = [("in-process", in_process), ("com", com_under_wine if windows else None),
                ("socket", over_socket), ("whole-run", whole_run), ("growth", growth),
                ("stand-in", stand_in)]
    for name, section in sections:
        if section and (only is None or name in only):
            if name == "com":
                section(build, windows, quick)
            else:
                section(build, quick)
    print(f"Load average at the end: {load_average()}.")


if __name__ == "__main__":
    main(sys.argv)
