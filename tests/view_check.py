#!/usr/bin/env python3
"""Checks trifacet-view: the SVG's structure for good RAW files, and one-line
errors with exit status 1 for bad ones.

    view_check.py TRIFACET TRIFACET_VIEW EXAMPLE_DXF png|nopng [EMULATOR...]

nopng: the viewer was built without libpng, and says so for a PNG. With an
emulator (a cross build's), both programs run under it.
"""
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zlib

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


def read_png(path):
    """(width, height, rows of RGB bytes) of an 8-bit RGB PNG, decoded here."""
    data = open(path, "rb").read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} has the PNG signature")
    pos, idat, w, h = 8, b"", 0, 0
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        check(zlib.crc32(kind + body) == struct.unpack(">I", data[pos + 8 + n:pos + 12 + n])[0], f"{kind} CRC")
        pos += 12 + n
        if kind == b"IHDR":
            w, h, depth, colour = struct.unpack(">IIBB", body[:10])
            check(depth == 8 and colour == 2, "8-bit RGB")
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    raw, stride, rows, prev, p = zlib.decompress(idat), w * 3, [], bytearray(w * 3), 0
    for _ in range(h):
        f, line = raw[p], bytearray(raw[p + 1:p + 1 + stride])
        p += 1 + stride
        for i in range(stride):
            a, b, c = (line[i - 3] if i >= 3 else 0), prev[i], (prev[i - 3] if i >= 3 else 0)
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return w, h, rows


def pixel(rows, x, y):
    return tuple(rows[y][3 * x:3 * x + 3])


def shade_colour(normal):
    """The colour of a face with this normal, as the viewer shades a PNG's
    pixels (in steps of 1/255)."""
    light = (0.5, 1.0, 1.6)
    lit = abs(sum(a * b for a, b in zip(normal, light))) / (math.dist(normal, (0, 0, 0)) * math.dist(light, (0, 0, 0)))
    lit = math.floor(lit * 255 + 0.5) / 255
    return tuple(int(math.floor(d + (l - d) * lit + 0.5)) for d, l in ((40, 205), (58, 222), (85, 245)))


def corner(x, y, z):
    return f"{x:.4f} {y:.4f} {z:.4f}\r\n".encode()


def tri(a, b, c):
    return corner(*a) + corner(*b) + corner(*c) + b"\r\n"


R2, R3, R6 = 1 / math.sqrt(2), 1 / math.sqrt(3), 1 / math.sqrt(6)
# Each view: where it looks from, and the world directions of the page's
# right and up, as the manual page states them.
VIEWS = [
    # view, toward the viewer, right, up
    ("iso", (R3, R3, R3), (-R2, R2, 0), (-R6, -R6, 2 * R6)),
    ("top", (0, 0, 1), (1, 0, 0), (0, 1, 0)),
    ("front", (0, -1, 0), (1, 0, 0), (0, 0, 1)),
    ("side", (1, 0, 0), (0, 1, 0), (0, 0, 1)),
]


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def centred_triangle(centre, size):
    """A triangle around centre whose normal (0.3, 1.56, 2.4) no view sees
    edge-on."""
    return tri(*(tuple(c + size * d for c, d in zip(centre, a))
                 for a in ((1, -0.5, 0.2), (-0.4, 1, -0.6), (-0.6, -0.5, 0.4))))


def axis_checks(tmp):
    """Where +X, +Y and +Z land in each view: a large triangle at the origin
    and a small one three units out along each axis, each smaller than the
    one before (so their polygons are told apart by area)."""
    scene = centred_triangle((0, 0, 0), 1) + centred_triangle((3, 0, 0), 0.4) + \
        centred_triangle((0, 3, 0), 0.3) + centred_triangle((0, 0, 3), 0.2)
    for name, toward, right, up in VIEWS:
        raw = os.path.join(tmp, "axes.raw")
        with open(raw, "wb") as f:
            f.write(scene)
        svg = os.path.join(tmp, f"axes_{name}.svg")
        r = subprocess.run(viewer + ["--view", name, raw, svg], capture_output=True)
        check(r.returncode == 0, f"axes, {name} view: drawn")

        def area(p):
            return abs((p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[2][0] - p[0][0]) * (p[1][1] - p[0][1]))
        polys = sorted(polygons(svg), key=area, reverse=True)
        if len(polys) != 4:
            check(False, f"axes, {name} view: four polygons ({len(polys)})")
            continue
        centre = [tuple(sum(c) / 3 for c in zip(*p)) for p in polys]
        for axis, label in enumerate("XYZ"):
            e = tuple(1 if i == axis else 0 for i in range(3))
            # The page's y runs down.
            want = tuple((d > 1e-9) - (d < -1e-9) for d in (dot(e, right), -dot(e, up)))
            du, dv = (centre[axis + 1][i] - centre[0][i] for i in range(2))
            got = tuple((d > 1) - (d < -1) for d in (du, dv))
            check(got == want, f"{name} view: +{label} lands {want} from the origin on the page, not {got}")


