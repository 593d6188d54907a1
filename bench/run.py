#!/usr/bin/env python3
"""Throughput and memory benchmark of trifacet.

Generates a terrain DXF, then, on one CPU, runs trifacet (one thread there),
its reading by entities (of the text, and of the same terrain as a binary
drawing), the straightforward baseline and `wc -l` on it
several times each, interleaved, and prints the median CPU time (user +
system) of each, their ratios, trifacet's throughput, its peak resident
memory for two inputs ten times apart, and whether its output is
byte-identical to the baseline's for LF and CR LF input. Then, on every CPU
allowed, it times trifacet with 1, 2, 4 and all threads beside `wc -l`
(wall and CPU time, and the CPU time a virtual machine's host took meanwhile,
its steal), what as many one-thread runs at once cost each against one alone
(the machine's own limit), a pipe into /dev/stdin beside a pipe into
`wc -l`, and the peak memory with all threads, each against the limits the
driver keeps; then the peak memory at 1, 2, 4, 8 and all threads from a file
and through a pipe, for the terrain and for an input whose RAW takes 40
times its room (--amplify-mb), against 4 MiB and 2 MiB a thread; the reading
by entities on 1, 4 and all threads, on the terrain beside the default reading
and on one block placed 10,000 times, beside writing their output alone; the CPU
time of a run whose output is not read for four seconds against one whose
output is read at once; and the wall time of the terrain with three lines
of 2 MiB put in, against the terrain.

    cmake --build build --target bench
    bench/run.py --trifacet build/trifacet --baseline build/bench/trifacet_baseline \\
                 --gen build/bench/trifacet_gen_dxf --measure build/bench/trifacet_measure \\
                 [--faces 400000] [--runs 7] [--pipe-gib 4.5] [--cpu N] [--other OLD_TRIFACET]
                 [--callgrind] [--one-cpu] [--viewer build/trifacet-view] [--module-dir build/python/module] [--amplify-mb 40]
                 [--only entities]

--other runs a second trifacet (an older build, say) interleaved with the
rest and compares the two; --callgrind counts trifacet's instructions on a
40,000-face terrain, which unlike times is the same on a busy machine;
--one-cpu stops after the single-CPU comparison (and those counts);
--viewer times trifacet-view drawing the terrain as a PNG; --module-dir
times the Python module's trifacet.read() on the terrain beside the command
line converting it to /dev/null with the same threads, and checks that the
library's entry points write the command line's bytes (bench/api_check.py);
--only entities runs the reading by entities on 1, 4 and all threads alone.
"""
import argparse
import filecmp
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import formats  # noqa: E402


MEASURE = None  # the launcher that reports CPU time, peak RSS and wall time


def read_report(name, what, text=b""):
    """The figures that the launcher wrote: (CPU seconds, peak RSS in KiB,
    wall seconds, context switches)."""
    user, system, rss, code, wall, switches = open(name).read().split()
    if int(code) != 0 or text:
        sys.exit(f"{what} failed with status {code}: {text.decode(errors='replace')}")
    return float(user) + float(system), int(rss), float(wall), int(switches)


def run_measured(argv, stdin_fd=None, remove=None, env=None):
    """Runs argv with standard output to /dev/null; returns (CPU seconds, peak
    RSS in KiB, wall seconds)."""
    if remove and os.path.exists(remove):
        os.remove(remove)  # emptying a large old output is no part of the run
    with tempfile.NamedTemporaryFile() as report, tempfile.TemporaryFile() as err:
        subprocess.run([MEASURE, report.name] + argv, stdin=stdin_fd, stdout=subprocess.DEVNULL,
                       stderr=err, check=True, env=env)
        err.seek(0)
        return read_report(report.name, argv[0], err.read())[:3]


def measured_in_shell(script, env=None):
    """Runs the shell script, in which {run} stands for the launcher and its
    report: the figures of what it launched, as read_report gives them."""
    with tempfile.NamedTemporaryFile() as report, tempfile.TemporaryFile() as err:
        subprocess.run(["sh", "-c", script.format(run=f"'{MEASURE}' '{report.name}'")], stdout=subprocess.DEVNULL,
                       stderr=err, check=True, env=env)
        err.seek(0)
        return read_report(report.name, script, err.read())


