#!/usr/bin/env python3
"""Runs our code beside its peers and prints one table: ours, the peer, the ratio.

Both sides of a row are timed the same way: either both in a process that times only
the work on data already in memory (bench_tool_csv beside bench/peer_csv.py), or both
as whole processes on the same input and output files (bench_tool_unlzma beside xz),
timed here around the process. Repetitions are interleaved (ours, peer, ours, peer...)
and each side's min and median are reported. Rows without a peer compare with their
target.

    bench/side_by_side.py [--build build/release] [--smoke] [--only TEXT] [--reps N]
                          [--sizes 4,64,256] [--data DIR] [--json FILE]

--smoke runs every row once on small data (CI runs it so that the benchmarks cannot rot;
its figures mean nothing). Exits non-zero when a row could not run.

Adding a row: write a function that takes the run's Context and returns a list of Row,
and register it with @table("group"); rows print in registration order. Helpers:
interleave() for alternating repetitions, run_process() to run a program and read its
output, measure_process() to time a whole process with its peak memory, gbench() to run a Google Benchmark program and read its JSON, Context.data()
for cached generated input files.
"""
from __future__ import annotations

import argparse
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import time
from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable

ROOT = Path(__file__).resolve().parent.parent
MiB = 1 << 20


def _peer_python() -> str:
    """The interpreter for Python peers: the system's (where Debian's pandas lives) when
    it has pandas, else the one running this script."""
    for py in ("/usr/bin/python3", sys.executable):
        if py and Path(py).exists() and subprocess.run([py, "-c", "import pandas"], capture_output=True).returncode == 0:
            return py
    return sys.executable


PEER_PY = _peer_python()


# ---------------------------------------------------------------- rows and the table

@dataclass
class Row:
    item: str                    # what is compared, e.g. "CSV quoted 64 MiB, first parse"
    unit: str                    # unit of the samples, e.g. "MB/s"
    ours: list[float]
    peer: list[float] | None = None
    peer_name: str = ""
    higher_is_better: bool = True
    # Target: a function of (ours median, peer median or None) -> met, and its text.
    target: str = ""
    check: Callable[[float, float | None], bool] | None = None
    note: str = ""

    def ours_min(self):  # the best sample, whichever way is better
        return max(self.ours) if self.higher_is_better else min(self.ours)

    def ours_med(self):
        return statistics.median(self.ours)

    def peer_min(self):
        if not self.peer:
            return None
        return max(self.peer) if self.higher_is_better else min(self.peer)

    def peer_med(self):
        return statistics.median(self.peer) if self.peer else None

    def ratio(self):
        """Ours over the peer, medians; above 1 means ours is ahead whichever way is better."""
        p = self.peer_med()
        if not p or not self.ours_med():
            return None
        return self.ours_med() / p if self.higher_is_better else p / self.ours_med()

    def met(self):
        if not self.check:
            return None
        return bool(self.check(self.ours_med(), self.peer_med()))


TABLE: list[tuple[str, Callable[["Context"], list[Row]]]] = []


def table(group: str):
    """Registers a function (Context) -> list[Row] under a group name (--only matches it)."""
    def deco(fn):
        TABLE.append((group, fn))
        return fn
    return deco


@dataclass
class Context:
    build: Path
    data_dir: Path
    smoke: bool
    reps: int
    sizes_mib: list[int]
    failures: list[str] = field(default_factory=list)

    def tool(self, name: str) -> str:
        p = self.build / "bench" / name
        if not p.exists():
            raise RuntimeError(f"{p} is missing: build it first")
        return str(p)

    def data(self, name: str, make: Callable[[Path], None]) -> Path:
        """A generated input file, made once and kept in the data folder."""
        p = self.data_dir / name
        if not p.exists():
            tmp = p.with_suffix(p.suffix + ".part")
            make(tmp)
            tmp.rename(p)
        return p


def interleave(reps: int, *runs: Callable[[], float]) -> list[list[float]]:
    """Runs each callable once per repetition, alternating; one sample list per callable."""
    out = [[] for _ in runs]
    for _ in range(reps):
        for i, run in enumerate(runs):
            out[i].append(run())
    return out


