#!/usr/bin/env python3
"""Runs the soil hydraulics benchmark and prints the time per call of each
lookup, of the closed form it replaces, and the speed-up (required: >= 5).
Each figure is the fastest of five repetitions, so that other work on a
shared machine does not enter it.

usage: soil_hydraulics_figures.py <path of soil_hydraulics_bench>"""
import json
import subprocess
import sys

program = sys.argv[1] if len(sys.argv) > 1 else "build/release/bench/soil_hydraulics_bench"
output = subprocess.run([program, "--benchmark_format=json", "--benchmark_min_time=0.2",
                         "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=false"],
                        check=True, capture_output=True, text=True).stdout
runs = {}
for b in json.loads(output)["benchmarks"]:
    if b.get("run_type") != "iteration":
        continue
    name = b["run_name"]
    runs[name] = min(runs.get(name, float("inf")), 1e9 / b["items_per_second"])
ok = True
for function in ("GetTheta", "GetSuction", "GetKRel"):
    lookup = runs[function + "_Lookup"]
    closed = runs[function + "_ClosedForm"]
    ratio = closed / lookup
    ok = ok and ratio >= 5.0
    print(f"{function:10s} lookup {lookup:6.2f} ns  closed form {closed:6.2f} ns  speed-up {ratio:5.1f}x")
print("all lookups at least 5x faster" if ok else "a lookup is less than 5x faster")
sys.exit(0 if ok else 1)
