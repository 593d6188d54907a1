// The command line of trifacet-view: options anywhere until "--", the help
// text and the version.
#include "command_line.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mesh.h"

#ifndef TRIFACET_VIEW_VERSION
// Stands in when the build defines no version; a definition given by the build has to be a string
// literal too, because --version joins it to the literals on either side of it.
#define TRIFACET_VIEW_VERSION "unknown"
#endif

namespace trifacet_view {

namespace {

const char usage[] = "usage: trifacet-view [--view iso|top|front|side] [--size WxH] FILE.raw PICTURE.svg|PICTURE.png";

// The sizes, views and defaults named here repeat what parse_size, parse_command_line and the
// initial values in options hold, so a change to one needs the other.
const char help[] =
    "Usage: trifacet-view [OPTION]... FILE PICTURE\n"
    "Draw the triangles of a mesh file as a picture, PNG or SVG by its name.\n"
    "\n"
    "FILE is a RAW triangle file as trifacet writes it, or binary or ASCII STL,\n"
    "OBJ, PLY (binary or ASCII) or OFF, told by the file's own bytes; a pipe\n"
    "such as /dev/stdin works too. PICTURE must end in .png (a raster image\n"
    "with a depth buffer, for meshes of any size) or .svg (polygons drawn back\n"
    "to front, for small meshes).\n"
    "\n"
    "Options:\n"
    "  --view VIEW   iso (the default), top, front or side: iso looks from\n"
    "                (1, 1, 1), top from +Z, front from -Y, side from +X\n"
    "                (with --up y: top from +Y, front from +Z)\n"
    "  --up AXIS     the model's up axis: z (the default) or y\n"
    "  --size WxH    the picture's size in pixels (PNG) or points (SVG), each\n"
    "                from 1 to 8192 (default 800x600)\n"
    "  --            the words after it are file names, not options\n"
    "  -h, --help    print this help and exit\n"
    "  --version     print the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0  the picture was written (with a warning on standard error when the\n"
    "     file holds no triangle to draw)\n"
    "  1  wrong arguments, a file that cannot be read or is not a mesh, or a\n"
    "     picture that cannot be written; one line on standard error says which\n"
    "\n"
    "Examples:\n"
    "  trifacet house.dxf house.raw && trifacet-view house.raw house.svg\n"
    "      draw what trifacet converted\n"
    "  trifacet-view --view top --size 1600x1200 terrain.raw terrain.png\n"
    "      a large mesh from above, as a PNG\n"
    "  trifacet-view --view front part.stl part.png\n"
    "      an STL, OBJ, PLY or OFF file from the front\n"
    "  trifacet-view --up y model.obj model.png\n"
    "      a model whose up axis is Y\n"
    "  gzip -dc terrain.raw.gz | trifacet-view /dev/stdin terrain.png\n"
    "      a mesh from a pipe\n";

std::string help_text() {
    if (png_supported()) return help;
    return std::string(help) + "\nThis build writes SVG only: libpng was not found when it was built.\n";
}

// Prints text on standard output and ends the program: status 0, or 1 when
// it could not be written.
[[noreturn]] void print_and_exit(const std::string& text) {
    // Output is buffered, so a full disk may show up only at the flush; ferror also catches a
    // write that failed earlier. fail does not return, so status 0 is reached only after both
    // checks pass.
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) fail("cannot write to standard output");
    std::exit(0);
}

// Ignores case in s alone: tail must be given in lower case, so "A.PNG" ends with ".png".
bool ends_with(const std::string& s, const char* tail) {
    const std::size_t n = std::strlen(tail);
    // Without this the unsigned s.size() - n would wrap round for a short name.
    if (s.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i]) return false;
    return true;
}

// "WxH", each from 1 to 8192.
bool parse_size(const std::string& s, int& w, int& h) {
    const char* p = s.data();
    const char* e = p + s.size();
    auto r = std::from_chars(p, e, w);
    // from_chars stops at the first character that is no digit, so "800x600" leaves r.ptr at the
    // x. The test against e comes before r.ptr is read, which turns away a bare "800".
    if (r.ec != std::errc{} || r.ptr == e || (*r.ptr != 'x' && *r.ptr != 'X')) return false;
    r = std::from_chars(r.ptr + 1, e, h);
    // Reaching e rules out a tail, as in "800x600px". A minus sign parses, so the lower bounds
    // reject "-5x10", and a number too large for int is an error in r.ec. w and h may already be
    // changed when this is false; the caller then ends the program.
    return r.ec == std::errc{} && r.ptr == e && w >= 1 && w <= 8192 && h >= 1 && h <= 8192;
}

}  // namespace

// One pass from left to right: a repeated option overrides the earlier one, and the first fault or
// request for help ends the program before later words are looked at.
options parse_command_line(int argc, char** argv) {
    options o;
    std::vector<std::string> names;
    bool operands_only = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A single dash does not make an option: "-" and "-x" are taken as file names.
        if (operands_only || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            // Tested by position, so in "-- -h out.svg" the -h is at 2 and names a file.
            if (i == 1 && arg == "-h") print_and_exit(help_text());
            names.push_back(arg);
        } else if (arg == "--") {
            operands_only = true;
        } else if (arg == "--help") {
            print_and_exit(help_text());
        } else if (arg == "--version") {
            print_and_exit("trifacet-view " TRIFACET_VIEW_VERSION "\nLicence: MIT; see LICENSE\n");
        } else if (arg == "--view" || arg == "--size" || arg == "--up") {
            // The next word is the value whatever it looks like: "--view --size" fails on "--size"
            // as a view. Advancing i keeps the value from being taken as a name.
            if (i + 1 >= argc) fail(arg + " needs a value");
            const std::string value = argv[++i];
            if (arg == "--view") {
                if (value == "iso") o.w = view::iso;
                else if (value == "top") o.w = view::top;
                else if (value == "front") o.w = view::front;
                else if (value == "side") o.w = view::side;
                else fail("--view takes iso, top, front or side, not \"" + value + "\"");
            } else if (arg == "--up") {
                if (value == "z") o.up = up_axis::z;
                else if (value == "y") o.up = up_axis::y;
                else fail("--up takes z or y, not \"" + value + "\"");
            } else if (!parse_size(value, o.width, o.height)) {
                fail("--size takes WxH, each from 1 to 8192, not \"" + value + "\"");
            }
        } else {
            // Options are compared as whole words, so "--view=top" ends here.
            fail("unknown option " + arg);
        }
    }
    // Counted after the loop, since names may stand before, between or after options.
    if (names.size() != 2) {
        std::fprintf(stderr, "%s\n", usage);
        std::exit(1);
    }
    o.input = names[0];
    o.picture = names[1];
    o.png = ends_with(o.picture, ".png");
    if (!o.png && !ends_with(o.picture, ".svg"))
        fail("cannot write " + o.picture + ": a picture's name ends in .png or .svg");
    if (o.png && !png_supported()) fail("this build writes no PNG pictures (libpng was not found when it was built)");
    return o;
}

}  // namespace trifacet_view
