#!/usr/bin/env python3
"""Checks that the library's entry points write exactly the command line's
bytes: for every drawing given, in both readings, the RAW file of
`trifacet` against trifacet.convert() from the path and from the bytes in
memory, with one thread and with all; and the triangles of trifacet.read(),
rounded to four decimals, against the same file.

    bench/api_check.py --trifacet build/trifacet --module-dir build/python/module DRAWING...
"""
import argparse
import os
import pathlib
import subprocess
import sys
import tempfile


def raw_of(triangles):
    """The RAW bytes of triangles as the writer formats them."""
    def field(v):
        if v != v:
            return b"-NAN" if str(v).startswith("-") else b"+NAN"
        if v in (float("inf"), float("-inf")):
            return b"+INF" if v > 0 else b"-INF"
        return b"%.4f" % v
    out = []
    for t in triangles.tolist():
        for c in t:
            out.append(b" ".join(field(v) for v in c) + b"\r\n")
        out.append(b"\r\n")
    return b"".join(out)


def close_to(triangles, raw):
    """Whether the numbers of a RAW file are those of the triangles rounded to
    four decimals (for large drawings, where formatting in Python is slow)."""
    import numpy
    numbers = numpy.array(raw.split(), dtype=numpy.float64).reshape(-1, 3, 3)
    if numbers.shape != triangles.shape:
        return False
    return bool(numpy.all(numpy.abs(numbers - triangles) <= 0.5e-4 * (1 + 1e-9) + 1e-12 * numpy.abs(triangles)))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--trifacet", required=True)
    ap.add_argument("--module-dir", required=True)
    ap.add_argument("drawings", nargs="+")
    args = ap.parse_args()
    sys.path.insert(0, args.module_dir)
    import trifacet

    ok = True
    with tempfile.TemporaryDirectory() as tmp:
        cli_out = os.path.join(tmp, "cli.raw")
        api_out = os.path.join(tmp, "api.raw")
        for drawing in args.drawings:
            data = pathlib.Path(drawing).read_bytes()
            for entities in (False, True):
                env = dict(os.environ, TRIFACET_THREADS="1")
                cmd = [args.trifacet] + (["--entities"] if entities else []) + ["--", drawing, cli_out]
                r = subprocess.run(cmd, env=env, capture_output=True)
                expected = pathlib.Path(cli_out).read_bytes()
                same = []
                for src in (drawing, data):
                    for threads in (1, 0):
                        try:
                            trifacet.convert(src, api_out, entities=entities, threads=threads)
                            same.append(pathlib.Path(api_out).read_bytes() == expected)
                        except trifacet.Error as e:
                            same.append(r.returncode != 0 and str(e).encode() in r.stdout)
                try:
                    triangles = trifacet.read(drawing, entities=entities).triangles
                    if len(data) > 20_000_000:
                        same.append(close_to(triangles, expected))
                    else:
                        same.append(raw_of(triangles) == expected)
                except trifacet.Error as e:
                    same.append(r.returncode != 0 and str(e).encode() in r.stdout)
                verdict = "same" if all(same) else "DIFFERENT " + str(same)
                ok = ok and all(same)
                print(f"  {os.path.basename(drawing)} {'by entities' if entities else 'by lines'}: "
                      f"{len(expected)} bytes, status {r.returncode}, "
                      f"{verdict}")
    print("API entry points and command line agree:", "yes" if ok else "NO")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