def with_threads(n):
    env = dict(os.environ)
    env["TRIFACET_THREADS"] = str(n)
    return env


def count_instructions(binary, dxf, tmp):
    """Instructions that valgrind's callgrind counts for one conversion."""
    if not shutil.which("valgrind"):
        sys.exit("--callgrind needs valgrind")
    out = os.path.join(tmp, "callgrind.out")
    r = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", binary, dxf, os.devnull],
                       capture_output=True, text=True, check=True, env=with_threads(1))
    os.remove(out)
    return int(re.search(r"refs:\s+([\d,]+)", r.stderr).group(1).replace(",", ""))


def generate(gen, faces, path, crlf=False, binary=False, amplify=False):
    with open(path, "wb") as out:
        form = ["crlf"] if crlf else ["bin"] if binary else ["amplify"] if amplify else []
        subprocess.run([gen, str(faces)] + form, stdout=out, check=True)


def one_cpu(args, lf, crlf, binary, tmp, size):
    """The single-CPU comparison; returns whether the outputs agree."""
    out_t = os.path.join(tmp, "trifacet.raw")
    out_b = os.path.join(tmp, "baseline.raw")
    out_e = os.path.join(tmp, "entities.raw")
    out_x = os.path.join(tmp, "binary.raw")
    run_measured(["wc", "-l", lf])  # warm the page cache
    run_measured(["wc", "-c", binary])
    times = {"trifacet": [], "entities": [], "binary": [], "baseline": [], "wc -l": []}
    if args.other:
        times["other"] = []
    rss = []
    for _ in range(args.runs):
        t, m, _ = run_measured([args.trifacet, lf, out_t], remove=out_t)
        times["trifacet"].append(t)
        rss.append(m)
        times["entities"].append(run_measured([args.trifacet, "--entities", lf, out_e], remove=out_e)[0])
        if not filecmp.cmp(out_t, out_e, shallow=False):
            sys.exit("the reading by entities writes other bytes")
        times["binary"].append(run_measured([args.trifacet, "--entities", binary, out_x], remove=out_x)[0])
        if not filecmp.cmp(out_t, out_x, shallow=False):
            sys.exit("the binary drawing gives other bytes")
        if args.other:
            times["other"].append(run_measured([args.other, lf, out_b], remove=out_b)[0])
            if not filecmp.cmp(out_t, out_b, shallow=False):
                sys.exit("the other trifacet writes other bytes")
        times["baseline"].append(run_measured([args.baseline, lf, out_b], remove=out_b)[0])
        times["wc -l"].append(run_measured(["wc", "-l", lf])[0])
    same_lf = filecmp.cmp(out_t, out_b, shallow=False)
    run_measured([args.trifacet, crlf, out_t], remove=out_t)
    run_measured([args.baseline, crlf, out_b], remove=out_b)
    same_crlf = filecmp.cmp(out_t, out_b, shallow=False)

    med = {k: statistics.median(v) for k, v in times.items()}
    print(f"input: {args.faces} faces, {size / 1e6:.1f} MB, LF line ends; {args.runs} runs each, interleaved")
    for k in ("trifacet", "baseline", "wc -l"):
        print(f"  {k:9s} median CPU {med[k] * 1000:8.1f} ms")
    print(f"  trifacet : baseline = 1 : {med['baseline'] / med['trifacet']:.1f}")
    print(f"  trifacet : wc -l    = {med['trifacet'] / med['wc -l']:.1f} : 1")
    print(f"  --entities median CPU {med['entities'] * 1000:.1f} ms: {med['entities'] / med['trifacet']:.2f} times "
          f"the default reading, same output")
    print(f"  --entities of the same terrain as a binary drawing ({os.path.getsize(binary) / 1e6:.0f} MB): "
          f"median CPU {med['binary'] * 1000:.1f} ms, {med['binary'] / med['entities']:.2f} times the text, "
          f"same output")
    if args.other:
        print(f"  other     median CPU {med['other'] * 1000:8.1f} ms ({args.other}): "
              f"trifacet : other = {med['trifacet'] / med['other']:.3f} : 1, same output")
    print(f"  throughput {size / 1e6 / med['trifacet']:.0f} MB/s of input per CPU second")
    print(f"  peak RSS {max(rss) / 1024:.2f} MiB ({size / 1e6:.0f} MB input)")
    print(f"  output identical to the baseline's: LF {'yes' if same_lf else 'NO'}, "
          f"CR LF {'yes' if same_crlf else 'NO'}")
    return same_lf and same_crlf


