"""The output formats on the benchmark terrain: each one's median CPU time
against RAW's in the same run, interleaved, on one CPU (bounds: binary STL
and PLY at most RAW's, the text formats 1.5 times, --weld 2 times), the peak
memory of each, and with every CPU the wall and CPU times."""
import os
import statistics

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
