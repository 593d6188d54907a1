// The Python module trifacet: the library's read() and convert() for
// paths and bytes, with NumPy arrays of the triangles.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "trifacet/trifacet.h"

namespace py = pybind11;

namespace {

// Binds the library's reading and conversion to Python. Both entry points take the same path:
// options_of turns the keyword arguments into library options, input holds the source as a path or
// a borrowed buffer, the library runs with the interpreter lock released, and raise_for turns a
// failed result into a Python exception once the lock is held again. read_drawing then hands the
// mesh's vectors to NumPy without copying, which is why the layout asserted here matters: the
// arrays walk the triangles as plain doubles. error_type is shared state that the module's
// initialisation sets before either function can be called.
static_assert(sizeof(trifacet::triangle) == 9 * sizeof(double), "a triangle is nine doubles, nothing between them");

// These strings reach Python as the status attribute of trifacet.Error, so changing one breaks
// scripts that compare it. The switch has no default, which lets a compiler warn when an
// enumerator is added without a name.
const char* status_name(trifacet::status s) {
    switch (s) {
        case trifacet::status::done: return "done";
        case trifacet::status::input_open_failed: return "input_open_failed";
        case trifacet::status::output_open_failed: return "output_open_failed";
        case trifacet::status::output_write_failed: return "output_write_failed";
        case trifacet::status::format_limit: return "format_limit";
        case trifacet::status::input_read_failed: return "input_read_failed";
        case trifacet::status::bad_group_code: return "bad_group_code";
        case trifacet::status::binary_broken: return "binary_broken";
        case trifacet::status::placement_bound: return "placement_bound";
        case trifacet::status::out_of_memory: return "out_of_memory";
        case trifacet::status::input_close_failed: return "input_close_failed";
    }
    return "unknown";
}

// trifacet.Error, which the module holds for good.
PyObject* error_type = nullptr;

// Raises trifacet.Error for a failed result: the command line's message,
// with the status by name and the line or offset it names.
void raise_for(const trifacet::result& r) {
    // Callers pass every result here without testing it first. The interpreter lock must be held,
    // since a failure creates Python objects.
    if (r.ok()) return;
    // A failed close of an input that was read whole has no message of
    // its own.
    const std::string text = r.code == trifacet::status::input_close_failed ? std::string("Can not close DXF file!")
                                                                           : std::string(trifacet::message(r).view());
    // Calling the class makes the instance, so that the attributes can be set on it before it is
    // raised.
    py::object e = py::reinterpret_borrow<py::object>(error_type)(text);
    e.attr("status") = status_name(r.code);
    e.attr("where") = r.where;
    // The error must be pending before the throw: error_already_set picks up the interpreter's
    // current error and carries it through the C++ frames.
    PyErr_SetObject(error_type, e.ptr());
    throw py::error_already_set();
}

// Text as the bytes of a file name, or of a layer's name: as the system and
// DXF have them, whatever their encoding.
std::string encoded(const py::handle& text, const char* encoding) {
    // With surrogateescape, a byte that Python could not decode comes back unchanged: 0xE9 is held
    // in the str as U+DCE9 and is encoded to 0xE9 again. The call returns a new reference, hence
    // the steal below, or null with a Python error already set.
    PyObject* b = PyUnicode_AsEncodedString(text.ptr(), encoding, "surrogateescape");
    if (!b) throw py::error_already_set();
    const py::bytes owned = py::reinterpret_steal<py::bytes>(b);
    return std::string(owned);
}

// os.fspath gives a str or bytes and raises TypeError for anything else. Bytes are taken as they
// are; only a str needs encoding.
std::string fs_path(const py::handle& p) {
    const py::object path = py::module_::import("os").attr("fspath")(p);
    if (py::isinstance<py::bytes>(path)) return std::string(py::reinterpret_borrow<py::bytes>(path));
    return encoded(path, Py_FileSystemDefaultEncoding ? Py_FileSystemDefaultEncoding : "utf-8");
}

// A bytes object is not a path here, so read(b"house.dxf") takes those nine characters as the
// drawing itself, and convert() refuses bytes as dst.
bool is_path(const py::handle& p) {
    return py::isinstance<py::str>(p) || py::hasattr(p, "__fspath__");
}

// What a call reads: a file by name, or the bytes of a buffer, held for
// the call.
struct input {
    std::string path;
    // Null when the source is a path; get() chooses by this. Destroying it gives the buffer back
    // to its owner, which needs the interpreter lock.
    std::unique_ptr<py::buffer_info> bytes;