def steal_seconds():
    """The CPU time the host took from this machine's CPUs so far (steal, in
    /proc/stat), or None where that is not known."""
    try:
        with open("/proc/stat") as f:
            fields = f.readline().split()
        return int(fields[8]) / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError):
        return None


def copies_at_once(argv, n, env):
    """Runs n copies of argv at once; the median of their CPU times."""
    procs = []
    for _ in range(n):
        report = tempfile.NamedTemporaryFile(delete=False)
        report.close()
        procs.append((report.name, subprocess.Popen([MEASURE, report.name] + argv, stdout=subprocess.DEVNULL,
                                                    stderr=subprocess.DEVNULL, env=env)))
    times = []
    for name, p in procs:
        p.wait()
        times.append(read_report(name, argv[0])[0])
        os.remove(name)
    return statistics.median(times)


def every_cpu(args, lf, big, tmp, size, big_size):
    """Threads against wc -l, in wall and CPU time; returns whether every
    thread count writes the one-thread bytes."""
    cpus = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
    counts = sorted({1, 2, 4, cpus})
    ref = os.path.join(tmp, "one.raw")
    out = os.path.join(tmp, "threads.raw")
    run_measured([args.trifacet, lf, ref], remove=ref, env=with_threads(1))
    wall = {n: [] for n in counts}
    cpu = {n: [] for n in counts}
    stolen = {n: 0.0 for n in counts}
    wc_wall, wc_cpu = [], []
    same = True
    for _ in range(args.runs):
        for n in counts:
            before = steal_seconds()
            c, _, w = run_measured([args.trifacet, lf, out], remove=out, env=with_threads(n))
            after = steal_seconds()
            if before is not None and after is not None:
                stolen[n] += (after - before) / args.runs
            wall[n].append(w)
            cpu[n].append(c)
            same = same and filecmp.cmp(ref, out, shallow=False)
        c, _, w = run_measured(["wc", "-l", lf])
        wc_wall.append(w)
        wc_cpu.append(c)
    mw = {n: statistics.median(v) for n, v in wall.items()}
    mc = {n: statistics.median(v) for n, v in cpu.items()}
    wcw = statistics.median(wc_wall)
    print(f"every CPU: {cpus} allowed; {args.runs} runs each, interleaved, medians")
    for n in counts:
        print(f"  {n:2d} thread{'s' if n > 1 else ' '}  wall {mw[n] * 1000:7.1f} ms  CPU {mc[n] * 1000:7.1f} ms"
              f"  speed-up {mw[1] / mw[n]:.2f}  taken by the host (steal) {stolen[n] * 1000:6.1f} ms")
    print(f"  wc -l       wall {wcw * 1000:7.1f} ms  CPU {statistics.median(wc_cpu) * 1000:7.1f} ms")
    print(f"  all threads : wc -l = {mw[cpus] / wcw:.2f} : 1 in wall time; "
          f"CPU {mc[cpus] / mc[1]:.2f} times that of one thread")
    print(f"  output identical to one thread's for every count: {'yes' if same else 'NO'}")

    # What the machine itself gives: as many one-thread runs at once as
    # there are threads, each into /dev/null. Where each takes more CPU time
    # than one alone, no driver's threads can do better.
    one = [args.trifacet, lf, os.devnull]
    alone = copies_at_once(one, 1, with_threads(1))
    machine = 1.0
    for n in counts[1:]:
        together = copies_at_once(one, n, with_threads(1))
        machine = together / alone
        print(f"  {n:2d} one-thread runs at once: CPU {together * 1000:7.1f} ms each, "
              f"{together / alone:.2f} times one alone ({alone * 1000:.1f} ms)")
    print(f"  limits: 2 threads {mw[1] / mw[2]:.2f} times faster than one (at least 1.7), "
          f"4 threads {mw[1] / mw[4]:.2f} (at least 3); all threads {mw[cpus] / wcw:.2f} times wc -l in wall time "
          f"(at most 2); their CPU {mc[cpus] / mc[1]:.2f} times one thread's (at most 1.3), or "
          f"{mc[cpus] / mc[1] / machine:.2f} times the machine's own limit of {machine:.2f} (at most 1.1)")

    # Pipes: the stream is read in order, the chunks scanned on every CPU.
    pipe_t, pipe_wc = [], []
    for _ in range(args.runs):
        _, _, w = run_measured(["sh", "-c", f"cat '{lf}' | '{args.trifacet}' /dev/stdin '{out}'"], remove=out)
        pipe_t.append(w)
        same = same and filecmp.cmp(ref, out, shallow=False)
        _, _, w = run_measured(["sh", "-c", f"cat '{lf}' | wc -l"])
        pipe_wc.append(w)
    pt, pw = statistics.median(pipe_t), statistics.median(pipe_wc)
    print(f"  pipe: cat | trifacet /dev/stdin wall {pt * 1000:.1f} ms, cat | wc -l {pw * 1000:.1f} ms "
          f"({pt / pw:.2f} : 1, at most 2), same output: {'yes' if filecmp.cmp(ref, out, shallow=False) else 'NO'}")

    _, rss, _ = run_measured([args.trifacet, lf, out], remove=out)
    _, rss_big, _ = run_measured([args.trifacet, big, os.devnull])
    print(f"  peak RSS with all threads {rss / 1024:.2f} MiB ({size / 1e6:.0f} MB input), "
          f"{rss_big / 1024:.2f} MiB ({big_size / 1e6:.0f} MB input)")
    return same


