#!/usr/bin/env python3
"""Checks trifacet-view end to end: where each view puts the axes, the
light, the pixels it fills, the help, the version and its refusals; the
formats it reads are checked in view_formats.py.

    view_check.py TRIFACET TRIFACET_VIEW EXAMPLE_DXF png|nopng [EMULATOR...]

nopng: the viewer was built without libpng, and says so for a PNG. With an
emulator (a cross build's), both programs run under it.
"""
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

import view_formats
import view_support as vs
from view_support import SVG, check, corner, failures, pixel, polygons, read_png, svg_faces, tri, view


def shade_colour(normal, frame):
    """The colour of a face with this normal in a view (toward, right, up),
    as the viewer shades a PNG's pixels (in steps of 1/255): a light from
    the viewer, above and to the left."""
    toward, right, up = frame
    light = tuple(-r + 2 * u + 4 * t for t, r, u in zip(toward, right, up))
    lit = dot(normal, light) / (math.dist(normal, (0, 0, 0)) * math.dist(light, (0, 0, 0)))
    lit = max(0.0, -lit if dot(normal, toward) < 0 else lit)
    lit = math.floor(lit * 255 + 0.5) / 255
    return tuple(int(math.floor(d + (l - d) * lit + 0.5)) for d, l in ((40, 205), (58, 222), (85, 245)))


R2, R3, R6 = 1 / math.sqrt(2), 1 / math.sqrt(3), 1 / math.sqrt(6)
# Each view: where it looks from, and the world directions of the page's
# right and up, as the manual page states them.
VIEWS = [
    # view, up axis, toward the viewer, right, up
    ("iso", "z", (R3, R3, R3), (-R2, R2, 0), (-R6, -R6, 2 * R6)),
    ("top", "z", (0, 0, 1), (1, 0, 0), (0, 1, 0)),
    ("front", "z", (0, -1, 0), (1, 0, 0), (0, 0, 1)),
    ("side", "z", (1, 0, 0), (0, 1, 0), (0, 0, 1)),
    ("iso", "y", (R3, R3, R3), (R2, 0, -R2), (-R6, 2 * R6, -R6)),
    ("top", "y", (0, 1, 0), (1, 0, 0), (0, 0, -1)),
    ("front", "y", (0, 0, 1), (1, 0, 0), (0, 1, 0)),
    ("side", "y", (1, 0, 0), (0, 0, -1), (0, 1, 0)),
]


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def along(*terms):
    """The sum of (factor, vector) terms."""
    return tuple(sum(f * v[i] for f, v in terms) for i in range(3))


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
    raw = os.path.join(tmp, "axes.raw")
    with open(raw, "wb") as f:
        f.write(scene)
    for name, up_axis, toward, right, up in VIEWS:
        what = f"--view {name} --up {up_axis}"
        svg = os.path.join(tmp, "axes.svg")
        r = subprocess.run(vs.viewer + ["--view", name, "--up", up_axis, raw, svg], capture_output=True)
        check(r.returncode == 0, f"axes, {what}: drawn")

        def area(p):
            return abs((p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[2][0] - p[0][0]) * (p[1][1] - p[0][1]))
        polys = sorted(polygons(svg), key=area, reverse=True)
        if len(polys) != 4:
            check(False, f"axes, {what}: four polygons ({len(polys)})")
            continue
        centre = [tuple(sum(c) / 3 for c in zip(*p)) for p in polys]
        for axis, label in enumerate("XYZ"):
            e = tuple(1 if i == axis else 0 for i in range(3))
            # The page's y runs down.
            want = tuple((d > 1e-9) - (d < -1e-9) for d in (dot(e, right), -dot(e, up)))
            du, dv = (centre[axis + 1][i] - centre[0][i] for i in range(2))
            got = tuple((d > 1) - (d < -1) for d in (du, dv))
            check(got == want, f"{what}: +{label} lands {want} from the origin on the page, not {got}")


