// trifacet: the triangles of DXF drawings, as RAW files or in memory. The
// one header a program includes.
//
//     #include <trifacet/trifacet.h>
//
//     trifacet::result r = trifacet::convert(trifacet::source::file("in.dxf"),
//                                            trifacet::destination::file("out.raw"));
//     if (!r.ok()) std::puts(trifacet::message(r).c_str());
//
// Every function is noexcept: failures, running out of memory included,
// come back as a result. Callbacks must not throw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "trifacet/version.h"

namespace trifacet {

// The version of the library linked, as TRIFACET_VERSION gives that of the
// headers.
const char* version() noexcept;

// ---------------------------------------------------------------------------
// Options

enum class reading : std::uint8_t {
    // The 3DFACEs of the text form of a drawing, line by line, exactly as the
    // converter it replaces read them: byte for byte the same RAW files.
    lines,
    // Whole entities, as today's CAD programs write them: 3DFACEs with their
    // groups in any order, polyface and polygon meshes, and the blocks that
    // INSERTs place, in model space.
    entities,
};

// The formats of the output. In all but RAW every number is the shortest
// text that reads back as the same double (std::to_chars), lines end in LF,
// and binary ones are little-endian.
enum class format : std::uint8_t {
    // Three "X Y Z" lines and an empty line per triangle, each number with
    // four decimals, every line ending in CR LF.
    raw,
    // Binary STL: an 80-byte header, the count, and for each triangle its
    // normal (by the right-hand rule, computed in double; zero where it has
    // no area), its corners as floats rounded from the doubles, and an
    // attribute word of zero. At most 2^32 - 1 triangles.
    stl,
    // ASCII STL ("solid", "facet normal", ..., "endsolid"); the normal is
    // the float of binary STL, as the shortest text of that float.
    stl_ascii,
    // Wavefront OBJ: "v" and "f" lines, and a "g" line with the layer's
    // name before the first face and wherever the layer changes.
    obj,
    // Binary little-endian PLY: double vertices, faces of three "int"
    // indices; at most 2^31 - 1 vertices and faces.
    ply,
    // The same as text.
    ply_ascii,
    // OFF.
    off,
};

// A format by its command-line name ("raw", "stl", "stl-ascii", "obj",
// "ply", "ply-ascii", "off"); false for any other.
bool format_named(std::string_view name, format& f) noexcept;
// And the name of a format.
const char* format_name(format f) noexcept;

// The most threads a conversion runs on.
inline constexpr unsigned max_threads = 256;

struct options {
    reading by = reading::lines;
    // Only the faces of this layer number: a layer's number is the one its
    // name begins with (see layer_number()); -1, every layer.
    std::int16_t layer = -1;
    // Only the faces on layers of these names, compared without regard to
    // case, the blanks around them trimmed; any name implies
    // reading::entities. With a layer number too, both must match.
    std::vector<std::string> layers;
    // The threads of the reading by lines: 0, every CPU the process may run
    // on; at most max_threads. The result is the same for every number.
    unsigned threads = 0;
    // The faces that block references (INSERTs) may place in all, in the
    // reading by entities: a small drawing can ask for billions. The
    // conversion stops, with placement_bound, where one more would be
    // placed; 0: no bound.
    std::uint64_t max_placed = 100'000'000;
    format output = format::raw;
    // OBJ, PLY and OFF: each vertex once, however many triangles share it
    // (vertices equal as doubles, so -0.0 is 0.0; one holding a NaN is
    // never shared), numbered in the order first met. Memory grows with the
    // distinct vertices. Without it every triangle has three of its own, as
    // in RAW and STL, which it changes nothing in.
    bool weld = false;
    // Bytes of input that a thread takes at a time; 0, the default. For
    // tests, so that small inputs have many pieces.
    std::size_t chunk_bytes = 0;
};

// The layer number that a text selects, as the command line reads its layer
// operand and the reading by lines a layer's name: the number its sign and
// digits give after leading white space (as atol reads it), taken modulo
// 65536 into -32768 to 32767; 0 without digits.
std::int16_t layer_number(std::string_view text) noexcept;

// The threads that a conversion with options::threads = requested runs on.
unsigned threads_for(unsigned requested) noexcept;

// ---------------------------------------------------------------------------
// Results

// The failures, in the order in which the command line reports them.
enum class status : std::uint8_t {
    done,
    input_open_failed,    // missing, unreadable, or a directory
    output_open_failed,   // or the input itself, or an existing drawing
    output_write_failed,  // a write or the close failed (a full disk)
    format_limit,         // more triangles or vertices than the output format can number
    input_read_failed,    // after the input was opened
    bad_group_code,       // the reading by entities: a code line at line `where`
    binary_broken,        // a binary DXF drawing broken at byte offset `where`
    placement_bound,      // INSERTs would place more than `where` (options::max_placed) faces
    out_of_memory,
    input_close_failed,   // the conversion is whole; the command line ends with 255
};

struct result {
    // The first failure, or done.
    status code = status::done;
    // Bit (1 << s) for every failure s: a write and a read can fail in one
    // run.
    std::uint32_t failures = 0;
    // The line (counted from 1) or byte offset that the failure names.
    std::uint64_t where = 0;
    // The triangles written, or read into memory: always whole ones, also
    // when something failed. In binary STL, PLY and OFF, whose headers count
    // them and are finished last, those the header counts: none when a
    // write failed.
    std::uint64_t triangles = 0;
    // The warnings given (see warning).
    std::uint64_t warnings = 0;

    bool ok() const noexcept { return failures == 0; }
    bool failed(status s) const noexcept { return (failures >> static_cast<unsigned>(s) & 1u) != 0; }
};

// A message line, without its line end.
struct message_text {
    char text[128];
    std::size_t size;