def png_checks(raw, tmp):
    """PNG pictures: valid, of the size asked, in each view another, the same
    pixels in any order of the triangles, the nearer surface in front."""
    r = subprocess.run(viewer + [raw, os.path.join(tmp, "example.png")], capture_output=True)
    check(r.returncode == 0 and r.stderr == b"", "the example is drawn as a PNG")
    w, h, rows = read_png(os.path.join(tmp, "example.png"))
    check((w, h) == (800, 600), f"the PNG is 800x600 ({w}x{h})")
    check(any(row != b"\xff" * len(row) for row in rows), "the PNG is not blank")
    if shutil.which("pngcheck"):
        check(subprocess.run(["pngcheck", os.path.join(tmp, "example.png")], capture_output=True).returncode == 0,
              "pngcheck finds the PNG valid")
    pictures = set()
    for v in ("iso", "top", "front", "side"):
        png = os.path.join(tmp, f"example_{v}.png")
        r = subprocess.run(viewer + ["--view", v, "--size", "320x200", raw, png], capture_output=True)
        check(r.returncode == 0 and r.stderr == b"", f"the {v} view is drawn")
        w, h, rows = read_png(png)
        check((w, h) == (320, 200), f"--size 320x200 gives {w}x{h}")
        pictures.add(b"".join(rows))
    check(len(pictures) == 4, "each view of the example differs from the others")

    # Two crossing squares from the top: one at z = 0, one rising as z =
    # x - 1. The nearer shows on each side of the crossing, in either order
    # of the file; from a pipe too.
    flat = tri((0, 0, 0), (2, 0, 0), (2, 2, 0)) + tri((0, 0, 0), (2, 2, 0), (0, 2, 0))
    tilted = tri((0, 0, -1), (2, 0, 1), (2, 2, 1)) + tri((0, 0, -1), (2, 2, 1), (0, 2, -1))
    images = []
    for name, data in (("a", flat + tilted), ("b", tilted + flat)):
        path = os.path.join(tmp, name + ".raw")
        with open(path, "wb") as f:
            f.write(data)
        r = subprocess.run(viewer + ["--view", "top", path, path + ".png"], capture_output=True)
        check(r.returncode == 0, f"crossing squares, order {name}")
        images.append(read_png(path + ".png"))
    check(images[0] == images[1], "the same pixels whatever the order of the triangles")
    # Fitted to 800x600 with a margin of 20: the squares span x 120 to 680,
    # y 20 to 580; world (0.5, 1) is pixel (260, 300), (1.5, 1) is (540, 300).
    rows = images[0][2]
    check(pixel(rows, 260, 300) == shade_colour((0, 0, 1)), f"the flat square is nearer left ({pixel(rows, 260, 300)})")
    check(pixel(rows, 540, 300) == shade_colour((-1, 0, 1)), f"the tilted one right ({pixel(rows, 540, 300)})")
    with open(os.path.join(tmp, "a.raw"), "rb") as f:
        r = subprocess.run(viewer + ["--view", "top", "/dev/stdin", os.path.join(tmp, "pipe.png")], stdin=f,
                           capture_output=True)
    check(r.returncode == 0 and read_png(os.path.join(tmp, "pipe.png")) == images[0], "a pipe gives the same pixels")


def strokes(svg):
    return ET.parse(svg).getroot().find(SVG + "g").get("stroke") is not None


def covers(x0, x1, y0, y1):
    """The pixels not white are exactly those of columns x0 to x1 - 1 and
    rows y0 to y1 - 1."""
    def test(png):
        w, h, rows = read_png(png)
        drawn = {(x, y) for y in range(h) for x in range(w) if pixel(rows, x, y) != (255, 255, 255)}
        return drawn == {(x, y) for y in range(y0, y1) for x in range(x0, x1)}
    return test


def grid(k, side, rise=(0, 0)):
    """k x k cells of the given side, one right triangle in each."""
    return b"".join(tri((i * side, j * side, 0), ((i + 1) * side, j * side, rise[0]), (i * side, (j + 1) * side, rise[1]))
                    for i in range(k) for j in range(k))


