// trifacet-view: draws the triangles of a RAW file as a picture.
//
//   trifacet-view [--view iso|top|front|side] [--size WxH] FILE.raw PICTURE.svg|PICTURE.png
//
// A view fitted to the page, triangles shaded by the angle between their
// normal and the light. An SVG draws them back to front as polygons, for
// small drawings; a PNG rasterises them with a depth buffer, reading a
// regular file twice (once for the extent, once to draw) so that memory
// does not grow with the number of triangles.
#include <cctype>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "picture.h"
#include "raw_file.h"

using namespace trifacet_view;

namespace {

const char usage[] = "usage: trifacet-view [--view iso|top|front|side] [--size WxH] FILE.raw PICTURE.svg|PICTURE.png";

bool ends_with(const std::string& s, const char* tail) {
    const std::size_t n = std::strlen(tail);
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
    if (r.ec != std::errc{} || r.ptr == e || (*r.ptr != 'x' && *r.ptr != 'X')) return false;
    r = std::from_chars(r.ptr + 1, e, h);
    return r.ec == std::errc{} && r.ptr == e && w >= 1 && w <= 8192 && h >= 1 && h <= 8192;
}

}  // namespace

int main(int argc, char** argv) {
    view w = view::iso;
    int width = 800, height = 600;
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--view" || arg == "--size") {
            if (i + 1 >= argc) fail(arg + " needs a value");
            const std::string value = argv[++i];
            if (arg == "--view") {
                if (value == "iso") w = view::iso;
                else if (value == "top") w = view::top;
                else if (value == "front") w = view::front;
                else if (value == "side") w = view::side;
                else fail("--view takes iso, top, front or side, not \"" + value + "\"");
            } else if (!parse_size(value, width, height)) {
                fail("--size takes WxH, each from 1 to 8192, not \"" + value + "\"");
            }
        } else if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            fail("unknown option " + arg);
        } else {
            names.push_back(arg);
        }
    }
    if (names.size() != 2) {
        std::fprintf(stderr, "%s\n", usage);
        return 1;
    }
    const char* const raw_name = names[0].c_str();
    const char* const picture = names[1].c_str();
    const bool png = ends_with(names[1], ".png");
    if (png && !png_supported()) fail("this build writes no PNG pictures (libpng was not found when it was built)");

    raw_file raw(raw_name);
    triangle t;
    if (!png) {
        std::vector<triangle> all;
        while (raw.next(t)) all.push_back(t);
        write_svg(picture, std::move(all), w, width, height);
        return 0;
    }
    // The extent first; a pipe cannot be read twice, so its triangles are
    // kept.
    extent e;
    std::vector<triangle> kept;
    while (raw.next(t)) {
        if (!drawable(t)) continue;
        e.add(w, t);
        if (!raw.rewindable()) kept.push_back(t);
    }
    png_picture p(w, e.fit(width, height, std::min(20.0, std::min(width, height) / 10.0)), width, height);
    if (raw.rewindable()) {
        raw.rewind();
        while (raw.next(t)) p.draw(t);
    } else {
        for (const triangle& k : kept) p.draw(k);
    }
    p.write(picture);
    return 0;
}
