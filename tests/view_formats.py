"""Checks that trifacet-view reads every format trifacet writes, told by
the file's bytes, and refuses files that are not meshes of their format."""
import os
import struct
import subprocess
import warnings

import view_support as vs
from view_support import check, corner, polygons, tri

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "view")
PYRAMID = [(0, 0, 0), (2, 0, 0), (2, 2, 0), (0, 2, 0), (0.75, 1.25, 1.5)]
PYRAMID_FACES = [(0, 3, 2, 1), (0, 1, 4), (1, 2, 4), (2, 3, 4), (3, 0, 4)]


def fan(face):
    return [(face[0], face[k], face[k + 1]) for k in range(1, len(face) - 1)]


def binary_stl(header, triangles):
    """A binary STL of these triangles (each three corners), normals zero."""
    out = header.ljust(80, b" ") + struct.pack("<I", len(triangles))
    for t in triangles:
        out += struct.pack("<12fH", 0, 0, 0, *(c for v in t for c in v), 0)
    return out


def binary_ply(order):
    """The pyramid as a binary PLY of mixed types, with properties and an
    element that are left out."""
    head = (f"ply\nformat binary_{'little' if order == '<' else 'big'}_endian 1.0\ncomment mixed types\n"
            "element vertex 5\nproperty double x\nproperty float y\nproperty float z\nproperty list uchar int extra\n"
            "element face 5\nproperty short kind\nproperty list uchar uint vertex_indices\nproperty uchar flags\n"
            "element edge 1\nproperty int vertex1\nproperty int vertex2\nend_header\n").encode()
    body = b"".join(struct.pack(order + "dffBii", *v, 2, 7, 8) for v in PYRAMID)
    body += b"".join(struct.pack(f"{order}hB{len(f)}IB", 1, len(f), *f, 9) for f in PYRAMID_FACES)
    return head + body + struct.pack(order + "ii", 0, 1)


def format_checks(tmp):
    """Every format trifacet writes, told by its bytes: the same pyramid (a
    square base as one polygon, four sides) in each gives the same picture
    as its RAW file, from a file and from a pipe."""
    triangles = [tuple(PYRAMID[i] for i in t) for f in PYRAMID_FACES for t in fan(f)]
    files = {"pyramid.raw": b"".join(tri(*t) for t in triangles)}
    files.update((name, open(os.path.join(FIXTURES, name), "rb").read())
                 for name in ("pyramid.obj", "pyramid_ascii.stl", "pyramid_ascii.ply", "pyramid.off"))
    files["pyramid.stl"] = binary_stl(b"binary STL by view_check", triangles)
    files["pyramid_solid.stl"] = binary_stl(b"solid pyramid, yet binary", triangles)
    files["pyramid_le.ply"] = binary_ply("<")
    files["pyramid_be.ply"] = binary_ply(">")
    # An element of no properties takes no bytes, whatever its count.
    files["pyramid_empty_element.ply"] = files["pyramid_ascii.ply"].replace(
        b"element vertex", b"element nothing 9000000000000000000\nelement vertex")
    try:  # Debian's python3-meshio, where it is installed, writes some too
        import meshio
        import numpy
        mesh = meshio.Mesh(numpy.array(PYRAMID, dtype=float),
                           [("triangle", numpy.array([t for f in PYRAMID_FACES for t in fan(f)], dtype=numpy.int32))])
        for name, fmt, binary in (("meshio.stl", "stl", True), ("meshio_ascii.stl", "stl", False),
                                  ("meshio.obj", "obj", None), ("meshio.ply", "ply", True),
                                  ("meshio_ascii.ply", "ply", False), ("meshio.off", "off", None)):
            path = os.path.join(tmp, name)
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                meshio.write(path, mesh, file_format=fmt, **({} if binary is None else {"binary": binary}))
            files[name] = open(path, "rb").read()
    except ImportError:
        pass
    pictures = {}
    for name, data in files.items():
        path = os.path.join(tmp, name)
        with open(path, "wb") as f:
            f.write(data)
        for kind in ("svg", "png") if vs.with_png else ("svg",):
            out = os.path.join(tmp, f"{name}.{kind}")
            try:  # an element of no bytes is no reason to loop
                r = subprocess.run(vs.viewer + [path, out], capture_output=True, timeout=120)
            except subprocess.TimeoutExpired:
                check(False, f"{name} is drawn as {kind} within two minutes")
                continue
            check(r.returncode == 0 and r.stderr == b"", f"{name} is drawn as {kind} ({r.stderr})")
            pictures[name, kind] = open(out, "rb").read() if r.returncode == 0 else None
            if kind == "png":
                r = subprocess.run(vs.viewer + ["/dev/stdin", out], input=data, capture_output=True)
                check(r.returncode == 0 and open(out, "rb").read() == pictures[name, kind],
                      f"{name} from a pipe: the same PNG ({r.stderr})")
    for (name, kind), picture in pictures.items():
        check(picture == pictures["pyramid.raw", kind], f"{name}: the same {kind} as pyramid.raw")


