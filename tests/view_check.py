#!/usr/bin/env python3
"""Checks trifacet-view: the SVG's structure for good RAW files, and one-line
errors with exit status 1 for bad ones.

    view_check.py TRIFACET TRIFACET_VIEW EXAMPLE_DXF [EMULATOR...]

With an emulator (a cross build's), both programs run under it.
"""
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def view(raw_bytes, tmp, name="in.raw"):
    raw = os.path.join(tmp, name)
    with open(raw, "wb") as f:
        f.write(raw_bytes)
    svg = os.path.join(tmp, name + ".svg")
    r = subprocess.run(viewer + [raw, svg], capture_output=True)
    return r, svg


def polygons(svg):
    root = ET.parse(svg).getroot()  # raises on XML that is not well-formed
    check(root.tag == SVG + "svg", "the root is an svg element")
    x0, y0, w, h = (float(v) for v in root.get("viewBox").split())
    polys = root.iter(SVG + "polygon")
    out = []
    for p in polys:
        pts = [tuple(float(c) for c in pair.split(",")) for pair in p.get("points").split()]
        check(len(pts) == 3, "a polygon has three points")
        for x, y in pts:
            check(x0 <= x <= x0 + w and y0 <= y <= y0 + h, f"point {x},{y} inside the view box")
        out.append(pts)
    return out


def corner(x, y, z):
    return f"{x:.4f} {y:.4f} {z:.4f}\r\n".encode()


def tri(a, b, c):
    return corner(*a) + corner(*b) + corner(*c) + b"\r\n"


emulator = sys.argv[4:]
trifacet, viewer, example = emulator + [sys.argv[1]], emulator + [sys.argv[2]], sys.argv[3]
with tempfile.TemporaryDirectory() as tmp:
    # The bundled example: 16 triangles, none degenerate.
    raw = os.path.join(tmp, "example.raw")
    subprocess.run(trifacet + [example, raw], check=True, capture_output=True)
    svg = os.path.join(tmp, "example.svg")
    r = subprocess.run(viewer + [raw, svg], capture_output=True)
    check(r.returncode == 0 and r.stderr == b"", "the example is drawn")
    check(len(polygons(svg)) == 16, "one polygon per triangle of the example")
    # The README's picture is what the program draws now.
    readme_picture = os.path.join(os.path.dirname(example), "..", "docs", "two_layers.svg")
    with open(svg, "rb") as a, open(readme_picture, "rb") as b:
        check(a.read() == b.read(), "docs/two_layers.svg is the example as trifacet-view draws it")

    # Degenerate triangles (no area) are not drawn; LF line ends are read too.
    data = tri((0, 0, 0), (1, 0, 0), (0, 1, 0)) + tri((0, 0, 0), (1, 1, 1), (2, 2, 2)) + \
        tri((5, 5, 5), (5, 5, 5), (5, 5, 5))
    r, svg = view(data, tmp)
    check(r.returncode == 0, "degenerate triangles are no error")
    check(len(polygons(svg)) == 1, "degenerate triangles are not drawn")
    r, svg = view(data.replace(b"\r\n", b"\n"), tmp)
    check(r.returncode == 0 and len(polygons(svg)) == 1, "LF line ends")

    # Far-apart and tiny coordinates still fit the page.
    r, svg = view(tri((-1e9, 0, 0), (1e9, 3, 0), (0, 0, 1e9)) + tri((0, 0, 0), (1e-3, 0, 0), (0, 1e-3, 0)), tmp)
    check(r.returncode == 0 and len(polygons(svg)) == 2, "extreme coordinates")

    # An empty RAW file gives an empty but valid picture.
    r, svg = view(b"", tmp)
    check(r.returncode == 0 and r.stderr == b"", "an empty file is no error")
    check(polygons(svg) == [], "an empty file draws nothing")

    # Errors: one line on standard error, nothing on standard output, status 1.
    bad = {
        "missing file": None,
        "a line of two numbers": b"1 2\r\n0 0 0\r\n1 1 1\r\n\r\n",
        "a word": b"1 2 x\r\n0 0 0\r\n1 1 1\r\n\r\n",
        "four numbers": b"1 2 3 4\r\n0 0 0\r\n1 1 1\r\n\r\n",
        "a record cut short": tri((0, 0, 0), (1, 0, 0), (0, 1, 0)) + corner(1, 2, 3) + corner(4, 5, 6),
        "no empty line": corner(0, 0, 0) + corner(1, 0, 0) + corner(0, 1, 0) + corner(9, 9, 9),
    }
    for what, data in bad.items():
        if data is None:
            out = os.path.join(tmp, "missing.svg")
            r = subprocess.run(viewer + [os.path.join(tmp, "missing.raw"), out], capture_output=True)
        else:
            r, _ = view(data, tmp, "bad.raw")
        lines = r.stderr.decode().splitlines()
        check(r.returncode == 1, f"{what}: exit status 1 (got {r.returncode})")
        check(len(lines) == 1 and lines[0].startswith("trifacet-view: "), f"{what}: one error line ({lines})")
        check(r.stdout == b"", f"{what}: nothing on standard output")

print("view checks: " + ("all passed" if not failures else f"{len(failures)} failed"))
sys.exit(1 if failures else 0)