def light_checks(tmp):
    """The head light: in every view, of five squares side by side, the one
    facing the viewer is the brightest, then those tilted by 60 degrees to
    the page's up, left, right and down, in this order (a light from the
    viewer, above and to the left). Each square's two triangles are wound
    opposite ways and must get the same colour."""
    order = ("facing", "up", "left", "right", "down")
    c, s = 0.5, math.sqrt(3) / 2
    for name, up_axis, toward, right, up in VIEWS:
        tilt = {"facing": toward, "up": along((c, toward), (s, up)), "down": along((c, toward), (-s, up)),
                "left": along((c, toward), (-s, right)), "right": along((c, toward), (s, right))}
        scene = b""
        for k, face in enumerate(order):
            n = tilt[face]
            a = cross(n, up if face in ("left", "right") else right)
            a = tuple(x / math.dist(a, (0, 0, 0)) for x in a)
            b = cross(n, a)
            centre = along((3 * k, right))
            p = [along((1, centre), (i, a), (j, b)) for i, j in ((-.5, -.5), (.5, -.5), (.5, .5), (-.5, .5))]
            scene += tri(p[0], p[1], p[2]) + tri(p[0], p[3], p[2])
        raw = os.path.join(tmp, "light.raw")
        with open(raw, "wb") as f:
            f.write(scene)
        svg = os.path.join(tmp, "light.svg")
        r = subprocess.run(vs.viewer + ["--view", name, "--up", up_axis, raw, svg], capture_output=True)
        what = f"the light, --view {name} --up {up_axis}"
        check(r.returncode == 0, f"{what}: drawn")
        faces = sorted(svg_faces(svg), key=lambda f: sum(x for x, _ in f[0]))
        if len(faces) != 10:
            check(False, f"{what}: ten polygons ({len(faces)})")
            continue
        fills = [faces[2 * k][1] for k in range(5)]
        check(all(faces[2 * k][1] == faces[2 * k + 1][1] for k in range(5)), f"{what}: either winding, one colour")
        got = tuple(order[k] for k in sorted(range(5), key=lambda k: -sum(fills[k])))
        check(got == order, f"{what}: brightest first {got}, not {order}")


def png_checks(raw, tmp):
    """PNG pictures: valid, of the size asked, in each view another, the same
    pixels in any order of the triangles, the nearer surface in front."""
    r = subprocess.run(vs.viewer + [raw, os.path.join(tmp, "example.png")], capture_output=True)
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
        r = subprocess.run(vs.viewer + ["--view", v, "--size", "320x200", raw, png], capture_output=True)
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
        r = subprocess.run(vs.viewer + ["--view", "top", path, path + ".png"], capture_output=True)
        check(r.returncode == 0, f"crossing squares, order {name}")
        images.append(read_png(path + ".png"))
    check(images[0] == images[1], "the same pixels whatever the order of the triangles")
    # Fitted to 800x600 with a margin of 20: the squares span x 120 to 680,
    # y 20 to 580; world (0.5, 1) is pixel (260, 300), (1.5, 1) is (540, 300).
    rows = images[0][2]
    top = VIEWS[1][2:]
    check(pixel(rows, 260, 300) == shade_colour((0, 0, 1), top),
          f"the flat square is nearer left ({pixel(rows, 260, 300)})")
    check(pixel(rows, 540, 300) == shade_colour((-1, 0, 1), top), f"the tilted one right ({pixel(rows, 540, 300)})")
    r = subprocess.run(vs.viewer + ["--view", "top", "/dev/stdin", os.path.join(tmp, "pipe.png")],
                       input=flat + tilted, capture_output=True)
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
    return b"".join(tri((i * side, j * side, 0), ((i + 1) * side, j * side, rise[0]),
                        (i * side, (j + 1) * side, rise[1])) for i in range(k) for j in range(k))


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
        if kind == "png" and not vs.with_png:
            continue
        drawn = []
        records = scene.split(b"\r\n\r\n")[:-1]
        for order, data in (("", scene), (" (reversed)", b"".join(r + b"\r\n\r\n" for r in reversed(records)))):
            raw = os.path.join(tmp, "picture.raw")
            with open(raw, "wb") as f:
                f.write(data)
            out = os.path.join(tmp, "picture." + kind)
            r = subprocess.run(vs.viewer + options + [raw, out], capture_output=True)
            check(r.returncode == 0, f"{what}{order}: drawn ({r.stderr})")
            check(test(out), what + order)
            with open(out, "rb") as f:
                drawn.append(f.read())
            if kind == "svg":
                break
        check(len(set(drawn)) == 1, f"{what}: the same PNG in either order")
    check(strokes(os.path.join(tmp, "example.svg")), "strokes on the example")