    // Exactly one of the two members is filled, or TypeError is raised.
    explicit input(const py::object& source) {
        if (is_path(source)) {
            path = fs_path(source);
        } else if (PyObject_CheckBuffer(source.ptr())) {
            // A bytearray cannot change its size while it is lent.
            bytes = std::make_unique<py::buffer_info>(py::reinterpret_borrow<py::buffer>(source).request());
        } else {
            throw py::type_error("source must be a path (str or os.PathLike) or bytes");
        }
    }
    // The source is built from pointers into this object's path or the lent buffer, so the input
    // has to outlive its use. No Python call is made here, which lets it run without the
    // interpreter lock.
    trifacet::source get() const {
        if (!bytes) return trifacet::source::file(path.c_str());
        // size counts elements, not bytes: a buffer of 100 four-byte integers gives 400.
        const auto size = static_cast<std::size_t>(bytes->size * bytes->itemsize);
        return trifacet::source::memory({static_cast<const char*>(bytes->ptr), size});
    }
};

// Checks and translates the keywords that read() and convert() share. It may run Python code while
// iterating over layers, so it belongs before the lock is released.
trifacet::options options_of(bool entities, const py::object& layers, const py::int_& layer, long threads) {
    trifacet::options o;
    if (entities) o.by = trifacet::reading::entities;
    // One name, or any number of them.
    if (py::isinstance<py::str>(layers)) {
        // A str is itself iterable, so without this case "walls" would be taken as five layers of
        // one letter each.
        o.layers.push_back(encoded(layers, "utf-8"));
    } else {
        for (const py::handle name : layers) {
            if (!py::isinstance<py::str>(name)) throw py::type_error("layers must be names (str)");
            o.layers.push_back(encoded(name, "utf-8"));
        }
    }
    // As the command line takes its layer number: modulo 65536.
    const py::object low = py::reinterpret_steal<py::object>(PyNumber_Remainder(layer.ptr(), py::int_(65536).ptr()));
    if (!low) throw py::error_already_set();
    // Python's remainder takes the sign of the divisor, so low is 0 to 65535 for an integer of any
    // size. Then -1 becomes 65535 and, as int16, -1 again; 65537 becomes 1 and 40000 becomes
    // -25536.
    o.layer = static_cast<std::int16_t>(static_cast<std::uint16_t>(low.cast<unsigned>()));
    if (threads < 0) throw py::value_error("threads must be 0 (every CPU) or more");
    // Too many threads are cut to the maximum rather than refused. The comparison is made in long,
    // before narrowing: where long has 64 bits, 4294967297 would otherwise turn into 1.
    o.threads = threads > static_cast<long>(trifacet::max_threads) ? trifacet::max_threads : static_cast<unsigned>(threads);
    return o;
}

// What read() returns.
struct py_mesh {
    py::array_t<double> triangles;
    py::array_t<std::int32_t> layer;
    py::list layer_names;
    std::uint64_t warnings = 0;
};

// A NumPy array over a vector's elements, which it owns from now on.
template <class Array, class T>
Array owning(std::vector<T>&& v, std::vector<py::ssize_t> shape, std::vector<py::ssize_t> strides) {
    // Without elements there is no memory to share, so a fresh array of the same shape, such as
    // (0, 3, 3), is returned.
    if (v.empty()) return Array(shape);
    // Moving the vector to the heap keeps its elements where they are and lets them outlive the
    // calling function.
    auto* owned = new std::vector<T>(std::move(v));
    // The capsule becomes the array's base object. NumPy holds it as long as the array or a view
    // of it lives, and its destructor then deletes the vector.
    const py::capsule free_it(owned, [](void* p) { delete static_cast<std::vector<T>*>(p); });
    // Passing a base is what makes pybind11 use the memory in place; without one it would copy the
    // data.
    return Array(shape, strides, reinterpret_cast<typename Array::value_type*>(owned->data()), free_it);
}

// The options come first, so a bad keyword raises before the source is looked at.
py_mesh read_drawing(const py::object& source, bool entities, const py::object& layers, const py::int_& layer, long threads) {
    const trifacet::options o = options_of(entities, layers, layer, threads);
    // Declared outside the unlocked block, so that the buffer is released with the interpreter
    // lock held again.
    const input in(source);
    trifacet::mesh m;
    trifacet::result r;
    {
        // Until the closing brace no Python object may be created, changed or released. The mesh
        // and the result are plain C++ data declared outside, and the lock is back before
        // raise_for runs.
        py::gil_scoped_release unlocked;
        r = trifacet::read(in.get(), m, o);
    }
    raise_for(r);
    py_mesh out;
    // Taken before the move below empties the vector.
    const auto n = static_cast<py::ssize_t>(m.triangles.size());
    // Strides in bytes: 72 for a triangle, 24 for a corner, 8 for a coordinate. Element [2, 1, 0]
    // lies at 2 * 72 + 24 = 168.
    out.triangles = owning<py::array_t<double>>(std::move(m.triangles), {n, 3, 3}, {72, 24, 8});
    out.layer = owning<py::array_t<std::int32_t>>(std::move(m.layer), {n}, {4});
    for (const std::string& name : m.layer_names) {
        // The counterpart of encoded(): a name that is not valid UTF-8 still becomes a str, and
        // passing that str back in layers= gives the same bytes.
        PyObject* s = PyUnicode_DecodeUTF8(name.data(), static_cast<py::ssize_t>(name.size()), "surrogateescape");
        if (!s) throw py::error_already_set();
        out.layer_names.append(py::reinterpret_steal<py::str>(s));
    }
    out.warnings = r.warnings;
    return out;
}

std::uint64_t convert_drawing(const py::object& src, const py::object& dst, bool entities, const py::object& layers,
                      const py::int_& layer, long threads, const std::string& format, bool weld) {
    trifacet::options o = options_of(entities, layers, layer, threads);
    // format_named stores the format it finds in o.output, which is why the options are not const
    // here.
    if (!trifacet::format_named(format, o.output))
        throw py::value_error("format must be one of raw, stl, stl-ascii, obj, ply, ply-ascii, off; not " + format);
    o.weld = weld;
    const input in(src);
    if (!is_path(dst)) throw py::type_error("dst must be a path (str or os.PathLike)");
    // A named string, because the destination is made from its c_str() and used throughout the
    // conversion.
    const std::string out = fs_path(dst);
    trifacet::result r;
    {
        py::gil_scoped_release unlocked;
        r = trifacet::convert(in.get(), trifacet::destination::file(out.c_str()), o);
    }
    raise_for(r);
    return r.triangles;
}

const char* module_doc = R"(The triangles of DXF drawings, exact and fast.

read() gives the triangles of a drawing as NumPy arrays, with the layer of
each; convert() writes them to a RAW triangle file, byte for byte as the
trifacet command line does. Both read a file by its path, or the bytes of a
drawing in memory.

By default a drawing is read by lines, as the old DXF-to-RAW converters read
its 3DFACE entities. entities=True reads whole entities instead, as today's
CAD programs write them: faces with their groups in any order, polyface and
polygon meshes, and the blocks that INSERTs place. layers=("walls", ...)
keeps only the faces on those layers (by name, without regard to case) and
implies entities=True; layer=N keeps the layers whose names begin with the
number N.