READ_TIMER = r"""
import statistics, sys, time
sys.path.insert(0, sys.argv[1])
import trifacet
path, threads, runs = sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
trifacet.read(path, threads=threads)  # the module and the page cache warm
times = []
for _ in range(runs):
    start = time.perf_counter()
    mesh = trifacet.read(path, threads=threads)
    times.append(time.perf_counter() - start)
    del mesh
print(statistics.median(times))
"""


def write_alone(data, path):
    """The wall seconds that writing data into a new file takes, in writes of
    160 KiB as trifacet's threads make them: what a run writing this output
    into a file spends on its write, wherever the output is made."""
    if os.path.exists(path):
        os.remove(path)
    view = memoryview(data)
    step = 160 * 1024
    start = time.perf_counter()
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    try:
        for i in range(0, len(data), step):
            os.write(fd, view[i:i + step])
    finally:
        os.close(fd)
    seconds = time.perf_counter() - start
    os.remove(path)
    return seconds


def entities_every_cpu(args, lf, placed, tmp):
    """The reading by entities on 1, 4 and all threads, into a file and into
    /dev/null, on the terrain (beside the default reading with all threads)
    and on one block placed 10,000 times; returns whether every thread count
    writes the one-thread bytes."""
    cpus = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
    counts = sorted({1, 4, cpus})
    out = os.path.join(tmp, "entities_threads.raw")
    same = True
    print(f"reading by entities, every CPU: {cpus} allowed; {args.runs} runs each, interleaved, median wall times")
    for name, path in (("terrain", lf), ("placed", placed)):
        ref = os.path.join(tmp, "entities_one.raw")
        run_measured([args.trifacet, "--entities", path, ref], remove=ref, env=with_threads(1))
        wall = {(n, to): [] for n in counts for to in ("file", "null")}
        default = {to: [] for to in ("file", "null")}
        for _ in range(args.runs):
            for n in counts:
                wall[n, "file"].append(run_measured([args.trifacet, "--entities", path, out], remove=out,
                                                    env=with_threads(n))[2])
                same = same and filecmp.cmp(ref, out, shallow=False)
                wall[n, "null"].append(run_measured([args.trifacet, "--entities", path, os.devnull],
                                                    env=with_threads(n))[2])
            if name == "terrain":
                default["file"].append(run_measured([args.trifacet, path, out], remove=out,
                                                    env=with_threads(cpus))[2])
                default["null"].append(run_measured([args.trifacet, path, os.devnull], env=with_threads(cpus))[2])
        m = {k: statistics.median(v) for k, v in wall.items()}
        with open(ref, "rb") as f:
            data = f.read()
        triangles = data.count(b"\r\n\r\n")
        os.remove(ref)
        alone = statistics.median(write_alone(data, out) for _ in range(args.runs))
        del data
        what = (f"the terrain ({os.path.getsize(path) / 1e6:.0f} MB)" if name == "terrain" else
                f"one block of 64 faces placed 10,000 times ({os.path.getsize(path) / 1e6:.1f} MB, "
                f"{triangles:,} triangles)")
        print(f"  {what}:")
        for to in ("file", "null"):
            row = "  ".join(f"{n} thread{'s' if n > 1 else ''} {m[n, to] * 1000:.1f} ms" for n in counts)
            line = f"    into {'a file' if to == 'file' else '/dev/null'}: {row}; 4 threads " \
                   f"{m[1, to] / m[4, to]:.2f} times faster than one (at least 3)"
            if name == "terrain":
                d = statistics.median(default[to])
                line += f"; the default reading with {cpus} threads {d * 1000:.1f} ms, --entities " \
                        f"{m[cpus, to] / d:.2f} times that (at most 1.5)"
            print(line)
        print(f"    writing that output alone into a new file, from one thread: {alone * 1000:.1f} ms; the run "
              f"into a file takes {m[1, 'file'] / alone:.2f} times that on one thread, {m[4, 'file'] / alone:.2f} "
              f"times on 4")
    _, rss, _ = run_measured([args.trifacet, "--entities", lf, os.devnull])
    print(f"  peak RSS with all threads {rss / 1024:.2f} MiB (at most 4 MiB and 2 MiB a thread, {4 + 2 * cpus} MiB)")
    print(f"  output identical to one thread's for every count: {'yes' if same else 'NO'}")
    return same