def option_error_checks(tmp):
    """Bad options: one line on standard error, nothing on standard output,
    status 1."""
    good = os.path.join(tmp, "good.raw")
    with open(good, "wb") as f:
        f.write(tri((0, 0, 0), (1, 0, 0), (0, 1, 0)))
    for what, args in {"a view that does not exist": ["--view", "below"], "a size of zero": ["--size", "0x10"],
                       "a width too large": ["--size", "9000x10"],
                       "a height too large": ["--size", "10x9000"], "a size without x": ["--size", "640"],
                       "a size of words": ["--size", "axb"], "an unknown option": ["--colour"],
                       "an option without its value": ["--view"]}.items():
        r = subprocess.run(vs.viewer + args + [good, os.path.join(tmp, "bad.png")], capture_output=True)
        lines = r.stderr.decode().splitlines()
        check(r.returncode == 1, f"{what}: exit status 1 (got {r.returncode})")
        check(len(lines) == 1 and lines[0].startswith("trifacet-view: "), f"{what}: one error line ({lines})")
        check(r.stdout == b"", f"{what}: nothing on standard output")


def command_line_checks(tmp):
    """Help, version, usage and the picture's name: the exact streams and
    status."""
    with open(os.path.join(os.path.dirname(vs.example), "..", "CMakeLists.txt")) as f:
        version = re.search(r"project\(trifacet VERSION ([0-9.]+)", f.read()).group(1)
    good = os.path.join(tmp, "good.raw")
    with open(good, "wb") as f:
        f.write(tri((0, 0, 0), (1, 0, 0), (0, 1, 0)))
    usage = b"usage: trifacet-view [--view iso|top|front|side] [--size WxH] FILE.raw PICTURE.svg|PICTURE.png\n"
    help_start = b"Usage: trifacet-view [OPTION]... FILE PICTURE\n"
    jpg, bare = os.path.join(tmp, "pic.jpg"), os.path.join(tmp, "pic")
    cases = [
        # arguments, status, standard output (or its start, ending in ...), standard error
        (["--help"], 0, help_start + b"...", b""),
        (["-h"], 0, help_start + b"...", b""),
        (["--view", "top", "--help", "x"], 0, help_start + b"...", b""),
        (["--version"], 0, f"trifacet-view {version}\nLicence: MIT; see LICENSE\n".encode(), b""),
        ([good, "-h", "a.svg"], 1, b"", usage),  # -h only as the first word
        ([], 1, b"", usage),
        ([good], 1, b"", usage),
        ([good, "a.svg", "b.svg"], 1, b"", usage),
        ([good, jpg], 1, b"", f"trifacet-view: cannot write {jpg}: a picture's name ends in .png or .svg\n".encode()),
        ([good, bare], 1, b"", f"trifacet-view: cannot write {bare}: a picture's name ends in .png or .svg\n".encode()),
        (["--up", "x", good, "a.svg"], 1, b"", b'trifacet-view: --up takes z or y, not "x"\n'),
        (["--", "--help", os.path.join(tmp, "dash.svg")], 1, b"",
         b"trifacet-view: cannot open --help: No such file or directory\n"),
    ]
    for args, status, out, err in cases:
        r = subprocess.run(vs.viewer + args, capture_output=True)
        what = "trifacet-view " + " ".join(args)
        check(r.returncode == status, f"{what}: status {status} (got {r.returncode})")
        check(r.stdout.startswith(out[:-3]) if out.endswith(b"...") else r.stdout == out,
              f"{what}: standard output {r.stdout[:80]}")
        check(r.stderr == err, f"{what}: standard error {r.stderr}")
    check(not os.path.exists(jpg) and not os.path.exists(bare), "a picture of another name is not written")
    text = subprocess.run(vs.viewer + ["--help"], capture_output=True).stdout.decode()
    for word in ("--view", "--up", "--size", "--help", "--version", "-h,", "--  ", "Exit status", "Examples"):
        check(word in text, f"the help names {word}")
    upper = os.path.join(tmp, "upper.SVG")
    check(subprocess.run(vs.viewer + [good, upper]).returncode == 0 and os.path.exists(upper), ".SVG is an SVG too")
    if os.path.exists("/dev/full"):
        with open("/dev/full", "wb") as full:
            r = subprocess.run(vs.viewer + ["--help"], stdout=full, stderr=subprocess.PIPE)
        check(r.returncode == 1 and r.stderr == b"trifacet-view: cannot write to standard output\n",
              f"help to a full disk: status 1 and a message ({r.returncode}, {r.stderr})")


