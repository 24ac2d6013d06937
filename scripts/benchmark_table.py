#!/usr/bin/env python3
"""Prints the figures of one run of scripts/benchmarks.sh as the tables of docs/performance.md.

    benchmark_table.py RUN_FOLDER COMMIT

RUN_FOLDER holds NAME.txt (a benchmark program's console output, whose ratio lines
benchmark_support/ratio_reporter.h prints) and NAME.json (its --benchmark_out) for each program the
script ran. A time is the median over the repetitions; a ratio is the median of per-repetition
ratios, with its lowest and highest value. A figure a program did not give prints as "-".
"""
import json
import os
import re
import sys

RATIO = re.compile(r"^(\S.*?)\s+(\S.*?) / (\S.*?)(, process CPU time)?: ([0-9.]+) "
                   r"\(median of \d+ repetitions, ([0-9.]+) to ([0-9.]+)\)")
ANSI = re.compile(r"\x1b\[[0-9;]*m")
COUNTER_RATIO = re.compile(r"^(\S.*?)\s+(\S.*?) / (\S.*?), (\w+): ([0-9.]+) \(")


def load(folder, name):
    """(medians by benchmark name: {'time', 'unit', counters...}, ratios, counter ratios)."""
    medians, ratios, counter_ratios = {}, {}, {}
    path = os.path.join(folder, name + ".json")
    if os.path.exists(path):
        with open(path) as f:
            for b in json.load(f).get("benchmarks", []):
                if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
                    continue
                key = b.get("run_name", b["name"])
                entry = {k: v for k, v in b.items() if isinstance(v, (int, float))}
                manual_or_wall = "real_time" in b["name"] or "manual_time" in b["name"]
                entry["time"] = b["real_time"] if manual_or_wall else b["cpu_time"]
                entry["unit"] = b.get("time_unit", "ns")
                if b.get("run_type") == "aggregate" or key not in medians:
                    medians[key] = entry
    path = os.path.join(folder, name + ".txt")
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                line = ANSI.sub("", line)
                m = RATIO.match(line)
                if m:
                    group, a, b, process, median, low, high = m.groups()
                    ratios[(group, a, b, bool(process))] = (float(median), float(low), float(high))
                    continue
                m = COUNTER_RATIO.match(line)
                if m:
                    group, a, b, counter, value = m.groups()
                    counter_ratios[(group, a, b, counter)] = float(value)
    return medians, ratios, counter_ratios


def find(medians, name):
    """The median entry of benchmark `name`, whatever iteration count and time type its name adds."""
    suffix = r"(/iterations:\d+)?(/(real|manual|process)_time)*"
    for key, entry in medians.items():
        if re.fullmatch(re.escape(name) + suffix, key):
            return entry
    return None


def number(value):
    """Three significant digits, without an exponent."""
    if value >= 100:
        return f"{value:.0f}"
    return f"{value:.3g}"


def time_of(medians, name, unit):
    entry = find(medians, name)
    if not entry:
        return "-"
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    value = entry["time"] * scale[entry["unit"]] / scale[unit]
    return f"{number(value)} {unit}"


def counter_of(medians, name, counter):
    entry = find(medians, name)
    if not entry or counter not in entry:
        return "-"
    return number(entry[counter])


def ratio_of(ratios, group, a, b, process=False):
    r = ratios.get((group, a, b, process))
    return f"{r[0]:.2f} ({r[1]:.2f} to {r[2]:.2f})" if r else "-"


def table(header, rows):
    print("| " + " | ".join(header) + " |")
    print("|" + " --- |" * len(header))
    for row in rows:
        print("| " + " | ".join(row) + " |")
    print()