def file_error_checks(tmp):
    """Files that are not meshes of their format: one line naming the fault
    on standard error, nothing on standard output, status 1."""
    v3 = b"v 0 0 0\nv 1 0 0\nv 0 1 0\n"
    ply = b"ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
    faces = b"element face 1\nproperty list uchar int vertex_indices\n"
    pyramid = [tuple(PYRAMID[i] for i in t) for f in PYRAMID_FACES for t in fan(f)]
    stl_text = open(os.path.join(FIXTURES, "pyramid_ascii.stl"), "rb").read()
    bad = [
        # what, the file (None: missing), from a pipe, a part of the message
        ("a missing file", None, False, "cannot open"),
        ("RAW: a line of two numbers", b"1 2\r\n0 0 0\r\n1 1 1\r\n\r\n", False, ":1: not three numbers"),
        ("RAW: a word", b"1 2 x\r\n0 0 0\r\n1 1 1\r\n\r\n", False, ":1: not three numbers"),
        ("RAW: four numbers", b"1 2 3 4\r\n0 0 0\r\n1 1 1\r\n\r\n", False, ":1: not three numbers"),
        ("RAW: a record cut short", tri((0, 0, 0), (1, 0, 0), (0, 1, 0)) + corner(1, 2, 3) + corner(4, 5, 6), False,
         "cut short"),
        ("RAW: no empty line", corner(0, 0, 0) + corner(1, 0, 0) + corner(0, 1, 0) + corner(9, 9, 9), False,
         ":4: no empty line"),
        ("RAW: a line longer than 1 MiB", b"1" * (1 << 20) + b"\r\n", False, ":1: a line longer than 1 MiB"),
        ("binary STL: not the size of its count", binary_stl(b"x", pyramid)[:-10], False, "has 384 bytes, not 374"),
        ("binary STL: cut short in a pipe", binary_stl(b"x", pyramid)[:-10], True, "cut short after 5 of its 6"),
        ("binary STL: bytes after its triangles in a pipe", binary_stl(b"x", pyramid) + b"\0", True, "more bytes"),
        ("binary: too short for an STL", b"\x00\x01\x02", False, "too short"),
        ("ASCII STL: no endsolid", stl_text[:stl_text.rindex(b"endsolid")], False, "no endsolid"),
        ("ASCII STL: a vertex of two numbers", stl_text.replace(b"vertex 0 2 0", b"vertex 0 2", 1), False,
         ":5: a vertex needs three numbers"),
        ("ASCII STL: a word out of place", stl_text.replace(b"endloop", b"vertex 0 0 0\n endfacet", 1), False,
         ":8: \"vertex\" or \"endloop\" expected, not \"endfacet\""),
        ("OBJ: a face before its vertex", b"v 0 0 0\nv 1 0 0\nf 1 2 3\nv 0 1 0\n", False,
         ":3: vertex 3 is not among the 2"),
        ("OBJ: a relative index too far back", v3 + b"f -1 -2 -4\n", False, ":4: vertex -4 is not among the 3"),
        ("OBJ: index 0", v3 + b"f 0 1 2\n", False, ":4: \"0\" is not a vertex index"),
        ("OBJ: an index that is a word", v3 + b"f 1 2 c/1\n", False, ":4: \"c/1\" is not a vertex index"),
        ("OBJ: a vertex of two numbers", b"v 0 0\n", False, ":1: a vertex needs three numbers"),
        ("PLY: an index beyond the vertices", ply + faces + b"end_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n", False,
         "vertex 3, not among the 3"),
        ("PLY: data cut short", binary_ply("<")[:-30], False, "cut short in its PLY data"),
        ("PLY: a count beyond the data", ply.replace(b"vertex 3", b"vertex 999999999999") + faces +
         b"end_header\n0 0 0\n", False, "cut short in its PLY data"),
        ("PLY: an unknown format", ply.replace(b"ascii", b"binary_middle_endian") + b"end_header\n", False,
         ":2: an unknown PLY format"),
        ("PLY: faces before vertices", ply[:21] + faces + ply[21:] + b"end_header\n", False,
         "faces come before their vertices"),
        ("PLY: vertices without z", ply.replace(b"property float z\n", b"") + b"end_header\n", False,
         "no property z"),
        ("PLY: a list count that is no integer", ply + faces + b"end_header\n0 0 0\n1 0 0\n0 1 0\n2.5 0 1 2\n",
         False, "\"2.5\" is not a number of its type"),
        ("OFF: cut short", b"OFF\n3 1 0\n0 0 0\n1 0 0\n", False, "cut short before a vertex line"),
        ("OFF: an index beyond the vertices", b"OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n", False,
         ":6: vertex 3 is not among its 3"),
        ("OFF: binary", b"OFF BINARY\n", False, "binary OFF"),
    ]
    for what, data, pipe, message in bad:
        path = os.path.join(tmp, "missing.raw" if data is None else "bad")
        if data is not None:
            with open(path, "wb") as f:
                f.write(data)
        if pipe:
            r = subprocess.run(vs.viewer + ["/dev/stdin", os.path.join(tmp, "bad.svg")], input=data,
                               capture_output=True)
        else:
            r = subprocess.run(vs.viewer + [path, os.path.join(tmp, "bad.svg")], capture_output=True)
        lines = r.stderr.decode().splitlines()
        check(r.returncode == 1, f"{what}: exit status 1 (got {r.returncode})")
        check(len(lines) == 1 and lines[0].startswith("trifacet-view: ") and message in lines[0],
              f"{what}: one error line with {message!r} ({lines})")
        check(r.stdout == b"", f"{what}: nothing on standard output")


