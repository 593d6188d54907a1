#!/usr/bin/env python3
"""The output formats on the benchmark terrain: each one's median CPU time
against RAW's in the same run, interleaved, on one CPU (bounds: binary STL
and PLY at most RAW's, the text formats 1.5 times, --weld 2 times), the peak
memory of each, and with every CPU the wall and CPU times. bench/run.py
runs it; alone it times only the formats:

    bench/formats.py --trifacet build/trifacet --gen build/bench/trifacet_gen_dxf \\
                     --measure build/bench/trifacet_measure [--faces 400000] [--runs 7]
"""
import argparse
import os
import statistics
import sys
import tempfile

CASES = [
    ("raw", [], 1.0),
    ("stl", ["--format", "stl"], 1.0),
    ("ply", ["--format", "ply"], 1.0),
    ("stl-ascii", ["--format", "stl-ascii"], 1.5),
    ("obj", ["--format", "obj"], 1.5),
    ("ply-ascii", ["--format", "ply-ascii"], 1.5),
    ("off", ["--format", "off"], 1.5),
    ("obj --weld", ["--format", "obj", "--weld"], 2.0),
    ("ply --weld", ["--format", "ply", "--weld"], 2.0),
    ("ply-ascii --weld", ["--format", "ply-ascii", "--weld"], 2.0),
    ("off --weld", ["--format", "off", "--weld"], 2.0),
]


def formats(args, lf, tmp, run_measured, with_threads, label):
    """Times each format; returns whether every one kept its bound (on one
    CPU; with every CPU the times are only shown)."""
    out = os.path.join(tmp, "formats.out")
    cpu = {name: [] for name, _, _ in CASES}
    rss = {name: 0 for name, _, _ in CASES}
    wall = {name: [] for name, _, _ in CASES}
    env = with_threads(1) if label == "one CPU" else None
    for _ in range(args.runs):
        for name, options, _ in CASES:
            t, m, w = run_measured([args.trifacet] + options + [lf, out], remove=out, env=env)
            cpu[name].append(t)
            wall[name].append(w)
            rss[name] = max(rss[name], m)
    os.remove(out)
    raw = statistics.median(cpu["raw"])
    ok = True
    print(f"formats ({label}): median CPU against RAW's, {args.runs} runs each, interleaved")
    for name, _, bound in CASES:
        c = statistics.median(cpu[name])
        within = c / raw <= bound
        ok = ok and within
        mark = "" if label != "one CPU" else f"  (at most {bound:.1f}: {'yes' if within else 'NO'})"
        print(f"  {name:17s} CPU {c * 1000:7.1f} ms  {c / raw:5.2f} times RAW{mark}  wall "
              f"{statistics.median(wall[name]) * 1000:7.1f} ms  peak RSS {rss[name] / 1024:6.1f} MiB")
    return ok if label == "one CPU" else True


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--trifacet", required=True)
    ap.add_argument("--gen", required=True)
    ap.add_argument("--measure", required=True)
    ap.add_argument("--faces", type=int, default=400000)
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--cpu", type=int, default=None, help="the CPU for the one-CPU part (default: the last one allowed)")
    args = ap.parse_args()
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import run  # noqa: E402 - the launcher and its reports
    run.MEASURE = args.measure
    allowed = os.sched_getaffinity(0) if hasattr(os, "sched_getaffinity") else None
    with tempfile.TemporaryDirectory() as tmp:
        lf = os.path.join(tmp, "terrain.dxf")
        run.generate(args.gen, args.faces, lf)
        print(f"terrain: {args.faces} faces, {os.path.getsize(lf) / 1e6:.0f} MB")
        if allowed:
            cpu = args.cpu if args.cpu is not None else max(allowed)
            os.sched_setaffinity(0, {cpu})
            print(f"running on CPU {cpu}")
        ok = formats(args, lf, tmp, run.run_measured, run.with_threads, "one CPU")
        if allowed:
            os.sched_setaffinity(0, allowed)
        formats(args, lf, tmp, run.run_measured, run.with_threads, "every CPU")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