def main():
    folder, commit = sys.argv[1], sys.argv[2]
    print(f"Commit {commit}; raw output in {folder}\n")

    medians, ratios, _ = load(folder, "halvane")
    print("## The effect against VectorisedEffect (ts_halvane_benchmark)\n")
    rows = []
    for block in (32, 64, 128, 441, 512, 1023, 1024, 4096):
        group = f"Halvane64X/{block}"
        rows.append([str(block), time_of(medians, group + "/effect", "us"),
                     time_of(medians, group + "/vectorised", "us"),
                     ratio_of(ratios, group, "effect", "vectorised"),
                     "1.5" if block in (512, 1024) else "2"])
    table(["host block", "effect", "vectorised", "effect / vectorised", "goal"], rows)
    rows = []
    for name, group in (("defaults", "Halvane64X/512"), ("every bank blending", "Halvane64XBlending/512")):
        rows.append([name, time_of(medians, group + "/effect", "us"), time_of(medians, group + "/vectorised", "us"),
                     ratio_of(ratios, group, "effect", "vectorised"), time_of(medians, group + "/floor", "us"),
                     ratio_of(ratios, group, "effect", "floor"), ratio_of(ratios, group, "scalar", "vectorised")])
    table(["setting, 512", "effect", "vectorised", "effect / vectorised", "floor", "effect / floor",
           "scalar / vectorised"], rows)
    rows = []
    for instances in (16, 64):
        group = f"Instances/{instances}"
        rows.append([str(instances), time_of(medians, group + "/effect", "us"),
                     time_of(medians, group + "/vectorised", "us"), ratio_of(ratios, group, "effect", "vectorised")])
    low, high = ratios.get(("Instances/16", "effect", "vectorised", False)), \
        ratios.get(("Instances/64", "effect", "vectorised", False))
    rows.append(["64 / 16", "", "", f"{high[0] / low[0]:.2f} (goal 1.2)" if low and high else "-"])
    print("## Many instances (ts_halvane_benchmark, 64-sample blocks, six threads, per instance)\n")
    table(["instances", "effect", "vectorised", "effect / vectorised"], rows)
    print("## Automation (ts_halvane_benchmark, 512-sample blocks)\n")
    table(["automated parameters", "ramps", "constant", "ramps / constant", "goal"],
          [[counter_of(medians, "Automation/ramps", "automated_parameters"),
            time_of(medians, "Automation/ramps", "us"), time_of(medians, "Automation/constant", "us"),
            ratio_of(ratios, "Automation", "ramps", "constant"), "3"]])

    medians, ratios, _ = load(folder, "load")
    print("## Loading and the first block (ts_halvane_load_benchmark)\n")
    table(["what", "median", "page faults", "goal"], [
        ["a further instance, eight alive (Load/further_instance)",
         time_of(medians, "Load/further_instance", "ms"), counter_of(medians, "Load/further_instance", "page_faults"),
         "15 ms"],
        ["the first instance, library included (Load/first_instance)",
         time_of(medians, "Load/first_instance", "ms"), counter_of(medians, "Load/first_instance", "page_faults"),
         "50 ms"],
        ["resident memory of a further instance, eight alive (Memory/further)",
         counter_of(medians, "Memory/further", "further_RSS_MB") + " MB", "", "2.5 MB"],
        ["heap of a further instance (Memory/further)", counter_of(medians, "Memory/further", "further_MB") + " MB",
         "", ""],
    ])
    rows = []
    for name in ("first_instance", "further_instance", "first_instance_ramps", "further_instance_ramps"):
        bench = "FreshThread/" + name
        rows.append([bench, time_of(medians, bench, "us"), counter_of(medians, bench, "block_share"),
                     ratio_of(ratios, "FreshThread", name, "steady"), counter_of(medians, bench, "page_faults"),
                     "0.25" if name.endswith("ramps") else ""])
    rows.append(["FreshThread/steady", time_of(medians, "FreshThread/steady", "us"), "", "", "", ""])
    table(["first process() on a fresh thread", "time", "of the block's 10.7 ms", "/ steady", "page faults", "goal"],
          rows)

    medians, ratios, counter_ratios = load(folder, "host")
    print("## ts_host against a plain program (ts_host_benchmark, separate processes)\n")
    rows = []
    for group in ("Tremolo", "TremoloNew", "Gain", "GainNew"):
        wall = counter_ratios.get((group, "ts_host", "plain", "wall_s"))
        user = counter_ratios.get((group, "ts_host", "plain", "user_s"))
        rows.append([group, time_of(medians, group + "/ts_host", "s"), time_of(medians, group + "/plain", "s"),
                     ratio_of(ratios, group, "ts_host", "plain"), f"{user:.2f}" if user else "-",
                     f"{wall:.2f}" if wall else "-",
                     counter_of(medians, group + "/ts_host", "peak_MB") + " MB",
                     counter_of(medians, group + "/plain", "peak_MB") + " MB"])
    table(["render", "ts_host CPU", "plain CPU", "CPU ts_host / plain (goal 1.2)", "user CPU ratio", "wall ratio",
           "ts_host peak (goal 16)", "plain peak"], rows)

    medians, ratios, _ = load(folder, "engine")
    print("## The engine on a 3,300-module patch (ts_engine_master_benchmark --benchmark_filter=RunPatch)\n")
    table(["engine", "engine / hand loop, engine passes", "engine / hand loop, one pass",
           "engine / engine, outputs copied"],
          [[time_of(medians, "RunPatch/engine", "us"), ratio_of(ratios, "RunPatch", "engine", "hand loop, engine passes"),
            ratio_of(ratios, "RunPatch", "engine", "hand loop, one pass"),
            ratio_of(ratios, "RunPatch", "engine", "engine, outputs copied")]])

    medians, _, _ = load(folder, "editor")
    if medians:
        print("## The editor (ts_editor_benchmark under xvfb-run)\n")
        table(["first paint", "full paint", "idle: share of one core"],
              [[time_of(medians, "Editor/first_paint", "ms"), time_of(medians, "Editor/full_paint", "ms"),
                counter_of(medians, "Editor/idle", "core_share")]])


if __name__ == "__main__":
    main()
