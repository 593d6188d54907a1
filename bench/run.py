#!/usr/bin/env python3
"""Throughput and memory benchmark of trifacet.

Generates a terrain DXF, then runs trifacet, the straightforward baseline and
`wc -l` on it several times each, interleaved, and prints the median CPU time
(user + system) of each, their ratios, trifacet's throughput, its peak
resident memory for two inputs ten times apart, and whether its output is
byte-identical to the baseline's for LF and CR LF input.

    cmake --build build --target bench
    bench/run.py --trifacet build/trifacet --baseline build/bench/trifacet_baseline \
                 --gen build/bench/trifacet_gen_dxf --measure build/bench/trifacet_measure \
                 [--faces 400000] [--runs 7] [--pipe-gib 4.5] [--cpu N] [--other OLD_TRIFACET]
                 [--callgrind]

--other runs a second trifacet (an older build, say) interleaved with the
rest and compares the two; --callgrind counts trifacet's instructions on a
40,000-face terrain, which unlike times is the same on a busy machine.
"""
import argparse
import filecmp
import re
import shutil
import os
import statistics
import subprocess
import sys
import tempfile


MEASURE = None  # the launcher that reports CPU time and peak RSS


def run_measured(argv, stdin_fd=None, remove=None):
    """Runs argv with standard output to /dev/null; returns (CPU seconds, peak
    RSS in KiB)."""
    if remove and os.path.exists(remove):
        os.remove(remove)  # emptying a large old output is no part of the run
    with tempfile.NamedTemporaryFile() as report, tempfile.TemporaryFile() as err:
        subprocess.run([MEASURE, report.name] + argv, stdin=stdin_fd, stdout=subprocess.DEVNULL,
                       stderr=err, check=True)
        err.seek(0)
        text = err.read()
        user, system, rss, code = open(report.name).read().split()
    if int(code) != 0 or text:
        sys.exit(f"{argv[0]} failed with status {code}: {text.decode(errors='replace')}")
    return float(user) + float(system), int(rss)


def count_instructions(binary, dxf, tmp):
    """Instructions that valgrind's callgrind counts for one conversion."""
    if not shutil.which("valgrind"):
        sys.exit("--callgrind needs valgrind")
    out = os.path.join(tmp, "callgrind.out")
    r = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", binary, dxf, os.devnull],
                       capture_output=True, text=True, check=True)
    os.remove(out)
    return int(re.search(r"refs:\s+([\d,]+)", r.stderr).group(1).replace(",", ""))


