#!/usr/bin/env python3
"""What readers that no one here wrote find in each format trifacet writes:
meshio (STL, OBJ, PLY, OFF), admesh (STL) and assimp (each). Against the
RAW file of the same drawing: the triangles' number and their coordinates
(exact where the drawing's numbers have four decimals, as RAW keeps them;
STL as the floats of those doubles), and within RAW's rounding elsewhere.
A reader that is not installed is skipped, and said so, unless
TRIFACET_READERS_REQUIRED is 1 (as in CI): then that fails.

    format_readers.py TRIFACET FIXTURES EXAMPLE [EMULATOR...]

With an emulator (a cross build's), trifacet runs under it and the readers
on this machine read what it wrote.
"""
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

trifacet, fixtures, example = sys.argv[1], sys.argv[2], sys.argv[3]
emulator = sys.argv[4:]
failures = []
read = {"meshio": 0, "admesh": 0, "assimp": 0}  # the files each reader was given


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what)


try:
    import numpy as np
    import meshio
except ImportError:
    np = meshio = None
admesh = shutil.which("admesh")
assimp = shutil.which("assimp")
# CI installs them all, and says so here: none may be missing there.
required = os.environ.get("TRIFACET_READERS_REQUIRED") == "1"
for name, found in (("meshio", meshio), ("admesh", admesh), ("assimp", assimp)):
    if not found:
        print(f"{name} is not installed: its checks are skipped")
        check(not required, f"{name} is required (TRIFACET_READERS_REQUIRED=1) but not installed")

FORMATS = ("stl", "stl-ascii", "obj", "ply", "ply-ascii", "off")
EXTENSIONS = {"stl": "stl", "stl-ascii": "stl", "obj": "obj", "ply": "ply", "ply-ascii": "ply", "off": "off"}


def run(args, out):
    r = subprocess.run(emulator + [trifacet] + args + [out], capture_output=True)
    return r.returncode, r.stdout + r.stderr


def raw_triangles(path):
    with open(path, "rb") as f:
        lines = f.read().split(b"\r\n")
    rows = [list(map(float, line.split(b" "))) for line in lines if line]
    return [rows[i:i + 3] for i in range(0, len(rows), 3)]


