#!/usr/bin/env python3
"""Times a peer CSV parser on a file's bytes already in memory, the way
bench_tool_csv times ours: one first parse, then repeated parses, each on a monotonic
clock around the parse alone (bytes to rows, decoding included). Prints one JSON line
like bench_tool_csv.

    peer_csv.py FILE REPEATS csv|pandas
"""
import io
import json
import sys
import time


def peak_kb():
    # VmHWM: this process's own peak (ru_maxrss would include the parent's, inherited across exec).
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def resident_kb():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * 4


def main():
    path, repeats, engine = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    if engine == "csv":
        import csv

        def parse(data):
            return list(csv.reader(io.StringIO(data.decode("utf-8"), newline="")))
    elif engine == "pandas":
        import pandas as pd

        def parse(data):
            # Text columns, as the reader gives them: no type guessing, no NA mapping.
            return pd.read_csv(io.BytesIO(data), engine="c", header=None, dtype=str,
                               keep_default_na=False, na_filter=False, skip_blank_lines=True)
    else:
        raise SystemExit("unknown engine " + engine)
    base = resident_kb()
    with open(path, "rb") as f:
        data = f.read()
    times = []
    rows = 0
    for _ in range(1 + repeats):
        t0 = time.perf_counter()
        parsed = parse(data)
        times.append(time.perf_counter() - t0)
        rows = len(parsed)
        del parsed
    peak = peak_kb()
    print(json.dumps({"first": times[0], "times": times[1:], "rows": rows, "bytes": len(data),
                      "base_kb": base, "peak_kb": peak}))


if __name__ == "__main__":
    main()