def generate(gen, faces, path, crlf=False):
    with open(path, "wb") as out:
        subprocess.run([gen, str(faces)] + (["crlf"] if crlf else []), stdout=out, check=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--trifacet", required=True)
    ap.add_argument("--baseline", required=True)
    ap.add_argument("--gen", required=True)
    ap.add_argument("--measure", required=True)
    ap.add_argument("--faces", type=int, default=400000)
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--pipe-gib", type=float, default=0.0,
                    help="also stream this many GiB through a pipe into trifacet /dev/stdin")
    ap.add_argument("--dir", default=None, help="where to put the generated files")
    ap.add_argument("--cpu", type=int, default=None,
                    help="the CPU to run everything on (default: the last one allowed; -1: any)")
    ap.add_argument("--other", default=None, help="a second trifacet to time beside the first")
    ap.add_argument("--callgrind", action="store_true", help="also count instructions with valgrind")
    args = ap.parse_args()
    global MEASURE
    MEASURE = args.measure

    # On one CPU the runs are not moved between CPUs halfway, which on a
    # shared machine is much of the noise. The children inherit it.
    if hasattr(os, "sched_setaffinity") and args.cpu != -1:
        cpu = args.cpu if args.cpu is not None else max(os.sched_getaffinity(0))
        os.sched_setaffinity(0, {cpu})
        print(f"running on CPU {cpu}")

    with tempfile.TemporaryDirectory(dir=args.dir) as tmp:
        lf = os.path.join(tmp, "terrain.dxf")
        crlf = os.path.join(tmp, "terrain_crlf.dxf")
        big = os.path.join(tmp, "terrain_x10.dxf")
        generate(args.gen, args.faces, lf)
        generate(args.gen, args.faces, crlf, crlf=True)
        size = os.path.getsize(lf)
        out_t = os.path.join(tmp, "trifacet.raw")
        out_b = os.path.join(tmp, "baseline.raw")

        # Warm the page cache, then interleave the three commands.
        run_measured(["wc", "-l", lf])
        times = {"trifacet": [], "entities": [], "baseline": [], "wc -l": []}
        if args.other:
            times["other"] = []
        rss = []
        for _ in range(args.runs):
            t, m = run_measured([args.trifacet, lf, out_t], remove=out_t)
            times["trifacet"].append(t)
            rss.append(m)
            out_e = os.path.join(tmp, "entities.raw")
            times["entities"].append(run_measured([args.trifacet, "--entities", lf, out_e], remove=out_e)[0])
            if not filecmp.cmp(out_t, out_e, shallow=False):
                sys.exit("the reading by entities writes other bytes")
            if args.other:
                times["other"].append(run_measured([args.other, lf, out_b], remove=out_b)[0])
                if not filecmp.cmp(out_t, out_b, shallow=False):
                    sys.exit("the other trifacet writes other bytes")
            times["baseline"].append(run_measured([args.baseline, lf, out_b], remove=out_b)[0])
            times["wc -l"].append(run_measured(["wc", "-l", lf])[0])
        same_lf = filecmp.cmp(out_t, out_b, shallow=False)
        run_measured([args.trifacet, crlf, out_t])
        run_measured([args.baseline, crlf, out_b])
        same_crlf = filecmp.cmp(out_t, out_b, shallow=False)
        os.remove(crlf)

        generate(args.gen, args.faces * 10, big)
        big_size = os.path.getsize(big)
        _, rss_big = run_measured([args.trifacet, big, os.devnull])
        os.remove(big)

        med = {k: statistics.median(v) for k, v in times.items()}
        print(f"input: {args.faces} faces, {size / 1e6:.1f} MB, LF line ends; {args.runs} runs each, interleaved")
        for k in ("trifacet", "baseline", "wc -l"):
            print(f"  {k:9s} median CPU {med[k] * 1000:8.1f} ms")
        print(f"  trifacet : baseline = 1 : {med['baseline'] / med['trifacet']:.1f}")
        print(f"  --entities median CPU {med['entities'] * 1000:.1f} ms: {med['entities'] / med['trifacet']:.2f} times "
              f"the default reading, same output")
        print(f"  trifacet : wc -l    = {med['trifacet'] / med['wc -l']:.1f} : 1")
        if args.other:
            print(f"  other     median CPU {med['other'] * 1000:8.1f} ms ({args.other}): "
                  f"trifacet : other = {med['trifacet'] / med['other']:.3f} : 1, same output")
        print(f"  throughput {size / 1e6 / med['trifacet']:.0f} MB/s of input per CPU second")
        print(f"  peak RSS {max(rss) / 1024:.2f} MiB ({size / 1e6:.0f} MB input), "
              f"{rss_big / 1024:.2f} MiB ({big_size / 1e6:.0f} MB input)")
        print(f"  output identical to the baseline's: LF {'yes' if same_lf else 'NO'}, "
              f"CR LF {'yes' if same_crlf else 'NO'}")
        ok = same_lf and same_crlf

        if args.callgrind:
            small = os.path.join(tmp, "terrain_40k.dxf")
            generate(args.gen, 40000, small)
            for name in ["trifacet"] + (["other"] if args.other else []):
                binary = args.trifacet if name == "trifacet" else args.other
                print(f"  instructions ({name}, 40000 faces): {count_instructions(binary, small, tmp):,}")

        if args.pipe_gib > 0:
            faces = int(args.pipe_gib * (1 << 30) / (size / args.faces)) + 1
            gen = subprocess.Popen([args.gen, str(faces)], stdout=subprocess.PIPE)
            t, m = run_measured([args.trifacet, "/dev/stdin", os.devnull], stdin_fd=gen.stdout.fileno())
            gen.stdout.close()
            gen.wait()
            print(f"  pipe: {faces} faces (~{args.pipe_gib} GiB) through /dev/stdin: "
                  f"CPU {t:.1f} s, peak RSS {m / 1024:.2f} MiB")
        return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