vs.with_png = sys.argv[4] == "png"
emulator = sys.argv[5:]
vs.trifacet, vs.viewer, vs.example = emulator + [sys.argv[1]], emulator + [sys.argv[2]], sys.argv[3]
with tempfile.TemporaryDirectory() as tmp:
    # The bundled example: 16 triangles, none degenerate.
    raw = os.path.join(tmp, "example.raw")
    subprocess.run(vs.trifacet + [vs.example, raw], check=True, capture_output=True)
    svg = os.path.join(tmp, "example.svg")
    r = subprocess.run(vs.viewer + [raw, svg], capture_output=True)
    check(r.returncode == 0 and r.stderr == b"", "the example is drawn")
    check(len(polygons(svg)) == 16, "one polygon per triangle of the example")
    # The README's picture is what the program draws now.
    readme_picture = os.path.join(os.path.dirname(vs.example), "..", "docs", "two_layers.svg")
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

    # Nothing to draw: an empty but valid picture, and a word on standard
    # error.
    for what, data in (("an empty file", b""), ("only triangles without area", tri((0, 0, 0), (1, 1, 1), (2, 2, 2)))):
        for kind in ("svg", "png") if vs.with_png else ("svg",):
            path = os.path.join(tmp, "nothing.raw")
            with open(path, "wb") as f:
                f.write(data)
            out = os.path.join(tmp, "nothing." + kind)
            r = subprocess.run(vs.viewer + ["--size", "80x60", path, out], capture_output=True)
            check(r.returncode == 0 and r.stdout == b"", f"{what}, {kind}: no error")
            check(r.stderr == f"trifacet-view: {path}: no triangle to draw (none has an area and finite corners); "
                  "the picture is empty\n".encode(), f"{what}, {kind}: says so ({r.stderr})")
            check(polygons(out) == [] if kind == "svg" else read_png(out)[2] == [b"\xff" * 240] * 60,
                  f"{what}, {kind}: an empty picture")

    if vs.with_png:
        png_checks(raw, tmp)
    else:
        # Built without libpng: one clear line for a PNG.
        r = subprocess.run(vs.viewer + [raw, os.path.join(tmp, "example.png")], capture_output=True)
        lines = r.stderr.decode().splitlines()
        check(r.returncode == 1 and len(lines) == 1 and "PNG" in lines[0], f"without libpng, one line ({lines})")
    axis_checks(tmp)
    light_checks(tmp)
    picture_checks(tmp)
    option_error_checks(tmp)
    command_line_checks(tmp)
    view_formats.format_checks(tmp)
    view_formats.file_error_checks(tmp)
    view_formats.converter_format_checks(tmp)

print("view checks: " + ("all passed" if not failures else f"{len(failures)} failed"))
sys.exit(1 if failures else 0)
