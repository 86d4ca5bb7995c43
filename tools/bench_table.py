#!/usr/bin/env python3
"""Prints a Google Benchmark JSON report as one plain-text table."""
import json
import sys

UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
SKIP = {"name", "run_name", "run_type", "repetitions", "repetition_index", "threads", "iterations",
        "real_time", "cpu_time", "time_unit", "family_index", "per_family_instance_index", "label",
        "aggregate_name", "aggregate_unit", "error_occurred", "error_message"}


def readable_time(seconds):
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("us", 1e-6)):
        if seconds >= scale:
            return f"{seconds / scale:.3g} {unit}"
    return f"{seconds / 1e-9:.3g} ns"


def main(path):
    report = json.load(open(path))
    ctx = report.get("context", {})
    rows = [("benchmark", "label", "cpu time", "figures")]
    for b in report["benchmarks"]:
        if b.get("run_type") == "aggregate":
            continue
        cpu = b["cpu_time"] * UNITS.get(b.get("time_unit", "ns"), 1e-9)
        # Inverted rate counters ("ns_per_...") arrive in seconds.
        figures = ", ".join(f"{k} {v * 1e9 if k.startswith('ns_per') else v:.4g}" for k, v in b.items()
                            if k not in SKIP and isinstance(v, (int, float)))
        rows.append((b["name"], b.get("label", ""), readable_time(cpu), figures))
    widths = [max(len(r[i]) for r in rows) for i in range(4)]
    print(f"{ctx.get('host_name', '')}: {ctx.get('num_cpus', '?')} cores at {ctx.get('mhz_per_cpu', '?')} MHz, "
          f"{ctx.get('library_build_type', '')} Google Benchmark library, Release build")
    for i, r in enumerate(rows):
        print("  ".join(c.ljust(widths[j]) for j, c in enumerate(r)).rstrip())
        if i == 0:
            print("  ".join("-" * w for w in widths))


if __name__ == "__main__":
    main(sys.argv[1])