def python_read(args, lf):
    """trifacet.read() beside the command line to /dev/null, same threads; the
    wall time of the call, and that of the whole command line."""
    cpus = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
    for threads in sorted({1, cpus}):
        cli, read = [], []
        for _ in range(max(1, args.runs // 2)):
            cli.append(run_measured([args.trifacet, lf, os.devnull], env=with_threads(threads))[2])
            r = subprocess.run([sys.executable, "-c", READ_TIMER, args.module_dir, lf, str(threads), "3"],
                               capture_output=True, text=True, check=True)
            read.append(float(r.stdout))
        c, p = statistics.median(cli), statistics.median(read)
        print(f"  python trifacet.read, {threads} thread{'s' if threads > 1 else ''} asked: {p * 1000:.1f} ms wall, "
              f"command line to /dev/null {c * 1000:.1f} ms: {p / c:.2f} : 1")
    check = subprocess.run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "api_check.py"),
                            "--trifacet", args.trifacet, "--module-dir", args.module_dir, lf],
                           capture_output=True, text=True)
    for line in check.stdout.splitlines():
        print("  " + line.strip())
    return check.returncode == 0


def memory(args, lf, amp, cpus):
    """Peak RSS of the terrain and of an input whose RAW takes 40 times its
    room, from a file and through a pipe, against 4 MiB and 2 MiB a thread."""
    counts = sorted({1, 2, 4, 8, cpus})
    print(f"memory: peak RSS in MiB, from a file and through a pipe, against 4 MiB + 2 MiB a thread; "
          f"the amplifying input {os.path.getsize(amp) / 1e6:.0f} MB")
    print("  threads   terrain file  pipe   amplifying file  pipe   bound")
    within = True
    for n in counts:
        row = []
        for path in (lf, amp):
            row.append(run_measured([args.trifacet, path, os.devnull], env=with_threads(n))[1])
            row.append(measured_in_shell(f"cat '{path}' | {{run}} '{args.trifacet}' /dev/stdin /dev/null",
                                         env=with_threads(n))[1])
        bound = 4 + 2 * n
        within = within and max(row) / 1024 <= bound
        print(f"  {n:7d}   {row[0] / 1024:12.2f} {row[1] / 1024:5.2f}   {row[2] / 1024:15.2f} {row[3] / 1024:5.2f}"
              f"   {bound:5d}")
    print(f"  within the bound: {'yes' if within else 'NO'}")