def run_process(cmd: list[str], stdout=None) -> tuple[float, int, str]:
    """Runs a program: (seconds, peak resident KB, stdout text when not redirected). The
    peak includes this script's own (see measure_process)."""
    out = open(stdout, "wb") if stdout else subprocess.PIPE
    try:
        t0 = time.perf_counter()
        p = subprocess.Popen(cmd, stdout=out, stderr=subprocess.PIPE)
        text = p.stdout.read().decode() if p.stdout else ""
        err = p.stderr.read().decode()
        _, status, ru = os.wait4(p.pid, 0)
        secs = time.perf_counter() - t0
    finally:
        if stdout:
            out.close()
    p.returncode = os.waitstatus_to_exitcode(status)
    if p.returncode != 0:
        raise RuntimeError(f"{' '.join(cmd)} failed ({p.returncode}): {err.strip()[:400]}")
    return secs, ru.ru_maxrss, text


def measure_process(ctx: "Context", cmd: list[str], stdout: str | os.PathLike = os.devnull) -> tuple[float, int, float]:
    """Times a whole process through bench_tool_measure: (wall seconds, peak resident KB,
    CPU seconds). Started from this script directly, a program's peak would include this
    script's own (Linux carries it across exec); the small measuring program leaves only
    its own few hundred KB, the same for every program."""
    _, _, text = run_process([ctx.tool("bench_tool_measure"), "-o", str(stdout)] + cmd)
    r = json.loads(text)
    return r["wall"], r["peak_kb"], r["cpu"]


def gbench(ctx: Context, name: str, flt: str, extra: list[str] | None = None) -> list[dict]:
    """Runs a Google Benchmark program with a filter; its benchmarks' JSON records."""
    cmd = [ctx.tool(name), f"--benchmark_filter={flt}", "--benchmark_format=json"] + (extra or [])
    if ctx.smoke:
        cmd.append("--benchmark_min_time=0.01")
    _, _, text = run_process(cmd)
    return json.loads(text)["benchmarks"]


def fmt(v: float | None) -> str:
    if v is None:
        return "-"
    a = abs(v)
    if a >= 100:
        return f"{v:.0f}"
    if a >= 10:
        return f"{v:.1f}"
    if a >= 0.1:
        return f"{v:.2f}"
    return f"{v:.3g}"


def print_table(rows: list[Row]):
    head = ["item", "unit", "ours best", "ours med", "peer", "peer best", "peer med", "ratio", "target", "met"]
    body = []
    for r in rows:
        met = r.met()
        body.append([r.item + (f" [{r.note}]" if r.note else ""), r.unit, fmt(r.ours_min()), fmt(r.ours_med()),
                     r.peer_name or "-", fmt(r.peer_min()), fmt(r.peer_med()), fmt(r.ratio()),
                     r.target or "-", "-" if met is None else ("yes" if met else "NO")])
    widths = [max(len(str(x)) for x in col) for col in zip(head, *body)]
    line = lambda cells: "  ".join(str(c).ljust(w) if i < 2 or i == 4 or i >= 8 else str(c).rjust(w)
                                   for i, (c, w) in enumerate(zip(cells, widths)))
    print(line(head))
    print("  ".join("-" * w for w in widths))
    for b in body:
        print(line(b))
    print("ratio: ours over the peer (medians), above 1 = ours ahead; best: the best sample")


# ---------------------------------------------------------------- 1. main-thread queue