    const char* c_str() const noexcept { return text; }
    std::string_view view() const noexcept { return {text, size}; }
};

// The command line's message for the failure s of r ("Can not open DXF
// file!", "Bad group code at line 12!", ...); empty for done and
// input_close_failed, which it reports by its exit status alone.
message_text message(const result& r, status s) noexcept;
inline message_text message(const result& r) noexcept { return message(r, r.code); }

// ---------------------------------------------------------------------------
// Inputs and outputs

// Writes data[0, size); false when it could not, which ends the conversion
// with output_write_failed.
using write_fn = bool (*)(void* ctx, const char* data, std::size_t size);

enum class warning : std::uint8_t {
    // The reading by lines: a face whose first group is not its layer group
    // ("WARNING...LAYER...MISSED"); it is converted all the same.
    layer_group_missed,
    // options::layers: a name that no layer of the drawing has, with the
    // names it has.
    layer_unmatched,
};

// A warning as it arises, as a line without its line end.
using warning_fn = void (*)(void* ctx, warning kind, std::string_view line);

// What a conversion reads.
struct source {
    enum class kind : std::uint8_t { file, memory, stream };
    kind type = kind::memory;
    const char* path = nullptr;
    std::string_view data;
    std::FILE* handle = nullptr;

    // A file by its name, used as it stands.
    static source file(const char* path) noexcept { return {kind::file, path, {}, nullptr}; }
    // A drawing in memory, which must outlive the call.
    static source memory(std::string_view data) noexcept { return {kind::memory, nullptr, data, nullptr}; }
    // An open stream (a pipe, say), read in order from where it stands to
    // its end, and left open.
    static source stream(std::FILE* f) noexcept { return {kind::stream, nullptr, {}, f}; }
};

// Where a conversion writes.
struct destination {
    enum class kind : std::uint8_t { file, function, stream };
    kind type = kind::function;
    const char* path = nullptr;
    write_fn write = nullptr;
    void* ctx = nullptr;
    std::FILE* handle = nullptr;

    // A file by its name: created when missing, emptied when present. An
    // output that is the input itself, or an existing DXF drawing (names
    // given the wrong way round), is refused and left as it is.
    static destination file(const char* path) noexcept { return {kind::file, path, nullptr, nullptr, nullptr}; }
    // A function that takes the bytes in order, in large blocks.
    static destination function(write_fn write, void* ctx) noexcept {
        return {kind::function, nullptr, write, ctx, nullptr};
    }
    // An open stream, written after what it holds, flushed and left open.
    static destination stream(std::FILE* f) noexcept { return {kind::stream, nullptr, nullptr, nullptr, f}; }
};

// Where warnings go as they arise; without a function they are only
// counted.
struct warning_sink {
    warning_fn fn = nullptr;
    void* ctx = nullptr;
};

// Whether out is the process's standard output (the same file, device or
// pipe), where messages printed to standard output would land between the
// triangles. False where that cannot be told.
bool writes_to_stdout(const destination& out) noexcept;

// ---------------------------------------------------------------------------
// Converting

// Converts the drawing that in holds and writes its triangles to out: the
// bytes of the command line `trifacet [options] in out`. Whatever was
// written before a failure stays, in whole triangles.
result convert(const source& in, const destination& out, const options& o = {}, warning_sink warnings = {}) noexcept;

// ---------------------------------------------------------------------------
// What a drawing holds, layer by layer

struct layer_summary {
    // As mesh::layer_names has it.
    std::string name;
    // The layer number that selects it: the one its name begins with.
    std::int16_t number = 0;
    // The faces read, those the corner tests dropped, and the triangles of
    // the others.
    std::uint64_t faces = 0;
    std::uint64_t dropped = 0;
    std::uint64_t triangles = 0;
    // The extent of those triangles, {x, y, z}; min above max where there
    // are none.
    double min[3] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::infinity()};
    double max[3] = {-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()};
};

// The most layers that a summary lists one by one.
inline constexpr std::size_t max_summary_layers = 10000;

struct summary {
    // The layers of the faces read, in the order first met.
    std::vector<layer_summary> layers;
    // Beyond max_summary_layers of them, the others together (with an empty
    // name), where more is true.
    layer_summary others;
    bool more = false;
    // All of them together (with an empty name).
    layer_summary total;
};

// What convert() would write, layer by layer, writing nothing.
result survey(const source& in, summary& out, const options& o = {}, warning_sink warnings = {}) noexcept;

// convert(), and what it wrote, layer by layer.
result convert(const source& in, const destination& out, summary& met, const options& o = {},
               warning_sink warnings = {}) noexcept;

// ---------------------------------------------------------------------------
// Reading triangles into memory

// One triangle: corner[k] is {x, y, z} of its corner k.
struct triangle {
    double corner[3][3];
};

struct mesh {
    // The triangles that convert() would write, in the same order, with the
    // exact coordinates of the drawing (not rounded to four decimals).
    std::vector<triangle> triangles;
    // Each triangle's layer, as an index into layer_names.
    std::vector<std::int32_t> layer;
    // The layers in the order first met. By lines, a face's layer is its
    // layer value as read, trimmed; by entities, the layer that selects it
    // (an entity on layer 0 in a block takes the layer of the INSERT that
    // places it), as first spelt.
    std::vector<std::string> layer_names;
};

// Reads the triangles of the drawing that in holds into out, replacing what
// it held, on threads as convert() reads (in input order all the same). On
// a failure out holds the triangles read before it.
result read(const source& in, mesh& out, const options& o = {}, warning_sink warnings = {}) noexcept;

}  // namespace trifacet