SQUARE = tri((0, 0, 0), (1, 0, 0), (1, 1, 0)) + tri((0, 0, 0), (1, 1, 0), (0, 1, 0))
# Each picture: what it shows, the RAW file, the options, the kind of
# picture, and a test of it. Every PNG is also drawn from the triangles in
# reverse order, and must come out the same.
PICTURES = [
    ("1e999 and -1e999 are infinite, so their triangles are not drawn (not taken for the corner before)",
     tri((0, 0, 0), (1, 0, 0), (0, 1, 0)) + corner(2, 0, 0) + corner(3, 0, 0) + b"1e999 1.0000 0.0000\r\n\r\n" +
     corner(4, 0, 0) + corner(5, 0, 0) + b"-1e999 1.0000 0.0000\r\n\r\n", [], "svg", lambda p: len(polygons(p)) == 1),
    ("two overlapping triangles in one plane: the same pixels in either order (depth ties)",
     tri((0, 0, 0), (2, 0, 0), (0, 2, 0)) + tri((0.5, 0.5, 0), (2.5, 0.5, 0), (0.5, 2.5, 0)), ["--view", "top"], "png",
     lambda p: True),
    ("a unit square fitted to 100x100 (edges at 10 and 90) fills exactly its pixels",
     SQUARE, ["--view", "top", "--size", "100x100"], "png", covers(10, 90, 10, 90)),
    ("a unit square fitted to 100x83 (x from 16.8 to 83.2, y from 8.3 to 74.7) fills exactly its pixels",
     SQUARE, ["--view", "top", "--size", "100x83"], "png", covers(17, 83, 8, 75)),
    ("edges: triangles of 0.5 at a scale of 28 are 392 pixels on the page", grid(20, 1), ["--view", "top"], "svg",
     strokes),
    ("no edges: triangles of 200 at a scale of 0.28 are 15.7 pixels on the page", grid(100, 20), ["--view", "top"],
     "svg", lambda p: not strokes(p)),
    ("no edges on a dense mesh in the iso view", grid(150, 1, (0.1, 0.2)), [], "svg", lambda p: not strokes(p)),
]


def picture_checks(tmp):
    for what, scene, options, kind, test in PICTURES:
        if kind == "png" and not with_png:
            continue
        drawn = []
        records = scene.split(b"\r\n\r\n")[:-1]
        for order, data in (("", scene), (" (reversed)", b"".join(r + b"\r\n\r\n" for r in reversed(records)))):
            raw = os.path.join(tmp, "picture.raw")
            with open(raw, "wb") as f:
                f.write(data)
            out = os.path.join(tmp, "picture." + kind)
            r = subprocess.run(viewer + options + [raw, out], capture_output=True)
            check(r.returncode == 0, f"{what}{order}: drawn ({r.stderr})")
            check(test(out), what + order)
            with open(out, "rb") as f:
                drawn.append(f.read())
            if kind == "svg":
                break
        check(len(set(drawn)) == 1, f"{what}: the same PNG in either order")
    check(strokes(os.path.join(tmp, "example.svg")), "strokes on the example")


def error_checks(tmp):
    # Errors: one line on standard error, nothing on standard output, status 1.
    bad = {
        "missing file": None,
        "a line of two numbers": b"1 2\r\n0 0 0\r\n1 1 1\r\n\r\n",
        "a word": b"1 2 x\r\n0 0 0\r\n1 1 1\r\n\r\n",
        "four numbers": b"1 2 3 4\r\n0 0 0\r\n1 1 1\r\n\r\n",
        "a record cut short": tri((0, 0, 0), (1, 0, 0), (0, 1, 0)) + corner(1, 2, 3) + corner(4, 5, 6),
        "no empty line": corner(0, 0, 0) + corner(1, 0, 0) + corner(0, 1, 0) + corner(9, 9, 9),
    }
    good = os.path.join(tmp, "good.raw")
    with open(good, "wb") as f:
        f.write(tri((0, 0, 0), (1, 0, 0), (0, 1, 0)))
    for what, args in {"a view that does not exist": ["--view", "below"], "a size of zero": ["--size", "0x10"],
                       "a width too large": ["--size", "9000x10"],
                       "a height too large": ["--size", "10x9000"], "a size without x": ["--size", "640"],
                       "a size of words": ["--size", "axb"], "an unknown option": ["--colour"],
                       "an option without its value": ["--view"]}.items():
        r = subprocess.run(viewer + args + [good, os.path.join(tmp, "bad.png")], capture_output=True)
        lines = r.stderr.decode().splitlines()
        check(r.returncode == 1, f"{what}: exit status 1 (got {r.returncode})")
        check(len(lines) == 1 and lines[0].startswith("trifacet-view: "), f"{what}: one error line ({lines})")
        check(r.stdout == b"", f"{what}: nothing on standard output")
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


with_png = sys.argv[4] == "png"
emulator = sys.argv[5:]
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

    if with_png:
        png_checks(raw, tmp)
    else:
        # Built without libpng: one clear line for a PNG.
        r = subprocess.run(viewer + [raw, os.path.join(tmp, "example.png")], capture_output=True)
        lines = r.stderr.decode().splitlines()
        check(r.returncode == 1 and len(lines) == 1 and "PNG" in lines[0], f"without libpng, one line ({lines})")
    axis_checks(tmp)
    picture_checks(tmp)
    error_checks(tmp)

print("view checks: " + ("all passed" if not failures else f"{len(failures)} failed"))
sys.exit(1 if failures else 0)