@table("queue")
def queue_rows(ctx: Context) -> list[Row]:
    tasks = 1_000_000 if ctx.smoke else 100_000_000
    rows = []
    recs = [gbench(ctx, "bench_core_queue", f"BM_MainThreadQueueSustained/{tasks}/")[0]
            for _ in range(1 if ctx.smoke else max(1, ctx.reps // 2))]
    rows.append(Row(f"Main-thread queue, 4 producers, {tasks:.0e} tasks: mean", "M tasks/s",
                    [r["mean_Mps"] for r in recs], target=">= 5", check=lambda o, p: o >= 5))
    rows.append(Row(f"Main-thread queue, 4 producers, {tasks:.0e} tasks: slowest tenth", "M tasks/s",
                    [r["min_tenth_Mps"] for r in recs], target=">= 5", check=lambda o, p: o >= 5))
    rows.append(Row("Main-thread queue: allocations per task, 2nd half", "allocs", [r["allocs_per_task_2nd_half"] for r in recs],
                    higher_is_better=False, target="< 0.01", check=lambda o, p: o < 0.01))
    return rows


# ---------------------------------------------------------------- 2. message dispatch

@table("dispatch")
def dispatch_rows(ctx: Context) -> list[Row]:
    rows = []
    recs = gbench(ctx, "bench_lite_msg", "BM_MsgAddRemoveListener/", ["--benchmark_repetitions=1" if ctx.smoke else "--benchmark_repetitions=5"])
    by = {}
    for r in recs:
        if r.get("run_type") == "aggregate":
            continue
        n = int(r["name"].split("/")[1])
        by.setdefault(n, []).append(r["real_time"] / 1000.0 if r["time_unit"] == "ns" else r["real_time"])
    for n, samples in sorted(by.items()):
        ok = (lambda o, p: o <= 0.5) if n >= 10000 else None
        rows.append(Row(f"Listener add + remove among {n} listeners", "us", samples, higher_is_better=False,
                        target="<= 0.5" if n >= 10000 else "", check=ok))
    return rows


# ---------------------------------------------------------------- 3. CSV

def _csv_shape(shape: str, seed: int, size: int, path: Path):
    """Writes `size` bytes (cut at a line end) of one data shape. A 16 MiB block of unique
    lines is made and repeated for larger sizes."""
    rnd = random.Random(seed)
    words = ["merge", "dragon", "egg", "golden", "chest", "quest", "level", "garden", "magic", "coin",
             "舞台", "宝箱", "état", "café", "naïve", "straße", "ring", "shield", "potion", "island"]

    def text(n):
        return " ".join(rnd.choice(words) for _ in range(n))

    lines = []
    block = min(size, 16 * MiB)
    total = 0
    while total < block:
        if shape == "quoted":
            cells = [str(rnd.randrange(100000)), f'"{text(2)}, {rnd.choice(words)}"',
                     '"' + text(rnd.randrange(3, 12)).replace("egg", 'egg ""big""') + '"',
                     str(rnd.randrange(10)), str(rnd.randrange(100)), str(rnd.randrange(10000)),
                     f"{rnd.random() * 100:.3f}", f"{rnd.random():.4f}", f'"{rnd.choice(words)},{rnd.choice(words)}"',
                     f"i{rnd.randrange(20000):05d}", f"icon_{rnd.randrange(500)}.png",
                     '"' + text(rnd.randrange(1, 5)) + ("\nsecond line" if rnd.random() < 0.05 else "") + '"']
        elif shape == "unquoted":
            cells = [str(rnd.randrange(100000)), rnd.choice(words), f"{rnd.choice(words)}_{rnd.randrange(1000)}",
                     str(rnd.randrange(100)), f"i{rnd.randrange(20000):05d}", rnd.choice(words), str(rnd.randrange(10**6)),
                     f"icon_{rnd.randrange(500)}.png"]
        elif shape == "long":
            cells = [str(rnd.randrange(100000)), text(rnd.randrange(40, 600)),
                     '"' + text(rnd.randrange(40, 300)) + ', ""quoted"" part"', text(rnd.randrange(5, 50))]
        elif shape == "numeric":
            cells = [str(rnd.randrange(-10**6, 10**6)) if i % 2 else f"{rnd.uniform(-1000, 1000):.6g}" for i in range(10)]
        elif shape == "text":
            cells = [text(rnd.randrange(3, 20)) for _ in range(5)]
        else:
            raise ValueError(shape)
        line = ",".join(cells) + "\n"
        lines.append(line)
        total += len(line.encode())
    data = "".join(lines).encode()
    with open(path, "wb") as f:
        written = 0
        while written + len(data) <= size:
            f.write(data)
            written += len(data)
        rest = data[: size - written]
        cut = rest.rfind(b"\n")
        f.write(rest[: cut + 1] if cut >= 0 else b"")


CSV_SHAPES = [("quoted", 1), ("quoted", 7), ("unquoted", 3), ("long", 4), ("numeric", 5), ("text", 6)]


@table("csv")
def csv_rows(ctx: Context) -> list[Row]:
    rows = []
    if subprocess.run([PEER_PY, "-c", "import pandas"], capture_output=True).returncode == 0:
        peers = ["pandas", "csv"]
    else:
        peers = ["csv"]
        ctx.failures.append("pandas is not installed (python3-pandas): CSV rows without it")
    sizes = [1] if ctx.smoke else ctx.sizes_mib
    repeats = "1" if ctx.smoke else "2"
    for size in sizes:
        for shape, seed in CSV_SHAPES:
            path = ctx.data(f"csv_{shape}_s{seed}_{size}M.csv", lambda p: _csv_shape(shape, seed, size * MiB, p))
            nbytes = path.stat().st_size

            def ours():
                return json.loads(run_process([ctx.tool("bench_tool_csv"), str(path), repeats])[2])

            def peer(engine):
                return lambda: json.loads(run_process([PEER_PY, str(ROOT / "bench/peer_csv.py"), str(path),
                                                       repeats, engine])[2])

            runs = interleave(1 if ctx.smoke else ctx.reps, ours, *[peer(e) for e in peers])
            if len({r["rows"] for rs in runs for r in rs}) != 1:
                ctx.failures.append(f"CSV {shape} {size} MiB: row counts differ: {[[r['rows'] for r in rs] for rs in runs]}")
            mbps = lambda t: nbytes / t / 1e6
            first = [[mbps(r["first"]) for r in rs] for rs in runs]
            rep = [[mbps(statistics.median(r["times"])) for r in rs] for rs in runs]
            mem = [[(r["peak_kb"] - r["base_kb"]) * 1024 / nbytes for r in rs] for rs in runs]
            name = f"CSV {shape} seed {seed}, {size} MiB"
            fast = lambda o, p: o >= 300 and (p is None or o > p)
            label = lambda e: "pandas C" if e == "pandas" else "Python csv"
            # From 8 MiB on, a second thread of ours faults the table's pages in ahead of the
            # reader (the peers read on one thread); the rows say so.
            note = "ours: 2 threads" if size >= 8 else ""
            # The first parse (fresh memory), repeated parses and the peak, each beside every peer.
            for what, samples, kw in ((", first parse", first, dict(unit="MB/s", target=">= 300, > peer", check=fast, note=note)),
                                      (", repeated", rep, dict(unit="MB/s", target=">= 300, > peer", check=fast, note=note)),
                                      (", peak memory / input", mem, dict(unit="x", higher_is_better=False, target="<= 3",
                                                                          check=lambda o, p: o <= 3))):
                for i, e in enumerate(peers):
                    rows.append(Row(name + what, ours=samples[0], peer=samples[1 + i], peer_name=label(e), **kw))
    return rows


# ---------------------------------------------------------------- 4. LZMA

def _lzma_plain(shape: str, size: int, path: Path):
    """`size` bytes of one shape, made afresh throughout (no block repeated, so that the
    stream is not one long match): log-like text, 16-bit samples in short runs, random
    bytes (all literals), or short random runs between words (mixed)."""
    rnd = random.Random(11)
    words = ["merge", "dragon", "egg", "golden", "chest", "quest", "level", "garden", "player=", "gold="]
    with open(path, "wb") as f:
        left = size
        while left > 0:
            if shape == "text":
                piece = "".join(f"2024-{rnd.randrange(1, 13):02d}-{rnd.randrange(1, 29):02d} {rnd.choice(words)} "
                                f"{rnd.choice(words)} id={rnd.randrange(100000)}\n" for _ in range(20000)).encode()
            elif shape == "numeric":
                piece = b"".join(rnd.randrange(1 << 16).to_bytes(2, "little") * rnd.randrange(1, 4) for _ in range(100000))
            elif shape == "random":
                piece = rnd.randbytes(MiB)
            else:
                piece = b"".join(rnd.randbytes(rnd.randrange(1, 48)) + " ".join(rnd.choice(words) for _ in range(rnd.randrange(1, 12))).encode()
                                 for _ in range(5000))
            f.write(piece[:left])
            left -= len(piece[:left])


LZMA_SHAPES = ["text", "numeric", "mixed", "random"]


@table("lzma")
def lzma_rows(ctx: Context) -> list[Row]:
    rows = []
    sizes = [1] if ctx.smoke else [8, 64, 256]
    out_ours = ctx.data_dir / "lzma_out_ours.bin"
    out_xz = ctx.data_dir / "lzma_out_xz.bin"
    for size in sizes:
        for shape in LZMA_SHAPES if size < 256 else ["text"]:
            plain = ctx.data(f"lzma_{shape}_{size}M.bin", lambda p: _lzma_plain(shape, size * MiB, p))
            packed = ctx.data(f"lzma_{shape}_{size}M.lzma",
                              lambda p: subprocess.run(["xz", "--format=lzma", "-6", "-c", str(plain)], stdout=open(p, "wb"), check=True))
            # For text, xz runs a second time in the same rotation: xz beside itself shows how
            # far medians of one and the same program stray on this machine.
            runs = [lambda: measure_process(ctx, [ctx.tool("bench_tool_unlzma"), str(packed), str(out_ours)]),
                    lambda: measure_process(ctx, ["xz", "--format=lzma", "-dc", str(packed)], stdout=out_xz)]
            if shape == "text":
                runs.append(runs[1])
            res = interleave(1 if ctx.smoke else max(ctx.reps, 5), *runs)
            same = (out_ours.read_bytes() == plain.read_bytes()) if size <= 64 else \
                (out_ours.stat().st_size == plain.stat().st_size)
            if not same:
                ctx.failures.append(f"LZMA {shape} {size} MiB: our output differs from the input")
            name = f"LZMA decode {shape}, {size} MiB, file to file"
            parity = lambda o, p: p / o >= 0.98
            rows.append(Row(name + ", wall", "s", [r[0] for r in res[0]], [r[0] for r in res[1]], "xz -d",
                            higher_is_better=False, target="ratio >= 0.98", check=parity))
            rows.append(Row(name + ", CPU", "s", [r[2] for r in res[0]], [r[2] for r in res[1]], "xz -d",
                            higher_is_better=False, target="ratio >= 0.98", check=parity))
            if shape == "text":
                rows.append(Row(f"LZMA decode text, {size} MiB, xz beside xz (noise), wall", "s", [r[0] for r in res[2]],
                                [r[0] for r in res[1]], "xz -d", higher_is_better=False,
                                note="one program twice"))
            rows.append(Row(name + ", peak RSS", "MB", [r[1] / 1024 for r in res[0]], [r[1] / 1024 for r in res[1]], "xz -d",
                            higher_is_better=False, target="<= base + 32", check=lambda o, p: o <= 32 + _base_mb(ctx)))
    for p in (out_ours, out_xz):
        p.unlink(missing_ok=True)
    return rows


_BASE = {}


def _base_mb(ctx: Context) -> float:
    """Peak resident size of our decoding program on an empty stream: its base."""
    if "lzma" not in _BASE:
        empty = ctx.data("lzma_empty.lzma", lambda p: subprocess.run(["xz", "--format=lzma", "-c", "/dev/null"],
                                                                     stdout=open(p, "wb"), check=True))
        _, kb, _ = measure_process(ctx, [ctx.tool("bench_tool_unlzma"), str(empty), os.devnull])
        _BASE["lzma"] = kb / 1024
    return _BASE["lzma"]


# ---------------------------------------------------------------- main

def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default=str(ROOT / "build/release"))
    ap.add_argument("--data", default=None, help="folder for generated inputs (default: BUILD/bench-data)")
    ap.add_argument("--smoke", action="store_true")
    ap.add_argument("--only", default="", help="run only the groups (or row texts) containing this text")
    ap.add_argument("--reps", type=int, default=5)
    ap.add_argument("--sizes", default="4,64,256", help="CSV sizes in MiB")
    ap.add_argument("--json", default=None, help="also write the rows to this file")
    a = ap.parse_args()
    build = Path(a.build)
    if a.smoke:
        os.environ["VANTOR_BENCH_SMOKE"] = "1"  # the benchmark programs' own smoke mode (bench/BenchSmoke.h)
    data_dir = Path(a.data) if a.data else build / ("bench-data-smoke" if a.smoke else "bench-data")
    data_dir.mkdir(parents=True, exist_ok=True)
    ctx = Context(build, data_dir, a.smoke, a.reps, [int(s) for s in a.sizes.split(",") if s])
    rows: list[Row] = []
    for group, fn in TABLE:
        if a.only and a.only not in group:
            continue
        print(f"side_by_side: {group} ...", file=sys.stderr, flush=True)
        try:
            rows += fn(ctx)
        except Exception as e:  # one group failing still prints the others
            ctx.failures.append(f"{group}: {e}")
    print_table(rows)
    if a.json:
        Path(a.json).write_text(json.dumps([dict(item=r.item, unit=r.unit, ours=r.ours, peer=r.peer, peer_name=r.peer_name,
                                                 ratio=r.ratio(), target=r.target, met=r.met()) for r in rows], indent=1))
    for f in ctx.failures:
        print("side_by_side: " + f, file=sys.stderr)
    if a.smoke:
        shutil.rmtree(data_dir, ignore_errors=True)
    return 1 if any("pandas is not installed" not in f for f in ctx.failures) else 0


if __name__ == "__main__":
    sys.exit(main())