    >>> import trifacet
    >>> house = trifacet.read("examples/two_layers.dxf")
    >>> house.triangles.shape
    (16, 3, 3)
    >>> house.layer_names
    ['0', '1ROOF']

Failures raise trifacet.Error, whose text is the command line's message.
The conversion runs without the global interpreter lock, so threads of a
program can convert several drawings at once.)";

// Each begins with its signature as Python writes it, for help() and
// inspect.
const char* read_doc = R"(read(source, *, entities=False, layers=(), layer=-1, threads=0)
--

Reads the triangles of a DXF drawing.

source: a path (str or os.PathLike), or the bytes of a drawing (bytes,
bytearray, memoryview).

Returns a Mesh: triangles, a float64 array of shape (n, 3, 3) holding the
exact coordinates of each triangle's three corners (not rounded to four
decimals as RAW files are); layer, an int32 array of n indices into
layer_names, the layers in the order first met (by lines, a face's layer
value as read, trimmed; by entities, the layer that selects it); and
warnings, the faces of the reading by lines without their layer group.

Raises trifacet.Error when the drawing cannot be read.)";

// The signature line is written by hand, so its names and defaults have to be kept equal to the
// py::arg list of the binding. The "--" line and the empty line after it are what Python looks for
// to split the signature from the text.
const char* convert_doc = R"(convert(src, dst, *, entities=False, layers=(), layer=-1, threads=0, format="raw", weld=False)
--