def drawing_of_four_decimals(path, faces, seed):
    """Faces whose numbers RAW keeps exactly: four decimals at most. Layers
    with blanks; every third face three-sided; a few negative zeros."""
    rng = random.Random(seed)
    codes = [" 10", " 20", " 30", " 11", " 21", " 31", " 12", " 22", " 32", " 13", " 23", " 33"]
    out = ["  0", "SECTION", "  2", "ENTITIES"]
    for i in range(faces):
        corners = [[rng.randrange(-99999999, 99999999) / 10000 for _ in range(3)] for _ in range(4)]
        if i % 3 == 2:
            corners[3] = corners[2]
        if i % 17 == 0:
            corners[0][2] = -0.0
        out += ["  0", "3DFACE", "  8", rng.choice(["0", "Roof 2", "WALLS"])]
        for k, code in enumerate(codes):
            v = corners[k // 3][k % 3]
            out += [code, "-0.0" if v == 0 and str(v).startswith("-") else f"{v:.4f}"]
    out += ["  0", "ENDSEC", "  0", "EOF"]
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def triangles_of(mesh):
    """Each triangle's corners, in the file's order, from meshio's mesh."""
    blocks = [mesh.points[c.data] for c in mesh.cells if c.type == "triangle"]
    return np.concatenate(blocks) if blocks else np.zeros((0, 3, 3))


def check_meshio(path, fmt, raw, exact, what):
    try:
        mesh = meshio.read(path, file_format=EXTENSIONS[fmt])
    except Exception as e:  # noqa: BLE001 - any failure of the reader is the finding
        check(False, f"{what}: meshio cannot read it: {e}")
        return
    got = triangles_of(mesh)
    want = np.array(raw, dtype=np.float64).reshape((-1, 3, 3))
    check(got.shape == want.shape, f"{what}: meshio finds {got.shape[0]} triangles, RAW has {want.shape[0]}")
    if got.shape != want.shape:
        return
    if fmt == "stl":
        # Floats, rounded from the doubles.
        want = want.astype(np.float32).astype(np.float64)
    if exact:
        check(np.array_equal(got, want), f"{what}: meshio's coordinates are not RAW's exactly")
    else:
        tolerance = 5.0001e-5 + np.abs(want) * (1.2e-7 if fmt == "stl" else 0)
        check(np.all(np.abs(got - want) <= tolerance), f"{what}: meshio's coordinates are not within RAW's rounding")


def check_admesh(path, raw, what):
    r = subprocess.run([admesh, path], capture_output=True, text=True, errors="replace")
    text = r.stdout + r.stderr
    m = re.search(r"Number of facets\s*:\s*(\d+)", text)
    check(r.returncode == 0 and m is not None, f"{what}: admesh fails ({r.returncode}): {text[-300:]}")
    check(re.search(r"error", text, re.IGNORECASE) is None, f"{what}: admesh reports an error")
    if m:
        check(int(m.group(1)) == len(raw), f"{what}: admesh reads {m.group(1)} facets, RAW has {len(raw)}")


def check_assimp(path, raw, what):
    r = subprocess.run([assimp, "info", path], capture_output=True, text=True, errors="replace")
    text = r.stdout + r.stderr
    check(r.returncode == 0 and "Importing file ...                   OK" in text,
          f"{what}: assimp cannot read it ({r.returncode}): {text[-300:]}")
    faces = re.search(r"^Faces:\s+(\d+)", text, re.MULTILINE)
    check(faces is not None and int(faces.group(1)) == len(raw),
          f"{what}: assimp finds {faces.group(1) if faces else 'no'} faces, RAW has {len(raw)}")
    # Its extent against RAW's, as assimp prints it (six decimals of floats).
    for word, pick in (("Minimum", min), ("Maximum", max)):
        m = re.search(word + r" point\s+\(([^ ]+) ([^ ]+) ([^)]+)\)", text)
        if not m or not raw:
            check(not raw, f"{what}: assimp gives no {word.lower()} point")
            continue
        for axis in range(3):
            want = pick(corner[axis] for t in raw for corner in t)
            got = float(m.group(1 + axis))
            check(abs(got - want) <= 1e-4 + abs(want) * 1e-6,
                  f"{what}: assimp's {word.lower()} {'xyz'[axis]} is {got}, RAW's {want}")


def check_drawing(dxf, options, exact, label, tmp):
    raw_path = os.path.join(tmp, "out.raw")
    rc, said = run(options + [dxf], raw_path)
    check(rc == 0 and said == b"", f"{label}: trifacet fails for RAW ({rc}): {said!r}")
    raw = raw_triangles(raw_path)
    check(len(raw) > 0, f"{label}: no triangles")
    for fmt in FORMATS:
        for weld in ((False, True) if fmt in ("obj", "ply", "ply-ascii", "off") else (False,)):
            what = f"{label}, {fmt}{' --weld' if weld else ''}"
            path = os.path.join(tmp, "out." + EXTENSIONS[fmt])
            rc, said = run(options + ["--format", fmt] + (["--weld"] if weld else []) + [dxf], path)
            check(rc == 0 and said == b"", f"{what}: trifacet fails ({rc}): {said!r}")
            if meshio:
                read["meshio"] += 1
                check_meshio(path, fmt, raw, exact, what)
            # admesh takes no STL of fewer than four facets, the least a
            # closed solid has.
            if admesh and fmt.startswith("stl") and len(raw) >= 4:
                read["admesh"] += 1
                check_admesh(path, raw, what)
            if assimp:
                read["assimp"] += 1
                check_assimp(path, raw, what)


with tempfile.TemporaryDirectory() as tmp:
    generated = os.path.join(tmp, "four_decimals.dxf")
    drawing_of_four_decimals(generated, 400, 7)
    drawings = [
        (example, [], True, "the example"),
        (example, ["--entities"], True, "the example by entities"),
        (os.path.join(fixtures, "worked.dxf"), [], True, "the worked example"),
        (generated, [], True, "400 faces of four decimals"),
        (generated, ["--entities"], True, "400 faces of four decimals by entities"),
        (os.path.join(fixtures, "entities", "meshes.dxf"), ["--entities"], False, "meshes"),
        (os.path.join(fixtures, "entities", "inserts.dxf"), ["--entities"], False, "block references"),
        (os.path.join(fixtures, "entities", "mesh.dxf"), ["--entities"], False, "a MESH entity"),
    ]
    for dxf, options, exact, label in drawings:
        check_drawing(dxf, options, exact, label, tmp)

print("files read: " + ", ".join(f"{name} {n}" for name, n in read.items()))
print("format readers: " + ("all passed" if not failures else f"{len(failures)} failed"))
sys.exit(1 if failures else 0)
