"""What the checks of trifacet-view share: the programs under test, the
record of failures, RAW records, and readers of its SVG and PNG pictures."""
import os
import struct
import subprocess
import xml.etree.ElementTree as ET
import zlib

# Set by view_check.py from its arguments.
trifacet, viewer, example, with_png = [], [], "", True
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


def svg_faces(svg):
    """(points, fill colour) of each polygon."""
    out = []
    for p in ET.parse(svg).getroot().iter(SVG + "polygon"):
        pts = [tuple(float(c) for c in pair.split(",")) for pair in p.get("points").split()]
        out.append((pts, tuple(int(v) for v in p.get("fill")[4:-1].split(","))))
    return out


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


def corner(x, y, z):
    return f"{x:.4f} {y:.4f} {z:.4f}\r\n".encode()


def tri(a, b, c):
    return corner(*a) + corner(*b) + corner(*c) + b"\r\n"