def blocked_output(args, lf):
    """CPU time and context switches of a run whose output is not read for
    four seconds, against one whose output is read at once."""
    cmd = f"{{run}} '{args.trifacet}' '{lf}' /dev/stdout"
    read, blocked = [], []
    for _ in range(3):
        read.append(measured_in_shell(cmd + " | cat >/dev/null"))
        blocked.append(measured_in_shell(cmd + " | (sleep 4; cat >/dev/null)"))
    cr, cb = statistics.median(r[0] for r in read), statistics.median(r[0] for r in blocked)
    sr, sb = statistics.median(r[3] for r in read), statistics.median(r[3] for r in blocked)
    print(f"blocked output, all threads: read at once CPU {cr * 1000:.1f} ms, {sr} context switches; "
          f"not read for 4 s CPU {cb * 1000:.1f} ms, {sb} context switches ({cb / cr:.2f} times, at most 1.1)")


def long_lines(args, lf, tmp):
    """Wall time with all threads of the terrain with three lines of 2 MiB
    put in, against the terrain."""
    with open(lf, "rb") as f:
        text = f.read()
    path = os.path.join(tmp, "terrain_long.dxf")
    with open(path, "wb") as out:
        at = 0
        for part in (1, 2, 3):
            cut = text.index(b"\n  0\n3DFACE\n", len(text) * part // 4) + 1
            out.write(text[at:cut])
            out.write(b"999\n" + b"x" * (2 << 20) + b"\n")
            at = cut
        out.write(text[at:])
    del text
    out = os.path.join(tmp, "long.raw")
    plain, longer = [], []
    for _ in range(args.runs):
        plain.append(run_measured([args.trifacet, lf, out], remove=out)[2])
        longer.append(run_measured([args.trifacet, path, out], remove=out)[2])
    ref = os.path.join(tmp, "long_one.raw")
    run_measured([args.trifacet, path, ref], remove=ref, env=with_threads(1))
    same = filecmp.cmp(ref, out, shallow=False)
    rss = measured_in_shell(f"cat '{path}' | {{run}} '{args.trifacet}' /dev/stdin '{out}'")[1]
    same = same and filecmp.cmp(ref, out, shallow=False)
    os.remove(ref)
    os.remove(path)
    mp, ml = statistics.median(plain), statistics.median(longer)
    print(f"long lines, all threads: three lines of 2 MiB put in the terrain: wall {ml * 1000:.1f} ms against "
          f"{mp * 1000:.1f} ms ({ml / mp:.2f} times, at most 1.5); through a pipe peak RSS {rss / 1024:.2f} MiB; "
          f"same output as one thread: {'yes' if same else 'NO'}")
    return same


def viewer(args, lf, tmp):
    raw = os.path.join(tmp, "view.raw")
    run_measured([args.trifacet, lf, raw], remove=raw)
    png = os.path.join(tmp, "view.png")
    times, rss = [], []
    for _ in range(max(1, args.runs // 2)):
        c, m, _ = run_measured([args.viewer, raw, png], remove=png)
        times.append(c)
        rss.append(m)
    with open(raw, "rb") as f:
        triangles = f.read().count(b"\r\n\r\n")
    print(f"viewer: 800x600 PNG of the terrain's {triangles:,} triangles ({os.path.getsize(raw) / 1e6:.0f} MB of RAW): "
          f"median CPU {statistics.median(times) * 1000:.1f} ms, peak RSS {max(rss) / 1024:.2f} MiB")


def callgrind(args, tmp):
    small = os.path.join(tmp, "terrain_40k.dxf")
    generate(args.gen, 40000, small)
    for name in ["trifacet"] + (["other"] if args.other else []):
        binary = args.trifacet if name == "trifacet" else args.other
        print(f"  instructions ({name}, 40000 faces, one thread): {count_instructions(binary, small, tmp):,}")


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
                    help="the CPU for the one-CPU part (default: the last one allowed; -1: any)")
    ap.add_argument("--other", default=None, help="a second trifacet to time beside the first")
    ap.add_argument("--callgrind", action="store_true", help="also count instructions with valgrind")
    ap.add_argument("--one-cpu", action="store_true",
                    help="only the single-CPU comparison (and --callgrind's counts), not the rest")
    ap.add_argument("--no-formats", dest="formats", action="store_false", help="leave out the output formats")
    ap.add_argument("--amplify-mb", type=float, default=40.0,
                    help="the size of the input whose RAW takes 40 times its room, for the memory")
    ap.add_argument("--viewer", default=None, help="trifacet-view, to time a PNG of the terrain")
    ap.add_argument("--module-dir", default=None, help="the Python module's folder, to time trifacet.read()")
    ap.add_argument("--only", choices=["entities"], default=None,
                    help="run one part alone: entities, the reading by entities on 1, 4 and all threads")
    args = ap.parse_args()
    global MEASURE
    MEASURE = args.measure

    allowed = os.sched_getaffinity(0) if hasattr(os, "sched_getaffinity") else None
    with tempfile.TemporaryDirectory(dir=args.dir) as tmp:
        lf = os.path.join(tmp, "terrain.dxf")
        crlf = os.path.join(tmp, "terrain_crlf.dxf")
        binary = os.path.join(tmp, "terrain_binary.dxf")
        big = os.path.join(tmp, "terrain_x10.dxf")
        generate(args.gen, args.faces, lf)
        if args.only == "entities":
            placed = os.path.join(tmp, "placed.dxf")
            with open(placed, "wb") as f:
                subprocess.run([args.gen, "10000", "placed"], stdout=f, check=True)
            run_measured(["wc", "-l", lf])  # warm the page cache
            return 0 if entities_every_cpu(args, lf, placed, tmp) else 1
        generate(args.gen, args.faces, crlf, crlf=True)
        generate(args.gen, args.faces, binary, binary=True)
        generate(args.gen, args.faces * 10, big)
        size, big_size = os.path.getsize(lf), os.path.getsize(big)

        # On one CPU the runs are not moved between CPUs halfway, which on a
        # shared machine is much of the noise. The children inherit it, and
        # trifacet then runs on one thread.
        if allowed and args.cpu != -1:
            cpu = args.cpu if args.cpu is not None else max(allowed)
            os.sched_setaffinity(0, {cpu})
            print(f"running on CPU {cpu}")
        ok = one_cpu(args, lf, crlf, binary, tmp, size)
        if args.one_cpu:
            if args.callgrind:
                callgrind(args, tmp)
            return 0 if ok else 1
        if args.formats:
            ok = formats.formats(args, lf, tmp, run_measured, with_threads, "one CPU") and ok
        _, rss_big, _ = run_measured([args.trifacet, big, os.devnull])
        print(f"  peak RSS {rss_big / 1024:.2f} MiB ({big_size / 1e6:.0f} MB input)")
        os.remove(crlf)
        os.remove(binary)
        if allowed:
            os.sched_setaffinity(0, allowed)
        ok = every_cpu(args, lf, big, tmp, size, big_size) and ok
        if args.formats:
            formats.formats(args, lf, tmp, run_measured, with_threads, "every CPU")
        os.remove(big)
        placed = os.path.join(tmp, "placed.dxf")
        with open(placed, "wb") as f:
            subprocess.run([args.gen, "10000", "placed"], stdout=f, check=True)
        ok = entities_every_cpu(args, lf, placed, tmp) and ok
        os.remove(placed)
        cpus = len(allowed) if allowed else os.cpu_count()
        amp = os.path.join(tmp, "amplify.dxf")
        generate(args.gen, int(args.amplify_mb * 1e6 / 139), amp, amplify=True)
        memory(args, lf, amp, cpus)
        os.remove(amp)
        blocked_output(args, lf)
        ok = long_lines(args, lf, tmp) and ok

        if args.callgrind:
            callgrind(args, tmp)

        if args.viewer:
            viewer(args, lf, tmp)

        if args.module_dir:
            print("python module:")
            ok = python_read(args, lf) and ok

        if args.pipe_gib > 0:
            faces = int(args.pipe_gib * (1 << 30) / (size / args.faces)) + 1
            gen = subprocess.Popen([args.gen, str(faces)], stdout=subprocess.PIPE)
            t, m, w = run_measured([args.trifacet, "/dev/stdin", os.devnull], stdin_fd=gen.stdout.fileno())
            gen.stdout.close()
            gen.wait()
            print(f"  pipe: {faces} faces (~{args.pipe_gib} GiB) through /dev/stdin with all threads: "
                  f"wall {w:.1f} s, CPU {t:.1f} s, peak RSS {m / 1024:.2f} MiB")
        return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