Converts a DXF drawing to a RAW triangle file, or another format.

src: a path (str or os.PathLike), or the bytes of a drawing; dst: the path
of the output, created or emptied. An output that is the input itself, or
an existing drawing, is refused. format: "raw", "stl", "stl-ascii", "obj",
"ply", "ply-ascii" or "off", whatever dst is called; weld=True writes each
vertex of OBJ, PLY and OFF once. The bytes are those of the command line
`trifacet [options] --format FORMAT src dst`.

Returns the number of triangles written. Raises trifacet.Error on a
failure; what was written before it stays, in whole triangles.)";

}  // namespace

PYBIND11_MODULE(trifacet, m) {
    // Holds for the definitions that follow while this object lives. Otherwise pybind11 would put
    // its own generated signature ahead of the handwritten one.
    py::options signatures;
    signatures.disable_function_signatures();
    m.doc() = module_doc;
    m.attr("__version__") = trifacet::version();

    // The new reference stays in error_type, and the module attribute takes one of its own, so
    // deleting trifacet.Error from Python does not free the type. Deriving from RuntimeError lets
    // a general handler catch it too.
    error_type = PyErr_NewExceptionWithDoc("trifacet.Error",
                                           "A drawing could not be converted. Its text is the command line's message; "
                                           "status names the failure, and where the line or byte it concerns.",
                                           PyExc_RuntimeError, nullptr);
    if (!error_type) throw py::error_already_set();
    m.attr("Error") = py::reinterpret_borrow<py::object>(error_type);

    // No constructor is bound, so Python code gets a Mesh only from read(). The attributes cannot
    // be rebound, though the elements of the arrays can be written.
    py::class_<py_mesh>(m, "Mesh", "The triangles of a drawing, with their layers.")
        .def_readonly("triangles", &py_mesh::triangles, "float64 array (n, 3, 3): the corners of each triangle")
        .def_readonly("layer", &py_mesh::layer, "int32 array (n): each triangle's index into layer_names")
        .def_readonly("layer_names", &py_mesh::layer_names, "the layers, in the order first met")
        .def_readonly("warnings", &py_mesh::warnings, "faces of the reading by lines without their layer group")
        .def("__len__", [](const py_mesh& mesh) { return mesh.triangles.shape(0); })
        .def("__repr__", [](const py_mesh& mesh) {
            // For 16 triangles on two layers: <trifacet.Mesh: 16 triangles on 2 layers>.
            return "<trifacet.Mesh: " + std::to_string(mesh.triangles.shape(0)) + " triangles on " +
                   std::to_string(py::len(mesh.layer_names)) + " layers>";
        });

    // Arguments after source can be given by name only. The empty tuple for layers adds no name to
    // the options.
    m.def("read", &read_drawing, read_doc, py::arg("source"), py::kw_only(), py::arg("entities") = false,
          py::arg("layers") = py::tuple(), py::arg("layer") = -1, py::arg("threads") = 0);
    m.def("convert", &convert_drawing, convert_doc, py::arg("src"), py::arg("dst"), py::kw_only(), py::arg("entities") = false,
          py::arg("layers") = py::tuple(), py::arg("layer") = -1, py::arg("threads") = 0, py::arg("format") = "raw",
          py::arg("weld") = false);
}
