"""The Python module against the command line: the same triangles, the same
bytes, the same messages; paths and bytes; the lock released."""
import os
import pathlib
import pydoc
import subprocess
import sys
import tempfile
import unittest

import numpy

import trifacet

SOURCE = pathlib.Path(os.environ["TRIFACET_SOURCE"])
CLI = os.environ["TRIFACET_CLI"]
FIXTURES = SOURCE / "tests" / "fixtures"
EXAMPLE = SOURCE / "examples" / "two_layers.dxf"

# drawing | options of the command line | keywords of the module
CASES = [
    (EXAMPLE, [], {}),
    (EXAMPLE, ["--entities"], {"entities": True}),
    (EXAMPLE, [], {"layer": 1}),
    (FIXTURES / "layers.dxf", [], {"layer": 65537}),
    (FIXTURES / "worked.dxf", [], {}),
    (FIXTURES / "entities" / "faces.dxf", ["--entities"], {"entities": True}),
    (FIXTURES / "entities" / "faces.dxf", ["--layer", "walls"], {"layers": ("walls",)}),
    (FIXTURES / "entities" / "meshes.dxf", ["--entities"], {"entities": True}),
    (FIXTURES / "entities" / "inserts.dxf", ["--layer", "parts"], {"layers": "parts"}),
]


def cli_layer_args(kw):
    """The layer operand of the command line for layer=."""
    return [str(kw["layer"])] if "layer" in kw else []


def as_raw(triangles):
    """The RAW bytes of triangles, four decimals each."""
    return b"".join(b"".join(b"%.4f %.4f %.4f\r\n" % tuple(c) for c in t) + b"\r\n" for t in triangles.tolist())