def converter_format_checks(tmp):
    """What trifacet writes in each of its formats, with merged vertices
    too: the same polygons as its RAW file (within the RAW's four decimals
    and the float of STL)."""
    raw_svg = os.path.join(tmp, "example.svg")
    want = sorted(polygons(raw_svg))
    for fmt, weld in (("stl", []), ("stl-ascii", []), ("obj", []), ("ply", []), ("ply-ascii", []), ("off", []),
                      ("obj", ["--weld"]), ("ply", ["--weld"]), ("ply-ascii", ["--weld"]), ("off", ["--weld"])):
        out = os.path.join(tmp, "converted." + fmt)
        r = subprocess.run(vs.trifacet + ["--format", fmt] + weld + [vs.example, out], capture_output=True)
        fmt = " ".join([fmt] + weld)
        check(r.returncode == 0, f"trifacet --format {fmt} converts the example")
        svg = os.path.join(tmp, "converted.svg")
        r = subprocess.run(vs.viewer + [out, svg], capture_output=True)
        check(r.returncode == 0 and r.stderr == b"", f"trifacet --format {fmt}: drawn ({r.stderr})")
        got = sorted(polygons(svg)) if r.returncode == 0 else []
        check(len(got) == len(want) and all(abs(a - b) < 0.05 for p, q in zip(got, want) for u, v in zip(p, q)
                                            for a, b in zip(u, v)),
              f"trifacet --format {fmt}: the polygons of the RAW file")
