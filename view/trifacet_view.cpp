// trifacet-view: draws the triangles of a RAW file as an SVG picture.
//
//   trifacet-view FILE.raw OUT.svg
//
// A fixed isometric view fitted to the page; triangles filled and shaded by
// the angle between their normal and the light, drawn back to front, with
// thin edges. Memory grows with the number of triangles only.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double page_width = 800.0;
constexpr double page_height = 600.0;
constexpr double margin = 20.0;

struct vec {
    double x, y, z;
};

vec operator-(const vec& a, const vec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vec cross(const vec& a, const vec& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double dot(const vec& a, const vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(const vec& a) { return std::sqrt(dot(a, a)); }

using triangle = std::array<vec, 3>;

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "trifacet-view: %s\n", message.c_str());
    std::exit(1);
}

// Reads one line without its line end (LF or CR LF); false at the end.
bool read_line(std::FILE* f, std::string& line) {
    line.clear();
    int c;
    while ((c = std::fgetc(f)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
    if (c == EOF && line.empty()) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// "X Y Z": three numbers separated by single blanks, nothing else.
bool parse_corner(const std::string& line, vec& v) {
    const char* p = line.c_str();
    double* out[3] = {&v.x, &v.y, &v.z};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (*p != ' ') return false;
            ++p;
        }
        if (*p == '\0' || std::strchr(" \t", *p)) return false;
        char* end;
        errno = 0;
        *out[i] = std::strtod(p, &end);
        if (end == p) return false;
        p = end;
    }
    return *p == '\0';
}

std::vector<triangle> read_raw(const char* name) {
    std::FILE* f = std::fopen(name, "rb");
    if (!f) fail(std::string("cannot open ") + name + ": " + std::strerror(errno));
    std::vector<triangle> tris;
    std::string line;
    long number = 0;
    for (;;) {
        triangle t;
        if (!read_line(f, line)) break;
        ++number;
        for (int k = 0; k < 3; ++k) {
            if (k > 0) {
                if (!read_line(f, line)) fail(std::string(name) + ": triangle cut short at the end");
                ++number;
            }
            if (!parse_corner(line, t[static_cast<std::size_t>(k)]))
                fail(std::string(name) + ":" + std::to_string(number) + ": not three numbers");
        }
        if (!read_line(f, line)) fail(std::string(name) + ": triangle cut short at the end");
        ++number;
        if (!line.empty()) fail(std::string(name) + ":" + std::to_string(number) + ": no empty line after a triangle");
        tris.push_back(t);
    }
    if (std::ferror(f)) fail(std::string("cannot read ") + name);
    std::fclose(f);
    return tris;
}

// The isometric view: x to the right and down, y to the left and down, z up.
// Screen coordinates grow to the right and downwards.
struct projected {
    double sx, sy;
};
projected project(const vec& v) {
    const double c = std::sqrt(3.0) / 2.0;
    return {(v.x - v.y) * c, (v.x + v.y) * 0.5 - v.z};
}
// Distance towards the viewer, who looks from (1, 1, 1).
double depth(const vec& v) { return v.x + v.y + v.z; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: trifacet-view FILE.raw OUT.svg\n", stderr);
        return 1;
    }
    std::vector<triangle> tris = read_raw(argv[1]);

    // Only triangles with an area and finite corners are drawn.
    struct drawn {
        triangle t;
        double shade;  // 0 (edge-on to the light) to 1 (facing it)
        double depth;
    };
    std::vector<drawn> faces;
    faces.reserve(tris.size());
    // From above, over the viewer's left shoulder.
    const vec light = {0.5, 1.0, 1.6};
    for (const triangle& t : tris) {
        bool finite = true;
        for (const vec& v : t) finite = finite && std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
        if (!finite) continue;
        const vec n = cross(t[1] - t[0], t[2] - t[0]);
        const double len = length(n);
        if (!(len > 0.0) || !std::isfinite(len)) continue;
        // Either side may face the light: a RAW file has no fixed winding.
        const double lit = std::fabs(dot(n, light)) / (len * length(light));
        faces.push_back({t, lit, (depth(t[0]) + depth(t[1]) + depth(t[2])) / 3.0});
    }
    tris.clear();
    tris.shrink_to_fit();
    std::stable_sort(faces.begin(), faces.end(), [](const drawn& a, const drawn& b) { return a.depth < b.depth; });

    // Fit the picture to the page, keeping its proportions.
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const drawn& d : faces)
        for (const vec& v : d.t) {
            const projected p = project(v);
            x0 = std::min(x0, p.sx);
            x1 = std::max(x1, p.sx);
            y0 = std::min(y0, p.sy);
            y1 = std::max(y1, p.sy);
        }
    const double w = x1 - x0, h = y1 - y0;
    double scale = 1.0;
    if (!faces.empty() && (w > 0 || h > 0)) {
        scale = std::min(w > 0 ? (page_width - 2 * margin) / w : INFINITY,
                         h > 0 ? (page_height - 2 * margin) / h : INFINITY);
        if (!std::isfinite(scale)) scale = 1.0;
    }
    const double ox = (page_width - w * scale) / 2.0, oy = (page_height - h * scale) / 2.0;

    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) fail(std::string("cannot create ") + argv[2] + ": " + std::strerror(errno));
    std::fprintf(out,
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%g\" height=\"%g\" viewBox=\"0 0 %g %g\">\n"
                 "<rect width=\"100%%\" height=\"100%%\" fill=\"#ffffff\"/>\n"
                 "<g stroke=\"#202830\" stroke-width=\"0.4\" stroke-linejoin=\"round\">\n",
                 page_width, page_height, page_width, page_height);
    for (const drawn& d : faces) {
        std::fputs("<polygon points=\"", out);
        for (std::size_t k = 0; k < 3; ++k) {
            const projected p = project(d.t[k]);
            const double sx = std::clamp(ox + (p.sx - x0) * scale, 0.0, page_width);
            const double sy = std::clamp(oy + (p.sy - y0) * scale, 0.0, page_height);
            std::fprintf(out, "%s%.2f,%.2f", k ? " " : "", sx, sy);
        }
        // From a dark to a light steel blue as the face turns to the light.
        const auto channel = [&](double dark, double light_) {
            return static_cast<int>(std::lround(dark + (light_ - dark) * d.shade));
        };
        std::fprintf(out, "\" fill=\"rgb(%d,%d,%d)\"/>\n", channel(40, 205), channel(58, 222),
                     channel(85, 245));
    }
    std::fputs("</g>\n</svg>\n", out);
    if (std::fclose(out) != 0) fail(std::string("cannot write ") + argv[2]);
    return 0;
}