class Module(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = pathlib.Path(self.tmp.name)

    def tearDown(self):
        self.tmp.cleanup()

    def _cli(self, drawing, args, kw):
        """The command line's RAW bytes for the drawing."""
        out = self.dir / "cli.raw"
        cmd = [CLI] + args + ["--", str(drawing), str(out)] + cli_layer_args(kw)
        subprocess.run(cmd, check=True, env=dict(os.environ, TRIFACET_THREADS="1"))
        return out.read_bytes()

    def test_read_gives_the_triangles_that_the_command_line_writes(self):
        for drawing, args, kw in CASES:
            with self.subTest(drawing=drawing.name, args=args):
                expected = self._cli(drawing, args, kw)
                mesh = trifacet.read(drawing, **kw)
                self.assertEqual(mesh.triangles.dtype, numpy.float64)
                self.assertEqual(mesh.triangles.shape, (expected.count(b"\r\n\r\n"), 3, 3))
                self.assertEqual(mesh.layer.dtype, numpy.int32)
                self.assertEqual(mesh.layer.shape, (len(mesh),))
                self.assertTrue(all(0 <= i < len(mesh.layer_names) for i in mesh.layer.tolist()))
                self.assertEqual(as_raw(mesh.triangles), expected)

    def test_convert_writes_the_command_lines_bytes_from_a_path_or_bytes(self):
        for drawing, args, kw in CASES:
            with self.subTest(drawing=drawing.name, args=args):
                expected = self._cli(drawing, args, kw)
                for src in (str(drawing), drawing, drawing.read_bytes()):
                    out = self.dir / "module.raw"
                    n = trifacet.convert(src, out, **kw)
                    self.assertEqual(out.read_bytes(), expected)
                    self.assertEqual(n, expected.count(b"\r\n\r\n"))

    def test_convert_writes_each_format_as_the_command_line_does(self):
        for fmt in ("raw", "stl", "stl-ascii", "obj", "ply", "ply-ascii", "off"):
            for weld in (False, True):
                with self.subTest(format=fmt, weld=weld):
                    args = ["--entities", "--format", fmt] + (["--weld"] if weld else [])
                    out = self.dir / "cli.out"
                    subprocess.run([CLI] + args + ["--", str(EXAMPLE), str(out)], check=True, capture_output=True,
                                   env=dict(os.environ, TRIFACET_THREADS="1"))
                    module = self.dir / "module.out"
                    self.assertEqual(trifacet.convert(EXAMPLE, module, entities=True, format=fmt, weld=weld), 16)
                    self.assertEqual(module.read_bytes(), out.read_bytes())
        with self.assertRaises(ValueError):
            trifacet.convert(EXAMPLE, self.dir / "x", format="dxf")

    def test_paths_and_buffers_read_alike(self):
        data = EXAMPLE.read_bytes()
        first = trifacet.read(str(EXAMPLE))
        for source in (EXAMPLE, os.fsencode(EXAMPLE).decode(), data, bytearray(data), memoryview(data)):
            with self.subTest(source=type(source).__name__):
                mesh = trifacet.read(source)
                numpy.testing.assert_array_equal(mesh.triangles, first.triangles)
                numpy.testing.assert_array_equal(mesh.layer, first.layer)
                self.assertEqual(mesh.layer_names, ["0", "1ROOF"])
        self.assertEqual(repr(first), "<trifacet.Mesh: 16 triangles on 2 layers>")

    def test_exact_coordinates_and_layers_as_each_reading_names_them(self):
        face = "  0\n3DFACE\n  8\n{}\n 10\n0.123456789\n 20\n0\n 30\n0\n 11\n1\n 21\n0\n 31\n0\n 12\n1\n 22\n1\n" \
               " 32\n0\n 13\n1\n 23\n1\n 33\n0\n"
        dxf = ("  0\nSECTION\n  2\nENTITIES\n" + face.format(" Walls ") + face.format("WALLS") +
               face.format("Dach") + "  0\nENDSEC\n  0\nEOF\n").encode()
        lines = trifacet.read(dxf)
        self.assertEqual(lines.triangles[0, 0, 0], 0.123456789)
        self.assertEqual(lines.layer_names, ["Walls", "WALLS", "Dach"])
        self.assertEqual(lines.layer.tolist(), [0, 1, 2])
        entities = trifacet.read(dxf, entities=True)
        self.assertEqual(entities.layer_names, ["Walls", "Dach"])
        self.assertEqual(entities.layer.tolist(), [0, 0, 1])
        # layers= implies entities=True, as --layer does.
        walls = trifacet.read(dxf, layers=["walls"])
        self.assertEqual(len(walls), 2)
        self.assertEqual(walls.layer_names, ["Walls"])
        # A name that no layer has: nothing, and a warning counted.
        nothing = trifacet.read(dxf, layers="nothing")
        self.assertEqual((len(nothing), nothing.warnings), (0, 1))

    def test_threads_give_the_same_triangles(self):
        one = trifacet.read(EXAMPLE, threads=1)
        for threads in (0, 2, 7):
            mesh = trifacet.read(EXAMPLE, threads=threads)
            numpy.testing.assert_array_equal(mesh.triangles, one.triangles)

    def test_failures_raise_error_with_the_command_lines_message(self):
        drawing = self.dir / "drawing.dxf"
        drawing.write_bytes(EXAMPLE.read_bytes())
        cases = [
            (lambda: trifacet.read(self.dir / "missing.dxf"), "Can not open DXF file!", "input_open_failed"),
            (lambda: trifacet.read(self.dir), "Can not open DXF file!", "input_open_failed"),
            (lambda: trifacet.convert(EXAMPLE, self.dir / "no" / "x.raw"), "Can not open RAW file for output!",
             "output_open_failed"),
            (lambda: trifacet.convert(EXAMPLE, drawing), "Can not open RAW file for output!", "output_open_failed"),
            (lambda: trifacet.convert(drawing, drawing), "Can not open RAW file for output!", "output_open_failed"),
            (lambda: trifacet.convert(EXAMPLE, "/dev/full"), "Can not write RAW file!", "output_write_failed"),
            (lambda: trifacet.read(FIXTURES / "entities" / "broken.dxf", entities=True), "Bad group code at line 39!",
             "bad_group_code"),
            (lambda: trifacet.read(b"AutoCAD Binary DXF\r\n\x1a\x00\x00\x00SECTION\x00\xff\x7fx\x00", entities=True),
             "Broken binary DXF file at byte offset 32!", "binary_broken"),
        ]
        for call, text, status in cases:
            with self.subTest(text=text, status=status):
                with self.assertRaises(trifacet.Error) as caught:
                    call()
                self.assertIsInstance(caught.exception, RuntimeError)
                self.assertEqual(str(caught.exception), text)
                self.assertEqual(caught.exception.status, status)
        self.assertEqual(drawing.read_bytes(), EXAMPLE.read_bytes())
        for call, error in [(lambda: trifacet.read(42), TypeError), (lambda: trifacet.read(EXAMPLE, threads=-1), ValueError),
                            (lambda: trifacet.read(EXAMPLE, layers=[1]), TypeError),
                            (lambda: trifacet.read(EXAMPLE, True), TypeError),
                            (lambda: trifacet.convert(EXAMPLE, b"bytes are no path"), TypeError)]:
            with self.assertRaises(error):
                call()

    def test_warnings_are_counted_not_printed(self):
        dxf = b"  0\n3DFACE\n 62\n7\n  8\n0\n 10\n4\n 21\n1\n 32\n1\n 33\n1\n"
        script = "import sys, trifacet; m = trifacet.read(sys.stdin.buffer.read()); print(m.warnings, len(m), end='')"
        run = subprocess.run([sys.executable, "-c", script], input=dxf, capture_output=True, check=True)
        self.assertEqual((run.stdout, run.stderr), (b"1 1", b""))
        self.assertEqual(trifacet.read(dxf).warnings, 1)
        self.assertEqual(trifacet.read(EXAMPLE).warnings, 0)

    def test_the_lock_is_released_while_reading(self):
        # The reading waits for the bytes of a pipe that only the main thread
        # writes: with the lock held it could never get them. In a process of
        # its own, which a deadlock does not take down with the tests.
        fifo = self.dir / "pipe.dxf"
        os.mkfifo(fifo)
        script = """if True:
            import sys, threading, trifacet
            got = []
            reader = threading.Thread(target=lambda: got.append(trifacet.read(sys.argv[1])))
            reader.start()
            with open(sys.argv[1], "wb") as pipe:
                pipe.write(open(sys.argv[2], "rb").read())
            reader.join()
            print(len(got[0]), end="")
            """
        run = subprocess.run([sys.executable, "-c", script, str(fifo), str(EXAMPLE)], capture_output=True, timeout=60)
        self.assertEqual(run.stdout, b"16")

    def test_help_reads_well(self):
        text = pydoc.render_doc(trifacet, renderer=pydoc.plaintext)
        for part in ("The triangles of DXF drawings", "read(source, *, entities=False, layers=(), layer=-1, threads=0)",
                     "convert(src, dst, *, entities=False, layers=(), layer=-1, threads=0, format='raw', weld=False)",
                     "class Error",
                     "class Mesh", "Returns the number of triangles written"):
            self.assertIn(part, text)
        self.assertEqual(trifacet.__version__.count("."), 2)


if __name__ == "__main__":
    unittest.main()
